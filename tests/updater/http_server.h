#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: it serves
// what a test puts in it, and misbehaves on request (error pages, bodies cut
// short, silence, redirects).

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dln::test {

struct HttpReply {
    enum class Mode {
        Normal,
        Truncated, // announces more bytes than it sends, then closes
        Silent,    // accepts and never answers
    };
    HttpReply() = default;
    HttpReply(int status_code, std::string content, Mode how = Mode::Normal,
              std::string redirect = {})
        : status(status_code), body(std::move(content)), mode(how), location(std::move(redirect)) {}

    int status = 200;
    std::string body;
    Mode mode = Mode::Normal;
    std::string location; // a Location header (redirects)
};

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // path begins with '/'; anything not set is a 404 with an HTML page.
    void Set(const std::string& path, HttpReply reply);
    void Remove(const std::string& path);
    // "http://127.0.0.1:PORT/"
    std::string Url() const;
    // Paths requested so far, in order.
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, HttpReply> replies_;
    std::vector<std::string> requests_;
    std::vector<int> silent_; // connections held open until the end
    std::thread thread_;
};

} // namespace dln::test
