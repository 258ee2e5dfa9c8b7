// Process-wide slots for the log, the user interface and the progress display; each starts at its
// do-nothing object, so callers never test for absence.
#pragma once

#include <atomic>

#include "bridge/core/Log.h"
#include "bridge/core/ProgressNotifier.h"
#include "bridge/core/UserInterface.h"

namespace zelvo::core {

// Usage: LogLocator::get().log(code::kOther, text);  LogLocator::set(&fileLog);
// The slot does not own what it holds: an installed service must outlive every later use.
template <typename Service, typename NullService>
class Locator {
  public:
    static Service& get() { return *slot_.load(std::memory_order_acquire); }
    // nullptr puts the do-nothing object back.
    static void set(Service* service) {
        slot_.store(service ? service : &nullService_, std::memory_order_release);
    }
    static NullService& nullService() { return nullService_; }

  private:
    static inline constinit NullService nullService_{};
    static inline constinit std::atomic<Service*> slot_{&nullService_};
};

using LogLocator = Locator<Log, NullLog>;
using UiLocator = Locator<UserInterface, NullUserInterface>;
using ProgressNotifierLocator = Locator<ProgressNotifier, NullProgressNotifier>;

}  // namespace zelvo::core
