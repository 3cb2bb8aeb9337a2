/*
 * Checks the path helpers: separator normalizing, ASCII-only comparing and lowering, wider case
 * folding, and resolve_path. resolve_path maps a path written in any case and with either
 * separator onto the names that exist on disk. The ResolvePath fixture builds a small tree with
 * mixed-case names in a temporary folder before each test. The last test checks that kept folder
 * listings follow what note_path_created, note_path_removed and forget_folder_listings report.
 */
#include "platform/paths.h"
#include "platform/test_support.h"
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace dln::platform {
namespace {

using testing::TempDir;

// Runs of either separator collapse to one slash, so a leading double backslash becomes one
// leading slash; a trailing separator is kept.
TEST(NormalizePath, SeparatorsBecomeSingleSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"a\\\\b//c", "a/b/c"},
        {"\\\\server\\share", "/server/share"},
        {"dir\\", "dir/"},
        {"/already/fine", "/already/fine"},
        {"mixed\\/\\/sep", "mixed/sep"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalize_path(input), expected) << input;
    }
}

TEST(TextHelpers, TrailingSlashAndCaseInsensitiveCompare) {
    EXPECT_EQ(with_trailing_slash(""), "");
    EXPECT_EQ(with_trailing_slash("a"), "a/");
    EXPECT_EQ(with_trailing_slash("a/"), "a/");
    EXPECT_TRUE(iequals("Data\\Trucks", "dATA\\trucks"));
    EXPECT_FALSE(iequals("abc", "abd"));
    EXPECT_FALSE(iequals("abc", "abcd"));
    // Only ASCII letters fold; other bytes compare exactly.
    EXPECT_FALSE(iequals("\xC3\x84", "\xC3\xA4"));
    // Digits, the space and the non-ASCII bytes pass through ascii_lower unchanged.
    EXPECT_EQ(ascii_lower("MiXeD 123 \xC3\x84"), "mixed 123 \xC3\x84");
}

TEST(CaseFolding, FoldsLatinGreekAndCyrillic) {
    EXPECT_EQ(fold_case("ABC"), "abc");
    EXPECT_EQ(fold_case("\xC3\x84\xC3\x96"), "\xC3\xA4\xC3\xB6");                 // ÄÖ
    EXPECT_EQ(fold_case("\xD0\x9C\xD0\x9E\xD0\x94"), "\xD0\xBC\xD0\xBE\xD0\xB4"); // МОД
    EXPECT_EQ(fold_case("\xD0\x81"), "\xD1\x91");                                 // Ё
    EXPECT_EQ(fold_case("\xCE\xA3"), "\xCF\x83");                                 // Σ
    EXPECT_EQ(fold_case("\xC5\x81"), "\xC5\x82");                                 // Ł
    // Invalid bytes stay as they are instead of merging with other texts.
    EXPECT_EQ(fold_case("A\xFF"), "a\xFF");
    // Two different invalid bytes must fold to different results, so distinct names never become
    // equal by folding.
    EXPECT_NE(fold_case("\xFF"), fold_case("\xFE"));
}

class ResolvePath : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("data/trucks/a.dds", "x");
        dir_.write("data/Trucks2/B.dds", "x");
        dir_.write("\xD0\xBC\xD0\xBE\xD0\xB4/file.txt", "x"); // мод/file.txt
        dir_.write("readme.TXT", "x");
    }
    TempDir dir_;
};

TEST_F(ResolvePath, MatchesExistingComponentsWithoutRegardToCase) {
    const std::string root = dir_.str();
    const std::pair<std::string, std::string> cases[] = {
        {"Data\\Trucks\\a.dds", "data/trucks/a.dds"},
        {"DATA\\TRUCKS\\A.DDS", "data/trucks/a.dds"},
        {"data/trucks2/b.dds", "data/Trucks2/B.dds"},
        {"README.txt", "readme.TXT"},
        {"\xD0\x9C\xD0\x9E\xD0\x94\\FILE.TXT", "\xD0\xBC\xD0\xBE\xD0\xB4/file.txt"},
        // Missing components are kept as written, also below them.
        {"Data\\Trucks\\New\\Sub\\C.dds", "data/trucks/New/Sub/C.dds"},
        {"Nothing\\Data", "Nothing/Data"},
        // A trailing separator stays, "." and ".." are applied to the text.
        {"Data\\Trucks\\", "data/trucks/"},
        {"Data\\.\\Trucks\\..\\Trucks2\\b.dds", "data/Trucks2/B.dds"},
        {"Data\\x\\..\\..\\README.TXT", "readme.TXT"},
    };
    // Example: in 'Data\\x\\..\\..\\README.TXT' the missing x is cancelled by the first '..' and
    // Data by the second. That leaves README.TXT at the root, which matches readme.TXT.
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(resolve_path(root + input), root + expected) << input;
    }
}

// Relative inputs stay relative: they are matched in the working folder but not made absolute, and
// a '..' past the start is kept, so 'a\\..\\..\\b' becomes '../b'. The old folder is restored
// afterwards for later tests.
TEST_F(ResolvePath, RelativePathsResolveAgainstTheWorkingFolder) {
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    EXPECT_EQ(resolve_path("Data\\TRUCKS\\A.dds"), "data/trucks/a.dds");
    EXPECT_EQ(resolve_path(".\\DATA\\trucks"), "data/trucks");
    EXPECT_EQ(resolve_path("..\\x"), "../x");
    EXPECT_EQ(resolve_path("a\\..\\..\\b"), "../b");
    EXPECT_EQ(resolve_path("."), ".");
    EXPECT_EQ(resolve_path(""), "");
    ASSERT_EQ(::chdir(old), 0);
}

// At an absolute root, '..' has nothing left to remove and is dropped. In '\\..\\TMP\\..', TMP is
// cancelled by the last '..', giving '/'.
TEST(ResolvePathRoot, DotDotStopsAtTheRoot) {
    EXPECT_EQ(resolve_path("/../.."), "/");
    EXPECT_EQ(resolve_path("\\..\\TMP\\.."), "/");
}

TEST_F(ResolvePath, PrefersTheExactNameAndChoosesStablyAmongCaseTwins) {
    dir_.write("twin/Name.txt", "upper");
    dir_.write("twin/name.txt", "lower");
    dir_.write("twin/NAME.txt", "all");
    EXPECT_EQ(resolve_path(dir_.str() + "twin/name.txt"), dir_.str() + "twin/name.txt");
    // No spelling is exact, so one of the three case twins is chosen; the test expects NAME.txt,
    // which is also the bytewise smallest of them.
    EXPECT_EQ(resolve_path(dir_.str() + "twin/nAmE.txt"), dir_.str() + "twin/NAME.txt");
}

// Kept listings answer like fresh ones: they follow what the operation notes
// and notice what others change behind them.
TEST_F(ResolvePath, KeptFolderListingsFollowCreatedAndRemovedFiles) {
    const std::string root = dir_.str();
    // While listings lives, the test expects folder contents read by resolve_path to be kept.
    // Changes must therefore be noted, or the listings forgotten, before the next lookup.
    FolderListings listings;
    // New.dds does not exist yet, so it keeps its spelling under the matched folders.
    EXPECT_EQ(resolve_path(root + "DATA\\TRUCKS\\New.dds"), root + "data/trucks/New.dds");
    // Noted by the operation's own writer.
    dir_.write("data/trucks/new.dds", "x");
    note_path_created(root + "data/trucks/new.dds");
    EXPECT_EQ(resolve_path(root + "DATA\\TRUCKS\\New.dds"), root + "data/trucks/new.dds");
    // A new folder with its files, noted in one go.
    dir_.write("data/trucks/Sub/Deep/c.dds", "x");
    note_path_created(root + "data/trucks/Sub/Deep/c.dds");
    EXPECT_EQ(resolve_path(root + "data/TRUCKS/sub/deep/C.DDS"),
              root + "data/trucks/Sub/Deep/c.dds");
    // Removed and noted; removed by someone else, then all listings forgotten.
    ASSERT_EQ(::unlink((root + "data/trucks/new.dds").c_str()), 0);
    note_path_removed(root + "data/trucks/new.dds");
    // Once the removal is noted, NEW.dds matches nothing and stays as written.
    EXPECT_EQ(resolve_path(root + "data/trucks/NEW.dds"), root + "data/trucks/NEW.dds");
    ASSERT_EQ(::unlink((root + "data/trucks/Sub/Deep/c.dds").c_str()), 0);
    // This unlink is not noted. Forgetting the listings lets the next lookup see c.dds gone: Sub
    // and Deep still match, and C.DDS stays as written.
    forget_folder_listings();
    EXPECT_EQ(resolve_path(root + "data/trucks/sub/deep/C.DDS"),
              root + "data/trucks/Sub/Deep/C.DDS");
}

} // namespace
} // namespace dln::platform
