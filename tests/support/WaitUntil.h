// Polling for something another process or thread brings about.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace test_support {

// How many times longer than their limits the tests' waits for another process or thread may last:
// ZELVO_TEST_WAIT_SCALE, a whole number, 1 unless set. The limits were sized for a machine loaded a few
// times over; one that gives each test a few per cent of a CPU stretches them. A wait ends as soon as
// its condition holds, so only a wait for what never comes lasts the longer.
inline int waitScale() {
    static const int scale = [] {
        const char* text = std::getenv("ZELVO_TEST_WAIT_SCALE");
        const int value = text ? std::atoi(text) : 1;
        return value > 1 ? value : 1;
    }();
    return scale;
}

// Polls `done` every 10 ms until it holds or `limit` (times the wait scale) has passed on the monotonic
// clock.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit * waitScale();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace test_support
