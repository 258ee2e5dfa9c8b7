#include "bridge/app/RetryLog.h"

void RetryLog::log(std::int16_t code, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (trying_ == std::this_thread::get_id() && !seen_.emplace(code, text).second) return;
    }
    target_.log(code, text);
}

void RetryLog::beginTry() {
    std::lock_guard lock(mutex_);
    trying_ = std::this_thread::get_id();
}

void RetryLog::endTry() {
    std::lock_guard lock(mutex_);
    trying_ = std::thread::id();
}

void RetryLog::endOutage() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}
