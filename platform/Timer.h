// A repeating timer whose handler runs on the user-interface thread, switched on and off from any
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Dispatcher.h"

namespace platform {

class Timer {
  public:
    explicit Timer(Dispatcher& dispatcher);
    // Switches the timer off and waits for a tick running on another thread.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Takes effect when the timer is next switched on or next fires.
    void setInterval(std::chrono::milliseconds interval);
    void setHandler(std::function<void()> handler);
    // Switching on a running timer changes nothing; switching off drops the pending tick.
    void setEnabled(bool enabled);
    bool enabled() const;
    // Switches on with the next tick due at once, the later ones at the interval.
    void fireSoon();
    // While on, brings the next tick forward to now; during a tick, the one after it comes at once
    // if the timer is still on then. Does nothing while off.
    void hurry();
    // Switches off and removes the handler; when called off the user-interface thread, returns only
    // after a running tick has ended, so the handler's owner can go.
    void detach();

  private:
    struct State;
    static void fire(const std::shared_ptr<State>& state, const std::shared_ptr<Dispatcher::TimerId>& id);
    static void armLocked(const std::shared_ptr<State>& state, std::chrono::milliseconds delay);

    std::shared_ptr<State> state_;
};

}  // namespace platform
