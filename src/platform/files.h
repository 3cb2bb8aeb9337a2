#pragma once
// Whole-file reading and atomic writing: a writer never leaves a half-written
// file behind (temporary file in the same folder, fsync, rename over the target).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dln::platform {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// nullopt when the file cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& file);

// A file open for reading and writing at byte offsets, straight through to the
// file (a script's file stream). Closed with the object. Throws FileError.
class OpenFile {
public:
    enum class Mode { Create, Read, Write, ReadWrite }; // Create empties or makes the file
    OpenFile(const std::filesystem::path& file, Mode mode);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Up to count bytes from offset; fewer at the end of the file.
    std::string read_at(std::int64_t offset, std::size_t count) const;
    // Writes all of data at offset; a gap before it reads as zero bytes.
    void write_at(std::int64_t offset, std::string_view data);
    std::int64_t size() const;
    void resize(std::int64_t size);

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

// Whether a replaced file is on disk (fsync) before it takes the target's name.
// An unsynced one has its writing to disk started at once, so that syncing
// many of them later (sync_paths) mostly finds the work done.
enum class Durability { Synced, Unsynced };

// Replaces (or creates) file with data, synced. An existing target keeps its
// permissions; a new one gets ordinary ones (0666 & ~umask). Throws FileError.
void write_file_atomic(const std::filesystem::path& file, std::string_view data);

// How a copy may be made. Share: from is about to be deleted (an extracted
// file), so when it has no other name and lies on to's file system, to becomes
// a second name of it and no byte is copied. Such a shared file is given a
// private copy before anything writes it in place (OpenFile), so the two names
// never change together.
enum class CopyKind { Copy, Share };

// Copies from (a regular file) over to the same way: a temporary file beside
// to, renamed over it, so a killed copy never leaves to half-written. Creates
// no folder. False on any failure; nothing is left behind then.
bool copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to,
                      Durability durability, CopyKind kind = CopyKind::Copy);

// The temporary files of both: "." + name + ".dlncopy-" + 6 characters, beside
// the target, so whoever undoes an interrupted write can find them.
inline constexpr const char* kTemporaryMark = ".dlncopy-";
std::string temporary_pattern_for(const std::filesystem::path& file);
// True when entry (a name in the target's folder) is such a temporary file of name.
bool is_temporary_of(const std::string& entry, const std::string& name);

// fsync of a folder (its entries).
bool sync_folder(const std::filesystem::path& folder);
// Puts what an operation changed on disk: the data of each path that is a
// file, each path that is a folder, and the folder holding each path (its
// entry: created, renamed over or deleted). Only these, never the whole file
// system, whose other dirty data (a cache about to be deleted) need not be
// written at all. Answers false when any of them could not be synced.
bool sync_paths(const std::vector<std::string>& paths);

} // namespace dln::platform
