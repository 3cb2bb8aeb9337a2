#pragma once
// The one error type of the archive layer. Its message is meant for the user
// as it stands; the kind lets callers and tests tell the cases apart.

#include <stdexcept>
#include <string>

namespace dln::archive {

enum class ArchiveErrorKind {
    LibraryMissing,   // 7z.so not found, not loadable, or of an unsupported layout
    CannotOpen,       // the archive file cannot be opened or read
    NotArchive,       // the file is not a 7z archive
    Damaged,          // truncated, CRC or data errors
    WrongPassword,    // the password does not fit the archive
    UnsafeEntry,      // a stored path or entry type that would escape or harm the target
    DiskFull,         // no space left on the target's file system
    WriteFailed,      // any other failure to create or write a file
    SourceUnreadable, // a file to be packed cannot be read
    Failed,           // anything else the library reports
};

class ArchiveError : public std::runtime_error {
public:
    ArchiveError(ArchiveErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    ArchiveErrorKind kind() const { return kind_; }

private:
    ArchiveErrorKind kind_;
};

} // namespace dln::archive
