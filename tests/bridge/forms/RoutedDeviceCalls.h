// The handlers' device calls under test go through the form layer's waiter, on a worker thread while the
// test thread's event loop runs, as in the program.
#pragma once

#include "platform/DeviceWait.h"
#include "platform/qt/DeviceWaitQt.h"

namespace test_support {

class RoutedDeviceCalls {
  public:
    RoutedDeviceCalls() { platform::setDeviceWaiter(&waiter_); }
    ~RoutedDeviceCalls() { platform::setDeviceWaiter(nullptr); }
    RoutedDeviceCalls(const RoutedDeviceCalls&) = delete;
    RoutedDeviceCalls& operator=(const RoutedDeviceCalls&) = delete;

  private:
    platform::qt::QtDeviceWaiter waiter_;
};

}  // namespace test_support
