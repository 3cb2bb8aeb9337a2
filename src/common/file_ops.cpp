#include "common/file_ops.h"

#include "common/environment.h"
#include "common/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace dln {

namespace {

struct Entry {
    std::string name;
    bool folder;
};

// Entries of a folder without following links ("." and ".." left out).
std::vector<Entry> ListFolder(const std::string& path) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return entries;
    }
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        bool folder = ::lstat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({std::move(name), folder});
    }
    ::closedir(dir);
    return entries;
}

bool IsReadOnly(const std::string& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

} // namespace

bool DeleteFolder(const std::string& path) {
    // The folder itself must be writable for its entries to go.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return true;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
    }
    for (const Entry& e : ListFolder(path)) {
        std::string child = path + "/" + e.name;
        if (e.folder) {
            DeleteFolder(child);
        } else {
            if (IsReadOnly(child)) {
                ::chmod(child.c_str(), S_IRUSR | S_IWUSR);
            }
            ::unlink(child.c_str());
        }
    }
    ::rmdir(path.c_str());
    return true;
}

void ClearCache() {
    std::string cache = CachePath();
    cache.pop_back();
    std::vector<std::string> files, folders;
    for (const Entry& e : ListFolder(cache)) {
        (e.folder ? folders : files).push_back(cache + "/" + e.name);
    }
    for (const std::string& file : files) {
        // Files are deleted as they are: a read-only one stays, as on Windows.
        if (!IsReadOnly(file)) {
            ::unlink(file.c_str());
        }
    }
    for (const std::string& folder : folders) {
        DeleteFolder(folder);
    }
}

bool RunAndWait(const std::string& program, const std::string& parameters, int /*show_state*/) {
    // In unattended mode the child answers from what this program left unused.
    platform::EnvironmentChanges changes;
    std::optional<std::string> unused = UnusedUnattendedAnswers();
    if (unused) {
        changes.emplace_back("DLN_ANSWERS", *unused);
    }
    bool started = platform::run_and_wait(platform::resolve_path(program),
                                          platform::split_command_line(parameters), changes);
    if (started && unused) {
        MarkUnattendedAnswersTaken();
    }
    return started;
}

} // namespace dln
