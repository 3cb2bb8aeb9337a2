#pragma once
// TSettingsFrm: the settings dialog. It opens modally from the main window; its
// controls arrive with its own work, the window and its size are here so the
// windows are created in their order at start.

#include <QDialog>

namespace dln::manager {

class TSettingsFrm : public QDialog {
public:
    explicit TSettingsFrm(QWidget* parent = nullptr);
    void ApplyLanguage();
};

} // namespace dln::manager
