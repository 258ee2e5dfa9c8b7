#include "pos/core/Waiter.h"

#include <algorithm>
#include <thread>

namespace pos {

void SteadyWaiter::wait(std::chrono::milliseconds duration) {
    // Slices keep an early wake-up or a long sleep from moving the end: the monotonic clock decides.
    constexpr auto kSlice = std::chrono::milliseconds(10);
    const auto end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
    }
}

}  // namespace pos
