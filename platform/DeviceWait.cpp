/*
 * Keeps the waiter pointer in one atomic, so any thread can read or replace it without a lock.
 */
#include "platform/DeviceWait.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<DeviceWaiter*> installed{nullptr};

}  // namespace

DeviceWaiter* deviceWaiter() { return installed.load(std::memory_order_acquire); }

void setDeviceWaiter(DeviceWaiter* waiter) { installed.store(waiter, std::memory_order_release); }

}  // namespace platform
