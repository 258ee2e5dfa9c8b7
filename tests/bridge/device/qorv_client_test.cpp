// The execute step: result codes to errors, every recovery, the local PPEKK start and its bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "bridge/device/KovlinkTable.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/device/ClientTestSupport.h"

using zelvo::bill::BillNumber;

namespace {

using device_test::ClientTest;
using Strings = std::vector<std::string>;

// Drives the client's execute step against a fake library and checks which error comes out and
// which library calls were made, in order. A test scripts result codes for a function, runs a
// command and compares the recorded calls; once the scripted codes are used up, calls succeed. The
// code picks the path: -1 starts the local PPEKK, -10201 reopens the link, 52 reads the state and
// may cancel the receipt, and 253 looks up an error number. Reading the recorded calls also
// empties the record, so each comparison covers only what came after the last one.
const std::string kParagonEnd = "paragonEnd(1,0,0)";
// This is the call as the fake records it. The client's own error texts write the same read as
// getVariableResultObj(1,F11,out), so the two forms are not interchangeable in expectations.
const std::string kF11 = "getVariableResultObject(1,F11,obj)";
const std::string kB51 = "getVariableResultObject(1,B51,obj)";
const std::string kDestroy = "destroyParagon(1,0,Ukoncenie blocku)";

class ExecuteTest : public ClientTest {
  protected:
    // Runs "paragonEnd" as the client's commands do; "" on success, else the error's class and text.
    std::string run() {
        // The device and row numbers are passed as the config's own members, so a repeat of the
        // command sees a change made to them during a recovery.
        zelvo::device::Action action("paragonEnd", zelvo::device::kovlink().paragonEnd, config->devNum,
                                     config->rowNum, 0);
        try {
            client->execute(action);
        } catch (const zelvo::core::Error& e) {
            // Set only when an error is caught; after a success it keeps its former value.
            caughtCode = codeOf(e);
            return std::string(kind(e)) + ": " + e.what();
        }
        return "";
    }
    // Gives 0 for an error that carries no response code, such as a BatError.
    static int codeOf(const zelvo::core::Error& e) {
        const auto* response = dynamic_cast<const zelvo::core::InvalidResponseError*>(&e);
        return response ? response->code() : 0;
    }
    // The order matters: the specific classes are tried before InvalidResponseError, which is
    // their base. Tried first, it would claim a TcpError or an InvalidStateError as well.
    static const char* kind(const zelvo::core::Error& e) {
        if (dynamic_cast<const zelvo::core::EKasaSpecificError*>(&e)) return "EKasaSpecificError";
        if (dynamic_cast<const zelvo::core::TcpError*>(&e)) return "TcpError";
        if (dynamic_cast<const zelvo::core::InvalidStateError*>(&e)) return "InvalidStateError";
        if (dynamic_cast<const zelvo::core::PPEKSpecificError*>(&e)) return "PPEKSpecificError";
        if (dynamic_cast<const zelvo::core::InvalidResponseError*>(&e)) return "InvalidResponseError";
        if (dynamic_cast<const zelvo::core::BatError*>(&e)) return "BatError";
        return "Error";
    }
    int caughtCode = 0;
};

// rc is what the library returns, expected is the class and text that run() gives, and code is the
// number the caught error must carry.
struct CodeCase {
    int rc;
    const char* expected;
    int code;
};

// ExecuteTest already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class CodeTable : public ExecuteTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CodeTable, CodeGivesError) {
    fake.setVariable("B51", "B51;46");
    fake.script("paragonEnd", {GetParam().rc});
    EXPECT_EQ(run(), GetParam().expected);
    EXPECT_EQ(caughtCode, GetParam().code);
}

// The pairs 143/144 and 181/182 pin both edges of the EKasa range: 144 and 181 give the specific
// class, their outer neighbours the general one. -10202 sits next to the link error -10201 but
// starts no reopen.
INSTANTIATE_TEST_SUITE_P(
    Codes, CodeTable,
    ::testing::Values(
        CodeCase{143,
                 "InvalidResponseError: KovlinkDLL invalid response code: 143 on request: paragonEnd(1,0,0)",
                 143},
        CodeCase{144,
                 "EKasaSpecificError: KovlinkDLL invalid response code: 144 on request: paragonEnd(1,0,0)",
                 144},
        CodeCase{181,
                 "EKasaSpecificError: KovlinkDLL invalid response code: 181 on request: paragonEnd(1,0,0)",
                 181},
        CodeCase{182,
                 "InvalidResponseError: KovlinkDLL invalid response code: 182 on request: paragonEnd(1,0,0)",
                 182},
        CodeCase{
            -10202,
            "InvalidResponseError: KovlinkDLL invalid response code: -10202 on request: paragonEnd(1,0,0)",
            -10202}));

TEST_F(ExecuteTest, PpekErrorCarriesTheErrorNumberAndItsMeaning) {
    // The number after the semicolon, 46, is what the error text gets as its second code together
    // with its meaning; the error itself still carries 253.
    fake.setVariable("B51", "B51;46");
    fake.script("paragonEnd", {253});
    EXPECT_EQ(run(),
              "PPEKSpecificError: KovlinkDLL invalid response code: 253 on request: paragonEnd(1,0,0)\r\n"
              "Translates to code: 46 - " +
                  W1250("PPEKK nemá nič na opravenie, hoci žiadate o opravný doklad").str());
    EXPECT_EQ(caughtCode, 253);
}

TEST_F(ExecuteTest, SuccessLeavesNoTrace) {
    EXPECT_EQ(run(), "");
    EXPECT_EQ(fake.takeCalls(), Strings{kParagonEnd});
}

TEST_F(ExecuteTest, LinkClosedWithoutLocalPpekkRunsNoScript) {
    config->localhost = false;
    // The script is installed so that zero runs prove it was left alone, not that there was none
    // to run.
    installStartScript(1);
    fake.script("paragonEnd", {-1});
    EXPECT_EQ(run(), "BatError: Can't open QORV PPEKK bat");
    EXPECT_EQ(startScriptRuns(), 0);
}

const std::string kOpen = "openFM(127.0.0.1:30000)";
const std::string kProbe = "clearDisplay(1,0, )";

TEST_F(ExecuteTest, LocalPpekkIsStartedAndProbedUntilItAnswers) {
    // The argument is the script's exit code. 1 counts as a successful start here, whereas 2 is
    // reported as an error in FailingStartScriptGivesItsExitCode.
    installStartScript(1);
    fake.script("paragonEnd", {-1});
    // The port opens on the third try; the PPEKK answers the second probe.
    fake.script("openFM", {-1, -1});
    fake.script("clearDisplay", {-1, 0});
    EXPECT_EQ(run(), "");
    EXPECT_EQ(startScriptRuns(), 1);
    EXPECT_EQ(fake.takeCalls(),
              (Strings{kParagonEnd, kOpen, kOpen, kOpen, kProbe, kOpen, kProbe, kParagonEnd}));
    // 1000 ms is the pause after the launch. Two failed opens and one probe answering -1 then cost
    // 50 ms each, and every new try opens the link again before it probes.
    EXPECT_EQ(clock.sleeps, (std::vector<long long>{1000, 50, 50, 50}));
}

TEST_F(ExecuteTest, ProbeAnsweringALinkErrorEndsTheWaitAtOnce) {
    installStartScript(1);
    fake.script("paragonEnd", {-1});
    // Only the -1 of a closed link keeps the wait going in these tests. -10201 is an error too,
    // but it shows that something answered, so the command is repeated without another 50 ms
    // pause.
    fake.script("clearDisplay", {-10201});
    EXPECT_EQ(run(), "");
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kOpen, kProbe, kParagonEnd}));
}

TEST_F(ExecuteTest, ZeroStartupDelayStillProbesBeforeTimingOut) {
    installStartScript(1);
    config->startupDelay = 0;
    fake.script("paragonEnd", {-1});
    fake.script("openFM", {-1, -1, -1, -1});
    EXPECT_EQ(run(), "BatError: QORV PPEKK bat startup timed out");
    const Strings calls = fake.takeCalls();
    // Only a lower bound is checked: with no delay at all the link must still be tried once before
    // the timeout is reported.
    EXPECT_GE(std::count(calls.begin(), calls.end(), kOpen), 1);
}

TEST_F(ExecuteTest, StartupWaitEndsAtTheDelay) {
    installStartScript(1);
    config->startupDelay = 200;
    fake.script("paragonEnd", {-1});
    // Far more failures than the wait can use, so it is the delay that ends it and not a
    // successful open.
    fake.script("openFM", std::vector<int>(100, -1));
    EXPECT_EQ(run(), "BatError: QORV PPEKK bat startup timed out");
    const Strings calls = fake.takeCalls();
    // The try at 200 ms has not yet passed the delay of 200, so one more follows at 250 ms, which
    // makes six. No probe is sent because the link never opened.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kOpen), 6);  // at 0, 50, .. 250 ms
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kProbe), 0);
}

TEST_F(ExecuteTest, LinkClosedAgainAfterTheStartRunsTheScriptOnce) {
    installStartScript(1);
    // The second -1 comes from the repeated command. One execute starts the PPEKK at most once, so
    // this ends in an error instead of a second launch.
    fake.script("paragonEnd", {-1, -1});
    EXPECT_EQ(run(), "BatError: Can't open QORV PPEKK bat");
    EXPECT_EQ(startScriptRuns(), 1);
}

TEST_F(ExecuteTest, FailingStartScriptGivesItsExitCode) {
    installStartScript(2);
    fake.script("paragonEnd", {-1});
    EXPECT_EQ(run(), "BatError: Start bat responded with error: 2");
}

TEST_F(ExecuteTest, InvalidStateInStatesZeroAndOneCancelsNothing) {
    for (const char* state : {"0", "1"}) {
        // The state is the last field, the fifth after the name.
        fake.setVariable("F11", std::string("F11;a;b;c;d;") + state);
        fake.script("paragonEnd", {52});
        EXPECT_EQ(run(),
                  std::string("InvalidStateError: PPEK Invalid state: S") + state +
                      "\r\nFunction call: paragonEnd(1,0,0)\r\nWhich supports only following states:\r\n");
        EXPECT_EQ(caughtCode, 52);
        // The state is read twice, but there is no destroyParagon and no repeat of the command.
        EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kF11, kF11}));
    }
}

TEST_F(ExecuteTest, InvalidStateInAnotherStateCancelsTheReceiptAndRepeats) {
    fake.setVariable("F11", "F11;a;b;c;d;4");
    fake.script("paragonEnd", {52});
    EXPECT_EQ(run(), "");
    // Only one 52 is scripted, so the repeat succeeds even though the fake would still report
    // state 4.
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kF11, kDestroy, kParagonEnd}));
}

// With a resolver set (the books' gate), the state recovery leaves the open document to it alone: the
// command runs again only once the resolver closed the document, and a refusal ends it.
TEST_F(ExecuteTest, InvalidStateWithAResolverLeavesTheDocumentToTheResolver) {
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed);
        int asked = 0;
        client->setOpenDocumentResolver([&] {
            ++asked;
            return closed;
        });
        fake.setVariable("F11", "F11;a;b;c;d;4");
        fake.script("paragonEnd", {52});
        const std::string error = run();
        EXPECT_EQ(asked, 1);
        if (closed) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kF11, kParagonEnd}));
        } else {
            EXPECT_EQ(error.rfind("InvalidStateError: PPEK Invalid state: S4", 0), 0u) << error;
            EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kF11}));
        }
        // States 0 and 1 are turned down before the resolver is asked, so the count rises only for
        // the next line, from 1 to 2. There the answer of recoverState is the resolver's own, and
        // no library call is made.
        EXPECT_FALSE(client->recoverState(zelvo::core::InvalidStateError("x", 1)));
        EXPECT_EQ(client->recoverState(zelvo::core::InvalidStateError("x", 4)), closed);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(fake.takeCalls(), Strings{});
        // The resolver refers to locals of this pass by reference, and the client outlives them,
        // so it has to be removed before the pass ends.
        client->setOpenDocumentResolver({});
    }
}

TEST_F(ExecuteTest, InvalidStateRightAfterTheCancelIsAnError) {
    fake.setVariable("F11", "F11;a;b;c;d;4");
    // The receipt is cancelled once per command. The second 52 leads to one more state read, for
    // the error text, and then to the error.
    fake.script("paragonEnd", {52, 52});
    EXPECT_EQ(run().rfind("InvalidStateError: PPEK Invalid state: S4", 0), 0u);
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kF11, kDestroy, kParagonEnd, kF11}));
}

TEST_F(ExecuteTest, TcpFailureReopensOnceThenGivesTcpError) {
    // The first -10201 closes and reopens the link and repeats the command; the second finds the
    // reopen already used and becomes the TcpError.
    fake.script("paragonEnd", {-10201, -10201});
    EXPECT_EQ(
        run(),
        "TcpError: RX7100 is unable to communicate with QORV PPEK\r\nError Details(TCP): KovlinkDLL invalid "
        "response code: -10201 on request: paragonEnd(1,0,0)");
    EXPECT_EQ(caughtCode, -10201);
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, "closeFM()", "openFM(127.0.0.1:30000)", kParagonEnd}));
    EXPECT_TRUE(client->isConnected());  // only the command failed
}

// Inside an open document a command whose answer was lost may have been executed: sent again it would
// stand twice in the document. The link is reopened, the command is not repeated; reads still are.
TEST_F(ExecuteTest, TcpFailureInsideAnOpenDocumentIsNotRepeated) {
    const std::string item = "itemSale_str(1,0,Rozok,1.00,A,1.00,1.00,ks)";
    const auto sell = [this] {
        client->itemSale("Rozok", BillNumber(1), 'A', BillNumber(1), BillNumber(1), "ks");
    };
    client->paragonBegin(0, 1);
    EXPECT_TRUE(client->isDocumentOpen());
    // Drops the call that opened the document, so that the next comparison starts with the sale.
    fake.takeCalls();
    fake.script("itemSale_str", {-10201});
    EXPECT_THROW(sell(), zelvo::core::TcpError);
    EXPECT_EQ(fake.takeCalls(), (Strings{item, "closeFM()", "openFM(127.0.0.1:30000)"}));
    EXPECT_TRUE(client->isConnected());

    fake.setVariable("F11", "F11;a;b;c;d;4");
    // The document is still open here, yet the read is sent again, because reading twice adds
    // nothing to it.
    fake.script("getVariableResultObject", {-10201});
    EXPECT_EQ(client->getPpekState(), 4);
    EXPECT_EQ(fake.takeCalls(), (Strings{kF11, "closeFM()", "openFM(127.0.0.1:30000)", kF11}));

    // Closed, the document no longer holds the commands that follow.
    client->paragonEnd();
    EXPECT_FALSE(client->isDocumentOpen());
    fake.takeCalls();
    // The same failure as before, but now outside a document, so the sale is sent a second time
    // and succeeds.
    fake.script("itemSale_str", {-10201});
    EXPECT_NO_THROW(sell());
    EXPECT_EQ(fake.takeCalls(), (Strings{item, "closeFM()", "openFM(127.0.0.1:30000)", item}));
}

TEST_F(ExecuteTest, ReopenThatCannotOpenStartsThePpekkThenRepeatsTheCommand) {
    installStartScript(1);
    fake.script("paragonEnd", {-10201});
    // Fails only the open of the first reopen. That failure starts the PPEKK, after which the
    // remaining opens succeed.
    fake.script("openFM", {-1});
    fake.script("clearDisplay", {0});
    EXPECT_EQ(run(), "");
    // The reopen, the start-up try that opens and probes, the reopen again and the command.
    EXPECT_EQ(fake.takeCalls(),
              (Strings{kParagonEnd, "closeFM()", kOpen, kOpen, kProbe, kOpen, kParagonEnd}));
}

TEST_F(ExecuteTest, RetryReadsTheDeviceNumberAgain) {
    fake.setVariable("F11", "F11;a;b;c;d;4");
    fake.script("paragonEnd", {52});
    fake.afterCall = [this](const std::string& call) {
        // Changes the number between the cancel and the repeat, the only moment at which the
        // repeat alone can see it.
        if (call == kDestroy) config->devNum = 2;
    };
    EXPECT_EQ(run(), "");
    EXPECT_EQ(fake.takeCalls().back(), "paragonEnd(2,0,0)");
}

// Recoveries whose own commands answer with the code that started them end with an error.
TEST_F(ExecuteTest, CancelRefusedInTheSameWayEndsWithTheStateError) {
    fake.setVariable("F11", "F11;a;b;c;d;4");
    fake.script("paragonEnd", {52});
    // Enough refusals that a cancel which kept recovering itself would show up as a long list of
    // calls instead of ending in success. The error names destroyParagon, the command that was
    // refused last, not paragonEnd.
    fake.script("destroyParagon", std::vector<int>(50, 52));
    EXPECT_EQ(run(),
              "InvalidStateError: PPEK Invalid state: S4\r\nFunction call: destroyParagon(1,0,Ukoncenie "
              "blocku)\r\nWhich supports only following states:\r\n");
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kF11, kDestroy, kF11}));
}

TEST_F(ExecuteTest, StateReadRefusedEndsWithItsResponseError) {
    fake.script("paragonEnd", {52});
    // Scripted under the full call text, so only the read of F11 is refused. A 52 from that read
    // must not ask for the state again, which would lead back to the same read; it ends as a plain
    // response error.
    fake.script(kF11, std::vector<int>(50, 52));
    const std::string error = run();
    EXPECT_EQ(error.rfind("InvalidResponseError: KovlinkDLL invalid response code: 52 on request: "
                          "getVariableResultObj(1,F11,out)",
                          0),
              0u)
        << error;
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kF11}));
}

TEST_F(ExecuteTest, ErrorNumberReadAnswering253EndsWithItsResponseError) {
    fake.script("paragonEnd", {253});
    // The same guard for the error number: a 253 from the read of B51 is not looked up through B51
    // again.
    fake.script(kB51, std::vector<int>(50, 253));
    const std::string error = run();
    EXPECT_EQ(error.rfind("InvalidResponseError: KovlinkDLL invalid response code: 253 on request: "
                          "getVariableResultObj(1,B51,out)",
                          0),
              0u)
        << error;
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kB51}));
}

TEST_F(ExecuteTest, AlternatingRecoveriesAreBounded) {
    fake.setVariable("F11", "F11;a;b;c;d;4");
    std::vector<int> codes;
    // Three of the forty codes are used: -10201 reopens the link, 52 cancels the receipt, and the
    // next -10201 finds its recovery spent. Each kind of recovery runs once per command, so taking
    // turns cannot keep the command going.
    for (int i = 0; i < 20; ++i) codes.insert(codes.end(), {-10201, 52});
    fake.script("paragonEnd", codes);
    EXPECT_EQ(run().rfind("TcpError: ", 0), 0u);
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, "closeFM()", "openFM(127.0.0.1:30000)", kParagonEnd,
                                         kF11, kDestroy, kParagonEnd}));
}

TEST_F(ExecuteTest, ResultObjectIsFreedWhenTheReadFails) {
    fake.script("paragonEnd", {52});
    fake.script(kF11, {-10202});
    EXPECT_EQ(run().rfind("InvalidResponseError: KovlinkDLL invalid response code: -10202", 0), 0u);
    // The read obtains a result object before it fails, and the error path must give it back as
    // well.
    EXPECT_EQ(fake.liveObjects(), 0u);
}

TEST_F(ClientTest, OpenReconnectAndExit) {
    EXPECT_FALSE(client->isConnected());
    client->open();
    EXPECT_TRUE(client->isConnected());
    client->reconnect("10.0.0.5:30000", 5000);
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(config->host(), "10.0.0.5:30000");
    EXPECT_EQ(config->connTimeout, 5000);
    // With localhost off, the first failed open ends the reconnect: no script is started, and the
    // record shows a single open for this host.
    fake.script("openFM", {-1, -1});
    config->localhost = false;
    EXPECT_THROW(client->reconnect("10.0.0.6:1", 100), zelvo::core::BatError);
    EXPECT_FALSE(client->isConnected());
    // Destroying the client closes the link, even after the failed reconnect. It has to happen
    // before the record is read, as that closeFM() is the last call expected.
    client.reset();
    EXPECT_EQ(fake.takeCalls(), (Strings{"openFM(127.0.0.1:30000)", "closeFM()", "setTcpTimeout(5000)",
                                         "openFM(10.0.0.5:30000)", "closeFM()", "setTcpTimeout(100)",
                                         "openFM(10.0.0.6:1)", "closeFM()"}));
}

TEST_F(ClientTest, ExitClosesTheLinkThatNeverOpened) {
    client.reset();
    EXPECT_EQ(fake.takeCalls(), Strings{"closeFM()"});
}

TEST_F(ClientTest, RecoverStateCancelsOnlyOutsideStatesZeroAndOne) {
    EXPECT_FALSE(client->recoverState(zelvo::core::InvalidStateError("x", 1)));
    EXPECT_FALSE(client->recoverState(zelvo::core::InvalidStateError("x", 0)));
    // A negative state is cancelled like any other outside 0 and 1. The state comes from the error
    // passed in, so F11 is not read.
    EXPECT_TRUE(client->recoverState(zelvo::core::InvalidStateError("x", -3)));
    EXPECT_EQ(fake.takeCalls(), Strings{kDestroy});
}

}  // namespace

namespace {

// A command and its recoveries run as one: another thread's read waits until they are done.
TEST_F(ExecuteTest, OneCommandWithItsRecoveriesAtATime) {
    fake.setVariable("F11", "F11;a;b;c;d;4");
    fake.script("paragonEnd", {52});
    std::promise<void> inside;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    fake.afterCall = [&](const std::string& call) {
        // paragonEnd is called twice, before and after the cancel. The flag lets only the first
        // one signal and wait, since setting the promise a second time would throw.
        if (call == kParagonEnd && !entered.exchange(true)) {
            inside.set_value();
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread first([this] { run(); });
    inside.get_future().wait();
    std::thread second([this] { client->getPpekState(); });
    // Gives the second thread time to reach the client while the first is held inside its command.
    // A read that slipped through would put its F11 ahead of the cancel, and the order checked at
    // the end would not match.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
    first.join();
    second.join();
    EXPECT_EQ(fake.takeCalls(), (Strings{kParagonEnd, kF11, kDestroy, kParagonEnd, kF11}));
}

}  // namespace
