// The bridge's application window on the message bus: the title point-of-sale programs find it by,
// the handle its replies come from, the registration of window messages, and the delivery of the
// messages it receives onto the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/MessageBus.h"

namespace zelvo::model {

// System command of the window system and the two values the bridge tells apart.
inline constexpr std::uint32_t kSysCommandMessage = 0x0112;
inline constexpr std::uint32_t kScClose = 0xF060;
inline constexpr std::uint32_t kScMinimize = 0xF020;

class ApplicationWindow {
  public:
    // Sees each received message first, on the user-interface thread; may rewrite it, and sets
    // `handled` when it took the message.
    using MessageHook = std::function<void(platform::WindowMessage& message, bool& handled)>;
    // What the window does with a message the hook left.
    using MessageHandler = std::function<void(const platform::WindowMessage& message)>;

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

    // Both start the receiving on first use: each record is posted to the user-interface dispatcher
    // and delivered there. Replacing or clearing either waits until no delivery runs, so that what
    // the old one refers to may go as soon as the call returns.
    void setMessageHook(MessageHook hook);
    void setDefaultHandler(MessageHandler handler);
    // One message through the hook and then, unless the hook took it, the default handler. What
    // either throws goes to the user interface's error display.
    void deliver(platform::WindowMessage message);
    // Ends the receiving for good (program end).
    void stopReceiving();

  private:
    ApplicationWindow();
    void startReceiving();

    platform::MessageBus bus_;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
    // Held through a delivery; recursive, so a hook may replace itself.
    std::recursive_mutex deliveryMutex_;
    MessageHook hook_;
    MessageHandler defaultHandler_;
    std::once_flag receiving_;
};

}  // namespace zelvo::model
