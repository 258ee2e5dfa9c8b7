// The watch on the link's folder: rings its wake-up whenever one of the link's files there is written or
// goes, so that the link's waits end as soon as an answer is there or a command has been taken.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/FolderWatch.h"
#include "pos/core/Waiter.h"

namespace pos::core {

class LinkWatch {
  public:
    // Watches `folder` from now on for the files `names` (any spelling); the watch already there is kept
    // for the same folder and names. Other files (those staged before they are renamed into place) ring
    // nothing: a wait would only look again for nothing.
    void watch(const std::string& folder, const std::vector<std::string>& names);
    Wakeup& wake() { return wake_; }

  private:
    Wakeup wake_;
    std::string folder_;
    std::vector<std::string> names_;
    std::unique_ptr<platform::FolderWatch> watch_;  // goes first: its thread rings wake_
};

}  // namespace pos::core
