/*
 * Keeps the one process-wide reporter behind a mutex and passes each reported exception to it, or
 * to standard error when none is set or the reporter throws.
 */
#include "platform/qt/Guarded.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace platform::qt {

namespace {

std::mutex reporterMutex;
ErrorReporter installedReporter;

void writeToStandardError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "-999 %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "-999 unknown exception\n");
    }
}

}  // namespace

ErrorReporter setErrorReporter(ErrorReporter reporter) {
    std::lock_guard lock(reporterMutex);
    return std::exchange(installedReporter, std::move(reporter));
}

void reportError(std::exception_ptr error) noexcept {
    ErrorReporter reporter;
    {
        std::lock_guard lock(reporterMutex);
        // Copied under the lock and called after its release, so a reporter may itself call
        // setErrorReporter without deadlocking on the mutex.
        reporter = installedReporter;
    }
    if (!reporter) {
        writeToStandardError(error);
        return;
    }
    try {
        reporter(error);
    } catch (...) {
        writeToStandardError(error);
        writeToStandardError(std::current_exception());
    }
}

}  // namespace platform::qt
