/*
 * Tests install and removal requests in a Sandbox. The files live in box.manager() + "cashe/",
 * named "prm_" plus a date and time, with .mip for install and .mup for removal. Each holds three
 * CRLF lines: [Params], filename and silent. Reading refuses a name that leads out of the cache, a
 * request of the other kind, or a filename that is missing or a folder. A request that was found
 * is deleted even when its file is missing. A failure shows message ls_55 or ls_58, which with
 * DLN_ANSWERS empty goes to stderr as "text -> ok".
 */
#include "common/requests.h"

#include "common/ini_file.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace dln {
namespace {

using test::Exists;
using test::ReadFile;
using test::Sandbox;
using test::WriteFile;

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Provides exactly the two texts the failure cases expect. An empty DLN_ANSWERS makes
        // every box take its default and log to stderr instead of showing.
        WriteFile(box.manager() + "languages/russian.lng",
                  "[messages]\r\nls_55=No install request.\r\nls_58=No removal request.\r\n");
        ::setenv("DLN_ANSWERS", "", 1);
    }
    std::string Cache() const { return box.manager() + "cashe/"; }
    Sandbox box;
};

TEST_F(RequestTest, NameIsOneFileNameFromTheSystemFormats) {
    ::setenv("LC_ALL", "C", 1);
    std::string name = RequestName();
    ::unsetenv("LC_ALL");
    // The C locale writes 12/16/26 and 07:35:20: the slash cannot stand in a file name.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(prm_\d\d-\d\d-\d\d_\d\d\.\d\d\.\d\d)")))
        << name;
}

TEST_F(RequestTest, WrittenRequestIsExactlyThreeLines) {
    std::string package = box.root() + "/Mods dir/грузовик 'a'.dlnmi";
    // Non-ASCII letters, blanks and single quotes go into the file unchanged, without quoting. The
    // returned name has no extension; the operation picks ".mip" or ".mup".
    std::string name = WriteOperationRequest(Operation::Install, package);
    EXPECT_EQ(ReadFile(Cache() + name + ".mip"),
              "[Params]\r\nfilename=" + package + "\r\nsilent=0\r\n");
    std::string again = WriteOperationRequest(Operation::Uninstall, "/x/y.uncnf");
    EXPECT_EQ(ReadFile(Cache() + again + ".mup"),
              "[Params]\r\nfilename=/x/y.uncnf\r\nsilent=0\r\n");
}

TEST_F(RequestTest, RefusesAPathWithALineBreak) {
    EXPECT_THROW(WriteOperationRequest(Operation::Install, "/m/a\nb.dlnmi"), IniError);
    // The IniError comes from the line break in the path, and no request file is left behind.
    EXPECT_TRUE(test::ListDir(Cache()).empty());
}

TEST_F(RequestTest, MissingCacheFolderIsAnError) {
    std::filesystem::remove_all(Cache());
    // The cache folder is not created on demand.
    EXPECT_THROW(WriteOperationRequest(Operation::Install, "/m/a.dlnmi"), IniError);
}

TEST_F(RequestTest, ReadTakesTheRequestAndDeletesIt) {
    std::string package = box.root() + "/a b.dlnmi";
    WriteFile(package, "7z");
    struct Case {
        const char* silent_line;
        bool silent;
    } cases[] = {{"silent=1\r\n", true},
                 {"silent=0\r\n", false},
                 {"silent=10\r\n", true},
                 {"silent=yes\r\n", false},
                 {"", false}};
    for (const Case& c : cases) {
        WriteFile(Cache() + "prm_x.mip",
                  "[Params]\r\nfilename=" + package + "\r\n" + c.silent_line);
        auto request = ReadOperationRequest(Operation::Install, "prm_x");
        ASSERT_TRUE(request.has_value()) << c.silent_line;
        EXPECT_EQ(request->file, package);
        EXPECT_EQ(request->silent, c.silent) << c.silent_line;
        // The request is deleted after each read, so the same name can be written again in the
        // next case.
        EXPECT_FALSE(Exists(Cache() + "prm_x.mip"));
    }
}

TEST_F(RequestTest, ReadFindsAWindowsStylePathWithOtherLetterCase) {
    WriteFile(box.root() + "/Mods/Truck.dlnmi", "7z");
    // Backslashes and different letter case still find the existing file, and the result uses its
    // real spelling and '/' separators.
    std::string written = box.root() + "\\mods\\TRUCK.dlnmi";
    WriteFile(Cache() + "prm_y.mip", "[Params]\r\nfilename=" + written + "\r\nsilent=0\r\n");
    auto request = ReadOperationRequest(Operation::Install, "prm_y");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->file, box.root() + "/Mods/Truck.dlnmi");
}

TEST_F(RequestTest, MissingRequestOrFileShowsTheProgramsMessage) {
    WriteFile(box.root() + "/outside.mip", "[Params]\r\nfilename=/etc/hostname\r\n");
    WriteFile(box.root() + "/folder/x", "");
    WriteFile(Cache() + "prm_gone.mup",
              "[Params]\r\nfilename=" + box.root() + "/no/such.uncnf\r\nsilent=0\r\n");
    WriteFile(Cache() + "prm_dir.mip", "[Params]\r\nfilename=" + box.root() + "/folder\r\n");
    // A removal request is present, but an install read looks only for ".mip", so "prm_kind" is
    // not found.
    WriteFile(Cache() + "prm_kind.mup", "[Params]\r\nfilename=/etc/hostname\r\n");
    struct Case {
        Operation operation;
        std::string name;
        const char* message;
    } cases[] = {{Operation::Install, "", "No install request."},
                 {Operation::Install, "prm_none", "No install request."},
                 {Operation::Install, "../../outside", "No install request."},
                 {Operation::Install, "prm_kind", "No install request."},
                 {Operation::Install, "prm_dir", "No install request."},
                 {Operation::Uninstall, "prm_gone", "No removal request."}};
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(ReadOperationRequest(c.operation, c.name).has_value()) << c.name;
        // Each failure shows one box with an OK button and nothing else on stderr.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.message) + " -> ok\n");
    }
    EXPECT_TRUE(Exists(box.root() + "/outside.mip")) << "never reads or deletes outside the cache";
    EXPECT_TRUE(Exists(Cache() + "prm_kind.mup")) << "a request of the other kind stays";
    EXPECT_FALSE(Exists(Cache() + "prm_gone.mup")) << "a request that existed is deleted";
}

} // namespace
} // namespace dln
