/*
 * Blocks a thread for a time or until a condition holds, with a ring cutting the wait short.
 * Ringing threads raise a counter under the mutex; SteadyWaiter::wait_until notes that counter,
 * looks at the condition and then sleeps until the counter differs or the time is up.
 * waiter_or_steady supplies a shared SteadyWaiter where the caller has no waiter.
 */
#include "pos/core/Waiter.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace pos::core {

void Wakeup::ring() {
    std::lock_guard lock(mutex_);
    ++rings_;
    rung_.notify_all();
    // Runs with mutex_ held, so the listener must not call back into this Wakeup: the mutex is not
    // recursive. In return, a replaced listener is no longer running once set_listener has
    // returned.
    if (listener_) listener_();
}

std::uint64_t Wakeup::rings() const {
    std::lock_guard lock(mutex_);
    return rings_;
}

void Wakeup::wait_past(std::uint64_t seen, std::chrono::steady_clock::time_point until) const {
    std::unique_lock lock(mutex_);
    rung_.wait_until(lock, until, [&] { return rings_ != seen; });
}

std::function<void()> Wakeup::set_listener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    return std::exchange(listener_, std::move(listener));
}

bool Waiter::wait_until(std::chrono::milliseconds most, Wakeup&, const std::function<bool()>& ready) {
    if (ready()) return true;
    wait(most);
    return ready();
}

void SteadyWaiter::wait(std::chrono::milliseconds duration) {
    // Slices keep an early wake-up or a long sleep from moving the end: the monotonic clock decides.
    constexpr auto kSlice = std::chrono::milliseconds(10);
    const auto end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
    }
}

bool SteadyWaiter::wait_until(std::chrono::milliseconds most, Wakeup& wake,
                              const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + most;
    for (;;) {
        // The count before the look: a ring during the look is not lost.
        const std::uint64_t seen = wake.rings();
        if (ready()) return true;
        // Tested after the look, so even with most = 0 the condition is asked once.
        if (std::chrono::steady_clock::now() >= end) return false;
        wake.wait_past(seen, end);
    }
}

Waiter& waiter_or_steady(Waiter* waiter) {
    static SteadyWaiter steady;
    return waiter ? *waiter : steady;
}

}  // namespace pos::core
