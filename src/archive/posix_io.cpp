/*
 * Thin POSIX wrappers for the archive code: a write loop that completes partial writes and retries
 * on EINTR, an idempotent close, errno text, and conversion between FILETIME ticks and Unix
 * seconds plus nanoseconds.
 */
#include "archive/posix_io.h"

#include <unistd.h>

#include <cstring>

namespace dln::archive {

namespace {
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kUnixEpochTicks = 116'444'736'000'000'000; // 1970-01-01 in FILETIME
} // namespace

int WriteAll(int fd, const void* data, std::size_t size, std::int64_t offset) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A negative offset uses write, and the kernel advances the file position. Otherwise
        // pwrite leaves the position alone, so the loop advances offset itself.
        const ssize_t n = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write that stores nothing would make the loop spin forever, so it is reported as EIO.
        if (n == 0) {
            return EIO;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) {
            offset += n;
        }
    }
    return 0;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        // Resetting to -1 makes a second call a no-op.
        fd = -1;
    }
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    // Example: 1 s and 250 ns give 10,000,000 + 2 ticks past the epoch constant. The 50 ns below
    // one tick are dropped, and a result before 1601 is clamped to 0.
    const std::int64_t ticks = seconds * static_cast<std::int64_t>(kTicksPerSecond) +
                               nanoseconds / 100 + static_cast<std::int64_t>(kUnixEpochTicks);
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

bool UnixFromFileTime(std::uint64_t ticks, std::int64_t& seconds, std::int64_t& nanoseconds) {
    // Times before 1970 are refused and leave seconds and nanoseconds untouched.
    if (ticks < kUnixEpochTicks) {
        return false;
    }
    const std::uint64_t since = ticks - kUnixEpochTicks;
    seconds = static_cast<std::int64_t>(since / kTicksPerSecond);
    // Example: 15,000,001 ticks past the epoch give 1 s and 500,000,100 ns.
    nanoseconds = static_cast<std::int64_t>(since % kTicksPerSecond) * 100;
    return true;
}

} // namespace dln::archive
