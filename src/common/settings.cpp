/*
 * Reads and writes the manager's settings.ini one key at a time. Each accessor builds a fresh
 * IniFile on SettingsFilePath(), so no state is kept between calls, and every read sees what
 * earlier writes left on disk. Readers pass their own default, which applies when the key is
 * absent. The [update] keys are the one group handled together: Update reads all four through a
 * single IniFile, and SetUpdate checks all four before writing any.
 */
#include "common/settings.h"

#include "common/environment.h"
#include "common/ini_file.h"

namespace dln {

std::string SettingsFilePath() {
    return GetDLN_SMPath() + "settings.ini";
}

namespace settings {

namespace {
// Returns by value, so each single-key accessor opens the file afresh; Update and SetUpdate hold
// one instance for their four keys instead.
IniFile File() {
    return IniFile(SettingsFilePath());
}
} // namespace

// The default comes from the caller, so a missing key reads as true for the installed-mod list
// (kShowNotUninstablesForList) and as false for the settings dialog
// (kShowNotUninstablesForDialog).
bool ShowNotUninstables(bool reader_default) {
    return File().ReadBool("general", "shownotuninstables", reader_default);
}
void SetShowNotUninstables(bool value) {
    File().WriteBool("general", "shownotuninstables", value);
}
std::string Language() {
    return File().ReadString("general", "language", "russian");
}
void SetLanguage(const std::string& name) {
    File().WriteString("general", "language", name);
}
int LoadTimeWait() {
    return File().ReadInteger("general", "loadtimewait", 1000);
}
void SetLoadTimeWait(int milliseconds) {
    File().WriteInteger("general", "loadtimewait", milliseconds);
}
bool ModernStyle() {
    return File().ReadBool("interface", "modernstyle", true);
}
void SetModernStyle(bool value) {
    File().WriteBool("interface", "modernstyle", value);
}
bool ShowMinimizeToTray() {
    // The key is spelled "showminimuzetotray" here and in the setter; both must keep the same
    // spelling, or a stored value is not found.
    return File().ReadBool("interface", "showminimuzetotray", true);
}
void SetShowMinimizeToTray(bool value) {
    File().WriteBool("interface", "showminimuzetotray", value);
}
bool QuickSearchEnabled() {
    return File().ReadBool("quicksearch", "enabled", true);
}
void SetQuickSearchEnabled(bool value) {
    File().WriteBool("quicksearch", "enabled", value);
}
// The stored integer comes back as it is, even outside 0..2, so callers must map it themselves.
int SearchOn() {
    return File().ReadInteger("quicksearch", "searchon", 0);
}
void SetSearchOn(int value) {
    File().WriteInteger("quicksearch", "searchon", value);
}
int SearchFoundAction() {
    return File().ReadInteger("quicksearch", "searchfoundaction", 0);
}
void SetSearchFoundAction(int value) {
    File().WriteInteger("quicksearch", "searchfoundaction", value);
}

// A missing key reads as an empty string, so callers see "" rather than an error when the [update]
// section is absent.
UpdateSettings Update() {
    IniFile file = File();
    return UpdateSettings{file.ReadString("update", "server", ""),
                          file.ReadString("update", "versionfile", ""),
                          file.ReadString("update", "newversionpatchname", ""),
                          file.ReadString("update", "patchinstallerupdatename", "")};
}

void SetUpdate(const UpdateSettings& update) {
    // All four or none: a value the file cannot hold is refused before any is written.
    IniFile::CheckEntry("update", "server", update.server);
    IniFile::CheckEntry("update", "versionfile", update.version_file);
    IniFile::CheckEntry("update", "newversionpatchname", update.new_version_patch_name);
    IniFile::CheckEntry("update", "patchinstallerupdatename", update.patch_installer_update_name);
    // Reached only after all four checks above have returned, so the writes below start only for
    // values the file can hold.
    IniFile file = File();
    file.WriteString("update", "server", update.server);
    file.WriteString("update", "versionfile", update.version_file);
    file.WriteString("update", "newversionpatchname", update.new_version_patch_name);
    file.WriteString("update", "patchinstallerupdatename", update.patch_installer_update_name);
}

} // namespace settings
} // namespace dln
