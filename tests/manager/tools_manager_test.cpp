// The tools manager and its add/edit dialog: the flow against the real tool
// list files, and the two windows driven through their buttons.

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/settings.h"
#include "manager/manager_fixture.h"
#include "manager/tools_flow.h"
#include "manager/utilsaeform.h"
#include "manager/utilsmanagerform.h"
#include "platform/user_dirs.h"
#include "testkit/recording_presenter.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using manager::ToolDialogTexts;

// Records what the flow pushes to the view and returns canned answers. A selected value of -1
// means nothing is selected, and an empty file means the file chooser was cancelled.
class FakeToolsView : public manager::ToolsView {
public:
    void ShowTools(const std::vector<Tool>& tools) override { shown = tools; }
    int SelectedTool() const override { return selected; }
    void ShowToolDialog(const ToolDialogTexts& texts) override { dialogs.push_back(texts); }
    std::optional<std::string> AskToolFile() override { return file; }

    std::vector<Tool> shown;
    int selected = -1;
    std::vector<ToolDialogTexts> dialogs;
    std::optional<std::string> file;
};

class ToolsFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({});
        settings::SetLanguage("english");
    }
    std::string Tools() const { return ReadFile(box.manager() + "tools.ini"); }
    std::string Menu() const { return ReadFile(box.manager() + "tools_menu.ini"); }
    std::string Value(const std::string& file, const std::string& section,
                      const std::string& key) const {
        return IniFile(box.manager() + file).ReadString(section, key, "<none>");
    }

    Sandbox box;
    RecordingPresenter presenter;
    FakeToolsView view;
    // Members are initialised in declaration order, so view exists before flow is built on a
    // reference to it.
    manager::ToolsFlow flow{view};
};

// Adding writes the tool's displayname and path under a section named after the tool in tools.ini.
// It also writes a menu key in tools_menu.ini, made from the display name with spaces turned into
// underscores ("Config editor" → "Config_editor"), whose value is the tool name.
TEST_F(ToolsFlowTest, AddWritesTheToolAndItsMenuKeyAndEditMovesTheKey) {
    flow.AddBtnClick();
    ASSERT_EQ(view.dialogs.size(), 1u);
    EXPECT_EQ(view.dialogs[0].caption, "Add Tool");
    EXPECT_EQ(view.dialogs[0].button, "Add");
    EXPECT_TRUE(view.dialogs[0].name_editable);
    ASSERT_TRUE(
        flow.AddEditBtnClick({"cfgEdit", "Config editor", "$mmp$utils\\SpecWriter\\spw.exe"}));
    EXPECT_EQ(Value("tools.ini", "cfgEdit", "displayname"), "Config editor");
    EXPECT_EQ(Value("tools.ini", "cfgEdit", "path"), "$mmp$utils\\SpecWriter\\spw.exe");
    EXPECT_EQ(Value("tools_menu.ini", "menuitems", "Config_editor"), "cfgEdit");
    ASSERT_EQ(view.shown.size(), 1u);

    // The same name again is refused; another letter case passes.
    flow.AddBtnClick();
    EXPECT_FALSE(flow.AddEditBtnClick({"cfgEdit", "Other", "x"}));
    EXPECT_EQ(presenter.Texts(),
              std::vector<std::string>{"A tool named \"cfgEdit\" is already in the list."});

    // Three dialogs exist by now: two Add dialogs and this Edit dialog. Editing locks the name and
    // shows it in the caption.
    view.selected = 0;
    flow.EditBtnClick();
    ASSERT_EQ(view.dialogs.size(), 3u);
    EXPECT_EQ(view.dialogs[2].caption, "Edit Tool - cfgEdit");
    EXPECT_EQ(view.dialogs[2].button, "Save");
    EXPECT_FALSE(view.dialogs[2].name_editable);
    EXPECT_EQ(view.dialogs[2].fields.display_name, "Config editor");
    EXPECT_TRUE(flow.EditMode());
    // Saving with a new display name removes the old menu key and writes the new one, while the
    // tool section keeps its name.
    ASSERT_TRUE(flow.AddEditBtnClick({"cfgEdit", "New name", "tool.sh"}));
    EXPECT_EQ(Value("tools_menu.ini", "menuitems", "Config_editor"), "<none>");
    EXPECT_EQ(Value("tools_menu.ini", "menuitems", "New_name"), "cfgEdit");
    EXPECT_EQ(Value("tools.ini", "cfgEdit", "path"), "tool.sh");
}

TEST_F(ToolsFlowTest, InvalidFieldsAreRefusedAndNothingIsWritten) {
    flow.AddBtnClick();
    const Tool cases[] = {{"1tool", "a", "b"}, {"my_tool", "a", "b"}, {"a tool", "a", "b"},
                          {"", "a", "b"},      {"Tool2", "", "b"},    {"Tool2", "a", ""}};
    for (const Tool& tool : cases) {
        EXPECT_FALSE(flow.AddEditBtnClick(tool)) << tool.name;
    }
    EXPECT_EQ(presenter.Texts(), std::vector<std::string>(std::size(cases), GetMessageString(68)));
    EXPECT_FALSE(fs::exists(box.manager() + "tools.ini"));
    EXPECT_TRUE(flow.AddEditBtnClick({"Tool2", "a", "b"}));
}

// With nothing selected, Run, Edit and Delete each show message 25, while Update list shows
// nothing: four calls, three messages. No dialog opens.
TEST_F(ToolsFlowTest, CommandsWithoutASelectionOnlySaySoAndDeleteAsksFirst) {
    flow.UpdateListBtnClick();
    flow.RunBtnClick();
    flow.EditBtnClick();
    flow.DeleteBtnClick();
    EXPECT_EQ(presenter.Texts(), std::vector<std::string>(3, GetMessageString(25)));
    EXPECT_TRUE(view.dialogs.empty());

    flow.AddBtnClick();
    ASSERT_TRUE(flow.AddEditBtnClick({"Gone", "Old name", "x"}));
    view.selected = 0;
    // The presenter answers each question from this queue. Answering No leaves the tool in place;
    // answering Yes removes both the section and its menu key and empties the shown list.
    presenter.answers = {idNo};
    flow.DeleteBtnClick();
    EXPECT_EQ(Value("tools.ini", "Gone", "path"), "x");
    presenter.answers = {idYes};
    flow.DeleteBtnClick();
    EXPECT_EQ(presenter.Texts().back(), "Do you want to remove the tool \"Gone\" from the list?");
    EXPECT_EQ(Value("tools.ini", "Gone", "path"), "<none>");
    EXPECT_EQ(Value("tools_menu.ini", "menuitems", "Old_name"), "<none>");
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(ToolsFlowTest, RunExpandsTheMacroAndTheFileChoiceCollapsesIt) {
    const std::string marker = box.root() + "/ran";
    WriteFile(box.manager() + "tool.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod((box.manager() + "tool.sh").c_str(), 0755);
    flow.AddBtnClick();
    ASSERT_TRUE(flow.AddEditBtnClick({"Runner", "Runner", "$mmp$tool.sh"}));
    ASSERT_TRUE(flow.AddEditBtnClick({"Upper", "Upper", "$MMP$tool.sh"}));
    // Only the lowercase macro is expanded; "$MMP$" stays as typed.
    EXPECT_EQ(ExpandToolMacros("$MMP$tool.sh"), "$MMP$tool.sh");
    view.selected = 0;
    flow.RunBtnClick();
    // Running does not wait for the tool, so the test polls for the marker file for up to 100 × 50
    // ms = 5 s.
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fs::exists(marker));

    // A chosen file under the manager directory is stored with "$mmp$" in place of that directory.
    // Other paths pass through unchanged, and a cancelled choice gives nullopt.
    view.file = box.manager() + "utils/x.exe";
    EXPECT_EQ(flow.ViewBtnClick(), std::optional<std::string>("$mmp$utils/x.exe"));
    view.file = "/elsewhere/x.exe";
    EXPECT_EQ(flow.ViewBtnClick(), std::optional<std::string>("/elsewhere/x.exe"));
    view.file.reset();
    EXPECT_EQ(flow.ViewBtnClick(), std::nullopt);

    // Help shows one information box listing the four macros with their current expansions.
    flow.HelpBtnClick();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, mbInformation);
    EXPECT_EQ(presenter.boxes[0].text,
              "A tool path may begin with one of these macros:\n\n$mmp$ - " + GetDLN_SMPath() +
                  "\n$gp$ - " + GetDLNPath() + "\n$wd$ - " + platform::windows_dir() +
                  "\n$wud$ - " + GetMyDocumentsPath());
}

TEST_F(ToolsFlowTest, WindowsAddThroughTheDialogAndListTheFile) {
    EnsureApplication();
    manager::TUtilsManager tools;
    manager::TUtilsAEFrm dialog;
    tools.UtilsAEFrm = &dialog;
    tools.ApplyLanguage();
    dialog.ApplyLanguage();
    EXPECT_EQ(tools.RunBtn->text().toStdString(), "Run");
    EXPECT_TRUE(tools.RunBtn->isDefault());
    tools.show();
    EXPECT_EQ(tools.ToolsList->topLevelItemCount(), 0);
    // A tool registered by another program meanwhile shows at the next refresh.
    IniFile(box.manager() + "tools.ini").WriteString("Outside", "displayname", "Outside tool");
    tools.UpdateListBtn->click();
    ASSERT_EQ(tools.ToolsList->topLevelItemCount(), 1);

    dialog.OpenDialogAnswer = [&] { return std::optional<std::string>(box.manager() + "t.exe"); };
    // The Add click opens the dialog and does not return until it closes. This zero-delay timer
    // runs inside that wait and drives the dialog from there.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Add Tool");
        EXPECT_TRUE(dialog.UtilsName->isEnabled());
        dialog.UtilsName->setText("Mine");
        dialog.UtilsDisplayName->setText("My tool");
        dialog.ViewBtn->click();
        EXPECT_EQ(dialog.UtilsPath->text().toStdString(), "$mmp$t.exe");
        dialog.AddEditBtn->click();
    });
    tools.AddBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Two tools: Outside first, then the new one, whose third column holds the collapsed path.
    ASSERT_EQ(tools.ToolsList->topLevelItemCount(), 2);
    EXPECT_EQ(tools.ToolsList->topLevelItem(1)->text(2).toStdString(), "$mmp$t.exe");

    tools.ToolsList->setCurrentItem(tools.ToolsList->topLevelItem(1));
    // The edit dialog arrives filled with the selected tool and the name locked. Cancel makes it
    // return Rejected.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_FALSE(dialog.UtilsName->isEnabled());
        EXPECT_EQ(dialog.UtilsName->text().toStdString(), "Mine");
        dialog.CancelBtn->click();
    });
    tools.EditBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    tools.CloseBtn->click();
    EXPECT_FALSE(tools.isVisible());
}

} // namespace
} // namespace dln::test
