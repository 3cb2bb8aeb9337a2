// kit_relay run as the shell runs it, from an installed manager folder.

#include "common/requests.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using dln::test::Exists;
using dln::test::ListDir;
using dln::test::ReadFile;
using dln::test::RunProgram;
using dln::test::Sandbox;
using dln::test::WriteFile;

// Every run prints the banner first, then either the syntax text or the two lines of kDone.
const std::string kBanner = "************************************\n"
                            "********DUSTLINE MOD MANAGER********\n"
                            "**************KITRELAY**************\n"
                            "************Version 1.4*************\n"
                            "************************************\n"
                            "\n";
const std::string kSyntax = "Syntax:\n"
                            "\n"
                            "kit_relay <Operation> <File name>\n"
                            "where <Operation> must be:\n"
                            "  /i - run installer;\n"
                            "  or\n"
                            "  /u - run uninstaller\n"
                            "\n"
                            "File in <File name> must exist.\n";
const std::string kDone = "Executing...\nDone. Shutdown...\n";

class KitRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({"kit_relay"});
        relay = box.manager() + "kit_relay";
        // Stand-ins for the installer and uninstaller that note how they were started.
        for (const char* program : {"kit_deploy", "kit_revert"}) {
            std::string path = box.manager() + program;
            WriteFile(path, std::string("#!/bin/sh\nprintf '%s|' \"$@\" > \"") + box.root() +
                                "/started-" + program + ".tmp\"\nmv \"" + box.root() + "/started-" +
                                program + ".tmp\" \"" + box.root() + "/started-" + program +
                                "\"\n");
            ::chmod(path.c_str(), 0755);
        }
        package = box.root() + "/truck.dlnmi";
        WriteFile(package, "package");
    }

    std::string Cache() const { return box.manager() + "cashe/"; }

    // The started program runs on its own; wait a little for its note.
    std::string StartedWith(const char* program) const {
        std::string note = box.root() + "/started-" + program;
        // Polls up to 200 times at 25 ms, about five seconds, before reading the note anyway.
        for (int i = 0; i < 200 && !Exists(note); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return ReadFile(note);
    }

    Sandbox box;
    std::string relay;
    std::string package;
};

TEST_F(KitRelayTest, WrongCallsGetTheSyntaxAndChangeNothing) {
    std::filesystem::create_directories(box.root() + "/a folder.dlnmi");
    std::string broken = box.root() + "/line\nbreak.dlnmi";
    WriteFile(broken, "x");
    // In order: no arguments, no file name, an empty name, a folder, a missing file, an unknown
    // operation, an operation without '/', swapped arguments, and an existing file whose name
    // holds a line break. Each one still exits with status 0.
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"/i"},
        {"/i", ""},
        {"/i", box.root() + "/a folder.dlnmi"},
        {"/i", box.root() + "/missing.dlnmi"},
        {"/x", package},
        {"i", package},
        {package, "/i"},
        {"/i", broken},
    };
    for (const auto& args : calls) {
        auto result = RunProgram(relay, args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kBanner + kSyntax) << ::testing::PrintToString(args);
        EXPECT_TRUE(ListDir(Cache()).empty()) << ::testing::PrintToString(args);
    }
    // None of the wrong calls started the installer.
    EXPECT_FALSE(Exists(box.root() + "/started-kit_deploy"));
}

TEST_F(KitRelayTest, InstallWritesTheRequestAndStartsTheInstaller) {
    for (const char* operation : {"/i", "/I"}) {
        // The operation letter is matched in either case, and arguments after the file name are
        // ignored.
        auto result = RunProgram(relay, {operation, package, "ignored extra"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kBanner + kDone);
        std::string args = StartedWith("kit_deploy");
        ASSERT_FALSE(args.empty());
        // The note holds each argument followed by '|', so dropping its last character leaves the
        // request name, which must start with "prm_".
        std::string name = args.substr(0, args.size() - 1);
        EXPECT_EQ(args, name + "|") << "one parameter only";
        EXPECT_EQ(name.rfind("prm_", 0), 0u);
        EXPECT_EQ(ReadFile(Cache() + name + ".mip"),
                  "[Params]\r\nfilename=" + package + "\r\nsilent=0\r\n");
        // Clears the note and the request so the second pass reads only its own results.
        std::filesystem::remove(box.root() + "/started-kit_deploy");
        std::filesystem::remove(Cache() + name + ".mip");
    }
}

TEST_F(KitRelayTest, NamesAreWrittenCharacterForCharacter) {
    // Cyrillic letters, blanks and both kinds of quotes go into the .mup request unchanged, and /U
    // starts kit_revert.
    std::string record = box.manager() + "installed/configs/Мой мод 'x' \"q\".uncnf";
    WriteFile(record, "record");
    auto result = RunProgram(relay, {"/U", record});
    EXPECT_EQ(result.out, kBanner + kDone);
    std::string args = StartedWith("kit_revert");
    std::string name = args.substr(0, args.size() - 1);
    EXPECT_EQ(ReadFile(Cache() + name + ".mup"),
              "[Params]\r\nfilename=" + record + "\r\nsilent=0\r\n");
}

TEST_F(KitRelayTest, BlanksAtTheEndsOfANameReachTheInstallerInQuotes) {
    WriteFile(box.root() + "/ lead.dlnmi", "package");
    WriteFile(box.root() + "/trail.dlnmi ", "package");
    WriteFile(box.root() + "/\"q\"", "package");
    struct Case {
        std::string cwd, argument, line;
    };
    // A name that begins or ends with a blank or a double quote is wrapped in double quotes, so
    // that the reader's trimming and quote removal give it back. The plain package name is written
    // bare. A relative argument stays relative to the working directory.
    const std::vector<Case> cases = {
        {box.root(), " lead.dlnmi", "filename=\" lead.dlnmi\""},
        {"", box.root() + "/trail.dlnmi ", "filename=\"" + box.root() + "/trail.dlnmi \""},
        {box.root(), "\"q\"", "filename=\"\"q\"\""},
        {"", package, "filename=" + package},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        auto result = RunProgram(relay, {"/i", c.argument}, c.cwd);
        EXPECT_EQ(result.out, kBanner + kDone);
        std::string args = StartedWith("kit_deploy");
        ASSERT_FALSE(args.empty());
        std::string name = args.substr(0, args.size() - 1);
        std::filesystem::remove(box.root() + "/started-kit_deploy");
        EXPECT_EQ(ReadFile(Cache() + name + ".mip"), "[Params]\r\n" + c.line + "\r\nsilent=0\r\n");
        if (c.cwd.empty()) {
            // What the installer reads back is the name as it was given.
            auto request = dln::ReadOperationRequest(dln::Operation::Install, name);
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(request->file, c.argument);
        }
        std::filesystem::remove(Cache() + name + ".mip");
    }
}

// Request names carry only whole seconds, yet five requests written within moments of each other
// must leave five files with five different contents.
TEST_F(KitRelayTest, RequestsOfTheSameSecondEachKeepTheirOwnFile) {
    // Two relays one right after the other, then requests written in-process
    // within the same second: no request replaces another.
    const std::string second = box.root() + "/second.dlnmi";
    WriteFile(second, "package");
    EXPECT_EQ(RunProgram(relay, {"/i", package}).out, kBanner + kDone);
    EXPECT_EQ(RunProgram(relay, {"/i", second}).out, kBanner + kDone);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        names.push_back(dln::WriteOperationRequest(dln::Operation::Install,
                                                   box.root() + "/n" + std::to_string(i)));
    }
    std::vector<std::string> contents;
    for (const std::string& entry : ListDir(Cache())) {
        contents.push_back(ReadFile(Cache() + entry));
    }
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected;
    // The scripts never delete requests, so the cache holds both relay requests and the three
    // written here.
    for (const std::string& file :
         {package, second, box.root() + "/n0", box.root() + "/n1", box.root() + "/n2"}) {
        expected.push_back("[Params]\r\nfilename=" + file + "\r\nsilent=0\r\n");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
}

TEST_F(KitRelayTest, RelativeNamesStayRelative) {
    // The name is written as given, not turned into an absolute path.
    auto result = RunProgram(relay, {"/i", "truck.dlnmi"}, box.root());
    EXPECT_EQ(result.out, kBanner + kDone);
    std::string args = StartedWith("kit_deploy");
    std::string name = args.substr(0, args.size() - 1);
    EXPECT_EQ(ReadFile(Cache() + name + ".mip"),
              "[Params]\r\nfilename=truck.dlnmi\r\nsilent=0\r\n");
}

TEST_F(KitRelayTest, MissingTargetProgramStillReportsDone) {
    // Without the installer the relay still exits with 0 and prints kDone, and the request stays
    // in the cache unread.
    std::filesystem::remove(box.manager() + "kit_deploy");
    auto result = RunProgram(relay, {"/i", package});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kDone);
    EXPECT_EQ(result.err, "") << "nothing else tries to open the request";
    ASSERT_EQ(ListDir(Cache()).size(), 1u) << "the request stays behind";
}

TEST_F(KitRelayTest, UnwritableRequestEndsWithAnErrorStatus) {
    // With no cache folder the write fails after "Executing...", the status is non-zero, an error
    // reaches stderr, and the installer is not started.
    std::filesystem::remove_all(Cache());
    auto result = RunProgram(relay, {"/i", package});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, kBanner + "Executing...\n");
    EXPECT_FALSE(result.err.empty());
    EXPECT_FALSE(Exists(box.root() + "/started-kit_deploy"));
}

} // namespace
