// Runs a check as a user the file modes apply to: root ignores a read-only folder, so it runs in a child
// that drops to nobody.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test_support {

// The result of `check`, run in this process or, for root, in a child running as nobody (65534).
// The folders it touches must be open to others for searching.
inline bool asUnprivileged(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test_support
