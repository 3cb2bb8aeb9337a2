// Archives made to escape the target folder are refused before anything is written.

#include "archive/archive_error.h"
#include "archive/fixtures.h"
#include "archive/in_archive.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

namespace dln::archive {
namespace {

namespace fs = std::filesystem;
using test::kTestPassword;
using test::MakeTree;
using test::Snapshot;
using test::TempDir;

// 7z takes the password joined to -p, as one argument.
const std::string kPasswordOption = std::string("-p") + kTestPassword;

// A 7z archive (by the 7z command) of `good.txt` and `bad.txt`, with bad.txt
// then renamed to `stored` inside the archive.
fs::path RenamedEntryArchive(const fs::path& dir, const std::string& stored, bool hide_names) {
    const fs::path work = dir / "work";
    MakeTree(work, {{"good.txt", "good"}, {"bad.txt", "escaped"}});
    const fs::path archive = dir / "hostile.7z";
    std::vector<std::string> add = {"a",        "-bd",    kPasswordOption, archive.string(),
                                    "good.txt", "bad.txt"};
    // -mhe=on also encrypts the names, so the refusal must work on names that can only be read
    // after SetPassword.
    if (hide_names) {
        add.push_back("-mhe=on");
    }
    std::string output;
    // Runs inside work so the stored names are the bare relative ones that the rename below looks
    // for.
    EXPECT_EQ(test::RunProgram("/usr/bin/7z", add, work.string()).status, 0);
    // rn rewrites the stored name afterwards, which gives paths that adding real files could not
    // produce.
    EXPECT_EQ(test::SevenZip({"rn", "-bd", kPasswordOption, archive.string(), "bad.txt", stored},
                             &output),
              0)
        << output;
    // Removing work leaves only the archive in dir, so later snapshots see nothing but what
    // extraction writes.
    fs::remove_all(work);
    return archive;
}

void ExpectRefusedWithNothingWritten(const fs::path& dir, const fs::path& archive) {
    // Taken before the reader is made. The target does not exist yet, so creating its folders
    // alone would break the comparison below.
    const auto before = Snapshot(dir);
    const fs::path target = dir / "target" / "cache";
    try {
        T7zInArchive in;
        in.OpenFile(archive);
        in.SetPassword(kTestPassword);
        in.ExtractTo(target);
        ADD_FAILURE() << "extracted";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ArchiveErrorKind::UnsafeEntry) << e.what();
    }
    // Not even the good entry nor the target folder was written.
    EXPECT_EQ(Snapshot(dir), before);
}

TEST(HostileArchive, EscapingPathsAreRefused) {
    // Parent climbs, a backslash climb, an absolute path and a drive-letter path.
    const char* stored_paths[] = {"../escaped.txt",           "sub/../../escaped.txt",
                                  "..\\escaped.txt",          "/tmp/dln-escaped.txt",
                                  "sub/../../../escaped.txt", "C:/escaped.txt"};
    for (const bool hide_names : {false, true}) {
        for (const char* stored : stored_paths) {
            SCOPED_TRACE(std::string(stored) + (hide_names ? " (names encrypted)" : ""));
            TempDir dir;
            const fs::path archive = RenamedEntryArchive(dir.path(), stored, hide_names);
            std::string listing;
            // -slt prints one 'Path = ' line per entry; the assert proves the rename stored the
            // hostile name, so the test cannot pass on a harmless archive.
            test::SevenZip({"l", "-slt", kPasswordOption, archive.string()}, &listing);
            ASSERT_NE(listing.find(std::string("Path = ") + stored), std::string::npos)
                << "the fixture does not hold the entry\n"
                << listing;
            ExpectRefusedWithNothingWritten(dir.path(), archive);
            // An absolute stored path would land outside dir, so it is checked directly.
            EXPECT_FALSE(fs::exists("/tmp/dln-escaped.txt"));
        }
    }
}

TEST(HostileArchive, LinksAreRefused) {
    const struct {
        const char* what;
        const char* target;
    } cases[] = {{"link out of the folder", "/etc/passwd"},
                 {"link to a parent", "../../.."},
                 {"link inside the archive", "good.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path work = fs::path(dir.path()) / "work";
        MakeTree(work, {{"good.txt", "good"}});
        fs::create_symlink(c.target, work / "link");
        const fs::path archive = fs::path(dir.path()) / "hostile.7z";
        std::string output;
        // -snl stores the link itself rather than the file it points to; the third case shows that
        // even a link to a sibling inside the archive is refused.
        ASSERT_EQ(test::RunProgram(
                      "/usr/bin/7z",
                      {"a", "-bd", "-snl", kPasswordOption, archive.string(), "good.txt", "link"},
                      work.string())
                      .status,
                  0);
        fs::remove_all(work);
        ExpectRefusedWithNothingWritten(dir.path(), archive);
    }
}

TEST(HostileArchive, LinksAlreadyInTheTargetAreNotFollowed) {
    TempDir dir;
    const fs::path root(dir.path());
    const fs::path work = root / "work";
    MakeTree(work, {{"files/a.txt", "payload"}, {"system/b.txt", "script"}});
    const fs::path archive = root / "package.7z";
    ASSERT_EQ(test::RunProgram("/usr/bin/7z",
                               {"a", "-bd", kPasswordOption, archive.string(), "files", "system"},
                               work.string())
                  .status,
              0);

    const fs::path outside = root / "outside";
    MakeTree(outside, {{"b.txt", "outside file"}});
    const fs::path target = root / "cache";
    // A folder of the archive that is a link in the target: refused.
    fs::create_directories(target);
    fs::create_symlink(outside, target / "files");
    // A file of the archive that is a link in the target: the link is replaced.
    fs::create_directories(target / "system");
    fs::create_symlink(outside / "b.txt", target / "system/b.txt");

    // The archive is well formed, so the refusal here is WriteFailed, not UnsafeEntry: the files
    // link in the target must not be written through.
    try {
        T7zInArchive in;
        in.OpenFile(archive);
        in.SetPassword(kTestPassword);
        in.ExtractTo(target);
        ADD_FAILURE() << "wrote through a link";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ArchiveErrorKind::WriteFailed) << e.what();
    }
    EXPECT_EQ(Snapshot(outside), (test::TreeSnapshot{{"b.txt", "outside file"}}));

    // With the folder link gone, a second extraction succeeds, and system/b.txt must be replaced
    // rather than written through.
    fs::remove(target / "files");
    T7zInArchive in;
    in.OpenFile(archive);
    in.SetPassword(kTestPassword);
    in.ExtractTo(target);
    EXPECT_EQ(Snapshot(outside), (test::TreeSnapshot{{"b.txt", "outside file"}}));
    // Equal to the source tree only if system/b.txt became a regular file, since a remaining link
    // would snapshot as '<link>'.
    EXPECT_EQ(Snapshot(target), Snapshot(work));
}

} // namespace
} // namespace dln::archive
