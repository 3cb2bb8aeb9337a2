#pragma once
// TAskDlg: the confirmation before an installation. Answers from DLN_ANSWERS
// in unattended mode, like every box.

#include "installer/install_flow.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace dln::installer {

class TAskDlg : public QDialog {
public:
    explicit TAskDlg(QWidget* parent = nullptr);
    // Fills the dialog and shows it modally; true for InstallBtn.
    bool Ask(const AskTexts& texts);

protected:
    void showEvent(QShowEvent* event) override; // FormShow

private:
    QLabel* lbModName;
    QLabel* lbVersion;
    QLabel* lbAuthor;
    QLabel* lbComments;
    QLabel* lbInstallMod;
    QPushButton* InstallBtn;
    QPushButton* CancelBtn;
};

} // namespace dln::installer
