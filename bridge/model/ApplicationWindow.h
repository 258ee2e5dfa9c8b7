// The bridge's application window on the message bus: the title point-of-sale programs find it by,
// the handle its replies come from, and the registration of window messages.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/MessageBus.h"

namespace zelvo::lm8200::bll {

class ApplicationWindow {
  public:
    // The process-wide window, bound to the bus on first use. Throws platform::BusError when the bus
    // folder cannot be used.
    static ApplicationWindow& instance();

    const platform::MessageBus& bus() const { return bus_; }
    platform::WindowEndpoint& endpoint() { return *endpoint_; }
    std::uint32_t handle() const { return endpoint_->handle(); }

    bool setTitle(std::string_view title) { return endpoint_->setTitle(title); }
    std::string title() const { return endpoint_->title(); }
    // 0 when the name cannot be registered.
    std::uint32_t registerMessage(std::string_view name) const { return bus_.registerMessage(name); }
    // From this window; false when the receiver is gone or the handle is 0.
    bool post(std::uint32_t to, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) const {
        return endpoint_->post(to, message, wParam, lParam);
    }

  private:
    ApplicationWindow();

    platform::MessageBus bus_;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
};

}  // namespace zelvo::lm8200::bll
