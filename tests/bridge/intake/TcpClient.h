// A point-of-sale client on loopback for the TCP listener tests; every read has a time limit.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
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
    // A client of this machine whose socket belongs to user `uid`: made by a child process that takes
    // that user and hands the connected socket back. Needs root; null when the machine cannot give one.
    // `from` picks its own address of this machine (any when null).
    static std::unique_ptr<TcpClient> asUser(std::uint16_t port, uid_t uid, const char* from = nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (from && ::inet_pton(AF_INET, from, &local.sin_addr) != 1) return nullptr;
        if (::geteuid() != 0) return nullptr;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pair[0]);
            if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
            // Plain system calls only: the parent has threads, so the child allocates nothing.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in server{};
            server.sin_family = AF_INET;
            server.sin_port = htons(port);
            server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || (from && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) ||
                ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
                ::_exit(4);
            }
            {
                char byte = 0;
                iovec data{&byte, 1};
                alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
                msghdr message{};
                message.msg_iov = &data;
                message.msg_iovlen = 1;
                message.msg_control = control;
                message.msg_controllen = sizeof control;
                cmsghdr* header = CMSG_FIRSTHDR(&message);
                header->cmsg_level = SOL_SOCKET;
                header->cmsg_type = SCM_RIGHTS;
                header->cmsg_len = CMSG_LEN(sizeof(int));
                std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
                ::_exit(::sendmsg(pair[1], &message, 0) == 1 ? 0 : 3);
            }
        }
        ::close(pair[1]);
        std::unique_ptr<TcpClient> adopted;
        if (child > 0) {
            char byte = 0;
            iovec data{&byte, 1};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
            msghdr message{};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC) == 1) {
                if (cmsghdr* header = CMSG_FIRSTHDR(&message); header && header->cmsg_type == SCM_RIGHTS) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
                    adopted.reset(new TcpClient(fd));
                }
            }
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        ::close(pair[0]);
        return adopted;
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
    // Up to `count` bytes, fewer when the server closes or `limit` passes. The default limit only bounds
    // a wait for bytes or a close that must come, so it is far beyond what a loaded machine needs.
    std::string read(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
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
    std::string readToClose(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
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
    explicit TcpClient(int fd) : fd_(fd) {}

    int fd_ = -1;
    bool closed_ = false;
};
