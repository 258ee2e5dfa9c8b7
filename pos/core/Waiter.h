// The link's waits: blocking the calling thread for a time, replaceable so tests can run a fake clock.
#pragma once

#include <chrono>

namespace pos {

class Waiter {
  public:
    virtual void wait(std::chrono::milliseconds duration) = 0;

  protected:
    ~Waiter() = default;  // never deleted through the interface
};

// Sleeps in short slices until the time has passed on the monotonic clock; never spins.
class SteadyWaiter final : public Waiter {
  public:
    void wait(std::chrono::milliseconds duration) override;
};

}  // namespace pos
