#pragma once
// The tools manager and its add/edit dialog as a plain class: the list, add,
// edit, delete, run, the file choice with macros and the macro help. The two
// windows (TUtilsManager, TUtilsAEFrm) only show what they are told.

#include "common/tool_lists.h"

#include <optional>
#include <string>
#include <vector>

namespace dln::manager {

// What the tool dialog shows when it opens.
struct ToolDialogTexts {
    std::string caption;
    std::string button;
    bool name_editable = true;
    Tool fields;
};

class ToolsView {
public:
    virtual ~ToolsView() = default;
    virtual void ShowTools(const std::vector<Tool>& tools) = 0;
    // The selected row, -1 when none.
    virtual int SelectedTool() const = 0;
    // Shows the tool dialog modally.
    virtual void ShowToolDialog(const ToolDialogTexts& texts) = 0;
    // OpenDialog; nullopt when the user cancels.
    virtual std::optional<std::string> AskToolFile() = 0;
};

// Starts a tool: its path with the macros expanded, through the shell's
// "open". A tool without a path starts nothing.
void RunTool(const std::string& name);

class ToolsFlow {
public:
    explicit ToolsFlow(ToolsView& view) : view_(view) {}

    void UpdateListBtnClick();
    void RunBtnClick();
    void AddBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();

    // The dialog's OK button: true when the tool was written and the dialog closes.
    bool AddEditBtnClick(const Tool& fields);
    // The chosen file with its folder as a macro; nullopt when cancelled.
    std::optional<std::string> ViewBtnClick();
    void HelpBtnClick();

    bool EditMode() const { return edit_mode_; }
    const std::string& OldDisplayName() const { return old_display_name_; }

private:
    // The selected tool, or nullptr after message 25.
    const Tool* SelectedOrTell() const;

    ToolsView& view_;
    std::vector<Tool> tools_;
    bool edit_mode_ = false;
    std::string old_display_name_;
};

} // namespace dln::manager
