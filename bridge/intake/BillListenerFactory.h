// Chooses the bill channel from the active listener settings.
#pragma once

#include <memory>

#include "bridge/config/ListenerConfig.h"
#include "bridge/intake/BillListener.h"
#include "platform/Dispatcher.h"

namespace zelvo::intake {

// TCP settings give the TCP channel; file settings, none or any other kind the file channel on
// inputPath. The new listener runs at once, with empty callbacks. A constructor's error (-1110 for a
// taken port) passes out unchanged.
std::unique_ptr<IBillListener> createBillListener(
    config::ListenerConfig* config, platform::Dispatcher& dispatcher = platform::uiDispatcher());

}  // namespace zelvo::intake
