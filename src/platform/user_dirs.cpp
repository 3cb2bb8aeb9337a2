/*
 * Finds the user's home folder, XDG base folders and the folders named in user-dirs.dirs, from
 * environment variables and the password database, falling back to fixed folders below the home
 * folder. Nothing is cached: each call reads the environment again, and documents_dir and
 * desktop_dir reread user-dirs.dirs, which is looked up below config_home. documents_dir and
 * windows_dir also create their folder, ignoring any error, and still return the path.
 */
#include "platform/user_dirs.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace dln::platform {

namespace {

// An unset variable and an empty one both give "", so callers treat them alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// XDG base directories must be absolute; a relative value is ignored.
std::string xdg_base(const char* variable, const char* fallback_below_home) {
    std::string value = environment(variable);
    if (!value.empty() && value.front() == '/') {
        return with_trailing_slash(value);
    }
    // Example: with XDG_CONFIG_HOME unset and HOME=/home/u this gives "/home/u/" + ".config/" =
    // "/home/u/.config/".
    return home_dir() + fallback_below_home;
}

// One value of user-dirs.dirs: a double-quoted text that starts with "$HOME"
// or "/", with backslash escapes as the shell writes them.
std::optional<std::string> user_dir_value(std::string_view value) {
    // At least the opening and closing quote must be present.
    if (value.size() < 2 || value.front() != '"') {
        return std::nullopt;
    }
    std::string text;
    std::size_t i = 1;
    for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        text += value[i];
    }
    // The end was reached without a closing quote; anything after a closing quote is ignored.
    if (i >= value.size()) {
        return std::nullopt;
    }
    // "$HOME" must end the text or be followed by '/', so "$HOMEX" is rejected; "$HOME//Music"
    // loses its extra slashes and gives "/home/u/Music/".
    if (text == "$HOME" || text.starts_with("$HOME/")) {
        std::string rest = text.substr(5);
        while (!rest.empty() && rest.front() == '/') {
            rest.erase(0, 1);
        }
        return with_trailing_slash(home_dir() + rest);
    }
    if (!text.empty() && text.front() == '/') {
        return with_trailing_slash(text);
    }
    return std::nullopt;
}

std::optional<std::string> user_dir(std::string_view key) {
    std::optional<std::string> content = read_file(config_home() + "user-dirs.dirs");
    // Without the file no folder is known, and callers use their fallback.
    if (!content) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    std::string_view rest = *content;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line is handled even without a trailing newline.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::size_t equals = line.find('=');
        // The name must match exactly, in letter case too, and a space before '=' keeps a line
        // from matching.
        if (equals == std::string_view::npos || line.substr(0, equals) != key) {
            continue;
        }
        // As in the shell, a later assignment wins.
        if (std::optional<std::string> value = user_dir_value(line.substr(equals + 1))) {
            // A later line that fails to parse leaves an earlier valid value in place.
            result = value;
        }
    }
    return result;
}

void create_folder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

} // namespace

std::string user_name() {
    if (std::string user = environment("USER"); !user.empty()) {
        return user;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r fails when the entry does not fit this buffer, and the name is then "".
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    return {};
}

std::string home_dir() {
    std::string home = environment("HOME");
    if (home.empty()) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    if (home.empty()) {
        // The result is never empty; with "/" as home the fallbacks become for example
        // "/.config/".
        home = "/";
    }
    return with_trailing_slash(home);
}

std::string config_home() {
    return xdg_base("XDG_CONFIG_HOME", ".config/");
}

std::string data_home() {
    return xdg_base("XDG_DATA_HOME", ".local/share/");
}

std::string cache_home() {
    return xdg_base("XDG_CACHE_HOME", ".cache/");
}

std::string documents_dir() {
    std::string folder = user_dir("XDG_DOCUMENTS_DIR").value_or(home_dir() + "Documents/");
    // The folder is created even when it comes from user-dirs.dirs; desktop_dir creates nothing.
    create_folder(folder);
    return folder;
}

std::string desktop_dir() {
    return user_dir("XDG_DESKTOP_DIR").value_or(home_dir() + "Desktop/");
}

std::string windows_dir() {
    std::string folder = data_home() + "dustline-mod-manager/windows/";
    create_folder(folder);
    return folder;
}

std::string temp_dir() {
    std::string folder = environment("TMPDIR");
    if (folder.empty()) {
        // An unset or empty TMPDIR falls back to /tmp.
        folder = "/tmp";
    }
    return with_trailing_slash(folder);
}

} // namespace dln::platform
