// Each failing call of the reader raises a clear error and leaves nothing half-written.

#include "archive/archive_error.h"
#include "archive/fixtures.h"
#include "archive/in_archive.h"
#include "archive/out_archive.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace dln::archive {
namespace {

namespace fs = std::filesystem;
using test::kTestPassword;
using test::MakeTree;
using test::Snapshot;
using test::TempDir;

// Builds an archive with the project's own writer from a tree made in dir/source. Tests pass an
// empty password for archives they later read without one.
fs::path MakeArchive(const fs::path& dir, const test::TreeSpec& tree, const std::string& password,
                     unsigned level = 5) {
    const fs::path source = dir / "source";
    MakeTree(source, tree);
    const fs::path archive = dir / "a.7z";
    T7zOutArchive out;
    out.SetPassword(password);
    out.SetCompressionLevel(level);
    // The empty prefix puts the tree's entries at the archive's root, so they extract as files/...
    // under the target.
    out.AddTree(source, "");
    out.WriteTo(archive);
    return archive;
}

// Runs the whole reading sequence; answers the error it raised, if any.
std::optional<ArchiveError> Extract(const fs::path& archive, const fs::path& target,
                                    const std::optional<std::string>& password) {
    // Only ArchiveError is caught, so any other exception fails the test. A nullopt password skips
    // SetPassword entirely, which is not the same as an empty one.
    try {
        T7zInArchive in;
        in.OpenFile(archive);
        if (password) {
            in.SetPassword(*password);
        }
        in.ExtractTo(target);
    } catch (const ArchiveError& e) {
        // Returned as a copy, so its kind and message are still there after the reader is gone.
        return e;
    }
    return std::nullopt;
}

// Regular files below root (folders left out).
std::vector<std::string> FilesIn(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& [path, content] : Snapshot(root)) {
        // Links and '<other>' entries count as files here; a missing root gives an empty list.
        if (content != "<folder>") {
            files.push_back(path);
        }
    }
    return files;
}

// Sets an environment variable for one scope, then restores the earlier value or removes the
// variable if it had none. name_ is kept as a pointer, so the name must outlive the object; the
// tests pass literals or strings that stay alive.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ReaderErrors, MissingOrUnusableLibraryNamesThePathsAndThePackage) {
    TempDir dir;
    const std::string not_a_library = dir.path() + "/7z.so";
    test::WriteFile(not_a_library, "not a shared object");
    // A path that does not exist and a file that is not a shared object must both fail in the
    // constructor, and the message must name the path and the package to install.
    for (const std::string& path : {dir.path() + "/missing/7z.so", not_a_library}) {
        ScopedEnv env("DLN_7Z_LIBRARY", path.c_str());
        try {
            T7zInArchive in;
            ADD_FAILURE() << "loaded " << path;
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind(), ArchiveErrorKind::LibraryMissing);
            const std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find("p7zip-full"), std::string::npos) << message;
        }
    }
}

TEST(ReaderErrors, ALibraryWithTheOlderInterfaceLayoutIsRefused) {
    // Two builds of the fake library, one with its module-property entry point and one without.
    // Both must be refused by the writer's constructor, and the message must name the interface
    // layout.
    for (const char* variant : {"/fake_7z_with_prop/7z.so", "/fake_7z_without_prop/7z.so"}) {
        const std::string path = std::string(FAKE_7Z_DIR) + variant;
        ASSERT_TRUE(fs::exists(path)) << path;
        ScopedEnv env("DLN_7Z_LIBRARY", path.c_str());
        try {
            T7zOutArchive out;
            ADD_FAILURE() << "used " << path;
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind(), ArchiveErrorKind::LibraryMissing);
            EXPECT_NE(std::string(e.what()).find("interface layout"), std::string::npos)
                << e.what();
        }
    }
}

TEST(ReaderErrors, FilesThatAreNoArchives) {
    TempDir dir;
    const fs::path root(dir.path());
    test::WriteFile(dir.path() + "/text.dlnmi", "this is a text file, not an archive\n");
    test::WriteFile(dir.path() + "/empty.dlnmi", "");
    fs::create_directories(root / "folder.dlnmi");
    const struct {
        const char* name;
        ArchiveErrorKind kind;
    } cases[] = {{"text.dlnmi", ArchiveErrorKind::NotArchive},
                 {"empty.dlnmi", ArchiveErrorKind::NotArchive},
                 {"folder.dlnmi", ArchiveErrorKind::CannotOpen},
                 {"missing.dlnmi", ArchiveErrorKind::CannotOpen}};
    // Text and empty files are NotArchive, while a folder or a missing path is CannotOpen. The
    // message must name the file, and the target must not be created.
    for (const auto& c : cases) {
        const auto error = Extract(root / c.name, root / "target", kTestPassword);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), c.kind) << c.name << ": " << error->what();
        EXPECT_NE(std::string(error->what()).find(c.name), std::string::npos) << error->what();
        EXPECT_FALSE(fs::exists(root / "target"));
    }
}

TEST(ReaderErrors, WrongOrMissingPassword) {
    TempDir dir;
    const fs::path root(dir.path());
    const fs::path hidden = MakeArchive(root / "hidden", {{"files/a.txt", "abc"}}, kTestPassword);
    // Names readable, data encrypted: made by the 7z command (test-only password).
    MakeTree(root / "plain-names", {{"files/a.txt", std::string(5000, 'a')}});
    const fs::path readable = root / "readable.7z";
    // Without -mhe the entry names stay readable and only the data is encrypted.
    ASSERT_EQ(test::RunProgram(
                  "/usr/bin/7z",
                  {"a", "-bd", std::string("-p") + kTestPassword, readable.string(), "files"},
                  (root / "plain-names").string())
                  .status,
              0);
    const struct {
        const char* what;
        fs::path archive;
        std::optional<std::string> password;
    } cases[] = {{"encrypted names, wrong", hidden, "wrong"},
                 {"encrypted names, empty", hidden, ""},
                 {"encrypted names, none", hidden, std::nullopt},
                 {"readable names, wrong", readable, "wrong"},
                 {"readable names, none", readable, std::nullopt}};
    // An empty password is tried only on the first archive. Every case must be WrongPassword and
    // leave no file, though folders may remain, so the target is removed before the next case.
    for (const auto& c : cases) {
        const fs::path target = root / "target";
        const auto error = Extract(c.archive, target, c.password);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->kind(), ArchiveErrorKind::WrongPassword)
            << c.what << ": " << error->what();
        EXPECT_NE(std::string(error->what()).find("password"), std::string::npos) << error->what();
        EXPECT_EQ(FilesIn(target), std::vector<std::string>{}) << c.what;
        fs::remove_all(target);
    }
}

TEST(ReaderErrors, TruncatedArchives) {
    TempDir dir;
    const fs::path root(dir.path());
    for (const bool encrypted : {true, false}) {
        const fs::path archive =
            MakeArchive(root / (encrypted ? "e" : "p"),
                        {{"files/a.bin", test::NoiseBytes(200000)}, {"files/b.txt", "b"}},
                        encrypted ? kTestPassword : "");
        const std::string bytes = test::ReadFile(archive.string());
        // Three cuts: a short head, the middle, and one byte short of the end. Each must be
        // Damaged even with the right password, for both the encrypted and the plain archive.
        for (const std::size_t keep : {std::size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
            SCOPED_TRACE((encrypted ? "encrypted, " : "plain, ") + std::to_string(keep));
            const fs::path cut = root / "cut.7z";
            test::WriteFile(cut.string(), bytes.substr(0, keep));
            const auto error = Extract(cut, root / "target", kTestPassword);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), ArchiveErrorKind::Damaged) << error->what();
            EXPECT_EQ(FilesIn(root / "target"), std::vector<std::string>{});
        }
    }
}

TEST(ReaderErrors, DamagedDataLeavesNoPartialFile) {
    TempDir dir;
    const fs::path root(dir.path());
    // Noise does not compress, so the flipped byte lands in the file's data.
    const fs::path archive = MakeArchive(root, {{"files/a.txt", test::NoiseBytes(100000)}}, "", 0);
    std::string bytes = test::ReadFile(archive.string());
    // Flips the lowest bit of byte 50032. The error must name the damaged entry, and no partial
    // file may remain.
    bytes[32 + 50000] ^= 0x01;
    test::WriteFile(archive.string(), bytes);
    const auto error = Extract(archive, root / "target", std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ArchiveErrorKind::Damaged) << error->what();
    EXPECT_NE(std::string(error->what()).find("files/a.txt"), std::string::npos) << error->what();
    EXPECT_EQ(FilesIn(root / "target"), std::vector<std::string>{});
}

TEST(ReaderErrors, AFailingWriteIsReportedAndCleanedUp) {
    TempDir dir;
    const fs::path root(dir.path());
    // 3 MB of noise at level 1, so extraction has to write well past the 1 MB limit set below.
    const fs::path archive =
        MakeArchive(root, {{"files/big.bin", test::NoiseBytes(3 << 20)}}, kTestPassword, 1);
    // A file size limit makes every write past 1 MB fail the way a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be put back to old. SIGXFSZ is ignored above, so
    // an oversize write returns an error instead of ending the test process.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit is restored right after this call, before any ASSERT can return early and leave
    // later tests limited.
    const auto error = Extract(archive, root / "target", kTestPassword);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ArchiveErrorKind::WriteFailed) << error->what();
    EXPECT_NE(std::string(error->what()).find("files/big.bin"), std::string::npos) << error->what();
    // No partial big.bin remains after the failed write.
    EXPECT_EQ(FilesIn(root / "target"), std::vector<std::string>{});
}

TEST(ReaderErrors, ThingsInTheWayInTheTarget) {
    TempDir dir;
    const fs::path root(dir.path());
    const fs::path archive =
        MakeArchive(root, {{"files/sub/a.txt", "a"}, {"files/b.txt", "b"}}, kTestPassword);
    const struct {
        const char* what;
        test::TreeSpec existing;
    } cases[] = {{"file where a folder goes", {{"files/sub", "a file"}}},
                 {"folder where a file goes", {{"files/b.txt/inner.txt", "x"}}}};
    // A file where the archive needs the folder files/sub, and a folder where it needs the file
    // files/b.txt; both must fail as WriteFailed.
    for (const auto& c : cases) {
        const fs::path target = root / "target";
        // Each case starts from a fresh target that holds only its own obstacle.
        fs::remove_all(target);
        MakeTree(target, c.existing);
        const auto before = Snapshot(target);
        const auto error = Extract(archive, target, kTestPassword);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->kind(), ArchiveErrorKind::WriteFailed) << c.what << ": " << error->what();
        // Temporary '.dlnpart' files must not be left behind.
        for (const auto& [path, content] : Snapshot(target)) {
            EXPECT_EQ(path.find(".dlnpart"), std::string::npos) << path;
        }
    }
    // The target itself is a file.
    test::WriteFile((root / "file-target").string(), "x");
    // The target path itself is a regular file, so no folder can be made there.
    const auto error = Extract(archive, root / "file-target", kTestPassword);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ArchiveErrorKind::WriteFailed) << error->what();
}

} // namespace
} // namespace dln::archive
