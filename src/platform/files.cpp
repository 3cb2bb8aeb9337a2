#include "platform/files.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

void write_file_atomic(const std::filesystem::path& file, std::string_view data) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string name = ".";
    name += file.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        fail("cannot write", file, errno);
    }
    struct stat st {};
    mode_t mode;
    if (::stat(file.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(pattern.c_str());
        fail("cannot write", file, err);
    };
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            abandon(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        abandon(errno);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(pattern.c_str());
        fail("cannot write", file, err);
    }
    if (::rename(pattern.c_str(), file.c_str()) != 0) {
        int err = errno;
        ::unlink(pattern.c_str());
        fail("cannot write", file, err);
    }
    note_path_created(file.string());
}

OpenFile::OpenFile(const std::filesystem::path& file, Mode mode) : file_(file) {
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
