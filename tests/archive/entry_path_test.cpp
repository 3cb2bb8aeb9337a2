// Which stored entries extraction accepts, and how their paths are cleaned.

#include "archive/archive_error.h"
#include "archive/entry_path.h"
#include "archive/utf16.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace dln::archive {
namespace {

// One stored name and the path extraction should produce from it.
struct PathCase {
    std::u16string stored;
    std::string clean; // empty: refused
};

// Accepted names lose their backslashes, "." parts, doubled slashes and trailing slash. Names are
// refused when they climb out with "..", start at a root or drive letter, clean to nothing, hold a
// NUL or hold an unpaired surrogate.
TEST(EntryPath, CleansOrRefusesStoredPaths) {
    const PathCase cases[] = {
        {u"system/config.spcnf", "system/config.spcnf"},
        {u"files/a b/ünï.txt", "files/a b/ünï.txt"},
        {u"system\\Mod.is", "system/Mod.is"}, // made on Windows
        {u"./files//x/./y", "files/x/y"},
        {u"files/", "files"},
        {u"a..b/..c/d..", "a..b/..c/d.."}, // dots inside names are fine
        {u"\U0001F600/x", "\U0001F600/x"}, // beyond U+FFFF (a surrogate pair)
        {u"../x", ""},
        {u"a/../../x", ""},
        {u"a/..", ""},
        {u"..\\x", ""},
        {u"/etc/passwd", ""},
        {u"\\abs", ""},
        {u"C:/x", ""},
        {u"c:\\x", ""},
        {u"", ""},
        {u".", ""},
        {u"./", ""},
        {std::u16string(u"a\0b", 3), ""},                 // NUL inside a name
        {std::u16string(1, char16_t(0xD800)) + u"x", ""}, // unpaired surrogate
    };
    for (const auto& c : cases) {
        // DisplayPath gives a printable name for failure messages, even for names that cannot be
        // converted.
        const std::string shown = DisplayPath(c.stored);
        if (c.clean.empty()) {
            try {
                CleanEntryPath(c.stored);
                // Reached only when CleanEntryPath returned instead of throwing.
                ADD_FAILURE() << "accepted: " << shown;
            } catch (const ArchiveError& e) {
                // A refusal must be an UnsafeEntry error, not any other ArchiveError.
                EXPECT_EQ(e.kind(), ArchiveErrorKind::UnsafeEntry) << shown;
            }
        } else {
            EXPECT_EQ(CleanEntryPath(c.stored), c.clean) << shown;
        }
    }
}

TEST(EntryPath, RefusesLinksDevicesAndDeletionMarkers) {
    constexpr std::uint32_t kUnix = 0x8000;
    struct Case {
        const char* what;
        EntryKind kind;
        bool refused;
    };
    // The mode sits either in the upper half of the attribute word, joined with kUnix, or in the
    // last field. "link by posix mode" shows that a link mode in the last field is refused even
    // when the attribute word alone would pass.
    const Case cases[] = {
        {"plain file", {false, false, kUnix | (std::uint32_t(S_IFREG | 0644) << 16), {}}, false},
        {"folder", {true, false, 0x10 | kUnix | (std::uint32_t(S_IFDIR | 0755) << 16), {}}, false},
        {"windows file", {false, false, 0x20, {}}, false},
        {"no attributes", {false, false, {}, {}}, false},
        {"executable", {false, false, {}, S_IFREG | 0755}, false},
        {"unix link", {false, false, kUnix | (std::uint32_t(S_IFLNK | 0777) << 16), {}}, true},
        {"windows reparse point", {false, false, 0x400 | 0x20, {}}, true},
        {"character device",
         {false, false, kUnix | (std::uint32_t(S_IFCHR | 0600) << 16), {}},
         true},
        {"block device", {false, false, {}, S_IFBLK | 0600}, true},
        {"pipe", {false, false, {}, S_IFIFO | 0600}, true},
        {"socket", {false, false, {}, S_IFSOCK | 0600}, true},
        {"link by posix mode", {false, false, 0x20, S_IFLNK | 0777}, true},
        {"deletion marker", {false, true, {}, {}}, true},
    };
    for (const auto& c : cases) {
        if (c.refused) {
            // Any ArchiveError counts here; its kind is not checked.
            EXPECT_THROW(CheckEntryKind("x", c.kind), ArchiveError) << c.what;
        } else {
            EXPECT_NO_THROW(CheckEntryKind("x", c.kind)) << c.what;
        }
    }
}

TEST(Utf16, ConvertsBothWaysAndRefusesMalformedText) {
    const std::string samples[] = {"", "ascii", "ünïcödé", "日本語", "\xF0\x9F\x98\x80 emoji"};
    // Every sample, the empty string included, must convert to UTF-16 and come back byte for byte.
    for (const auto& s : samples) {
        const auto wide = Utf8ToUtf16(s);
        ASSERT_TRUE(wide) << s;
        EXPECT_EQ(Utf16ToUtf8(*wide), s);
    }
    // A four-byte UTF-8 sequence becomes a surrogate pair, two UTF-16 units.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80")->size(), 2u);
    const std::string malformed[] = {
        "\xC3",    "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", std::string("a\0b", 3),
        "\xE2\x82"};
    for (const auto& s : malformed) {
        // Only the size is printed, since these bytes may not print as text.
        EXPECT_FALSE(Utf8ToUtf16(s)) << s.size();
    }
}

} // namespace
} // namespace dln::archive
