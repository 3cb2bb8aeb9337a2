/*
 * Tests tool entries in a Sandbox. WriteTool writes a section named after the tool, holding
 * displayname and path, to ToolListPath. It also adds a menuitems line from the caption, blanks
 * turned to underscores, to the tool name in ToolMenuPath. UpdateTool and DeleteTool take the old
 * caption so both files change together. Name checks and the leading $mmp$ and $gp$ path macros
 * are tested too.
 */
#include "common/tool_lists.h"

#include "common/environment.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

namespace dln {
namespace {

using test::ReadFile;
using test::Sandbox;

TEST(ToolNames, OnlyAsciiLettersThenLettersOrDigits) {
    for (const char* good : {"Tool2", "a", "cfgEdit", "Z9z"}) {
        EXPECT_TRUE(IsEnglOrNumber(good)) << good;
    }
    // A name must start with an ASCII letter and go on with ASCII letters or digits; an empty
    // name, '_', a blank, '-' and non-ASCII letters are all refused.
    for (const char* bad : {"", "1tool", "my_tool", "my tool", "a-b", "инструмент", "tööl"}) {
        EXPECT_FALSE(IsEnglOrNumber(bad)) << bad;
    }
}

TEST(ToolLists, WriteUpdateAndDeleteKeepBothFilesInStep) {
    Sandbox box;
    WriteTool(Tool{"cfgEdit", "Config editor", "$mmp$utils\\SpecWriter\\spw.exe"});
    EXPECT_EQ(ReadFile(ToolListPath()),
              "[cfgEdit]\r\ndisplayname=Config editor\r\npath=$mmp$utils\\SpecWriter\\spw.exe\r\n");
    // The caption "Config editor" becomes the key "Config_editor".
    EXPECT_EQ(ReadFile(ToolMenuPath()), "[menuitems]\r\nConfig_editor=cfgEdit\r\n");
    EXPECT_TRUE(ToolNameTaken("cfgEdit"));
    // Unlike the ini lookups, ToolNameTaken compares with letter case, so "cfgedit" counts as
    // free.
    EXPECT_FALSE(ToolNameTaken("cfgedit")) << "the duplicate check compares letter case";
    EXPECT_EQ(ToolForMenuCaption("Config editor"), "cfgEdit");

    // The old caption locates the menu line to replace; the new caption gets its own key.
    UpdateTool(Tool{"cfgEdit", "New name", "x.exe"}, "Config editor");
    EXPECT_EQ(ReadFile(ToolMenuPath()), "[menuitems]\r\nNew_name=cfgEdit\r\n");
    ASSERT_EQ(ReadTools().size(), 1u);
    EXPECT_EQ(ReadTools()[0].display_name, "New name");

    DeleteTool("cfgEdit", "New name");
    EXPECT_TRUE(ReadTools().empty());
    EXPECT_EQ(ToolForMenuCaption("New name"), "");
}

TEST(ToolMacros, ExpandAndCollapseALeadingMacro) {
    Sandbox box;
    std::string manager = GetDLN_SMPath();
    // $mmp$ expands to GetDLN_SMPath()'s result and $gp$ to box.game(), but only at the start and
    // only in lower case.
    EXPECT_EQ(ExpandToolMacros("$mmp$utils/foo"), manager + "utils/foo");
    EXPECT_EQ(ExpandToolMacros("$gp$bin/tool.exe"), box.game() + "bin/tool.exe");
    EXPECT_EQ(ExpandToolMacros("$MMP$x.exe"), "$MMP$x.exe") << "letter case as written";
    EXPECT_EQ(ExpandToolMacros("/usr/bin/true"), "/usr/bin/true");
    // Collapsing replaces a leading game or manager path with its macro and leaves other paths as
    // they are.
    EXPECT_EQ(CollapseToolMacros(box.game() + "bin/tool.exe"), "$gp$bin/tool.exe");
    EXPECT_EQ(CollapseToolMacros(manager + "utils/x"), "$mmp$utils/x");
    EXPECT_EQ(CollapseToolMacros("/elsewhere/x"), "/elsewhere/x");
}

} // namespace
} // namespace dln
