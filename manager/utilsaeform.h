#pragma once
// TUtilsAEFrm: adds or edits one tool of the tools manager. Its buttons hand
// the fields to the tools manager's ToolsFlow.

#include "manager/tools_flow.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace dln::manager {

class TUtilsAEFrm : public QDialog {
public:
    explicit TUtilsAEFrm(QWidget* parent = nullptr);
    void ApplyLanguage();
    // Fills the texts and fields for one opening.
    void Prepare(const ToolDialogTexts& texts);
    Tool Fields() const;

    void AddEditBtnClick();
    void ViewBtnClick();
    void HelpBtnClick();
    // OpenDialog; tests answer it themselves.
    std::optional<std::string> OpenDialog();
    std::function<std::optional<std::string>()> OpenDialogAnswer;

    ToolsFlow* Flow = nullptr;
    QLabel* UtilsNameLbl;
    QLabel* UtilsDisplayNameLbl;
    QLabel* UtilsPathLbl;
    QLineEdit* UtilsName;
    QLineEdit* UtilsDisplayName;
    QLineEdit* UtilsPath;
    QPushButton* AddEditBtn;
    QPushButton* CancelBtn;
    QPushButton* ViewBtn;
    QPushButton* HelpBtn;
};

} // namespace dln::manager
