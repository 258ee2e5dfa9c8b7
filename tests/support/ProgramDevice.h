// The device client and its settings as the windowed bridge's start makes them (qorvcfg.ini of the
// program folder, read once), for forms that need a client but reach no PPEKK.
#pragma once

#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"

namespace test_support {

struct ProgramDevice {
    ProgramDevice() { settings.load(); }
    zelvo::device::QorvConfig settings{zelvo::device::QorvConfig::defaultPath()};
    zelvo::device::QorvClient client{settings};
};

}  // namespace test_support
