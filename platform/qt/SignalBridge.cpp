/*
 * Carries SIGTERM and SIGINT out of the signal handler to the Qt event loop through a socket pair.
 * The handler writes the signal's number as one byte to one end; a notifier on the other end wakes
 * receive, which calls the given handler for each byte. The write descriptor and the saved actions
 * are shared by the whole process, so bridges must not overlap.
 */
#include "platform/qt/SignalBridge.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "platform/qt/Guarded.h"

namespace platform::qt {

namespace {

std::atomic<int> writeFd{-1};
struct sigaction previousTerm {};
struct sigaction previousInt {};

extern "C" void onSignal(int signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = writeFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

SignalBridge::SignalBridge(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0)
        throw std::runtime_error("no socket pair for the signal bridge");
    // Set before the handlers are installed, so the first signal already finds an open end.
    writeFd.store(fds_[0]);
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { receive(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

SignalBridge::~SignalBridge() {
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    // Cleared before the ends close: a handler entered later writes nothing, rather than to a
    // descriptor number since reused.
    writeFd.store(-1);
    delete notifier_;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void SignalBridge::receive() {
    unsigned char byte = 0;
    // The socket does not block, so once the waiting bytes are read the next read fails and ends
    // the loop.
    while (::read(fds_[1], &byte, 1) == 1) {
        const int signal = byte;
        runGuarded([&] {
            if (handler_) handler_(signal);
        });
    }
}

}  // namespace platform::qt
