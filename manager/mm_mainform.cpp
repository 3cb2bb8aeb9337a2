/*
 * Builds and runs the manager's main window: its actions with shortcuts and pictures, two menu
 * styles, the command tool bar, the search panel, the mod list table, the status bar and the tray
 * icon. The constructor creates every widget with empty captions and most extras hidden.
 * FormCreate then applies the style settings, ApplyLanguage fills in the captions, and each
 * non-spontaneous show refreshes the list. Most commands go to flow_, which holds this window as
 * its MainView and answers through the overrides at the end (ShowModList, SelectRow,
 * AskPackageFile and the rest). The Ask methods return nullopt when the user cancels, and the
 * public InstallDialog and ExportsDialog hooks take the place of the file dialogs when they are
 * set.
 */
#include "manager/mm_mainform.h"

#include "common/environment.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/settings.h"
#include "common/tool_lists.h"
#include "manager/about_box.h"
#include "manager/aboutmod_box.h"
#include "manager/radio_group.h"
#include "manager/settings_form.h"
#include "manager/utilsmanagerform.h"
#include "manager/versionform.h"
#include "manager/windows.h"
#include "ui/image_button.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace dln::manager {

namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Every localized caption and hint passes through here, as an entry number within a named section.
QString Local(const char* section, int number) {
    return Q(GetLocalString(section, number));
}

// Pictures live in the manager folder; a missing one gives an empty icon.
QIcon Picture(const std::string& relative) {
    // For example, "toolbar/ListSearch.png" loads <manager path>images/toolbar/ListSearch.png, and
    // it is always read as PNG whatever the file holds.
    QPixmap pixmap(Q(GetDLN_SMPath() + "images/" + relative), "PNG");
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// A hint may hold a short part (tool tip) and a long part (status bar) split by '|'.
void SetHint(QAction* action, const QString& hint) {
    // Only the first bar splits. For example, "Setup|Installs a package" gives the tool tip
    // "Setup" and the status tip "Installs a package". Without a bar, both get the whole text.
    const qsizetype bar = hint.indexOf('|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// The icon text is set too, so tool bar buttons in TextUnderIcon style show the localized caption.
void SetTexts(QAction* action, int caption, int hint) {
    action->setText(Local("main", caption));
    action->setIconText(Local("main", caption));
    SetHint(action, Local("main", hint));
}

// The hint goes on the menu's own action, so hovering the menu title in a bar or a parent menu
// sends its status tip.
void SetMenuTexts(QMenu* menu, int caption, int hint) {
    menu->setTitle(Local("main", caption));
    SetHint(menu->menuAction(), Local("main", hint));
}

} // namespace

// The window flags allow only a title, a system menu and a close button, with no minimise or
// maximise box. flow_ gets a reference to this window as its view. The actions are made first
// because BuildMenus and BuildBars place them, and BuildMenus runs before BuildBars because the
// bars use MainMenuMS and ToolsMenu.
Tmm_MainFrm::Tmm_MainFrm(ManagerWindows& windows)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      windows_(windows), flow_(*this) {
    setObjectName("mm_MainFrm");
    // The window cannot be resized, so the fixed column widths below stay in step with it.
    setFixedSize(919, 508);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The default asks Qt. Because this is a public member, it can be replaced before
    // MainMinimizeMClick runs.
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    // Return and Enter are both bound, so the main and keypad keys each work with Ctrl.
    MainSetup = MakeAction(
        "MainSetup",
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}, nullptr);
    // MakeAction takes only member pointers of this class, so actions handled by the flow get a
    // null handler and are connected here with lambdas.
    connect(MainSetup, &QAction::triggered, this, [this] { flow_.MainSetupExecute(); });
    MainUninstall = MakeAction("MainUninstall",
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)},
                               nullptr);
    connect(MainUninstall, &QAction::triggered, this, [this] { flow_.MainUninstallExecute(); });
    MainAboutPackage =
        MakeAction("MainAboutPackage", {QKeySequence(Qt::CTRL | Qt::Key_Q)}, nullptr);
    connect(MainAboutPackage, &QAction::triggered, this,
            [this] { flow_.MainAboutPackageExecute(); });
    MainCUShortCut = MakeAction("MainCUShortCut", {QKeySequence(Qt::CTRL | Qt::Key_L)}, nullptr);
    connect(MainCUShortCut, &QAction::triggered, this, [this] { flow_.MainCUShortCutExecute(); });
    MainSettings = MakeAction("MainSettings", {QKeySequence(Qt::CTRL | Qt::Key_P)},
                              &Tmm_MainFrm::mainsettingsexecute);
    // Alt+F4 is an action shortcut as well, so it reaches MainExitExecute directly rather than
    // through closeEvent.
    MainExit = MakeAction("MainExit",
                          {QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_E)},
                          nullptr);
    connect(MainExit, &QAction::triggered, this, [this] { flow_.MainExitExecute(); });
    ListUpdate = MakeAction("ListUpdate", {QKeySequence(Qt::Key_F5)}, nullptr);
    connect(ListUpdate, &QAction::triggered, this, [this] { flow_.RefreshModList(); });
    // ListSave has no shortcut, so it is reached only from the List menus.
    ListSave = MakeAction("ListSave", {}, nullptr);
    connect(ListSave, &QAction::triggered, this, [this] { flow_.ListSaveExecute(); });
    ListSearch =
        MakeAction("ListSearch", {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3)},
                   &Tmm_MainFrm::ListSearchExecute);
    ToolsManage = MakeAction("ToolsManage", {}, &Tmm_MainFrm::ToolsManageExecute);
    HelpContents = MakeAction("HelpContents", {QKeySequence(Qt::CTRL | Qt::Key_F1)},
                              &Tmm_MainFrm::helpcontentsexecute);
    HelpVersions = MakeAction("HelpVersions", {}, &Tmm_MainFrm::helpversionsexecute);
    HelpUpdate = MakeAction("HelpUpdate", {}, nullptr);
    connect(HelpUpdate, &QAction::triggered, this, [this] { flow_.HelpUpdateExecute(); });
    HelpAbout = MakeAction("HelpAbout", {QKeySequence(Qt::CTRL | Qt::Key_A)},
                           &Tmm_MainFrm::HelpAboutExecute);

    BuildMenus();
    BuildBars();

    // The search panel is fixed-width and starts hidden; the table takes the rest of the row
    // through stretch 1.
    auto* central = new QWidget(this);
    auto* body = new QHBoxLayout(central);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // SearchPanel only exists after this call, so it must come before addWidget.
    BuildSearchPanel();
    body->addWidget(SearchPanel);
    SkinsList = new QTableView(central);
    SkinsList->setObjectName("SkinsList");
    // The model is a member of this window, and the view only points at it.
    SkinsList->setModel(&model_);
    SkinsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SkinsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SkinsList->setSelectionMode(QAbstractItemView::SingleSelection);
    SkinsList->setSortingEnabled(false);
    SkinsList->setWordWrap(false);
    SkinsList->setShowGrid(false);
    SkinsList->verticalHeader()->hide();
    // Row height is the font height plus 6; for example, a 16 px font gives 22 px rows.
    SkinsList->verticalHeader()->setDefaultSectionSize(SkinsList->fontMetrics().height() + 6);
    SkinsList->horizontalHeader()->setHighlightSections(false);
    SkinsList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    SkinsList->setColumnWidth(0, 40);
    SkinsList->setColumnWidth(1, 250);
    SkinsList->setColumnWidth(2, 150);
    SkinsList->setColumnWidth(3, 150);
    SkinsList->setColumnWidth(4, 300);
    SkinsList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup opens on right-click even when no row is selected. The point arrives in viewport
    // coordinates and is mapped to screen coordinates.
    connect(SkinsList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(SkinsList->viewport()->mapToGlobal(at)); });
    body->addWidget(SkinsList, 1);
    setCentralWidget(central);

    // This label takes the stretch of the status bar; its idle text comes from ApplyLanguage and
    // from applicationpropertieshint.
    StatusBarText = new QLabel(this);
    statusBar()->addWidget(StatusBarText, 1);
    statusBar()->setSizeGripEnabled(false);

    // The icon is created but not shown; only MainMinimizeMClick shows it. TrayCM already exists
    // here because BuildMenus ran above.
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setContextMenu(TrayCM);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A single or double click restores the window. A context click opens TrayCM
                // instead.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    tcmRestoreProgramClick();
                }
            });

    // The window is centred on the whole geometry of the primary screen. Without a screen it stays
    // where Qt puts it.
    if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

Tmm_MainFrm::~Tmm_MainFrm() {
    // The menu bar of the style not chosen has no owner but this window.
    if (menuBar() != MainMenuCS) {
        // Once setMenuBar has taken the bar, the window deletes it itself, so deleting it here too
        // would free it twice.
        delete MainMenuCS;
    }
}

// The name serves as both the object name and the picture file name; for example, "MainExit" loads
// toolbar/MainExit.png. A null handler leaves the connection to the caller.
QAction* Tmm_MainFrm::MakeAction(const char* name, QList<QKeySequence> shortcuts,
                                 void (Tmm_MainFrm::*handler)()) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setIcon(Picture(std::string("toolbar/") + name + ".png"));
    action->setShortcuts(shortcuts);
    // Shortcuts work whichever menu style is shown.
    action->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window keeps its shortcut live even when it sits in no visible menu
    // or bar, such as the Help items while the modern drop-down is closed.
    addAction(action);
    if (handler != nullptr) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    return action;
}

void Tmm_MainFrm::BuildMenus() {
    // These fillers are shared, so both menu styles list the same actions in the same order.
    const auto fill_main = [this](QMenu* menu) {
        menu->addActions({MainSetup, MainUninstall, MainCUShortCut, MainAboutPackage});
        menu->addSeparator();
        menu->addAction(MainSettings);
        menu->addSeparator();
        menu->addAction(MainExit);
    };
    const auto fill_list = [this](QMenu* menu) {
        menu->addAction(ListUpdate);
        menu->addSeparator();
        menu->addAction(ListSave);
        menu->addSeparator();
        menu->addAction(ListSearch);
    };
    const auto fill_help = [this](QMenu* menu) {
        menu->addActions({HelpContents, HelpVersions});
        menu->addSeparator();
        menu->addAction(HelpUpdate);
        menu->addSeparator();
        menu->addAction(HelpAbout);
    };
    // The drop-down menu of the modern style and the menu bar of the classic
    // one hold the same items.
    const auto fill_menus = [&](auto* menus, QMenu*& main, QMenu*& list, QMenu*& help,
                                QAction* tools) {
        // Submenus start with empty titles; ApplyLanguage titles both the MM and MC sets.
        main = menus->addMenu(QString());
        fill_main(main);
        list = menus->addMenu(QString());
        fill_list(list);
        // The tools item sits at the top level, between the List and Help submenus.
        menus->addAction(tools);
        help = menus->addMenu(QString());
        fill_help(help);
    };
    MainMenuMS = new QMenu(this);
    fill_menus(MainMenuMS, MainMM, ListMM, HelpMM, ToolsManage);
    // Not parented: it becomes the window's menu bar in classic style only. A
    // menu bar shows an action's picture in place of its caption, so the bar
    // gets a caption-only twin of ToolsManage.
    MainMenuCS = new QMenuBar(nullptr);
    ToolsManageMC = new QAction(this);
    // Triggering the twin triggers ToolsManage itself, so ToolsManageExecute runs once per click
    // from either style.
    connect(ToolsManageMC, &QAction::triggered, ToolsManage, &QAction::trigger);
    // Text and tips are copied on every change, for example after ApplyLanguage, but the icon
    // never is, which keeps the twin caption-only. The connection lives as long as ToolsManageMC.
    connect(ToolsManage, &QAction::changed, ToolsManageMC, [this] {
        ToolsManageMC->setText(ToolsManage->text());
        ToolsManageMC->setStatusTip(ToolsManage->statusTip());
        ToolsManageMC->setToolTip(ToolsManage->toolTip());
    });
    fill_menus(MainMenuCS, MainMC, ListMC, HelpMC, ToolsManageMC);

    PopupMenu = new QMenu(this);
    // The list's context menu holds only the commands that act on a single mod.
    PopupMenu->addActions({MainUninstall, MainCUShortCut, MainAboutPackage});
    ToolsMenu = new QMenu(this);

    TrayCM = new QMenu(this);
    // The restore entry is drawn bold to mark it as the tray menu's main choice.
    tcmRestoreProgram = TrayCM->addAction(QString());
    QFont bold = tcmRestoreProgram->font();
    bold.setBold(true);
    tcmRestoreProgram->setFont(bold);
    connect(tcmRestoreProgram, &QAction::triggered, this, [this] { tcmRestoreProgramClick(); });
    TrayCM->addSeparator();
    // The tray's exit is the same action as MainExit, so it runs the same flow step and shares its
    // captions.
    tcmExit = MainExit;
    TrayCM->addAction(tcmExit);
}

void Tmm_MainFrm::BuildBars() {
    MainMenuMSBar = new QToolBar(this);
    MainMenuMSBar->setObjectName("MainMenuMSBar");
    MainMenuMSBar->setMovable(false);
    MainMenuMSBar->setFloatable(false);
    // Disabling the toggle action stops the bar from being hidden through Qt's tool bar menu.
    MainMenuMSBar->toggleViewAction()->setEnabled(false);
    MainMenuMSBar->setIconSize(QSize(64, 32));
    MainMenuBtn = new QToolButton(MainMenuMSBar);
    MainMenuBtn->setMenu(MainMenuMS);
    // InstantPopup opens MainMenuMS on any click on the button, not just on an arrow.
    MainMenuBtn->setPopupMode(QToolButton::InstantPopup);
    MainMenuBtn->setIconSize(QSize(64, 32));
    MainMenuBtn->setAutoRaise(true);
    MainMenuBtn->setIcon(Picture("toolbar/mainmenu.png"));
    // Without its picture the button shows its caption instead of nothing.
    MainMenuBtn->setToolButtonStyle(MainMenuBtn->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                 : Qt::ToolButtonIconOnly);
    // The arrow of the drop-down menu is part of the picture.
    MainMenuBtn->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0px; }");
    MainMenuMSBar->addWidget(MainMenuBtn);

    // The expanding widget and the leading stretch push the quick search and minimise button to
    // the right edge.
    auto* right = new QWidget(MainMenuMSBar);
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(right);
    row->setContentsMargins(0, 0, 2, 0);
    row->setSpacing(4);
    row->addStretch(1);
    qs_Label = new QLabel(right);
    qs_Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(qs_Label);
    qs_SearchWord = new QLineEdit(right);
    qs_SearchWord->setFixedWidth(161);
    connect(qs_SearchWord, &QLineEdit::returnPressed, this, [this] { qs_SearchBtnClick(); });
    row->addWidget(qs_SearchWord);
    qs_SearchBtn = new QToolButton(right);
    qs_SearchBtn->setAutoRaise(true);
    qs_SearchBtn->setIcon(Picture("toolbar/ListSearch.png"));
    qs_SearchBtn->setIconSize(QSize(24, 24));
    if (qs_SearchBtn->icon().isNull()) {
        qs_SearchBtn->setText(">");
    }
    connect(qs_SearchBtn, &QToolButton::clicked, this, [this] { qs_SearchBtnClick(); });
    row->addWidget(qs_SearchBtn);
    MainMinimizeM = new ui::TImageButton(right);
    MainMinimizeM->setFixedSize(33, 33);
    connect(MainMinimizeM, &QAbstractButton::clicked, this, [this] { MainMinimizeMClick(); });
    row->addWidget(MainMinimizeM);
    MainMenuMSBar->addWidget(right);
    // These stay hidden unless FormCreate shows them for the modern style and its settings.
    qs_Label->hide();
    qs_SearchWord->hide();
    qs_SearchBtn->hide();
    MainMinimizeM->hide();
    addToolBar(Qt::TopToolBarArea, MainMenuMSBar);
    // The break puts the command ToolBar on its own row below the style bar.
    addToolBarBreak(Qt::TopToolBarArea);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->toggleViewAction()->setEnabled(false);
    ToolBar->setIconSize(QSize(32, 32));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->addActions({MainSetup, MainUninstall, MainAboutPackage, ListUpdate});
    ToolBar->addSeparator();
    // With MenuButtonPopup, the main part triggers ToolsManage and the arrow opens ToolsMenu, the
    // list of tools filled by BuildToolsMenu.
    ToolsManageTB = new QToolButton(ToolBar);
    ToolsManageTB->setDefaultAction(ToolsManage);
    ToolsManageTB->setMenu(ToolsMenu);
    ToolsManageTB->setPopupMode(QToolButton::MenuButtonPopup);
    ToolsManageTB->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolsManageTB->setIconSize(QSize(32, 32));
    ToolsManageTB->setAutoRaise(true);
    ToolBar->addWidget(ToolsManageTB);
    ToolBar->addAction(MainCUShortCut);
    addToolBar(Qt::TopToolBarArea, ToolBar);
}

void Tmm_MainFrm::BuildSearchPanel() {
    SearchPanel = new QFrame(this);
    SearchPanel->setObjectName("SearchPanel");
    SearchPanel->setFixedWidth(250);
    SearchPanel->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(SearchPanel);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(6);

    SearchPanelHearder = new QFrame(SearchPanel);
    SearchPanelHearder->setFrameShape(QFrame::StyledPanel);
    SearchPanelHearder->setAutoFillBackground(true);
    SearchPanelHearder->setBackgroundRole(QPalette::Mid);
    auto* header = new QHBoxLayout(SearchPanelHearder);
    header->setContentsMargins(4, 2, 2, 2);
    Search_Title_Img = new QLabel(SearchPanelHearder);
    Search_Title_Img->setFixedSize(24, 24);
    // Loaded directly rather than through Picture; a missing file leaves the label blank.
    Search_Title_Img->setPixmap(QPixmap(Q(GetDLN_SMPath() + "images/search_title.png"), "PNG"));
    header->addWidget(Search_Title_Img);
    SearchPanelHearderCaption = new QLabel(SearchPanelHearder);
    QFont bold = SearchPanelHearderCaption->font();
    bold.setBold(true);
    SearchPanelHearderCaption->setFont(bold);
    header->addWidget(SearchPanelHearderCaption, 1);
    SearchPanelCloseBtn = new QToolButton(SearchPanelHearder);
    SearchPanelCloseBtn->setText("X");
    SearchPanelCloseBtn->setAutoRaise(true);
    connect(SearchPanelCloseBtn, &QToolButton::clicked, this,
            [this] { SearchPanelCloseBtnClick(); });
    header->addWidget(SearchPanelCloseBtn);
    column->addWidget(SearchPanelHearder);

    SearchWordLabel = new QLabel(SearchPanel);
    column->addWidget(SearchWordLabel);
    SearchWord = new QLineEdit(SearchPanel);
    // The buddy lets the label's mnemonic move focus into the field.
    SearchWordLabel->setBuddy(SearchWord);
    connect(SearchWord, &QLineEdit::returnPressed, this, [this] { SearchPanelSearchBtnClick(); });
    column->addWidget(SearchWord);
    // Both groups start empty; ApplyLanguage gives them their items and resets their choice.
    SearchOnGroup = new TRadioGroup(SearchPanel);
    column->addWidget(SearchOnGroup);
    SearchFoundActionsGroup = new TRadioGroup(SearchPanel);
    column->addWidget(SearchFoundActionsGroup);
    SearchPanelSearchBtn = new QPushButton(SearchPanel);
    connect(SearchPanelSearchBtn, &QPushButton::clicked, this,
            [this] { SearchPanelSearchBtnClick(); });
    column->addWidget(SearchPanelSearchBtn);
    column->addStretch(1);
    // The panel stays hidden until ListSearchExecute, and its X button hides it again.
    SearchPanel->hide();
}

// Must run after the constructor, since it only shows, hides or installs widgets built there.
void Tmm_MainFrm::FormCreate() {
    // Read once here: a change takes effect at the next start.
    modern_ = settings::ModernStyle();
    if (modern_) {
        MainMenuMSBar->show();
        if (settings::ShowMinimizeToTray()) {
            MainMinimizeM->show();
            const std::string folder = GetDLN_SMPath() + "images/buttons/minimize/";
            // Normal, hover and pressed pictures come from one folder. They are loaded only when
            // the button is shown.
            MainMinimizeM->LoadPictures(folder + "normal.png", folder + "over.png",
                                        folder + "down.png");
        }
        if (settings::QuickSearchEnabled()) {
            qs_Label->show();
            qs_SearchWord->show();
            qs_SearchBtn->show();
        }
    } else {
        // The window takes ownership of the bar here, which is the case the destructor checks.
        setMenuBar(MainMenuCS);
        MainMenuMSBar->hide();
    }
    const QIcon icon = Picture("icons/dln_hub.png");
    setWindowIcon(icon);
    TrayIcon->setIcon(icon);
    // The tools menu is filled last, from the tool list files.
    BuildToolsMenu();
}

void Tmm_MainFrm::BuildToolsMenu() {
    // Clearing first means that repeated calls, such as after ToolsManageExecute, replace the
    // items instead of adding to them.
    ToolsMenu->clear();
    for (const Tool& tool : ReadTools()) {
        QAction* item = ToolsMenu->addAction(Q(tool.display_name));
        // The caption leads back to the tool, as the tool menu file maps it.
        connect(item, &QAction::triggered, this,
                [this, caption = tool.display_name] { flow_.ToolsMClick(caption); });
    }
}

void Tmm_MainFrm::ApplyLanguage() {
    // Each pair of numbers is a caption and its hint in the "main" section; HelpUpdate gets a
    // caption only.
    SetApplicationTitle(GetLocalString("main", 0));
    setWindowTitle(Local("main", 0));
    SetTexts(MainSetup, 1, 2);
    SetTexts(MainUninstall, 3, 4);
    SetTexts(MainCUShortCut, 51, 52);
    SetTexts(MainAboutPackage, 5, 6);
    SetTexts(MainSettings, 9, 10);
    SetTexts(MainExit, 11, 12);
    SetTexts(ListUpdate, 7, 8);
    SetTexts(ListSave, 25, 26);
    SetTexts(HelpContents, 13, 14);
    SetTexts(HelpVersions, 27, 28);
    HelpUpdate->setText(Local("main", 47));
    SetTexts(HelpAbout, 15, 16);
    SetMenuTexts(MainMM, 17, 18);
    SetMenuTexts(MainMC, 17, 18);
    SetMenuTexts(ListMM, 29, 30);
    SetMenuTexts(ListMC, 29, 30);
    SetMenuTexts(HelpMM, 19, 20);
    SetMenuTexts(HelpMC, 19, 20);
    SetTexts(ToolsManage, 48, 49);
    // The list headings come from the shared language lists rather than from the "main" section.
    model_.SetHeadings(ModListHeadings());
    // Message 47 is the idle status text; applicationpropertieshint falls back to it too.
    StatusBarText->setText(Q(GetMessageString(47)));
    tcmRestoreProgram->setText(Local("main", 31));
    SetTexts(ListSearch, 32, 33);
    qs_Label->setText(Local("main", 34));
    MainMenuBtn->setText(Local("main", 17));
    SearchPanelHearderCaption->setText(Local("main", 35));
    SearchWordLabel->setText(Local("main", 36));
    SearchOnGroup->setTitle(Local("main", 37));
    SearchOnGroup->SetItems({Local("main", 38), Local("main", 39), Local("main", 40)});
    // Setting the items resets the choice to the first entry, so a language change also resets the
    // search options.
    SearchOnGroup->SetItemIndex(0);
    SearchFoundActionsGroup->setTitle(Local("main", 41));
    SearchFoundActionsGroup->SetItems({Local("main", 42), Local("main", 43)});
    SearchFoundActionsGroup->SetItemIndex(0);
    SearchPanelSearchBtn->setText(Local("main", 44));
    install_title_ = GetLocalString("main", 45);
    // The fixed "(*.dlnmi)" pattern follows the localized description, which gives a filter such
    // as "<description> (*.dlnmi)".
    install_filter_ = GetLocalString("main", 46) + " (*.dlnmi)";
    TrayIcon->setToolTip(Local("main", 0));
}

void Tmm_MainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system, such as an un-minimise. Only shows made by
    // the program, for example ShowMain or the tray restore, refresh the list.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void Tmm_MainFrm::FormShow() {
    flow_.RefreshModList();
}

void Tmm_MainFrm::closeEvent(QCloseEvent* event) {
    formclosequery();
    // The close is always accepted; what exiting does is left to MainExitExecute.
    event->accept();
}

void Tmm_MainFrm::formclosequery() {
    flow_.MainExitExecute();
}

bool Tmm_MainFrm::event(QEvent* event) {
    // Hovered actions send StatusTip events. Consuming them here routes the tip into StatusBarText
    // instead of the status bar's own message area.
    if (event->type() == QEvent::StatusTip) {
        applicationpropertieshint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void Tmm_MainFrm::applicationpropertieshint(const QString& hint) {
    // An empty tip, sent when the pointer leaves an item, puts the idle text back.
    StatusBarText->setText(hint.isEmpty() ? Q(GetMessageString(47)) : hint);
}

void Tmm_MainFrm::MainMinimizeMClick() {
    if (!TrayAvailable()) {
        // Hidden without a tray icon the window could not be reached again.
        showMinimized();
        return;
    }
    // The window is hidden and the tray icon shown; tcmRestoreProgramClick undoes both.
    hide();
    TrayIcon->show();
}

void Tmm_MainFrm::tcmRestoreProgramClick() {
    show();
    TrayIcon->hide();
}

void Tmm_MainFrm::ListSearchExecute() {
    QApplication::beep();
    SearchPanel->show();
    // Focus goes to the word field, so the user can type at once and press Enter to search.
    SearchWord->setFocus();
}

void Tmm_MainFrm::SearchPanelCloseBtnClick() {
    SearchPanel->hide();
}

void Tmm_MainFrm::SearchPanelSearchBtnClick() {
    // The text is passed as UTF-8. The indexes follow the item order set in ApplyLanguage: 0 to 2
    // for the search target and 0 to 1 for the action on a match.
    flow_.SearchPanelSearch(SearchWord->text().toStdString(), SearchOnGroup->ItemIndex(),
                            SearchFoundActionsGroup->ItemIndex());
}

void Tmm_MainFrm::qs_SearchBtnClick() {
    // Quick search passes only the word; the target and action choices of the panel are not used.
    flow_.QuickSearch(qs_SearchWord->text().toStdString());
}

template <class Dialog> void Tmm_MainFrm::ShowModally(Dialog& dialog) {
    dialog.setWindowModality(Qt::ApplicationModal);
    // exec blocks until the dialog closes, and the application-wide modality blocks every other
    // window meanwhile.
    dialog.exec();
}

void Tmm_MainFrm::HelpAboutExecute() {
    ShowModally(*windows_.AboutBox);
}

void Tmm_MainFrm::helpversionsexecute() {
    ShowModally(*windows_.VersionFrm);
}

void Tmm_MainFrm::mainsettingsexecute() {
    ShowModally(*windows_.SettingsFrm);
}

void Tmm_MainFrm::ToolsManageExecute() {
    ShowModally(*windows_.UtilsManager);
    // The list is rebuilt after the manager dialog closes, since the tools may have changed there.
    BuildToolsMenu();
}

void Tmm_MainFrm::ShowModList(const std::vector<ModRow>& rows) {
    // The model takes the whole new row list in place of the old one.
    model_.SetRows(rows);
}

int Tmm_MainFrm::SelectedRow() const {
    const QModelIndexList rows = SkinsList->selectionModel()->selectedRows();
    // Single selection means at most one row; -1 stands for no selection.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void Tmm_MainFrm::SelectRow(int row) {
    const QModelIndex index = model_.index(row, 0);
    // ClearAndSelect with Rows selects the whole row and makes it current, replacing any earlier
    // selection.
    SkinsList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    SkinsList->scrollTo(index);
    SkinsList->setFocus();
}

void Tmm_MainFrm::FocusList() {
    SkinsList->setFocus();
}

std::optional<std::string> Tmm_MainFrm::AskPackageFile() {
    if (InstallDialog) {
        // When set, the hook answers instead of the file dialog.
        return InstallDialog();
    }
    QFileDialog dialog(this, Q(install_title_), QString(), Q(install_filter_));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix("dlnmi");
    // Both cancelling and an empty selection give nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> Tmm_MainFrm::AskExportFile() {
    if (ExportsDialog) {
        return ExportsDialog();
    }
    // The save dialog has no title and only an HTML filter; the default suffix adds .html when the
    // user types none.
    QFileDialog dialog(this, QString(), QString(), "HTML (*.html)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("html");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

void Tmm_MainFrm::HideMain() {
    hide();
    // Processing events lets the hide take effect before the caller goes on with its next step.
    QApplication::processEvents();
}

void Tmm_MainFrm::ShowMain() {
    show();
}

void Tmm_MainFrm::ShowModInfo(const ModInfoTexts& texts) {
    windows_.AboutModBox->ShowModInfo(texts);
}

void Tmm_MainFrm::OpenDocument(const std::string& path) {
    // The file opens in whatever program the desktop links to its type.
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

std::optional<std::string> Tmm_MainFrm::AskGameFolder(const std::string& title) {
    // Unattended runs show no dialog: the question counts as cancelled.
    if (UnusedUnattendedAnswers()) {
        return std::nullopt;
    }
    // The dialog has no parent; cancelling returns an empty string, which becomes nullopt.
    QString folder = QFileDialog::getExistingDirectory(nullptr, Q(title));
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder.toStdString();
}

void Tmm_MainFrm::Terminate() {
    // quit ends the application's event loop.
    QCoreApplication::quit();
}

} // namespace dln::manager
