// The log of the program without windows: while the shell retries the PPEKK, a record that an earlier
// try of the same outage already wrote is left out, so a PPEKK that stays away costs one record per
// cause, not one per try.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "bridge/core/Log.h"

class RetryLog final : public Log {
  public:
    explicit RetryLog(Log& target) : target_(target) {}

    void log(std::int16_t code, const std::string& text) override;

    // Between the two, records of the calling thread that this outage has seen are left out; records of
    // other threads always pass.
    void beginTry();
    void endTry();
    // The PPEKK is back: the next outage logs its causes again.
    void endOutage();

  private:
    Log& target_;
    std::mutex mutex_;
    std::thread::id trying_;
    std::set<std::pair<std::int16_t, std::string>> seen_;
};
