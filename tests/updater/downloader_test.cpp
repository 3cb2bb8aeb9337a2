// Downloads over HTTP from a local server: only a complete 2xx answer counts.

#include "updater/downloader.h"
#include "updater/http_server.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dln::test {
namespace {

using updater::DownloadError;
using updater::DownloadLimits;
using updater::HttpGet;

// Each case downloads over a file that already holds older content, so a good case proves the
// download replaced it and a bad case proves it was removed rather than kept. "/missing" is never
// Set, so the server answers it with its 404 page.
TEST(Downloader, AnswersAndFailures) {
    LocalHttpServer server;
    const std::string big(300000, 'b');
    server.Set("/ok", {200, big});
    server.Set("/empty", {200, ""});
    // "/moved" redirects once to "/ok" and must end with the big body, while "/loop" redirects to
    // itself and must fail.
    server.Set("/moved", {302, "", HttpReply::Mode::Normal, server.Url() + "ok"});
    server.Set("/loop", {302, "", HttpReply::Mode::Normal, server.Url() + "loop"});
    server.Set("/error", {500, "<html>error page</html>"});
    // Truncated announces 4096 bytes more than the body, so the client sees a short read.
    server.Set("/cut", {200, "only part", HttpReply::Mode::Truncated});
    struct Case {
        const char* path;
        bool good;
        std::string body;
    };
    const Case cases[] = {
        {"ok", true, big},      {"empty", true, ""},  {"moved", true, big}, {"loop", false, ""},
        {"missing", false, ""}, {"error", false, ""}, {"cut", false, ""},
    };
    TempDir dir;
    DownloadLimits limits;
    limits.total_seconds = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string file = dir.path() + "/" + c.path;
        WriteFile(file, "an older file of the same name");
        std::uint64_t last = 0;
        if (c.good) {
            // The progress callback's last count must equal the body size; for the empty body last
            // stays 0, which also matches.
            HttpGet(server.Url() + c.path, file, limits, [&](std::uint64_t n) { last = n; });
            EXPECT_EQ(ReadFile(file), c.body);
            EXPECT_EQ(last, c.body.size());
        } else {
            EXPECT_THROW(HttpGet(server.Url() + c.path, file, limits), DownloadError);
            // Neither an error page nor half a file is left as the download.
            EXPECT_FALSE(Exists(file));
        }
    }
}

// With a 1 s connect and 2 s total limit, the 8 s bound leaves slack for process and thread
// overhead.
TEST(Downloader, TimeOutsEndEveryWait) {
    LocalHttpServer server;
    server.Set("/silent", {200, "never sent", HttpReply::Mode::Silent});
    TempDir dir;
    DownloadLimits limits;
    limits.connect_seconds = 1;
    limits.total_seconds = 2;
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(HttpGet(server.Url() + "silent", dir.path() + "/f", limits), DownloadError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // Nothing listens on the port of a server that is gone.
    std::string gone;
    {
        // The destructor closes the listener, so its port then refuses connections.
        LocalHttpServer closed;
        gone = closed.Url();
    }
    EXPECT_THROW(HttpGet(gone + "x", dir.path() + "/f", limits), DownloadError);
}

TEST(Downloader, RefusesOtherSchemesAndUnwritableTargets) {
    TempDir dir;
    WriteFile(dir.path() + "/secret", "local");
    EXPECT_THROW(HttpGet("file://" + dir.path() + "/secret", dir.path() + "/copy", {}),
                 DownloadError);
    EXPECT_FALSE(Exists(dir.path() + "/copy"));
    // The target is a folder (an empty file name in the settings).
    EXPECT_THROW(HttpGet("http://127.0.0.1:9/", dir.path() + "/", {}), DownloadError);
    EXPECT_TRUE(Exists(dir.path() + "/secret"));
}

// One value sets both the total and the connect limits; a value that is not a number leaves the
// default total in place.
TEST(Downloader, TimeOutFromTheEnvironment) {
    ::setenv("DLN_HTTP_TIMEOUT", "3", 1);
    DownloadLimits limits = updater::DownloadLimitsFromEnvironment();
    EXPECT_EQ(limits.total_seconds, 3);
    EXPECT_EQ(limits.connect_seconds, 3);
    ::setenv("DLN_HTTP_TIMEOUT", "soon", 1);
    EXPECT_EQ(updater::DownloadLimitsFromEnvironment().total_seconds,
              DownloadLimits{}.total_seconds);
    ::unsetenv("DLN_HTTP_TIMEOUT");
}

} // namespace
} // namespace dln::test
