#pragma once
// The settings file "settings.ini" of the manager folder. Every read opens the
// file, reads one key with its reader's default and closes it; every write is
// on disk when it returns. The defaults below are each reader's own.

#include <string>

namespace dln {

std::string SettingsFilePath();

namespace settings {

// [general]
inline constexpr bool kShowNotUninstablesForList = true;    // the installed-mod list
inline constexpr bool kShowNotUninstablesForDialog = false; // the settings dialog
bool ShowNotUninstables(bool reader_default);
void SetShowNotUninstables(bool value);
std::string Language(); // "russian"
void SetLanguage(const std::string& name);
int LoadTimeWait(); // 1000 ms
void SetLoadTimeWait(int milliseconds);

// [interface]
bool ModernStyle(); // true
void SetModernStyle(bool value);
bool ShowMinimizeToTray(); // true ("showminimuzetotray")
void SetShowMinimizeToTray(bool value);

// [quicksearch]
bool QuickSearchEnabled(); // true
void SetQuickSearchEnabled(bool value);
int SearchOn(); // 0 name, 1 author, 2 identifier
void SetSearchOn(int value);
int SearchFoundAction(); // 0 select, 1 show information
void SetSearchFoundAction(int value);

// [update]
struct UpdateSettings {
    std::string server; // ends with "/"
    std::string version_file;
    std::string new_version_patch_name;      // pattern: current build, new build
    std::string patch_installer_update_name; // pattern: patch installer build
};
UpdateSettings Update();
void SetUpdate(const UpdateSettings& update); // all four keys together

} // namespace settings
} // namespace dln
