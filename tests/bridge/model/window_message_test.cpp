// The window-message protocol through the message bus: a point-of-sale window registers, hands over
// bills and asks for status, printer and intake state; the bridge's window takes the messages on its
// user-interface thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "ModelTestSupport.h"
#include "PosWindow.h"
#include "bridge/model/ApplicationWindow.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::FmException;

namespace {

using namespace std::chrono_literals;
using model_test::PosWindow;
using platform::WindowMessage;
using zelvo::model::ApplicationWindow;
using zelvo::model::kScClose;
using zelvo::model::kScMinimize;
using zelvo::model::kSysCommandMessage;
using zelvo::model::ZelvoModel;

const std::string ESC = "\x1B";

// A bill whose declared sum is far off: refused for its sum, which still ends the bill normally.
const std::string kRefusedBill =
    ESC + "b^DChlieb^k" + ESC + "1NNN 10.00\r\n" + ESC + "k 10.02\r\n" + ESC + "e";

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Prepares window-message mode but builds no model: a test first changes the settings it needs and
// then calls start(). The model's number for the protocol message is read anew through id(), as it
// can change when registration succeeds late.
class WindowMessageTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.use = true;
        settings.listenerType = 0;
    }
    void TearDown() override {
        // The worker must be finished before the model and the base fixture's folders go away.
        // Tests that drop the model themselves leave the pointer empty, hence the condition.
        if (model) model->joinWorker();
        model.reset();
        ModelSimTest::TearDown();
    }
    ZelvoModel& start() {
        model = makeModel();
        model->setListening(true);
        return *model;
    }
    std::uint32_t id() const { return model->getWindowMessageId(); }
    // Command from `pos`, answered to `pos` itself.
    void command(PosWindow& pos, std::uint32_t w) { pos.send(id(), w, pos.handle()); }
    // Once the user-interface thread has handled everything posted so far.
    void settle() {
        // The pause comes before the drain, so that messages still on their way through the bus
        // can reach the queue that is then emptied.
        std::this_thread::sleep_for(20ms);
        dispatcher.drain();
    }
    std::string billPath() const { return settings.pathsConfig.inputPath; }
    std::string debugMessages() const { return model_test::readFile(file("debug") + "/debug_msg.txt"); }
    // The file begins with the result code; stoi stops at the line end behind it.
    std::int16_t infoCode() const { return static_cast<std::int16_t>(std::stoi(infoText())); }

    // The hook as the application window calls it.
    bool hook(WindowMessage& message) {
        // Starts as true, so a false result shows that the model itself cleared it.
        bool handled = true;
        model->handleWindowMessage(message, handled);
        return handled;
    }

    std::unique_ptr<ZelvoModel> model;
};

// Replies are pairs of command and answer and arrive in the order of the commands. They carry the
// protocol's message number and name the bridge's window as sender.
TEST_F(WindowMessageTest, RegisteredClientGetsEachCommandsReply) {
    settings.debug = true;
    start();
    PosWindow pos;
    pos.send(id(), 0, pos.handle());
    command(pos, 4);
    command(pos, 9);
    command(pos, 3);
    command(pos, 2);
    EXPECT_EQ(pos.replies(5), (Pairs{{0, 0}, {4, 0}, {9, 0}, {3, 1}, {2, 1}}));
    for (const auto& m : pos.messages()) {
        EXPECT_EQ(m.message, id());
        EXPECT_EQ(m.sender, ApplicationWindow::instance().handle());
    }
    // Command 2 rewrites info.txt from the status record.
    EXPECT_EQ(infoCode(), 1);

    // Gives the record of the last reply time to be written before the file is read.
    settle();
    const std::string prefix = "\r\nH:" + std::to_string(ApplicationWindow::instance().handle()) +
                               " A:" + std::to_string(pos.handle()) + " R:" + std::to_string(id()) +
                               " MSG_RE ";
    const std::string stamp = R"(\(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\))";
    std::string expected;
    for (const char* pair : {"0, 0", "4, 0", "9, 0", "3, 1", "2, 1"}) {
        expected += prefix + pair + stamp;
    }
    // regex_match covers the whole file, so an additional or missing record fails as well as a
    // wrong one. The time stamp is matched by its shape alone.
    EXPECT_TRUE(std::regex_match(debugMessages(), std::regex(expected))) << debugMessages();
}

TEST_F(WindowMessageTest, ReplyGoesToTheNamedWindowElseToTheClient) {
    start();
    PosWindow client;
    PosWindow other;
    client.send(id(), 0, client.handle());
    // No window is named here, so the registered client gets the reply; the next command names the
    // other window and the client gets nothing.
    client.send(id(), 2, 0);
    client.send(id(), 2, other.handle());
    EXPECT_EQ(client.replies(2), (Pairs{{0, 0}, {2, 1}}));
    EXPECT_EQ(other.replies(1), (Pairs{{2, 1}}));
    // Forgetting the client: later commands are consumed without a reply, even with a window named.
    client.send(id(), 0, 0);
    client.send(id(), 4, other.handle());
    client.send(id(), 0, client.handle());
    // The sequence shows no pair for command 4, which was sent while no client was registered.
    EXPECT_EQ(client.replies(3), (Pairs{{0, 0}, {2, 1}, {0, 0}}));
    settle();
    EXPECT_EQ(other.messages().size(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(WindowMessageTest, CommandsBeforeRegistrationAreConsumedSilently) {
    settings.debug = true;
    start();
    PosWindow pos;
    // Command 3 would ask the device about the printer, so an unchanged count below shows that it
    // was dropped before reaching it.
    const std::size_t deviceCommands = sim.commands().size();
    WindowMessage early{id(), 3, pos.handle(), 0};
    EXPECT_TRUE(hook(early));
    command(pos, 3);
    command(pos, 1);
    pos.send(id(), 0, pos.handle());
    EXPECT_EQ(pos.replies(1), (Pairs{{0, 0}}));
    settle();
    EXPECT_EQ(pos.messages().size(), 1u);
    EXPECT_EQ(sim.commands().size(), deviceCommands);
    const std::string records = debugMessages();
    // First and last occurrence coincide, so there is at most one reply record; the next line
    // shows it is the one for the registration.
    EXPECT_EQ(records.find("MSG_RE"), records.rfind("MSG_RE"));
    EXPECT_NE(records.find("MSG_RE 0, 0("), std::string::npos);
}

// The close command is rewritten within the message and reported as not handled, so that normal
// processing goes on and minimises the window. The value is compared whole: with its lowest bit
// set it stays as it is.
TEST_F(WindowMessageTest, SystemCloseBecomesMinimiseInEveryMode) {
    struct Case {
        std::uint32_t wParam;
        std::uint32_t after;
    };
    const Case cases[] = {{kScClose, kScMinimize}, {kScClose | 1, kScClose | 1}, {0xF120, 0xF120}};
    for (bool use : {false, true}) {
        settings.use = use;
        start();
        for (const auto& c : cases) {
            WindowMessage m{kSysCommandMessage, c.wParam, 0, 0};
            EXPECT_FALSE(hook(m));
            EXPECT_EQ(m.wParam, c.after) << use << " " << c.wParam;
        }
        model.reset();
    }
}

TEST_F(WindowMessageTest, ProtocolMessagesPassOutsideWindowMessageMode) {
    // Port 0 lets the system choose a free port, so the TCP row does not depend on a fixed one.
    settings.tcpListenerConfig.tcpPort = 0;
    struct Case {
        bool use;
        int type;
    };
    // Either condition alone turns the protocol off: use not set, or a listener type other than 0.
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        settings.use = c.use;
        settings.listenerType = c.type;
        start();
        PosWindow pos;
        WindowMessage registration{id(), 0, pos.handle(), 0};
        EXPECT_FALSE(hook(registration));
        pos.send(id(), 0, pos.handle());
        settle();
        EXPECT_TRUE(pos.messages().empty()) << c.use << c.type;
        model.reset();
    }
}

TEST_F(WindowMessageTest, MessageOfAnotherNumberIsLeft) {
    start();
    WindowMessage m{id() + 1, 0, 5, 0};
    EXPECT_FALSE(hook(m));
}

TEST_F(WindowMessageTest, FailedRegistrationIsRetriedAndReachesTheErrorDisplay) {
    settings.idMessage.clear();  // a name the bus cannot register
    start();
    ASSERT_EQ(id(), 0u);
    // The number is arbitrary: with none registered yet, the hook tries to register before it
    // compares, and that attempt throws.
    WindowMessage m{0xC123, 0, 5, 0};
    bool handled = true;
    try {
        model->handleWindowMessage(m, handled);
        FAIL() << "no registration error";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1004);
        EXPECT_EQ(std::string(e.what()), W1250("Nepodarilo sa zaregistrovať aplikáciu").str());
    }
    // Must be cleared although the call threw, so that the message is not taken as consumed.
    EXPECT_FALSE(handled);

    // Through the bus the error reaches the error display; the next message registers again.
    PosWindow pos;
    // The test registers the name itself to have a number to send with while the model has none.
    // The bus gives the same number for the same name, which is why id() equals it at the end.
    const std::uint32_t number = ApplicationWindow::instance().registerMessage("KV8200");
    pos.send(number, 0, pos.handle());
    settle();
    EXPECT_TRUE(ui.waitFor("error -1004 " + W1250("Nepodarilo sa zaregistrovať aplikáciu").str(), 5s));
    model->settings().idMessage = "KV8200";
    pos.send(number, 0, pos.handle());
    EXPECT_EQ(pos.replies(1), (Pairs{{0, 0}}));
    EXPECT_EQ(id(), number);
    EXPECT_EQ(ApplicationWindow::instance().title(), "KV8200S");
}

// The reply goes to the window named in the command, not to the registered client, and comes once
// the bill is dealt with. A bill refused for its sum still answers 0, with -500 in info.txt; an
// empty file answers 3 and leaves info.txt as it was. In both cases the file is gone and intake is
// closed again.
TEST_F(WindowMessageTest, CommandOneHandsOverTheBillAndAnswersLate) {
    struct Case {
        const char* name;
        std::string bill;
        Pairs late;
        std::int16_t info;
    };
    const Case cases[] = {
        {"valid", kRefusedBill, {{1, 0}}, -500},
        {"empty", "", {{1, 3}}, 1},
    };
    for (const auto& c : cases) {
        start();
        PosWindow pos;
        PosWindow requester;
        pos.send(id(), 0, pos.handle());
        ASSERT_EQ(pos.replies(1).size(), 1u);
        model_test::writeFile(billPath(), c.bill);
        // Sets a known code, so the 1 expected for the empty bill means that nothing was written
        // over it.
        model->writeResult(1);
        pos.send(id(), 1, requester.handle());
        EXPECT_EQ(requester.replies(1), c.late) << c.name;
        // The answer can arrive while the worker is still finishing, so its end is awaited before
        // the state is examined.
        model->joinWorker();
        EXPECT_EQ(model->getRequesterWindow(), requester.handle());
        EXPECT_FALSE(model->isAccepting()) << c.name;
        EXPECT_FALSE(model_test::exists(billPath())) << c.name;
        EXPECT_EQ(infoCode(), c.info) << c.name;
        model.reset();
    }
}

TEST_F(WindowMessageTest, CommandOneWhileIntakeIsOpenIsBusy) {
    settings.debug = true;
    start();
    PosWindow pos;
    pos.send(id(), 0, pos.handle());
    model_test::writeFile(billPath(), kRefusedBill);
    // As when command 1 is handing a bill over.
    model->acceptNextBill();
    command(pos, 1);
    EXPECT_EQ(pos.replies(2), (Pairs{{0, 0}, {1, 2}}));
    settle();
    // Being refused as busy must not disturb the hand-over under way: intake stays open, the file
    // stays in place and no bill reaches the display.
    EXPECT_TRUE(model->isAccepting());
    EXPECT_TRUE(model_test::exists(billPath()));
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_NE(debugMessages().find("MSG_RE 1, 2("), std::string::npos);
}

TEST_F(WindowMessageTest, StatusWaitForIntakeHasAnEnd) {
    start();
    PosWindow pos;
    pos.send(id(), 0, pos.handle());
    // Nothing closes the intake in this test, so the command waits out the full limit and then
    // answers 0. A short limit keeps the test quick.
    model->setStatusWaitLimit(30ms);
    model->acceptNextBill();
    command(pos, 2);
    EXPECT_EQ(pos.replies(2), (Pairs{{0, 0}, {2, 0}}));
}

TEST_F(WindowMessageTest, StatusThatCannotBeWrittenIsAnsweredZero) {
    start();
    PosWindow pos;
    pos.send(id(), 0, pos.handle());
    model->settings().pathsConfig.infoPath = file("gone");
    command(pos, 2);
    EXPECT_EQ(pos.replies(2), (Pairs{{0, 0}, {2, 0}}));
    model->settings().pathsConfig.infoPath = file("info");
    // The reply carries just the 0; the reason, the code for an info.txt that could not be
    // written, is found in the log.
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{-1105});
}

TEST_F(WindowMessageTest, CommandsWhileABillIsInWorkNeverHang) {
    start();
    PosWindow pos;
    pos.send(id(), 0, pos.handle());
    ASSERT_EQ(pos.replies(1).size(), 1u);
    model_test::writeFile(billPath(), kRefusedBill);
    // Set before the command, so the worker is sure to stop at the start display with the device
    // in its hands.
    ui.holdStart = true;
    command(pos, 1);
    // The worker holds the device and waits for the user-interface thread.
    ASSERT_TRUE(ui.waitFor("start", 5s));
    command(pos, 1);
    command(pos, 4);
    command(pos, 3);
    command(pos, 9);
    // Six messages were sent and four answers are here. The second command 1 is told busy with 2,
    // command 3 gets no reply at all, and the answer to the first command 1 is still to come.
    EXPECT_EQ(pos.replies(4), (Pairs{{0, 0}, {1, 2}, {4, 0}, {9, 0}}));
    // The printer question finds the device busy: no reply, the error goes to the display.
    EXPECT_TRUE(ui.waitFor(std::string("error -1120 ") + zelvo::model::DeviceBusyError().what(), 5s));
    ui.releaseStart();
    // Once released, the first bill is finished and its late answer arrives as the last pair.
    EXPECT_EQ(pos.replies(5), (Pairs{{0, 0}, {1, 2}, {4, 0}, {9, 0}, {1, 0}}));
    model->joinWorker();
    EXPECT_EQ(infoCode(), -500);
}

}  // namespace
