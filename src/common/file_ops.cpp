#include "common/file_ops.h"

#include "common/environment.h"
#include "common/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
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

// Names in the open folder ("." and ".." left out).
std::vector<std::string> NamesAt(int folder) {
    std::vector<std::string> names;
    const int copy = ::dup(folder);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
        if (copy >= 0) {
            ::close(copy);
        }
        return names;
    }
    ::rewinddir(dir);
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    ::closedir(dir);
    return names;
}

// Opens a folder of the open folder, never through a link.
int OpenFolderAt(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Makes name in the open folder writable (a folder: also searchable) when it
// is not, so that it or its entries can be deleted.
void MakeWritableAt(int folder, const std::string& name, const struct stat& st) {
    if ((st.st_mode & S_IWUSR) == 0) {
        ::fchmodat(
            folder, name.c_str(),
            S_ISDIR(st.st_mode) ? (st.st_mode & 07777) | S_IWUSR | S_IXUSR : S_IRUSR | S_IWUSR, 0);
    }
}

} // namespace

bool DeleteFolder(const std::string& path) {
    // Every step is relative to an open folder and only one folder is open at
    // a time, so a tree of any depth goes: no path longer than one name is
    // ever built, and links are removed, never followed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return true;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
    }
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return true;
    }
    struct Level {
        std::string name; // of this folder in its parent
        std::vector<std::string> pending;
    };
    std::vector<Level> levels;
    levels.push_back({"", NamesAt(folder)});
    while (folder >= 0) {
        Level& level = levels.back();
        if (level.pending.empty()) {
            // Emptied as far as it goes: up to the parent, which deletes it.
            const std::string name = level.name;
            levels.pop_back();
            if (levels.empty()) {
                break;
            }
            const int parent = OpenFolderAt(folder, "..");
            ::close(folder);
            folder = parent;
            if (folder >= 0) {
                ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
            }
            continue;
        }
        const std::string name = std::move(level.pending.back());
        level.pending.pop_back();
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            MakeWritableAt(folder, name, st);
        }
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        const int child = OpenFolderAt(folder, name.c_str());
        if (child < 0) {
            continue;
        }
        ::close(folder);
        folder = child;
        levels.push_back({name, NamesAt(folder)});
    }
    if (folder >= 0) {
        ::close(folder);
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
