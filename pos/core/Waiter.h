// The link's waits: blocking the calling thread for a time, or until what it waits for has come, with
// the time as the bound; replaceable so tests can run a fake clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace pos::core {

// Rung, from any thread, when what a wait looks for may have come (a file written or gone in the link's
// folder): the wait then looks at once instead of at the end of its interval.
class Wakeup {
  public:
    void ring();
    std::uint64_t rings() const;
    // Returns once rung after `seen`, or at `until`.
    void wait_past(std::uint64_t seen, std::chrono::steady_clock::time_point until) const;
    // Also run at each ring, on the ringing thread; it must not block. Empty: none. Returns the one
    // it replaces.
    std::function<void()> set_listener(std::function<void()> listener);

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable rung_;
    std::uint64_t rings_ = 0;
    std::function<void()> listener_;
};

class Waiter {
  public:
    virtual void wait(std::chrono::milliseconds duration) = 0;
    // Waits until `ready` holds, at most `most`; `ready` is looked at first, after each ring of `wake` and
    // when the time is up. True when it held. This one waits out the whole time between two looks.
    virtual bool wait_until(std::chrono::milliseconds most, Wakeup& wake, const std::function<bool()>& ready);

  protected:
    ~Waiter() = default;  // never deleted through the interface
};

// Sleeps in short slices until the time has passed on the monotonic clock; never spins.
class SteadyWaiter final : public Waiter {
  public:
    void wait(std::chrono::milliseconds duration) override;
    bool wait_until(std::chrono::milliseconds most, Wakeup& wake,
                    const std::function<bool()>& ready) override;
};

// `waiter`, or the monotonic clock's when there is none.
Waiter& waiter_or_steady(Waiter* waiter);

}  // namespace pos::core
