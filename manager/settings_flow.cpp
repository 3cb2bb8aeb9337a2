/*
 * Drives the settings dialog through the SettingsView interface while remembering its check boxes
 * and radio groups in controls_. FormShow reads the settings and hands them to Fill, which calls
 * the same handlers a user's click would. Each handler updates controls_ first and then writes
 * through Store, which turns a failed write into an error box. The language rows are kept in
 * languages_, in the same order the view lists them.
 */
#include "manager/settings_flow.h"

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/user_dirs.h"

#include <filesystem>
#include <iterator>

namespace dln::manager {

namespace fs = std::filesystem;

namespace {

// A value no item of a radio group stands for leaves the group without a choice.
int ItemOf(int value, int count) {
    return value >= 0 && value < count ? value : -1;
}

// Maps a stored interval to its button index: 500 gives 1, while an interval not in the table,
// such as 750, gives -1 and leaves no load speed chosen.
int LoadSpeedOf(int interval) {
    for (std::size_t i = 0; i < std::size(kLoadSpeedIntervals); ++i) {
        if (kLoadSpeedIntervals[i] == interval) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::vector<LanguageRow> ReadLanguageRows() {
    std::vector<LanguageRow> rows;
    const std::string folder = platform::resolve_path(GetDLN_SMPath() + "languages/");
    const std::string current = settings::Language();
    std::error_code error;
    // Iteration stops at the first error without reporting it, so an unreadable folder simply
    // yields fewer rows or none.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        // "*.lng" as Windows matches it: the extension in any letter case.
        if (file.size() <= 4 || !platform::iequals(file.substr(file.size() - 4), ".lng") ||
            !it->is_regular_file(error)) {
            continue;
        }
        const IniFile language(it->path());
        LanguageRow row;
        // A name of exactly ".lng" was excluded above, so the stripped name is never empty.
        row.file = file.substr(0, file.size() - 4);
        row.name = language.ReadString("lng_data", "lng_name", "?");
        row.translator = language.ReadString("lng_data", "lng_translator", "?");
        row.flag_index = language.ReadInteger("lng_data", "lng_flagindex", -1);
        row.active = platform::iequals(row.file, current);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A write that throws std::exception is reported in an error box and otherwise swallowed, so
// callers carry on as after a success.
template <class Write> void SettingsFlow::Store(Write write) {
    try {
        write();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
    }
}

void SettingsFlow::FormShow() {
    view_.ShowFirstPage();
    UpdateLanguageListClick();
    SettingsControls wanted;
    wanted.dont_show_not_uninstable_mods =
        !settings::ShowNotUninstables(settings::kShowNotUninstablesForDialog);
    wanted.modern_style = settings::ModernStyle();
    wanted.minimize_to_tray = settings::ShowMinimizeToTray();
    wanted.quick_search = settings::QuickSearchEnabled();
    // Stored values outside the groups' items come back as -1, meaning no choice.
    wanted.search_on = ItemOf(settings::SearchOn(), kSearchOnItems);
    wanted.search_found_action = ItemOf(settings::SearchFoundAction(), kSearchFoundActionItems);
    wanted.load_speed = LoadSpeedOf(settings::LoadTimeWait());
    // Fill compares against controls_, so on the first show only controls that differ from the
    // creation defaults run handlers. Later shows run none unless the settings changed meanwhile.
    Fill(wanted);
    view_.ShowUpdateFields(settings::Update());
}

void SettingsFlow::Fill(const SettingsControls& wanted) {
    if (wanted.dont_show_not_uninstable_mods != controls_.dont_show_not_uninstable_mods) {
        DontShowNotUninstableModsChange(wanted.dont_show_not_uninstable_mods);
    }
    if (wanted.modern_style != controls_.modern_style) {
        // The button that goes off runs its handler too, which writes nothing.
        ModernStyleRBChange(wanted.modern_style);
        ClassicStyleRBChange(!wanted.modern_style);
    }
    if (wanted.minimize_to_tray != controls_.minimize_to_tray) {
        MinimizeToTrayEnabledChange(wanted.minimize_to_tray);
    }
    if (wanted.quick_search != controls_.quick_search) {
        qs_EnabledChange(wanted.quick_search);
    }
    // A group left without a choice runs no handler: there is no item to write.
    if (wanted.search_on != controls_.search_on) {
        if (wanted.search_on >= 0) {
            SearchOnGroupClick(wanted.search_on);
        } else {
            controls_.search_on = -1;
        }
    }
    if (wanted.search_found_action != controls_.search_found_action) {
        if (wanted.search_found_action >= 0) {
            SearchFoundActionsGroupClick(wanted.search_found_action);
        } else {
            controls_.search_found_action = -1;
        }
    }
    // The old choice goes off before the new one comes on. From 0 to 2, LoadSpeedChange(0, false)
    // clears the state to -1, then LoadSpeedChange(2, true) sets 2 and writes 100.
    if (wanted.load_speed != controls_.load_speed) {
        if (controls_.load_speed >= 0) {
            LoadSpeedChange(controls_.load_speed, false);
        }
        if (wanted.load_speed >= 0) {
            LoadSpeedChange(wanted.load_speed, true);
        }
    }
    view_.ShowControls(controls_);
}

void SettingsFlow::LanguageApplied() {
    // The language pass's SetItems leaves both groups unchosen, so only these two are reloaded
    // from the settings and shown again.
    controls_.search_on = ItemOf(settings::SearchOn(), kSearchOnItems);
    controls_.search_found_action = ItemOf(settings::SearchFoundAction(), kSearchFoundActionItems);
    view_.ShowControls(controls_);
}

void SettingsFlow::UpdateLanguageListClick() {
    languages_ = ReadLanguageRows();
    view_.ShowLanguages(languages_);
}

void SettingsFlow::ApplyLanguageBtnClick() {
    const int row = view_.SelectedLanguage();
    // A missing selection, or a row the list no longer holds, gets a warning and nothing is
    // written.
    if (row < 0 || row >= static_cast<int>(languages_.size())) {
        ShowMessageBox(GetMessageString(25), mbWarning, mbOK);
        return;
    }
    // stored stays false when Store caught a failure; the language is then neither applied nor
    // listed as active.
    bool stored = false;
    Store([&] {
        settings::SetLanguage(languages_[static_cast<std::size_t>(row)].file);
        stored = true;
    });
    if (!stored) {
        return;
    }
    view_.ApplyLanguageToAllWindows();
    // Reading the list again moves the active marker to the language just set.
    UpdateLanguageListClick();
    ShowMessageBox(GetMessageString(43), mbInformation, mbOK);
}

void SettingsFlow::DontShowNotUninstableModsChange(bool ticked) {
    controls_.dont_show_not_uninstable_mods = ticked;
    // The mod list is refreshed even if the write failed, with controls_ already holding the new
    // state.
    Store([ticked] { settings::SetShowNotUninstables(!ticked); });
    view_.RefreshModList();
}

void SettingsFlow::ModernStyleRBChange(bool selected) {
    // A radio button going off writes nothing; only the one coming on stores the style.
    if (selected) {
        controls_.modern_style = true;
        Store([] { settings::SetModernStyle(true); });
    }
}

void SettingsFlow::ClassicStyleRBChange(bool selected) {
    if (selected) {
        controls_.modern_style = false;
        Store([] { settings::SetModernStyle(false); });
    }
}

void SettingsFlow::MinimizeToTrayEnabledChange(bool ticked) {
    controls_.minimize_to_tray = ticked;
    Store([ticked] { settings::SetShowMinimizeToTray(ticked); });
}

void SettingsFlow::qs_EnabledChange(bool ticked) {
    controls_.quick_search = ticked;
    Store([ticked] { settings::SetQuickSearchEnabled(ticked); });
}

void SettingsFlow::SearchOnGroupClick(int index) {
    controls_.search_on = index;
    Store([index] { settings::SetSearchOn(index); });
}

void SettingsFlow::SearchFoundActionsGroupClick(int index) {
    controls_.search_found_action = index;
    Store([index] { settings::SetSearchFoundAction(index); });
}

void SettingsFlow::LoadSpeedChange(int index, bool selected) {
    if (index < 0 || index >= static_cast<int>(std::size(kLoadSpeedIntervals))) {
        return;
    }
    if (!selected) {
        // The choice going off leaves none chosen until another comes on.
        if (controls_.load_speed == index) {
            controls_.load_speed = -1;
        }
        return;
    }
    controls_.load_speed = index;
    const int interval = kLoadSpeedIntervals[index];
    Store([interval] { settings::SetLoadTimeWait(interval); });
}

void SettingsFlow::UApplyChangesClick() {
    const settings::UpdateSettings fields = view_.UpdateFields();
    // All four fields are taken as the window shows them and written in one call.
    Store([&fields] { settings::SetUpdate(fields); });
}

void SettingsFlow::AssociationClick(AssociationSet set) {
    const Association association = AssociationFor(set);
    // When the program the association needs cannot be found, only an information box appears and
    // nothing is registered.
    if (association.program_must_exist && !platform::locate_program(association.program)) {
        ShowMessageBox(GetMessageString(46), mbInformation, mbOK);
        return;
    }
    try {
        RegisterAssociation(association, platform::data_home());
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
        return;
    }
    ShowMessageBox(GetMessageString(44), mbInformation, mbOK);
}

} // namespace dln::manager
