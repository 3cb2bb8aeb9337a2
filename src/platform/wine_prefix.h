#pragma once
// Wine prefixes: the folders where Wine and Steam's Proton keep a Windows
// installation (system.reg, user.reg, drive_c/, dosdevices/). Everything here
// only reads; no prefix is ever written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dln::platform {

class WinePrefix {
public:
    explicit WinePrefix(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path system_reg() const { return folder_ / "system.reg"; }
    std::filesystem::path user_reg() const { return folder_ / "user.reg"; }

    // A Windows path of this prefix ("C:\Games\Dustline") as a Linux path: the
    // drive letter goes through the prefix's dosdevices link ("c:" ->
    // ../drive_c, "z:" -> /), the rest is matched without regard to case.
    // nullopt when the path has no drive letter or the drive has no link.
    std::optional<std::string> linux_path(std::string_view windows_path) const;

    // The Windows user's documents folder, ending with '/': the "Personal"
    // shell folder of user.reg when that folder exists, else "Documents" or
    // "My Documents" of the user's folder under drive_c/users/ ($USER, then
    // "steamuser" as Proton names it, then any other but "Public"). A user.reg
    // that cannot be read adds a line naming it to problems.
    std::string documents_folder(std::vector<std::string>& problems) const;

private:
    std::filesystem::path folder_;
};

// The Steam installations of this user that exist, each once: native
// (~/.steam/steam, ~/.local/share/Steam) and Flatpak
// (~/.var/app/com.valvesoftware.Steam/...).
std::vector<std::filesystem::path> steam_installations();

// A Steam installation's library folders: its own, then those its
// steamapps/libraryfolders.vdf lists, in the file's order, each once. A file
// that cannot be read adds a line naming it to problems; the installation's
// own library still counts.
std::vector<std::filesystem::path> steam_libraries(const std::filesystem::path& steam,
                                                   std::vector<std::string>& problems);

// Every Wine prefix of this user in the order they are looked at: $WINEPREFIX,
// ~/.wine, then each Proton prefix (steamapps/compatdata/<appid>/pfx, appids in
// increasing order) of each Steam library. Only folders that hold a system.reg
// are listed, each once.
std::vector<WinePrefix> find_wine_prefixes(std::vector<std::string>& problems);

} // namespace dln::platform
