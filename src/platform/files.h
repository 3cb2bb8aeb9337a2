#pragma once
// Whole-file reading and atomic writing: a writer never leaves a half-written
// file behind (temporary file in the same folder, fsync, rename over the target).

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dln::platform {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// nullopt when the file cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& file);

// Replaces (or creates) file with data. An existing target keeps its
// permissions; a new one gets ordinary ones (0666 & ~umask). Throws FileError.
void write_file_atomic(const std::filesystem::path& file, std::string_view data);

} // namespace dln::platform
