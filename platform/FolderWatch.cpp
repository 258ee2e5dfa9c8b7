/*
 * Turns inotify events of one folder into handler calls on a private thread. The constructor opens
 * the inotify descriptor and an eventfd and starts run(), which polls both. The destructor writes
 * to the eventfd, joins the thread and only then closes them, so the handler must not destroy its
 * own watch.
 */
#include "platform/FolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform {

FolderWatch::FolderWatch(const std::string& folder, Handler handler, Changes changes)
    : handler_(std::move(handler)) {
    std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO;
    if (changes == Changes::writtenOrGone) mask |= IN_DELETE | IN_MOVED_FROM;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0 && ::inotify_add_watch(inotify_, folder.c_str(), mask) >= 0) {
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    // wake_ is still -1 when an earlier step failed, so this one test covers inotify, the watch
    // and the eventfd.
    if (wake_ < 0) {
        if (inotify_ >= 0) ::close(inotify_);
        inotify_ = -1;
        return;
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to spare: the poller's own interval still finds every file.
        ::close(wake_);
        ::close(inotify_);
        wake_ = inotify_ = -1;
    }
}

FolderWatch::~FolderWatch() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(wake_);
    ::close(inotify_);
}

void FolderWatch::run() {
    // Aligned for the event records the kernel writes into it.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents & (POLLERR | POLLNVAL)) return;
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records without a file name have len 0 and are passed over.
            if (event->len > 0) handler_(std::string(event->name));
            // len counts the name with its padding, so this lands on the next record's header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace platform
