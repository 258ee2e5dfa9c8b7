// InstanceLock: one program per window title (or per lock file), so two programs started at once cannot
// both pass the single-instance check.
#pragma once

#include <string>
#include <string_view>

#include "platform/MessageBus.h"

namespace platform {

// An flock on a lock file of the bus folder named after the title, without regard to case as titles are
// found. Held from construction, when it could be taken, until destruction or the end of the process;
// another holder's lock is never waited on. A program takes it before it looks for a window with its
// title and keeps it while it runs; a lock held elsewhere means another instance runs or is starting.
class InstanceLock {
  public:
    // Throws BusError when the lock file cannot be opened; a lock held by someone else is no error.
    InstanceLock(const MessageBus& bus, std::string_view title);
    // The same lock on a lock file of the caller's choosing (one program per folder). Throws
    // std::system_error when the file cannot be opened.
    explicit InstanceLock(const std::string& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another holder has the title.
    bool owned() const { return owned_; }

    // The lock file of a title: its case-folded bytes in hexadecimal, cut and completed by a hash when long.
    static std::string lockFileName(std::string_view title);

  private:
    // errno of a failed open (the lock file stays closed), else 0.
    int take(const std::string& path);

    int fd_ = -1;
    bool owned_ = false;
};

}  // namespace platform
