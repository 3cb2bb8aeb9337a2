#include "manager/utilsaeform.h"

namespace dln::manager {

TUtilsAEFrm::TUtilsAEFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(420, 180);
}

void TUtilsAEFrm::ApplyLanguage() {
    // The caption depends on adding or editing and is set when the dialog opens.
}

} // namespace dln::manager
