/*
 * Decides whether an archive entry may be written, before anything is written. CleanEntryPath
 * turns a stored UTF-16 path into a relative path joined with '/', or throws. CheckEntryKind
 * throws unless the stored attribute and mode bits name a plain file or folder. DisplayPath
 * renders any stored name as printable text for messages. Every refusal goes through Refuse, which
 * throws ArchiveError of kind UnsafeEntry, so a caller can check all entries first and write
 * nothing if one fails.
 */
#include "archive/entry_path.h"

#include "archive/archive_error.h"
#include "archive/sevenzip_abi.h"
#include "archive/utf16.h"

#include <sys/stat.h>

#include <vector>

namespace dln::archive {

namespace {

// Callers pass printable text: DisplayPath's output when the name is not valid Unicode, otherwise
// the converted path.
[[noreturn]] void Refuse(std::string_view shown, std::string_view why) {
    throw ArchiveError(ArchiveErrorKind::UnsafeEntry,
                       "The archive holds an entry that is refused: '" + std::string(shown) +
                           "' (" + std::string(why) + "). Nothing was extracted.");
}

// True only for exactly two characters, an ASCII letter then a colon, such as "C:" or "d:"; "C:x"
// and "1:" are not drive letters.
bool IsDriveLetter(std::string_view component) {
    return component.size() == 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') ||
            (component[0] >= 'a' && component[0] <= 'z'));
}

// Returns null when the type bits are zero (no type stored), a regular file or a directory. Any
// other type, known or not, gets a word, so it is refused.
const char* SpecialKind(std::uint32_t mode) {
    switch (mode & S_IFMT) {
    case 0:
    case S_IFREG:
    case S_IFDIR:
        return nullptr;
    case S_IFLNK:
        return "a link";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFIFO:
        return "a pipe";
    case S_IFSOCK:
        return "a socket";
    default:
        return "not a plain file";
    }
}

} // namespace

std::string DisplayPath(std::u16string_view stored) {
    std::u16string printable(stored);
    for (auto& c : printable) {
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) {
            c = u'?';
        }
    }
    return Utf16ToUtf8(printable).value_or("?");
}

std::string CleanEntryPath(std::u16string_view stored) {
    const auto utf8 = Utf16ToUtf8(stored);
    if (!utf8) {
        Refuse(DisplayPath(stored), "the name is not valid Unicode");
    }
    std::string path = *utf8;
    // Backslashes become separators before any check, so "..\x" is refused like "../x", and "\x"
    // counts as absolute.
    for (auto& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (path.empty()) {
        Refuse(path, "the name is empty");
    }
    if (path.front() == '/') {
        Refuse(*utf8, "the path is absolute");
    }
    std::string clean;
    std::size_t start = 0;
    bool first = true;
    // The loop also runs when start equals path.size(), which visits a last empty component after
    // a trailing slash. For example, "a/./b/" yields "a", ".", "b" and "", and the result is
    // "a/b".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string_view component(path.data() + start, end - start);
        // Only the first component is tested, so in "x/C:" the "C:" stays a plain name.
        if (first && IsDriveLetter(component)) {
            Refuse(*utf8, "the path starts with a drive letter");
        }
        first = false;
        // Any ".." is refused, even in "a/../b", which would stay inside the target.
        if (component == "..") {
            Refuse(*utf8, "the path leaves the target folder");
        }
        if (!component.empty() && component != ".") {
            if (!clean.empty()) {
                clean += '/';
            }
            clean += component;
        }
        start = end + 1;
    }
    // Reached for paths made only of "." and empty components, such as "./" or ".//.".
    if (clean.empty()) {
        Refuse(*utf8, "the name is empty");
    }
    return clean;
}

void CheckEntryKind(std::string_view path, const EntryKind& kind) {
    if (kind.is_anti) {
        Refuse(path, "it is a deletion marker");
    }
    // The high half holds a POSIX mode only when the Unix extension flag is set, so it is tested
    // only then.
    if (kind.attrib) {
        const std::uint32_t attrib = *kind.attrib;
        if ((attrib & sz::kAttribReparsePoint) != 0) {
            Refuse(path, "it is a link");
        }
        if ((attrib & sz::kAttribUnixExtension) != 0) {
            if (const char* special = SpecialKind(attrib >> 16)) {
                Refuse(path, std::string("it is ") + special);
            }
        }
    }
    if (kind.posix_mode) {
        if (const char* special = SpecialKind(*kind.posix_mode)) {
            Refuse(path, std::string("it is ") + special);
        }
    }
}

} // namespace dln::archive
