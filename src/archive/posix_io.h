#pragma once
// Small POSIX helpers shared by the reader and the writer.

#include "archive/sevenzip_abi.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dln::archive {

// The library's HRESULT for an errno value.
inline sz::HRESULT HresultFromErrno(int err) {
    return static_cast<sz::HRESULT>(0x88000000u | (static_cast<std::uint32_t>(err) & 0xFFFFu));
}

// Writes all of data at offset (or at the file position when offset < 0);
// answers 0 or the errno of the failure.
int WriteAll(int fd, const void* data, std::size_t size, std::int64_t offset = -1);

// Closes fd if it is open and marks it closed.
void CloseFd(int& fd);

// The system's text for an errno value.
std::string ErrnoText(int err);

// FILETIME ticks (100 ns since 1601) <-> seconds and nanoseconds since 1970.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
bool UnixFromFileTime(std::uint64_t ticks, std::int64_t& seconds, std::int64_t& nanoseconds);

} // namespace dln::archive
