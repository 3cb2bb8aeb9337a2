#include "manager/settings_form.h"

#include "common/language.h"

namespace dln::manager {

TSettingsFrm::TSettingsFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(530, 346);
}

void TSettingsFrm::ApplyLanguage() {
    setWindowTitle(QString::fromStdString(GetLocalString("settings_frm", 0)));
}

} // namespace dln::manager
