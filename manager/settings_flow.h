#pragma once
// The settings dialog (TSettingsFrm) as a plain class. It keeps the state of
// the dialog's check boxes and radio buttons, because the dialog lives for the
// whole process and its first opening fills them as a user would: every
// control whose state changes runs its change handler, which writes its key.
// The window only mirrors the state it is told and passes the user's clicks.

#include "common/settings.h"
#include "manager/file_associations.h"

#include <string>
#include <vector>

namespace dln::manager {

// One row of LanguageList: a language file of the manager folder.
struct LanguageRow {
    std::string file;       // name without ".lng", the value of [general] language
    std::string name;       // [lng_data] lng_name, "?" when absent
    std::string translator; // [lng_data] lng_translator, "?" when absent
    int flag_index = -1;    // [lng_data] lng_flagindex, -1: no flag
    bool active = false;    // the language of the settings
};

// The check boxes and radio buttons as the dialog is created: every box
// unticked, the modern style and the standard load speed chosen, the radio
// groups empty until the language pass fills them.
struct SettingsControls {
    bool dont_show_not_uninstable_mods = false;
    bool modern_style = true; // ModernStyleRB, else ClassicStyleRB
    bool minimize_to_tray = false;
    bool quick_search = false;
    int search_on = -1;
    int search_found_action = -1;
    int load_speed = 0; // 0 LStandart, 1 LHigh, 2 LVeryHigh, -1 none

    bool operator==(const SettingsControls&) const = default;
};

// The items of the two radio groups: name, author, identifier; select, show.
inline constexpr int kSearchOnItems = 3;
inline constexpr int kSearchFoundActionItems = 2;

// The load speed choices' splash intervals, in the order of their buttons.
inline constexpr int kLoadSpeedIntervals[] = {1000, 500, 100};

class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual void ShowFirstPage() = 0;
    virtual void ShowLanguages(const std::vector<LanguageRow>& rows) = 0;
    // The selected row of LanguageList, -1 when none.
    virtual int SelectedLanguage() const = 0;
    // Puts the states into the controls without running their handlers.
    virtual void ShowControls(const SettingsControls& controls) = 0;
    virtual void ShowUpdateFields(const settings::UpdateSettings& fields) = 0;
    virtual settings::UpdateSettings UpdateFields() const = 0;
    // The installed-mod list of the main window is read again.
    virtual void RefreshModList() = 0;
    // Every open window takes its texts from the language now set.
    virtual void ApplyLanguageToAllWindows() = 0;
};

// The language files of the manager folder, in the order the folder lists them.
std::vector<LanguageRow> ReadLanguageRows();

class SettingsFlow {
public:
    explicit SettingsFlow(SettingsView& view) : view_(view) {}

    const SettingsControls& Controls() const { return controls_; }
    const std::vector<LanguageRow>& Languages() const { return languages_; }

    void FormShow();
    // The language pass refilled the radio groups: their choices come back
    // from the settings (nothing is written).
    void LanguageApplied();

    void UpdateLanguageListClick();
    void ApplyLanguageBtnClick();

    // The user's changes.
    void DontShowNotUninstableModsChange(bool ticked);
    void ModernStyleRBChange(bool selected);
    void ClassicStyleRBChange(bool selected);
    void MinimizeToTrayEnabledChange(bool ticked);
    void qs_EnabledChange(bool ticked);
    void SearchOnGroupClick(int index);
    void SearchFoundActionsGroupClick(int index);
    // index into kLoadSpeedIntervals: LStandartChange, LHighChange, LVeryHighChange
    void LoadSpeedChange(int index, bool selected);
    void UApplyChangesClick();

    void AssociationClick(AssociationSet set);

private:
    // Sets the controls as a user would: each one whose state changes runs its handler.
    void Fill(const SettingsControls& wanted);
    // Runs a write; a settings file that cannot be written is reported.
    template <class Write> void Store(Write write);

    SettingsView& view_;
    SettingsControls controls_;
    std::vector<LanguageRow> languages_;
};

} // namespace dln::manager
