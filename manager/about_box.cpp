#include "manager/about_box.h"

#include "common/language.h"

namespace dln::manager {

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(598, 510);
}

void TAboutBox::ApplyLanguage() {
    setWindowTitle(QString::fromStdString(GetLocalString("aboutfrm", 0)));
}

} // namespace dln::manager
