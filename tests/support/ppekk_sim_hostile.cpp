// The hostile device peer: plays a script on one loopback connection (test peer).
#include "ppekk_sim_hostile.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace ppekk {
namespace {

// Plays a test script as the device end of one loopback TCP connection, and also offers a listener
// whose accept queue stays full. The HostilePeer constructor listens and starts a thread, which
// accepts one client, runs the script on it through PeerLink and then holds the connection until a
// stop. Stopping sets a flag, wakes the polls through a pipe and shuts the socket down, so a
// blocked script leaves by a PeerGone exception. Marks and counters carry its progress back to the
// test.
constexpr unsigned char FS = 0x1C, EOT = 0x04, XON = 0x11;
constexpr int kReadLimitMs = 5000;

// Unwinds a script from any depth after a stop, a read timeout or a lost connection; run() catches
// it, so the thread goes on to its normal end.
struct PeerGone {};

// The zeroed address asks for port 0, so the kernel picks a free port and getsockname writes it
// back. The caller owns the returned descriptor.
int listenLoopback(int backlog, uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("hostile peer cannot listen");
    }
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

struct HostilePeer::Impl : PeerLink {
    Script script;
    int listenFd = -1;
    uint16_t port = 0;
    // stop() writes one byte that is never read, so the read end stays readable and later waits
    // end at once too.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> finished{false};
    // Keeps stop() from shutting down a descriptor that run() is closing. The script thread reads
    // client without it, because that same thread is the one that writes it.
    std::mutex clientMutex;
    int client = -1;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    int marks = 0;
    std::atomic<int> frames{0};
    std::atomic<int> probes{0};

    // Waits for fd within the read limit or until stopped; false when the wait ends without data.
    bool readable(int fd, int limitMs) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            const int r = ::poll(p, 2, limitMs);
            if (r < 0 && errno == EINTR) continue;
            return r > 0 && !(p[1].revents & POLLIN);
        }
    }

    void run() {
        if (!readable(listenFd, -1)) return;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard lk(clientMutex);
            client = fd;
        }
        try {
            script(*this);
        } catch (const PeerGone&) {
        }
        // Also set when PeerGone cut the script short; it stays false when no client was accepted.
        finished = true;
        // Keep the connection until the test ends: closing it would answer for the library.
        readable(wake[0], -1);
        std::lock_guard lk(clientMutex);
        ::close(client);
        client = -1;
    }

    unsigned char byte() override {
        if (stopFlag || !readable(client, kReadLimitMs)) throw PeerGone{};
        unsigned char b;
        ssize_t n;
        do n = ::recv(client, &b, 1, 0);
        while (n < 0 && errno == EINTR);
        if (n != 1) throw PeerGone{};
        return b;
    }

    std::string frame() override {
        unsigned char b = byte();
        // XON counts as a probe here, before FS; inside a frame it is kept as data. The bytes 1C
        // 01 31 04 5A come back as a five-byte frame without fields.
        while (b != FS) {
            if (b == XON) {
                ++probes;
                if (!probeReply.empty()) send(probeReply);
            }
            b = byte();
        }
        std::string f(1, static_cast<char>(FS));
        f += static_cast<char>(byte());  // device
        f += static_cast<char>(byte());  // code
        do f += static_cast<char>(b = byte());
        while (b != EOT);
        f += static_cast<char>(byte());  // check byte
        ++frames;
        return f;
    }

    void send(const std::string& bytes) override {
        for (std::size_t done = 0; done < bytes.size();) {
            if (stopFlag) throw PeerGone{};
            const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) throw PeerGone{};
            done += static_cast<std::size_t>(n);
        }
    }

    void pause(int ms) override {
        // readable() gives false both for a timeout and for the wake pipe, so the flag is what
        // tells a stop from a pause that ran its full time.
        if (readable(wake[0], ms) || stopFlag) throw PeerGone{};
    }

    void mark() override {
        {
            std::lock_guard lk(mutex);
            ++marks;
        }
        changed.notify_all();
    }

    bool stopping() const override { return stopFlag; }

    void stop() {
        // The first caller alone passes, so the destructor may follow an explicit stop(). The flag
        // is set before the wake byte, so a woken pause() finds it set.
        if (stopFlag.exchange(true)) return;
        const char c = 'x';
        (void)!::write(wake[1], &c, 1);
        std::lock_guard lk(clientMutex);
        if (client >= 0) ::shutdown(client, SHUT_RDWR);
    }
};

HostilePeer::HostilePeer(Script script) : impl_(std::make_unique<Impl>()) {
    impl_->script = std::move(script);
    if (::pipe2(impl_->wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    impl_->listenFd = listenLoopback(4, impl_->port);
    // Started last: the thread uses the script, the pipe and the listener, and address() needs the
    // port.
    impl_->thread = std::thread([this] { impl_->run(); });
}

HostilePeer::~HostilePeer() {
    impl_->stop();
    // The thread polls these descriptors, so it must have ended before they are closed.
    impl_->thread.join();
    for (int fd : {impl_->listenFd, impl_->wake[0], impl_->wake[1]}) ::close(fd);
}

std::string HostilePeer::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

void HostilePeer::stop() { impl_->stop(); }

bool HostilePeer::waitMark(int n, int timeoutMs) const {
    std::unique_lock lk(impl_->mutex);
    // marks never goes back, so n counts from the construction of the peer, not from the previous
    // wait.
    return impl_->changed.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->marks >= n; });
}

int HostilePeer::framesReceived() const { return impl_->frames; }

int HostilePeer::probesReceived() const { return impl_->probes; }

bool HostilePeer::scriptFinished() const { return impl_->finished; }

FullAcceptQueue::FullAcceptQueue() {
    // Backlog 0 holds one finished handshake; it is never accepted, so later handshakes are dropped.
    listenFd_ = listenLoopback(0, port_);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    for (int& fd : fillers_) {
        // Non-blocking, so that the connects which find the queue full do not hang the
        // constructor.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0) (void)::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

FullAcceptQueue::~FullAcceptQueue() {
    for (int fd : fillers_)
        if (fd >= 0) ::close(fd);
    ::close(listenFd_);
}

std::string FullAcceptQueue::address() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace ppekk
