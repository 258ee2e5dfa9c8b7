// The file channel: polls a bill file, or the files of a folder that begin with a prefix, and the
// terminate marker in the program folder, on the user-interface thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "bridge/core/RepeatedCauses.h"
#include "bridge/intake/BillListener.h"
#include "platform/Dispatcher.h"
#include "platform/FolderWatch.h"
#include "platform/Timer.h"

namespace zelvo::intake {

class TimerBillListener final : public IBillListener {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // How long a bill file without its end must stay unchanged before it is taken as it is.
    static constexpr std::chrono::milliseconds kSettleTime{5000};

    // An empty prefix watches `billPath` itself; otherwise the folder of `billPath`. Polling runs
    // from construction, every `interval` milliseconds; with `notified`, a bill file written or moved
    // into its folder is also looked at without waiting for the tick. `clock` measures the settle
    // time (the monotonic clock when empty). With `billDelete` a bill waiting at `billPath` is deleted
    // unread at construction.
    TimerBillListener(const std::string& billPath, int interval, std::string prefix, bool billDelete,
                      platform::Dispatcher& dispatcher = platform::uiDispatcher(), Clock clock = {},
                      std::chrono::milliseconds settleTime = kSettleTime, bool notified = true);
    ~TimerBillListener() override;

    // A loader on the first queued path, else on the bill file, whether or not it exists.
    std::unique_ptr<bill::IBillLoader> nextBill() override;
    // A file channel has no way back: answers go into the interface files.
    bool sendResponse(const std::string&) override { return false; }
    // Resuming looks at once, then at the interval.
    void start() override;
    void stop() override;

  private:
    // `empty`: a file of ours with nothing in it yet.
    enum class Look { none, busy, empty, bill };
    // A file as the folder shows it, to tell whether it changed.
    struct Seen {
        dev_t device;
        ino_t inode;
        off_t size;
        struct timespec modified;
        struct timespec changed;
        bool operator==(const Seen&) const;
    };
    static Seen seenOf(const struct stat& st);
    // A file that does not end its bill yet, as last seen.
    struct Unfinished {
        dev_t device;
        ino_t inode;
        off_t size;
        struct timespec modified;
        std::chrono::steady_clock::time_point since;
    };

    bool hasBill(bool atStart = false);
    bool frontIsBill();  // queueMutex_ held
    // Whether `path` holds a bill to hand out now; queueMutex_ held. At start any data counts.
    Look look(const std::string& path, bool atStart = false);
    void onTimer();

    std::deque<std::string> queue;
    std::string prefix;
    std::string billPath;
    Clock clock_;
    const std::chrono::milliseconds settleTime_;
    std::mutex queueMutex_;
    std::map<std::string, Unfinished> unfinished_;
    std::set<std::string> irregular_;  // reported once while they stay
    // Files refused (links, FIFOs, other users' files) are not opened again until they change: a
    // folder full of them costs a look at each, not an open.
    std::map<std::string, Seen> refused_;
    // The prefix's folder as last listed. While it shows no change only the files of ours that were not
    // bills yet (`waiting_`) are looked at; it is listed again every kRelist all the same, so that a
    // file given to us in its place is found.
    static constexpr std::chrono::seconds kRelist{60};
    std::optional<Seen> listedFolder_;
    std::chrono::steady_clock::time_point listedAt_{};
    std::set<std::string> waiting_;
    core::RepeatedCauses refusals_;    // many of one kind: the first logged, the others counted
    platform::Timer timer_;
    std::unique_ptr<platform::FolderWatch> watch_;
};

}  // namespace zelvo::intake
