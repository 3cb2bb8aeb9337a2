#pragma once
// Temporary folders and environment changes that undo themselves.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dln::platform::testing {

// A fresh folder from mkdtemp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path() as text with a trailing '/'.
    std::string str() const { return path_.string() + "/"; }
    // Creates the file (and its folders) with the text; returns its path.
    std::filesystem::path write(const std::string& relative, std::string_view text,
                                bool executable = false) const;
    std::filesystem::path mkdir(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string slurp(const std::filesystem::path& file);

// Polls until the file exists (a detached child wrote it) or about 20 seconds passed.
bool wait_for_file(const std::filesystem::path& file);

} // namespace dln::platform::testing
