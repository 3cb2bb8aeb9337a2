/*
 * Builds the dialog for adding or editing one external tool: three labelled line edits (name,
 * display name, path), a browse button beside the path, and help, confirm and cancel buttons.
 * Prepare loads the caption, button text and field values before each opening, and Fields reads
 * the edits back as a Tool. Confirm, browse and help clicks go to the ToolsFlow in Flow, and each
 * of these handlers does nothing while Flow is null. The flow decides whether confirming closes
 * the dialog. OpenDialog is the file picker, and a set OpenDialogAnswer answers in its place.
 */
#include "manager/utilsaeform.h"

#include "common/language.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dln::manager {

namespace {

// fromStdString reads the std::string bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TUtilsAEFrm::TUtilsAEFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(420, 190);
    auto* layout = new QGridLayout(this);
    UtilsNameLbl = new QLabel(this);
    UtilsName = new QLineEdit(this);
    UtilsDisplayNameLbl = new QLabel(this);
    UtilsDisplayName = new QLineEdit(this);
    UtilsPathLbl = new QLabel(this);
    UtilsPath = new QLineEdit(this);
    ViewBtn = new QPushButton("...", this);
    // Secondary buttons are not auto-default, so Enter in a line edit activates only AddEditBtn,
    // the default button.
    ViewBtn->setAutoDefault(false);
    ViewBtn->setFixedWidth(32);
    // The grid has two columns: labels and the first two edits span both, while row 5 splits into
    // the path edit (column 0) and the 32-pixel browse button (column 1).
    layout->addWidget(UtilsNameLbl, 0, 0, 1, 2);
    layout->addWidget(UtilsName, 1, 0, 1, 2);
    layout->addWidget(UtilsDisplayNameLbl, 2, 0, 1, 2);
    layout->addWidget(UtilsDisplayName, 3, 0, 1, 2);
    layout->addWidget(UtilsPathLbl, 4, 0, 1, 2);
    layout->addWidget(UtilsPath, 5, 0);
    layout->addWidget(ViewBtn, 5, 1);
    auto* buttons = new QHBoxLayout;
    HelpBtn = new QPushButton("?", this);
    HelpBtn->setAutoDefault(false);
    HelpBtn->setFixedWidth(32);
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    AddEditBtn = new QPushButton(this);
    AddEditBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setAutoDefault(false);
    buttons->addWidget(AddEditBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 6, 0, 1, 2);
    // Confirming does not accept directly; AddEditBtnClick asks the flow first. Cancel rejects
    // without asking anyone.
    connect(AddEditBtn, &QPushButton::clicked, this, [this] { AddEditBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ViewBtn, &QPushButton::clicked, this, [this] { ViewBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
}

void TUtilsAEFrm::ApplyLanguage() {
    // The caption and the add/edit button text set here are replaced by Prepare on each opening.
    setWindowTitle(Q(GetLocalString("utils_aefrm", 0)));
    AddEditBtn->setText(Q(GetLocalString("utils_aefrm", 2)));
    UtilsNameLbl->setText(Q(GetLocalString("utils_aefrm", 4)));
    UtilsDisplayNameLbl->setText(Q(GetLocalString("utils_aefrm", 5)));
    UtilsPathLbl->setText(Q(GetLocalString("utils_aefrm", 6)));
    CancelBtn->setText(Q(GetLocalString("utils_aefrm", 7)));
}

void TUtilsAEFrm::Prepare(const ToolDialogTexts& texts) {
    setWindowTitle(Q(texts.caption));
    AddEditBtn->setText(Q(texts.button));
    // A disabled name edit still shows the name but keeps it fixed, for example while editing.
    UtilsName->setEnabled(texts.name_editable);
    UtilsName->setText(Q(texts.fields.name));
    UtilsDisplayName->setText(Q(texts.fields.display_name));
    UtilsPath->setText(Q(texts.fields.path));
}

Tool TUtilsAEFrm::Fields() const {
    return {UtilsName->text().toStdString(), UtilsDisplayName->text().toStdString(),
            UtilsPath->text().toStdString()};
}

void TUtilsAEFrm::AddEditBtnClick() {
    // The dialog closes only when the flow accepts the fields; on false it stays open with the
    // entries kept for correction.
    if (Flow && Flow->AddEditBtnClick(Fields())) {
        accept();
    }
}

void TUtilsAEFrm::ViewBtnClick() {
    if (!Flow) {
        return;
    }
    // A nullopt answer, such as a cancelled picker, leaves the path field unchanged.
    if (const std::optional<std::string> path = Flow->ViewBtnClick()) {
        UtilsPath->setText(Q(*path));
    }
}

void TUtilsAEFrm::HelpBtnClick() {
    if (Flow) {
        Flow->HelpBtnClick();
    }
}

std::optional<std::string> TUtilsAEFrm::OpenDialog() {
    // A set OpenDialogAnswer returns its answer instead, and no picker window is shown.
    if (OpenDialogAnswer) {
        return OpenDialogAnswer();
    }
    // The first filter lists *.exe files under text 8 as its label, and the second lists every
    // file.
    QFileDialog dialog(this, QString(), QString(),
                       Q(GetLocalString("utils_aefrm", 8)) + " (*.exe);;* (*)");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("exe");
    // Cancelling or an empty selection gives nullopt; otherwise the first selected file's path is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

} // namespace dln::manager
