// The dispatchers' table of scheduled tasks in time order; its owner guards it with its own lock.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/Dispatcher.h"

namespace platform {

class TimerQueue {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    Dispatcher::TimerId add(TimePoint when, Dispatcher::Task task) {
        const Due due{when, nextId_++};
        timers_.emplace(due, std::move(task));
        index_.emplace(due.id, due);
        return due.id;
    }
    bool cancel(Dispatcher::TimerId id) {
        const auto found = index_.find(id);
        if (found == index_.end()) return false;
        timers_.erase(found->second);
        index_.erase(found);
        return true;
    }
    void clear() {
        timers_.clear();
        index_.clear();
    }
    bool empty() const { return timers_.empty(); }
    // The earliest time a task is due; only when not empty.
    TimePoint next() const { return timers_.begin()->first.when; }
    // Takes the earliest task if it is due by `until`, with its time.
    std::optional<std::pair<TimePoint, Dispatcher::Task>> takeDue(TimePoint until) {
        if (timers_.empty() || timers_.begin()->first.when > until) return std::nullopt;
        const auto first = timers_.begin();
        std::pair<TimePoint, Dispatcher::Task> due{first->first.when, std::move(first->second)};
        index_.erase(first->first.id);
        timers_.erase(first);
        return due;
    }

  private:
    struct Due {
        TimePoint when;
        Dispatcher::TimerId id;
        bool operator<(const Due& other) const {
            return when != other.when ? when < other.when : id < other.id;
        }
    };

    std::map<Due, Dispatcher::Task> timers_;
    std::unordered_map<Dispatcher::TimerId, Due> index_;
    Dispatcher::TimerId nextId_ = 1;
};

}  // namespace platform
