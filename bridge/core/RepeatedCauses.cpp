/*
 * Holds back repeated log records by keeping a count for each current cause in a map. All public
 * calls take the same mutex and keep it while logging, so a Log must not call back into this
 * object: the mutex is not recursive.
 */
#include "bridge/core/RepeatedCauses.h"

#include "bridge/core/Locator.h"

namespace zelvo::core {

Log& RepeatedCauses::target() const { return log_ ? *log_ : LogLocator::get(); }

void RepeatedCauses::write(const std::string& cause, Count& count) {
    if (count.more == 0) return;
    target().log(count.code, cause + ": " + std::to_string(count.more) + " more");
    count.more = 0;
}

bool RepeatedCauses::report(std::int16_t code, const std::string& cause, const std::string& text) {
    std::lock_guard lock(mutex_);
    // An existing entry keeps its first code, which the count line later uses. Four reports write
    // one full record, then "<cause>: 3 more".
    const auto [entry, added] = current_.try_emplace(cause, Count{code});
    if (!added) {
        ++entry->second.more;
        return false;
    }
    target().log(code, text);
    return true;
}

void RepeatedCauses::summarise() {
    std::lock_guard lock(mutex_);
    for (auto& [cause, count] : current_) write(cause, count);
}

void RepeatedCauses::end(const std::string& cause) {
    std::lock_guard lock(mutex_);
    const auto found = current_.find(cause);
    if (found == current_.end()) return;
    // Written before the erase, which destroys both the key and the count.
    write(found->first, found->second);
    current_.erase(found);
}

void RepeatedCauses::endAll() {
    std::lock_guard lock(mutex_);
    for (auto& [cause, count] : current_) write(cause, count);
    current_.clear();
}

}  // namespace zelvo::core
