#include "bridge/intake/BillListenerFactory.h"

#include "bridge/intake/TcpBillListener.h"
#include "bridge/intake/TimerBillListener.h"

using zelvo::config::ListenerConfig;
using zelvo::config::TcpListenerConfig;
using zelvo::config::TimerListenerConfig;

namespace zelvo::intake {

std::unique_ptr<IBillListener> createBillListener(const ListenerConfig* config, const std::string& billPath,
                                                  bool billDelete, platform::Dispatcher& dispatcher) {
    if (auto* timer = dynamic_cast<const TimerListenerConfig*>(config)) {
        return std::make_unique<TimerBillListener>(billPath, timer->interval, timer->prefix, billDelete,
                                                   dispatcher);
    }
    if (auto* tcp = dynamic_cast<const TcpListenerConfig*>(config)) {
        return std::make_unique<TcpBillListener>(*tcp, dispatcher);
    }
    // No settings to go by: the file listener's defaults.
    return std::make_unique<TimerBillListener>(billPath, 200, std::string(), billDelete, dispatcher);
}

}  // namespace zelvo::intake
