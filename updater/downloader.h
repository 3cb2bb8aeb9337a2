#pragma once
// One HTTP or HTTPS GET into a file, through libcurl. Unlike a plain "write
// whatever body arrives", only a complete 2xx answer counts: an error page,
// a broken-off transfer or a server that never answers is a failed download.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace dln::updater {

class DownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DownloadLimits {
    long connect_seconds = 20;
    long total_seconds = 1800;
    long max_redirects = 5;
};

// The defaults, with the total time-out (and the connect time-out when it is
// longer) taken from DLN_HTTP_TIMEOUT (whole seconds) when that is set.
DownloadLimits DownloadLimitsFromEnvironment();

// Bytes received so far; called on the downloading thread.
using ReceivedCallback = std::function<void(std::uint64_t received)>;

// Creates or empties file, then fetches address into it. Throws DownloadError
// when the file cannot be written or the download fails (or is cancelled: a
// set flag stops it within about a second); the file is removed again then.
void HttpGet(const std::string& address, const std::string& file, const DownloadLimits& limits,
             const ReceivedCallback& received = {}, const std::atomic<bool>* cancelled = nullptr);

} // namespace dln::updater
