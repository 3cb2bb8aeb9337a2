#pragma once
// TUtilsAEFrm: the dialog that adds or edits a tool. It opens modally from the main window; its
// controls arrive with its own work, the window and its size are here so the
// windows are created in their order at start.

#include <QDialog>

namespace dln::manager {

class TUtilsAEFrm : public QDialog {
public:
    explicit TUtilsAEFrm(QWidget* parent = nullptr);
    void ApplyLanguage();
};

} // namespace dln::manager
