// The TCP channel: one point-of-sale client at a time sends bills and reads the answers to its
// query bills on the same connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bridge/config/ListenerConfig.h"
#include "bridge/core/RepeatedCauses.h"
#include "bridge/intake/BillListener.h"
#include "platform/Dispatcher.h"

namespace zelvo::intake {

// Texts the TCP listener sends to a refused and to an idle client.
inline constexpr const char* ACCESS_DENIED_REPLY = "RX7100 Pristup zamietnuty";
inline constexpr const char* INACTIVITY_REPLY = "Client odpojeny z dovodu neaktivity";

class TcpBillListener final : public IBillListener {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Loopback = std::function<bool(const std::string& address)>;

    // Listens at the configured port from construction on; -1110 when the port is taken. Only the
    // loopback address is bound while the peer list allows no other machine. Peers: an address listed
    // is taken or refused by its flag, this machine's whole loopback network counting as one address;
    // an address not listed only when it is this machine (`loopback`: every address of this machine
    // when empty). A client of this machine, whatever address it came by, is served only when its own
    // live socket belongs to the bridge's user or to a user the list allows ("user:" entries); one
    // whose socket is gone or cannot be matched is of an unknown user and refused. An entry that reads
    // as neither is logged and opens nothing. `clock` measures inactivity (the monotonic clock when
    // empty).
    explicit TcpBillListener(const config::TcpListenerConfig& config,
                             platform::Dispatcher& dispatcher = platform::uiDispatcher(), Clock clock = {},
                             Loopback loopback = {});
    // Closes every connection; a hand-over still waiting for the user-interface thread is dropped,
    // one running there is waited for (unless this is that thread).
    ~TcpBillListener() override;

    // A loader holding a copy of the last bill read.
    std::unique_ptr<bill::IBillLoader> nextBill() override;
    // Writes the text as it is to the client that sent the last bill, while it is connected, within the
    // read time-out; when the write fails or times out the client is disconnected and -999 thrown.
    bool sendResponse(const std::string& text) override;
    // Bills are read only while started; connections are served either way. Starting wakes the
    // connection threads at once.
    void start() override;
    void stop() override;
    // A bill already being read is read whole and handed over before this returns; its reading has
    // its own time limits.
    void drain() override;

    // Test hooks, on the connection thread once a bill's reading has begun, and on the draining
    // thread when it is about to wait for such a bill; `accepted` on a new connection's thread before
    // anything is asked of its socket.
    SharedCallback<> readBegun;
    SharedCallback<> drainWaits;
    SharedCallback<> accepted;

    // The port listened on (the one the system chose when configured as 0).
    std::uint16_t port() const { return port_; }
    // The address bound, as text.
    const std::string& address() const { return address_; }

  private:
    struct Connection;
    struct HandOver;
    enum class Wait { ready, timeout, tooSlow, closed, stopping };

    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);
    bool onConnect(const std::shared_ptr<Connection>& connection);
    void onExecute(const std::shared_ptr<Connection>& connection);
    void onDisconnect(const std::shared_ptr<Connection>& connection);
    bool refused(const Connection& connection) const;
    // How long a client may hold the connection with query bills alone once another one knocks.
    std::chrono::seconds holdLimit() const;
    void refuse(Connection& connection, const char* reply);
    // Into `bill`, which keeps what was read when a ReadError leaves.
    void readBill(Connection& connection, std::string& bill);
    void handOver(const std::shared_ptr<Connection>& connection);
    bool sendText(const std::shared_ptr<Connection>& connection, const std::string& text);
    // Blocks until bytes wait in the connection's input, the read time-out passes, or (with an
    // inactivity limit) `billDeadline` on the listener's clock.
    Wait waitForInput(Connection& connection, std::chrono::steady_clock::time_point billDeadline);
    void pause(std::chrono::milliseconds timeout);
    std::chrono::steady_clock::time_point now() const;
    void reapFinished();  // mutex_ held

    platform::Dispatcher& dispatcher_;
    Clock clock_;
    std::unordered_map<std::uint32_t, bool> peers;  // address -> allowed; kThisMachine for loopback
    std::unordered_map<unsigned, bool> users;       // user id -> allowed, for clients of this machine
    core::RepeatedCauses refusals_;                 // a client that keeps knocking is counted
    Loopback loopback_;
    const int disconnectTime;  // seconds
    const int byteTimeout;     // milliseconds, for each byte of a bill and for each answer
    const bool welcome;
    std::atomic<bool> accepting{true};

    mutable std::mutex mutex_;  // guards everything below
    std::shared_ptr<Connection> currentClient;
    std::chrono::steady_clock::time_point lastActivity{};
    std::string buffer;
    std::optional<bill::BillRefusal> bufferRefusal;  // why `buffer` is answered unread
    std::weak_ptr<Connection> billClient;            // where `buffer` came from
    std::vector<std::shared_ptr<Connection>> connections_;
    bool stopping_ = false;
    int reading_ = 0;  // bills being read or handed over
    std::condition_variable readDone_;

    int listenFd_ = -1;
    int wakeFd_ = -1;  // readable once the listener is going away
    std::uint16_t port_ = 0;
    std::string address_;
    std::thread acceptThread_;
};

}  // namespace zelvo::intake
