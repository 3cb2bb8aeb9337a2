#include "platform/instance_lock.h"

#include "platform/user_dirs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace dln::platform {

namespace {

// Identifiers are free text (a mutex name); the file name keeps letters,
// digits, '.', '-' and '_' and replaces everything else, so no identifier can
// name another folder.
std::string lock_file_name(const std::string& identifier) {
    std::string name;
    for (char c : identifier.substr(0, 200)) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
        name += safe ? c : '_';
    }
    if (name.empty() || name.front() == '.') {
        name.insert(0, "_");
    }
    return name + ".lock";
}

// $XDG_RUNTIME_DIR is private to the user; the shared temp folder is not, so
// there the user id goes into the name and users never contend for one file.
std::string lock_path(const std::string& identifier) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && ::access(runtime, W_OK) == 0) {
            std::string folder = runtime;
            return (folder.back() == '/' ? folder : folder + "/") + lock_file_name(identifier);
        }
    }
    return temp_dir() + std::to_string(::getuid()) + "-" + lock_file_name(identifier);
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::try_acquire(const std::string& identifier) {
    std::string path = lock_path(identifier);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open lock file " + path);
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return nullptr;
        }
        throw std::system_error(err, std::generic_category(), "cannot lock " + path);
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

// The file stays: removing it would let a third process lock a new file while
// a second one still waits on the old one.
InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace dln::platform
