// The settings dialog: the flow against a real settings file and language
// folder (what the first opening writes, what each change writes, the language
// list and its application), and the window driven through its controls.

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/settings.h"
#include "manager/manager_fixture.h"
#include "manager/mm_mainform.h"
#include "manager/radio_group.h"
#include "manager/settings_flow.h"
#include "manager/settings_form.h"
#include "manager/windows.h"
#include "testkit/recording_presenter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using manager::LanguageRow;
using manager::SettingsControls;
using manager::SettingsFlow;

// Stands in for the settings window. Calls that act on the view go into events in the order they
// come, selected plays the language row the user picked (-1 for none), and update_typed plays the
// update fields as the user typed them.
class FakeSettingsView : public manager::SettingsView {
public:
    void ShowFirstPage() override { events.push_back("first page"); }
    void ShowLanguages(const std::vector<LanguageRow>& rows) override { languages = rows; }
    int SelectedLanguage() const override { return selected; }
    void ShowControls(const SettingsControls& controls) override { shown = controls; }
    void ShowUpdateFields(const settings::UpdateSettings& fields) override {
        update_shown = fields;
    }
    settings::UpdateSettings UpdateFields() const override { return update_typed; }
    void RefreshModList() override { events.push_back("refresh"); }
    void ApplyLanguageToAllWindows() override {
        // The language name is read at the time of the call, so the event shows the language
        // already in effect when the flow asks the windows to relabel.
        events.push_back("apply language " + GetLanguageName());
    }

    std::vector<std::string> events;
    std::vector<LanguageRow> languages;
    int selected = -1;
    SettingsControls shown;
    settings::UpdateSettings update_shown, update_typed;
};

// Every key the dialog writes, "-" where the file has none.
using Keys = std::map<std::string, std::string>;
// The twelve keys that Written reads. kNothing lists the same twelve keys, so Written() equals
// kNothing exactly when none of them is in the file.
const char* const kKeys[][2] = {
    {"general", "shownotuninstables"},
    {"general", "language"},
    {"general", "loadtimewait"},
    {"interface", "modernstyle"},
    {"interface", "showminimuzetotray"},
    {"quicksearch", "enabled"},
    {"quicksearch", "searchon"},
    {"quicksearch", "searchfoundaction"},
    {"update", "server"},
    {"update", "versionfile"},
    {"update", "newversionpatchname"},
    {"update", "patchinstallerupdatename"},
};

class SettingsFlowTest : public ::testing::Test {
protected:
    void SetUp() override { box.InstallPrograms({}); }

    // The file is read again on each call, so the result shows what the flow has put on disk. When
    // the file is missing, each of the twelve entries is "-".
    Keys Written() const {
        Keys keys;
        const IniFile file(SettingsFilePath());
        for (const auto& [section, key] : kKeys) {
            keys[std::string(section) + "." + key] = file.ReadString(section, key, "-");
        }
        return keys;
    }
    void WriteSettings(const std::string& text) const { WriteFile(SettingsFilePath(), text); }

    Sandbox box;
    RecordingPresenter presenter;
    FakeSettingsView view;
    // Members are built in the order they are declared, so view exists before flow keeps its
    // reference to it.
    SettingsFlow flow{view};
};

// Takes kNothing (or any map) by value and overrides only the given keys; every other key keeps
// its "-".
Keys With(Keys keys, const Keys& changes) {
    for (const auto& [key, value] : changes) {
        keys[key] = value;
    }
    return keys;
}

const Keys kNothing = {
    {"general.shownotuninstables", "-"},
    {"general.language", "-"},
    {"general.loadtimewait", "-"},
    {"interface.modernstyle", "-"},
    {"interface.showminimuzetotray", "-"},
    {"quicksearch.enabled", "-"},
    {"quicksearch.searchon", "-"},
    {"quicksearch.searchfoundaction", "-"},
    {"update.server", "-"},
    {"update.versionfile", "-"},
    {"update.newversionpatchname", "-"},
    {"update.patchinstallerupdatename", "-"},
};

TEST_F(SettingsFlowTest, FirstOpeningWritesWhatItsFillChanges) {
    struct Case {
        std::string name;
        std::string settings; // "" : no settings file
        Keys after;
        bool list_refreshed;
        SettingsControls controls;
    };
    // The first case shows which keys a first opening writes when none exist: shownotuninstables
    // 0, tray button 1, quick search on, and both search choices at 0. The third case shows that
    // an unreadable action ("x") is rewritten as 0, while the interval 250 and the search choice 7
    // stay as the file had them.
    const std::vector<Case> cases = {
        {"no settings file",
         "",
         With(kNothing, {{"general.shownotuninstables", "0"},
                         {"interface.showminimuzetotray", "1"},
                         {"quicksearch.enabled", "1"},
                         {"quicksearch.searchon", "0"},
                         {"quicksearch.searchfoundaction", "0"}}),
         true,
         {true, true, true, true, 0, 0, 0}},
        {"every key set",
         "[general]\r\nshownotuninstables=1\r\nloadtimewait=500\r\n[interface]\r\n"
         "modernstyle=0\r\nshowminimuzetotray=0\r\n[quicksearch]\r\nenabled=0\r\n"
         "searchon=2\r\nsearchfoundaction=1\r\n[update]\r\nserver=http://u.example/\r\n",
         With(kNothing, {{"general.shownotuninstables", "1"},
                         {"general.loadtimewait", "500"},
                         {"interface.modernstyle", "0"},
                         {"interface.showminimuzetotray", "0"},
                         {"quicksearch.enabled", "0"},
                         {"quicksearch.searchon", "2"},
                         {"quicksearch.searchfoundaction", "1"},
                         {"update.server", "http://u.example/"}}),
         false,
         {false, false, false, false, 2, 1, 1}},
        // No load choice stands for 250 ms: none is chosen and the value stays.
        {"an interval of its own",
         "[general]\r\nloadtimewait=250\r\nshownotuninstables=0\r\n[quicksearch]\r\n"
         "searchon=7\r\nsearchfoundaction=x\r\n",
         With(kNothing, {{"general.shownotuninstables", "0"},
                         {"general.loadtimewait", "250"},
                         {"interface.showminimuzetotray", "1"},
                         {"quicksearch.enabled", "1"},
                         {"quicksearch.searchon", "7"},
                         {"quicksearch.searchfoundaction", "0"}}),
         true,
         {true, true, true, true, -1, 0, -1}},
    };
    // Each case gets a new view and flow, because the next test shows that a flow keeps its
    // control states between openings; a new flow makes each case a true first opening.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first so that keys written by the previous case do not show up in
        // this case's Written().
        fs::remove(SettingsFilePath());
        if (!c.settings.empty()) {
            WriteSettings(c.settings);
        }
        FakeSettingsView fresh_view;
        SettingsFlow fresh{fresh_view};
        fresh.FormShow();
        EXPECT_EQ(Written(), c.after);
        EXPECT_EQ(std::count(fresh_view.events.begin(), fresh_view.events.end(), "refresh"),
                  c.list_refreshed ? 1 : 0);
        // Returning to the first page comes before any refresh of the mod list.
        EXPECT_EQ(fresh_view.events.front(), "first page");
        EXPECT_EQ(fresh.Controls(), c.controls);
        EXPECT_EQ(fresh_view.shown, c.controls);
        // The update fields shown are what the file holds after the opening, or "" where it has no
        // server.
        EXPECT_EQ(fresh_view.update_shown.server,
                  IniFile(SettingsFilePath()).ReadString("update", "server", ""));
        EXPECT_TRUE(presenter.boxes.empty());
    }
}

TEST_F(SettingsFlowTest, LaterOpeningsWriteOnlyControlsWhoseStateChanges) {
    flow.FormShow();
    // The dialog keeps its states: with the file gone, the same states read
    // back from the defaults change no control and write nothing.
    fs::remove(SettingsFilePath());
    view.events.clear();
    flow.FormShow();
    EXPECT_FALSE(fs::exists(SettingsFilePath()));
    EXPECT_EQ(view.events, std::vector<std::string>{"first page"});

    // Another program changed a key meanwhile: only that control follows and writes.
    WriteSettings("[interface]\r\nmodernstyle=0\r\n");
    flow.FormShow();
    // Only modernstyle is in the file. The other defaults are not written again even though the
    // file lacks them, because their controls did not change.
    EXPECT_EQ(Written(), With(kNothing, {{"interface.modernstyle", "0"}}));
    EXPECT_FALSE(flow.Controls().modern_style);
}

TEST_F(SettingsFlowTest, EachChangeWritesItsKeyAtOnce) {
    struct Case {
        std::string name;
        std::function<void(SettingsFlow&)> change;
        Keys written;
        bool list_refreshed = false;
    };
    // Together the cases map the load choices to intervals: 0 is 1000, 1 is 500 and 2 is 100. The
    // check box hides mods when it is on, so turning it off writes shownotuninstables=1. Only a
    // change of that key refreshes the mod list, and a button going off writes nothing.
    const std::vector<Case> cases = {
        {"classic style",
         [](SettingsFlow& f) { f.ClassicStyleRBChange(true); },
         {{"interface.modernstyle", "0"}}},
        {"modern style",
         [](SettingsFlow& f) { f.ModernStyleRBChange(true); },
         {{"interface.modernstyle", "1"}}},
        {"a style button going off",
         [](SettingsFlow& f) {
             f.ModernStyleRBChange(false);
             f.ClassicStyleRBChange(false);
         },
         {}},
        {"show mods that cannot be removed",
         [](SettingsFlow& f) { f.DontShowNotUninstableModsChange(false); },
         {{"general.shownotuninstables", "1"}},
         true},
        {"hide mods that cannot be removed",
         [](SettingsFlow& f) { f.DontShowNotUninstableModsChange(true); },
         {{"general.shownotuninstables", "0"}},
         true},
        {"no tray button",
         [](SettingsFlow& f) { f.MinimizeToTrayEnabledChange(false); },
         {{"interface.showminimuzetotray", "0"}}},
        {"no quick search",
         [](SettingsFlow& f) { f.qs_EnabledChange(false); },
         {{"quicksearch.enabled", "0"}}},
        {"search on identifier",
         [](SettingsFlow& f) { f.SearchOnGroupClick(2); },
         {{"quicksearch.searchon", "2"}}},
        {"show found mod",
         [](SettingsFlow& f) { f.SearchFoundActionsGroupClick(1); },
         {{"quicksearch.searchfoundaction", "1"}}},
        {"very high, then standard",
         [](SettingsFlow& f) {
             // Checked midway: very high writes 100 at once, then standard overwrites it with
             // 1000. The very-high button going off afterwards changes nothing.
             f.LoadSpeedChange(2, true);
             EXPECT_EQ(settings::LoadTimeWait(), 100);
             f.LoadSpeedChange(0, true);
             f.LoadSpeedChange(2, false);
         },
         {{"general.loadtimewait", "1000"}}},
        {"high",
         [](SettingsFlow& f) { f.LoadSpeedChange(1, true); },
         {{"general.loadtimewait", "500"}}},
        {"a load choice going off", [](SettingsFlow& f) { f.LoadSpeedChange(1, false); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the file is reset. The flow and its control states carry on from case to case, so
        // the order of the cases is part of what is tested.
        fs::remove(SettingsFilePath());
        view.events.clear();
        c.change(flow);
        EXPECT_EQ(Written(), With(kNothing, c.written));
        EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "refresh"),
                  c.list_refreshed ? 1 : 0);
    }
}

TEST_F(SettingsFlowTest, HighStartupSpeedOpensChosenAndSwitches) {
    // 500 opens with choice 1 (high). The switches then come in both orders (old choice off before
    // the new one on, and new on before old off), and both end on the new choice.
    WriteSettings("[general]\r\nloadtimewait=500\r\n");
    flow.FormShow();
    EXPECT_EQ(view.shown.load_speed, 1);
    flow.LoadSpeedChange(1, false);
    flow.LoadSpeedChange(2, true);
    EXPECT_EQ(settings::LoadTimeWait(), 100);
    EXPECT_EQ(flow.Controls().load_speed, 2);
    flow.LoadSpeedChange(0, true);
    flow.LoadSpeedChange(2, false);
    EXPECT_EQ(settings::LoadTimeWait(), 1000);
    EXPECT_EQ(flow.Controls().load_speed, 0);
}

TEST_F(SettingsFlowTest, UpdateFieldsAreWrittenTogetherAsTyped) {
    WriteSettings("[update]\r\nserver=http://old.example/\r\nversionfile=v.ini\r\n");
    view.update_typed = {"", "versions.ini", "patch_%d_%d.7z", "pi_%d.7z"};
    // All four fields are written, an empty server included: the key then exists with an empty
    // value instead of being left out.
    flow.UApplyChangesClick();
    EXPECT_EQ(Written(), With(kNothing, {{"update.server", ""},
                                         {"update.versionfile", "versions.ini"},
                                         {"update.newversionpatchname", "patch_%d_%d.7z"},
                                         {"update.patchinstallerupdatename", "pi_%d.7z"}}));
    EXPECT_TRUE(IniFile(SettingsFilePath()).ValueExists("update", "server"));

    // A value the file cannot hold writes none of the four and is reported.
    view.update_typed = {"http://new.example/", "a\nb", "", ""};
    flow.UApplyChangesClick();
    EXPECT_EQ(settings::Update().server, "");
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, mbError);
}

TEST_F(SettingsFlowTest, LanguageListShowsEveryLanguageFileAndMarksTheOneInUse) {
    const std::string languages = box.manager() + "languages/";
    // A language file counts by its extension in any case (.LNG too), as long as it is a regular
    // file: notes.txt and the folder named folder.lng are left out. The renamed Russian.lng keeps
    // its capital letter in the row.
    WriteFile(languages + "Klingon.LNG", "[messages]\r\nls_1=x\r\n");
    WriteFile(languages + "german.lng",
              "[lng_data]\r\nlng_name=Deutsch\r\nlng_translator=Hans\r\nlng_flagindex=4\r\n");
    WriteFile(languages + "notes.txt", "not a language");
    fs::create_directories(languages + "folder.lng");
    fs::rename(languages + "russian.lng", languages + "Russian.lng");

    struct Case {
        std::string language; // "" : no setting
        std::string active;
    };
    for (const Case& c : std::vector<Case>{
             {"", "Russian"}, {"KLINGON", "Klingon"}, {"english", "english"}, {"french", ""}}) {
        SCOPED_TRACE(c.language);
        fs::remove(SettingsFilePath());
        if (!c.language.empty()) {
            settings::SetLanguage(c.language);
        }
        flow.UpdateLanguageListClick();
        std::vector<LanguageRow> rows = view.languages;
        // Sorting by byte value puts capitals first: Klingon, Russian, english, german. A file
        // without an lng_data section gets "?" for its name and translator and -1 for its flag.
        std::sort(rows.begin(), rows.end(),
                  [](const LanguageRow& a, const LanguageRow& b) { return a.file < b.file; });
        ASSERT_EQ(rows.size(), 4u);
        const std::vector<std::tuple<std::string, std::string, std::string, int>> expected = {
            {"Klingon", "?", "?", -1},
            {"Russian", "Русский", "Команда Dustline Mod Manager", 0},
            {"english", "English", "Dustline Mod Manager team", 1},
            {"german", "Deutsch", "Hans", 4},
        };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(std::tie(rows[i].file, rows[i].name, rows[i].translator, rows[i].flag_index),
                      expected[i]);
            EXPECT_EQ(rows[i].active, rows[i].file == c.active) << rows[i].file;
        }
    }
}

TEST_F(SettingsFlowTest, ApplyingALanguageNeedsARowAndRelabelsEveryWindow) {
    // With no row chosen, the flow shows warning message 25 and then stops: nothing is written and
    // no window is relabelled.
    flow.UpdateLanguageListClick();
    view.selected = -1;
    flow.ApplyLanguageBtnClick();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, mbWarning);
    EXPECT_EQ(presenter.boxes[0].text, GetMessageString(25));
    EXPECT_FALSE(fs::exists(SettingsFilePath()));
    EXPECT_TRUE(view.events.empty());

    const auto english = std::find_if(view.languages.begin(), view.languages.end(),
                                      [](const LanguageRow& row) { return row.file == "english"; });
    ASSERT_NE(english, view.languages.end());
    EXPECT_FALSE(english->active);
    // The index counts rows in the order the flow gave them to the view, which is the order
    // SelectedLanguage is read against.
    view.selected = static_cast<int>(english - view.languages.begin());
    flow.ApplyLanguageBtnClick();
    EXPECT_EQ(settings::Language(), "english");
    EXPECT_EQ(view.events, std::vector<std::string>{"apply language english"});
    for (const LanguageRow& row : view.languages) {
        EXPECT_EQ(row.active, row.file == "english") << row.file;
    }
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(presenter.boxes[1].kind, mbInformation);
    // The confirmation is shown after the switch, so it is in the new language; the window test
    // below gets the Russian text.
    EXPECT_EQ(presenter.boxes[1].text, "The interface language has been changed.");
}

// The window: the controls run the flow's handlers, and the fill of the first
// opening shows in the controls without running them twice.
TEST(SettingsDialog, ControlsShowTheSettingsAndWriteTheirKeys) {
    EnsureApplication();
    Sandbox box;
    box.InstallPrograms({"dln_hub"});
    RecordingPresenter presenter;
    WriteRecord(box, {.id = "Fixed", .name = "Fixed mod", .uninstallable = false});
    WriteRecord(box, {.id = "Free", .name = "Free mod"});
    settings::SetLanguage("english");
    settings::SetLoadTimeWait(500);
    settings::SetSearchOn(1);
    // The file as it stands before any window exists. It is compared again once the windows have
    // been built and relabelled.
    const std::string before = ReadFile(SettingsFilePath());
    manager::ManagerWindows windows;
    manager::ApplyLanguage(windows);
    // Creating the dialog and the language pass write nothing.
    EXPECT_EQ(ReadFile(SettingsFilePath()), before);
    manager::Tmm_MainFrm& main = *windows.mm_MainFrm;
    // Before the dialog has ever opened, shownotuninstables is missing, so both records are
    // listed.
    main.Flow().RefreshModList();
    EXPECT_EQ(main.ListModel().rowCount(), 2);

    manager::TSettingsFrm& dialog = *windows.SettingsFrm;
    // Fixed size; wider than 530 only where the page captions need it.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.height(), 346);
    EXPECT_GE(dialog.width(), 530);
    EXPECT_EQ(dialog.SettingsPages->count(), 6);
    EXPECT_EQ(dialog.SearchOnGroup->ItemIndex(), 1); // restored by the language pass
    dialog.SettingsPages->setCurrentIndex(4);
    // The main window's settings command opens it modally; it is looked at and
    // closed from inside its own loop.
    bool shown_modally = false;
    // The zero-time shot runs once the dialog's modal loop handles events. It records the dialog's
    // state and closes it, which ends the loop that trigger() would otherwise block in.
    QTimer::singleShot(0, &dialog, [&] {
        shown_modally = dialog.isVisible() && dialog.isModal();
        dialog.CloseBtn->click();
    });
    main.MainSettings->trigger();
    EXPECT_TRUE(shown_modally);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();

    // Page 4, set before the opening, is not what shows; the opening moved the dialog to
    // Interface1Sheet.
    EXPECT_EQ(dialog.SettingsPages->currentWidget(), dialog.Interface1Sheet);
    // The first opening hid the mod that cannot be removed.
    EXPECT_TRUE(dialog.DontShowNotUninstableMods->isChecked());
    // The first opening wrote shownotuninstables=0 and refreshed the list, so only the removable
    // mod is left.
    EXPECT_EQ(main.ListModel().rowCount(), 1);
    EXPECT_TRUE(dialog.LHigh->isChecked());
    EXPECT_TRUE(dialog.ModernStyleRB->isChecked());
    EXPECT_TRUE(dialog.MinimizeToTrayEnabled->isChecked());
    EXPECT_TRUE(dialog.qs_Enabled->isChecked());
    EXPECT_EQ(dialog.LanguageList->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.LanguageList->headerItem()->text(2).toStdString(), "Translator");
    EXPECT_EQ(dialog.ModernStyleRB->text().toStdString(), "Modern style*");
    EXPECT_EQ(dialog.UpdateLanguageList->toolTip().toStdString(),
              "Read the list of language files again");

    // Clicking clears the hide box: the setting turns to show, and the refresh brings the list
    // back to two rows.
    dialog.DontShowNotUninstableMods->click();
    EXPECT_TRUE(settings::ShowNotUninstables(false));
    EXPECT_EQ(main.ListModel().rowCount(), 2);
    dialog.ClassicStyleRB->click();
    EXPECT_FALSE(settings::ModernStyle());
    EXPECT_TRUE(main.ModernStyle()); // the main window changes at the next start
    dialog.LVeryHigh->click();
    EXPECT_EQ(settings::LoadTimeWait(), 100);
    dialog.qs_Enabled->click();
    EXPECT_FALSE(settings::QuickSearchEnabled());
    dialog.UServer->setText("https://updates.example/");
    dialog.UApplyChanges->click();
    EXPECT_EQ(settings::Update().server, "https://updates.example/");

    // With none of the load choices standing for the interval, none is shown chosen.
    settings::SetLoadTimeWait(250);
    dialog.hide();
    dialog.show();
    EXPECT_FALSE(dialog.LStandart->isChecked() || dialog.LHigh->isChecked() ||
                 dialog.LVeryHigh->isChecked());
    EXPECT_EQ(settings::LoadTimeWait(), 250);

    // The language applied from the list relabels the open windows at once.
    auto* russian = dialog.LanguageList->findItems("russian", Qt::MatchExactly).value(0);
    ASSERT_NE(russian, nullptr);
    dialog.LanguageList->setCurrentItem(russian);
    dialog.ApplyLanguageBtn->click();
    EXPECT_EQ(settings::Language(), "russian");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Настройки");
    EXPECT_EQ(main.windowTitle().toStdString(), "Менеджер модов Dustline");
    EXPECT_EQ(main.ListModel().headerData(1, Qt::Horizontal).toString().toStdString(), "Название");
    // Relabelling keeps the search choice that was set before the windows were built.
    EXPECT_EQ(dialog.SearchOnGroup->ItemIndex(), 1);
    ASSERT_FALSE(presenter.boxes.empty());
    EXPECT_EQ(presenter.boxes.back().text, "Язык интерфейса изменён.");
    dialog.hide();
}

} // namespace
} // namespace dln::test
