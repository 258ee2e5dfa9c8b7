/*
 * Picks the bill channel by the dynamic type of the settings and, by matching tests, tells whether
 * a bill file is already waiting for that channel. Both functions treat missing or unknown
 * settings as the file channel, so a new kind of settings needs a branch in each of them.
 */
#include "bridge/intake/BillListenerFactory.h"

#include <filesystem>

#include "bridge/core/Paths.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/intake/TimerBillListener.h"

using zelvo::config::ListenerConfig;
using zelvo::config::TcpListenerConfig;
using zelvo::config::TimerListenerConfig;

namespace zelvo::intake {

std::unique_ptr<IBillListener> createBillListener(const ListenerConfig* config, const std::string& billPath,
                                                  bool billDelete, platform::Dispatcher& dispatcher) {
    // A null config casts to null here and below, and so reaches the defaults.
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

bool billFileWaiting(const ListenerConfig* config, const std::string& billPath, bool billDelete) {
    if (billDelete || dynamic_cast<const TcpListenerConfig*>(config)) return false;
    const auto* timer = dynamic_cast<const TimerListenerConfig*>(config);
    std::error_code error;
    // Without a prefix only the bill path itself counts. The error_code overload turns a missing
    // or unreadable path into false instead of an exception.
    if (!timer || timer->prefix.empty()) return std::filesystem::is_regular_file(billPath, error);
    const std::string folder = core::directoryOf(billPath);
    for (const std::string& name : core::listDirectory(folder, "", timer->prefix)) {
        if (std::filesystem::is_regular_file(folder + "/" + name, error)) return true;
    }
    return false;
}

}  // namespace zelvo::intake
