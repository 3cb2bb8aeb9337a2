#include "platform/paths.h"

#include "platform/unicode.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace dln::platform {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A folder's names by their folded form; a set keeps the smallest first.
using Names = std::map<std::string, std::set<std::string>>;

std::optional<Names> read_folder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    Names names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string candidate = entry->d_name;
        if (candidate != "." && candidate != "..") {
            names[fold_case(candidate)].insert(std::move(candidate));
        }
    }
    ::closedir(dir);
    return names;
}

// A folder as the cache keys it: no trailing '/', "." for the current one.
std::string folder_key(std::string_view folder) {
    std::string key = without_trailing_slash(folder);
    return key.empty() ? "." : key;
}

bool same_stamp(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

thread_local FolderListings::Impl* t_listings = nullptr;

} // namespace

struct FolderListings::Impl {
    struct Listing {
        struct stat stamp {};
        Names names;
    };
    std::unordered_map<std::string, Listing> folders;

    // The kept listing of folder, read (again) when it is missing or stale.
    const Names* names_of(const std::string& folder) {
        struct stat now {};
        if (::stat(folder.c_str(), &now) != 0) {
            folders.erase(folder);
            return nullptr;
        }
        auto it = folders.find(folder);
        if (it != folders.end() && same_stamp(it->second.stamp, now)) {
            return &it->second.names;
        }
        std::optional<Names> names = read_folder(folder);
        if (!names) {
            folders.erase(folder);
            return nullptr;
        }
        Listing& listing = folders[folder];
        listing.stamp = now;
        listing.names = std::move(*names);
        return &listing.names;
    }

    // Whether the kept listing of path's folder holds path's name as written.
    bool lists(const std::string& path) const {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return false;
        }
        auto it = folders.find(folder_key(std::string_view(path).substr(0, slash + 1)));
        if (it == folders.end()) {
            return false;
        }
        auto entry = it->second.names.find(fold_case(path.substr(slash + 1)));
        return entry != it->second.names.end() && entry->second.contains(path.substr(slash + 1));
    }

    // After a change of the operation's own: the entry is added or taken out
    // of a kept listing, whose stamp then follows the folder's. Answers false
    // when a created entry was listed already (nothing above it changed).
    bool change(const std::string& path, bool created) {
        const std::size_t slash = path.rfind('/');
        const std::string folder =
            folder_key(slash == std::string::npos ? std::string_view(".")
                                                  : std::string_view(path).substr(0, slash + 1));
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        auto it = folders.find(folder);
        if (it == folders.end() || name.empty()) {
            return true;
        }
        Listing& listing = it->second;
        const std::string folded = fold_case(name);
        bool added = true;
        if (created) {
            added = listing.names[folded].insert(name).second;
        } else if (auto entry = listing.names.find(folded); entry != listing.names.end()) {
            entry->second.erase(name);
            if (entry->second.empty()) {
                listing.names.erase(entry);
            }
        }
        if (::stat(folder.c_str(), &listing.stamp) != 0) {
            folders.erase(it);
        }
        return added;
    }
};

FolderListings::FolderListings() : impl_(std::make_unique<Impl>()), previous_(t_listings) {
    t_listings = impl_.get();
}

FolderListings::~FolderListings() {
    t_listings = previous_;
}

void note_path_created(std::string_view path) {
    if (t_listings == nullptr) {
        return;
    }
    // Every parent may have been made with it: each is added to its folder,
    // up to the first one that was listed already.
    std::string key = folder_key(normalize_path(path));
    bool first = true;
    while (key != "." && key != "/") {
        // The path's own folder changed even when it listed the name (a file
        // replaced); a parent that lists the folder already did not.
        if ((!first && t_listings->lists(key)) || !t_listings->change(key, true)) {
            break;
        }
        first = false;
        const std::size_t slash = key.rfind('/');
        if (slash == std::string::npos) {
            break;
        }
        key = folder_key(key.substr(0, slash + 1));
    }
}

void note_path_removed(std::string_view path) {
    if (t_listings == nullptr) {
        return;
    }
    const std::string key = folder_key(normalize_path(path));
    t_listings->change(key, false);
    // A removed folder takes everything below it along.
    const std::string below = key + "/";
    std::erase_if(t_listings->folders, [&](const auto& entry) {
        return entry.first == key || entry.first.starts_with(below);
    });
}

void forget_folder_listings() {
    if (t_listings != nullptr) {
        t_listings->folders.clear();
    }
}

namespace {

// The entry of folder whose name equals name without regard to case; the
// smallest such name when several differ only in case, so the choice is stable.
std::optional<std::string> find_entry(const std::string& folder, const std::string& name) {
    const std::string wanted = fold_case(name);
    std::optional<Names> read;
    const Names* names = nullptr;
    if (t_listings != nullptr) {
        names = t_listings->names_of(folder_key(folder));
    } else {
        read = read_folder(folder.empty() ? "." : folder);
        names = read ? &*read : nullptr;
    }
    if (names == nullptr) {
        return std::nullopt;
    }
    auto it = names->find(wanted);
    if (it == names->end() || it->second.empty()) {
        return std::nullopt;
    }
    return *it->second.begin();
}

std::vector<std::string> split_components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

} // namespace

std::string normalize_path(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\') {
            c = '/';
        }
        if (c == '/' && !out.empty() && out.back() == '/') {
            continue;
        }
        out += c;
    }
    return out;
}

std::string resolve_path(std::string_view path) {
    std::string normal = normalize_path(path);
    if (normal.empty()) {
        return normal;
    }
    const bool absolute = normal.front() == '/';
    const bool trailing = normal.size() > 1 && normal.back() == '/';

    // ".." is applied to the text, as the Windows path functions do, so
    // "a/../b" never depends on what "a" is.
    std::vector<std::string> parts;
    for (std::string& part : split_components(normal)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(std::move(part));
    }

    std::string result = absolute ? "/" : "";
    // The common cases ask one question of the file system, not one per
    // component: the path exists as written, or its folder does and only the
    // last name is to be looked up (a file about to be created).
    std::size_t first = 0;
    bool last_missing = false; // the last name is known not to exist as written
    if (!parts.empty()) {
        std::string folder = result;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            folder += parts[i];
            folder += '/';
        }
        if (exists(folder + parts.back())) {
            result = folder + parts.back();
            first = parts.size();
        } else if (parts.size() > 1 && parts.back() != ".." && exists(folder)) {
            result = folder;
            first = parts.size() - 1;
            last_missing = true;
        }
    }
    bool searching = true; // once a component is missing, nothing below it exists
    for (std::size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string candidate = result + part;
        const bool known_missing = last_missing && i + 1 == parts.size();
        if (searching && part != ".." && (known_missing || !exists(candidate))) {
            if (std::optional<std::string> match = find_entry(result, part)) {
                candidate = result + *match;
            } else {
                searching = false;
            }
        }
        result = candidate;
        if (i + 1 < parts.size()) {
            result += '/';
        }
    }
    if (result.empty()) {
        return absolute ? "/" : (trailing ? "./" : ".");
    }
    if (trailing && result.back() != '/') {
        result += '/';
    }
    return result;
}

std::string with_trailing_slash(std::string_view path) {
    std::string out(path);
    if (!out.empty() && out.back() != '/') {
        out += '/';
    }
    return out;
}

std::string without_trailing_slash(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path);
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return out;
}

} // namespace dln::platform
