// The user-interface thread as the core sees it: closures run there, now or after a delay.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace platform {

// Thrown by invoke once the dispatcher has stopped, instead of blocking for ever.
class DispatcherStopped : public std::runtime_error {
  public:
    DispatcherStopped() : std::runtime_error("user-interface thread has stopped") {}
};

class Dispatcher {
  public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;  // 0 is never a timer

    virtual ~Dispatcher() = default;

    // Runs `task` on the user-interface thread and waits for it; runs it at once when called there.
    // Its exception reaches the caller. DispatcherStopped when the task cannot run any more.
    virtual void invoke(Task task) = 0;
    // Queues `task` without waiting; false after stop.
    virtual bool post(Task task) = 0;
    // Runs `task` once on the user-interface thread after `delay`; 0 after stop.
    virtual TimerId schedule(std::chrono::milliseconds delay, Task task) = 0;
    // Drops a scheduled task that has not started; false when it has started or is unknown.
    virtual bool cancel(TimerId id) = 0;
    // True on the user-interface thread itself.
    virtual bool onDispatcherThread() const = 0;
    // Drops what is queued; later calls fail fast. Waits for a running task unless called from it.
    virtual void stop() = 0;
};

// The process-wide user-interface dispatcher; a headless one is made on first use when the program
// has installed none. The installed one must outlive every later use.
Dispatcher& uiDispatcher();
void setUiDispatcher(Dispatcher* dispatcher);

}  // namespace platform
