// The user-interface thread of a program without windows, and of the tests: one thread of its own
// running the shared task and timer queues.
#pragma once

#include <exception>
#include <mutex>
#include <thread>

#include "platform/QueuedDispatcher.h"

namespace platform {

class HeadlessDispatcher final : public QueuedDispatcher {
  public:
    enum class Clock {
        steady,  // timers follow the monotonic clock
        manual,  // time stands still until advance()
    };
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    explicit HeadlessDispatcher(Clock clock = Clock::steady);
    ~HeadlessDispatcher() override;
    HeadlessDispatcher(const HeadlessDispatcher&) = delete;
    HeadlessDispatcher& operator=(const HeadlessDispatcher&) = delete;

    bool onDispatcherThread() const override;
    void stop() override;

    // Receives what a posted or scheduled task throws; without one it is dropped.
    void setErrorHandler(ErrorHandler handler);
    // Manual clock only: moves time on by `by`, running every timer that falls due, each at its own
    // time and in time order, on the dispatcher's thread; returns when they have run.
    void advance(std::chrono::milliseconds by);
    // Returns once every task queued before the call has run.
    void drain();

  private:
    void taskQueuedLocked() override { changed_.notify_all(); }
    // Wakes the thread only when it would act on the new timer: on the manual clock timers wait for
    // advance(), and a timer behind the one it sleeps until changes nothing. A needless wake costs a
    // switch of threads, on a busy CPU a neighbour's time slice.
    void timerAddedLocked() override;
    TimePoint nowLocked() const override;
    void run();
    void runTask(Task& task);
    // Runs timers due by `until` in order, moving manual time along; called on the thread.
    void fireDue(std::unique_lock<std::mutex>& lock, TimePoint until);

    const Clock clock_;
    TimePoint manualNow_{};
    // What the thread waits until, under mutex_: min while it runs, max while it waits for work.
    TimePoint sleepsUntil_ = TimePoint::min();
    ErrorHandler errorHandler_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace platform
