#include "bridge/intake/TcpBillListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <ifaddrs.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "bridge/bill/ParsedBill.h"
#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BillRefusal;
using zelvo::bill::BufferBillLoader;
using zelvo::bill::IBillLoader;
using zelvo::bill::incompleteBill;
using zelvo::bill::kBillTooLarge;
using zelvo::bill::kMaxBillSize;
using zelvo::bill::refusalOf;
using zelvo::bill::tooLarge;

using zelvo::config::TcpListenerConfig;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::intake {

namespace {

using namespace std::chrono_literals;

constexpr char ESC = 0x1B;
constexpr char ETX = 0x03;
constexpr std::size_t kMaxConnections = 2;
constexpr auto kIdlePause = 25ms;
constexpr std::size_t kReadChunk = 65536;

// A bill that could not be read whole; `ends` when the connection cannot go on, `slow` when the
// bill took longer than the inactivity limit. `refusal` answers a bill that had begun.
struct ReadError : std::runtime_error {
    ReadError(const std::string& text, bool ends, bool slow = false, std::optional<BillRefusal> refusal = {})
        : std::runtime_error(text), ends(ends), slow(slow), refusal(std::move(refusal)) {}
    bool ends;
    bool slow;
    std::optional<BillRefusal> refusal;
};

void signal(int eventFd) {
    const std::uint64_t one = 1;
    (void)!::write(eventFd, &one, sizeof one);
}

// The peer table's one key for every address of this machine's loopback network.
constexpr std::uint32_t kThisMachine = 0x7F000000;

// A client that sends query bills alone may hold the connection this long while another one knocks,
// when no inactivity limit is set.
constexpr std::chrono::seconds kQueryHoldLimit{300};

// A socket address as /proc/net/tcp6 prints it: the four 32-bit words of the address as they lie in
// memory, in hexadecimal, then the port. An IPv4 address is written as its mapped IPv6 form, which a
// client's IPv6 socket shows in tcp6.
std::string procAddress6(const in_addr& address, std::uint16_t port) {
    in6_addr mapped{};
    mapped.s6_addr[10] = 0xFF;
    mapped.s6_addr[11] = 0xFF;
    std::memcpy(&mapped.s6_addr[12], &address, 4);
    std::uint32_t words[4];
    std::memcpy(words, &mapped, sizeof words);
    char text[48];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3], port);
    return text;
}

// The same in /proc/net/tcp.
std::string procAddress4(const in_addr& address, std::uint16_t port) {
    std::uint32_t word;
    std::memcpy(&word, &address, sizeof word);
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", word, port);
    return text;
}

// One line of /proc/net/tcp or tcp6.
struct SocketRow {
    unsigned state = 0;
    unsigned uid = 0;
    unsigned long inode = 0;
};

constexpr unsigned kTimeWait = 0x06;
constexpr unsigned kClosed = 0x07;

// Calls `row` with each row of the table `file` whose local and remote addresses are those given.
template <class Row>
void findRows(const char* file, const std::string& local, const std::string& remote, Row row) {
    std::ifstream table(file);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues, timer, retransmits, timeout;
        SocketRow found;
        if (fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> found.uid >> timeout >>
                found.inode &&
            from == local && to == remote) {
            found.state = static_cast<unsigned>(std::strtoul(state.c_str(), nullptr, 16));
            row(found);
        }
    }
}

// Who owns the client's end of a connection from this machine, or why that cannot be known.
struct PeerOwner {
    std::optional<unsigned> user;
    std::string unknownWhy;
};

// The owner is read only from the client's own live socket: the row whose local address is the client's
// and whose remote address is ours. A socket its process already closed (inode 0: the system lists it as
// root's), one in TIME_WAIT or closed, says nothing of who made it; nor does any row while our own end
// is not listed with the inode of the socket we accepted (an older connection on the same addresses).
PeerOwner peerOwner(int fd) {
    sockaddr_in ours{}, theirs{};
    socklen_t ourLength = sizeof ours, theirLength = sizeof theirs;
    struct stat self {};
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &ourLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirLength) != 0 ||
        theirs.sin_family != AF_INET || ::fstat(fd, &self) != 0) {
        return {std::nullopt, "its connection is already gone"};
    }
    const std::uint16_t ourPort = ntohs(ours.sin_port), theirPort = ntohs(theirs.sin_port);
    bool acceptedListed = false;
    bool closedListed = false;
    std::optional<unsigned> user;
    using Format = std::string (*)(const in_addr&, std::uint16_t);
    const std::pair<const char*, Format> tables[] = {{"/proc/net/tcp", procAddress4},
                                                     {"/proc/net/tcp6", procAddress6}};
    for (const auto& [file, address] : tables) {
        findRows(file, address(ours.sin_addr, ourPort), address(theirs.sin_addr, theirPort),
                 [&](const SocketRow& row) {
                     acceptedListed = acceptedListed || row.inode == static_cast<unsigned long>(self.st_ino);
                 });
        findRows(file, address(theirs.sin_addr, theirPort), address(ours.sin_addr, ourPort),
                 [&](const SocketRow& row) {
                     if (row.inode == 0 || row.state == kTimeWait || row.state == kClosed) {
                         closedListed = true;
                     } else {
                         user = row.uid;
                     }
                 });
    }
    if (!acceptedListed) return {std::nullopt, "its connection is not listed as the one accepted"};
    if (user) return {user, {}};
    if (closedListed) return {std::nullopt, "its socket was closed before its owner could be read"};
    return {std::nullopt, "its socket is not in this machine's socket table"};
}

// Whether an IPv4 address (as text) is one of this machine's: its loopback network, or an address of
// one of its interfaces, as a client on this machine may use any of them.
bool isThisMachine(const std::string& text) {
    const auto address = zelvo::config::parsePeerAddress(text);
    if (!address) return false;
    if ((*address >> 24) == 127) return true;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return true;  // unknown: the owner check is the safe side
    bool found = false;
    for (const ifaddrs* each = all; each && !found; each = each->ifa_next) {
        if (each->ifa_addr && each->ifa_addr->sa_family == AF_INET) {
            found = ntohl(reinterpret_cast<const sockaddr_in*>(each->ifa_addr)->sin_addr.s_addr) == *address;
        }
    }
    ::freeifaddrs(all);
    return found;
}

// Whether a bill only asks (a status or query bill), whatever channel its answer takes.
bool onlyAsks(const std::string& bill) {
    const auto esc = bill.find(ESC);
    return esc != std::string::npos && bill::BillCommand(bill.substr(esc, 3)).isQuery();
}

}  // namespace

struct TcpBillListener::HandOver {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    bool running = false;
    bool done = false;
};

struct TcpBillListener::Connection {
    Connection(int fd, int wakeFd, std::string peer, std::uint32_t address)
        : fd(fd), wakeFd(wakeFd), peer(std::move(peer)), address(address) {}
    ~Connection() {
        ::close(fd);
        ::close(wakeFd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Both stay open while the object lives, so no thread that holds it needs a lock to use them.
    const int fd;
    const int wakeFd;  // readable when intake resumed or the connection closed
    const std::string peer;
    const std::uint32_t address;   // the peer's, in host order
    // Set at the connection: whether it comes from this machine, and then its socket's owner or why
    // that is unknown.
    bool local = false;
    std::optional<unsigned> user;
    std::string unknownWhy;
    // Guarded by the listener's mutex: whether a bill is being read or handed over, and when the
    // client last sent a bill that did more than ask (a status request or query), or connected.
    bool busy = false;
    std::chrono::steady_clock::time_point lastWork{};
    // Read by the connection's own thread only.
    std::string input;
    std::size_t consumed = 0;
    bool peerClosed = false;
    // Bytes taken from the system and not read yet, for other threads to see.
    std::atomic<std::size_t> held{0};

    std::mutex sendMutex;  // serialises writes, nothing else
    std::atomic<bool> closed{false};

    std::thread thread;
    std::atomic<bool> finished{false};
    std::shared_ptr<HandOver> pending;  // guarded by the listener's mutex

    std::size_t available() const { return input.size() - consumed; }
    char take() {
        const char c = input[consumed++];
        if (consumed == input.size()) {
            input.clear();
            consumed = 0;
        }
        held = available();
        return c;
    }
    // Ends the connection at once; a send or read in progress on it returns.
    void close() {
        if (closed.exchange(true)) return;
        ::shutdown(fd, SHUT_RDWR);
        signal(wakeFd);
    }
    bool isOpen() const { return !closed; }
    // Open, and the peer has not hung up with nothing left to read, here or in the system: a bill it
    // sent before hanging up is still its own. The listener's mutex held.
    bool connected() const {
        if (closed) return false;
        if (held > 0) return true;
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) <= 0) return true;
        int waiting = 0;
        return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
    }
    // Takes what the system holds for us without waiting; false once the peer is gone.
    bool pull() {
        char chunk[kReadChunk];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            input.append(chunk, static_cast<std::size_t>(n));
            held = available();
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        peerClosed = true;
        return false;
    }
    void clearWake() {
        std::uint64_t count;
        (void)!::read(wakeFd, &count, sizeof count);
    }
};

TcpBillListener::TcpBillListener(const TcpListenerConfig& config, platform::Dispatcher& dispatcher,
                                 Clock clock, Loopback loopback)
    : dispatcher_(dispatcher),
      clock_(std::move(clock)),
      loopback_(loopback ? std::move(loopback) : Loopback(isThisMachine)),
      disconnectTime(config.getTcpDisconnectTime()),
      byteTimeout(config.getTcpReadTimeout() > 0 ? config.getTcpReadTimeout() : 2000),
      welcome(config.tcpWelcomeMsg) {
    // A refusal wins over an allowance of the same address written another way.
    auto add = [](auto& table, auto key, bool allowed) {
        const auto [at, added] = table.emplace(key, allowed);
        if (!added) at->second = at->second && allowed;
    };
    bool others = false;  // another machine may send bills
    for (const auto& [text, allowed] : config.getPeers()) {
        if (const auto address = zelvo::config::parsePeerAddress(text)) {
            const bool loopbackNetwork = loopback_(text) && (*address >> 24) == 127;
            add(peers, loopbackNetwork ? kThisMachine : *address, allowed);
            // This machine's own network address, listed, still needs every address bound.
            others = others || (allowed && !loopbackNetwork);
        } else if (const auto user = zelvo::config::parsePeerUser(text)) {
            add(users, *user, allowed);
        } else {
            LogLocator::get().log(code::kOther,
                                  "TCP peer list entry \"" + text +
                                      "\" is neither an IPv4 address nor a known \"user:\" of this "
                                      "machine; it lets nobody in");
        }
    }
    port_ = static_cast<std::uint16_t>(config.getTcpPort());

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto fail = [this](int error) {
        if (listenFd_ >= 0) ::close(listenFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        return std::system_error(error, std::generic_category(), "TCP bill listener");
    };
    if (listenFd_ < 0 || wakeFd_ < 0) throw fail(errno);
    const int on = 1;
    // A restart while old connections linger in TIME_WAIT must not look like a taken port.
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Other machines reach the port only when one of them may send bills.
    address.sin_addr.s_addr = htonl(others ? INADDR_ANY : INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        fail(errno);
        throw FmException(code::kListenerNotSetUp,
                          "Port " + std::to_string(port_) + W1250(" je obsadený inou aplikáciou").str());
    }
    socklen_t length = sizeof address;
    if (::listen(listenFd_, 8) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw fail(errno);
    }
    port_ = ntohs(address.sin_port);
    char text[INET_ADDRSTRLEN] = {};
    address_ = ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? text : "";
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TcpBillListener::~TcpBillListener() {
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        open = connections_;
    }
    signal(wakeFd_);
    for (const auto& connection : open) {
        std::shared_ptr<HandOver> pending;
        {
            std::lock_guard lock(mutex_);
            pending = connection->pending;
        }
        if (pending) {
            std::unique_lock lock(pending->mutex);
            pending->cancelled = true;
            pending->changed.notify_all();
            // A hand-over running on the user-interface thread still uses this listener.
            if (!dispatcher_.onDispatcherThread()) {
                pending->changed.wait(lock, [&] { return !pending->running; });
            }
        }
        connection->close();
    }
    acceptThread_.join();
    for (const auto& connection : connections_) {
        if (connection->thread.joinable()) connection->thread.join();
    }
    ::close(listenFd_);
    ::close(wakeFd_);
}

std::chrono::steady_clock::time_point TcpBillListener::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void TcpBillListener::start() {
    accepting = true;
    // A connection thread waiting for its next bill reads it now.
    std::lock_guard lock(mutex_);
    for (const auto& connection : connections_) signal(connection->wakeFd);
}

void TcpBillListener::stop() { accepting = false; }

void TcpBillListener::drain() {
    stop();
    if (dispatcher_.onDispatcherThread()) return;
    std::unique_lock lock(mutex_);
    if (reading_ == 0) return;
    lock.unlock();
    drainWaits();
    lock.lock();
    readDone_.wait(lock, [this] { return reading_ == 0; });
}

std::unique_ptr<IBillLoader> TcpBillListener::nextBill() {
    std::lock_guard lock(mutex_);
    auto loader = std::make_unique<BufferBillLoader>(std::string(buffer));
    if (bufferRefusal) loader->refuse(*bufferRefusal);
    loader->setLearnsByQuery();
    return loader;
}

bool TcpBillListener::sendResponse(const std::string& text) {
    std::shared_ptr<Connection> client;
    {
        std::lock_guard lock(mutex_);
        client = billClient.lock();
    }
    return sendText(client, text);
}

bool TcpBillListener::sendText(const std::shared_ptr<Connection>& connection, const std::string& text) {
    if (!connection || text.empty()) return false;
    std::lock_guard lock(connection->sendMutex);
    if (connection->closed) return false;
    // A client that does not take its answer must not hold the sender: it is let go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(byteTimeout);
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n =
            ::send(connection->fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !connection->closed) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() > 0) {
                // Closing the connection shuts it down, which ends this wait too.
                pollfd p{connection->fd, POLLOUT, 0};
                ::poll(&p, 1, static_cast<int>(left.count()));
                continue;
            }
            connection->close();
            throw FmException(code::kOther, "Client " + connection->peer +
                                                " did not take its answer within " +
                                                std::to_string(byteTimeout) + " ms; disconnected");
        }
        const std::string reason = connection->closed ? "connection closed" : std::strerror(errno);
        connection->close();
        throw FmException(code::kOther, "Socket error: " + reason);
    }
    return true;
}

void TcpBillListener::reapFinished() {
    std::erase_if(connections_, [](const std::shared_ptr<Connection>& connection) {
        if (!connection->finished) return false;
        connection->thread.join();
        return true;
    });
}

void TcpBillListener::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        if (!fds[1].revents) continue;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or the like: try again a little later rather than spin.
            if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) pause(kIdlePause);
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);

        std::lock_guard lock(mutex_);
        reapFinished();
        const int wake = stopping_ || connections_.size() >= kMaxConnections
                             ? -1
                             : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>(fd, wake, text, ntohl(address.sin_addr.s_addr));
        connections_.push_back(connection);
        connection->thread = std::thread([this, connection] { serve(connection); });
    }
}

void TcpBillListener::serve(const std::shared_ptr<Connection>& connection) {
    try {
        if (onConnect(connection)) {
            while (connection->isOpen()) onExecute(connection);
        }
    } catch (const std::exception& e) {
        LogLocator::get().log(code::kOther, e.what());
    } catch (...) {
        LogLocator::get().log(code::kOther, "unknown error");
    }
    connection->close();
    onDisconnect(connection);
    connection->finished = true;
}

bool TcpBillListener::refused(const Connection& connection) const {
    const bool local = connection.local;
    const bool loopbackNetwork = local && (connection.address >> 24) == 127;
    const auto found = peers.find(loopbackNetwork ? kThisMachine : connection.address);
    if (found != peers.end() && !found->second) return true;
    // A bill, a drawer or test mode from an unknown machine of the network: never.
    if (!local) return found == peers.end();
    // From this machine, by whatever address of it: only the bridge's user, or one listed, whoever may
    // reach the address.
    if (!connection.user) return true;
    if (*connection.user == ::geteuid()) return false;
    const auto user = users.find(*connection.user);
    return user == users.end() || !user->second;
}

std::chrono::seconds TcpBillListener::holdLimit() const {
    return disconnectTime > 0 ? std::chrono::seconds(disconnectTime) : kQueryHoldLimit;
}

void TcpBillListener::refuse(Connection& connection, const char* reply) {
    // The last words are sent only when they fit at once: a refusal never waits behind a send.
    if (*reply) {
        std::unique_lock lock(connection.sendMutex, std::try_to_lock);
        if (lock.owns_lock() && !connection.closed) {
            (void)!::send(connection.fd, reply, std::strlen(reply), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    connection.input.clear();
    connection.consumed = 0;
    connection.held = 0;
    connection.close();
}

bool TcpBillListener::onConnect(const std::shared_ptr<Connection>& connection) {
    accepted();
    connection->local = loopback_(connection->peer);
    if (connection->local) {
        PeerOwner owner = peerOwner(connection->fd);
        connection->user = owner.user;
        connection->unknownWhy = std::move(owner.unknownWhy);
    }
    if (refused(*connection)) {
        // One that keeps knocking is counted, not written at each knock.
        const std::string who =
            "TCP client " + connection->peer +
            (!connection->local ? ""
             : connection->user ? " of user " + std::to_string(*connection->user)
                                : " of unknown user (" + connection->unknownWhy + ")") +
            " refused";
        refusals_.report(code::kOther, who, who);
        refuse(*connection, ACCESS_DENIED_REPLY);
        return false;
    }
    bool second;
    std::string letGo;
    {
        std::lock_guard lock(mutex_);
        second = currentClient && currentClient->connected();
        // A client asking queries alone keeps nobody out for longer than the limit: it goes, between
        // two bills, and the newcomer is served.
        if (second && !currentClient->busy && now() - currentClient->lastWork > holdLimit()) {
            Connection& current = *currentClient;
            std::unique_lock send(current.sendMutex, std::try_to_lock);
            if (send.owns_lock() && !current.closed) {
                (void)!::send(current.fd, INACTIVITY_REPLY, std::strlen(INACTIVITY_REPLY),
                              MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            current.close();
            letGo = current.peer;
            second = false;
        }
        if (!second) {
            currentClient = connection;
            connection->lastWork = now();
        }
    }
    if (!letGo.empty()) {
        LogLocator::get().log(code::kOther, "TCP client " + letGo + " sent only queries for " +
                                                std::to_string(holdLimit().count()) + " s while " +
                                                connection->peer + " waited; disconnected");
    }
    if (second) {
        refuse(*connection, welcome ? "RX8200 -1" : "");
        return false;
    }
    refusals_.summarise();
    {
        std::lock_guard lock(mutex_);
        lastActivity = now();
    }
    if (welcome) sendText(connection, "RX8200 1");
    return true;
}

void TcpBillListener::onDisconnect(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    if (currentClient == connection) currentClient.reset();
}

void TcpBillListener::onExecute(const std::shared_ptr<Connection>& connection) {
    Connection& c = *connection;
    const bool reading = accepting;
    if (reading) {
        if (c.available() < 2) {
            // Under the lock a newcomer's check takes: bytes are never between the system and `held`.
            std::lock_guard lock(mutex_);
            c.pull();
        }
        if (c.available() >= 2) {
            if (refused(c)) {
                refuse(c, ACCESS_DENIED_REPLY);
                return;
            }
            {
                // Counted under the lock drain() waits on: a stop either comes first and this bill is
                // not read, or the drain waits until it has been handed over. A client let go for
                // holding the connection reads nothing more.
                std::lock_guard lock(mutex_);
                if (!accepting || c.closed) return;
                ++reading_;
                c.busy = true;
                lastActivity = now();
            }
            struct ReadEnd {
                TcpBillListener& listener;
                Connection& connection;
                ~ReadEnd() {
                    std::lock_guard lock(listener.mutex_);
                    connection.busy = false;
                    if (--listener.reading_ == 0) listener.readDone_.notify_all();
                }
            } readEnd{*this, c};
            readBegun();
            std::string bill;
            std::optional<BillRefusal> refusal;
            bool asks = false;
            try {
                readBill(c, bill);
                asks = onlyAsks(bill);
                refusal = refusalOf(bill, false);
            } catch (const ReadError& e) {
                // Bytes before a bill's first ESC are no bill; a bill that had begun is answered.
                const bool begun = bill.find(ESC) != std::string::npos;
                if (!begun || !e.refusal) LogLocator::get().log(code::kOther, e.what());
                if (e.slow) {
                    refuse(c, INACTIVITY_REPLY);
                } else if (e.ends || (begun && e.refusal)) {
                    // Its rest, read as a bill of its own, would be refused for the wrong reason.
                    c.close();
                }
                if (!begun || !e.refusal) return;
                refusal = e.refusal;
                // A bill too large is not kept: its text would only fill fmerr.bin.
                if (refusal->code == kBillTooLarge) bill.clear();
            }
            {
                std::lock_guard lock(mutex_);
                buffer = std::move(bill);
                bufferRefusal = std::move(refusal);
                billClient = connection;
            }
            if (billCallback) handOver(connection);
            std::lock_guard lock(mutex_);
            lastActivity = now();
            if (!asks) c.lastWork = lastActivity;
            return;
        }
        if (c.peerClosed) {  // nothing more will come
            c.close();
            return;
        }
    }
    if (disconnectTime > 0) {
        std::chrono::steady_clock::time_point since;
        {
            std::lock_guard lock(mutex_);
            since = lastActivity;
        }
        if (now() - since > std::chrono::seconds(disconnectTime)) {
            refuse(c, INACTIVITY_REPLY);
            return;
        }
    }
    // Wait for bytes, for intake to resume, for the end, or for the next inactivity check. Paused,
    // bytes stay queued, but a client that hung up with nothing queued is let go.
    const short watched = reading ? POLLIN : POLLRDHUP;
    pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {c.wakeFd, POLLIN, 0}, {c.fd, watched, 0}};
    const int timeout = disconnectTime > 0 ? static_cast<int>(kIdlePause.count()) : -1;
    if (::poll(fds, 3, timeout) <= 0) return;
    if (fds[0].revents) {
        c.close();
        return;
    }
    if (fds[1].revents) {
        c.clearWake();
        return;
    }
    if (!fds[2].revents) return;
    if (reading) {
        std::lock_guard lock(mutex_);
        c.pull();
        return;
    }
    int waiting = 0;
    if (c.available() == 0 && ::ioctl(c.fd, FIONREAD, &waiting) == 0 && waiting == 0) {
        c.close();
        return;
    }
    // Hung up with bytes still queued: only a resumed intake or the end is worth waking for.
    pollfd wake[2] = {{wakeFd_, POLLIN, 0}, {c.wakeFd, POLLIN, 0}};
    ::poll(wake, 2, static_cast<int>(kIdlePause.count()));
}

TcpBillListener::Wait TcpBillListener::waitForInput(Connection& connection,
                                                    std::chrono::steady_clock::time_point billDeadline) {
    const auto gapEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(byteTimeout);
    const bool limited = disconnectTime > 0;
    while (connection.available() == 0) {
        if (connection.peerClosed) return Wait::closed;
        if (limited && now() > billDeadline) return Wait::tooSlow;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(gapEnd - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Wait::timeout;
        // While a limit runs its clock is looked at between waits, so the wait is kept short.
        const auto wait = limited ? std::min(left, std::chrono::milliseconds(kIdlePause)) : left;
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {connection.fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) return Wait::closed;
        if (fds[0].revents) return Wait::stopping;
        if (ready > 0 && fds[1].revents) {
            std::lock_guard lock(mutex_);  // as in onExecute
            if (!connection.pull()) return Wait::closed;
        }
    }
    return Wait::ready;
}

void TcpBillListener::pause(std::chrono::milliseconds timeout) {
    pollfd wake{wakeFd_, POLLIN, 0};
    ::poll(&wake, 1, static_cast<int>(timeout.count()));
}

void TcpBillListener::readBill(Connection& connection, std::string& bill) {
    // The whole bill within the inactivity limit: one byte now and then must not hold the slot.
    const auto billDeadline = now() + std::chrono::seconds(std::max(disconnectTime, 0));
    auto next = [&]() -> char {
        switch (waitForInput(connection, billDeadline)) {
            case Wait::ready:
                break;
            case Wait::timeout:
                throw ReadError("Read timed out.", false, false,
                                incompleteBill(W1250("prestávka dlhšia ako tcpReadTimeout ").str() +
                                               std::to_string(byteTimeout) + " ms"));
            case Wait::tooSlow:
                throw ReadError("Bill not received whole within " + std::to_string(disconnectTime) +
                                    " s; client disconnected",
                                true, true,
                                incompleteBill(W1250("neprijatý celý do tcpDisconnectTime ").str() +
                                               std::to_string(disconnectTime) + " s"));
            case Wait::closed:
                throw ReadError("Connection Closed Gracefully.", true, false,
                                incompleteBill(W1250("klient ukončil spojenie").str()));
            case Wait::stopping:
                throw ReadError("Listener stopped.", true);
        }
        if (bill.size() == kMaxBillSize) {
            throw ReadError("Bill larger than " + std::to_string(kMaxBillSize) + " bytes refused", true,
                            false, tooLarge(kMaxBillSize + connection.available()));
        }
        bill.push_back(connection.take());
        return bill.back();
    };
    char previous = 0;  // none yet
    for (;;) {
        const char c = next();
        if (previous == ESC && c == 'F') {
            while (next() != ETX) {
            }
            previous = ETX;
            continue;
        }
        if (previous == ESC && c == 'e') return;
        previous = c;
    }
}

void TcpBillListener::handOver(const std::shared_ptr<Connection>& connection) {
    auto state = std::make_shared<HandOver>();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        connection->pending = state;
    }
    // Dropped unrun (the user-interface thread has stopped): the waiting thread is let go.
    struct Ticket {
        std::shared_ptr<HandOver> state;
        ~Ticket() {
            if (!state) return;
            std::lock_guard lock(state->mutex);
            if (!state->done) state->cancelled = true;
            state->changed.notify_all();
        }
    };
    auto ticket = std::make_shared<Ticket>();
    ticket->state = state;
    const bool posted = dispatcher_.post([this, ticket] {
        HandOver& h = *ticket->state;
        {
            std::lock_guard lock(h.mutex);
            if (h.cancelled) return;
            h.running = true;
        }
        try {
            billCallback(nextBill());
        } catch (...) {
            reportListenerError(std::current_exception());
        }
        std::lock_guard lock(h.mutex);
        h.running = false;
        h.done = true;
        h.changed.notify_all();
    });
    ticket.reset();
    if (posted) {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->done || state->cancelled; });
    }
    std::lock_guard lock(mutex_);
    connection->pending.reset();
}

}  // namespace zelvo::intake
