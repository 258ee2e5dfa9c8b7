/*
 * Queues tasks and timers under mutex_ for a dispatcher's thread, and lets invoke wait for its
 * task and pass on its exception. The hooks taskQueuedLocked and timerAddedLocked tell the derived
 * class of new work while the lock is held. After stopLocked new work is refused.
 */
#include "platform/QueuedDispatcher.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace platform {

void QueuedDispatcher::invoke(Task task) {
    // Waiting here on the dispatcher's own thread would block the one thread that could run the
    // task.
    if (onDispatcherThread()) {
        task();
        return;
    }
    struct Call {
        bool started = false;
        bool done = false;
        std::exception_ptr error;
    };
    // Shared by the waiting caller and the queued wrapper, so it lives until both have let go.
    auto call = std::make_shared<Call>();
    std::unique_lock lock(mutex_);
    if (stopped_) throw DispatcherStopped();
    // The wrapper locks mutex_ itself, so it must be run with the mutex released.
    queue_.push_back([this, call, task = std::move(task)] {
        {
            std::lock_guard inner(mutex_);
            call->started = true;
        }
        try {
            task();
        } catch (...) {
            call->error = std::current_exception();
        }
        std::lock_guard inner(mutex_);
        call->done = true;
        changed_.notify_all();
    });
    taskQueuedLocked();
    // A task that has started is waited for even after a stop, as it may use the caller's data;
    // only one not yet started is given up.
    changed_.wait(lock, [&] { return call->done || (stopped_ && !call->started); });
    if (!call->done) throw DispatcherStopped();
    lock.unlock();
    if (call->error) std::rethrow_exception(call->error);
}

bool QueuedDispatcher::post(Task task) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    queue_.push_back(std::move(task));
    taskQueuedLocked();
    return true;
}

Dispatcher::TimerId QueuedDispatcher::schedule(std::chrono::milliseconds delay, Task task) {
    std::lock_guard lock(mutex_);
    if (stopped_) return 0;
    // A negative delay counts as zero, so the timer is due at once.
    const TimerId id =
        timers_.add(nowLocked() + std::max(delay, std::chrono::milliseconds(0)), std::move(task));
    timerAddedLocked();
    return id;
}

bool QueuedDispatcher::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    return timers_.cancel(id);
}

void QueuedDispatcher::stopLocked() {
    if (!stopped_) {
        stopped_ = true;
        queue_.clear();
        timers_.clear();
    }
    changed_.notify_all();
}

}  // namespace platform
