// A loopback port that nothing listens on, for a peer that is started later on a fixed port.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace test_support {

// The port the system hands out for 127.0.0.1 at this moment; 0 when none could be had. The socket is
// closed again without listening, so connecting to the port is refused until someone binds it.
inline std::uint16_t unusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// A loopback port for a peer that goes down and comes back on the same port. A port the system handed
// out could be handed to another test program's peer while this one is down, so the port is taken below
// the system's ephemeral range (32768 and up), where no bind to port 0 lands, and reserved for this
// process by a lock file that the other test programs respect (held until the process ends). 0 when
// none could be had.
inline std::uint16_t reservedLoopbackPort() {
    constexpr int kFirst = 20000, kCount = 12000;
    const int start = static_cast<int>(::getpid()) % kCount;
    for (int i = 0; i < kCount; ++i) {
        const auto port = static_cast<std::uint16_t>(kFirst + (start + i) % kCount);
        const std::string lock = "/tmp/zelvo-test-port-" + std::to_string(port) + ".lock";
        const int lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd < 0) continue;
        if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(lockFd);
            continue;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
        if (free) return port;  // the lock stays held
        ::close(lockFd);
    }
    return 0;
}

}  // namespace test_support
