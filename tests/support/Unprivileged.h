// Runs a check as a user the file modes apply to: root ignores a read-only folder, so the check runs
// as nobody.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <functional>

#include "platform/OwnFiles.h"

namespace test_support {

// The result of `check`, run as it is or, for root, on this thread as nobody (65534) and root again
// after it. Only this thread changes: the raw calls set one thread's ids, where the C library's would
// set every thread's. A child forked to run it instead could wait for ever on a lock that another
// thread of a test held at the fork, the allocator's among them, and the more so on a loaded machine.
// The folders it touches must be open to others for searching.
inline bool asUnprivileged(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    constexpr long kNobody = 65534;
    struct Back {
        ~Back() {
            // The saved ids stay root's, which lets the thread take root's effective ids back.
            ::syscall(SYS_setresuid, -1L, 0L, -1L);
            ::syscall(SYS_setresgid, -1L, 0L, -1L);
            platform::forgetEffectiveUser();
        }
    };
    if (::syscall(SYS_setresgid, -1L, kNobody, -1L) != 0) return false;
    Back back;
    if (::syscall(SYS_setresuid, -1L, kNobody, -1L) != 0) return false;
    platform::forgetEffectiveUser();
    return check();
}

}  // namespace test_support
