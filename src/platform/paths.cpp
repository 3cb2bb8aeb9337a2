#include "platform/paths.h"

#include "platform/unicode.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace dln::platform {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; the
// smallest such name when several differ only in case, so the choice is stable.
std::optional<std::string> find_entry(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::string wanted = fold_case(name);
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") {
            continue;
        }
        if (fold_case(candidate) == wanted && (!found || candidate < *found)) {
            found = candidate;
        }
    }
    ::closedir(dir);
    return found;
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
    bool searching = true; // once a component is missing, nothing below it exists
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string candidate = result + part;
        if (searching && part != ".." && !exists(candidate)) {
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
