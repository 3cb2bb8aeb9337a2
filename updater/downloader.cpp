/*
 * Streams one GET into a file through a libcurl easy handle. HttpGet opens the file and points
 * libcurl's write and progress callbacks at a Transfer on its own stack, which holds the file, the
 * byte count, a write-failure flag, the caller's callback and the cancel flag. It then runs the
 * transfer and judges the write state, the curl result and the HTTP status in that order. On any
 * failure the partly written file is deleted before DownloadError is thrown, and curl's global
 * setup runs once per process through GlobalInit.
 */
#include "updater/downloader.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace dln::updater {

namespace {

// Shared by both callbacks during one curl_easy_perform; it lives on HttpGet's stack, so nothing
// may keep a pointer to it past that call.
struct Transfer {
    std::FILE* out = nullptr;
    std::uint64_t received = 0;
    bool write_failed = false;
    const ReceivedCallback* callback = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
};

// Progress callback: a nonzero return makes libcurl abort the transfer, so a set cancel flag
// surfaces as a failed perform rather than as a partial success.
int CheckCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancelled != nullptr && *transfer->cancelled ? 1 : 0;
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // A short write returns 0, which makes libcurl abort; write_failed lets HttpGet report the
    // disk problem rather than curl's own write error.
    if (std::fwrite(data, 1, bytes, transfer->out) != bytes) {
        transfer->write_failed = true;
        return 0;
    }
    transfer->received += bytes;
    if (transfer->callback != nullptr && *transfer->callback) {
        (*transfer->callback)(transfer->received);
    }
    return bytes;
}

void GlobalInit() {
    static std::once_flag once;
    // call_once keeps curl_global_init to a single call even when downloads start from several
    // threads.
    std::call_once(once, [] { ::curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* curl) const { ::curl_easy_cleanup(curl); }
};

} // namespace

DownloadLimits DownloadLimitsFromEnvironment() {
    DownloadLimits limits;
    if (const char* text = std::getenv("DLN_HTTP_TIMEOUT")) {
        char* end = nullptr;
        long seconds = std::strtol(text, &end, 10);
        // Only a whole positive number counts: "30" sets 30 seconds, while "30s", "" or "0" keep
        // the defaults. A connect time-out longer than the total is cut down to it, so "10" makes
        // both 10.
        if (end != text && *end == '\0' && seconds > 0) {
            limits.total_seconds = seconds;
            if (limits.connect_seconds > seconds) {
                limits.connect_seconds = seconds;
            }
        }
    }
    return limits;
}

void HttpGet(const std::string& address, const std::string& file, const DownloadLimits& limits,
             const ReceivedCallback& received, const std::atomic<bool>* cancelled) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        throw DownloadError("Cannot create " + file + ": " + std::strerror(errno));
    }
    GlobalInit();
    Transfer transfer;
    transfer.out = out;
    transfer.callback = &received;
    transfer.cancelled = cancelled;
    std::unique_ptr<CURL, CurlDeleter> curl(::curl_easy_init());
    // Starts empty so that a failure leaving no curl message falls back to curl_easy_strerror
    // below.
    char error[CURL_ERROR_SIZE] = "";
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    if (curl) {
        CURL* c = curl.get();
        ::curl_easy_setopt(c, CURLOPT_URL, address.c_str());
        ::curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        ::curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        ::curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        ::curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.max_redirects);
        ::curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
        ::curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.total_seconds);
        ::curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
        ::curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        ::curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        ::curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
        ::curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        ::curl_easy_setopt(c, CURLOPT_USERAGENT, "fresh_fetch");
        ::curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        ::curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CheckCancelled);
        ::curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
        code = ::curl_easy_perform(c);
        ::curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    }
    // Closing before judging makes a failed final flush count as a write failure, and a write
    // failure is reported ahead of the curl code it causes.
    bool closed = std::fclose(out) == 0;
    std::string failure;
    if (transfer.write_failed || !closed) {
        failure = "Cannot write " + file;
    } else if (code != CURLE_OK) {
        failure = address + ": " + (error[0] != '\0' ? error : ::curl_easy_strerror(code));
    } else if (status < 200 || status > 299) {
        failure = address + ": the server answered " + std::to_string(status);
    }
    if (!failure.empty()) {
        // Removing the file here means a caller never finds a partial body or an error page under
        // the target name.
        std::remove(file.c_str());
        throw DownloadError(failure);
    }
}

} // namespace dln::updater
