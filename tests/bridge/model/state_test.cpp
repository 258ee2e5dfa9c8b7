// PPEKK state query, connection checks, the forced status read and the device lock, against the
// simulated PPEKK.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ModelTestSupport.h"
#include "bridge/bill/BillLoader.h"
#include "bridge/core/BusinessEntities.h"
#include "platform/Dispatcher.h"
#include "tests/support/Flag.h"

using zelvo::bill::BufferBillLoader;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

namespace {

using namespace std::chrono_literals;
using zelvo::core::FullInfo;
using zelvo::core::toInfoText;
using zelvo::model::DeviceBusyError;
using zelvo::model::ZelvoModel;
using Waits = std::vector<long long>;

// Adds a scripted wait to the simulator fixture, so that a test can let the state query time out
// without spending the time, and can read back the limits the model asked for.
class StateTest : public model_test::ModelSimTest {
  protected:
    // Each wait answers from the script (true once it runs out); a true wait waits for the real
    // answer, a false one returns at once, as if its time had run out.
    void scriptWaits(ZelvoModel& model, std::vector<bool> script) {
        // Replaces what is left of an earlier script but leaves the recorded limits alone; a test
        // that wants to compare the next query by itself clears them first.
        waitScript = std::move(script);
        model.setAnswerWait([this](std::future<int>& answer, std::chrono::milliseconds limit) {
            // Recorded before the script is consulted, so waits made after the script has run out
            // are listed too.
            waits.push_back(limit.count());
            bool ready = true;
            if (!waitScript.empty()) {
                ready = waitScript.front();
                waitScript.erase(waitScript.begin());
            }
            // Reporting true without waiting would claim an answer that may not be there yet; the
            // real wait keeps the report honest.
            if (ready) answer.wait();
            return ready;
        });
    }

    // Consumed from the front, one entry per wait.
    std::vector<bool> waitScript;
    // Limits in milliseconds, in the order the model asked for them.
    Waits waits;
};

// On the user-interface thread the query runs apart and that thread waits for it, free to ask.
TEST_F(StateTest, FirstQueryAddsTheStartUpDelayAndYesWaitsAgain) {
    auto model = makeModel();
    platform::uiDispatcher().invoke([&] {
        // The first wait runs out, the question is asked, Yes starts a second wait and that one
        // brings the answer.
        scriptWaits(*model, {false, true});
        ui.answers = {true};
        EXPECT_EQ(model->getQorvState(), 4);
        // The repeated wait gets the full limit again, start-up delay included. The next query
        // below waits 15000, so 5000 of these 20000 belong to the first query alone.
        EXPECT_EQ(waits, (Waits{20000, 20000}));
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(ui.questions[0], ZelvoModel::stateTimeoutQuestion());
        // The comparison above takes both texts from the same function and would pass after a
        // change of wording; the fixed length notices a change in size.
        EXPECT_EQ(ui.questions[0].size(), 144u);

        waits.clear();
        EXPECT_EQ(model->getQorvState(), 4);
        EXPECT_EQ(waits, (Waits{15000}));
        EXPECT_EQ(ui.questions.size(), 1u);

        // A read time-out of 0 is passed on as a limit of 0 and not replaced by a default. The
        // start-up delay was used up by the first query, so nothing is added to it.
        qorv().readTimeout = 0;
        waits.clear();
        scriptWaits(*model, {false, true});
        EXPECT_EQ(model->getQorvState(), 4);
        EXPECT_EQ(waits, (Waits{0, 0}));
        // Counted over the whole test: one question from the first query and one from this one.
        EXPECT_EQ(ui.questions.size(), 2u);
    });
}

// Elsewhere the query runs on the caller's thread, watched: a PPEKK that holds the answer past the
// wait gets the question asked while the caller still waits, and Yes lets the answer through.
TEST_F(StateTest, AQueryOnTheCallersThreadThatOutlastsItsWaitIsAskedAbout) {
    auto model = makeModel();
    // With both times at 0 the wait runs out at once, while the simulator is still holding the
    // answer.
    qorv().readTimeout = 0;
    qorv().startupDelay = 0;
    // Ties the two sides together: the simulator holds its answer to the F11 read until the
    // question has been asked. The limit of 10 s lets the test fail instead of hanging if no
    // question comes.
    Flag asked;
    sim.onCommand([&](const ppekk::ReceivedCommand& c) {
        if (c.code == 0x92 && !c.fields.empty() && c.fields[0] == "F11") asked.waitFor(10s);
    });
    ui.onAsk = [&] { asked.raise(); };
    EXPECT_EQ(model->getQorvState(), 4);
    // With a limit of 0 the wait can run out more than once before the answer is through, so the
    // number of questions is left open and just their text is fixed.
    ASSERT_FALSE(ui.questions.empty());
    for (const auto& question : ui.questions) EXPECT_EQ(question, ZelvoModel::stateTimeoutQuestion());
    // The handler refers to the local flag, so it is taken out before the flag goes out of scope.
    sim.onCommand({});
}

// Uses the model's own wait instead of a script: an answer that comes in time must not lead to a
// question.
TEST_F(StateTest, RealWaitReturnsTheAnswerWithoutAQuestion) {
    auto model = makeModel();
    EXPECT_EQ(model->getQorvState(), 4);
    EXPECT_TRUE(model->checkQorvState());
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(StateTest, QueryFailureReachesTheCallerWithoutAQuestion) {
    auto model = makeModel();
    sim.refuse(0x92, 150);
    // The wait reports ready, so the refusal is met when the answer is taken and not mistaken for
    // a time-out.
    scriptWaits(*model, {true});
    try {
        model->getQorvState();
        FAIL() << "no error";
    } catch (const zelvo::core::EKasaSpecificError& e) {
        EXPECT_EQ(e.code(), 150);
    }
    EXPECT_TRUE(ui.questions.empty());
    // checkQorvState turns it into false and logs 999.
    EXPECT_FALSE(model->checkQorvState());
    // One entry in total: the failed getQorvState above left none, the log line comes from
    // checkQorvState.
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{999});
}

TEST_F(StateTest, NotConnectedClientAnswersFalseWithoutTrafficOrLog) {
    auto model = makeModel();
    disconnect();
    // Drops the commands recorded so far, so the empty list below speaks for the three checks
    // alone.
    sim.clear();
    EXPECT_FALSE(model->checkQorvState());
    EXPECT_FALSE(model->testChduConnection());
    EXPECT_FALSE(model->isPrinterReady());
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(log.lines().empty());
}

using StateDeathTest = StateTest;

TEST_F(StateDeathTest, NoToTheTimeOutQuestionEndsTheProcessWithStatusThree) {
    // This style starts the test program anew for the child. A plain fork would carry over the
    // calling thread alone, and the body needs the user-interface thread to run invoke.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto model = makeModel();
            platform::uiDispatcher().invoke([&] {
                scriptWaits(*model, {false});
                ui.answers = {false};
                model->getQorvState();
            });
        },
        ::testing::ExitedWithCode(3), "");
}

// Entry zero is the one after the name. An exact X there means not attached; an empty entry, XY, Y
// and an answer with no entries at all count as attached. A refused read gives false instead of an
// error.
TEST_F(StateTest, ChduTestReadsEntryZero) {
    struct Case {
        const char* b11;
        bool attached;
    };
    const Case cases[] = {
        {"B11;X;2.0;17", false}, {"B11;;2.0;17", true}, {"B11;XY;2.0", true},
        {"B11;Y;2.0", true},     {"B11", true},
    };
    auto model = makeModel();
    for (const auto& c : cases) {
        sim.variable("B11", c.b11);
        EXPECT_EQ(model->testChduConnection(), c.attached) << c.b11;
    }
    sim.refuse(0x92, 150);
    EXPECT_FALSE(model->testChduConnection());
}

// Counted from 1 after the name, flag four means connected, and ready needs flag four set and flag
// six clear. In F92;1;0;0;1;0;1 both are set: connected but not ready. In the last row six is
// clear, yet without four the printer is not ready.
TEST_F(StateTest, PrinterReadyAndDeviceConnectedFollowFlagsFourAndSix) {
    struct Case {
        const char* f92;
        bool ready;
        bool connected;
    };
    const Case cases[] = {
        {"F92;1;0;0;1;0;1", false, true},
        {"F92;1;0;0;1;0;0", true, true},
        {"F92;1;0;0;0;0;0", false, false},
    };
    auto model = makeModel();
    for (const auto& c : cases) {
        sim.variable("F92", c.f92);
        EXPECT_EQ(model->isPrinterReady(), c.ready) << c.f92;
        EXPECT_EQ(model->isDeviceConnected(), c.connected) << c.f92;
    }
}

TEST_F(StateTest, ConnectQorvOpensOnlyAClosedLink) {
    auto model = makeModel();
    disconnect();
    // Gives the closed client the simulator's address, so that connectQorv has a peer to open.
    qorv().setHost(sim.address());
    ASSERT_FALSE(client().isConnected());
    model->connectQorv();
    EXPECT_TRUE(client().isConnected());
    EXPECT_TRUE(model->isDeviceConnected());
}

// The number is the last five characters of the unique number: 12345678901 gives 78901. A shorter
// value stays as it is, without padding, so 123 gives 123 twice. An empty value and a lone 7 fall
// back to zeros.
TEST_F(StateTest, ForcedReadTakesTheDocumentNumberFromE21) {
    struct Case {
        const char* e21;
        const char* uniqueNumber;
        const char* number;
    };
    const Case cases[] = {
        {"E21;1;12345678901", "12345678901", "78901"},
        {"E21;1;", "00000000000", "00000"},
        {"E21;1;7", "00000000000", "00000"},
        {"E21;1;123", "123", "123"},
        {"E21;1;00042", "00042", "00042"},
    };
    // One model serves the whole table, so the zeros of the second row also show that the number
    // read in the first is not carried over.
    auto model = makeModel();
    for (const auto& c : cases) {
        sim.variable("E21", c.e21);
        const FullInfo info = model->getFullInfo(true);
        EXPECT_EQ(info.uniqueNumber, c.uniqueNumber) << c.e21;
        EXPECT_EQ(info.number, c.number) << c.e21;
        EXPECT_EQ(info.uid, "NONE");
        EXPECT_EQ(info.okp, "NONE");
        EXPECT_EQ(info.connected, 1);
        EXPECT_EQ(infoText(), toInfoText(info));
    }
    // Without a bill only E21 is read.
    for (const auto& name : variablesRead()) EXPECT_EQ(name, "E21");
}

TEST_F(StateTest, FailedForcedReadKeepsTheRecordAndLogsTheErrorsCode) {
    auto model = makeModel();
    // Puts a code other than the default into the record, so that a record reset by the failed
    // read would be noticed.
    model->writeResult(-500);
    const std::string before = infoText();
    sim.refuse(0x92, 150);
    EXPECT_THROW(model->getFullInfo(true), zelvo::core::EKasaSpecificError);
    EXPECT_EQ(infoText(), before);
    EXPECT_EQ(model->getFullInfo(false).code, -500);
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{150});
}

TEST_F(StateTest, GuardRepairsAnInvalidStateOnceAndLogsEveryDeviceError) {
    auto model = makeModel();
    int runs = 0;
    // State 2 or more: the open document is cancelled and the body runs once more.
    EXPECT_EQ(model->guardDeviceCall([&] {
        // The second argument is the state the guard judges by: 4 is repaired, 1 further down is
        // not.
        if (++runs == 1) throw zelvo::core::InvalidStateError("paragonBegin(1,0)", 4);
        return 7;
    }),
              7);
    EXPECT_EQ(runs, 2);
    bool cancelled = false;
    // Command 0x2B is the trace of the cancelling; the list is searched because other commands may
    // stand around it.
    for (const auto& c : sim.commands()) cancelled = cancelled || c.code == 0x2B;
    EXPECT_TRUE(cancelled);

    // Below 2 there is nothing to cancel: the error goes on.
    EXPECT_THROW(model->guardDeviceCall([]() -> int { throw zelvo::core::InvalidStateError("x", 1); }),
                 zelvo::core::InvalidStateError);
    // A second failure after the repair goes to the caller.
    EXPECT_THROW(model->guardDeviceCall([]() -> int { throw zelvo::core::InvalidStateError("x", 3); }),
                 zelvo::core::InvalidStateError);
    // The remaining errors must come out of the guard with their type unchanged, since callers
    // tell them apart by it.
    EXPECT_THROW(model->guardDeviceCall([] { throw zelvo::core::TcpError("openFM"); }),
                 zelvo::core::TcpError);
    EXPECT_THROW(model->guardDeviceCall([] { throw zelvo::core::BatError("bat"); }), zelvo::core::BatError);
    EXPECT_THROW(model->guardDeviceCall([] { throw std::runtime_error("other"); }), std::runtime_error);
    // Compared as a whole, so the order of the calls above fixes the order of the codes. Six
    // guarded calls failed at least once and five codes are expected, so not each of them leaves
    // an entry.
    EXPECT_EQ(log.codes(), (std::vector<std::int16_t>{52, 52, 52, -10201, 999}));
}

TEST_F(StateTest, DeviceCallsOutsideTheWorkerAreRefusedWhileABillHoldsTheDevice) {
    auto model = makeModel();
    model->setListening(true);
    // Set before the bill is handed over; otherwise the worker could be through with it before the
    // calls below are made.
    ui.holdStart = true;
    // The literals are split after \x1B because a hex escape takes in the hex digits that follow:
    // b, 1 and e would become part of it.
    model->onBill(
        std::make_unique<BufferBillLoader>(std::string("\x1B"
                                                       "b^DChlieb^k\x1B"
                                                       "1NNN 1.00\r\n\x1B"
                                                       "k 1.00\r\n\x1B"
                                                       "e")));
    ASSERT_TRUE(ui.waitFor("start", 5s));
    for (auto call : std::vector<std::function<void()>>{
             [&] { model->connectQorv(); },
             [&] { model->isDeviceConnected(); },
             [&] { model->isPrinterReady(); },
             [&] { model->getFullInfo(true); },
             [&] { model->getQorvState(); },
         }) {
        try {
            call();
            ADD_FAILURE() << "device used while the worker held it";
        } catch (const DeviceBusyError& e) {
            EXPECT_EQ(e.code(), -1120);
            EXPECT_FALSE(e.isBlocking());
        }
    }
    // An unforced read needs no device.
    EXPECT_NO_THROW(model->getFullInfo(false));
    // Has to come before joinWorker, which would otherwise wait for a worker that is itself held
    // at the start display.
    ui.releaseStart();
    model->joinWorker();
    EXPECT_NO_THROW(model->connectQorv());
}

}  // namespace
