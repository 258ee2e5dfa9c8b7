/*
 * Hands out the installed dispatcher, or else a static headless one whose thread starts at the
 * first call that finds none installed.
 */
#include "platform/Dispatcher.h"

#include <atomic>

#include "platform/HeadlessDispatcher.h"

namespace platform {

namespace {

std::atomic<Dispatcher*> installed{nullptr};

}  // namespace

Dispatcher& uiDispatcher() {
    if (Dispatcher* dispatcher = installed.load(std::memory_order_acquire)) return *dispatcher;
    static HeadlessDispatcher fallback;
    return fallback;
}

void setUiDispatcher(Dispatcher* dispatcher) { installed.store(dispatcher, std::memory_order_release); }

}  // namespace platform
