// Archives written through the library come back byte for byte.

#include "archive/archive_error.h"
#include "archive/fixtures.h"
#include "archive/in_archive.h"
#include "archive/out_archive.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace dln::archive {
namespace {

namespace fs = std::filesystem;
using test::kTestPassword;
using test::MakeTree;
using test::Snapshot;
using test::TempDir;
using test::TreeSpec;

// Writes the whole source tree into a new archive file with the given password and compression
// level. The level defaults to 5, and the tests pass 1 for the multi-megabyte inputs.
void Pack(const fs::path& source, const fs::path& archive, const std::string& password,
          unsigned level = 5) {
    T7zOutArchive out;
    out.SetPassword(password);
    out.SetCompressionLevel(level);
    out.AddTree(source, "");
    out.WriteTo(archive);
}

// Opens the archive, sets the password and progress callback, then extracts every entry under
// target. A default-constructed callback means no progress is reported.
void Unpack(const fs::path& archive, const fs::path& target, const std::string& password,
            ProgressCallback progress = {}) {
    T7zInArchive in;
    in.OpenFile(archive);
    in.SetPassword(password);
    in.SetProgressCallback(std::move(progress));
    in.ExtractTo(target);
}

TEST(RoundTrip, EveryShapeComesBackByteForByte) {
    struct Case {
        const char* name;
        TreeSpec tree;
        unsigned level;
    };
    // Each case is packed and unpacked in its own temporary folder. The large case holds 24 << 20
    // = 25,165,824 bytes from NoiseBytes plus 16 << 20 zero bytes, packed at level 1. The last
    // case checks that an empty tree survives.
    const Case cases[] = {
        {"nested folders",
         {{"system/Mod.is", "begin end."}, {"files/a/b/c/d/e.txt", "deep"}, {"files/a/x", "x"}},
         5},
        {"blanks and non-ASCII names",
         {{"files/with blank/name with blanks.txt", "1"},
          {"files/ünïcödé/日本語.dds", "2"},
          {"files/emoji \U0001F600.txt", "3"},
          {" leading and trailing ", "4"}},
         5},
        {"empty files and folders",
         {{"files/empty.bin", ""}, {"files/empty folder/", ""}, {"files/a/b/c/", ""}},
         5},
        {"large files",
         {{"files/noise.bin", test::NoiseBytes(24 << 20)},
          {"files/zeros.bin", std::string(16 << 20, '\0')},
          {"files/small.txt", "small"}},
         1},
        {"nothing at all", {}, 5},
    };
    // SCOPED_TRACE tags every failure in one iteration with the case name, so a mismatch points at
    // a single shape.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path source = fs::path(dir.path()) / "source";
        fs::create_directories(source);
        MakeTree(source, c.tree);
        const fs::path archive = fs::path(dir.path()) / "package.dlnmi";
        Pack(source, archive, kTestPassword, c.level);
        const fs::path target = fs::path(dir.path()) / "target";
        Unpack(archive, target, kTestPassword);
        // Snapshot maps each relative path to its content, so equality checks names, folders and
        // bytes, and also catches any entry that is missing or extra on either side.
        EXPECT_EQ(Snapshot(target), Snapshot(source));
        // Nothing besides the archive was written next to it.
        EXPECT_EQ(test::ListDir(dir.path()),
                  (std::vector<std::string>{"package.dlnmi", "source", "target"}));
    }
}

TEST(RoundTrip, NamesAreHiddenAndThePasswordIsNeeded) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "source";
    MakeTree(source, {{"files/secret-name.txt", "content"}});
    const fs::path archive = fs::path(dir.path()) / "a.7z";
    Pack(source, archive, kTestPassword);

    std::string listing;
    // Listing with a wrong password must fail, and its output must not contain the stored name, so
    // file names are hidden along with the contents.
    EXPECT_NE(test::SevenZip({"l", "-pwrong", archive.string()}, &listing), 0);
    EXPECT_EQ(listing.find("secret-name"), std::string::npos) << listing;
    // The 7z command reads it with the right password.
    EXPECT_EQ(test::SevenZip({"t", std::string("-p") + kTestPassword, archive.string()}, &listing),
              0)
        << listing;

    T7zInArchive in;
    in.OpenFile(archive);
    in.SetPassword(kTestPassword);
    const auto entries = in.Entries();
    // The two entries are the folder and the file. Only the file is checked, and its size of 7 is
    // the length of "content".
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        if (!entry.is_dir) {
            EXPECT_EQ(entry.path, "files/secret-name.txt");
            EXPECT_TRUE(entry.encrypted);
            EXPECT_EQ(entry.size, 7u);
        }
    }
}

TEST(RoundTrip, WithoutPasswordTheArchiveIsPlain) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "source";
    MakeTree(source, {{"files/visible.txt", "content"}});
    const fs::path archive = fs::path(dir.path()) / "a.7z";
    // Packed with an empty password, the archive must be listable by the 7z command with no -p
    // option, and the file name must show in the listing.
    Pack(source, archive, "");
    std::string listing;
    EXPECT_EQ(test::SevenZip({"l", archive.string()}, &listing), 0);
    EXPECT_NE(listing.find("visible.txt"), std::string::npos);
    const fs::path target = fs::path(dir.path()) / "target";
    Unpack(archive, target, "any password"); // an unencrypted archive ignores it
    EXPECT_EQ(Snapshot(target), Snapshot(source));
}

TEST(RoundTrip, ExtractionReplacesExistingFilesAndKeepsOthers) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "source";
    MakeTree(source, {{"system/config.spcnf", "new record"}, {"files/a.txt", "new"}});
    const fs::path archive = fs::path(dir.path()) / "a.7z";
    Pack(source, archive, kTestPassword);

    // The cache is pre-filled with an older config, a file the archive will replace and a file the
    // archive does not name. The old config text is longer than the new one, so any stale tail
    // left by an overwrite without truncation would show up.
    const fs::path target = fs::path(dir.path()) / "cache";
    MakeTree(target, {{"system/config.spcnf", "an older, longer record"},
                      {"files/a.txt", "old"},
                      {"left/over.txt", "stays"}});
    // A hard link into the cache must not carry the new content outside it.
    const fs::path outside = fs::path(dir.path()) / "outside.txt";
    test::WriteFile(outside.string(), "outside");
    fs::remove(target / "files/a.txt");
    // files/a.txt becomes a second name for the inode of outside.txt. Extraction has to replace
    // that name rather than write into the shared file, and the last check proves this by finding
    // outside.txt unchanged.
    fs::create_hard_link(outside, target / "files/a.txt");

    Unpack(archive, target, kTestPassword);
    const auto snapshot = Snapshot(target);
    EXPECT_EQ(snapshot.at("system/config.spcnf"), "new record");
    EXPECT_EQ(snapshot.at("files/a.txt"), "new");
    EXPECT_EQ(snapshot.at("left/over.txt"), "stays");
    EXPECT_EQ(test::ReadFile(outside.string()), "outside");
}

TEST(RoundTrip, FilesGetOrdinaryPermissionsAndTheirTimes) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "source";
    MakeTree(source, {{"run/tool", "#!/bin/sh\n"}, {"files/plain.txt", "x"}});
    ASSERT_EQ(::chmod((source / "run/tool").c_str(), 04755), 0); // setuid must not survive
    ASSERT_EQ(::chmod((source / "files/plain.txt").c_str(), 0600), 0);
    // Sets both access and modification times to 1300000000 seconds; only the modification time is
    // checked after extraction.
    const timespec times[2] = {{1300000000, 0}, {1300000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (source / "files/plain.txt").c_str(), times, 0), 0);
    const fs::path archive = fs::path(dir.path()) / "a.7z";
    Pack(source, archive, kTestPassword);

    // Umask 022 fixes the expected modes: 0777 & ~022 = 0755 for the executable and 0666 & ~022 =
    // 0644 for the plain file. So the stored 0600 is not restored, and setuid is gone. The old
    // mask is put back right after extraction.
    const mode_t mask = ::umask(022);
    const fs::path target = fs::path(dir.path()) / "target";
    Unpack(archive, target, kTestPassword);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((target / "run/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((target / "files/plain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
}

TEST(RoundTrip, ProgressReportsTheTotalThenPositionsUpToIt) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "source";
    MakeTree(source, {{"files/a.bin", test::NoiseBytes(3 << 20, 7)},
                      {"files/b.bin", test::NoiseBytes(2 << 20, 8)}});
    const fs::path archive = fs::path(dir.path()) / "a.7z";
    Pack(source, archive, kTestPassword, 1);

    // The lock keeps the pushes into calls consistent if the callback runs on more than one
    // thread.
    std::mutex mutex;
    std::vector<std::pair<ProgressKind, std::uint64_t>> calls;
    Unpack(archive, fs::path(dir.path()) / "target", kTestPassword,
           [&](ProgressKind kind, std::uint64_t value) {
               std::lock_guard lock(mutex);
               calls.emplace_back(kind, value);
           });
    // The first call must announce the total, 5 << 20 = 5,242,880 bytes (the 3 MiB and 2 MiB files
    // together). The last call must be a position that has reached that same total.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().first, ProgressKind::Total);
    EXPECT_EQ(calls.front().second, std::uint64_t{5 << 20});
    EXPECT_EQ(calls.back().first, ProgressKind::Position);
    EXPECT_EQ(calls.back().second, std::uint64_t{5 << 20});
}

TEST(RoundTrip, AnExceptionFromProgressCancelsAndLeavesNoPartialFile) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "source";
    MakeTree(source, {{"files/a.bin", test::NoiseBytes(8 << 20, 3)}});
    const fs::path archive = fs::path(dir.path()) / "a.7z";
    Pack(source, archive, kTestPassword, 1);

    struct Cancelled {};
    const fs::path target = fs::path(dir.path()) / "target";
    // The callback throws on the first Position report above zero. EXPECT_THROW demands that the
    // Cancelled type itself leaves Unpack, not a wrapped or different exception.
    EXPECT_THROW(Unpack(archive, target, kTestPassword,
                        [](ProgressKind kind, std::uint64_t value) {
                            if (kind == ProgressKind::Position && value > 0) {
                                throw Cancelled{};
                            }
                        }),
                 Cancelled);
    // Every entry left under target must carry the folder marker, so any file, partial or whole,
    // fails the test.
    for (const auto& [path, content] : Snapshot(target)) {
        EXPECT_EQ(content, "<folder>") << path;
    }
}

TEST(Writer, RefusesUnsafeNamesAndLinks) {
    TempDir dir;
    T7zOutArchive out;
    // Each of these names must be refused with ArchiveError: parent steps, an absolute path, a
    // backslash, an empty or doubled separator, a leading "./" and a trailing slash.
    for (const char* name : {"../x", "/abs", "a/../b", "a\\b", "", "a//b", "./a", "a/"}) {
        EXPECT_THROW(out.AddBytes(name, "x"), ArchiveError) << name;
    }
    const fs::path source = fs::path(dir.path()) / "source";
    MakeTree(source, {{"files/a.txt", "x"}});
    // A symbolic link inside the tree must abort AddTree with SourceUnreadable and a message
    // mentioning the link. Returning normally reaches ADD_FAILURE.
    fs::create_symlink("/etc/passwd", source / "files/link");
    try {
        out.AddTree(source, "");
        ADD_FAILURE() << "a link was packed";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ArchiveErrorKind::SourceUnreadable);
        EXPECT_NE(std::string(e.what()).find("link"), std::string::npos) << e.what();
    }
}

TEST(Writer, AFailedWriteLeavesNoArchive) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "source";
    MakeTree(source, {{"files/a.txt", "x"}});
    T7zOutArchive out;
    out.SetPassword(kTestPassword);
    out.AddTree(source, "");
    fs::remove(source / "files/a.txt"); // vanishes between scan and packing
    const fs::path archive = fs::path(dir.path()) / "out" / "a.7z";
    fs::create_directories(archive.parent_path());
    // A previous archive already sits at the destination. After the failed write, the folder must
    // still hold only a.7z with its old content, so no temporary file is left behind and nothing
    // overwrote it.
    test::WriteFile(archive.string(), "the previous archive");
    try {
        out.WriteTo(archive);
        ADD_FAILURE() << "packed a missing file";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ArchiveErrorKind::SourceUnreadable) << e.what();
    }
    EXPECT_EQ(test::ListDir(archive.parent_path().string()), std::vector<std::string>{"a.7z"});
    EXPECT_EQ(test::ReadFile(archive.string()), "the previous archive");
}

} // namespace
} // namespace dln::archive
