// Chooses the bill channel from the active listener settings.
#pragma once

#include <memory>
#include <string>

#include "bridge/config/ListenerConfig.h"
#include "bridge/intake/BillListener.h"
#include "platform/Dispatcher.h"

namespace zelvo::intake {

// TCP settings give the TCP channel; file settings, none or any other kind the file channel on
// `billPath` (PATHS/inputPath), which deletes a waiting bill first with `billDelete`. The new listener
// runs at once, with empty callbacks. A constructor's error (-1110 for a taken port) passes out unchanged.
std::unique_ptr<IBillListener> createBillListener(
    const config::ListenerConfig* config, const std::string& billPath, bool billDelete,
    platform::Dispatcher& dispatcher = platform::uiDispatcher());

// A bill file of the file channel those settings choose is in place and will be read: none for the TCP
// channel, nor with `billDelete`, whose listener deletes it unread.
bool billFileWaiting(const config::ListenerConfig* config, const std::string& billPath, bool billDelete);

}  // namespace zelvo::intake
