#include "manager/versionform.h"

#include "common/language.h"

namespace dln::manager {

TVersionFrm::TVersionFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(418, 379);
}

void TVersionFrm::ApplyLanguage() {
    setWindowTitle(QString::fromStdString(GetLocalString("versions_info", 0)));
}

} // namespace dln::manager
