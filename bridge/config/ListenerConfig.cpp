#include "bridge/config/ListenerConfig.h"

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

}  // namespace zelvo
