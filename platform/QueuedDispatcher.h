// What both user-interface dispatchers share: the task queue, the timers, the stop, and invoke's wait
// for its task. Each dispatcher adds only how its thread is woken and runs what is queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/Dispatcher.h"
#include "platform/TimerQueue.h"

namespace platform {

class QueuedDispatcher : public Dispatcher {
  public:
    void invoke(Task task) override;
    bool post(Task task) override;
    TimerId schedule(std::chrono::milliseconds delay, Task task) override;
    bool cancel(TimerId id) override;

  protected:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Each is called with mutex_ held: a task was queued, a timer was added.
    virtual void taskQueuedLocked() = 0;
    virtual void timerAddedLocked() = 0;
    // The time timers are set against; called with mutex_ held.
    virtual TimePoint nowLocked() const { return std::chrono::steady_clock::now(); }

    // Drops what is queued and refuses what comes later; wakes every waiting invoke. With mutex_ held.
    void stopLocked();

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a task ran, the dispatcher stopped, or work came for the thread
    std::deque<Task> queue_;
    TimerQueue timers_;
    bool stopped_ = false;
};

}  // namespace platform
