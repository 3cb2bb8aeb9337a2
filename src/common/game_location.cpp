/*
 * Finds the game's installation folder, the Wine prefix it may live in, and facts tied to that
 * prefix. LocateGame first asks the registry store, and the store's InstallLocation decides alone.
 * Only when the store has none does it scan Wine prefixes, reading each prefix's system.reg in
 * both registry views and keeping the first prefix whose key maps to an existing folder.
 * DocumentsFolderFor and GameUpdateInstalledFor branch on whether a GameLocation's prefix is
 * empty. ValidateGameFolder checks a chosen folder, and RememberGameFolder stores it in the store,
 * which LocateGame reads first.
 */
#include "common/game_location.h"

#include "common/environment.h"
#include "common/language.h"
#include "platform/file_version.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/user_dirs.h"
#include "platform/wine_prefix.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace dln {

namespace {

namespace fs = std::filesystem;
using platform::RegistryError;
using platform::RegistryFile;
using platform::RootKey;
using platform::WinePrefix;

// Errors such as an unreadable path count as not a folder instead of throwing.
bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A 32-bit program in a 64-bit Windows sees "SOFTWARE\Wow6432Node\..." where
// it asks for "SOFTWARE\...": the game's 32-bit setup wrote there. A 32-bit
// prefix has only the plain key. Both are asked, the 32-bit view first.
std::vector<std::string> BothViews(std::string_view key) {
    constexpr std::string_view software = "SOFTWARE\\";
    return {std::string(software) + "Wow6432Node\\" + std::string(key.substr(software.size())),
            std::string(key)};
}

// Each damaged file is named once per program run, however often the game is
// looked up; the lookup itself always reads the files anew.
void ReportProblems(const std::vector<std::string>& problems) {
    // This state is static and shared by all calls and threads, and the mutex guards the set.
    // insert(...).second is true only the first time a text is seen.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& problem : problems) {
        if (reported.insert(problem).second) {
            std::fprintf(stderr, "Passed over while looking for the game: %s\n", problem.c_str());
        }
    }
}

// The store's value decides. When the store is itself a Wine prefix (the
// registry folder pointed at one), a Windows path goes through its drives.
GameLocation FromStore(const platform::RegistryStore& store, const std::string& location) {
    GameLocation game;
    std::string folder;
    // A dosdevices folder marks the store's folder as a prefix. The prefix is recorded only when
    // the Windows path maps through its drives.
    if (IsFolder(store.folder() / "dosdevices")) {
        if (std::optional<std::string> mapped = WinePrefix(store.folder()).linux_path(location)) {
            folder = *mapped;
            game.prefix = platform::with_trailing_slash(store.folder().string());
        }
    }
    // If the path was not mapped, or there is no prefix, the value is taken as a native path.
    if (folder.empty()) {
        folder = platform::resolve_path(location);
    }
    if (IsFolder(folder)) {
        game.found = true;
        game.folder = platform::with_trailing_slash(folder);
    } else {
        // When the folder is missing, found stays false and no prefix is kept. LocateGame still
        // returns this result without trying any prefixes.
        game.prefix.clear();
    }
    return game;
}

// The game's folder as a prefix's system.reg names it, when that folder exists.
std::optional<std::string> FromPrefix(const WinePrefix& prefix) {
    RegistryFile machine(prefix.system_reg());
    for (const std::string& key : BothViews(kGameInstallKey)) {
        // A view without the value is skipped; the first view whose mapped folder exists wins.
        std::optional<std::string> location = machine.read_string(key, "InstallLocation");
        if (!location) {
            continue;
        }
        std::optional<std::string> folder = prefix.linux_path(*location);
        if (folder && IsFolder(*folder)) {
            return platform::with_trailing_slash(*folder);
        }
    }
    return std::nullopt;
}

bool IsTheUpdate(const std::optional<std::string>& display_version) {
    return display_version.value_or("3.0.0") == "3.0.5.1";
}

} // namespace

GameLocation LocateGame() {
    platform::RegistryStore store;
    if (std::optional<std::string> location =
            store.read_string(RootKey::LocalMachine, kGameInstallKey, "InstallLocation")) {
        return FromStore(store, *location);
    }
    GameLocation game;
    // The scan stops at the first prefix that yields a folder. A prefix whose system.reg raises
    // RegistryError is recorded in problems, and the next prefix is tried.
    for (const WinePrefix& prefix : platform::find_wine_prefixes(game.problems)) {
        try {
            if (std::optional<std::string> folder = FromPrefix(prefix)) {
                game.found = true;
                game.folder = *folder;
                game.prefix = platform::with_trailing_slash(prefix.folder().string());
                break;
            }
        } catch (const RegistryError& error) {
            game.problems.push_back(error.what());
        }
    }
    // Only this branch reports problems; the store branch above returns first.
    ReportProblems(game.problems);
    return game;
}

std::string DocumentsFolderFor(const GameLocation& game) {
    if (game.prefix.empty()) {
        return platform::documents_dir();
    }
    std::vector<std::string> problems;
    std::string folder = WinePrefix(game.prefix).documents_folder(problems);
    ReportProblems(problems);
    return folder;
}

bool GameUpdateInstalledFor(const GameLocation& game) {
    // Without a prefix, the store itself must hold the update key with the exact version.
    if (game.prefix.empty()) {
        platform::RegistryStore store;
        return store.key_exists(RootKey::LocalMachine, kGameUpdateKey) &&
               IsTheUpdate(
                   store.read_string(RootKey::LocalMachine, kGameUpdateKey, "DisplayVersion"));
    }
    try {
        RegistryFile machine(WinePrefix(game.prefix).system_reg());
        for (const std::string& key : BothViews(kGameUpdateKey)) {
            // The first view that holds the key decides; the other view is not consulted, even
            // when this version does not match.
            if (machine.key_exists(key)) {
                return IsTheUpdate(machine.read_string(key, "DisplayVersion"));
            }
        }
    } catch (const RegistryError& error) {
        ReportProblems({error.what()});
    }
    return false;
}

GameFolderCheck ValidateGameFolder(const std::string& path) {
    GameFolderCheck check;
    if (path.empty()) {
        check.problem = GameFolderProblem::NoFolder;
        check.error = NotFoundText(GetMessageString(21));
        return check;
    }
    std::string absolute = path;
    // A relative path is joined to the current directory, so the remembered folder does not depend
    // on where the program was started.
    if (absolute.front() != '/') {
        std::error_code error;
        absolute = fs::current_path(error).string() + "/" + absolute;
    }
    std::string folder = platform::resolve_path(absolute);
    if (!IsFolder(folder)) {
        check.problem = GameFolderProblem::NoFolder;
        // This error names the path as given, while the program check below names the absolute
        // folder.
        check.error = NotFoundText(path);
        return check;
    }
    check.folder = platform::with_trailing_slash(folder);
    std::string program = platform::resolve_path(check.folder + "bin/dln.exe");
    std::error_code error;
    if (!fs::is_regular_file(program, error)) {
        check.problem = GameFolderProblem::NoGameProgram;
        check.error = NotFoundText(check.folder + "bin/dln.exe");
        return check;
    }
    check.ok = true;
    // The version is read only once the program is known to be a regular file.
    check.version = platform::read_file_version(program);
    return check;
}

GameFolderCheck RememberGameFolder(const std::string& path) {
    GameFolderCheck check = ValidateGameFolder(path);
    if (!check.ok) {
        throw GameFolderError(check.error);
    }
    platform::RegistryStore store;
    // The stored value is the checked absolute folder with its trailing slash, not the raw path,
    // so FromStore later receives a native path.
    store.write_string(RootKey::LocalMachine, kGameInstallKey, "InstallLocation", check.folder);
    return check;
}

} // namespace dln
