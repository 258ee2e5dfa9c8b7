// ListenerConfig: settings of the two bill channels (file polling and TCP) kept in the LISTENER sections.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zelvo::config {

// The listener factory tells the two kinds apart by their dynamic type.
class ListenerConfig {
  public:
    virtual ~ListenerConfig() = default;
};

class TcpListenerConfig : public ListenerConfig {
  public:
    using PeerMap = std::map<std::string, bool>;  // address -> allowed, byte-wise order

    TcpListenerConfig();
    TcpListenerConfig(std::string address, int tcpPort, int tcpDisconnectTime, bool tcpFiltering);

    PeerMap& peers() { return tcpPeers; }
    PeerMap getPeers() const { return tcpPeers; }
    // Keeps the flag already stored for a known address.
    void addPeer(const std::string& address, bool allowed) { tcpPeers.emplace(address, allowed); }

    void setTcpPort(int value) { tcpPort = value; }
    void setTcpDisconnectTime(int value) { tcpDisconnectTime = value; }
    void setTcpReadTimeout(int value) { tcpReadTimeout = value; }
    void setTcpFiltering(bool value) { tcpFiltering = value; }

    int getTcpPort() const { return tcpPort; }
    int getTcpDisconnectTime() const { return tcpDisconnectTime; }
    int getTcpReadTimeout() const { return tcpReadTimeout; }
    bool getTcpFiltering() const { return tcpFiltering; }
    std::string getAddress() const { return address; }
    // The address the TCP listener binds: the loopback address while no other machine is listed as
    // allowed (by an entry that reads as an address), every address of this machine once one is.
    std::string listenAddress() const;

    // Only shown by the diagnostic form; the listener binds on its own.
    std::string address;
    int tcpPort;
    int tcpDisconnectTime;  // seconds; 0 or less: never
    int tcpReadTimeout;     // milliseconds
    bool tcpFiltering;
    PeerMap tcpPeers;
    bool tcpWelcomeMsg;
};

// A peer list entry read as an IPv4 address: four decimal numbers up to 255 (a leading zero never makes
// one octal), in host order; none for anything else (a host name, a blank, a missing or fifth part).
std::optional<std::uint32_t> parsePeerAddress(const std::string& text);

// A peer list entry naming a user of this machine whose programs may connect from it: "user:" and a
// login name or a numeric user id (up to 4294967294, known to the system or not); none when the entry
// is not one or the named user is unknown.
std::optional<unsigned> parsePeerUser(const std::string& text);

// An IPv4 address of this machine's loopback network, 127.0.0.0/8, as text.
bool isLoopbackAddress(const std::string& address);

class TimerListenerConfig : public ListenerConfig {
  public:
    int interval = 0;    // milliseconds
    std::string prefix;  // empty: watch the bill file itself
};

}  // namespace zelvo::config
