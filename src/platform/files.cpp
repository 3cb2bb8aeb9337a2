#include "platform/files.h"

#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dln::platform {

std::optional<std::string> read_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file, int err) {
    throw FileError(what + " " + file.string() + ": " + std::strerror(err));
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the open source into the open target; copy_file_range first (no trip
// through user space, shared blocks where the file system can), plain reads
// where the file systems refuse it.
bool copy_content(int in, int out) {
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0) {
            continue;
        }
        if (n == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            return false;
        }
        break;
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (!write_all(out, buffer, static_cast<std::size_t>(n))) {
            return false;
        }
    }
}

// The permissions of a new file: 0666 less the file creation mask. The mask
// is read once (nothing here changes it), from /proc where it can be: umask()
// reads it only by setting it, and a file another thread made meanwhile would
// get the permissions of the mask set for that moment.
mode_t default_mode() {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Umask:", 0) == 0) {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
            }
        }
        const mode_t set = ::umask(0);
        ::umask(set);
        return set;
    }();
    return 0666 & ~mask;
}

// The one way a file is replaced: fill a temporary file beside the target
// (named so that temporary_name_of finds it), give it the target's
// permissions, optionally fsync it, rename it over the target. Answers 0 or
// the errno of the failure; nothing is left behind on failure.
int replace_atomically(const std::filesystem::path& file, const std::function<bool(int)>& fill,
                       Durability durability) {
    const std::string target = file.string();
    if (target.empty() || target.back() == '/') {
        return EISDIR;
    }
    std::string pattern = temporary_pattern_for(file);
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    mode_t mode = default_mode();
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    bool ok = fill(fd);
    int err = ok ? 0 : (errno != 0 ? errno : EIO);
    if (ok && (::fchmod(fd, mode) != 0 || (durability == Durability::Synced && ::fsync(fd) != 0))) {
        ok = false;
        err = errno;
    }
    if (ok && durability == Durability::Unsynced) {
        // Starts the writing without waiting for it (a hint: its failure changes nothing).
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(pattern.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(pattern.c_str());
        return err;
    }
    note_path_created(target);
    return 0;
}

} // namespace

std::string temporary_pattern_for(const std::filesystem::path& file) {
    const std::string name = "." + file.filename().string() + kTemporaryMark + "XXXXXX";
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? name : (folder / name).string();
}

bool is_temporary_of(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + kTemporaryMark;
    return entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0;
}

void write_file_atomic(const std::filesystem::path& file, std::string_view data) {
    int err = replace_atomically(
        file, [&](int fd) { return write_all(fd, data.data(), data.size()); }, Durability::Synced);
    if (err != 0) {
        fail("cannot write", file, err);
    }
}

namespace {

// The files this process gave a second name by sharing (device, inode).
std::mutex g_shared_mutex;
std::set<std::pair<dev_t, ino_t>> g_shared;

// Gives the file from (st) the name to through a temporary name beside to,
// with the permissions of the target (target, when it is there) or ordinary
// ones. Answers 0 or the errno.
int share_atomically(const std::filesystem::path& from, const struct stat& st,
                     const std::filesystem::path& to, const struct stat* target) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const mode_t mode = target != nullptr ? (target->st_mode & 07777) : default_mode();
    // A new name with the right permissions already is made at once: a link
    // appears whole or not at all, and fails rather than replace a file that
    // came meanwhile (which then goes the way of any replaced file).
    if (target == nullptr && (st.st_mode & 07777) == mode) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            {
                std::lock_guard lock(g_shared_mutex);
                g_shared.insert({st.st_dev, st.st_ino});
            }
            note_path_created(to.string());
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    const std::string pattern = temporary_pattern_for(to);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = pattern;
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return errno != 0 ? errno : EIO;
        }
        for (std::size_t i = 0; i < sizeof random; ++i) {
            name[name.size() - 6 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
        }
        if (::link(from.c_str(), name.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        {
            std::lock_guard lock(g_shared_mutex);
            g_shared.insert({st.st_dev, st.st_ino});
        }
        // The link has the file's own permissions; most often they are right already.
        if (((st.st_mode & 07777) != mode && ::chmod(name.c_str(), mode) != 0) ||
            ::rename(name.c_str(), to.c_str()) != 0) {
            const int err = errno;
            ::unlink(name.c_str());
            return err;
        }
        note_path_created(to.string());
        return 0;
    }
    return EEXIST;
}

// A file shared by this process that still has another name gets a private
// copy of its own under its name, so writing it in place changes it alone.
void unshare(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) {
        return;
    }
    {
        std::lock_guard lock(g_shared_mutex);
        if (g_shared.count({st.st_dev, st.st_ino}) == 0) {
            return;
        }
    }
    if (!copy_file_atomic(file, file, Durability::Unsynced)) {
        fail("cannot write", file, errno != 0 ? errno : EIO);
    }
}

} // namespace

bool copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to,
                      Durability durability, CopyKind kind) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat source_info {};
    struct stat target_info {};
    const bool target_exists = ::stat(to.c_str(), &target_info) == 0;
    bool ok = ::fstat(in, &source_info) == 0 && S_ISREG(source_info.st_mode) &&
              (!target_exists || S_ISREG(target_info.st_mode));
    struct stat named {}; // from itself: a symbolic link is never shared
    if (ok && kind == CopyKind::Share && durability == Durability::Unsynced &&
        source_info.st_nlink == 1 && ::lstat(from.c_str(), &named) == 0 &&
        named.st_ino == source_info.st_ino && named.st_dev == source_info.st_dev &&
        !(target_info.st_dev == source_info.st_dev && target_info.st_ino == source_info.st_ino)) {
        const int err =
            share_atomically(from, source_info, to, target_exists ? &target_info : nullptr);
        if (err == 0) {
            ::close(in);
            return true;
        }
        // Another file system, or one without links: a copy then.
    }
    ok = ok && replace_atomically(
                   to, [in](int out) { return copy_content(in, out); }, durability) == 0;
    ::close(in);
    return ok;
}

bool sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool sync_paths(const std::vector<std::string>& paths) {
    std::set<std::string> unique(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        std::string parent = std::filesystem::path(path).parent_path().string();
        if (!parent.empty()) {
            unique.insert(std::move(parent));
        }
    }
    const std::vector<std::string> all(unique.begin(), unique.end());
    std::atomic<bool> ok{true};
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < all.size(); i = next++) {
            int fd = ::open(all[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                // Gone, or never made: nothing of it is left to sync.
                if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                    ok = false;
                }
                continue;
            }
            struct stat st {};
            if (::fstat(fd, &st) == 0) {
                if (S_ISREG(st.st_mode) && ::fdatasync(fd) != 0) {
                    ok = false;
                } else if (S_ISDIR(st.st_mode) && ::fsync(fd) != 0) {
                    ok = false;
                }
            }
            ::close(fd);
        }
    };
    // Each sync mostly waits for the disk to confirm; several at once share
    // those waits instead of queueing behind one another.
    constexpr std::size_t kSyncThreads = 8;
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < kSyncThreads && t * 16 < all.size(); ++t) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return ok;
}

OpenFile::OpenFile(const std::filesystem::path& file, Mode mode) : file_(file) {
    if (mode != Mode::Read) {
        unshare(file);
    }
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::Write:
        flags |= O_WRONLY;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    fd_ = ::open(file.c_str(), flags, 0666);
    if (fd_ < 0) {
        fail("cannot open", file, errno);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd_);
        fail("cannot open", file, err);
    }
}

OpenFile::~OpenFile() {
    ::close(fd_);
}

std::string OpenFile::read_at(std::int64_t offset, std::size_t count) const {
    std::string data(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, data.data() + done, count - done,
                            static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail("cannot read", file_, errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

void OpenFile::write_at(std::int64_t offset, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                             static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail("cannot write", file_, n < 0 ? errno : EIO);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::int64_t OpenFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail("cannot read", file_, errno);
    }
    return static_cast<std::int64_t>(st.st_size);
}

void OpenFile::resize(std::int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        fail("cannot write", file_, errno);
    }
}

} // namespace dln::platform
