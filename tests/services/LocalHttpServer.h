#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: one listening socket on an ephemeral port, served by
// a thread, answering every connection the same way. Nothing leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace pw::test {

class LocalHttpServer {
public:
    enum class Mode {
        Empty204,       // "204 No Content", no body
        Body,           // "200 OK" with `body`
        NotFound,       // "404 Not Found"
        Hold,           // accepts and never answers (until the server stops)
        CloseSilently,  // reads the request and closes without a byte of answer
    };

    explicit LocalHttpServer(Mode mode, std::string body = "hello") : mode_(mode), body_(std::move(body)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }

    std::string url(const std::string& path = "/generate_204") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int connections() const { return connections_.load(); }

    // A port on which nothing listens: bound, then closed again.
    static std::string RefusingUrl() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        close(fd);
        return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    }

private:
    // Waits up to 20 ms for the socket to be readable, so the loop notices stop_ quickly.
    static bool Readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 20) > 0;
    }

    void Serve() {
        while (!stop_) {
            if (!Readable(fd_)) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++connections_;
            Handle(c);
            close(c);
        }
    }

    void Handle(int c) {
        // The whole request is read first in every mode: closing with unread bytes would reset
        // the connection instead of ending it.
        std::string request;
        char buf[1024];
        while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
            if (!Readable(c)) continue;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, size_t(n));
        }
        std::string answer;
        switch (mode_) {
            case Mode::Empty204:
                answer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
                break;
            case Mode::Body:
                answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                         "\r\nConnection: close\r\n\r\n" + body_;
                break;
            case Mode::NotFound:
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                break;
            case Mode::Hold:
                while (!stop_) Readable(c);
                return;
            case Mode::CloseSilently:
                return;
        }
        send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    Mode mode_;
    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace pw::test
