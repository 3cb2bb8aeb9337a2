#include "manager/utilsmanagerform.h"

#include "common/language.h"

namespace dln::manager {

TUtilsManager::TUtilsManager(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(560, 320);
}

void TUtilsManager::ApplyLanguage() {
    setWindowTitle(QString::fromStdString(GetLocalString("utils_frm", 0)));
}

} // namespace dln::manager
