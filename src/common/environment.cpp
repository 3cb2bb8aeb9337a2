/*
 * Computes where the manager, the user's game folders and the game itself live, asking the
 * registry store, the game locator and the file system again on each call. Game folder lookups
 * return a FolderLookup holding either a slash-terminated path or localized failure text built
 * from message 18.
 */
#include "common/environment.h"

#include "common/game_location.h"
#include "common/language.h"
#include "format/format.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/user_dirs.h"

#include <sys/stat.h>

namespace dln {

namespace {

using platform::RootKey;

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder named by the registry or a Windows-minded caller, in our form.
std::string LocalFolder(const std::string& path) {
    return platform::with_trailing_slash(platform::resolve_path(path));
}

FolderLookup Failure(const std::string& what) {
    FolderLookup lookup;
    lookup.failure_text = NotFoundText(what);
    return lookup;
}

FolderLookup UserGameFolder(const char* name, const std::string& missing_text) {
    // The candidate lies under the documents folder chosen for the located game, so it moves when
    // the game location does.
    std::string candidate = platform::resolve_path(GetMyDocumentsPath() + "My Games/" + name);
    if (!IsFolder(candidate)) {
        return Failure(missing_text);
    }
    return FolderLookup{true, platform::with_trailing_slash(candidate), {}};
}

} // namespace

std::string NotFoundText(const std::string& what) {
    try {
        return Format(GetMessageString(18), {what});
    } catch (const FormatError&) {
        // A language file whose text 18 does not fit its argument still says what is missing.
        return GetMessageString(18) + " " + what;
    }
}

std::string GetDLN_SMPath() {
    platform::RegistryStore registry;
    // Without the registry value, the folder falls back to the data home. A registry path goes
    // through LocalFolder so that it ends with '/'.
    if (auto dir = registry.read_string(RootKey::LocalMachine, kManagerKey, "dir")) {
        return LocalFolder(*dir);
    }
    return platform::data_home() + "QOX/Dustline Skin Manager/";
}

std::string ProgramPath(const char* program) {
    return GetDLN_SMPath() + program + kExeSuffix;
}

std::string CachePath() {
    return GetDLN_SMPath() + "cashe/";
}

std::string GetMyDocumentsPath() {
    return DocumentsFolderFor(LocateGame());
}

FolderLookup LookupDLNPath() {
    GameLocation game = LocateGame();
    if (!game.found) {
        return Failure(GetMessageString(21));
    }
    return FolderLookup{true, game.folder, {}};
}

FolderLookup LookupDLNUserDir() {
    return UserGameFolder("Dustline", GetMessageString(20));
}

FolderLookup LookupSkinsPath() {
    return UserGameFolder("DustlineMySkins", GetMessageString(19));
}

std::string GetDLNPath() {
    FolderLookup game = LookupDLNPath();
    // Callers of this form cannot tell a path from the failure text except by its content.
    return game.found ? game.path : game.failure_text;
}

std::string GameProgramPath(const FolderLookup& game) {
    // An unfound game gives an empty string rather than a path under the failure text.
    return game.found ? platform::resolve_path(game.path + "bin/dln.exe") : std::string();
}

bool IsGameUpdateInstalled() {
    return GameUpdateInstalledFor(LocateGame());
}

} // namespace dln
