/*
 * Serves canned replies on a loopback port the kernel picks. A background thread started in the
 * constructor polls the listener and answers one connection at a time, so a client that holds back
 * its request head delays the others by up to two seconds. Set, Remove and Requests share the
 * reply map and request log with that thread under mutex_. Silent connections are kept open in
 * silent_ until the destructor, which stops and joins the thread before closing them and the
 * listener.
 */
#include "updater/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace dln::test {

namespace {

// Gives up quietly on an error or a closed peer; MSG_NOSIGNAL stops a peer that has already gone
// from raising SIGPIPE in the test process.
void SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Any other status gets the generic word, so 500 goes out as "HTTP/1.1 500 Status".
const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

LocalHttpServer::LocalHttpServer() {
    // Requests for this server must reach it, never a proxy the machine names
    // (the programs under test inherit this).
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts only after the listener is ready, because Serve uses listener_ right away.
    thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // The loops check stop_ at least every 50 ms, and the join must come before the sockets the
    // thread uses are closed.
    stop_ = true;
    thread_.join();
    for (int fd : silent_) {
        ::close(fd);
    }
    ::close(listener_);
}

void LocalHttpServer::Set(const std::string& path, HttpReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

void LocalHttpServer::Remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    replies_.erase(path);
}

std::string LocalHttpServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<std::string> LocalHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LocalHttpServer::Serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms poll time-out lets the loop see stop_; a failed accept is ignored.
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            Answer(client);
        }
    }
}

void LocalHttpServer::Answer(int client) {
    // The request head, read for at most two seconds.
    std::string head;
    // Reading stops at the blank line after the head, after 2 s, on a closed peer, or on stop; any
    // request body is not read.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (head.find("\r\n\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && !stop_) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // The path is the text between the first two spaces, so "GET /ok HTTP/1.1" gives "/ok"; a
    // malformed head gives "", which is logged and usually answered 404.
    std::size_t first = head.find(' ');
    std::size_t second = head.find(' ', first + 1);
    std::string path = first == std::string::npos || second == std::string::npos
                           ? std::string()
                           : head.substr(first + 1, second - first - 1);
    HttpReply reply;
    {
        std::lock_guard lock(mutex_);
        // Every request is logged, unknown paths included, before its reply is chosen.
        requests_.push_back(path);
        auto it = replies_.find(path);
        if (it != replies_.end()) {
            reply = it->second;
        } else {
            reply.status = 404;
            reply.body = "<html><body><h1>404 Not Found</h1></body></html>";
        }
    }
    if (reply.mode == HttpReply::Mode::Silent) {
        std::lock_guard lock(mutex_);
        // The socket is not closed here, so the client waits until its own time-out.
        silent_.push_back(client);
        return;
    }
    // Truncated replies announce 4096 bytes more than they send, and the close after sending
    // leaves the client short.
    std::size_t announced =
        reply.body.size() + (reply.mode == HttpReply::Mode::Truncated ? 4096 : 0);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                      "\r\nContent-Length: " + std::to_string(announced) +
                      "\r\nConnection: close\r\n";
    if (!reply.location.empty()) {
        out += "Location: " + reply.location + "\r\n";
    }
    out += "\r\n" + reply.body;
    // Connection: close plus the shutdown and close mark the end of the reply to the client.
    SendAll(client, out);
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

} // namespace dln::test
