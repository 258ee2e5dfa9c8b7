// The user-interface thread of a program without windows, and of the tests: one thread, a task queue
// and a timer queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/Dispatcher.h"
#include "platform/TimerQueue.h"

namespace platform {

class HeadlessDispatcher final : public Dispatcher {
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

    void invoke(Task task) override;
    bool post(Task task) override;
    TimerId schedule(std::chrono::milliseconds delay, Task task) override;
    bool cancel(TimerId id) override;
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
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint nowLocked() const;
    void run();
    void runTask(Task& task);
    // Runs timers due by `until` in order, moving manual time along; called on the thread.
    void fireDue(std::unique_lock<std::mutex>& lock, TimePoint until);

    const Clock clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    TimerQueue timers_;
    TimePoint manualNow_{};
    bool stopped_ = false;
    std::uint64_t stopEpoch_ = 0;
    ErrorHandler errorHandler_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace platform
