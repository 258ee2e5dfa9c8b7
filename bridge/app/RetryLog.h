// The log of the program without windows: while the shell retries the PPEKK, a record of the trying
// thread is a cause, written once while it lasts and counted after that (RepeatedCauses); a cause that a
// try no longer meets has stopped, and its count is written. A PPEKK that stays away costs one record
// per cause, not one per try.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "bridge/core/Log.h"
#include "bridge/core/RepeatedCauses.h"

namespace zelvo::app {

class RetryLog final : public zelvo::core::Log {
  public:
    explicit RetryLog(zelvo::core::Log& target) : target_(target), causes_(&target) {}

    void log(std::int16_t code, const std::string& text) override;

    // Between the two, records of the calling thread go through the outage's causes; records of other
    // threads always pass.
    void beginTry();
    void endTry();
    // The PPEKK is back: every cause's count is written, and the next outage logs its causes again.
    void endOutage();

  private:
    zelvo::core::Log& target_;
    zelvo::core::RepeatedCauses causes_;
    std::mutex mutex_;
    std::thread::id trying_;
    std::set<std::string> current_;  // causes of this outage not yet stopped
    std::set<std::string> metNow_;   // causes the running try has met
};

}  // namespace zelvo::app
