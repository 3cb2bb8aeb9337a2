#pragma once
// What an archive entry may be before anything of it is written: a relative
// path that stays inside the target folder, naming a plain file or a folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dln::archive {

// The stored path made safe: '\' taken as a separator (archives made on
// Windows), empty and "." components dropped, joined with '/'. Throws
// ArchiveError(UnsafeEntry) for an absolute path, a drive letter, a ".."
// component, an empty path or a name that is not valid Unicode.
std::string CleanEntryPath(std::u16string_view stored);

struct EntryKind {
    bool is_dir = false;
    bool is_anti = false;                    // a deletion marker of an update
    std::optional<std::uint32_t> attrib;     // Windows attributes, POSIX mode in the high half
    std::optional<std::uint32_t> posix_mode; // st_mode as stored
};

// Throws ArchiveError(UnsafeEntry) unless the entry is a plain file or folder
// (links, devices, pipes, sockets and deletion markers are refused).
void CheckEntryKind(std::string_view path, const EntryKind& kind);

// Text of a stored path for messages, whatever it holds.
std::string DisplayPath(std::u16string_view stored);

} // namespace dln::archive
