// Renders every manager window offscreen in both languages (and the main
// window in both styles) to build/screenshots/, and checks that the tool
// bars hold every button and the texts fit their controls.

#include "common/ini_file.h"
#include "manager/about_box.h"
#include "manager/aboutmod_box.h"
#include "manager/logo_form.h"
#include "manager/manager_fixture.h"
#include "manager/mm_mainform.h"
#include "manager/settings_form.h"
#include "manager/utilsaeform.h"
#include "manager/utilsmanagerform.h"
#include "manager/versionform.h"
#include "manager/windows.h"
#include "testkit/recording_presenter.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// Files land in a screenshots folder under the build directory fixed at compile time; the trailing
// slash lets callers append a bare file name, and the test creates the folder before the first
// Save.
std::string ShotFolder() {
    return std::string(DLN_BINARY_DIR) + "/screenshots/";
}

// Writes a PNG named after the window, its style and its language. An ASSERT here returns only
// from this helper, so a failed shot is reported and the test goes on with the next window.
void Save(QWidget& widget, const std::string& name) {
    // Pending show and layout events are handled first, so the grab sees the final geometry and
    // not the one from before the last change.
    QApplication::processEvents();
    const QPixmap shot = widget.grab();
    ASSERT_FALSE(shot.isNull()) << name;
    ASSERT_TRUE(shot.save(QString::fromStdString(ShotFolder() + name + ".png"), "PNG")) << name;
}

// A widget whose text needs more room than it got is cut off on screen.
void ExpectFits(const QWidget* widget, const std::string& what) {
    // A hidden widget has no on-screen width to judge, so it passes unchecked; for example, search
    // panel parts are only checked after the search action has shown them.
    if (widget->isVisible()) {
        EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << what;
    }
}

// Every label, button and check box of a page gets the room its text asks for
// (a word-wrapped label: the height for its width).
void ExpectTextsFit(QWidget* page, const std::string& what) {
    // findChildren searches the whole tree by default, so controls inside group boxes on the page
    // are checked too. Widgets of other kinds, such as edits and lists, are left alone.
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisible()) {
            continue;
        }
        // A word-wrapped label can shrink sideways by breaking onto more lines, so only its height
        // is held against the height its text needs at its current width.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << what << ": " << label->text().toStdString();
        } else if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
            // Other labels and every kind of button (push, radio, check, tool) must get their full
            // minimum hint in both directions. The failure message names the control and its text,
            // so the control that is too small can be found in either language.
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width())
                << what << ": " << widget->objectName().toStdString()
                << (qobject_cast<QAbstractButton*>(widget)
                        ? qobject_cast<QAbstractButton*>(widget)->text().toStdString()
                        : qobject_cast<QLabel*>(widget)->text().toStdString());
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << what;
        }
    }
}

// Tabs that do not fit are cut short or scrolled out of sight.
void ExpectTabsFit(QTabWidget* pages) {
    QTabBar* bar = pages->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = bar->tabText(i);
        // A tab is only required to be as wide as its caption's advance, without padding. The
        // second check catches a tab that lies partly outside the bar, which happens when the bar
        // scrolls its tabs.
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(text))
            << text.toStdString();
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << text.toStdString();
    }
}

// An overflowing Qt tool bar hides the buttons it cannot fit and offers them in its extension
// menu, so a hidden button for an action means that action dropped out of sight.
void ExpectToolBarHoldsEverything(QToolBar* bar, const std::string& what) {
    for (QAction* action : bar->actions()) {
        // Separators are skipped because they are not buttons. Actions for which the bar returns
        // no widget are skipped as well.
        if (QWidget* button = bar->widgetForAction(action); button && !action->isSeparator()) {
            EXPECT_TRUE(button->isVisible())
                << what << ": " << action->text().toStdString() << " moved out of the tool bar";
        }
    }
}

// The test runs four passes (two languages times two styles) with fresh windows each time. The
// splash, the dialogs and the settings pages are shot only in the modern pass, once per language,
// while the main window and its menus are shot in all four.
TEST(Screenshots, EveryWindowInBothLanguagesAndStyles) {
    EnsureApplication();
    Sandbox box;
    box.InstallPrograms({"dln_hub"});
    RecordingPresenter presenter;
    fs::create_directories(ShotFolder());
    // Three records: one with every field filled for the mod information dialog, one plain, and
    // one that cannot be removed.
    WriteRecord(box, {.id = "HeavyTruck",
                      .name = "Heavy Truck",
                      .author = "Dustline modders",
                      .comments = "A sample mod: a new truck texture and horn.",
                      .support_url = "https://mods.example.org/heavy-truck",
                      .update_url = "https://mods.example.org/heavy-truck/updates",
                      .license_file = "Docs\\HeavyTruck\\license.txt",
                      .readme_file = "Docs\\HeavyTruck\\readme.txt"});
    WriteRecord(box, {.id = "WinterRoads",
                      .name = "Winter roads",
                      .author = "Snowplough team",
                      .comments = "Snow on every road of the northern map."});
    WriteRecord(box, {.id = "CabLights",
                      .name = "Cab lights",
                      .author = "Ann",
                      .comments = "Warm light in the cab at night.",
                      .uninstallable = false});
    for (const char* language : {"russian", "english"}) {
        for (const char* style : {"modern", "classic"}) {
            SCOPED_TRACE(std::string(language) + " " + style);
            // The settings are written before the windows are built, so each new ManagerWindows
            // starts in this pass's language and style.
            IniFile settings(box.manager() + "settings.ini");
            settings.WriteString("general", "language", language);
            settings.WriteString("interface", "modernstyle",
                                 style == std::string("modern") ? "1" : "0");
            // These windows are destroyed at the end of each pass, including the classic pass that
            // leaves early through the continue below.
            manager::ManagerWindows windows;
            const std::string suffix = std::string("_") + style + "_" + language;
            if (style == std::string("modern")) {
                windows.LogoFrm->show();
                Save(*windows.LogoFrm, std::string("splash_") + language);
            }
            // Two ticks of the splash timer are run by hand instead of waiting for it; after them
            // the main window must already be visible.
            windows.LogoFrm->waittimertimer();
            windows.LogoFrm->waittimertimer();
            manager::Tmm_MainFrm& main = *windows.mm_MainFrm;
            ASSERT_TRUE(main.isVisible());
            // The first row is selected so the shot shows a highlighted mod.
            main.SkinsList->selectRow(0);
            Save(main, "main" + suffix);
            ExpectToolBarHoldsEverything(main.ToolBar, "ToolBar");
            // Opening the search panel can take room from the tool bar, so the bar is checked
            // again with the panel beside it.
            main.ListSearch->trigger();
            Save(main, "main_search" + suffix);
            ExpectFits(main.SearchPanelSearchBtn, "SearchPanelSearchBtn");
            ExpectFits(main.SearchPanelHearderCaption, "SearchPanelHearder");
            ExpectFits(main.qs_Label, "qs_Label");
            ExpectToolBarHoldsEverything(main.ToolBar, "ToolBar beside the search panel");
            // Each style has its own menus: MainMenuMS with the submenu MainMM in the modern
            // style, and MainMC with HelpMC in the classic one. Each menu is hidden after its
            // shot, so the next popup does not stack on it.
            QMenu* menu = main.ModernStyle() ? main.MainMenuMS : main.MainMC;
            menu->popup(main.mapToGlobal(QPoint(0, 0)));
            Save(*menu, "menu" + suffix);
            menu->hide();
            QMenu* sub = main.ModernStyle() ? main.MainMM : main.HelpMC;
            sub->popup(main.mapToGlobal(QPoint(0, 0)));
            Save(*sub, "submenu" + suffix);
            sub->hide();
            main.hide();
            if (style != std::string("modern")) {
                continue;
            }
            // The mod information as the flow fills it, then the other dialogs.
            FakeView view;
            // The mod information dialog is filled from the one info that the flow hands its view,
            // so the shot shows what ShowModInfo delivers and not data made up by the test.
            manager::ManagerFlow flow(view);
            flow.ShowModInfo("HeavyTruck");
            ASSERT_EQ(view.infos.size(), 1u);
            windows.AboutModBox->Fill(view.infos[0]);
            const std::vector<std::pair<QWidget*, std::string>> dialogs = {
                {windows.AboutModBox.get(), "aboutmod_box"},
                {windows.AboutBox.get(), "about_box"},
                {windows.VersionFrm.get(), "versionform"},
                {windows.UtilsManager.get(), "utilsmanagerform"},
                {windows.UtilsAEFrm.get(), "utilsaeform"},
            };
            for (const auto& [dialog, name] : dialogs) {
                dialog->show();
                // At the rate the comment below gives (200 ticks for twenty seconds), each tick is
                // a tenth of a second. So the 900 ticks before the end shot are ninety seconds of
                // scrolling, and FormShow restarts the credits before the second run.
                if (dialog == windows.AboutBox.get()) {
                    // The credits' last lines, then twenty seconds of scrolling
                    // from the start, which bring the first ones into sight.
                    for (int tick = 0; tick < 900; ++tick) {
                        windows.AboutBox->ShowTimerTimer();
                    }
                    Save(*dialog, name + "_end_" + language);
                    windows.AboutBox->FormShow();
                    for (int tick = 0; tick < 200; ++tick) {
                        windows.AboutBox->ShowTimerTimer();
                    }
                }
                Save(*dialog, name + "_" + language);
                dialog->hide();
            }
            // The settings dialog, page by page.
            manager::TSettingsFrm& settings_form = *windows.SettingsFrm;
            settings_form.show();
            // Each page is checked while it is the current one. The widgets of the other pages are
            // not visible then and would all be skipped.
            for (int page = 0; page < settings_form.SettingsPages->count(); ++page) {
                settings_form.SettingsPages->setCurrentIndex(page);
                Save(settings_form, "settings_form_" + std::to_string(page + 1) + "_" + language);
                ExpectTextsFit(settings_form.SettingsPages->widget(page),
                               "settings page " + std::to_string(page + 1));
            }
            ExpectTabsFit(settings_form.SettingsPages);
            ExpectFits(settings_form.WarningLbl, "WarningLbl");
            ExpectFits(settings_form.CloseBtn, "CloseBtn");
            settings_form.hide();
            for (QLabel* label : windows.AboutModBox->findChildren<QLabel*>()) {
                // Only labels that do not wrap are measured by width, since a wrapped label can
                // always break its text onto more lines.
                if (!label->wordWrap()) {
                    ExpectFits(label, label->text().toStdString());
                }
            }
        }
    }
}

} // namespace
} // namespace dln::test
