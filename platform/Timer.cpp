/*
 * Runs a handler repeatedly by keeping one dispatcher task pending and scheduling the next once
 * the handler has ended. The state lives in a shared block guarded by its mutex, and scheduled
 * tasks hold only a weak reference to it. Switching off, hurrying and detaching cancel or replace
 * the pending task, while the end of a running tick settles what follows it.
 */
#include "platform/Timer.h"

namespace platform {

struct Timer::State {
    explicit State(Dispatcher& d) : dispatcher(d) {}
    Dispatcher& dispatcher;
    std::mutex mutex;
    std::condition_variable idle;
    std::chrono::milliseconds interval{0};
    std::function<void()> handler;
    bool enabled = false;
    // Zero means that no tick is scheduled.
    Dispatcher::TimerId pending = 0;
    bool running = false;
    bool hurried = false;  // hurried during the running tick
};

Timer::Timer(Dispatcher& dispatcher) : state_(std::make_shared<State>(dispatcher)) {}

Timer::~Timer() { detach(); }

void Timer::armLocked(const std::shared_ptr<State>& state, std::chrono::milliseconds delay) {
    // Weak, so a task that outlives the state finds nothing to lock and does nothing.
    std::weak_ptr<State> weak = state;
    // The id is known only after scheduling; the tick checks it under the state's lock.
    auto id = std::make_shared<Dispatcher::TimerId>(0);
    state->pending = state->dispatcher.schedule(delay, [weak, id] {
        if (auto alive = weak.lock()) fire(alive, id);
    });
    *id = state->pending;
}

void Timer::fire(const std::shared_ptr<State>& state, const std::shared_ptr<Dispatcher::TimerId>& id) {
    std::function<void()> handler;
    {
        std::lock_guard lock(state->mutex);
        // A tick whose cancelling came too late finds pending at 0 or at a newer id, and leaves.
        if (!state->enabled || state->pending != *id || *id == 0) return;
        state->pending = 0;
        state->running = true;
        // Copied so that the handler runs without the lock and may itself call the timer's
        // methods.
        handler = state->handler;
    }
    struct Done {
        const std::shared_ptr<State>& state;
        ~Done() {
            std::lock_guard lock(state->mutex);
            state->running = false;
            // The handler may have switched the timer off and on again, which already re-armed it.
            if (state->enabled && state->pending == 0) {
                // The interval counts from the end of a tick: at 100 ms, a 30 ms handler starts
                // about every 130 ms.
                armLocked(state, state->hurried ? std::chrono::milliseconds(0) : state->interval);
            }
            state->hurried = false;
            state->idle.notify_all();
        }
    } done{state};
    if (handler) handler();
}

void Timer::setInterval(std::chrono::milliseconds interval) {
    std::lock_guard lock(state_->mutex);
    state_->interval = interval;
}

void Timer::setHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

void Timer::setEnabled(bool enabled) {
    std::lock_guard lock(state_->mutex);
    if (enabled == state_->enabled) return;
    state_->enabled = enabled;
    if (enabled) {
        // During a tick nothing is scheduled here; the tick's end sees the flag and does it.
        if (!state_->running) armLocked(state_, state_->interval);
    } else if (state_->pending != 0) {
        state_->dispatcher.cancel(state_->pending);
        state_->pending = 0;
    }
}

void Timer::fireSoon() {
    std::lock_guard lock(state_->mutex);
    state_->enabled = true;
    if (state_->pending != 0) state_->dispatcher.cancel(state_->pending);
    // A running tick is over before this one starts: the dispatcher runs one task at a time.
    armLocked(state_, std::chrono::milliseconds(0));
}

void Timer::hurry() {
    std::lock_guard lock(state_->mutex);
    if (state_->running) {
        state_->hurried = true;
        return;
    }
    if (!state_->enabled) return;
    if (state_->pending != 0) state_->dispatcher.cancel(state_->pending);
    armLocked(state_, std::chrono::milliseconds(0));
}

bool Timer::enabled() const {
    std::lock_guard lock(state_->mutex);
    return state_->enabled;
}

void Timer::detach() {
    std::unique_lock lock(state_->mutex);
    state_->enabled = false;
    if (state_->pending != 0) state_->dispatcher.cancel(state_->pending);
    state_->pending = 0;
    // Skipped on the dispatcher's own thread, since a tick that called detach could not end while
    // it waited.
    if (!state_->dispatcher.onDispatcherThread()) state_->idle.wait(lock, [&] { return !state_->running; });
    state_->handler = nullptr;
}

}  // namespace platform
