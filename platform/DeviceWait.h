// Where a form's blocking device call waits. The form layer installs a waiter that runs the call on a
// worker thread and keeps the user-interface thread's event loop going meanwhile; without one, or off
// that thread, the call runs in place. Either way the caller gets the call's result or its exception.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

class DeviceWaiter {
  public:
    virtual ~DeviceWaiter() = default;
    // Runs `call` and returns when it has ended; what it throws reaches the caller.
    virtual void run(const std::function<void()>& call) = 0;
};

// The process-wide waiter; nullptr runs calls in place. The installed one must outlive its uses.
DeviceWaiter* deviceWaiter();
void setDeviceWaiter(DeviceWaiter* waiter);

// Runs `call` through the installed waiter and hands back what it returns.
template <typename F>
auto waitForDevice(F&& call) -> std::decay_t<std::invoke_result_t<F&>> {
    using Result = std::decay_t<std::invoke_result_t<F&>>;
    DeviceWaiter* waiter = deviceWaiter();
    if (!waiter) return call();
    if constexpr (std::is_void_v<Result>) {
        waiter->run([&call] { call(); });
    } else {
        std::optional<Result> result;
        waiter->run([&call, &result] { result.emplace(call()); });
        return std::move(*result);
    }
}

}  // namespace platform
