#include "kovlink/TcpDriver.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kovlink/ExportFrame.h"
#include "kovlink/Lumor06FMException.h"

namespace kovlink {

std::atomic<int> TcpDriver::silenceWaitMs{3000};
std::atomic<int> TcpDriver::connectWaitMs{15000};
std::atomic<long> TcpDriver::silenceWaitedMs{0};

namespace {

// A connect bounded in time: a peer whose accept queue is full drops the handshake and would hold a
// blocking connect for minutes. Leaves the socket blocking again on success.
bool connectWithin(int fd, const sockaddr* addr, socklen_t len, int waitMs) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (::connect(fd, addr, len) != 0) {
        if (errno != EINPROGRESS) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            break;
        }
        int err = 0;
        socklen_t errLen = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0) return false;
    }
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

TcpDriver::TcpDriver(std::string n) : LinkDriver(std::move(n)) { timeout = 15000; }

TcpDriver::~TcpDriver() { close(); }

void TcpDriver::splitName(const std::string& n, std::string& host, std::string& port) {
    const auto colon = n.find(':');
    host = n.substr(0, colon);
    port = colon == std::string::npos ? std::string() : n.substr(colon + 1);
    if (port.empty()) port = "64000";
}

void TcpDriver::open() {
    close();  // never leak a socket of an earlier open
    std::string host, port;
    splitName(name, host, port);
    // Diagnostics go to standard error: the host's standard output is its own.
    std::fprintf(stderr, "host: %s port: %s\n", host.c_str(), port.c_str());

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        throw Lumor06FMException(kIoFailure);
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) break;
        if (connectWithin(fd, a->ai_addr, a->ai_addrlen, connectWaitMs.load())) break;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) throw Lumor06FMException(kIoFailure);
    // Frames are small and wait for an answer: do not let Nagle hold them back.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    socketHandle = fd;
    receiveTimeoutMs = 0;
    bufferedCount = 0;
    readIndex = 0;
    inputClean = false;
    opened = true;
}

void TcpDriver::close() {
    if (socketHandle >= 0) ::close(socketHandle);
    // Forget the handle so that a later operation fails instead of touching a reused descriptor.
    socketHandle = -1;
    opened = false;
}

void TcpDriver::sendAll(const char* data, int length) {
    int done = 0;
    while (done < length) {
        const ssize_t n = ::send(socketHandle, data + done, static_cast<size_t>(length - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Lumor06FMException(kIoFailure);
        }
        done += static_cast<int>(n);
    }
}

int TcpDriver::writeRaw(const char* data, int length) {
    if (length <= 0) return 0;
    rawLog('C', data, static_cast<std::size_t>(length));
    sendAll(data, length);
    return length;
}

void TcpDriver::writeChecked(const std::string& bytes, unsigned char check) {
    // Frame and check byte leave in one send and one segment; a command frame is copied on the stack.
    char small[64];
    const std::size_t n = bytes.size() + 1;
    char* out = small;
    if (n <= sizeof small) {
        std::memcpy(small, bytes.data(), bytes.size());
        small[bytes.size()] = static_cast<char>(check);
    } else {
        sendBuffer.assign(bytes);
        sendBuffer += static_cast<char>(check);
        out = sendBuffer.data();
    }
    rawLog('C', out, n);
    sendAll(out, static_cast<int>(n));
}

void TcpDriver::writeOneByte(unsigned char b) {
    const char c = static_cast<char>(b);
    rawLog('C', &c, 1);
    sendAll(&c, 1);
}

void TcpDriver::fillBuffer(int timeoutMs, bool& probed) {
    while (bufferedCount == 0) {
        if (socketHandle < 0) throw Lumor06FMException(kIoFailure);
        // A blocking receive bounded by the socket's receive time-out: one system call per read.
        setReceiveTimeout(timeoutMs != 0 ? timeoutMs : silenceWaitMs.load());
        const ssize_t n = ::recv(socketHandle, receiveBuffer, sizeof receiveBuffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) throw Lumor06FMException(kIoFailure);
            sawIrregular = true;
            silenceWaitedMs += receiveTimeoutMs;
            if (timeoutMs != 0 || probed) throw Lumor06FMException(kTimeout);
            writeOneByte(kXON);  // ask a silent peer whether it is still there
            probed = true;
            continue;
        }
        // A peer that closed the connection will never answer.
        if (n == 0) throw Lumor06FMException(kIoFailure);
        rawLog('S', receiveBuffer, static_cast<std::size_t>(n));
        bufferedCount = static_cast<int>(n);
        readIndex = 0;
    }
}

unsigned char TcpDriver::readOneByte(bool raw, int timeoutMs) {
    for (int restarts = 0;; ++restarts) {
        // A peer that answers every wait with flow control has nothing to send either.
        if (restarts > kMaxFlowRestarts) throw Lumor06FMException(kTimeout);
        bool probed = false;
        fillBuffer(timeoutMs, probed);
        const unsigned char b = receiveBuffer[readIndex++];
        --bufferedCount;
        if (raw || timeoutMs != 0 || (b != kXON && b != kXOFF)) return b;
        sawIrregular = true;
        // The peer answered the probe: it has nothing to send.
        if (b == kXON && probed) throw Lumor06FMException(kTimeout);
    }
}

void TcpDriver::readBlockBytes(char* into, std::size_t count) {
    while (count > 0) {
        // Each wait for more bytes may probe the peer once, as a read of one byte would.
        bool probed = false;
        fillBuffer(0, probed);
        const std::size_t n = std::min(count, static_cast<std::size_t>(bufferedCount));
        std::memcpy(into, receiveBuffer + readIndex, n);
        readIndex += static_cast<int>(n);
        bufferedCount -= static_cast<int>(n);
        into += n;
        count -= n;
    }
}

void TcpDriver::exchangeEndedCleanly() { inputClean = !sawIrregular && bufferedCount == 0; }

void TcpDriver::setReceiveTimeout(int ms) {
    if (ms < 1) ms = 1;  // 0 would mean no limit at all
    if (ms == receiveTimeoutMs) return;
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    if (::setsockopt(socketHandle, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        throw Lumor06FMException(kIoFailure);
    receiveTimeoutMs = ms;
}

void TcpDriver::beginAttempt(Operation) {
    // A reply that came late (after a retry or a time-out) must not answer this attempt. After a clean
    // exchange nothing can be late, and the look into the socket would cost a system call a command.
    if (inputClean) {
        bufferedCount = 0;
        readIndex = 0;
    } else {
        discardInput();
    }
    inputClean = false;
    sawIrregular = false;
}

void TcpDriver::discardInput() {
    bufferedCount = 0;
    readIndex = 0;
    if (socketHandle < 0) return;
    for (;;) {
        const ssize_t n = ::recv(socketHandle, receiveBuffer, sizeof receiveBuffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nothing more, or the peer is gone (the next read says so)
        rawLog('S', receiveBuffer, static_cast<std::size_t>(n));
    }
}

void TcpDriver::interrupt() {
    // Only wakes a blocked receive; the descriptor stays until close, under the session lock.
    if (socketHandle >= 0) ::shutdown(socketHandle, SHUT_RDWR);
}

}  // namespace kovlink
