// Command bills through the bill road against the simulated PPEKK: the device commands each action
// sends, the interval fields, and the replies a TCP client gets to its queries.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestSupport.h"
#include "StoredSales.h"
#include "bridge/intake/TcpBillListener.h"
#include "tests/bridge/intake/TcpClient.h"

using zelvo::core::Interval;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

using zelvo::bill::BillCommand;
using zelvo::bill::BufferBillLoader;
using zelvo::bill::ParsedBill;

using zelvo::core::FmException;

namespace {

using namespace std::chrono_literals;
using zelvo::model::Bill;
using zelvo::model::ZelvoModel;

// Bills go into a ZelvoModel, and the tests read what comes out: commands the simulator received,
// errors at the user interface, info files, log lines and bytes on a TCP socket. The usual path is
// start(), which builds the model, then runBill(), which marks the end of the simulator's command
// list, hands over the text and waits for the worker, then deviceCommands(), which returns what
// came after the mark. The TCP and report fixtures extend that base. The interval and frame tests
// call static functions of the model and send nothing to a device.
const std::string ESC = "\x1B";
// Closes a bill and is not part of its payload: the escape sequence test would otherwise find 1B
// 65 at the end of its field.
const std::string END = ESC + "e";

class CommandTest : public model_test::ModelSimTest {
  protected:
    // The model is destroyed first, while the base fixture it was built on still stands.
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    // Tests that need other settings or another listener change them before this call, because the
    // model is built here.
    void start() {
        model = makeModel();
        model->setListening(true);
    }
    // Waits for the worker before returning, so the commands, errors and files of the bill are
    // complete when a test looks at them. Listening is switched on again at the end so that a loop
    // can run one bill after another.
    void runBill(const std::string& text) {
        // The mark has to be taken before the bill is handed over. The worker runs on its own, and
        // a later mark could skip its first commands.
        mark = sim.commands().size();
        model->onBill(std::make_unique<BufferBillLoader>(std::string(text)));
        model->joinWorker();
        model->setListening(true);
    }
    // The bill's commands besides the variable reads of the worker's connection test.
    std::vector<ppekk::ReceivedCommand> deviceCommands() const {
        std::vector<ppekk::ReceivedCommand> out;
        // One copy of the list serves the whole loop, so the size and the elements belong to the
        // same moment.
        const auto all = sim.commands();
        // Every 0x92 is dropped, whoever caused it. A variable that the bill itself reads is
        // therefore missing here too and must not be counted on in an expected list.
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].code != 0x92) out.push_back(all[i]);
        return out;
    }

    std::unique_ptr<ZelvoModel> model;
    // Index of the first command of the last bill. It is 0 until a test sets it, and
    // deviceCommands() then covers the whole history.
    std::size_t mark = 0;
};

TEST_F(CommandTest, EscapeSequenceGoesOutInTildeNotation) {
    start();
    // The explicit length 5 keeps the zero byte and what follows; without it the string would end
    // after 1B 70. Each byte becomes a tilde and two hex digits: 1B 70 00 20 80 gives
    // ~1B~70~00~20~80.
    runBill(ESC + "F" + std::string("\x1Bp\x00 \x80", 5) + END);
    ASSERT_TRUE(uiErrors().empty()) << uiErrors().front();
    const auto commands = deviceCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, 0xC7);
    EXPECT_EQ(commands[0].fields, std::vector<std::string>{"~1B~70~00~20~80"});
    EXPECT_TRUE(std::filesystem::is_empty(file("info")));
}

TEST_F(CommandTest, EscapeSequenceOpensAClosedLink) {
    start();
    // Closed after the worker's connection test, as a lost link would leave it.
    Bill bill;
    // The parsed bill is put together by hand and processed on the test's own thread. Through
    // runBill() the worker's connection test would open the link first, and the case would not
    // arise.
    bill.parsed = std::make_unique<ParsedBill>();
    bill.parsed->text = ESC + "F" + ESC + "p";
    bill.parsed->billCommand = BillCommand(ESC + "F");
    disconnect();
    qorv().setHost(sim.address());
    mark = sim.commands().size();
    model->processCommandBill(bill);
    EXPECT_TRUE(client().isConnected());
    const auto commands = deviceCommands();
    ASSERT_FALSE(commands.empty());
    // Looks at the last command only, since opening the link may send commands of its own before
    // the sequence.
    EXPECT_EQ(commands.back().code, 0xC7);
    EXPECT_EQ(commands.back().fields, std::vector<std::string>{"~1B~70"});
}

TEST_F(CommandTest, DrawerAndCopyActions) {
    start();
    struct Case {
        std::string bill;
        std::vector<unsigned char> codes;
        std::vector<std::vector<std::string>> fields;
    };
    // The fields list may be shorter than the codes: the copy action has none, so its code alone
    // is compared. The two drawer sequences differ in their third byte, 00 and 01.
    const std::vector<Case> cases = {
        {ESC + "o" + END, {0xC7, 0xC7}, {{"~1B~70~00~20~80"}, {"~1B~70~01~20~80"}}},
        {ESC + "c" + END, {0x2A}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bill.substr(1, 1));
        runBill(c.bill);
        ASSERT_TRUE(uiErrors().empty()) << uiErrors().front();
        const auto commands = deviceCommands();
        // Has to stop the test on a mismatch, because the loop below indexes the expected codes by
        // the received count.
        ASSERT_EQ(commands.size(), c.codes.size());
        for (std::size_t i = 0; i < commands.size(); ++i) {
            EXPECT_EQ(commands[i].code, c.codes[i]);
            if (i < c.fields.size()) {
                EXPECT_EQ(commands[i].fields, c.fields[i]);
            }
        }
        EXPECT_TRUE(std::filesystem::is_empty(file("info")));
    }
}

TEST_F(CommandTest, MalformedIntervalFieldsAreRefusedBeforeAnythingPrints) {
    start();
    // A number field has exactly 11 digits and a date field exactly 8, with a CR between the two.
    // The date rows break this with an LF after the CR, with 7 digits, with the letter O in place
    // of a zero and with a second date that is absent.
    const std::vector<std::string> bills = {
        ESC + "XS00000000001\r\n00000000009\r" + END,  // LF is no separator
        ESC + "XS0000000001\r00000000009\r" + END,     // 10 digits
        ESC + "XS00000000001\r000000000009\r" + END,   // 12 digits
        ESC + "XS0000000000 \r00000000009\r" + END,    // a blank
        ESC + "XS00000000001\r-0000000009\r" + END,    // a sign
        ESC + "XS0000000000100000000009" + END,        // no CR
        ESC + "XD20240101\r\n20240131\r" + END,       ESC + "XD2024011\r20240131\r" + END,
        ESC + "XD2024O101\r20240131\r" + END,         ESC + "XD20240101" + END,
    };
    for (const std::string& bill : bills) {
        SCOPED_TRACE(bill.substr(1));
        // The error list grows across the bills of this loop, so each bill is measured against the
        // count before it.
        const std::size_t before = uiErrors().size();
        runBill(bill);
        const auto errors = uiErrors();
        ASSERT_EQ(errors.size(), before + 1);
        EXPECT_EQ(errors.back(), "error -520 Invalid summary intervals inserted");
        EXPECT_TRUE(deviceCommands().empty());
        // The info file opens with the error code on a line of its own: four characters, CR and LF
        // make the six compared here.
        EXPECT_EQ(infoText().substr(0, 6), "-520\r\n");
    }
}

TEST_F(CommandTest, FrameCarriesTheLengthHighByteFirst) {
    struct Case {
        std::size_t length;
        std::string head;
    };
    // The head is 06 and the length in two bytes: 255 is 00 FF, 256 is 01 00, and 65535 is the
    // largest that fits. Cut to 16 bits, 70000 would pass for 4464, so a length above the limit
    // gets the single byte 15, as does an empty answer.
    const std::vector<Case> cases = {
        {3, std::string("\x06\x00\x03", 3)},
        {255, std::string("\x06\x00\xFF", 3)},
        {256, std::string("\x06\x01\x00", 3)},
        {65535, std::string("\x06\xFF\xFF", 3)},
        {0, "\x15"},
        {65536, "\x15"},
        {70000, "\x15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string answer(c.length, 'a');
        const std::string frame = ZelvoModel::frameAnswer(answer);
        if (c.head == "\x15") {
            EXPECT_EQ(frame, "\x15");
        } else {
            EXPECT_EQ(frame, c.head + answer);
        }
    }
}

// A point-of-sale client on the model's own TCP listener.
class CommandTcpTest : public CommandTest {
  protected:
    // The listener is chosen before start() and its port is asked for afterwards, when it is
    // running. A failed assertion here makes GoogleTest skip the test body, so pos is set wherever
    // a body runs.
    void SetUp() override {
        CommandTest::SetUp();
        useOpenTcpListener();
        start();
        auto* tcp = dynamic_cast<zelvo::intake::TcpBillListener*>(model->listener());
        ASSERT_NE(tcp, nullptr);
        pos = std::make_unique<TcpClient>(tcp->port());
    }
    // The client closes its connection before the model goes down, so no send to it is left
    // waiting.
    void TearDown() override {
        pos.reset();
        CommandTest::TearDown();
    }
    void send(const std::string& bill) { pos->send(bill); }
    // Also used to show silence: one byte asked for with a short limit must come back as an empty
    // string.
    std::string receive(std::size_t count, std::chrono::milliseconds limit = 5s) {
        return pos->read(count, limit);
    }

    std::unique_ptr<TcpClient> pos;
};

TEST_F(CommandTcpTest, AnswerTooLongForTheFrameIsRefusedButFiledWhole) {
    std::string text;
    while (text.size() < 70000) text += "RIADOK DOKLADU " + std::to_string(text.size()) + "\r\n";
    // Each line carries its own offset in the text, so a lost, repeated or swapped piece would
    // show when the filed copy is compared.
    sim.answer(0x93, text);
    send(ESC + "Q" + END);
    EXPECT_EQ(receive(1), "\x15");
    model->joinWorker();
    // The worker has ended by now, so a byte arriving here would be part of the refused answer
    // sent after the 15.
    EXPECT_EQ(receive(1, 200ms), "");
    EXPECT_EQ(model_test::readFile(file("info") + "/Fm_sts.bin"), text);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().second.find("does not fit a TCP reply frame"), std::string::npos);
}

TEST_F(CommandTcpTest, QueryRepliesAreFramedOrPlainByCommand) {
    sim.variable("121", "121;20");
    sim.variable("122", "122;10");
    sim.variable("123", "123;0");
    sim.variable("124", "124;0");
    sim.variable("125", "125;0");
    sim.answer(0xAF, "A;B;null\r\n");
    struct Case {
        std::string bill;
        std::string reply;
    };
    // The framed replies start with 06 and their length: five rates of two digits with CR and LF
    // are 20 bytes, hex 14, and a rate of 0 is written 00. The unknown query gets the single byte
    // 15. The last three replies are plain, without head or length.
    const std::vector<Case> cases = {
        {ESC + "!v" + END, std::string("\x06\x00\x04", 3) + "1220"},
        {ESC + "!d" + END, std::string("\x06\x00\x14", 3) + "20\r\n10\r\n00\r\n00\r\n00\r\n"},
        {ESC + "U42" + END, std::string("\x06\x00\x07", 3) + "OFFLINE"},
        {ESC + "!x" + END, "\x15"},
        {ESC + "C42" + END, "TRUE"},
        {ESC + "i" + END, "LM710090"},
        {ESC + "\x11" + END, std::string("FS\x00\x01\xAA", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bill.substr(1, 2));
        send(c.bill);
        // Reads exactly the expected number of bytes. A surplus byte would stay in the stream and
        // spoil the comparison of the next case.
        EXPECT_EQ(receive(c.reply.size()), c.reply);
        model->joinWorker();
    }
    // Nothing is sent for an empty plain answer, and nothing follows the last reply.
    send(ESC + "+T1" + END);
    send(ESC + "!T" + END);
    // The frame has four bytes, 06 00 01 and the digit, but five are asked for, so that a stray
    // byte from the +T1 bill would show.
    EXPECT_EQ(receive(5), std::string("\x06\x00\x01", 3) + "1");
    model->joinWorker();
    EXPECT_EQ(receive(1, 200ms), "");
}

TEST_F(CommandTest, ClientThatTakesNoAnswerDoesNotHoldTheDevice) {
    useOpenTcpListener();
    settings.tcpListenerConfig.tcpReadTimeout = 60000;
    start();
    auto* tcp = dynamic_cast<zelvo::intake::TcpBillListener*>(model->listener());
    ASSERT_NE(tcp, nullptr);
    // At 60000 bytes the answer still fits a frame and is really sent. The 200 queries ask for 12
    // million bytes that the client never reads.
    sim.answer(0x93, std::string(60000, 'R'));
    auto pos = std::make_unique<TcpClient>(tcp->port(), "127.0.0.1", 4096);
    std::string queries;
    for (int i = 0; i < 200; ++i) queries += ESC + "Q" + END;
    pos->send(queries);
    // Once the buffers are full the worker waits in a send for a minute: busy, yet the device is free
    // for the operator the whole time.
    auto deviceFreeWhileBusy = [&] {
        try {
            // The hold lives until the return, so the worker is seen busy at a moment when this
            // thread has the device. When the worker has it, the call throws and the poll counts
            // as no.
            auto hold = model->tryDeviceUse();
            return model->isWorkerBusy();
        } catch (const FmException&) {
            return false;
        }
    };
    // One good poll could fall into the short gap between two queries, so five in a row are
    // wanted. The deadline of 30 s lies well inside the one-minute send timeout.
    int streak = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (streak < 5 && std::chrono::steady_clock::now() < deadline) {
        streak = deviceFreeWhileBusy() ? streak + 1 : 0;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(streak, 5);
    pos.reset();  // the send fails at once and the worker ends
    model->joinWorker();
}

}  // namespace

namespace {

TEST_F(CommandTest, TextBillPrintsOneNonFiscalDocument) {
    settings.outWidth = 40;
    start();
    runBill(ESC + "nRIADOK 1\r\nRIADOK 2\r\n" + END);
    ASSERT_TRUE(uiErrors().empty()) << uiErrors().front();
    std::vector<std::string> lines;
    std::vector<unsigned char> codes;
    for (const auto& c : deviceCommands()) {
        codes.push_back(c.code);
        // The text of a printed line is the second field; the first is left out of the comparison.
        if ((c.code == 0x31 || c.code == 0x32) && c.fields.size() >= 2) lines.push_back(c.fields[1]);
    }
    ASSERT_FALSE(codes.empty());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x20), codes.end());
    EXPECT_EQ(codes.back(), 0x22);
    EXPECT_EQ(lines, (std::vector<std::string>{"RIADOK 1", "RIADOK 2"}));
}

}  // namespace

namespace {

// With tm_isdst at 0 the date is read as standard time. The cases stay between January and 1
// March; for a day in daylight saving time the result would be 01:00 on the local clock.
std::int64_t localMidnight(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = 0;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

TEST(CommandIntervalTest, FieldsBecomeTheIntervalOfTheReport) {
    struct Case {
        std::string text;
        std::uint8_t flags;
        std::int64_t dateFrom, dateTo;
        std::string numberFrom, numberTo;
    };
    // Flag 2 goes with a number interval and flag 1 with a date interval; the other pair stays
    // zero or empty. The second field may end with the text instead of a CR, and what follows its
    // CR is ignored. February 2024 has 29 days, so the 30th becomes 1 March.
    const std::vector<Case> cases = {
        {ESC + "XS00000000001\r00000000009\r", 2, 0, 0, "00000000001", "00000000009"},
        {ESC + "XS20240100001\r20240100009\rrest\r", 2, 0, 0, "20240100001", "20240100009"},
        {ESC + "XS20240100001\r20240100009", 2, 0, 0, "20240100001", "20240100009"},
        {ESC + "XD20240101\r20240131\r", 1, localMidnight(2024, 1, 1), localMidnight(2024, 1, 31), "", ""},
        // Days past the month's end roll over; the order of the dates is not checked.
        {ESC + "XD20240230\r20240101", 1, localMidnight(2024, 3, 1), localMidnight(2024, 1, 1), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(1));
        const Interval interval = ZelvoModel::commandInterval(c.text);
        EXPECT_EQ(interval.flags, c.flags);
        EXPECT_EQ(interval.dateFrom, c.dateFrom);
        EXPECT_EQ(interval.dateTo, c.dateTo);
        EXPECT_EQ(interval.numberFrom, c.numberFrom);
        EXPECT_EQ(interval.numberTo, c.numberTo);
    }
}

}  // namespace

namespace {

// Report bills on the bill road: what the PPEKK prints, with and without the sales database.
class ReportBillTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        settings.outWidth = 40;
        sim.variable("E31", "E31;CHDU-9;12345678;2020202020;88812345678901;SK2020202020");
        sim.variable("151", "151;0;0;0");
        start();
    }
    // Document begins and ends and device reports of the last bill, in order.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& c : deviceCommands()) {
            if (c.code == 0x20) out.push_back("begin");
            if (c.code == 0x22) out.push_back("end");
            if (c.code == 0x50) {
                std::string call = "report";
                for (const auto& f : c.fields) call += " " + f;
                out.push_back(call);
            }
        }
        return out;
    }
    // Searches the bytes as they were sent, in the device's encoding. Search texts should
    // therefore be plain ASCII.
    bool printed(const std::string& text) const {
        for (const auto& c : deviceCommands())
            for (const auto& f : c.fields)
                if (f.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string today() {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char text[16];
        std::strftime(text, sizeof text, "%Y%m%d", &tm);
        return text;
    }
};

TEST_F(ReportBillTest, WithoutDatabaseOnlyTheDailyAndIntermediateReportsPrint) {
    ASSERT_FALSE(model->hasSalesDatabase());
    // An empty list means that the bill ends without an error, a document or a device report.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {ESC + "d" + END, {"report Z 4"}},
        {ESC + "x" + END, {"report X 4"}},
        {ESC + "m" + END, {}},
        {ESC + "XS00000000001\r00000000009\r" + END, {}},
        {ESC + "XD20240101\r20240131\r" + END, {}},
    };
    for (const auto& [bill, expected] : cases) {
        SCOPED_TRACE(bill.substr(1));
        runBill(bill);
        EXPECT_TRUE(uiErrors().empty()) << uiErrors().front();
        EXPECT_EQ(sent(), expected);
    }
}

TEST_F(ReportBillTest, SlipsCoverWhatTheBillAsksFor) {
    model->openSalesDatabase();
    ASSERT_TRUE(model->hasSalesDatabase());
    // The two sales add up to 15.00, the sum that tells below whether a slip covered them.
    model_test::storeRegistered(*model, model_test::saleBill("Chlieb", "1NNN", "12.50"), "U-1");
    model_test::storeRegistered(*model, model_test::saleBill("Mlieko", "2NNN", "2.50"), "U-2");
    struct Case {
        std::string bill;
        const char* title;  // the ASCII part of the slip's title
        bool withSales;
        std::vector<std::string> sent;
    };
    // The daily report comes last: it closes the day.
    const std::vector<Case> cases = {
        {ESC + "x" + END, "PRIEBE", true, {"begin", "end"}},
        {ESC + "m" + END, "MESA", true, {"begin", "end"}},
        {ESC + "XS20261200001\r20261200099\r" + END, "HRNN", true, {"begin", "end"}},
        {ESC + "XS00000000001\r00000000009\r" + END, "HRNN", false, {"begin", "end"}},
        {ESC + "XD" + today() + "\r" + today() + "\r" + END, "HRNN", true, {"begin", "end"}},
        {ESC + "XD20000101\r20000102\r" + END, "HRNN", false, {"begin", "end"}},
        {ESC + "d" + END, "DENN", true, {"begin", "end", "report Z 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bill.substr(1));
        runBill(c.bill);
        EXPECT_TRUE(uiErrors().empty()) << uiErrors().front();
        EXPECT_EQ(sent(), c.sent);
        EXPECT_TRUE(printed(c.title));
        EXPECT_EQ(printed("15.00"), c.withSales);
    }
}

// A text or report whose end the PPEKK executed with its answer lost printed: the bill succeeds and
// nothing prints twice.
TEST_F(ReportBillTest, DocumentWhoseEndAnswerWasLostSucceeds) {
    sim.readyForReceipts();
    model->openSalesDatabase();
    ASSERT_TRUE(model->hasSalesDatabase());
    for (const std::string& bill : {ESC + "nRIADOK 1\r\nRIADOK 2\r\n" + END, ESC + "x" + END}) {
        SCOPED_TRACE(bill.substr(1, 1));
        const std::size_t before = sim.registered().size();
        // Set again for each bill, because one lost answer serves one document.
        sim.loseAnswer(0x22, true);
        runBill(bill);
        EXPECT_TRUE(uiErrors().empty()) << uiErrors().front();
        // Exactly one more: a second print after the lost answer would make it two.
        EXPECT_EQ(sim.registered().size(), before + 1);
        EXPECT_FALSE(sim.documentOpen());
    }
}

}  // namespace
