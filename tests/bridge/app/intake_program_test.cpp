// Bill intake of the running RX7100N against peers that write slowly, hold files open, never read
// their answers or send a byte at a time: bills are taken whole and no peer stalls the program.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "ProgramFixture.h"
#include "tests/bridge/intake/TcpClient.h"

namespace {

using namespace std::chrono_literals;
using app_test::ProgramTest;

const std::string ESC = "\x1B";
const std::string END = ESC + "e";
using app_test::kSale;

class IntakeProgramTest : public ProgramTest {
  protected:
    std::string billFile() const { return file("in/blocek.txt"); }
    std::size_t begins() const {
        std::size_t count = 0;
        for (const auto& c : sim.commands()) count += c.code == 0x20;
        return count;
    }
    // SIGTERM ends the program within a few seconds, cleanly.
    void stopsOnSignal() {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit(10s)) << console();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
    }
    // The bridge with its TCP listener on a free port.
    void startTcp(int disconnectTime) {
        writeSettings();
        port = app_test::freePort();
        ASSERT_NE(port, 0);
        app_test::writeFile(
            file("config.ini"),
            "[GENERAL]\r\nappDelay=0\r\nbillCopy=0\r\n[PATHS]\r\ninfoPath=" + dir +
                "\r\noutPath=" + file("zurnal.txt") + "\r\ninputPath=" + billFile() +
                "\r\n[LISTENER]\r\ntype=1\r\ntcpPort=" + std::to_string(port) +
                "\r\ntcpReadTimeout=2000\r\ntcpDisconnectTime=" + std::to_string(disconnectTime) +
                "\r\n[MESSAGES]\r\nuse=0\r\nidApp=RX7100N-test\r\n");
        ASSERT_TRUE(start()) << console();
    }
    // An honest client is greeted and answered.
    void servesAnHonestClient() {
        TcpClient honest(port);
        ASSERT_EQ(honest.read(8), "RX8200 1");
        honest.send(ESC + "i" + END);
        EXPECT_EQ(honest.read(8, 10s), "LM710090") << console();
    }

    std::uint16_t port = 0;
};

TEST_F(IntakeProgramTest, BillWrittenInTwoPartsWithAPauseIsRegisteredOnceAndWhole) {
    writeSettings();
    ASSERT_TRUE(start()) << console();
    // Written in place without a lock, as most programs write; cut before ESC 'k'.
    const std::size_t cut = kSale.find(ESC + "k");
    {
        std::ofstream out(billFile(), std::ios::binary);
        out << kSale.substr(0, cut) << std::flush;
        std::this_thread::sleep_for(1500ms);
        out << kSale.substr(cut);
    }
    ASSERT_TRUE(app_test::waitUntil([&] { return !std::filesystem::exists(billFile()); }, 30s)) << console();
    stopsOnSignal();
    EXPECT_EQ(begins(), 1u);
    EXPECT_EQ(app_test::registeredSales(file("Sales/sales.db")), 1u);
    EXPECT_EQ(infoText().substr(0, 3), "1\r\n") << infoText();
    EXPECT_FALSE(std::filesystem::exists(file("fmerr.bin")));
}

TEST_F(IntakeProgramTest, FifoOrFolderNamedLikeTheBillLeavesTheProgramResponsive) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "folder");
        std::filesystem::remove(file("errorLog.txt"));
        writeSettings();
        ASSERT_TRUE(start()) << console();
        int writer = -1;
        if (fifo) {
            ASSERT_EQ(::mkfifo(billFile().c_str(), 0600), 0);
            writer = ::open(billFile().c_str(), O_RDWR | O_CLOEXEC);  // held open, a bill inside
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, kSale.data(), kSale.size()), static_cast<ssize_t>(kSale.size()));
        } else {
            std::filesystem::create_directory(billFile());
        }
        // Logged once while it stays, polled every 50 ms meanwhile.
        ASSERT_TRUE(app_test::waitUntil(
            [&] {
                return app_test::readFile(file("errorLog.txt")).find("not a regular file") !=
                       std::string::npos;
            },
            10s))
            << console();
        std::this_thread::sleep_for(300ms);
        const std::string log = app_test::readFile(file("errorLog.txt"));
        EXPECT_EQ(log.find("not a regular file"), log.rfind("not a regular file")) << log;

        // A bill in its place is taken as usual.
        if (writer >= 0) ::close(writer);
        std::filesystem::remove(billFile());
        const std::size_t before = begins();
        ASSERT_TRUE(dropBill(kSale)) << console();
        EXPECT_EQ(begins(), before + 1);

        if (fifo) {
            ASSERT_EQ(::mkfifo(billFile().c_str(), 0600), 0);
            writer = ::open(billFile().c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(::write(writer, kSale.data(), kSale.size()), static_cast<ssize_t>(kSale.size()));
        } else {
            std::filesystem::create_directory(billFile());
        }
        std::this_thread::sleep_for(200ms);
        stopsOnSignal();
        if (writer >= 0) ::close(writer);
        std::filesystem::remove(billFile());
    }
}

TEST_F(IntakeProgramTest, ClientThatNeverReadsIsDroppedAndTheNextIsServed) {
    startTcp(300);
    sim.answer(0x93, std::string(60000, 'R'));  // the last receipt's text: large answers
    auto greedy = std::make_unique<TcpClient>(port, "127.0.0.1", 4096);
    ASSERT_EQ(greedy->read(8), "RX8200 1");
    std::string queries;
    for (int i = 0; i < 200; ++i) queries += ESC + "Q" + END;
    greedy->send(queries);
    // A newcomer is turned away while the greedy client is served, then greeted once it is dropped.
    ASSERT_TRUE(app_test::waitUntil(
        [&] {
            TcpClient newcomer(port);
            return newcomer.read(8, 5s) == "RX8200 1";
        },
        60s))
        << console();
    // The connection goes before the worker logs why.
    EXPECT_TRUE(app_test::waitUntil(
        [&] {
            return app_test::readFile(file("errorLog.txt")).find("did not take its answer") !=
                   std::string::npos;
        },
        10s))
        << app_test::readFile(file("errorLog.txt"));
    greedy.reset();
    servesAnHonestClient();
    stopsOnSignal();
}

TEST_F(IntakeProgramTest, ClientSendingAByteAtATimeIsDroppedAfterTheLimit) {
    startTcp(2);
    TcpClient slow(port);
    ASSERT_EQ(slow.read(8), "RX8200 1");
    const auto began = std::chrono::steady_clock::now();
    slow.send(ESC + "i");
    std::string reply;
    // Every byte well within the read time-out; the bill as a whole takes too long.
    while (!slow.closedByServer() && std::chrono::steady_clock::now() - began < 20s) {
        slow.send("^");
        reply += slow.read(64, 500ms);
    }
    EXPECT_EQ(reply, "Client odpojeny z dovodu neaktivity");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    servesAnHonestClient();
    stopsOnSignal();
}

}  // namespace

namespace {

// Every bill the bridge takes is answered, over either channel: one it cannot read gets its code in
// info.txt, its reason and bytes in fmerr.bin, and the code on the console and in errorLog.txt; nothing
// reaches the PPEKK, and the next bill is registered.
TEST_F(IntakeProgramTest, BillsThatCannotBeReadAreAnsweredOnTheirChannel) {
    const std::string utf8 =
        ESC + "b^DRo\xC5\xBEok^k^J1^k^Q1^k\r\n" + ESC + "1NNN 1,00\r\n" + ESC + "k 1,00\r\n" + END;
    const struct {
        const char* name;
        bool tcp;
        std::string bytes;
        int code;
    } cases[] = {
        {"file larger than 1 MiB", false, ESC + "b" + std::string(std::size_t{1} << 20, 'x') + END, -1016},
        {"file in UTF-8", false, utf8, -1018},
        {"file without ESC e", false, kSale.substr(0, kSale.rfind(END)), -1017},
        {"TCP bill in UTF-8", true, utf8, -1018},
        {"TCP bill cut by a hang-up", true, kSale.substr(0, kSale.rfind(END)), -1017},
    };
    for (const bool tcp : {false, true}) {
        if (tcp) {
            startTcp(300);
        } else {
            writeSettings();
            ASSERT_TRUE(start()) << console();
        }
        const std::size_t documentsBefore = begins();
        for (const auto& c : cases) {
            if (c.tcp != tcp) continue;
            SCOPED_TRACE(c.name);
            std::filesystem::remove(file("info.txt"));
            std::filesystem::remove(file("fmerr.bin"));
            if (tcp) {
                TcpClient client(port);
                ASSERT_EQ(client.read(8), "RX8200 1");
                client.send(c.bytes);
                client.finishSending();
            } else {
                ASSERT_TRUE(dropBill(c.bytes)) << console();
            }
            ASSERT_TRUE(app_test::waitUntil([&] { return infoText().size() > 5; }, 30s)) << console();
            EXPECT_EQ(infoText().substr(0, 7), std::to_string(c.code) + "\r\n") << infoText();
            // The console line may still be on its way when info.txt is there.
            const std::string errorLine = "RX7100N error: " + std::to_string(c.code) + " ";
            EXPECT_TRUE(app_test::waitUntil([&] { return console().find(errorLine) != std::string::npos; },
                                            app_test::kProgramLimit))
                << console();
            EXPECT_NE(app_test::readFile(file("errorLog.txt")).find("ErrNo: " + std::to_string(c.code)),
                      std::string::npos);
            EXPECT_TRUE(std::filesystem::exists(file("fmerr.bin")));
        }
        // Nothing reached the PPEKK; a whole bill still goes through.
        EXPECT_EQ(begins(), documentsBefore);
        if (tcp) {
            TcpClient client(port);
            ASSERT_EQ(client.read(8), "RX8200 1");
            client.send(kSale);
            ASSERT_TRUE(app_test::waitUntil(
                [&] { return app_test::registeredSales(file("Sales/sales.db")) == 1; }, 30s))
                << console();
        } else {
            ASSERT_TRUE(dropBill(kSale)) << console();
            EXPECT_EQ(app_test::registeredSales(file("Sales/sales.db")), 1u);
        }
        stopsOnSignal();
        std::filesystem::remove_all(file("Sales"));
        std::filesystem::remove(file("errorLog.txt"));
        std::filesystem::remove(file("console.txt"));
    }
}

}  // namespace
