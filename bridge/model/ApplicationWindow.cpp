#include "bridge/model/ApplicationWindow.h"

#include "bridge/core/Locator.h"
#include "platform/Dispatcher.h"

using zelvo::core::UiLocator;

namespace zelvo::model {

ApplicationWindow& ApplicationWindow::instance() {
    // Never destroyed: the bus threads of other objects may still post from it at exit.
    static ApplicationWindow* window = new ApplicationWindow();
    return *window;
}

ApplicationWindow::ApplicationWindow() : endpoint_(std::make_unique<platform::WindowEndpoint>(bus_)) {}

void ApplicationWindow::startReceiving() {
    std::call_once(receiving_, [this] {
        endpoint_->start([this](const platform::WindowMessage& message) {
            // The window's messages are handled on the user-interface thread, as a message loop would;
            // after the dispatcher stopped they are dropped.
            platform::uiDispatcher().post([this, message] { deliver(message); });
        });
    });
}

void ApplicationWindow::stopReceiving() { endpoint_->stop(); }

void ApplicationWindow::setMessageHook(MessageHook hook) {
    startReceiving();
    std::lock_guard lock(deliveryMutex_);
    hook_ = std::move(hook);
}

void ApplicationWindow::setDefaultHandler(MessageHandler handler) {
    startReceiving();
    std::lock_guard lock(deliveryMutex_);
    defaultHandler_ = std::move(handler);
}

void ApplicationWindow::deliver(platform::WindowMessage message) {
    std::lock_guard lock(deliveryMutex_);
    try {
        bool handled = false;
        if (hook_) {
            // A copy: the hook may replace itself.
            const MessageHook hook = hook_;
            hook(message, handled);
        }
        if (!handled && defaultHandler_) {
            const MessageHandler handler = defaultHandler_;
            handler(message);
        }
    } catch (...) {
        try {
            UiLocator::get().error(std::current_exception());
        } catch (...) {
            // The error display failed too; the next message must still be delivered.
        }
    }
}

}  // namespace zelvo::model
