// Command and query bills sent to the running RX7100N over its TCP listener: the replies a client
// reads and the commands the PPEKK receives.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "ProgramFixture.h"
#include "tests/bridge/intake/TcpClient.h"

namespace {

using namespace std::chrono_literals;

const std::string ESC = "\x1B";
const std::string END = ESC + "e";

using app_test::freePort;

class CommandProgramTest : public app_test::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        sim.variable("121", "121;20");
        sim.variable("122", "122;10");
        sim.variable("123", "123;0");
        sim.variable("124", "124;0");
        sim.variable("125", "125;0");
    }
    void TearDown() override {
        pos.reset();
        ProgramTest::TearDown();
    }
    // The bridge with its TCP listener, and a client connected to it that has read the greeting.
    void startWithClient() {
        writeSettings();
        port = freePort();
        ASSERT_NE(port, 0);
        app_test::writeFile(file("config.ini"),
                            "[GENERAL]\r\nappDelay=0\r\nbillCopy=0\r\n[PATHS]\r\ninfoPath=" + dir +
                                "\r\noutPath=" + file("zurnal.txt") +
                                "\r\ninputPath=" + file("in/blocek.txt") +
                                "\r\n[LISTENER]\r\ntype=1\r\ntcpPort=" + std::to_string(port) +
                                "\r\ntcpDisconnectTime=0\r\n[MESSAGES]\r\nuse=0\r\nidApp=RX7100N-test\r\n");
        ASSERT_TRUE(start()) << console();
        pos = std::make_unique<TcpClient>(port);
        ASSERT_EQ(receive(8), "RX8200 1");
    }
    void send(const std::string& bill) { pos->send(bill); }
    std::string receive(std::size_t count, std::chrono::milliseconds limit = 10s) {
        return pos->read(count, limit);
    }
    // The codes the PPEKK received from the `from`th command on: escape sequences, receipt copies,
    // document begins and ends, and reports.
    std::vector<unsigned> commandsSince(std::size_t from) const {
        std::vector<unsigned> codes;
        const auto all = sim.commands();
        for (std::size_t i = from; i < all.size(); ++i) {
            switch (all[i].code) {
                case 0xC7:
                case 0x2A:
                case 0x20:
                case 0x22:
                case 0x50:
                    codes.push_back(all[i].code);
                    break;
                default:
                    break;
            }
        }
        return codes;
    }
    void stop() {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(waitForExit()) << console();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << console();
    }

    std::uint16_t port = 0;
    std::unique_ptr<TcpClient> pos;
};

TEST_F(CommandProgramTest, QueryRepliesAreFramedForTheClient) {
    startWithClient();
    struct Case {
        std::string bill;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {ESC + "!v" + END, std::string("\x06\x00\x04", 3) + "1220"},
        {ESC + "!d" + END, std::string("\x06\x00\x14", 3) + "20\r\n10\r\n00\r\n00\r\n00\r\n"},
        {ESC + "!x" + END, "\x15"},
        {ESC + "i" + END, "LM710090"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bill.substr(1, 2));
        send(c.bill);
        EXPECT_EQ(receive(c.reply.size()), c.reply) << console();
    }
    EXPECT_EQ(app_test::readFile(file("Fm_sts.bin")), "");
    stop();
}

TEST_F(CommandProgramTest, CommandBillsIssueTheirDeviceCommands) {
    startWithClient();
    struct Case {
        std::string bill;
        std::vector<unsigned> codes;
    };
    const std::vector<Case> cases = {
        // Over TCP the raw bytes of ESC F run up to ETX.
        {ESC + "F" + ESC + "p" + std::string(1, '\0') + " \x03" + END, {0xC7}},
        {ESC + "o" + END, {0xC7, 0xC7}},
        {ESC + "c" + END, {0x2A}},
        {ESC + "nRIADOK 1\r\nRIADOK 2\r\n" + END, {0x20, 0x22}},
        // The sales database is open: summary slips, and the daily report asks for the device's too.
        {ESC + "x" + END, {0x20, 0x22}},
        {ESC + "m" + END, {0x20, 0x22}},
        {ESC + "XS00000000001\r99999999999\r" + END, {0x20, 0x22}},
        {ESC + "XD20240101\r20991231\r" + END, {0x20, 0x22}},
        {ESC + "d" + END, {0x20, 0x22, 0x50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bill.substr(1, 1));
        const std::size_t from = sim.commands().size();
        send(c.bill);
        EXPECT_TRUE(app_test::waitUntil([&] { return commandsSince(from).size() >= c.codes.size(); }, 30s))
            << console();
        EXPECT_EQ(commandsSince(from), c.codes);
    }
    // The raw bytes went out in tilde notation, ETX included.
    for (const auto& c : sim.commands()) {
        if (c.code == 0xC7) {
            EXPECT_EQ(c.fields, std::vector<std::string>{"~1B~70~00~20~03"});
            break;
        }
    }
    // A query afterwards still gets its reply: every bill before it was taken.
    send(ESC + "!v" + END);
    EXPECT_EQ(receive(7), std::string("\x06\x00\x04", 3) + "1220");
    stop();
}

TEST_F(CommandProgramTest, BadIntervalFieldsAreRefusedWith520) {
    startWithClient();
    for (const std::string& bill :
         {ESC + "XS00000000001\r\n00000000009\r" + END, ESC + "XD2024013\r20240131\r" + END}) {
        SCOPED_TRACE(bill.substr(1));
        app_test::writeFile(file("info.txt"), "");
        const std::size_t from = sim.commands().size();
        send(bill);
        EXPECT_TRUE(app_test::waitUntil([&] { return infoText().rfind("-520\r\n", 0) == 0; }, 30s))
            << infoText() << console();
        EXPECT_TRUE(commandsSince(from).empty());
    }
    EXPECT_EQ(receive(1, 100ms), "");
    stop();
}

}  // namespace
