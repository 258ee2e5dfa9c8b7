// Guarded handlers: exceptions never cross the Qt event loop. Whatever escapes a slot, a posted task or
// a timer goes to one installable reporter.
#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace platform::qt {

using ErrorReporter = std::function<void(std::exception_ptr)>;

// Installs the reporter (an empty one puts the default back: a line with -999 on standard error).
// Returns the one it replaces.
ErrorReporter setErrorReporter(ErrorReporter reporter);
// Hands the exception to the reporter; a reporter that throws is itself reported to standard error.
void reportError(std::exception_ptr error) noexcept;

// Runs `f` in a catch-all.
template <typename F>
void runGuarded(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (...) {
        reportError(std::current_exception());
    }
}

// A slot for QObject::connect that runs `f` with the signal's arguments in a catch-all.
template <typename F>
auto guarded(F f) {
    return [f = std::move(f)](auto&&... args) mutable noexcept {
        try {
            f(std::forward<decltype(args)>(args)...);
        } catch (...) {
            reportError(std::current_exception());
        }
    };
}

}  // namespace platform::qt
