// A point-of-sale client on loopback for the TCP listener tests; every read has a time limit.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

class TcpClient {
  public:
    // `from` picks the client's own loopback address (127.0.0.2 passes as another machine);
    // `receiveBuffer`, when given, the size of its receive buffer in bytes.
    explicit TcpClient(std::uint16_t port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind");
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            throw std::runtime_error("connect");
        }
    }
    ~TcpClient() { ::close(fd_); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the server may have closed
            sent += static_cast<std::size_t>(n);
        }
    }
    // Up to `count` bytes, fewer when the server closes or `limit` passes.
    std::string read(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, count - got.size()), 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Everything until the server closes, within `limit`.
    std::string readToClose(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::string got = read(1 << 24, limit);
        return got;
    }
    bool closedByServer() const { return closed_; }
    // Sends nothing more but still reads, as a client waiting for its answers does.
    void finishSending() { ::shutdown(fd_, SHUT_WR); }
    // Bytes received and not read yet.
    int waiting() const {
        int count = 0;
        return ::ioctl(fd_, FIONREAD, &count) == 0 ? count : 0;
    }

  private:
    int fd_ = -1;
    bool closed_ = false;
};
