/*
 * Sorts records by thread: those of the thread between beginTry() and endTry() become causes, and
 * the others go straight to the target log.
 */
#include "bridge/app/RetryLog.h"

namespace zelvo::app {

void RetryLog::log(std::int16_t code, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (trying_ == std::this_thread::get_id()) {
            current_.insert(text);
            metNow_.insert(text);
            causes_.report(code, text, text);
            return;
        }
    }
    target_.log(code, text);
}

void RetryLog::beginTry() {
    std::lock_guard lock(mutex_);
    trying_ = std::this_thread::get_id();
    metNow_.clear();
}

void RetryLog::endTry() {
    std::lock_guard lock(mutex_);
    // A default id matches no running thread, so between tries log() passes every record on.
    trying_ = std::thread::id();
    for (auto it = current_.begin(); it != current_.end();) {
        if (metNow_.count(*it)) {
            ++it;
            continue;
        }
        // With current_ {A, B} and metNow_ {B}, A is ended and erased while B stays. end() comes
        // before erase(), which destroys the string.
        causes_.end(*it);
        it = current_.erase(it);
    }
    metNow_.clear();
}

void RetryLog::endOutage() {
    std::lock_guard lock(mutex_);
    causes_.endAll();
    current_.clear();
}

}  // namespace zelvo::app
