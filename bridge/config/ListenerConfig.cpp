#include "bridge/config/ListenerConfig.h"

#include <arpa/inet.h>

#include <utility>

namespace zelvo {

TcpListenerConfig::TcpListenerConfig() : TcpListenerConfig("0.0.0.0", 12000, 300, false) {}

TcpListenerConfig::TcpListenerConfig(std::string address, int tcpPort, int tcpDisconnectTime,
                                     bool tcpFiltering)
    : address(std::move(address)),
      tcpPort(tcpPort),
      tcpDisconnectTime(tcpDisconnectTime),
      tcpReadTimeout(0),
      tcpFiltering(tcpFiltering),
      tcpWelcomeMsg(true) {}

bool isLoopbackAddress(const std::string& address) {
    in_addr parsed{};
    return ::inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

std::string TcpListenerConfig::listenAddress() const {
    for (const auto& [peer, allowed] : tcpPeers) {
        if (allowed && !isLoopbackAddress(peer)) return "0.0.0.0";
    }
    return "127.0.0.1";
}

}  // namespace zelvo
