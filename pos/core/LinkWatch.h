// The watch on the link's folder: rings its wake-up whenever a file there is written or goes, so that
// the link's waits end as soon as an answer is there or a command has been taken.
#pragma once

#include <memory>
#include <string>

#include "platform/FolderWatch.h"
#include "pos/core/Waiter.h"

namespace pos::core {

class LinkWatch {
  public:
    // Watches `folder` from now on; the folder already watched is kept.
    void watch(const std::string& folder);
    Wakeup& wake() { return wake_; }

  private:
    Wakeup wake_;
    std::string folder_;
    std::unique_ptr<platform::FolderWatch> watch_;  // goes first: its thread rings wake_
};

}  // namespace pos::core
