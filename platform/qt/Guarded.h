// Guarded handlers: exceptions never cross the Qt event loop. Whatever escapes a slot, a posted task or
// a timer goes to one installable reporter.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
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

namespace detail {

// Calls `f` with as many of the leading arguments as it takes, as Qt does for a slot.
template <std::size_t N, typename F, typename Tuple>
void callLeading(F& f, Tuple& args) {
    constexpr bool fits = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
    }
    (std::make_index_sequence<N>{});
    if constexpr (fits) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            f(std::forward<std::tuple_element_t<I, Tuple>>(std::get<I>(args))...);
        }
        (std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the slot takes none of the signal's arguments");
        callLeading<N - 1>(f, args);
    }
}

}  // namespace detail

// A slot for QObject::connect that runs `f` with the signal's arguments in a catch-all.
template <typename F>
auto guarded(F f) {
    return [f = std::move(f)](auto&&... args) mutable noexcept {
        try {
            auto all = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
            detail::callLeading<sizeof...(args)>(f, all);
        } catch (...) {
            reportError(std::current_exception());
        }
    };
}

}  // namespace platform::qt
