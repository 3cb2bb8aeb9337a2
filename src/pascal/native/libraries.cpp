/*
 * Turns the library name a script wrote into files to try and loads the first one dlopen accepts.
 * Bare names expand to lib-prefixed and plain .so names plus the highest-numbered versioned file
 * in a folder list built from LD_LIBRARY_PATH, the folders of libraries already loaded, and fixed
 * system folders. open_library runs all loading under one mutex and caches each handle it gets by
 * the written name, so later lookups of that name reuse it; a failure is not cached and is tried
 * again next time.
 */
#include "pascal/native/libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

namespace dln::pascal::native {

namespace fs = std::filesystem;

namespace {

// The folders of the libraries this process has loaded (libc's among them):
// where the system keeps its libraries, multiarch folder included.
std::vector<std::string> loaded_library_folders() {
    std::vector<std::string> folders;
    // The callback returns 0 to keep iterating; only absolute names count, and each folder is
    // added once, in order of first appearance.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            auto* list = static_cast<std::vector<std::string>*>(out);
            if (info->dlpi_name && info->dlpi_name[0] == '/') {
                std::string folder = fs::path(info->dlpi_name).parent_path().string();
                if (std::find(list->begin(), list->end(), folder) == list->end()) {
                    list->push_back(folder);
                }
            }
            return 0;
        },
        &folders);
    return folders;
}

// Order: LD_LIBRARY_PATH entries, with empty parts from "::" or a trailing ':' skipped, then
// loaded-library folders, then the fixed folders. Repeats across these groups are kept.
std::vector<std::string> search_folders() {
    std::vector<std::string> folders;
    if (const char* env = std::getenv("LD_LIBRARY_PATH")) {
        std::istringstream parts(env);
        for (std::string part; std::getline(parts, part, ':');) {
            if (!part.empty()) {
                folders.push_back(part);
            }
        }
    }
    for (std::string& f : loaded_library_folders()) {
        folders.push_back(std::move(f));
    }
    for (const char* f : {"/usr/local/lib", "/usr/lib", "/lib"}) {
        folders.emplace_back(f);
    }
    return folders;
}

// "6" of "libc.so.6", {1, 2, 3} of "libx.so.1.2.3"; empty when file is not
// stem + ".so." + numbers.
std::vector<long> version_of(const std::string& file, const std::string& stem) {
    // Every dot-separated part must be non-empty digits: "libc.so.6.x", "libc.so.6." and
    // "libc.so." all give empty. Vectors compare part by part, so {1,10} > {1,9} and {1,2,3} >
    // {1,2}.
    const std::string prefix = stem + ".so.";
    if (!file.starts_with(prefix) || file.size() == prefix.size()) {
        return {};
    }
    std::vector<long> parts;
    std::istringstream rest(file.substr(prefix.size()));
    for (std::string part; std::getline(rest, part, '.');) {
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return {};
        }
        parts.push_back(std::strtol(part.c_str(), nullptr, 10));
    }
    return parts;
}

// The highest-versioned stem.so.N in the first folder that has one.
std::string versioned_file(const std::string& stem) {
    // The first folder with any match wins, even when a later folder holds a higher version. With
    // the error_code, a folder that cannot be opened gives no entries instead of throwing.
    for (const std::string& folder : search_folders()) {
        std::error_code ec;
        std::string best;
        std::vector<long> best_version;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string file = entry.path().filename().string();
            std::vector<long> v = version_of(file, stem);
            if (!v.empty() && (best.empty() || v > best_version)) {
                best = entry.path().string();
                best_version = std::move(v);
            }
        }
        if (!best.empty()) {
            return best;
        }
    }
    return {};
}

} // namespace

// E.g. "c" gives "libc.so", "c.so", then a found versioned path; "libm" gives only "libm.so" and
// the versioned path; "libc.so.6" and "/opt/x.so" stand alone; an empty name gives none.
std::vector<std::string> library_candidates(std::string_view written) {
    const std::string name(written);
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return {name};
    }
    std::vector<std::string> out;
    if (name.find(".so") != std::string::npos) {
        out.push_back(name);
        return out;
    }
    const std::string stem = name.starts_with("lib") ? name : "lib" + name;
    out.push_back(stem + ".so");
    if (stem != name) {
        out.push_back(name + ".so");
    }
    if (std::string versioned = versioned_file(stem); !versioned.empty()) {
        out.push_back(versioned);
    }
    return out;
}

// The lock is held across dlopen, and the cache key is the name as written, so "c" and "libc" are
// cached separately. RTLD_NOW makes an unresolved symbol fail the load here rather than at a later
// call.
OpenedLibrary open_library(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, OpenedLibrary> opened;
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = opened.find(name); it != opened.end()) {
        return it->second;
    }
    OpenedLibrary result;
    std::string tried;
    std::string first_error;
    for (const std::string& candidate : library_candidates(name)) {
        tried += (tried.empty() ? "" : ", ") + candidate;
        if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            result.handle = handle;
            result.file = candidate;
            opened[name] = result;
            return result;
        }
        // Only the first failure's dlerror text is kept, read right after the dlopen that failed.
        if (first_error.empty()) {
            const char* e = ::dlerror();
            first_error = e ? e : "";
        }
    }
    // E.g. "tried libc.so, c.so: " followed by the first dlerror text; a name with no candidates
    // gives "tried nothing".
    result.error = "tried " + (tried.empty() ? std::string("nothing") : tried) +
                   (first_error.empty() ? "" : ": " + first_error);
    return result;
}

} // namespace dln::pascal::native
