#include "bridge/intake/BillListenerFactory.h"

#include "bridge/config/Configuration.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/intake/TimerBillListener.h"

using zelvo::config::configuration;

using zelvo::config::ListenerConfig;
using zelvo::config::TcpListenerConfig;
using zelvo::config::TimerListenerConfig;

namespace zelvo::intake {

std::unique_ptr<IBillListener> createBillListener(ListenerConfig* config, platform::Dispatcher& dispatcher) {
    const std::string& billPath = configuration.pathsConfig.inputPath;
    if (auto* timer = dynamic_cast<TimerListenerConfig*>(config)) {
        return std::make_unique<TimerBillListener>(billPath, timer->interval, timer->prefix, dispatcher);
    }
    if (auto* tcp = dynamic_cast<TcpListenerConfig*>(config)) {
        return std::make_unique<TcpBillListener>(*tcp, dispatcher);
    }
    // No settings to go by: the file listener's defaults.
    return std::make_unique<TimerBillListener>(billPath, 200, std::string(), dispatcher);
}

}  // namespace zelvo::intake
