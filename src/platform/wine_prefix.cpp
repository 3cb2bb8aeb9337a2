/*
 * Finds the Wine and Proton prefixes of the current user and maps Windows paths inside a prefix to
 * Linux paths. find_wine_prefixes collects candidates from $WINEPREFIX, ~/.wine and the compatdata
 * folder of every library that steam_libraries reads from each installation of
 * steam_installations, then keeps those holding a system.reg. add_once and identity are shared by
 * all three lists, so a folder reached through links is listed once, at its first place and under
 * its first spelling. documents_folder reads user.reg's "Personal" shell folder, sends it through
 * linux_path, and otherwise scans drive_c/users for a documents folder.
 */
#include "platform/wine_prefix.h"

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/user_dirs.h"
#include "platform/vdf.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace dln::platform {

namespace fs = std::filesystem;

namespace {

// A key of user.reg whose "Personal" value is the documents folder, stored as a Windows path.
constexpr std::string_view kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool is_there(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The same folder reached through links counts once.
fs::path identity(const fs::path& path) {
    // weakly_canonical resolves links in the part of the path that exists; if it fails, lexical
    // normalization still lets "a/./b" and "a/b" match.
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

// Keeps the first of every folder in its place.
void add_once(std::vector<fs::path>& folders, std::vector<fs::path>& seen, const fs::path& folder) {
    // Matching uses the identity, but the list keeps the path as given, so callers see the
    // spelling they passed in.
    fs::path id = identity(folder);
    if (std::find(seen.begin(), seen.end(), id) == seen.end()) {
        seen.push_back(id);
        folders.push_back(folder);
    }
}

std::vector<std::string> sorted_subfolders(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened yields the end iterator, so a missing folder gives an empty
    // list.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code type_error;
        if (entry.is_directory(type_error)) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Numbers (Steam's app ids) in increasing order, then any other name.
    auto numeric = [](const std::string& name) {
        return !name.empty() &&
               std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Numeric names sort by length and then by text, which is numeric order with no conversion and
    // no overflow on long ids; for example {"abc", "1245620", "Public", "70"} becomes {"70",
    // "1245620", "Public", "abc"}.
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        if (numeric(a) != numeric(b)) {
            return numeric(a);
        }
        if (numeric(a) && a.size() != b.size()) {
            return a.size() < b.size();
        }
        return a < b;
    });
    return names;
}

} // namespace

WinePrefix::WinePrefix(fs::path folder) : folder_(std::move(folder)) {}

std::optional<std::string> WinePrefix::linux_path(std::string_view windows_path) const {
    // A drive letter and a colon are required, so "\\server\share" and "Games\x" give nullopt.
    if (windows_path.size() < 2 || windows_path[1] != ':') {
        return std::nullopt;
    }
    // Setting bit 0x20 turns an ASCII capital into its lowercase letter ('C' becomes 'c'); no
    // other byte lands in a-z, so the check below rejects everything else.
    char drive = static_cast<char>(windows_path[0] | 0x20);
    std::string_view rest = windows_path.substr(2);
    // "C:folder" is relative to a current folder this prefix does not have.
    if (drive < 'a' || drive > 'z' || (!rest.empty() && rest[0] != '\\' && rest[0] != '/')) {
        return std::nullopt;
    }
    fs::path link = folder_ / "dosdevices" / (std::string(1, drive) + ":");
    std::error_code error;
    fs::path root;
    if (fs::is_symlink(link, error)) {
        fs::path target = fs::read_symlink(link, error);
        if (error) {
            return std::nullopt;
        }
        // A relative link target is resolved from dosdevices/, so "c:" -> "../drive_c" becomes
        // <prefix>/drive_c after normalizing.
        root = (target.is_absolute() ? target : link.parent_path() / target).lexically_normal();
    } else if (is_folder(link)) {
        root = link;
    } else {
        return std::nullopt;
    }
    // The rest is appended as written, and the whole string is passed to resolve_path.
    return resolve_path(with_trailing_slash(root.string()) + std::string(rest));
}

std::string WinePrefix::documents_folder(std::vector<std::string>& problems) const {
    // user.reg is parsed only when it exists, so a prefix without one adds no problem line.
    if (is_there(user_reg())) {
        try {
            RegistryFile user(user_reg());
            if (std::optional<std::string> personal =
                    user.read_string(kShellFoldersKey, "Personal")) {
                std::optional<std::string> folder = linux_path(*personal);
                // The Personal value counts only when it maps to a folder that exists; otherwise
                // the scan below decides.
                if (folder && is_folder(*folder)) {
                    return with_trailing_slash(*folder);
                }
            }
        } catch (const RegistryError& error) {
            // A user.reg that cannot be parsed is recorded, and the scan of drive_c/users still
            // runs.
            problems.push_back(error.what());
        }
    }
    std::string users = resolve_path(folder_.string() + "/drive_c/users/");
    std::vector<std::string> names = {user_name(), "steamuser"};
    for (std::string& name : sorted_subfolders(users)) {
        if (!iequals(name, "Public")) {
            names.push_back(std::move(name));
        }
    }
    std::optional<std::string> first_user;
    for (const std::string& name : names) {
        // user_name() may be empty, which would otherwise test the users folder itself.
        if (name.empty()) {
            continue;
        }
        std::string user = resolve_path(users + name + "/");
        if (!is_folder(user)) {
            continue;
        }
        // The first user folder that holds either folder wins, and "Documents/" is tried before
        // "My Documents/".
        for (const char* documents : {"Documents/", "My Documents/"}) {
            std::string folder = resolve_path(user + documents);
            if (is_folder(folder)) {
                return folder;
            }
        }
        // The first user folder that exists is the fallback when no user has a documents folder.
        if (!first_user) {
            first_user = user;
        }
    }
    // Nothing there yet: the folder Wine would make. It is not made here, as
    // nothing writes into a prefix.
    return first_user.value_or(users + user_name() + "/") + "Documents/";
}

std::vector<fs::path> steam_installations() {
    const std::string home = home_dir();
    const std::string flatpak = home + ".var/app/com.valvesoftware.Steam/";
    std::vector<fs::path> found;
    std::vector<fs::path> seen;
    // The order of this list sets the order of the result; when one candidate links to another,
    // only the first spelling is kept.
    for (const std::string& candidate :
         {home + ".steam/steam", home + ".local/share/Steam", data_home() + "Steam",
          flatpak + ".local/share/Steam", flatpak + ".steam/steam"}) {
        if (is_folder(candidate)) {
            add_once(found, seen, candidate);
        }
    }
    return found;
}

std::vector<fs::path> steam_libraries(const fs::path& steam, std::vector<std::string>& problems) {
    std::vector<fs::path> libraries;
    std::vector<fs::path> seen;
    // The installation's own folder comes first even when the file lists it again.
    add_once(libraries, seen, steam);
    fs::path list = resolve_path(steam.string() + "/steamapps/libraryfolders.vdf");
    // A missing libraryfolders.vdf is not a problem; only the own folder is returned.
    if (!is_there(list)) {
        return libraries;
    }
    try {
        VdfNode file = read_vdf_file(list);
        const VdfNode* folders = file.find("libraryfolders");
        if (folders == nullptr || !folders->block) {
            // Thrown so that it is reported through the same catch as a file that cannot be
            // parsed.
            throw VdfError(list.string() + ": no \"libraryfolders\" block");
        }
        for (const VdfNode& entry : folders->children) {
            // Steam writes { "path" "..." ... } blocks; older versions wrote
            // "1" "/path" with numbered keys beside other settings.
            std::string path;
            if (entry.block) {
                if (const VdfNode* field = entry.find("path"); field != nullptr && !field->block) {
                    path = field->value;
                }
            } else if (!entry.key.empty() &&
                       std::all_of(entry.key.begin(), entry.key.end(),
                                   [](char c) { return c >= '0' && c <= '9'; })) {
                path = entry.value;
            }
            // A listed library that no longer exists is dropped without a problem line.
            if (!path.empty() && is_folder(path)) {
                add_once(libraries, seen, path);
            }
        }
    } catch (const VdfError& error) {
        // Only reading the file and the block check throw here, so on error the result holds just
        // the installation's own folder.
        problems.push_back(error.what());
    }
    return libraries;
}

std::vector<WinePrefix> find_wine_prefixes(std::vector<std::string>& problems) {
    std::vector<fs::path> candidates;
    // Wine itself refuses a relative WINEPREFIX.
    if (const char* variable = std::getenv("WINEPREFIX");
        variable != nullptr && variable[0] == '/') {
        candidates.emplace_back(variable);
    }
    candidates.emplace_back(home_dir() + ".wine");
    for (const fs::path& steam : steam_installations()) {
        for (const fs::path& library : steam_libraries(steam, problems)) {
            std::string compatdata = resolve_path(library.string() + "/steamapps/compatdata/");
            // An app folder that is missing gives no subfolders; appids come in increasing numeric
            // order.
            for (const std::string& app : sorted_subfolders(compatdata)) {
                candidates.emplace_back(compatdata + app + "/pfx");
            }
        }
    }
    std::vector<fs::path> folders;
    std::vector<fs::path> seen;
    // A $WINEPREFIX that points at ~/.wine is listed once, in the first place.
    for (const fs::path& candidate : candidates) {
        // system.reg marks a prefix; no candidate is created or checked further.
        if (is_there(candidate / "system.reg")) {
            add_once(folders, seen, candidate);
        }
    }
    std::vector<WinePrefix> prefixes;
    for (fs::path& folder : folders) {
        prefixes.emplace_back(std::move(folder));
    }
    return prefixes;
}

} // namespace dln::platform
