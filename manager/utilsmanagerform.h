#pragma once
// TUtilsManager: the list of external tools with run, add, edit, delete and
// refresh. ToolsFlow holds the logic; the add/edit dialog is TUtilsAEFrm.

#include "manager/tools_flow.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;

namespace dln::manager {

class TUtilsAEFrm;

class TUtilsManager : public QDialog, public ToolsView {
public:
    explicit TUtilsManager(QWidget* parent = nullptr);
    void ApplyLanguage();

    // ToolsView.
    void ShowTools(const std::vector<Tool>& tools) override;
    int SelectedTool() const override;
    void ShowToolDialog(const ToolDialogTexts& texts) override;
    std::optional<std::string> AskToolFile() override;

    TUtilsAEFrm* UtilsAEFrm = nullptr;
    ToolsFlow Flow{*this};

    QTreeWidget* ToolsList;
    QPushButton* RunBtn;
    QPushButton* AddBtn;
    QPushButton* EditBtn;
    QPushButton* DeleteBtn;
    QPushButton* UpdateListBtn;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace dln::manager
