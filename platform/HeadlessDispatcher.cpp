/*
 * Runs queued tasks and timers one after another on a thread of its own. That thread sleeps in
 * run() on changed_ and releases mutex_ around each task, so a task can call back into the
 * dispatcher. Queued tasks go ahead of due timers. With the manual clock run() leaves timers
 * alone, and advance() fires them from inside an invoked task.
 */
#include "platform/HeadlessDispatcher.h"

#include <algorithm>

namespace platform {

HeadlessDispatcher::HeadlessDispatcher(Clock clock) : clock_(clock) {
    // run() begins by taking mutex_, so the new thread cannot start a task before threadId_ is
    // set.
    std::lock_guard lock(mutex_);
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
}

HeadlessDispatcher::~HeadlessDispatcher() { stop(); }

bool HeadlessDispatcher::onDispatcherThread() const { return std::this_thread::get_id() == threadId_; }

HeadlessDispatcher::TimePoint HeadlessDispatcher::nowLocked() const {
    return clock_ == Clock::manual ? manualNow_ : std::chrono::steady_clock::now();
}

void HeadlessDispatcher::setErrorHandler(ErrorHandler handler) {
    std::lock_guard lock(mutex_);
    errorHandler_ = std::move(handler);
}

void HeadlessDispatcher::stop() {
    {
        std::lock_guard lock(mutex_);
        stopLocked();
    }
    if (onDispatcherThread()) return;  // the loop ends after the running task
    if (thread_.joinable()) thread_.join();
}

void HeadlessDispatcher::runTask(Task& task) {
    try {
        task();
    } catch (...) {
        // The handler is copied under the lock but called without it, so it can use the dispatcher
        // itself.
        ErrorHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = errorHandler_;
        }
        if (handler) handler(std::current_exception());
    }
}

void HeadlessDispatcher::run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        if (!queue_.empty()) {
            Task task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            runTask(task);
            lock.lock();
            continue;
        }
        if (clock_ == Clock::steady && !timers_.empty()) {
            if (auto due = timers_.takeDue(std::chrono::steady_clock::now())) {
                lock.unlock();
                runTask(due->second);
                lock.lock();
            } else {
                // A copy: cancel() may erase the timer while this thread waits on its time.
                const TimePoint when = timers_.next();
                // Lets timerAddedLocked() tell an earlier timer, which needs a wake, from a later
                // one.
                sleepsUntil_ = when;
                changed_.wait_until(lock, when);
                sleepsUntil_ = TimePoint::min();
            }
            continue;
        }
        sleepsUntil_ = TimePoint::max();
        changed_.wait(lock);
        sleepsUntil_ = TimePoint::min();
    }
}

void HeadlessDispatcher::timerAddedLocked() {
    // While the thread is running, sleepsUntil_ is min and nothing is earlier, so no wake is sent;
    // run() looks at the timers again before it sleeps.
    if (clock_ == Clock::steady && timers_.next() < sleepsUntil_) changed_.notify_all();
}

void HeadlessDispatcher::fireDue(std::unique_lock<std::mutex>& lock, TimePoint until) {
    while (!stopped_) {
        Task task;
        if (!queue_.empty()) {
            task = std::move(queue_.front());
            queue_.pop_front();
        } else if (auto due = timers_.takeDue(until)) {
            // Time steps to each timer's own moment: from 0, with timers at 10 and 30 ms,
            // advance(50) runs them at 10 and 30 and ends at 50.
            manualNow_ = std::max(manualNow_, due->first);
            task = std::move(due->second);
        } else {
            break;
        }
        lock.unlock();
        runTask(task);
        lock.lock();
    }
    manualNow_ = std::max(manualNow_, until);
}

void HeadlessDispatcher::advance(std::chrono::milliseconds by) {
    if (clock_ != Clock::manual) throw std::logic_error("advance needs the manual clock");
    invoke([this, by] {
        std::unique_lock lock(mutex_);
        fireDue(lock, manualNow_ + by);
    });
}

void HeadlessDispatcher::drain() {
    invoke([] {});
}

}  // namespace platform
