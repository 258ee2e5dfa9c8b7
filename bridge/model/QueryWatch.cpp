#include "bridge/model/QueryWatch.h"

#include <unistd.h>

#include <utility>

namespace zelvo::model {

QueryWatch::QueryWatch(Ask ask) : ask_(std::move(ask)) {}

QueryWatch::~QueryWatch() { stop(); }

QueryWatch::Watch QueryWatch::watch(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // One query at a time (the device lock); a question from the last one is answered first.
    answered_.wait(lock, [this] { return !armed_ && !asking_; });
    if (!thread_.joinable() && !stopping_) thread_ = std::thread(&QueryWatch::loop, this);
    armed_ = true;
    limit_ = limit;
    deadline_ = Clock::now() + limit;
    if (deadline_ < sleepsUntil_) {
        sleepsUntil_ = deadline_;
        lock.unlock();
        wake_.notify_one();
    }
    return Watch(*this);
}

void QueryWatch::end() {
    std::unique_lock lock(mutex_);
    armed_ = false;
    if (asking_) {
        ++endsWaiting_;
        answered_.wait(lock, [this] { return !asking_; });
        --endsWaiting_;
    }
    lock.unlock();
    // Costs no system call when no watch waits.
    answered_.notify_all();
}

void QueryWatch::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            sleepsUntil_ = Clock::time_point::max();
            wake_.wait(lock);
            continue;
        }
        if (Clock::now() < deadline_) {
            sleepsUntil_ = deadline_;
            wake_.wait_until(lock, deadline_);
            continue;
        }
        asking_ = true;
        lock.unlock();
        bool waitOn = true;
        try {
            waitOn = ask_();
        } catch (...) {
            // A question that could not be shown leaves the query waiting; it is asked again after the
            // next wait, rather than ending the thread and with it the program.
        }
        // The link may hang inside the library: end at once, without destructors or saves.
        if (!waitOn) ::_exit(3);
        lock.lock();
        asking_ = false;
        // A fresh deadline for the next wait; a query that answered meanwhile is disarmed already.
        deadline_ = Clock::now() + limit_;
        answered_.notify_all();
    }
}

void QueryWatch::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

int QueryWatch::endsWaitingForAnswer() {
    std::lock_guard lock(mutex_);
    return endsWaiting_;
}

}  // namespace zelvo::model
