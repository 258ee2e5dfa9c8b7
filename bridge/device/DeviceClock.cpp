/*
 * Gives every caller of system() the same SystemClock, built on the first call, whose sleep blocks
 * the calling thread.
 */
#include "bridge/device/DeviceClock.h"

#include <thread>

namespace zelvo::device {

namespace {

class SystemClock final : public DeviceClock {
  public:
    Clock::time_point now() override { return Clock::now(); }
    void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

DeviceClock& DeviceClock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace zelvo::device
