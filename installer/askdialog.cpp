/*
 * Builds a fixed-size, stay-on-top confirmation dialog with title, version, author, comments and
 * question labels, and Install and Cancel buttons wired to accept and reject. Ask first tries the
 * unattended answer and otherwise fills the labels from AskTexts and runs the dialog modally.
 * Every time the dialog is shown it beeps.
 */
#include "installer/askdialog.h"

#include "common/message_box.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>

namespace dln::installer {

TAskDlg::TAskDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setFixedSize(405, 315);
    // Labels are 365 wide at x 20, so the 405-wide dialog leaves 20 pixels on each side.
    auto centred = [this](int top, int height) {
        auto* label = new QLabel(this);
        label->setGeometry(20, top, 365, height);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        return label;
    };
    lbModName = centred(12, 28);
    QFont title = lbModName->font();
    title.setBold(true);
    title.setItalic(true);
    // The mod name is shown at 1.4 times the default point size.
    title.setPointSizeF(title.pointSizeF() * 1.4);
    lbModName->setFont(title);
    lbVersion = centred(44, 18);
    lbAuthor = centred(64, 18);
    lbComments = new QLabel(this);
    lbComments->setGeometry(20, 90, 365, 133);
    lbComments->setWordWrap(true);
    lbComments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbInstallMod = centred(232, 20);
    QFont question = lbInstallMod->font();
    question.setBold(true);
    question.setItalic(true);
    lbInstallMod->setFont(question);
    lbInstallMod->setStyleSheet("color: blue");
    InstallBtn = new QPushButton(this);
    InstallBtn->setGeometry(110, 270, 90, 28);
    // Default button, so Enter installs.
    InstallBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setGeometry(205, 270, 90, 28);
    connect(InstallBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject); // Esc rejects too
}

void TAskDlg::showEvent(QShowEvent* event) {
    QApplication::beep();
    QDialog::showEvent(event);
}

bool TAskDlg::Ask(const AskTexts& texts) {
    // When TakeUnattendedAnswer gives an answer, the dialog is neither filled nor shown, and only
    // idOK counts as consent.
    if (auto answer =
            TakeUnattendedAnswer(texts.caption + "\n" + texts.question, {idOK, idCancel}, idOK)) {
        return *answer == idOK;
    }
    setWindowTitle(QString::fromStdString(texts.caption));
    lbModName->setText(QString::fromStdString(texts.mod_name));
    lbVersion->setText(QString::fromStdString(texts.version));
    lbAuthor->setText(QString::fromStdString(texts.author));
    lbComments->setText(QString::fromStdString(texts.comments));
    lbInstallMod->setText(QString::fromStdString(texts.question));
    InstallBtn->setText(QString::fromStdString(texts.install_button));
    CancelBtn->setText(QString::fromStdString(texts.cancel_button));
    // Blocks until closed; Cancel, Esc or closing the window all give false.
    return exec() == QDialog::Accepted;
}

} // namespace dln::installer
