// util_enlist run from an installed manager folder.

#include "testkit/testkit.h"

#include <gtest/gtest.h>

namespace {

using dln::test::Exists;
using dln::test::ReadFile;
using dln::test::RunProgram;
using dln::test::Sandbox;
using dln::test::WriteFile;

// Printed at the start of every run, before any other output, including refusals.
const std::string kBanner = "************************************\n"
                            "********DUSTLINE MOD MANAGER********\n"
                            "************UTIL ENLIST*************\n"
                            "************version 1.1*************\n"
                            "************************************\n"
                            "\n";

// Only util_enlist is installed; both INI files are read raw, CRLF line ends included.
class UtilEnlistTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({"util_enlist"});
        enlist = box.manager() + "util_enlist";
    }
    std::string Tools() const { return ReadFile(box.manager() + "tools.ini"); }
    std::string Menu() const { return ReadFile(box.manager() + "tools_menu.ini"); }
    Sandbox box;
    std::string enlist;
};

TEST_F(UtilEnlistTest, AddsATool) {
    // The # in the display name becomes a blank, and the menu key then turns blanks into
    // underscores, mapping My_Tool back to the tool name Foo.
    auto result = RunProgram(enlist, {"Foo", "My#Tool", "$mmp$utils\\foo.exe"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + "Tools name: Foo\nTools display name: My Tool\n"
                                    "Tools path: $mmp$utils\\foo.exe\n"
                                    "Tool was added sucsessfully! Shutdown...\n");
    EXPECT_EQ(Tools(), "[Foo]\r\ndisplayname=My Tool\r\npath=$mmp$utils\\foo.exe\r\n");
    EXPECT_EQ(Menu(), "[menuitems]\r\nMy_Tool=Foo\r\n");
}

TEST_F(UtilEnlistTest, QuotedDisplayNameWithBlanksAndHashes) {
    // A fourth argument is ignored, and blanks in the path are kept as they are.
    auto result = RunProgram(enlist, {"Edit2", "Big tool#now", "/opt/edit tool/run.sh", "extra"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Tools(), "[Edit2]\r\ndisplayname=Big tool now\r\npath=/opt/edit tool/run.sh\r\n");
    EXPECT_EQ(Menu(), "[menuitems]\r\nBig_tool_now=Edit2\r\n");
}

TEST_F(UtilEnlistTest, MissingParametersChangeNothing) {
    // A missing or empty name, display name or path ends the run with status 0 and a message, and
    // neither file is created.
    const std::vector<std::vector<std::string>> calls = {
        {}, {"Foo"}, {"Foo", "Name"}, {"Foo", "", "path"}, {"", "Name", "path"}};
    for (const auto& args : calls) {
        auto result = RunProgram(enlist, args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kBanner + "No input parametrs. Shutdown...\n")
            << ::testing::PrintToString(args);
    }
    EXPECT_FALSE(Exists(box.manager() + "tools.ini"));
    EXPECT_FALSE(Exists(box.manager() + "tools_menu.ini"));
}

TEST_F(UtilEnlistTest, RefusesInvalidNames) {
    // Names starting with a digit, or holding an underscore, a hyphen or non-ASCII letters, are
    // refused with a non-zero status after the arguments have been echoed.
    for (const char* name : {"1tool", "my_tool", "a-b", "инструмент"}) {
        auto result = RunProgram(enlist, {name, "Name", "path"});
        EXPECT_NE(result.status, 0) << name;
        EXPECT_EQ(result.out, kBanner + "Tools name: " + name +
                                  "\nTools display name: Name\nTools path: path\n"
                                  "Incorrect tools name!\n");
    }
    EXPECT_FALSE(Exists(box.manager() + "tools.ini"));
}

TEST_F(UtilEnlistTest, DuplicateNameComparesLetterCase) {
    ASSERT_EQ(RunProgram(enlist, {"Foo", "First", "a.exe"}).status, 0);
    std::string tools = Tools(), menu = Menu();
    auto refused = RunProgram(enlist, {"Foo", "Second", "b.exe"});
    EXPECT_NE(refused.status, 0);
    // Only the output from the echoed path on is compared, since the banner and the echo are
    // checked elsewhere.
    EXPECT_EQ(refused.out.substr(refused.out.rfind("Tools path")),
              "Tools path: b.exe\nTool with name Foo is already exist! Shutdown...\n");
    EXPECT_EQ(Tools(), tools);
    EXPECT_EQ(Menu(), menu);
    // Another letter case passes the check and lands in the same section.
    auto other = RunProgram(enlist, {"foo", "Third", "c.exe"});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(Tools(), "[Foo]\r\ndisplayname=Third\r\npath=c.exe\r\n");
    EXPECT_EQ(Menu(), "[menuitems]\r\nFirst=Foo\r\nThird=foo\r\n");
}

TEST_F(UtilEnlistTest, UnwritableManagerFolderFails) {
    // A manager folder that is really a file cannot be written, not even by root.
    WriteFile(box.root() + "/not-a-folder", "");
    // The manager folder value is pointed at a plain file, so any write below it fails.
    box.SetMachineValues(
        {{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", box.root() + "/not-a-folder/"}}}});
    auto result = RunProgram(enlist, {"Foo", "Name", "path"});
    EXPECT_NE(result.status, 0);
    EXPECT_FALSE(result.err.empty());
    EXPECT_EQ(result.out.find("sucsessfully"), std::string::npos);
}

TEST_F(UtilEnlistTest, LineBreakInAPathIsRefused) {
    // A line break in the path would split the INI line, so the run is refused before any menu
    // file is written.
    auto result = RunProgram(enlist, {"Foo", "Name", "a\nb"});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out.find("sucsessfully"), std::string::npos);
    EXPECT_FALSE(Exists(box.manager() + "tools_menu.ini"));
}

} // namespace
