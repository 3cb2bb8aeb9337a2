#pragma once
// Where everything lives: the manager folder, the user's documents, the game's
// folders and version. Nothing is cached; every call asks the registry store
// and the file system again (the game: common/game_location.h). Folder results
// end with '/'.

#include <string>

namespace dln {

// Program files in the manager folder (no suffix on this platform).
inline constexpr const char* kExeSuffix = "";
inline constexpr const char* kManagerProgram = "dln_hub";
inline constexpr const char* kInstallerProgram = "kit_deploy";
inline constexpr const char* kUninstallerProgram = "kit_revert";
inline constexpr const char* kUpdaterProgram = "fresh_fetch";
inline constexpr const char* kPatcherProgram = "delta_apply";
inline constexpr const char* kRelayProgram = "kit_relay";
inline constexpr const char* kEnlistProgram = "util_enlist";

// Registry places the system reads (HKEY_LOCAL_MACHINE).
inline constexpr const char* kManagerKey = "Software\\QOX\\soft\\dln_skinmanager\\";
inline constexpr const char* kGameInstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1\\";
inline constexpr const char* kGameUpdateKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_update3.0.5.1";

// The manager folder: registry value "dir" of the manager key, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/QOX/Dustline Skin Manager/.
std::string GetDLN_SMPath();
// A program of the system in the manager folder.
std::string ProgramPath(const char* program);
// The manager folder's cache folder, "cashe/".
std::string CachePath();
// The folders of the manager folder the programs write into (relative to it);
// a fresh manager folder has them all, empty.
inline constexpr const char* kManagerWritableFolders[] = {
    "cashe", "installed/configs", "installed/uninstalls", "installed/rbackups", "backups"};

std::string GetMyDocumentsPath();

// Message 18 formatted with what is missing: "Could not find <what>. ..."
std::string NotFoundText(const std::string& what);

// A game folder lookup either finds the folder or yields the failure text
// (messages 18 formatted with the name of what is missing).
struct FolderLookup {
    bool found = false;
    std::string path;         // the folder, when found
    std::string failure_text; // the localized failure text, when not
};
FolderLookup LookupDLNPath();
FolderLookup LookupDLNUserDir();
FolderLookup LookupSkinsPath();

// Manager variant: the failure text stands in place of the folder.
std::string GetDLNPath();

// The game program, game folder + "bin/dln.exe" ("" when the game folder is missing).
std::string GameProgramPath(const FolderLookup& game);

bool IsGameUpdateInstalled();

} // namespace dln
