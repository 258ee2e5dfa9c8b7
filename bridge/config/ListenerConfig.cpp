/*
 * Holds the TCP listener's defaults and works out from its peer list which address to bind. Peer
 * entries stay plain text and are parsed when needed: one parser takes strict IPv4 addresses, the
 * other "user:" entries, and neither accepts the other's form. The bind choice rests on the
 * address parser alone, so a user entry never opens the listener beyond loopback.
 */
#include "bridge/config/ListenerConfig.h"

#include <pwd.h>

#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::config {

TcpListenerConfig::TcpListenerConfig() : TcpListenerConfig("0.0.0.0", 12000, 300, false) {}

TcpListenerConfig::TcpListenerConfig(std::string address, int tcpPort, int tcpDisconnectTime,
                                     bool tcpFiltering)
    : address(std::move(address)),
      tcpPort(tcpPort),
      tcpDisconnectTime(tcpDisconnectTime),
      tcpReadTimeout(0),
      tcpFiltering(tcpFiltering),
      tcpWelcomeMsg(true) {}

std::optional<std::uint32_t> parsePeerAddress(const std::string& text) {
    std::uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        unsigned value = 0;
        // Three digits at most keep value at 999 or below; a fourth digit then fails the check for
        // a dot or for the end of the text.
        while (at < text.size() && at - start < 3 && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        }
        if (at == start || value > 255) return std::nullopt;
        address = address << 8 | value;
    }
    if (at != text.size()) return std::nullopt;
    return address;
}

std::optional<unsigned> parsePeerUser(const std::string& text) {
    constexpr std::string_view kTag = "user:";
    if (text.size() <= kTag.size() || text.compare(0, kTag.size(), kTag) != 0) return std::nullopt;
    const std::string name = text.substr(kTag.size());
    // A name made of digits alone is an id and is never looked up as a login name.
    if (name.find_first_not_of("0123456789") == std::string::npos) {
        // Any id the system gives: up to 4294967294, as (uid_t) -1 means none.
        unsigned long long id = 0;
        for (const char digit : name) {
            id = id * 10 + static_cast<unsigned>(digit - '0');
            // Checked after each digit, so id stays below 2^32 before the next multiplication and
            // cannot overflow.
            if (id >= 4294967295ULL) return std::nullopt;
        }
        return static_cast<unsigned>(id);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown name also returns 0 and shows only in the null result, so both are checked.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    return found->pw_uid;
}

bool isLoopbackAddress(const std::string& address) {
    const auto parsed = parsePeerAddress(address);
    return parsed && (*parsed >> 24) == 127;
}

std::string TcpListenerConfig::listenAddress() const {
    for (const auto& [peer, allowed] : tcpPeers) {
        if (allowed && parsePeerAddress(peer) && !isLoopbackAddress(peer)) return "0.0.0.0";
    }
    return "127.0.0.1";
}

}  // namespace zelvo::config
