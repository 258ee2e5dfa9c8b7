#include <gtest/gtest.h>
#include <ifaddrs.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "IntakeTestSupport.h"
#include "TcpClient.h"
#include "bridge/intake/TcpBillListener.h"
#include "platform/Cp1250Literal.h"
#include "platform/HeadlessDispatcher.h"
#include "tests/support/Flag.h"

using zelvo::bill::IBillLoader;
using zelvo::bill::kBillIncomplete;
using zelvo::bill::kBillNotWindows1250;
using zelvo::bill::kBillTooLarge;
using zelvo::bill::kMaxBillSize;

using zelvo::core::FmException;
using zelvo::core::LogLocator;

namespace {

using namespace std::chrono_literals;
using platform::HeadlessDispatcher;
using zelvo::config::TcpListenerConfig;
using zelvo::intake::TcpBillListener;

const std::string kBill =
    "\x1b"
    "b^Q1\r\n\x1b"
    "e";

TcpListenerConfig settings() {
    TcpListenerConfig config;
    config.tcpPort = 0;  // the system picks a free one
    config.tcpReadTimeout = 2000;
    config.tcpDisconnectTime = 300;
    return config;
}

class TcpBillListenerTest : public ::testing::Test {
  protected:
    void SetUp() override { LogLocator::set(&log); }
    void TearDown() override {
        listener.reset();
        LogLocator::set(nullptr);
    }

    // `network`: 127.0.0.2 plays another machine of the shop's network.
    void listen(const TcpListenerConfig& config, bool network = false) {
        TcpBillListener::Loopback loopback;
        if (network) loopback = [](const std::string& address) { return address == "127.0.0.1"; };
        listener = std::make_unique<TcpBillListener>(
            config, ui,
            [this] { return std::chrono::steady_clock::now() + std::chrono::seconds(skippedSeconds.load()); },
            loopback);
        listener->billCallback = [this](std::unique_ptr<IBillLoader> loader) {
            std::lock_guard lock(mutex);
            if (loader->refusal()) {
                refused.push_back({loader->refusal()->code, loader->data()});
            } else {
                bills.push_back(loader->data());
            }
            onUiThread = onUiThread && ui.onDispatcherThread();
            arrived.notify_all();
        };
    }
    // True when `count` bills have been handed over as refused within the limit.
    bool waitForRefusals(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, limit, [&] { return refused.size() >= count; });
    }
    // As the model does: intake pauses at each bill until its worker is done (start() again).
    void pauseAtEachBill() {
        listener->billCallback = [this](std::unique_ptr<IBillLoader> loader) {
            listener->stop();
            std::lock_guard lock(mutex);
            bills.push_back(loader->data());
            arrived.notify_all();
        };
    }
    // True when `count` bills have arrived within the limit.
    bool waitForBills(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, limit, [&] { return bills.size() >= count; });
    }
    std::vector<std::string> received() {
        std::lock_guard lock(mutex);
        return bills;
    }
    bool logged(std::int16_t code, std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            for (const auto& line : log.lines()) {
                if (line.first == code) return true;
            }
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    intake_test::RecordingLog log;
    HeadlessDispatcher ui;
    std::atomic<int> skippedSeconds{0};
    std::unique_ptr<TcpBillListener> listener;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> bills;
    std::vector<std::pair<std::int16_t, std::string>> refused;  // code, bytes
    bool onUiThread = true;
};

TEST_F(TcpBillListenerTest, GreetsOneClientAndTurnsASecondAway) {
    listen(settings());
    TcpClient first(listener->port());
    EXPECT_EQ(first.read(8), "RX8200 1");

    TcpClient second(listener->port());
    EXPECT_EQ(second.readToClose(), "RX8200 -1");
    EXPECT_TRUE(second.closedByServer());

    // The first client is not disturbed; its answer comes back on its own connection.
    first.send(kBill);
    ASSERT_TRUE(waitForBills(1));
    EXPECT_EQ(received()[0], kBill);
    EXPECT_TRUE(onUiThread);
    listener->sendResponse(
        "\x02"
        "answer\x03");
    EXPECT_EQ(first.read(8),
              "\x02"
              "answer\x03");
}

TEST_F(TcpBillListenerTest, WithoutWelcomeNothingIsSent) {
    auto config = settings();
    config.tcpWelcomeMsg = false;
    listen(config);
    TcpClient first(listener->port());
    // Its bill shows it is the current client.
    first.send(kBill);
    ASSERT_TRUE(waitForBills(1));
    EXPECT_EQ(first.read(1, 50ms), "");
    TcpClient second(listener->port());
    EXPECT_EQ(second.readToClose(), "");
    EXPECT_TRUE(second.closedByServer());
    first.send(kBill);
    ASSERT_TRUE(waitForBills(2));
}

TEST_F(TcpBillListenerTest, NextClientIsGreetedAfterTheCurrentOneLeaves) {
    listen(settings());
    {
        TcpClient first(listener->port());
        EXPECT_EQ(first.read(8), "RX8200 1");
    }
    // The listener may not have seen the first one go yet; a hung-up client does not count.
    TcpClient next(listener->port());
    EXPECT_EQ(next.read(8), "RX8200 1");
}

// Peers as the listener sees them. In the cases marked `network` 127.0.0.2 stands for another machine of
// the shop's network and only 127.0.0.1 is this machine; otherwise both are this machine. The filter
// setting no longer lets other machines in.
TEST_F(TcpBillListenerTest, PeerFilter) {
    struct Case {
        std::vector<std::pair<std::string, bool>> peers;
        bool filtering;
        const char* from;
        bool refused;
        bool network = true;
    };
    const Case cases[] = {
        {{}, false, "127.0.0.1", false},                     // this machine: always
        {{}, true, "127.0.0.1", false},                      // also with the filter on
        {{{"127.0.0.1", false}}, false, "127.0.0.1", true},  // unless listed as refused
        {{}, false, "127.0.0.2", true},                      // another machine: only when listed
        {{{"127.0.0.2", true}}, false, "127.0.0.2", false},
        {{{"127.0.0.2", false}}, true, "127.0.0.2", true},
        // Entries are addresses, not texts: written with leading zeros they still match; a blank, a
        // host name or a fifth part lets nobody in.
        {{{"127.000.000.002", true}}, false, "127.0.0.2", false},
        {{{" 127.0.0.2", true}}, true, "127.0.0.2", true},
        {{{"localhost", true}}, false, "127.0.0.2", true},
        {{{"127.0.0.2.1", true}}, false, "127.0.0.2", true},
        // A refusal wins over the same address allowed in another writing.
        {{{"127.0.0.2", true}, {"127.0.0.02", false}}, false, "127.0.0.2", true},
        // The loopback network is one address: refused from 127.0.0.1 is refused from all of it.
        {{{"127.0.0.1", false}}, false, "127.0.0.2", true, false},
        {{}, false, "127.0.0.2", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peers.empty() ? std::string("no entries") : c.peers[0].first);
        auto config = settings();
        config.tcpFiltering = c.filtering;
        for (const auto& [address, allowed] : c.peers) config.addPeer(address, allowed);
        listen(config, c.network);
        TcpClient client(listener->port(), c.from);
        if (c.refused) {
            EXPECT_EQ(client.readToClose(), "RX7100 Pristup zamietnuty") << c.from;
            EXPECT_TRUE(client.closedByServer());
        } else {
            EXPECT_EQ(client.read(8), "RX8200 1") << c.from;
        }
        listener.reset();
    }
}

// Another user of this machine reaches the loopback address as well: it is served only when the peer
// list names it.
TEST_F(TcpBillListenerTest, ClientsOfThisMachineAreKnownByTheirUser) {
    constexpr uid_t kOther = 65534;
    struct Case {
        std::vector<std::pair<std::string, bool>> peers;
        bool refused;
    };
    const Case cases[] = {
        {{}, true},
        {{{"127.0.0.1", true}}, true},  // the address lets this machine in, not every user of it
        {{{"user:65534", true}}, false},
        {{{"user:65534", false}}, true},
        {{{"user:65534", true}, {"127.0.0.1", false}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peers.empty() ? std::string("no entries") : c.peers[0].first);
        auto config = settings();
        for (const auto& [entry, allowed] : c.peers) config.addPeer(entry, allowed);
        listen(config);
        const auto other = TcpClient::asUser(listener->port(), kOther);
        if (!other) GTEST_SKIP() << "no second user on this machine (needs root)";
        if (c.refused) {
            other->send(kBill);
            EXPECT_EQ(other->readToClose(), "RX7100 Pristup zamietnuty");
        } else {
            EXPECT_EQ(other->read(8), "RX8200 1");
        }
        listener.reset();
    }
    EXPECT_TRUE(received().empty());
}

// The owner of a client of this machine is read from its own live socket only. A client that sends
// its bill and hangs up before the listener looks leaves a row of no one (inode 0, listed as root's):
// it is refused as of an unknown user, whatever the list allows, also when the bridge runs as root.
// The socket table is full of ordinary connections, as anyone can make it.
TEST_F(TcpBillListenerTest, ClientGoneBeforeItsOwnerIsReadIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second user";
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> peers;
        bool otherUser;  // else the bridge's own user
        bool hangsUp;
        bool refused;
    } const cases[] = {
        {"another user, gone", {}, true, true, true},
        {"another user, gone, root listed", {{"user:0", true}}, true, true, true},
        {"the bridge's user, gone", {}, false, true, true},
        {"the bridge's user, still there", {}, false, false, false},
        {"a listed user, still there", {{"user:65534", true}}, true, false, false},
    };
    // Ordinary connections filling the table before and after the clients' rows.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 512), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<std::unique_ptr<TcpClient>> filler;
    std::vector<int> accepted;
    for (int i = 0; i < 300; ++i) {
        filler.push_back(std::make_unique<TcpClient>(ntohs(address.sin_port)));
        accepted.push_back(::accept4(server, nullptr, nullptr, SOCK_CLOEXEC));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = settings();
        for (const auto& [entry, allowed] : c.peers) config.addPeer(entry, allowed);
        listen(config);
        Flag knocked, look;
        listener->accepted = [&] {
            knocked.raise();
            look.waitFor(60s);
        };
        std::unique_ptr<TcpClient> client = c.otherUser ? TcpClient::asUser(listener->port(), kOther)
                                                        : std::make_unique<TcpClient>(listener->port());
        ASSERT_TRUE(client);
        ASSERT_TRUE(knocked.waitFor(60s));
        client->send(kBill);
        if (c.hangsUp) client.reset();
        look.raise();
        if (c.refused) {
            // Refused, or (wrongly) taken: one of the two comes.
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            bool told = false;
            while (!told && received().empty() && std::chrono::steady_clock::now() < deadline) {
                for (const auto& line : log.lines()) {
                    told = told || line.second.find("unknown user") != std::string::npos;
                }
                std::this_thread::sleep_for(5ms);
            }
            EXPECT_TRUE(told);
        } else {
            EXPECT_EQ(client->read(8), "RX8200 1");
            EXPECT_TRUE(waitForBills(1, 60s));
        }
        EXPECT_EQ(received().size(), c.refused ? 0u : 1u);
        listener.reset();
        std::lock_guard lock(mutex);
        bills.clear();
    }
    for (const int fd : accepted) ::close(fd);
    ::close(server);
}

// An address of this machine other than loopback, when it has one.
std::string ownNetworkAddress() {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return {};
    std::string found;
    for (const ifaddrs* each = all; each && found.empty(); each = each->ifa_next) {
        if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(each->ifa_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
    }
    ::freeifaddrs(all);
    return found;
}

// The shop lists this machine's own network address to let a till of the same machine in that way:
// that lets in the bridge's user's programs, not another user of the machine.
TEST_F(TcpBillListenerTest, EveryAddressOfThisMachineGoesThroughTheOwnerCheck) {
    const std::string own = ownNetworkAddress();
    if (own.empty()) GTEST_SKIP() << "this machine has no address but loopback";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second user";
    auto config = settings();
    config.addPeer(own, true);
    listen(config);
    {
        TcpClient mine(listener->port(), own.c_str());
        EXPECT_EQ(mine.read(8), "RX8200 1");
    }
    const auto other = TcpClient::asUser(listener->port(), 65534, own.c_str());
    ASSERT_TRUE(other);
    other->send(kBill);
    EXPECT_EQ(other->readToClose(), "RX7100 Pristup zamietnuty");
    EXPECT_TRUE(received().empty());
}

// "user:" takes a login name or any user id up to 4294967294 (the largest the system gives).
TEST(PeerUserEntry, NumbersUpToTheLargestUserId) {
    struct Case {
        const char* text;
        std::optional<unsigned> user;
    } const cases[] = {
        {"user:0", 0u},
        {"user:root", 0u},
        {"user:65534", 65534u},
        {"user:1234567890", 1234567890u},
        {"user:4294967294", 4294967294u},
        {"user:4294967295", std::nullopt},  // (uid_t) -1: no user
        {"user:99999999999", std::nullopt},
        {"user:", std::nullopt},
        {"user:-1", std::nullopt},
        {"user:12a", std::nullopt},
        {"127.0.0.1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zelvo::config::parsePeerUser(c.text), c.user) << c.text;
    }
}

// An entry that is no address never opens the port to the network.
TEST_F(TcpBillListenerTest, NamedEntryIsLoggedAndOpensNothing) {
    auto config = settings();
    config.addPeer("kasa1.local", true);
    listen(config);
    EXPECT_EQ(listener->address(), "127.0.0.1");
    EXPECT_EQ(config.listenAddress(), "127.0.0.1");
    ASSERT_TRUE(logged(-999));
    EXPECT_NE(log.lines().front().second.find("kasa1.local"), std::string::npos);
}

// A host of the shop's network that is not listed tries the commands that change the bridge's state
// (drawer, test mode, closing), and a silent client of this machine holds the only slot: neither
// reaches the bill road for long, and the shop's own point-of-sale program is served.
TEST_F(TcpBillListenerTest, StrangersAndSilentClientsDoNotKeepTheShopOut) {
    auto config = settings();
    config.tcpDisconnectTime = 10;
    listen(config, true);
    for (const std::string command : {"\x1bo\x1b"
                                      "e",
                                      "\x1b+T1\x1b"
                                      "e",
                                      "\x1b"
                                      "d\x1b"
                                      "e"}) {
        TcpClient stranger(listener->port(), "127.0.0.2");
        stranger.send(command);
        EXPECT_EQ(stranger.readToClose(), "RX7100 Pristup zamietnuty");
    }
    {
        TcpClient silent(listener->port());
        EXPECT_EQ(silent.read(8), "RX8200 1");
        TcpClient shop(listener->port());
        EXPECT_EQ(shop.readToClose(), "RX8200 -1");
        skippedSeconds = 11;
        EXPECT_EQ(silent.readToClose(), "Client odpojeny z dovodu neaktivity");
    }
    TcpClient shop(listener->port());
    EXPECT_EQ(shop.read(8), "RX8200 1");
    shop.send(kBill);
    ASSERT_TRUE(waitForBills(1));
    EXPECT_EQ(received(), std::vector<std::string>{kBill});
}

// A client that keeps asking queries holds the only slot: once another client knocks after the limit
// (tcpDisconnectTime, or 300 s without one) since its last bill that was not a query, it goes and the
// newcomer is served. A bill that is not a query starts the limit again.
TEST_F(TcpBillListenerTest, ClientAskingOnlyQueriesYieldsToAWaitingOne) {
    const std::string kQuery =
        "\x1b"
        "\x11\x1b"
        "e";
    const std::string kAnswer =
        "\x02"
        "1\x03";
    struct Case {
        const char* what;
        int disconnectTime;
        int receiptAt;  // the second a receipt goes among the queries (every ten seconds); -1 none
        int knockAt;    // the second another client connects
        bool letGo;
        bool answeredHere = true;  // the queries' answers come on the connection, not in the files
    } const cases[] = {
        {"queries past the limit", 100, -1, 111, true},  // its first receipt may end as late as second 10
        {"queries within the limit", 100, -1, 99, false},
        {"a receipt lately", 100, 90, 101, false},
        {"no inactivity limit: a bound of its own", 0, -1, 311, true},
        {"no inactivity limit, within that bound", 0, -1, 299, false},
        // A status request answered in the files (no printer, a file answer) is still only a question.
        {"queries answered elsewhere, past the limit", 6, -1, 16, true, false},
        {"queries answered elsewhere, within the limit", 6, -1, 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        skippedSeconds = 0;
        auto config = settings();
        config.tcpDisconnectTime = c.disconnectTime;
        listen(config);
        listener->billCallback = [this, kAnswer, &c](std::unique_ptr<IBillLoader> loader) {
            const std::string bill = loader->data();
            if (bill[1] == '\x11' && c.answeredHere) listener->sendResponse(kAnswer);
            std::lock_guard lock(mutex);
            bills.push_back(bill);
            arrived.notify_all();
        };
        TcpClient held(listener->port());
        ASSERT_EQ(held.read(8), "RX8200 1");
        held.send(kBill);
        std::size_t count = 1;
        ASSERT_TRUE(waitForBills(count));
        // A bill every few seconds keeps it from being idle.
        const int every = c.disconnectTime > 0 && c.disconnectTime < 10 ? 2 : 10;
        for (int second = every; second < c.knockAt; second += every) {
            skippedSeconds = second;
            held.send(second == c.receiptAt ? kBill : kQuery);
            ASSERT_TRUE(waitForBills(++count));
            if (second != c.receiptAt && c.answeredHere) {
                ASSERT_EQ(held.read(kAnswer.size()), kAnswer);
            }
        }
        skippedSeconds = c.knockAt;
        if (c.letGo) {
            // The held client goes between two bills: a knock while its last query is still being handed
            // over is turned away, as a point of sale retrying finds.
            std::unique_ptr<TcpClient> waiting;
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            do {
                waiting = std::make_unique<TcpClient>(listener->port());
            } while (waiting->read(8) != "RX8200 1" && std::chrono::steady_clock::now() < deadline);
            EXPECT_FALSE(waiting->closedByServer());
            EXPECT_EQ(held.readToClose(), "Client odpojeny z dovodu neaktivity");
            waiting->send(kBill);
            EXPECT_TRUE(waitForBills(count + 1));
        } else {
            TcpClient waiting(listener->port());
            EXPECT_EQ(waiting.readToClose(), "RX8200 -1");
            EXPECT_EQ(held.read(1, 50ms), "");
            EXPECT_FALSE(held.closedByServer());
        }
        listener.reset();
        std::lock_guard lock(mutex);
        bills.clear();
    }
}

TEST_F(TcpBillListenerTest, RawDataBlockMayHoldTheEndOfBill) {
    listen(settings());
    TcpClient client(listener->port());
    client.read(8);
    const std::string raw =
        "\x1b"
        "F\x1b"
        "e\x1b"
        "e\x03";
    const std::string bill =
        "\x1b"
        "n" +
        raw +
        "text\x1b"
        "e";
    // In pieces, the second bill right behind the first.
    client.send(bill.substr(0, 3));
    client.send(bill.substr(3) + kBill);
    ASSERT_TRUE(waitForBills(2));
    EXPECT_EQ(received(), (std::vector<std::string>{bill, kBill}));
}

TEST_F(TcpBillListenerTest, BytesBeforeABillAreDroppedAtAGapAndTheNextBytesStartAfresh) {
    auto config = settings();
    config.tcpReadTimeout = 50;
    listen(config);
    TcpClient client(listener->port());
    client.read(8);
    client.send("\r\n");
    ASSERT_TRUE(logged(-999));
    client.send(kBill);
    ASSERT_TRUE(waitForBills(1));
    EXPECT_EQ(received(), std::vector<std::string>{kBill});
}

// A bill that had begun and was cut is handed over to be answered, never dropped unanswered; its
// connection ends so that its rest is not read as a bill of its own.
TEST_F(TcpBillListenerTest, BillCutOffIsHandedOverAsRefusedAndItsConnectionEnds) {
    const std::string begun =
        "\x1b"
        "b^DRo\xBEok^k";
    const std::string large = "\x1b" + std::string(kMaxBillSize, 'x');
    struct Case {
        const char* name;
        std::string sent;
        bool hangUp;
        std::int16_t code;
        std::string kept;
    } cases[] = {
        {"pause longer than the read time-out", begun, false, kBillIncomplete, begun},
        {"client hung up before ESC e", begun, true, kBillIncomplete, begun},
        {"larger than the limit", large, false, kBillTooLarge, ""},
        {"sent as UTF-8",
         "\x1b"
         "b^DRo\xC5\xBEok^k\r\n\x1b"
         "e",
         false, kBillNotWindows1250,
         "\x1b"
         "b^DRo\xC5\xBEok^k\r\n\x1b"
         "e"},
    };
    auto config = settings();
    config.tcpReadTimeout = 200;
    listen(config);
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client(listener->port());
        ASSERT_EQ(client.read(8), "RX8200 1");
        auto sending = std::async(std::launch::async, [&] {
            client.send(c.sent);
            if (c.hangUp) client.finishSending();
        });
        ASSERT_TRUE(waitForRefusals(++count));
        sending.get();
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(refused.back().first, c.code);
            EXPECT_EQ(refused.back().second, c.kept);
        }
        if (c.code != kBillNotWindows1250) {
            client.readToClose();
            EXPECT_TRUE(client.closedByServer());
        }
    }
    EXPECT_TRUE(received().empty());
}

TEST_F(TcpBillListenerTest, IdleClientIsDisconnected) {
    auto config = settings();
    config.tcpDisconnectTime = 10;
    listen(config);
    TcpClient client(listener->port());
    client.read(8);
    client.send("x");  // a single byte is never read
    skippedSeconds = 9;
    EXPECT_EQ(client.read(1, 100ms), "");
    skippedSeconds = 11;
    EXPECT_EQ(client.readToClose(), "Client odpojeny z dovodu neaktivity");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_TRUE(received().empty());
}

TEST_F(TcpBillListenerTest, WithoutALimitAnIdleClientStays) {
    auto config = settings();
    config.tcpDisconnectTime = 0;
    listen(config);
    TcpClient client(listener->port());
    client.read(8);
    skippedSeconds = 100000;
    EXPECT_EQ(client.read(1, 100ms), "");
    EXPECT_FALSE(client.closedByServer());
}

TEST_F(TcpBillListenerTest, StoppedListenerKeepsBillsQueued) {
    // Without an inactivity limit nothing else wakes the connection: starting must.
    for (const int disconnectTime : {300, 0}) {
        SCOPED_TRACE(disconnectTime);
        auto config = settings();
        config.tcpDisconnectTime = disconnectTime;
        listen(config);
        listener->stop();
        TcpClient client(listener->port());
        EXPECT_EQ(client.read(8), "RX8200 1");  // still greeted
        client.send(kBill);
        EXPECT_FALSE(waitForBills(1, 100ms));
        std::thread([&] { listener->start(); }).join();  // as the bill worker does
        ASSERT_TRUE(waitForBills(1));
        EXPECT_EQ(received()[0], kBill);
        listener.reset();
        bills.clear();
    }
}

TEST_F(TcpBillListenerTest, DrainReadsTheBillBegunWholeAndNoOther) {
    auto config = settings();
    config.tcpWelcomeMsg = false;
    config.tcpReadTimeout = 30000;  // the half-sent bill waits for the test
    listen(config);
    Flag begun;
    Flag drainWaits;
    Flag inCallback;
    std::promise<void> release;
    auto gate = release.get_future().share();
    // The listener's threads use these locals: it goes first, whatever way the test ends.
    struct End {
        std::promise<void>& release;
        std::unique_ptr<TcpBillListener>& listener;
        ~End() {
            try {
                release.set_value();
            } catch (const std::future_error&) {
            }
            listener.reset();
        }
    } end{release, listener};
    listener->readBegun = [&] { begun.raise(); };
    listener->drainWaits = [&] { drainWaits.raise(); };
    listener->billCallback = [&, gate](std::unique_ptr<IBillLoader> loader) {
        {
            std::lock_guard lock(mutex);
            bills.push_back(loader->data());
            arrived.notify_all();
        }
        inCallback.raise();
        gate.wait();
    };
    TcpClient client(listener->port());
    client.send(kBill.substr(0, 4));
    ASSERT_TRUE(begun.waitFor(5s));

    auto drained = std::async(std::launch::async, [&] { listener->drain(); });
    ASSERT_TRUE(drainWaits.waitFor(5s));
    client.send(kBill.substr(4));
    ASSERT_TRUE(inCallback.waitFor(5s));
    // The drain returns only once the hand-over is over.
    EXPECT_EQ(drained.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(drained.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(received(), std::vector<std::string>{kBill});

    // Stopped by the drain: the next bill stays queued until intake starts again.
    client.send(kBill);
    EXPECT_FALSE(waitForBills(2, 100ms));
    listener->start();
    EXPECT_TRUE(waitForBills(2));
}

TEST_F(TcpBillListenerTest, ClientThatTakesNoAnswerNeverHoldsTheSender) {
    enum class End { timeOut, inactivity };
    for (const End end : {End::timeOut, End::inactivity}) {
        SCOPED_TRACE(end == End::timeOut ? "time-out" : "inactivity");
        auto config = settings();
        config.tcpReadTimeout = end == End::timeOut ? 300 : 60000;
        config.tcpDisconnectTime = 10;
        skippedSeconds = 0;
        listen(config);
        auto client = std::make_unique<TcpClient>(listener->port(), "127.0.0.1", 4096);
        ASSERT_EQ(client->read(8), "RX8200 1");
        client->send(kBill);
        ASSERT_TRUE(waitForBills(1));

        const std::string answer(std::size_t{64} << 20, 'a');  // far more than the buffers hold
        const auto began = std::chrono::steady_clock::now();
        auto sending = std::async(std::launch::async, [&] {
            try {
                listener->sendResponse(answer);
                return std::int16_t{0};
            } catch (const FmException& e) {
                return e.code();
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (client->waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_GT(client->waiting(), 0);  // the answer is under way
        // The newcomer's check does not wait behind the send.
        TcpClient newcomer(listener->port());
        EXPECT_EQ(newcomer.read(9, 2s), "RX8200 -1");
        if (end == End::inactivity) skippedSeconds = 11;
        const bool ended = sending.wait_for(10s) == std::future_status::ready;
        if (!ended) client.reset();  // lets a stuck sender go: the test fails instead of hanging
        ASSERT_TRUE(ended);
        EXPECT_EQ(sending.get(), -999);
        EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
        client->readToClose(10s);
        EXPECT_TRUE(client->closedByServer());
        client.reset();

        TcpClient next(listener->port());
        EXPECT_EQ(next.read(8), "RX8200 1");
        listener.reset();
        bills.clear();
    }
}

TEST_F(TcpBillListenerTest, BillMustArriveWholeWithinTheInactivityLimit) {
    auto config = settings();
    config.tcpDisconnectTime = 10;
    // Only the inactivity limit may end this bill, however long a loaded machine takes between bytes.
    config.tcpReadTimeout = 600000;
    listen(config);
    Flag begun;
    listener->readBegun = [&] { begun.raise(); };
    {
        TcpClient slow(listener->port());
        ASSERT_EQ(slow.read(8), "RX8200 1");
        // A byte now and then: the bill's reading starts at second 0, so its limit ends at second 10.
        slow.send(
            "\x1b"
            "b");
        ASSERT_TRUE(begun.waitFor(60s));
        for (const int at : {4, 8}) {
            skippedSeconds = at;
            slow.send("^");
        }
        EXPECT_EQ(slow.read(1, 50ms), "");
        skippedSeconds = 11;
        EXPECT_EQ(slow.readToClose(), "Client odpojeny z dovodu neaktivity");
        EXPECT_TRUE(slow.closedByServer());
    }
    // The bill begun is answered as cut off.
    ASSERT_TRUE(waitForRefusals(1, 60s));
    EXPECT_EQ(refused.front().first, kBillIncomplete);
    EXPECT_TRUE(received().empty());

    TcpClient honest(listener->port());
    EXPECT_EQ(honest.read(8), "RX8200 1");
    honest.send(kBill);
    ASSERT_TRUE(waitForBills(1));
    EXPECT_EQ(received(), std::vector<std::string>{kBill});
}

TEST_F(TcpBillListenerTest, OversizedBillClosesTheConnection) {
    listen(settings());
    TcpClient client(listener->port());
    client.read(8);
    auto sending = std::async(std::launch::async, [&] { client.send(std::string(kMaxBillSize + 10, 'x')); });
    client.readToClose();
    EXPECT_TRUE(client.closedByServer());
    sending.get();
    EXPECT_TRUE(logged(-999));
    EXPECT_TRUE(received().empty());
    // Only that connection: the next client is served.
    TcpClient next(listener->port());
    EXPECT_EQ(next.read(8), "RX8200 1");
}

TEST_F(TcpBillListenerTest, TakenPortIsRefused) {
    listen(settings());
    auto config = settings();
    config.tcpPort = listener->port();
    try {
        TcpBillListener second(config, ui);
        FAIL() << "no error";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1110);
        EXPECT_EQ(std::string(e.what()),
                  "Port " + std::to_string(listener->port()) + W1250(" je obsadený inou aplikáciou").str());
    }
}

TEST_F(TcpBillListenerTest, DestroyingNeverWaitsForABusyUserInterface) {
    listen(settings());
    std::promise<void> release;
    std::atomic<bool> called{false};
    listener->billCallback = [&](std::unique_ptr<IBillLoader>) { called = true; };
    TcpClient client(listener->port());
    client.read(8);
    ui.post([gate = release.get_future().share()] { gate.wait(); });  // the window thread is busy
    client.send(kBill);
    std::this_thread::sleep_for(20ms);  // let the bill reach the hand-over
    auto destroying = std::async(std::launch::async, [&] { listener.reset(); });
    EXPECT_EQ(destroying.wait_for(5s), std::future_status::ready);
    release.set_value();
    destroying.get();
    ui.drain();
    EXPECT_FALSE(called);
}

TEST_F(TcpBillListenerTest, ThrowingCallbackIsReportedAndTheConnectionGoesOn) {
    listen(settings());
    int calls = 0;
    listener->billCallback = [&](std::unique_ptr<IBillLoader> loader) {
        if (++calls == 1) throw FmException(-553, "refused");
        std::lock_guard lock(mutex);
        bills.push_back(loader->data());
        arrived.notify_all();
    };
    TcpClient client(listener->port());
    client.read(8);
    client.send(kBill + kBill);
    ASSERT_TRUE(waitForBills(1));
    EXPECT_TRUE(logged(-553));
}

// A client that hangs up behind two bills still holds the second one: until it has been read, that
// client is the current one, and the second bill is handed over once, as sent.
TEST_F(TcpBillListenerTest, BillsLeftByAClientThatHungUpAreReadBeforeTheNextClient) {
    const std::string second =
        "\x1b"
        "b^Q2\r\n\x1b"
        "e";
    for (const bool fullClose : {false, true}) {
        SCOPED_TRACE(fullClose ? "closed" : "sending side shut");
        listen(settings());
        pauseAtEachBill();
        auto leaving = std::make_unique<TcpClient>(listener->port());
        ASSERT_EQ(leaving->read(8), "RX8200 1");
        leaving->send(kBill + second);
        if (fullClose) {
            leaving.reset();
        } else {
            leaving->finishSending();
        }
        ASSERT_TRUE(waitForBills(1));
        std::this_thread::sleep_for(30ms);  // the hang-up reaches the listener

        TcpClient newcomer(listener->port());
        EXPECT_EQ(newcomer.read(9, 2s), "RX8200 -1");
        newcomer.send(kBill);
        listener->start();
        ASSERT_TRUE(waitForBills(2));
        listener->start();
        EXPECT_FALSE(waitForBills(3, 200ms));
        EXPECT_EQ(received(), (std::vector<std::string>{kBill, second}));
        listener.reset();
        bills.clear();
    }
}

// The answer to a bill goes back only to the client that sent it: once that client has left, a
// client that came after it gets nothing it did not ask for.
TEST_F(TcpBillListenerTest, AnswerNeverReachesAClientThatDidNotSendTheBill) {
    listen(settings());
    pauseAtEachBill();
    {
        TcpClient asking(listener->port());
        ASSERT_EQ(asking.read(8), "RX8200 1");
        asking.send(kBill);
        ASSERT_TRUE(waitForBills(1));
        listener->drain();  // its hand-over is over
    }
    TcpClient next(listener->port());
    ASSERT_EQ(next.read(8), "RX8200 1");
    try {
        listener->sendResponse(
            "\x02"
            "answer\x03");
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -999);  // the asking client's connection may have failed the write
    }
    EXPECT_EQ(next.read(1, 200ms), "");
}

}  // namespace
