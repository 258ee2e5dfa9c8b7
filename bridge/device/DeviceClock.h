// Monotonic time and pauses of the device client, replaceable so that tests never sleep for real.
#pragma once

#include <chrono>

namespace zelvo::device {

class DeviceClock {
  public:
    using Clock = std::chrono::steady_clock;
    virtual Clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;

    // The real clock.
    static DeviceClock& system();

  protected:
    ~DeviceClock() = default;
};

}  // namespace zelvo::device
