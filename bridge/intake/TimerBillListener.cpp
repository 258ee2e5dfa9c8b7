#include "bridge/intake/TimerBillListener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"
#include "platform/Cp1250Literal.h"
#include "platform/OwnFiles.h"

using zelvo::bill::FileBillLoader;
using zelvo::bill::IBillLoader;
using zelvo::bill::isCompleteBill;
using zelvo::bill::kMaxBillSize;
using zelvo::bill::refusalOf;

using zelvo::core::directoryOf;
using zelvo::core::exeDirectory;
using zelvo::core::FmException;
using zelvo::core::listDirectory;
namespace code = zelvo::core::code;

namespace zelvo::intake {

namespace {

// Up to `cap` bytes of an open file; false on a read error.
bool readUpTo(int fd, std::size_t cap, std::string& out) {
    char chunk[65536];
    while (out.size() < cap) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, cap - out.size()));
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool TimerBillListener::Seen::operator==(const Seen& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

TimerBillListener::Seen TimerBillListener::seenOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

TimerBillListener::TimerBillListener(const std::string& billPath, int interval, std::string prefix,
                                     bool billDelete, platform::Dispatcher& dispatcher, Clock clock,
                                     std::chrono::milliseconds settleTime, bool notified)
    : prefix(std::move(prefix)),
      billPath(billPath),
      clock_(std::move(clock)),
      settleTime_(settleTime),
      timer_(dispatcher) {
    if (billDelete && hasBill(true)) ::unlink(billPath.c_str());
    timer_.setInterval(std::chrono::milliseconds(std::max(interval, 0)));
    timer_.setHandler([this] { onTimer(); });
    timer_.setEnabled(true);
    if (!notified) return;
    // Only a look is hurried, on the user-interface thread; the tick still bounds the wait wherever a
    // notification does not come (another machine's share, a folder made later).
    std::string folder, name;
    if (this->prefix.empty()) {
        const auto cut = billPath.find_last_of("/\\");
        folder = cut == std::string::npos ? "." : cut == 0 ? "/" : billPath.substr(0, cut);
        name = cut == std::string::npos ? billPath : billPath.substr(cut + 1);
    } else {
        folder = directoryOf(billPath);
        name = this->prefix;
    }
    const bool whole = this->prefix.empty();
    watch_ = std::make_unique<platform::FolderWatch>(folder, [this, name, whole](const std::string& seen) {
        if (whole ? seen == name : seen.compare(0, name.size(), name) == 0) timer_.hurry();
    });
}

TimerBillListener::~TimerBillListener() {
    watch_.reset();
    timer_.detach();
}

void TimerBillListener::start() { timer_.fireSoon(); }

void TimerBillListener::stop() { timer_.setEnabled(false); }

TimerBillListener::Look TimerBillListener::look(const std::string& path, bool atStart) {
    // A file refused before and unchanged since is refused again unopened.
    if (const auto known = refused_.find(path); known != refused_.end()) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && seenOf(st) == known->second) return Look::none;
        refused_.erase(known);
    }
    // Others may write the bill folder: only a regular file of the bridge's user is a bill, never a
    // link (its target may be any file of ours) and never a FIFO (it would wait for a writer).
    platform::FileRefusal why;
    const int fd = platform::openOwnFile(path, O_RDONLY, 0600, &why);
    if (fd < 0) {
        const bool gone = why == platform::FileRefusal::missing || why == platform::FileRefusal::failed;
        if (struct stat st {}; !gone && ::lstat(path.c_str(), &st) == 0) refused_[path] = seenOf(st);
        if (gone) {
            irregular_.erase(path);
        } else if (irregular_.insert(path).second) {
            const bool notRegular = why == platform::FileRefusal::notRegular;
            refusals_.report(code::kOther,
                             notRegular                           ? "Bill files refused, not regular files"
                             : why == platform::FileRefusal::link ? "Bill files refused, symbolic links"
                                                                  : "Bill files refused, of another user",
                             notRegular ? "'" + path + "' is not a regular file; it is not read as a bill"
                                        : platform::refusalText(path, why));
        }
        unfinished_.erase(path);
        return Look::none;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Look::none;
    irregular_.erase(path);
    if (st.st_size == 0) {
        unfinished_.erase(path);
        return Look::empty;
    }
    // A writer that holds its lock is still at work.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        unfinished_.erase(path);
        return Look::busy;
    }
    if (atStart) return Look::bill;
    std::string bytes;
    if (!readUpTo(fd, kMaxBillSize + 1, bytes) || bytes.size() > kMaxBillSize || isCompleteBill(bytes)) {
        // The loader refuses what cannot be read or is too large; the bridge handles that as today.
        unfinished_.erase(path);
        return Look::bill;
    }
    const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
    const Unfinished seen{st.st_dev, st.st_ino, st.st_size, st.st_mtim, now};
    auto [entry, added] = unfinished_.try_emplace(path, seen);
    Unfinished& last = entry->second;
    if (!added &&
        (last.device != seen.device || last.inode != seen.inode || last.size != seen.size ||
         last.modified.tv_sec != seen.modified.tv_sec || last.modified.tv_nsec != seen.modified.tv_nsec)) {
        last = seen;  // still being written: the wait starts again
    }
    if (now - last.since < settleTime_) return Look::busy;
    // Its writer has given up: handled as it is, so that the point-of-sale program learns of it.
    unfinished_.erase(entry);
    return Look::bill;
}

bool TimerBillListener::frontIsBill() {
    while (!queue.empty()) {
        const Look seen = look(queue.front());
        if (seen == Look::bill) return true;
        // Gone, emptied, not a file or still being written; a busy or empty file of ours is looked at
        // again at the next pass.
        if (seen == Look::busy || seen == Look::empty) {
            waiting_.insert(queue.front());
        } else {
            waiting_.erase(queue.front());
        }
        queue.pop_front();
    }
    return false;
}

bool TimerBillListener::hasBill(bool atStart) {
    std::lock_guard lock(queueMutex_);
    // Refusals of one look are counted in one line; once none stays, the next is written whole.
    struct Summary {
        TimerBillListener& listener;
        ~Summary() {
            if (listener.irregular_.empty()) {
                listener.refusals_.endAll();
            } else {
                listener.refusals_.summarise();
            }
        }
    } summary{*this};
    if (prefix.empty()) {
        if (look(billPath, atStart) != Look::bill) return false;
        queue.push_back(billPath);
        return true;
    }
    if (frontIsBill()) return true;
    const std::string folder = directoryOf(billPath);
    const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
    struct stat st {};
    const bool looked = ::stat(folder.c_str(), &st) == 0;
    if (looked && listedFolder_ && seenOf(st) == *listedFolder_ && now - listedAt_ < kRelist) {
        // No name came or went: only the files of ours still being written can have become bills.
        queue.assign(waiting_.begin(), waiting_.end());
        return frontIsBill();
    }
    // A change within the folder's time stamp's last tick would not show in it: a folder changed in
    // the last second is listed again at the next pass.
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    if (looked && wall.tv_sec - st.st_mtim.tv_sec > 1) {
        listedFolder_ = seenOf(st);
    } else {
        listedFolder_.reset();
    }
    listedAt_ = now;
    // By name, as point-of-sale programs number their bills.
    std::vector<std::string> names = listDirectory(folder, "", prefix);
    std::sort(names.begin(), names.end());
    std::set<std::string> listed;
    for (const std::string& name : names) {
        queue.push_back(folder + "/" + name);
        listed.insert(queue.back());
    }
    // What left the folder is forgotten.
    std::erase_if(unfinished_, [&](const auto& entry) { return !listed.count(entry.first); });
    std::erase_if(irregular_, [&](const std::string& path) { return !listed.count(path); });
    std::erase_if(refused_, [&](const auto& entry) { return !listed.count(entry.first); });
    waiting_.clear();
    return frontIsBill();
}

std::unique_ptr<IBillLoader> TimerBillListener::nextBill() {
    std::string path;
    {
        std::lock_guard lock(queueMutex_);
        if (queue.empty()) {
            path = billPath;
        } else {
            path = std::move(queue.front());
            queue.pop_front();
            // A bill its owner keeps (to try again once the device is back) is looked at again.
            waiting_.insert(path);
        }
    }
    auto loader = std::make_unique<FileBillLoader>(path);
    // A file whose writer gave up before its end, or written in UTF-8, is answered, never read.
    if (!loader->refusal() && loader->valid()) {
        if (auto why = refusalOf(loader->data(), true)) loader->refuse(std::move(*why));
    }
    return loader;
}

void TimerBillListener::onTimer() {
    stop();
    bool handedOut = false;
    try {
        if (billCallback && hasBill()) {
            auto loader = nextBill();
            handedOut = true;  // from here on only the owner resumes intake
            billCallback(std::move(loader));
            return;
        }
        const std::string marker = exeDirectory() + "/terminate";
        if (errorCallback && ::access(marker.c_str(), R_OK) == 0) {
            ::unlink(marker.c_str());
            errorCallback(
                FmException(code::kTerminated, W1250("Aplikácia ukončená z dôvodu terminate súboru").str()));
        }
    } catch (...) {
        reportListenerError(std::current_exception());
        if (handedOut) return;
    }
    timer_.setEnabled(true);
}

}  // namespace zelvo::intake
