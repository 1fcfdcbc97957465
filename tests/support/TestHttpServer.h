// An HTTP server on 127.0.0.1 for the tests that talk to one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// An HTTP server on 127.0.0.1 for one test: each connection's request is
// read and handed to the route named by its path. Its loops end by
// themselves: when the test ends, and after bounded waits.
class TestServer {
public:
    // A route writes the whole response on the connection; it may wait, but
    // must poll Stopping() while it does.
    using Route = std::function<void(TestServer&, int fd, const std::string& request)>;

    explicit TestServer(std::map<std::string, Route> routes) : routes_(std::move(routes)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            throw std::runtime_error("the test server cannot listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~TestServer() {
        stopping_ = true;
        thread_.join();
        for (auto& connection : connections_) connection.join();
        ::close(listener_);
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Port() const { return port_; }
    bool Stopping() const { return stopping_; }

    // Waits up to the time given, in slices, unless the server stops.
    void Pause(std::chrono::milliseconds time) const {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!stopping_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::string LastRequest() {
        std::lock_guard lock(mutex_);
        return lastRequest_;
    }

    // False when the client went away.
    static bool Send(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Sends `piece` again and again until `total` bytes went, the client
    // went away or the server stops; false unless all went.
    bool Flood(int fd, const std::string& piece, size_t total) const {
        for (size_t sent = 0; sent < total; sent += piece.size()) {
            if (stopping_ || !Send(fd, piece)) return false;
        }
        return true;
    }

    // Has the connection end with a reset, not with the orderly close that
    // follows the route.
    static void Reset(int fd) {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }

    static std::string Response(const std::string& status, const std::string& body,
                                const std::string& extraHeaders = "") {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    void Serve() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // One thread per connection, so that a stalled one blocks no other.
            connections_.emplace_back([this, fd] { Answer(fd); });
        }
    }

    void Answer(int fd) {
        const std::string request = ReadRequest(fd);
        {
            std::lock_guard lock(mutex_);
            lastRequest_ = request;
        }
        const std::string path = request.substr(4, request.find(' ', 4) - 4);
        if (auto route = routes_.find(path); route != routes_.end()) {
            route->second(*this, fd, request);
        } else {
            Send(fd, Response("404 Not Found", "no such page"));
        }
        // A shutdown would send the orderly end before a reset.
        linger abort{};
        socklen_t size = sizeof abort;
        const bool reset = ::getsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, &size) == 0 && abort.l_onoff != 0;
        if (!reset) ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    std::string ReadRequest(int fd) const {
        std::string request;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end && !stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        return request.size() >= 4 ? request : "GET / HTTP/1.1\r\n\r\n";
    }

    std::map<std::string, Route> routes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;
    std::mutex mutex_;
    std::string lastRequest_;
};

// Peers that misbehave, by path, for the tables of hostile answers. Floods
// send up to `floodBytes` (far past the clients' limits) and stop when the
// client goes away; stalls last until the server stops or 30 s passed.
// Every answer would be "whole" (12 bytes) if the client took it whole.
inline std::map<std::string, TestServer::Route> MisbehavingRoutes(size_t floodBytes) {
    using Route = TestServer::Route;
    constexpr auto kStall = std::chrono::seconds(30);
    const std::string line = "X-Flood: " + std::string(54, 'a') + "\r\n";
    std::string lines;
    while (lines.size() < 65536) lines += line;
    std::map<std::string, Route> routes;
    // Header lines without end before the body; then a whole answer.
    routes["/header-flood"] = [=](TestServer& s, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\n");
        if (s.Flood(fd, lines, floodBytes)) TestServer::Send(fd, "Content-Length: 12\r\n\r\nwhole answer");
    };
    // A whole chunked body, then trailer lines without end.
    routes["/trailer-flood"] = [=](TestServer& s, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nc\r\nwhole answer\r\n0\r\n");
        if (s.Flood(fd, lines, floodBytes)) TestServer::Send(fd, "\r\n");
    };
    // Interim answers without end, then the answer.
    routes["/continue-flood"] = [=](TestServer& s, int fd, const std::string&) {
        std::string interim;
        while (interim.size() < 65536) interim += "HTTP/1.1 100 Continue\r\n\r\n";
        if (s.Flood(fd, interim, floodBytes)) TestServer::Send(fd, TestServer::Response("200 OK", "whole answer"));
    };
    // A chunked body without end.
    routes["/body-flood"] = [=](TestServer& s, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        if (s.Flood(fd, "1000\r\n" + std::string(0x1000, 'b') + "\r\n", floodBytes)) TestServer::Send(fd, "0\r\n\r\n");
    };
    // 1000 bytes announced, 20 sent, closed.
    routes["/length-not-met"] = [](TestServer&, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nthe first 20 bytes..");
    };
    // Closed inside a chunk of 256 bytes.
    routes["/chunk-not-ended"] = [](TestServer&, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100\r\nwhole answer");
    };
    // Whole chunks, but closed before the last (empty) one.
    routes["/last-chunk-missing"] = [](TestServer&, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nc\r\nwhole answer\r\n");
    };
    // A body that runs to the connection's end, which is a reset: only the
    // reset tells it from a whole answer.
    routes["/reset"] = [](TestServer& s, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'r'));
        s.Pause(std::chrono::milliseconds(100));
        TestServer::Reset(fd);
    };
    // Reads the request and answers nothing.
    routes["/silent"] = [=](TestServer& s, int, const std::string&) { s.Pause(kStall); };
    // A byte every 100 ms: never silent for long, never done.
    routes["/trickle"] = [=](TestServer& s, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        const auto end = std::chrono::steady_clock::now() + kStall;
        while (!s.Stopping() && std::chrono::steady_clock::now() < end && TestServer::Send(fd, "t")) {
            s.Pause(std::chrono::milliseconds(100));
        }
    };
    return routes;
}

// A port on 127.0.0.1 where nothing listens.
inline int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}


}  // namespace testsupport
