#include "platform/files.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace dln::platform {
namespace {

using testing::TempDir;

struct stat StatOf(const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return st;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    const struct stat sa = StatOf(a), sb = StatOf(b);
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string Read(const std::filesystem::path& file) {
    return read_file(file).value_or("<missing>");
}

// A file about to be deleted (an extracted one) becomes the target itself; the
// target keeps its own permissions; nothing else is ever shared.
TEST(CopyFileAtomic, SharesAFileAboutToBeDeletedAndCopiesEverythingElse) {
    TempDir dir;
    const auto source = dir.write("cache/a.dds", "texture");
    const auto target = dir.write("game/a.dds", "stock");
    ::chmod(target.c_str(), 0600);

    ASSERT_TRUE(copy_file_atomic(source, target, Durability::Unsynced, CopyKind::Share));
    EXPECT_TRUE(SameFile(source, target));
    EXPECT_EQ(Read(target), "texture");
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);

    // The source has a second name now: a second target gets a copy, or the
    // two game files would change together forever.
    const auto second = dir.path() / "game/b.dds";
    ASSERT_TRUE(copy_file_atomic(source, second, Durability::Unsynced, CopyKind::Share));
    EXPECT_FALSE(SameFile(source, second));
    EXPECT_EQ(Read(second), "texture");

    // An ordinary copy never shares, and a symbolic link is never shared.
    const auto plain = dir.write("cache/c.dds", "plain");
    ASSERT_TRUE(copy_file_atomic(plain, dir.path() / "game/c.dds", Durability::Unsynced));
    EXPECT_FALSE(SameFile(plain, dir.path() / "game/c.dds"));
    const auto real = dir.write("elsewhere/real.txt", "outside");
    const auto link = dir.path() / "cache/link.dds";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(
        copy_file_atomic(link, dir.path() / "game/d.dds", Durability::Unsynced, CopyKind::Share));
    EXPECT_FALSE(SameFile(real, dir.path() / "game/d.dds"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "game/d.dds"));
    EXPECT_EQ(Read(dir.path() / "game/d.dds"), "outside");

    // Nothing temporary is left beside the targets.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "game")) {
        EXPECT_EQ(entry.path().filename().string().find(kTemporaryMark), std::string::npos)
            << entry.path();
    }
}

// A new file gets 0666 less the process's creation mask, however it is made;
// a file that is there keeps its own permissions.
TEST(CopyFileAtomic, NewFilesGetOrdinaryPermissions) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t ordinary = 0666 & ~mask;
    TempDir dir;
    const auto source = dir.write("cache/a.dds", "texture");
    ::chmod(source.c_str(), 0600);
    std::filesystem::create_directories(dir.path() / "game");
    ASSERT_TRUE(copy_file_atomic(source, dir.path() / "game/a.dds", Durability::Unsynced));
    write_file_atomic(dir.path() / "game/b.ini", "[b]");
    EXPECT_EQ(StatOf(dir.path() / "game/a.dds").st_mode & 07777, ordinary);
    EXPECT_EQ(StatOf(dir.path() / "game/b.ini").st_mode & 07777, ordinary);
    const auto kept = dir.write("game/c.ini", "[c]");
    ::chmod(kept.c_str(), 0604);
    write_file_atomic(kept, "[c2]");
    EXPECT_EQ(StatOf(kept).st_mode & 07777, 0604u);
}

// Writing a shared file in place (a script's file stream) must change that
// name alone: it gets a private copy first, whichever name is written.
TEST(CopyFileAtomic, WritingASharedFileInPlaceLeavesTheOtherNameAlone) {
    const OpenFile::Mode modes[] = {OpenFile::Mode::Write, OpenFile::Mode::ReadWrite,
                                    OpenFile::Mode::Create};
    for (const OpenFile::Mode mode : modes) {
        for (const bool write_target : {true, false}) {
            TempDir dir;
            const auto source = dir.write("cache/a.ini", "[a]\r\nx=1\r\n");
            const auto target = dir.path() / "game/a.ini";
            std::filesystem::create_directories(target.parent_path());
            ASSERT_TRUE(copy_file_atomic(source, target, Durability::Unsynced, CopyKind::Share));
            ASSERT_TRUE(SameFile(source, target));
            const auto written = write_target ? target : source;
            const auto other = write_target ? source : target;
            {
                OpenFile file(written, mode);
                file.write_at(0, "XY");
            }
            EXPECT_EQ(Read(other), "[a]\r\nx=1\r\n") << static_cast<int>(mode) << write_target;
            EXPECT_EQ(Read(written).substr(0, 2), "XY");
            EXPECT_FALSE(SameFile(source, target));
        }
    }
}

// What an operation changed is synced path by path: files, folders, and the
// folders holding them, with paths gone or never made passed over.
TEST(SyncPaths, SyncsFilesFoldersAndPassesOverWhatIsGone) {
    TempDir dir;
    const auto file = dir.write("game/Data/a.dds", "a");
    EXPECT_TRUE(sync_paths({file.string(), (dir.path() / "game/Data").string(),
                            (dir.path() / "game/gone.dds").string(),
                            (dir.path() / "never/made/x").string()}));
    EXPECT_TRUE(sync_paths({}));
}

} // namespace
} // namespace dln::platform
