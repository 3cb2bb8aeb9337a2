/*
 * Builds the settings dialog as six tabbed pages and implements SettingsView for its Flow member.
 * The constructor only creates widgets and connects each control's signal to the matching Flow
 * handler. Texts arrive later from ApplyLanguage, which also sizes the window to its tab captions
 * and asks Flow to restore the radio-group choices. Flow calls back through ShowControls,
 * ShowLanguages and the other view methods, which set widgets with signals blocked so that
 * mirroring state never re-enters a handler. Showing the dialog from code runs Flow.FormShow.
 */
#include "manager/settings_form.h"

#include "common/environment.h"
#include "common/language.h"
#include "manager/manager_flow.h"
#include "manager/radio_group.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dln::manager {

namespace {

// The default fixed size; ApplyLanguage may widen it but never changes the height.
constexpr int kWidth = 530;
constexpr int kHeight = 346;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Entry number of the "settings_frm" language section, as a QString.
QString Local(int number) {
    return Q(GetLocalString("settings_frm", number));
}

// Pictures come from the manager folder's images/languages as PNG; a missing file gives a null
// pixmap.
QPixmap LanguagePicture(const std::string& name) {
    return QPixmap(Q(GetDLN_SMPath() + "images/languages/" + name + ".png"), "PNG");
}

// The row's picture as the list shows it: the state picture (the active
// marker, or room for it) and then the flag.
QIcon LanguageIcon(const LanguageRow& row) {
    // With kSide 16 the picture is 36 by 16, the icon size LanguageList is given. The active
    // marker fills x 0 to 15, x 16 to 19 stay empty, and the flag is stretched to 20 by 12 at (20,
    // 2).
    constexpr int kSide = 16;
    QPixmap icon(2 * kSide + 4, kSide);
    // The transparent fill keeps the marker's room empty for inactive rows, so flags line up in
    // every row.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    if (row.active) {
        painter.drawPixmap(QRect(0, 0, kSide, kSide), LanguagePicture("active"));
    }
    if (row.flag_index >= 0) {
        const QPixmap flag = LanguagePicture("flag_" + std::to_string(row.flag_index));
        // A flag number with no picture simply leaves the flag area blank.
        if (!flag.isNull()) {
            painter.drawPixmap(
                QRect(kSide + 4, 2, kSide + 4, kSide - 4),
                flag.scaled(kSide + 4, kSide - 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    painter.end();
    return QIcon(icon);
}

// A caption followed by a line to the right edge, like a divider bevel.
QLabel* AddDivider(QWidget* parent, QVBoxLayout* layout) {
    // The caption is returned without text so ApplyLanguage can set it; the line takes all
    // remaining width through stretch 1.
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(parent);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    row->addWidget(caption);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    row->addWidget(line, 1);
    layout->addLayout(row);
    return caption;
}

QLabel* Description(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Indents the text by 22 pixels, the same indent as the tray option, and draws it in the
    // placeholder colour.
    label->setContentsMargins(22, 0, 0, 4);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

TSettingsFrm::TSettingsFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    // Fixed size: the user cannot resize the dialog.
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    SettingsPages = new QTabWidget(this);
    // Without scroll buttons every tab caption must fit, which ApplyLanguage ensures by widening
    // the window.
    SettingsPages->setUsesScrollButtons(false);
    layout->addWidget(SettingsPages, 1);
    // The build order fixes the tab indices 0 to 5 that ApplyLanguage uses: two interface pages,
    // quick search, associations, update, load.
    BuildInterfacePages();
    BuildQuickSearchPage();
    BuildAssociationPage();
    BuildUpdatePage();
    BuildLoadPage();

    auto* panel = new QHBoxLayout;
    WarningLbl = new QLabel(this);
    WarningLbl->setWordWrap(true);
    panel->addWidget(WarningLbl, 1);
    CloseBtn = new QPushButton(this);
    CloseBtn->setDefault(true);
    CloseBtn->setMinimumWidth(90);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    panel->addWidget(CloseBtn);
    layout->addLayout(panel);
    // The states the dialog is created with; no handler runs for them.
    ShowControls(Flow.Controls());
}

void TSettingsFrm::BuildInterfacePages() {
    Interface1Sheet = new QWidget;
    auto* page = new QVBoxLayout(Interface1Sheet);
    LanguageBox = new QGroupBox(Interface1Sheet);
    auto* box = new QVBoxLayout(LanguageBox);
    LanguageList = new QTreeWidget(LanguageBox);
    // The columns are file name, language name and translator, filled in that order by
    // ShowLanguages.
    LanguageList->setColumnCount(3);
    LanguageList->setRootIsDecorated(false);
    LanguageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    LanguageList->setSelectionMode(QAbstractItemView::SingleSelection);
    LanguageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Matches the 36 by 16 picture LanguageIcon draws.
    LanguageList->setIconSize(QSize(36, 16));
    LanguageList->setColumnWidth(0, 140);
    LanguageList->setColumnWidth(1, 120);
    box->addWidget(LanguageList, 1);
    auto* buttons = new QHBoxLayout;
    UpdateLanguageList = new QToolButton(LanguageBox);
    UpdateLanguageList->setAutoRaise(true);
    QIcon refresh(Q(GetDLN_SMPath() + "images/toolbar/ListUpdate.png"));
    // Uses the style's reload icon when the toolbar picture gives a null icon.
    UpdateLanguageList->setIcon(refresh.isNull() ? style()->standardIcon(QStyle::SP_BrowserReload)
                                                 : refresh);
    connect(UpdateLanguageList, &QToolButton::clicked, this,
            [this] { Flow.UpdateLanguageListClick(); });
    buttons->addWidget(UpdateLanguageList);
    buttons->addStretch(1);
    ApplyLanguageBtn = new QPushButton(LanguageBox);
    // Not auto-default, so Enter still reaches CloseBtn, the default button.
    ApplyLanguageBtn->setAutoDefault(false);
    connect(ApplyLanguageBtn, &QPushButton::clicked, this,
            [this] { Flow.ApplyLanguageBtnClick(); });
    buttons->addWidget(ApplyLanguageBtn);
    box->addLayout(buttons);
    page->addWidget(LanguageBox, 1);
    DontShowNotUninstableMods = new QCheckBox(Interface1Sheet);
    // toggled also fires on changes made from code; ShowControls blocks it, so only user changes
    // reach the flow.
    connect(DontShowNotUninstableMods, &QCheckBox::toggled, this,
            [this](bool ticked) { Flow.DontShowNotUninstableModsChange(ticked); });
    page->addWidget(DontShowNotUninstableMods);
    SettingsPages->addTab(Interface1Sheet, QString());

    Interface2Sheet = new QWidget;
    auto* style_page = new QVBoxLayout(Interface2Sheet);
    InterfaceStyleBvl = AddDivider(Interface2Sheet, style_page);
    ModernStyleRB = new QRadioButton(Interface2Sheet);
    // Both style buttons share Interface2Sheet and are auto-exclusive, so choosing one unchecks
    // the other and both toggled signals reach the flow.
    connect(ModernStyleRB, &QRadioButton::toggled, this,
            [this](bool selected) { Flow.ModernStyleRBChange(selected); });
    style_page->addWidget(ModernStyleRB);
    MinimizeToTrayEnabled = new QCheckBox(Interface2Sheet);
    auto* indent = new QHBoxLayout;
    // Indented beneath the modern style button it follows.
    indent->addSpacing(22);
    indent->addWidget(MinimizeToTrayEnabled, 1);
    connect(MinimizeToTrayEnabled, &QCheckBox::toggled, this,
            [this](bool ticked) { Flow.MinimizeToTrayEnabledChange(ticked); });
    style_page->addLayout(indent);
    ClassicStyleRB = new QRadioButton(Interface2Sheet);
    connect(ClassicStyleRB, &QRadioButton::toggled, this,
            [this](bool selected) { Flow.ClassicStyleRBChange(selected); });
    style_page->addWidget(ClassicStyleRB);
    style_page->addStretch(1);
    SettingsPages->addTab(Interface2Sheet, QString());
}

void TSettingsFrm::BuildQuickSearchPage() {
    QuickSearchSheet = new QWidget;
    auto* page = new QVBoxLayout(QuickSearchSheet);
    qs_Enabled = new QCheckBox(QuickSearchSheet);
    connect(qs_Enabled, &QCheckBox::toggled, this,
            [this](bool ticked) { Flow.qs_EnabledChange(ticked); });
    page->addWidget(qs_Enabled);
    auto* groups = new QHBoxLayout;
    SearchOnGroup = new TRadioGroup(QuickSearchSheet);
    // OnClick fires for user clicks only, so the SetItemIndex calls in ShowControls never write a
    // setting.
    SearchOnGroup->OnClick([this](int index) { Flow.SearchOnGroupClick(index); });
    groups->addWidget(SearchOnGroup, 1, Qt::AlignTop);
    SearchFoundActionsGroup = new TRadioGroup(QuickSearchSheet);
    SearchFoundActionsGroup->OnClick(
        [this](int index) { Flow.SearchFoundActionsGroupClick(index); });
    groups->addWidget(SearchFoundActionsGroup, 1, Qt::AlignTop);
    page->addLayout(groups);
    page->addStretch(1);
    SettingsPages->addTab(QuickSearchSheet, QString());
}

void TSettingsFrm::BuildAssociationPage() {
    AssotiationSheet = new QWidget;
    auto* page = new QVBoxLayout(AssotiationSheet);
    DivBev1 = AddDivider(AssotiationSheet, page);
    auto add = [this, page](AssociationSet set) {
        auto* button = new QPushButton(AssotiationSheet);
        button->setAutoDefault(false);
        button->setStyleSheet("text-align: left; padding: 4px 8px;");
        // Each button captures its own set by value.
        connect(button, &QPushButton::clicked, this, [this, set] { Flow.AssociationClick(set); });
        page->addWidget(button);
        return button;
    };
    AsSPCNFWithMMBtn = add(AssociationSet::Packages);
    AsMMSTWithSEBtn = add(AssociationSet::InstallScripts);
    AsMMSTWithSPCNFBtn = add(AssociationSet::PackageConfigs);
    AsMMSTWithIDATBtn = add(AssociationSet::IdatFiles);
    page->addStretch(1);
    SettingsPages->addTab(AssotiationSheet, QString());
}

void TSettingsFrm::BuildUpdatePage() {
    UpdateSheet = new QWidget;
    auto* page = new QVBoxLayout(UpdateSheet);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Assigns the label through the reference and returns the edit; the buddy lets the label's
    // mnemonic focus its field.
    auto field = [this, form](QLabel*& label) {
        label = new QLabel(UpdateSheet);
        auto* edit = new QLineEdit(UpdateSheet);
        label->setBuddy(edit);
        form->addRow(label, edit);
        return edit;
    };
    // The four rows follow the UpdateSettings order that UpdateFields relies on.
    UServer = field(UServerLbl);
    UVersionFile = field(UVersionFileLbl);
    UNewVersionFile = field(UNewVersionFileLbl);
    UPIFile = field(UPIFileLbl);
    page->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    UApplyChanges = new QPushButton(UpdateSheet);
    UApplyChanges->setAutoDefault(false);
    UApplyChanges->setMinimumWidth(90);
    connect(UApplyChanges, &QPushButton::clicked, this, [this] { Flow.UApplyChangesClick(); });
    buttons->addWidget(UApplyChanges);
    page->addLayout(buttons);
    page->addStretch(1);
    SettingsPages->addTab(UpdateSheet, QString());
}

void TSettingsFrm::BuildLoadPage() {
    LoadSheet = new QWidget;
    auto* page = new QVBoxLayout(LoadSheet);
    page->setSpacing(2);
    LIntroLbl = new QLabel(LoadSheet);
    LIntroLbl->setWordWrap(true);
    page->addWidget(LIntroLbl);
    page->addSpacing(6);
    // An exclusive group owned by the dialog; ShowControls turns exclusivity off briefly to clear
    // all three buttons.
    load_group_ = new QButtonGroup(this);
    auto choice = [this, page](QLabel*& description) {
        // The index is the number of buttons already added, so the three buttons get 0, 1 and 2,
        // the positions of kLoadSpeedIntervals.
        const int index = static_cast<int>(load_group_->buttons().size());
        auto* button = new QRadioButton(LoadSheet);
        load_group_->addButton(button, index);
        // Both the button going off and the one coming on emit toggled. LoadSpeedChange accepts
        // either order, because a false only clears a state that still names its own index.
        connect(button, &QRadioButton::toggled, this,
                [this, index](bool selected) { Flow.LoadSpeedChange(index, selected); });
        page->addWidget(button);
        description = Description(LoadSheet);
        page->addWidget(description);
        return button;
    };
    LStandart = choice(LStandartDesc);
    LHigh = choice(LHighDesc);
    LVeryHigh = choice(LVeryHighDesc);
    page->addStretch(1);
    SettingsPages->addTab(LoadSheet, QString());
}

void TSettingsFrm::ApplyLanguage() {
    setWindowTitle(Local(0));
    // Tabs 0 and 1 share one caption with a page number appended.
    SettingsPages->setTabText(0, Local(11) + " 1");
    SettingsPages->setTabText(1, Local(11) + " 2");
    LanguageBox->setTitle(Local(1));
    LanguageList->setHeaderLabels({Local(2), Local(3), Local(4)});
    ApplyLanguageBtn->setText(Local(5));
    UpdateLanguageList->setToolTip(Q(GetLocalString("main", 54)));
    SettingsPages->setTabText(3, Local(6));
    DivBev1->setText(Local(7));
    AsSPCNFWithMMBtn->setText(Local(8));
    AsMMSTWithSEBtn->setText(Local(9));
    AsMMSTWithSPCNFBtn->setText(Local(20));
    AsMMSTWithIDATBtn->setText(Local(21));
    CloseBtn->setText(Local(10));
    DontShowNotUninstableMods->setText(Local(12));
    InterfaceStyleBvl->setText(Local(13));
    ModernStyleRB->setText(Local(14) + "*");
    MinimizeToTrayEnabled->setText(Local(15) + "*");
    ClassicStyleRB->setText(Local(16) + "*");
    SettingsPages->setTabText(2, Local(17));
    qs_Enabled->setText(Local(18) + "*");
    SearchOnGroup->setTitle(Q(GetLocalString("main", 37)));
    // Replacing the items leaves both groups without a choice until LanguageApplied restores it
    // below.
    SearchOnGroup->SetItems({Q(GetLocalString("main", 38)), Q(GetLocalString("main", 39)),
                             Q(GetLocalString("main", 40))});
    SearchFoundActionsGroup->setTitle(Q(GetLocalString("main", 41)));
    SearchFoundActionsGroup->SetItems(
        {Q(GetLocalString("main", 42)), Q(GetLocalString("main", 43))});
    WarningLbl->setText(Local(19));
    SettingsPages->setTabText(4, Local(22));
    UServerLbl->setText(Local(23));
    UVersionFileLbl->setText(Local(24));
    UNewVersionFileLbl->setText(Local(25));
    UPIFileLbl->setText(Local(26));
    UApplyChanges->setText(Local(27));
    SettingsPages->setTabText(5, Local(28));
    // Both arguments of the caption are a line break.
    LIntroLbl->setText(Q(LanguageText(GetLocalString("settings_frm", 29), {"\n", "\n"})));
    LStandart->setText(Local(30));
    LStandartDesc->setText(Local(31));
    LHigh->setText(Local(32));
    LHighDesc->setText(Local(33));
    LVeryHigh->setText(Local(34));
    LVeryHighDesc->setText(Local(35));
    // The window keeps its size unless a language's page captions need more
    // room than it has: a tab bar never cuts a caption short.
    const QMargins margins = layout()->contentsMargins();
    // For example, a tab bar hint of 600 with margins of 8 and 8 and an overlap metric of 2 gives
    // 620, so the width becomes 620. A hint of 400 gives 420, and the width stays 530.
    const int tabs_width = SettingsPages->tabBar()->sizeHint().width() + margins.left() +
                           margins.right() +
                           2 * SettingsPages->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap);
    setFixedSize(std::max(kWidth, tabs_width), kHeight);
    // The refilled groups get their choices back from the settings.
    Flow.LanguageApplied();
}

void TSettingsFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only a show requested by code refreshes the dialog from the settings.
    if (!event->spontaneous()) {
        Flow.FormShow();
    }
}

void TSettingsFrm::ShowFirstPage() {
    SettingsPages->setCurrentWidget(Interface1Sheet);
}

void TSettingsFrm::ShowLanguages(const std::vector<LanguageRow>& rows) {
    // Rebuilt in the order of rows, so a tree item's position equals its index in the flow's
    // languages_.
    LanguageList->clear();
    for (const LanguageRow& row : rows) {
        auto* item =
            new QTreeWidgetItem(LanguageList, {Q(row.file), Q(row.name), Q(row.translator)});
        item->setIcon(0, LanguageIcon(row));
    }
}

int TSettingsFrm::SelectedLanguage() const {
    const QList<QTreeWidgetItem*> selected = LanguageList->selectedItems();
    // The top-level position is the row index the flow uses; with single selection there is at
    // most one item.
    return selected.isEmpty() ? -1 : LanguageList->indexOfTopLevelItem(selected.front());
}

void TSettingsFrm::ShowControls(const SettingsControls& controls) {
    // The blockers last until the function returns and cover every check box and radio button set
    // below. The two radio groups need none, because setting their index emits no click.
    const QSignalBlocker b1(DontShowNotUninstableMods), b2(ModernStyleRB), b3(ClassicStyleRB),
        b4(MinimizeToTrayEnabled), b5(qs_Enabled), b6(LStandart), b7(LHigh), b8(LVeryHigh);
    DontShowNotUninstableMods->setChecked(controls.dont_show_not_uninstable_mods);
    (controls.modern_style ? ModernStyleRB : ClassicStyleRB)->setChecked(true);
    MinimizeToTrayEnabled->setChecked(controls.minimize_to_tray);
    qs_Enabled->setChecked(controls.quick_search);
    SearchOnGroup->SetItemIndex(controls.search_on);
    SearchFoundActionsGroup->SetItemIndex(controls.search_found_action);
    // button(-1) finds nothing, so a load speed of -1 clears all three. Exclusivity is lifted
    // because an exclusive group keeps one button checked.
    if (QAbstractButton* load = load_group_->button(controls.load_speed)) {
        load->setChecked(true);
    } else {
        load_group_->setExclusive(false);
        for (QAbstractButton* button : load_group_->buttons()) {
            button->setChecked(false);
        }
        load_group_->setExclusive(true);
    }
}

void TSettingsFrm::ShowUpdateFields(const settings::UpdateSettings& fields) {
    UServer->setText(Q(fields.server));
    UVersionFile->setText(Q(fields.version_file));
    UNewVersionFile->setText(Q(fields.new_version_patch_name));
    UPIFile->setText(Q(fields.patch_installer_update_name));
}

settings::UpdateSettings TSettingsFrm::UpdateFields() const {
    // Braced in UpdateSettings member order: server, version file, new-version patch name,
    // installer update name.
    return {UServer->text().toStdString(), UVersionFile->text().toStdString(),
            UNewVersionFile->text().toStdString(), UPIFile->text().toStdString()};
}

void TSettingsFrm::RefreshModList() {
    // With no RefreshMods callback set, the request is ignored.
    if (RefreshMods) {
        RefreshMods();
    }
}

void TSettingsFrm::ApplyLanguageToAllWindows() {
    if (ApplyLanguageToAll) {
        ApplyLanguageToAll();
    } else {
        // Without a callback for all windows, only this dialog takes the new language.
        ApplyLanguage();
    }
}

} // namespace dln::manager
