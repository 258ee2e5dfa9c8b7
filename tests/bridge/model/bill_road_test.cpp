// Bill intake, the bill worker's branches, bill loading and the window-message replies of a bill,
// with the real listeners and loaders against the simulated PPEKK.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ModelTestSupport.h"
#include "PosWindow.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/model/ApplicationWindow.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/intake/TcpClient.h"

using zelvo::bill::BufferBillLoader;
using zelvo::bill::FileBillLoader;
using zelvo::bill::IBillLoader;
using zelvo::bill::incompleteBill;
using zelvo::bill::kBillIncomplete;

namespace {

using namespace std::chrono_literals;
using model_test::PosWindow;
using platform::WindowMessage;
using zelvo::core::FullInfo;
using zelvo::model::ApplicationWindow;
using zelvo::model::ZelvoModel;

const std::string ESC = "\x1B";

// A receipt of one 10.00 item that declares `total`.
std::string receipt(const std::string& item, const std::string& total) {
    // Price and total are separate parameters, so a test can make them disagree: receipt("10.00",
    // "10.02") leaves a gap of 0.02. Both go in as text, so "10.0005" reaches the loader with all
    // its digits. No payment line stands between ESC k and the closing ESC e.
    return ESC + "b^DChlieb^k" + ESC + "1NNN " + item + "\r\n" + ESC + "k " + total + "\r\n" + ESC + "e";
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// SetUp builds no model, so a test can change `settings` first and then call start() or
// makeModel(). A bill sent through run() is finished when run() returns; what the tests then read
// from info.txt, fmerr.bin, the log and the recorded user interface calls is the end state.
class BillRoadTest : public model_test::ModelSimTest {
  protected:
    // The model goes before the base TearDown runs. Left to the fixture's destructor, it would
    // still be alive while the base takes down what it set up.
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    // setListening(true) is only a request: with `use` set and listenerType 0 the model stays
    // closed, and a test must call openForOneBill() before it hands over a bill.
    ZelvoModel& start() {
        model = makeModel();
        model->setListening(true);
        return *model;
    }
    // Joining the worker is what makes the checks after this call free of races. A bill handed
    // over while intake is closed is dropped, and the join then has nothing to wait for.
    void run(std::unique_ptr<IBillLoader> loader) {
        model->onBill(std::move(loader));
        model->joinWorker();
    }
    void runText(const std::string& text) { run(std::make_unique<BufferBillLoader>(std::string(text))); }
    // A bill file at the configured path, handed over as the file listener would.
    void runFile(const std::string& text) {
        model_test::writeFile(billPath(), text);
        run(std::make_unique<FileBillLoader>(billPath()));
    }
    std::string billPath() const { return settings.pathsConfig.inputPath; }
    std::string errorFile() const { return model_test::readFile(file("info") + "/fmerr.bin"); }
    // stoi stops at the first character that is not part of the number, so this is the code on the
    // first line of info.txt. It throws when the file is empty or starts with anything but a
    // number.
    std::int16_t infoCode() const { return static_cast<std::int16_t>(std::stoi(infoText())); }
    // The amount after ESC k in the parsed bill, as it stands now.
    std::string declaredTotal() const {
        const std::string& text = model->getParsedBill()->text;
        // Skips the two bytes ESC and k but keeps the blank after them. That blank tells the
        // outcomes apart: " 10.0005" is the amount as the bill wrote it, "10.00" without a blank
        // is one the loader put in. The bill must hold an ESC k line.
        const auto from = text.find(ESC + "k") + 2;
        return text.substr(from, text.find("\r\n", from) - from);
    }

    // As window-message command 1 does, whatever the mode.
    void openForOneBill() { model->acceptNextBill(); }

    std::unique_ptr<ZelvoModel> model;
};

// With `use` off intake opens for both listener types; with it on, only for type 1. The state is
// checked twice, after setListening and after a bill has passed through the worker. For the closed
// pair {true, 0} the bill gets in only because intake is opened for one bill first; otherwise it
// would be dropped and the re-arming not tested.
TEST_F(BillRoadTest, IntakeFollowsTheRuleForEachChannelAndMessageMode) {
    settings.tcpListenerConfig.tcpPort = 0;
    struct Case {
        bool use;
        int type;
        bool open;
    };
    const Case cases[] = {{false, 0, true}, {false, 1, true}, {true, 0, false}, {true, 1, true}};
    for (const auto& c : cases) {
        settings.use = c.use;
        settings.listenerType = c.type;
        start();
        EXPECT_EQ(model->isAccepting(), c.open) << c.use << c.type;
        // An empty bill runs the worker's normal path, which re-arms by the same rule.
        openForOneBill();
        runText("");
        EXPECT_EQ(model->isAccepting(), c.open) << c.use << c.type;
        model->setListening(false);
        EXPECT_FALSE(model->isAccepting());
        model.reset();
    }
}

// Nothing switches listening on here, so onBill has to drop the loader before the worker does
// anything: no "start" is shown, no bill is parsed, and the file stays where it was written.
TEST_F(BillRoadTest, ClosedIntakeDropsTheBillAndLeavesItsFile) {
    model = makeModel();
    model_test::writeFile(billPath(), receipt("10.00", "10.00"));
    model->onBill(std::make_unique<FileBillLoader>(billPath()));
    model->joinWorker();
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_TRUE(model_test::exists(billPath()));
    EXPECT_EQ(model->getParsedBill(), nullptr);
}

TEST_F(BillRoadTest, FailedChduTestIsBlockingAndRepliesThePrinterStatus) {
    settings.use = true;
    PosWindow pos;
    start();
    model->setRequesterWindow(pos.handle());
    // Window-message mode keeps intake closed; command 1 opens it for one bill.
    ASSERT_FALSE(model->isAccepting());
    // The second field of the B11 answer holds X where a working device in these tests answers
    // CHDU-1. That is enough to fail the connection test that comes before a receipt.
    sim.variable("B11", "B11;X;2.0");
    model_test::writeFile(billPath(), receipt("10.00", "10.00"));
    openForOneBill();
    run(std::make_unique<FileBillLoader>(billPath()));

    EXPECT_EQ(infoCode(), -1008);
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{-1008});
    EXPECT_EQ(ui.calls(), (std::vector<std::string>{
                              "start", "error -1008 Chdu connection test failed at paragon start", "end"}));
    EXPECT_FALSE(model_test::exists(billPath()));
    EXPECT_FALSE(model->isAccepting());
    EXPECT_EQ(pos.replies(1), (Pairs{{3, 1}}));
    EXPECT_EQ(pos.messages()[0].message, model->getWindowMessageId());
    EXPECT_EQ(pos.messages()[0].sender, ApplicationWindow::instance().handle());
}

// The error display of a failed bill may read the device again (the status read's retry) and switch
// listening back on; the worker lets the device go first and re-arms on such a request at its end.
TEST_F(BillRoadTest, TheErrorDisplayFindsTheDeviceFreeAndItsListeningRequestHolds) {
    struct Case {
        const char* name;
        bool chduMissing;  // -1008, blocking; else an error outside the bridge's type
        std::function<void(ZelvoModel&)> display;
        bool open;
    };
    // The last request made during the error display decides. On alone leaves intake open, even
    // after errors that otherwise close it; a later off, or a later onBillError, takes the request
    // back.
    const Case cases[] = {
        {"blocking, nothing asked", true, [](ZelvoModel&) {}, false},
        {"blocking, listening on", true, [](ZelvoModel& m) { m.setListening(true); }, true},
        {"blocking, on then off", true,
         [](ZelvoModel& m) {
             m.setListening(true);
             m.setListening(false);
         },
         false},
        {"blocking, on then the bill error", true,
         [](ZelvoModel& m) {
             m.setListening(true);
             m.onBillError(std::runtime_error("Info read failed"));
         },
         false},
        {"other error, listening on", false, [](ZelvoModel& m) { m.setListening(true); }, true},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One model serves all cases, so both switches are set again on each pass. Exactly one
        // failure is active at a time: either the device answers X, or the user interface throws
        // at the start while the device answers in full.
        sim.variable("B11", c.chduMissing ? "B11;X;2.0" : "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
        ui.throwOnStart = !c.chduMissing;
        bool deviceFree = false;
        ui.onError = [&] {
            // A second thread tries to take the device, as another user of it would.
            // DeviceBusyError leaves deviceFree false. The hold is a temporary that ends with its
            // statement, and the join makes sure it is gone before display() runs.
            std::thread([&] {
                try {
                    deviceFree = model->tryDeviceUse().holds();
                } catch (const zelvo::model::DeviceBusyError&) {
                }
            }).join();
            c.display(*model);
        };
        // Needed on each pass, because a case that ends with intake closed would make the next
        // bill be dropped without any error display.
        model->setListening(true);
        runFile(receipt("10.00", "10.00"));
        EXPECT_TRUE(deviceFree);
        EXPECT_EQ(model->isAccepting(), c.open);
    }
}

TEST_F(BillRoadTest, ParserRefusalWritesFmerrAndFollowsTheIntakeRule) {
    start();
    // The unknown ESC # follows the closing ESC e of a receipt that is otherwise well formed, so
    // the sequence itself is the reason for the refusal.
    const std::string bill = receipt("10.00", "10.00") + ESC + "#";
    runFile(bill);
    const std::string message = W1250("Nepovolená sekvencia v doklade").str();
    // Message and bill stand directly next to each other here. A bill refused on arrival and a sum
    // refusal have a line break between the two.
    EXPECT_EQ(errorFile(), message + bill);
    EXPECT_EQ(infoCode(), -553);
    EXPECT_EQ(shown, std::vector<std::int16_t>{-553});
    EXPECT_FALSE(model_test::exists(billPath()));
    EXPECT_TRUE(model->isAccepting());
    EXPECT_EQ(ui.calls(), (std::vector<std::string>{"start", "error -553 " + message, "end"}));
}

// A bill refused as it arrived is answered like one the grammar refuses: its code in info.txt, the
// reason and its bytes in fmerr.bin, the log and the error display; intake goes on.
TEST_F(BillRoadTest, BillRefusedOnArrivalIsAnsweredWithItsCode) {
    start();
    const std::string bill = receipt("10.00", "10.00");
    auto loader = std::make_unique<BufferBillLoader>(std::string(bill));
    // The reason travels inside the loader, so it must be set before the hand-over. The worker
    // then reports it although the bill's text would have parsed.
    loader->refuse(incompleteBill("cut"));
    run(std::move(loader));
    const std::string text = incompleteBill("cut").text;
    EXPECT_EQ(infoCode(), kBillIncomplete);
    EXPECT_EQ(errorFile(), text + "\r\n" + bill);
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{kBillIncomplete});
    EXPECT_EQ(ui.calls(), (std::vector<std::string>{"start", "error -1017 " + text, "end"}));
    EXPECT_TRUE(model->isAccepting());
}

// Two steps of the failure branch are made to fail: the error display throws, and the info path
// points to a folder the test does not create. Releasing the file, the closing "end", the reply
// and the re-arming must still happen. The log keeps the parser's -553 first, followed by one code
// for each failed step.
TEST_F(BillRoadTest, FailingStepInsideAFailureBranchDoesNotStopTheOthers) {
    settings.use = true;
    settings.listenerType = 1;
    settings.tcpListenerConfig.tcpPort = 0;
    PosWindow pos;
    start();
    model->setRequesterWindow(pos.handle());
    ui.throwOnError = true;
    model->settings().pathsConfig.infoPath = file("gone");  // writeResult fails too
    runFile(receipt("10.00", "10.00") + ESC + "#");
    model->settings().pathsConfig.infoPath = file("info");

    EXPECT_FALSE(model_test::exists(billPath()));
    const auto calls = ui.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "end");
    EXPECT_TRUE(model->isAccepting());
    EXPECT_EQ(pos.replies(1), (Pairs{{3, 1}}));
    EXPECT_EQ(log.codes(), (std::vector<std::int16_t>{-553, -1105, -999}));
}

// Listener type 1 would normally keep intake open in message mode, so the closed intake at the end
// comes from the error itself. The bill file is still removed and "end" still shown, but the
// requester window gets no reply, unlike after a parser refusal, which answers {3, 1}.
TEST_F(BillRoadTest, OtherErrorsReportMinus999AndCloseIntake) {
    settings.use = true;
    settings.listenerType = 1;
    settings.tcpListenerConfig.tcpPort = 0;
    PosWindow pos;
    start();
    model->setRequesterWindow(pos.handle());
    model_test::writeFile(billPath(), receipt("10.00", "10.00"));
    // An error outside the bridge's own type, here from the user interface.
    ui.throwOnStart = true;
    run(std::make_unique<FileBillLoader>(billPath()));

    EXPECT_EQ(infoCode(), -999);
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{-999});
    EXPECT_FALSE(model_test::exists(billPath()));
    EXPECT_FALSE(model->isAccepting());
    EXPECT_EQ(ui.calls(), (std::vector<std::string>{"start", "error std start failed", "end"}));
    std::this_thread::sleep_for(100ms);  // a reply, if one were posted, would have arrived
    EXPECT_TRUE(pos.messages().empty());
}

TEST_F(BillRoadTest, SumDifferenceBands) {
    struct Case {
        const char* item;
        const char* declared;
        bool calcSum;
        const char* after;  // the declared amount after loading; null: refused
    };
    // The cases fix three bands for the gap between the item sum and the declared total. A gap of
    // 0.0005 leaves the total as written; 0.005 to 0.011, in either direction, replaces it with
    // the item sum; 0.02 refuses the bill with -500. With calcSum on, the item sum wins even over
    // a gap of 2.00.
    const Case cases[] = {
        {"10.00", "10.0005", false, " 10.0005"}, {"10.00", "10.005", false, "10.00"},
        {"10.00", "10.01", false, "10.00"},      {"10.00", "10.011", false, "10.00"},
        {"10.00", "9.989", false, "10.00"},      {"0.50", "0.511", false, "0.50"},
        {"10.00", "10.02", false, nullptr},      {"10.00", "10.02", true, "10.00"},
        {"10.00", "12.00", true, "10.00"},
    };
    start();
    for (const auto& c : cases) {
        model->settings().calcSum = c.calcSum;
        ui.answers.clear();
        const std::string bill = receipt(c.item, c.declared);
        runFile(bill);
        SCOPED_TRACE(std::string(c.item) + " / " + c.declared);
        if (c.after) {
            EXPECT_EQ(declaredTotal(), c.after);
            // The receipt went on to its road (not built yet here).
            EXPECT_EQ(infoCode(), -999);
        } else {
            EXPECT_EQ(infoCode(), -500);
            // Both sums named in the log and the notice.
            const std::string text = W1250("Nezhoda SUM v doklade: súčet položiek 10.00, suma ESC k 10.02");
            // The record a point of sale matches keeps its first line as it stands; the sums go
            // to the log and the notice.
            EXPECT_EQ(errorFile(), "Nezhoda SUM v doklade\r\n" + model->getParsedBill()->text);
            // "end" is the last call of a bill, so the notice is the one before it. Calls and log
            // lines pile up over the cases, which is why the log is searched for its entry.
            const auto calls = ui.calls();
            EXPECT_EQ(calls[calls.size() - 2], "notify " + text);
            const auto lines = log.lines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), std::pair<std::int16_t, std::string>(-500, text)),
                      lines.end());
        }
        EXPECT_FALSE(model_test::exists(billPath()));
        // Intake is open after the accepted receipts too, although they end in -999. The code
        // alone does not say whether intake closes: the -999 of an error thrown by the user
        // interface does close it.
        EXPECT_TRUE(model->isAccepting());
    }
}

// A wrong sum is answered {1, 0}, not the {3, 1} of a parser refusal, so the requester cannot
// learn of the -500 from the reply and has to read info.txt. With debug on, the reply is also
// recorded in debug_msg.txt.
TEST_F(BillRoadTest, SumRefusalIsANormalEndWithTheBillsReply) {
    settings.use = true;
    settings.debug = true;
    settings.listenerType = 1;
    settings.tcpListenerConfig.tcpPort = 0;
    PosWindow pos;
    start();
    model->setRequesterWindow(pos.handle());
    runText(receipt("10.00", "10.02"));
    EXPECT_EQ(infoCode(), -500);
    EXPECT_EQ(pos.replies(1), (Pairs{{1, 0}}));
    EXPECT_TRUE(model->isAccepting());
    const std::string record = model_test::readFile(file("debug") + "/debug_msg.txt");
    const std::string expected = "\r\nH:" + std::to_string(ApplicationWindow::instance().handle()) +
                                 " A:0 R:" + std::to_string(model->getWindowMessageId()) + " MSG_RE 1, 0(";
    EXPECT_EQ(record.substr(0, expected.size()), expected);
    // The time is not known in advance, so only its length is checked: 10 characters of date, a
    // blank, 8 of time and the closing bracket make 20. A second record in the file would also
    // break this.
    EXPECT_EQ(record.size(), expected.size() + 20);  // "dd.mm.yyyy hh:mm:ss)"
}

// An empty file counts as a bill: it is released and answered {1, 3}, with no error and no notice.
// The wait before the second look at the messages gives an unwanted extra reply time to arrive.
TEST_F(BillRoadTest, EmptyBillRepliesThreeAndReleasesWithoutDebugRecord) {
    settings.use = true;
    settings.debug = true;
    settings.listenerType = 1;
    settings.tcpListenerConfig.tcpPort = 0;
    PosWindow pos;
    start();
    model->setRequesterWindow(pos.handle());
    runFile("");
    EXPECT_FALSE(model_test::exists(billPath()));
    EXPECT_EQ(pos.replies(1), (Pairs{{1, 3}}));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pos.messages().size(), 1u);
    EXPECT_FALSE(model_test::exists(file("debug") + "/debug.txt"));
    EXPECT_EQ(ui.calls(), (std::vector<std::string>{"start", "end"}));
}

// Records are appended, each after a line break, and the bill's bytes go in unchanged with nothing
// behind them. The second text is not a receipt and ends without a line break, so the file must
// end in exactly that text.
TEST_F(BillRoadTest, DebugRecordsFollowEachOther) {
    settings.debug = true;
    start();
    const std::string first = receipt("10.00", "10.00");
    const std::string second = "no line end";
    runText(first);
    runText(second);
    const std::string debug = model_test::readFile(file("debug") + "/debug.txt");
    const auto a = debug.find("\r\n" + first);
    const auto b = debug.find("\r\n" + second);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_GT(b, a);
    EXPECT_EQ(debug.substr(debug.size() - second.size()), second);
}

// With billRelease on, the file goes before the bill's outcome is known. The error display then
// plays the point of sale and writes "next" to the same path; a second release at the end of the
// bill would delete a bill nobody has read.
TEST_F(BillRoadTest, EarlyReleaseIsTheOnlyRelease) {
    settings.billRelease = true;
    settings.deleteControl = true;
    start();
    // The point-of-sale program writes its next bill as soon as the first is gone; the failure
    // branch of the first must leave it.
    ui.onError = [this] { model_test::writeFile(billPath(), "next"); };
    runFile(receipt("10.00", "10.00"));
    EXPECT_EQ(infoCode(), -999);
    EXPECT_EQ(model_test::readFile(billPath()), "next");
}

// Without a loaded bill there is nothing to record, so the first onBillError writes no fmerr.bin.
// After a bill it writes the reason and that bill's text. Listening is switched on again just
// before, so that the closed intake at the end is the work of onBillError.
TEST_F(BillRoadTest, BillErrorAfterAFailedStatusRead) {
    model = makeModel();
    model->onBillError(std::runtime_error("no bill"));
    EXPECT_FALSE(model_test::exists(file("info") + "/fmerr.bin"));

    model->setListening(true);
    model->settings().billRelease = true;
    const std::string bill = receipt("10.00", "10.00");
    runFile(bill);
    model_test::writeFile(billPath(), "next");
    model->setListening(true);
    model->onBillError(std::runtime_error("Info read failed"));
    const std::string text = errorFile();
    ASSERT_GT(text.size(), 21u);
    // The first 19 bytes, as many as "dd.mm.yyyy hh:mm:ss" has, change from run to run and are
    // skipped. The length check before this keeps substr within the text.
    EXPECT_EQ(text.substr(19), "\r\nInfo read failed\r\n" + bill);
    EXPECT_EQ(model_test::readFile(billPath()), "next");  // released before, not again
    EXPECT_FALSE(model->isAccepting());
}

// The dispatcher's clock is moved by hand, so no real second passes: advance makes the check for
// the file due and drain runs it. No bill is involved, hence a single error call without "start"
// or "end".
TEST_F(BillRoadTest, TerminateFileEndsTheProgramThroughTheFatalCode) {
    start();
    model_test::writeFile(file("exe") + "/terminate", "");
    dispatcher.advance(1s);
    dispatcher.drain();
    const auto calls = ui.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "error -1103 " + W1250("Aplikácia ukončená z dôvodu terminate súboru").str());
}

TEST_F(BillRoadTest, FileListenerBillsRunThroughTheWorker) {
    start();
    model_test::writeFile(billPath(), receipt("10.00", "10.02"));
    // The folder watch may hurry a look from its own thread at any moment: ticks until the bill is taken.
    for (int tick = 0; tick < 50 && model_test::exists(billPath()); ++tick) {
        dispatcher.advance(200ms);
        dispatcher.drain();
        model->joinWorker();
    }
    // The bill's total is off by 0.02 on purpose: -500 shows that the listener's bill really went
    // through loading and the sum check.
    EXPECT_EQ(infoCode(), -500);
    EXPECT_FALSE(model_test::exists(billPath()));
    EXPECT_TRUE(model->isAccepting());
}

TEST_F(BillRoadTest, TwoBillsBackToBackOverTcpBothArrive) {
    useOpenTcpListener();
    start();
    auto* tcp = dynamic_cast<zelvo::intake::TcpBillListener*>(model->listener());
    ASSERT_NE(tcp, nullptr);

    auto pos = std::make_unique<TcpClient>(tcp->port());
    // Both bills go out in one send. TCP keeps no message borders, so the listener has to cut the
    // stream into bills itself. Each has a wrong sum, 0.02 and 0.05 off, and so leaves its own
    // notice to count.
    pos->send(receipt("10.00", "10.02") + receipt("20.00", "20.05"));

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    auto notices = [&] {
        int n = 0;
        // rfind with position 0 matches only at the start of the call, and the comparison adds 1
        // or 0.
        for (const auto& c : ui.calls()) n += c.rfind("notify Nezhoda SUM v doklade", 0) == 0;
        return n;
    };
    while (notices() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    pos.reset();
    EXPECT_EQ(notices(), 2);
    model->joinWorker();
    EXPECT_NE(errorFile().find("20.05"), std::string::npos);
}

std::string sampleBill(const std::string& name) {
    return model_test::readFile(std::string(ZELVO_TESTS_ROOT) + "/bridge/bill/bills/" + name);
}

// A window reads the status while the next bill is handed over: the bill it reads stays whole until
// it is done, and the new bill waits for the device.
TEST_F(BillRoadTest, StatusReadWhileTheNextBillArrivesReadsTheBillItStartedWith) {
    start();
    sim.variable("E21", "E21;1;12345600042");
    sim.variable("B41", "B41;98765400007;O-1A2B;OKP-XYZ;-;;TX-9");
    runText(receipt("10.00", "10.00"));
    std::atomic<bool> handedOver{false};
    sim.onCommand([&](const ppekk::ReceivedCommand& command) {
        if (command.code != 0x92 || command.fields.empty() || command.fields[0] != "B41") return;
        // Later reads of B41 run through this hook as well; the exchange lets only the first one
        // hand over the new bill.
        if (handedOver.exchange(true)) return;
        // The status read is stopped in this callback until the thread is joined. onBill therefore
        // has to return without waiting for the device; if it waited, neither side could go on.
        std::thread([&] {
            model->onBill(std::make_unique<BufferBillLoader>(receipt("20.00", "20.00")));
        }).join();
    });
    const FullInfo info = model->getFullInfo(true);
    model->joinWorker();
    sim.onCommand(nullptr);
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(info.code, 1);
    // The first bill's 10.00, though the second bill arrived in the middle of the read. Only after
    // the join is the second one the parsed bill, its total still with the blank because its sums
    // agree.
    EXPECT_DOUBLE_EQ(info.turnoverBasic, 10.00);
    EXPECT_EQ(declaredTotal(), " 20.00");
}

// The answers supply the identity and the loaded bill the amounts. From B41 come the unique
// number, uid, OKP and transaction id, while the number 00042 is the last five digits of the E21
// field 12345600042. The forced read also writes info.txt anew.
TEST_F(BillRoadTest, ForcedStatusReadReportsTheLastBillLoaded) {
    start();
    sim.variable("E21", "E21;1;12345600042");
    sim.variable("B41", "B41;98765400007;O-1A2B;OKP-XYZ;-;;TX-9");
    runText(receipt("10.00", "10.00"));
    FullInfo info = model->getFullInfo(true);
    EXPECT_EQ(info.code, 1);
    EXPECT_EQ(info.uid, "O-1A2B");
    EXPECT_EQ(info.okp, "OKP-XYZ");
    EXPECT_EQ(info.uniqueNumber, "98765400007");
    EXPECT_EQ(info.number, "00042");
    EXPECT_EQ(info.transactionId, "TX-9");
    EXPECT_DOUBLE_EQ(info.turnoverBasic, 10.00);
    // The VAT contained in 10.00 at 20 %: 10.00 * 20 / 120 = 1.666..., rounded to 1.67.
    EXPECT_DOUBLE_EQ(info.vatBasic, 1.67);
    EXPECT_DOUBLE_EQ(info.turnoverReduced + info.turnoverZero + info.returnables + info.invoicePayments, 0);
    EXPECT_EQ(infoText(), zelvo::core::toInfoText(info));

    // No uid from the CHDU: a document sent later reads OFFLINE.
    sim.variable("B41", "B41;98765400007;null;OKP-XYZ;-;O-77;TX-9");
    EXPECT_EQ(model->getFullInfo(true).uid, "OFFLINE");

    runText(sampleBill("paragon_invoice.txt"));
    info = model->getFullInfo(true);
    EXPECT_DOUBLE_EQ(info.invoicePayments, 120.50);
    EXPECT_DOUBLE_EQ(info.turnoverBasic + info.vatBasic, 0);

    runText(sampleBill("location_gps.txt"));
    ASSERT_TRUE(model->getParsedBill()->isLocation());
    // A location document has no receipt identity: uid, OKP, unique number and transaction id are
    // fixed texts, even though the device still answers B41. Only the number keeps coming from
    // E21.
    info = model->getFullInfo(true);
    EXPECT_EQ(info.uid, "GPS");
    EXPECT_EQ(info.okp, "NONE");
    EXPECT_EQ(info.uniqueNumber, "00000000000");
    EXPECT_EQ(info.number, "00042");
    EXPECT_EQ(info.transactionId, "0");
}

TEST_F(BillRoadTest, BillWhileTheWorkerStillNeedsTheUserInterfaceIsAnsweredBusy) {
    settings.use = true;
    PosWindow pos;
    start();
    model->setRequesterWindow(pos.handle());
    ui.holdStart = true;
    openForOneBill();
    model->onBill(std::make_unique<BufferBillLoader>(receipt("10.00", "10.02")));
    ASSERT_TRUE(ui.waitFor("start", 5s));
    // Intake has to be open again for the second bill. Closed, it would drop the bill without a
    // word, and the busy reply {1, 2} would not be tested.
    openForOneBill();
    model_test::writeFile(billPath(), receipt("20.00", "20.00"));
    // Returns at once: the worker is never joined here while it waits for this thread.
    model->onBill(std::make_unique<FileBillLoader>(billPath()));
    EXPECT_EQ(pos.replies(1), (Pairs{{1, 2}}));
    EXPECT_FALSE(model->isAccepting());
    EXPECT_TRUE(model_test::exists(billPath()));
    // Switching listening on meanwhile leaves intake to the worker.
    model->settings().use = false;
    // With `use` off the rule would open intake at once, but a worker is still running. It re-arms
    // intake itself when it ends, so opening here would let a bill in too early.
    model->setListening(true);
    EXPECT_FALSE(model->isAccepting());
    model->settings().use = true;
    ui.releaseStart();
    model->joinWorker();
    EXPECT_EQ(infoCode(), -500);
    // The busy answer to the second bill comes first, then {1, 0} for the first bill, which was
    // held at its start and ends in the sum refusal.
    EXPECT_EQ(pos.replies(2), (Pairs{{1, 2}, {1, 0}}));
}

}  // namespace
