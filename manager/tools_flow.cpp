/*
 * Carries the tool manager's button logic over the stored tool lists. It keeps a copy of the list
 * last shown, so that the view's row numbers index into it. The dialog's OK depends on the mode
 * and old display name set by AddBtnClick or EditBtnClick.
 */
#include "manager/tools_flow.h"

#include "common/environment.h"
#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "manager/manager_flow.h"
#include "platform/process.h"
#include "platform/user_dirs.h"

namespace dln::manager {

void RunTool(const std::string& name) {
    // The first tool of that name with a non-empty path is opened; no match starts nothing and
    // shows no message.
    for (const Tool& tool : ReadTools()) {
        if (tool.name == name && !tool.path.empty()) {
            platform::shell_open(ExpandToolMacros(tool.path));
            return;
        }
    }
}

void ToolsFlow::UpdateListBtnClick() {
    tools_ = ReadTools();
    view_.ShowTools(tools_);
}

const Tool* ToolsFlow::SelectedOrTell() const {
    const int row = view_.SelectedTool();
    // Rows are checked against the cached list from the last refresh, not the stored one.
    if (row < 0 || row >= static_cast<int>(tools_.size())) {
        ShowMessageBox(GetMessageString(25), mbError, mbOK);
        return nullptr;
    }
    // The pointer stays valid only until tools_ is reloaded.
    return &tools_[static_cast<std::size_t>(row)];
}

void ToolsFlow::RunBtnClick() {
    if (const Tool* tool = SelectedOrTell()) {
        RunTool(tool->name);
    }
}

void ToolsFlow::AddBtnClick() {
    edit_mode_ = false;
    old_display_name_.clear();
    view_.ShowToolDialog(
        {GetLocalString("utils_aefrm", 0), GetLocalString("utils_aefrm", 2), true, {}});
}

void ToolsFlow::EditBtnClick() {
    const Tool* tool = SelectedOrTell();
    if (!tool) {
        return;
    }
    edit_mode_ = true;
    old_display_name_ = tool->display_name;
    view_.ShowToolDialog({LanguageText(GetLocalString("utils_aefrm", 1), {tool->name}),
                          GetLocalString("utils_aefrm", 3), false, *tool});
}

void ToolsFlow::DeleteBtnClick() {
    const Tool* tool = SelectedOrTell();
    if (!tool) {
        return;
    }
    // tool points into tools_, so it is used before UpdateListBtnClick replaces the list; the list
    // is refreshed even after a failed delete.
    if (ShowMessageBox(LanguageText(GetMessageString(70), {tool->name}), mbWarning, mbYesNo) !=
        idYes) {
        return;
    }
    try {
        DeleteTool(tool->name, tool->display_name);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
    }
    UpdateListBtnClick();
}

bool ToolsFlow::AddEditBtnClick(const Tool& fields) {
    // IsEnglOrNumber is applied only to the name; display name and path need only be non-empty.
    if (!IsEnglOrNumber(fields.name) || fields.display_name.empty() || fields.path.empty()) {
        ShowMessageBox(GetMessageString(68), mbError, mbOK);
        return false;
    }
    try {
        if (!edit_mode_) {
            if (ToolNameTaken(fields.name)) {
                ShowMessageBox(LanguageText(GetMessageString(69), {fields.name}), mbError, mbOK);
                return false;
            }
            WriteTool(fields);
        } else {
            // Edit mode does no taken-name check; the display name saved by EditBtnClick is passed
            // with the new fields.
            UpdateTool(fields, old_display_name_);
        }
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
        return false;
    }
    UpdateListBtnClick();
    return true;
}

std::optional<std::string> ToolsFlow::ViewBtnClick() {
    const std::optional<std::string> file = view_.AskToolFile();
    if (!file) {
        return std::nullopt;
    }
    return CollapseToolMacros(*file);
}

void ToolsFlow::HelpBtnClick() {
    // Builds one "macro - folder" line per macro for message 67.
    const std::string list = "$mmp$ - " + GetDLN_SMPath() + "\n$gp$ - " + GetDLNPath() +
                             "\n$wd$ - " + platform::windows_dir() + "\n$wud$ - " +
                             GetMyDocumentsPath();
    ShowMessageBox(LanguageText(GetMessageString(67), {"\n", "\n", list}), mbInformation, mbOK);
}

} // namespace dln::manager
