// The manager's windows in an offscreen application: start-up in both styles,
// the tray round trip, the status-bar hints, the shortcuts and the language pass.

#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "manager/aboutmod_box.h"
#include "manager/logo_form.h"
#include "manager/manager_fixture.h"
#include "manager/mm_mainform.h"
#include "manager/radio_group.h"
#include "manager/settings_form.h"
#include "manager/versionform.h"
#include "manager/windows.h"
#include "testkit/recording_presenter.h"
#include "ui/image_button.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using manager::ManagerWindows;

// Converts a QString so the EXPECT_EQ lines can compare it with std::string values.
std::string Text(const QString& text) {
    return text.toStdString();
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        box.InstallPrograms({});
        // Removing the cache lets the start-up test check that starting the windows recreates it.
        fs::remove_all(box.manager() + "cashe");
    }
    // Set writes one key into the manager's settings.ini; the tests call it before creating the
    // windows.
    void Set(const char* section, const char* key, const char* value) {
        IniFile(box.manager() + "settings.ini").WriteString(section, key, value);
    }
    // Creates the windows and runs the splash's two ticks.
    std::unique_ptr<ManagerWindows> Start() {
        auto windows = std::make_unique<ManagerWindows>();
        windows->LogoFrm->show();
        // The splash needs two ticks: after the first, the main window is still hidden; after the
        // second, the start-up test expects it shown and the splash hidden.
        windows->LogoFrm->waittimertimer();
        EXPECT_FALSE(windows->mm_MainFrm->isVisible()) << "the first tick changes nothing";
        EXPECT_TRUE(windows->LogoFrm->isVisible());
        windows->LogoFrm->waittimertimer();
        return windows;
    }

    Sandbox box;
    RecordingPresenter presenter;
};

TEST_F(MainWindowTest, StartUpInBothStylesWithAndWithoutSettings) {
    struct Case {
        const char* what;
        std::vector<std::array<const char*, 3>> settings;
        bool modern, tray_button, quick_search;
    } cases[] = {
        {"no settings file", {}, true, true, true},
        {"modern without tray button or quick search",
         {{"interface", "showminimuzetotray", "0"}, {"quicksearch", "enabled", "0"}},
         true,
         false,
         false},
        {"classic whatever the modern-only keys say",
         {{"interface", "modernstyle", "0"},
          {"interface", "showminimuzetotray", "1"},
          {"quicksearch", "enabled", "1"}},
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // settings.ini is deleted so each case runs with only its own keys; "no settings file"
        // runs with none.
        fs::remove(box.manager() + "settings.ini");
        for (const auto& [section, key, value] : c.settings) {
            Set(section, key, value);
        }
        // Record A is written in every case, and the list still shows one row, as rowCount
        // expects.
        WriteRecord(box, {.id = "A", .name = "Alpha"});
        auto windows = Start();
        manager::Tmm_MainFrm& main = *windows->mm_MainFrm;
        EXPECT_TRUE(main.isVisible());
        EXPECT_FALSE(windows->LogoFrm->isVisible());
        EXPECT_TRUE(fs::is_directory(box.manager() + "cashe"));
        // Both windows open at fixed sizes whatever the style or settings.
        EXPECT_EQ(main.size(), QSize(919, 508));
        EXPECT_EQ(windows->LogoFrm->size(), QSize(598, 186));
        EXPECT_EQ(Text(main.windowTitle()), GetLocalString("main", 0));
        EXPECT_EQ(main.MainMenuMSBar->isVisible(), c.modern);
        // In classic style the window's menu bar is MainMenuCS; in modern style MainMenuCS is not
        // the menu bar and MainMenuMSBar shows instead.
        EXPECT_EQ(main.menuBar() == main.MainMenuCS, !c.modern);
        EXPECT_EQ(main.MainMinimizeM->isVisible(), c.tray_button);
        EXPECT_EQ(main.qs_SearchWord->isVisible(), c.quick_search);
        EXPECT_EQ(main.qs_Label->isVisible(), c.quick_search);
        EXPECT_TRUE(main.ToolBar->isVisible());
        EXPECT_FALSE(main.SearchPanel->isVisible());
        EXPECT_FALSE(main.TrayIcon->isVisible());
        EXPECT_EQ(main.ListModel().rowCount(), 1);
        // The first column numbers the rows from 1.
        EXPECT_EQ(Text(main.ListModel().data(main.ListModel().index(0, 0)).toString()), "1");
        EXPECT_EQ(Text(main.ListModel().data(main.ListModel().index(0, 1)).toString()), "Alpha");
        EXPECT_EQ(Text(main.ListModel().headerData(0, Qt::Horizontal).toString()), "#");
        EXPECT_EQ(Text(main.ListModel().headerData(1, Qt::Horizontal).toString()),
                  GetLocalString("main", 21));
        // The status bar starts with message 47, the text shown when no hint is active.
        EXPECT_EQ(Text(main.StatusBarText->text()), GetMessageString(47));
        main.hide();
    }
}

TEST_F(MainWindowTest, SplashTicksAtTheLoadTimeWaitInterval) {
    Set("general", "loadtimewait", "20");
    ManagerWindows windows;
    // The splash timer's interval is the loadtimewait setting in milliseconds.
    EXPECT_EQ(windows.LogoFrm->WaitTimer->interval(), 20);
    EXPECT_EQ(Text(windows.LogoFrm->VersionLbl->text()),
              Format(GetLocalString("aboutfrm", 1), {std::string()}));
    windows.LogoFrm->show();
    // The single-shot guard bounds the wait to five seconds. The loop ends when the main window
    // shows or the guard expires.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(5000);
    while (!windows.mm_MainFrm->isVisible() && guard.isActive()) {
        // Events are processed for up to 50 ms at a time, so the splash's real timer can fire its
        // ticks.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(windows.mm_MainFrm->isVisible());
    // The splash stops its timer after exactly two ticks.
    EXPECT_EQ(windows.LogoFrm->Ticks(), 2);
    EXPECT_FALSE(windows.LogoFrm->WaitTimer->isActive());
    windows.mm_MainFrm->hide();
}

TEST_F(MainWindowTest, TrayRoundTripRereadsTheRecords) {
    auto windows = Start();
    manager::Tmm_MainFrm& main = *windows->mm_MainFrm;
    // Replacing TrayAvailable keeps the test independent of whether the offscreen platform has a
    // system tray.
    main.TrayAvailable = [] { return true; };
    EXPECT_EQ(main.ListModel().rowCount(), 0);
    // With a tray, minimising hides the main window and shows the tray icon.
    main.MainMinimizeM->click();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(main.TrayIcon->isVisible());
    // Installed meanwhile through the shell bridge.
    WriteRecord(box, {.id = "B", .name = "Beta"});
    // Restoring from the tray rereads the records, so Beta, written while hidden, appears as the
    // one row.
    main.tcmRestoreProgram->trigger();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.TrayIcon->isVisible());
    EXPECT_EQ(main.ListModel().rowCount(), 1);
    EXPECT_EQ(main.TrayCM->actions().back(), main.MainExit);

    // Without a tray the window is minimised instead of vanishing.
    main.TrayAvailable = [] { return false; };
    // Without a tray the window stays visible and no icon appears.
    main.MainMinimizeMClick();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.TrayIcon->isVisible());
    main.hide();
}

TEST_F(MainWindowTest, ActionsCarryTheirShortcutsAndHints) {
    auto windows = Start();
    manager::Tmm_MainFrm& main = *windows->mm_MainFrm;
    struct Case {
        QAction* action;
        QString shortcuts;
        // caption and hint are indices into the "main" section of the local strings.
        int caption, hint;
    } cases[] = {
        {main.MainSetup, "Ctrl+Return, Ctrl+Enter", 1, 2},
        {main.MainUninstall, "Ctrl+Shift+Return, Ctrl+Shift+Enter", 3, 4},
        {main.MainAboutPackage, "Ctrl+Q", 5, 6},
        {main.MainCUShortCut, "Ctrl+L", 51, 52},
        {main.MainSettings, "Ctrl+P", 9, 10},
        {main.MainExit, "Alt+F4, Ctrl+E", 11, 12},
        {main.ListUpdate, "F5", 7, 8},
        {main.ListSave, "", 25, 26},
        {main.ListSearch, "Ctrl+F, F3", 32, 33},
        {main.ToolsManage, "", 48, 49},
        {main.HelpContents, "Ctrl+F1", 13, 14},
        {main.HelpVersions, "", 27, 28},
        {main.HelpAbout, "Ctrl+A", 15, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.action->objectName()));
        QStringList keys;
        // Shortcuts are joined with ", " in their order; an empty string means the action has
        // none.
        for (const QKeySequence& k : c.action->shortcuts()) {
            keys << k.toString();
        }
        EXPECT_EQ(keys.join(", "), c.shortcuts);
        EXPECT_EQ(Text(c.action->text()), GetLocalString("main", c.caption));
        EXPECT_EQ(Text(c.action->statusTip()), GetLocalString("main", c.hint));
        // Each action also belongs to the main window itself, not only to a menu or tool bar.
        EXPECT_TRUE(main.actions().contains(c.action));
    }
    EXPECT_EQ(Text(main.HelpUpdate->text()), GetLocalString("main", 47));
    // The list's popup menu holds these three actions in this order.
    EXPECT_EQ(main.PopupMenu->actions(),
              (QList<QAction*>{main.MainUninstall, main.MainCUShortCut, main.MainAboutPackage}));

    // The status bar shows the long hint, or "Ready" when there is none.
    QStatusTipEvent tip(QString::fromStdString(GetLocalString("main", 2)));
    // sendEvent delivers the tip at once, so the label can be checked on the next line.
    QApplication::sendEvent(&main, &tip);
    EXPECT_EQ(Text(main.StatusBarText->text()), GetLocalString("main", 2));
    // An empty tip puts the status bar back to message 47.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(&main, &none);
    EXPECT_EQ(Text(main.StatusBarText->text()), GetMessageString(47));
    main.hide();
}

TEST_F(MainWindowTest, SearchPanelAndQuickSearchSelectTheLastMatch) {
    WriteRecord(box, {.id = "A", .name = "Truck one"});
    WriteRecord(box, {.id = "B", .name = "Truck two"});
    auto windows = Start();
    manager::Tmm_MainFrm& main = *windows->mm_MainFrm;
    main.ListSearch->trigger();
    EXPECT_TRUE(main.SearchPanel->isVisible());
    main.SearchWord->setText("truck");
    main.SearchPanelSearchBtn->click();
    // Both records match "truck". FindModRow searching from row 0 gives the row the search button
    // must select.
    const int last = manager::FindModRow(main.Flow().Rows(), "truck", 0);
    EXPECT_EQ(main.SelectedRow(), last);
    main.SearchPanelCloseBtn->click();
    EXPECT_FALSE(main.SearchPanel->isVisible());

    // The selection is cleared so the quick search must select the row itself. Upper-case "TRUCK"
    // must still match.
    main.SkinsList->clearSelection();
    main.qs_SearchWord->setText("TRUCK");
    main.qs_SearchBtn->click();
    EXPECT_EQ(main.SelectedRow(), last);
    main.hide();
}

TEST_F(MainWindowTest, ModInformationDialogShowsOneModAtATime) {
    WriteRecord(
        box, {.id = "A", .name = "Alpha", .comments = "About alpha", .readme_file = "readme.txt"});
    WriteRecord(box, {.id = "B", .name = "Beta", .comments = "About beta", .uninstallable = false});
    auto windows = Start();
    manager::TAboutModBox& dialog = *windows->AboutModBox;
    EXPECT_EQ(dialog.size(), QSize(434, 510));
    for (const char* id : {"A", "B"}) {
        // The zero-delay timer clicks Ok once events run while the dialog is open. The test
        // expects ShowModInfo to return with the dialog closed each time.
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.OkBtn->click(); });
        windows->mm_MainFrm->Flow().ShowModInfo(id);
        EXPECT_FALSE(dialog.isVisible());
    }
    // After both mods, the dialog shows only Beta. Alpha's readme file is cleared, and a mod that
    // cannot be uninstalled shows an unchecked, disabled box.
    EXPECT_EQ(Text(dialog.ModNameLbl->text()), "Beta");
    EXPECT_EQ(Text(dialog.CommentsBox->toPlainText()), "About beta");
    EXPECT_EQ(Text(dialog.ModReadmeFile->text()), "");
    EXPECT_FALSE(dialog.ModIsUninstable->isChecked());
    EXPECT_FALSE(dialog.ModIsUninstable->isEnabled());
    windows->mm_MainFrm->hide();
}

TEST_F(MainWindowTest, ApplyLanguageAfterALanguageChange) {
    auto windows = Start();
    manager::Tmm_MainFrm& main = *windows->mm_MainFrm;
    const std::string russian = Text(main.MainSetup->text());
    // Non-default radio indices are chosen so the language pass can be seen resetting both groups
    // to 0.
    main.SearchOnGroup->SetItemIndex(2);
    main.SearchFoundActionsGroup->SetItemIndex(1);
    // The language setting is changed first; ApplyLanguage then renders every window in English.
    Set("general", "language", "english");
    manager::ApplyLanguage(*windows);
    EXPECT_EQ(Text(main.MainSetup->text()), "Install Mod...");
    EXPECT_NE(Text(main.MainSetup->text()), russian);
    EXPECT_EQ(Text(main.windowTitle()), "Dustline Mod Manager");
    EXPECT_EQ(Text(main.MainMM->title()), "File");
    // Both menus, MainMM and MainMC, are titled "File" in English.
    EXPECT_EQ(Text(main.MainMC->title()), "File");
    EXPECT_EQ(Text(main.SearchPanelSearchBtn->text()), "Find");
    EXPECT_EQ(main.SearchOnGroup->Count(), 3);
    EXPECT_EQ(main.SearchOnGroup->ItemIndex(), 0);
    EXPECT_EQ(main.SearchFoundActionsGroup->ItemIndex(), 0);
    EXPECT_EQ(Text(main.ListModel().headerData(4, Qt::Horizontal).toString()), "Description");
    // The window shows the very headings the HTML export writes.
    const std::vector<std::string> headings = manager::ModListHeadings();
    ASSERT_EQ(headings.size(), 5u);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(Text(main.ListModel().headerData(column, Qt::Horizontal).toString()),
                  headings[static_cast<std::size_t>(column)]);
    }
    EXPECT_EQ(Text(windows->VersionFrm->windowTitle()), "File Versions");
    EXPECT_EQ(Text(windows->SettingsFrm->windowTitle()), "Settings");
    EXPECT_EQ(ApplicationTitle(), "Dustline Mod Manager");
    main.hide();
}

TEST_F(MainWindowTest, ToolsMenuListsTheRegisteredTools) {
    // tools.ini is written before the windows start. The Tools menu lists each section's
    // displayname in file order.
    IniFile tools(box.manager() + "tools.ini");
    tools.WriteString("cfgEdit", "displayname", "Config editor");
    tools.WriteString("cfgEdit", "path", "$mmp$utils/cfgedit");
    tools.WriteString("Notes", "displayname", "Release notes");
    tools.WriteString("Notes", "path", "$gp$readme.txt");
    auto windows = Start();
    manager::Tmm_MainFrm& main = *windows->mm_MainFrm;
    QStringList captions;
    for (QAction* a : main.ToolsMenu->actions()) {
        captions << a->text();
    }
    EXPECT_EQ(captions, (QStringList{"Config editor", "Release notes"}));
    EXPECT_EQ(main.ToolsManageTB->menu(), main.ToolsMenu);
    main.hide();
}

TEST_F(MainWindowTest, ExitEndsThroughTheCacheAndTheApplication) {
    auto windows = Start();
    // A stale file in the cache must be gone both after closing the main window and after
    // triggering Exit.
    WriteFile(box.manager() + "cashe/prm_old.mup", "x");
    windows->mm_MainFrm->close();
    EXPECT_TRUE(ListDir(box.manager() + "cashe").empty());
    WriteFile(box.manager() + "cashe/prm_old.mup", "x");
    windows->mm_MainFrm->MainExit->trigger();
    EXPECT_TRUE(ListDir(box.manager() + "cashe").empty());
}

TEST(ImageButton, ShowsItsStateAndSurvivesMissingPictures) {
    EnsureApplication();
    ui::TImageButton button;
    // LoadPictures reports false when the picture files are missing. The button must still paint
    // and follow setDown.
    EXPECT_FALSE(button.LoadPictures("/nonexistent/a.png", "/nonexistent/b.png", "/none/c.png"));
    button.resize(33, 33);
    EXPECT_FALSE(button.grab().isNull());
    EXPECT_EQ(button.CurrentState(), ui::TImageButton::State::Normal);
    button.setDown(true);
    EXPECT_EQ(button.CurrentState(), ui::TImageButton::State::Down);
}

} // namespace
} // namespace dln::test
