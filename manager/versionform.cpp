/*
 * Dialog with an intro label, a list of file versions and a close button. Each showing calls
 * FormShow, which clears the list and adds one line for each string FillVersionList returns.
 * ApplyLanguage sets the title, intro and button texts from the "versions_info" section.
 */
#include "manager/versionform.h"

#include "common/language.h"
#include "manager/system_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dln::manager {

TVersionFrm::TVersionFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(418, 379);
    auto* layout = new QVBoxLayout(this);
    VersionIntro = new QLabel(this);
    // Word wrap lets the intro break over lines within the fixed 418-pixel width.
    VersionIntro->setWordWrap(true);
    layout->addWidget(VersionIntro);
    VersionsList = new QListWidget(this);
    layout->addWidget(VersionsList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CloseBtn = new QPushButton(this);
    CloseBtn->setDefault(true);
    CloseBtn->setMinimumWidth(90);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
}

void TVersionFrm::ApplyLanguage() {
    setWindowTitle(QString::fromStdString(GetLocalString("versions_info", 0)));
    VersionIntro->setText(QString::fromStdString(GetLocalString("versions_info", 1)));
    CloseBtn->setText(QString::fromStdString(GetLocalString("versions_info", 2)));
}

void TVersionFrm::FormShow() {
    // Clearing first keeps a later showing from appending a second copy of the lines.
    VersionsList->clear();
    for (const std::string& line : FillVersionList()) {
        VersionsList->addItem(QString::fromStdString(line));
    }
}

void TVersionFrm::showEvent(QShowEvent* event) {
    // The list is filled before the base showEvent runs.
    FormShow();
    QDialog::showEvent(event);
}

} // namespace dln::manager
