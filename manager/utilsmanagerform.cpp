/*
 * Shows the external tools as a three-column list (name, display name, path) with run, add, edit,
 * delete and refresh buttons, and is the ToolsView of its own ToolsFlow Flow. The action buttons
 * only forward their clicks to the matching ToolsFlow methods, and the view side fills the list,
 * reports the selected row, opens the add/edit dialog and asks for a tool file. The add/edit
 * dialog is not owned here: UtilsAEFrm must be set before ShowToolDialog or AskToolFile runs.
 * Every showing refreshes the list through the flow.
 */
#include "manager/utilsmanagerform.h"

#include "common/language.h"
#include "manager/utilsaeform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dln::manager {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Text number from the "utils_frm" section of the language file.
QString Local(int number) {
    return Q(GetLocalString("utils_frm", number));
}

} // namespace

TUtilsManager::TUtilsManager(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setFixedSize(560, 320);
    auto* layout = new QHBoxLayout(this);
    ToolsList = new QTreeWidget(this);
    ToolsList->setColumnCount(3);
    ToolsList->setRootIsDecorated(false);
    ToolsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole-row, single selection means at most one row is selected, which SelectedTool relies on.
    ToolsList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are display-only; changes go through the add/edit dialog.
    ToolsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ToolsList->setColumnWidth(0, 100);
    ToolsList->setColumnWidth(1, 140);
    layout->addWidget(ToolsList, 1);
    auto* buttons = new QVBoxLayout;
    // Each button gets a pointer to a ToolsFlow member and calls it on Flow; for example, RunBtn
    // calls Flow.RunBtnClick().
    auto add = [this, buttons](void (ToolsFlow::*click)()) {
        auto* button = new QPushButton(this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, click] { (Flow.*click)(); });
        buttons->addWidget(button);
        return button;
    };
    RunBtn = add(&ToolsFlow::RunBtnClick);
    // Enter activates RunBtn, since the other buttons are not auto-default.
    RunBtn->setDefault(true);
    AddBtn = add(&ToolsFlow::AddBtnClick);
    EditBtn = add(&ToolsFlow::EditBtnClick);
    DeleteBtn = add(&ToolsFlow::DeleteBtnClick);
    UpdateListBtn = add(&ToolsFlow::UpdateListBtnClick);
    buttons->addStretch(1);
    CloseBtn = new QPushButton(this);
    CloseBtn->setAutoDefault(false);
    // The main window rebuilds its tools menu once this modal window returns.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
}

void TUtilsManager::ApplyLanguage() {
    setWindowTitle(Local(0));
    ToolsList->setHeaderLabels({Local(1), Local(2), Local(3)});
    RunBtn->setText(Local(4));
    AddBtn->setText(Local(5));
    EditBtn->setText(Local(6));
    DeleteBtn->setText(Local(7));
    UpdateListBtn->setText(Local(8));
    CloseBtn->setText(Local(9));
}

void TUtilsManager::ShowTools(const std::vector<Tool>& tools) {
    // The list is rebuilt from scratch, so row i shows tools[i], which the index from SelectedTool
    // depends on.
    ToolsList->clear();
    for (const Tool& tool : tools) {
        ToolsList->addTopLevelItem(
            new QTreeWidgetItem({Q(tool.name), Q(tool.display_name), Q(tool.path)}));
    }
}

int TUtilsManager::SelectedTool() const {
    const QList<QTreeWidgetItem*> selected = ToolsList->selectedItems();
    // Top-level row index, or -1 with nothing selected; selecting the third row gives 2.
    return selected.isEmpty() ? -1 : ToolsList->indexOfTopLevelItem(selected.front());
}

void TUtilsManager::ShowToolDialog(const ToolDialogTexts& texts) {
    // Set on each call so the dialog's buttons reach this window's flow.
    UtilsAEFrm->Flow = &Flow;
    UtilsAEFrm->Prepare(texts);
    // exec blocks until the dialog is accepted or rejected.
    UtilsAEFrm->exec();
}

std::optional<std::string> TUtilsManager::AskToolFile() {
    return UtilsAEFrm->OpenDialog();
}

void TUtilsManager::showEvent(QShowEvent* event) {
    // The refresh comes before the base showEvent, so the list is filled each time the window
    // opens.
    Flow.UpdateListBtnClick();
    QDialog::showEvent(event);
}

} // namespace dln::manager
