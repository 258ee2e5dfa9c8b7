// The model's device operations the windows call: the commands each one sends through the device
// client, the device-call guard with its one rerun, VAT capping, login, identity import, receipt texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../device/DeviceTestSupport.h"
#include "../identity/IdentityFixtures.h"
#include "FakeDeviceModel.h"
#include "ModelTestSupport.h"
#include "bridge/identity/IdentityHeader.h"
#include "bridge/identity/OpenSSLv2.h"
#include "platform/Cp1250Literal.h"

using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;
using zelvo::identity::identityHeaderText;
namespace OpenSSL = zelvo::identity::OpenSSL;

using zelvo::core::FmException;

namespace {

using zelvo::model::DeviceBusyError;
using zelvo::model::ZelvoModel;
using Calls = std::vector<std::string>;
using Expiry = ZelvoModel::CertificateExpiry;

using model_test::DeviceOpsTest;

// Checks what the model's device operations do, first against a fake device library that records
// each call as text and can be told which result codes to return, and at the end against the
// simulated PPEKK. A test runs an operation and compares deviceCalls(), which hands over the calls
// since it was last asked and so starts the next comparison afresh. Failures are followed through
// three layers: the client's own retry, the guard that cancels the open document and reruns the
// body, and the log. Import, certificate expiry, login and digit parsing have their own groups,
// partly without a device.
struct Operation {
    const char* name;
    std::function<void(ZelvoModel&)> run;
    // A function, not a list, because the expected calls contain the fixture's device name and
    // password, which exist only once the test runs.
    std::function<Calls(DeviceOpsTest&)> sent;  // after the connect step
};

// Each operation starts on a closed link: all but the copy of the last receipt open it first.
TEST_F(DeviceOpsTest, EachOperationSendsItsCommandsAfterTheConnectStep) {
    // Each row pairs an operation with the calls expected after the link is opened. An operation
    // that reads a variable needs an answer set below, or it would have nothing to parse.
    const std::vector<Operation> operations = {
        {"certificate", [](ZelvoModel& m) { m.getCertificateValidity(); },
         [](DeviceOpsTest& t) { return Calls{t.var("B31")}; }},
        {"ppekk version", [](ZelvoModel& m) { m.getPpekkVersion(); },
         [](DeviceOpsTest& t) { return Calls{t.var("F11")}; }},
        {"fm info", [](ZelvoModel& m) { m.getFmInfo(); },
         [](DeviceOpsTest& t) { return Calls{t.var("E31")}; }},
        {"chdu info", [](ZelvoModel& m) { m.getChduInfo(); },
         [](DeviceOpsTest& t) { return Calls{t.var("B11")}; }},
        {"vat payer", [](ZelvoModel& m) { m.isVatPayer(); },
         [](DeviceOpsTest& t) { return Calls{t.var("151")}; }},
        {"offline count", [](ZelvoModel& m) { m.getOfflineReceiptCount(); },
         [](DeviceOpsTest& t) { return Calls{t.var("B21")}; }},
        {"vat rates", [](ZelvoModel& m) { m.getVatRates(); },
         [](DeviceOpsTest& t) {
             return Calls{t.var("121"), t.var("122"), t.var("123"), t.var("124"), t.var("125")};
         }},
        {"correct document", [](ZelvoModel& m) { m.correctDocument("46"); },
         [](DeviceOpsTest& t) { return Calls{"opravaDokladu(" + t.dev + ",46)"}; }},
        {"exception mode", [](ZelvoModel& m) { m.setExceptionMode(true); },
         [](DeviceOpsTest& t) { return Calls{"setV48(" + t.dev + "," + t.pass + ",\x01)"}; }},
        {"drawer", [](ZelvoModel& m) { m.openDrawer(); },
         [](DeviceOpsTest& t) {
             return Calls{"setEscapeSequence(" + t.dev + ",~1B~70~00~20~80)",
                          "setEscapeSequence(" + t.dev + ",~1B~70~01~20~80)"};
         }},
        {"printer type", [](ZelvoModel& m) { m.setPrinterType(3); },
         [](DeviceOpsTest& t) { return Calls{"setPrinterType(" + t.dev + "," + t.pass + ",33,2)"}; }},
        {"send offline", [](ZelvoModel& m) { m.sendOfflineReceipts(); },
         [](DeviceOpsTest& t) { return Calls{"sendUnsentSFSpacket(" + t.dev + ")"}; }},
        {"print offline", [](ZelvoModel& m) { m.printOfflineReceipts(); },
         [](DeviceOpsTest& t) { return Calls{"printUnsentSFSpackets(" + t.dev + ")"}; }},
        {"chdu interface", [](ZelvoModel& m) { m.setChduInterface("COM3", 115200); },
         [](DeviceOpsTest& t) { return Calls{"setPCHDU(" + t.dev + ",0,COM3:115200)"}; }},
        {"journal copy", [](ZelvoModel& m) { m.printJournalCopy("00042"); },
         [](DeviceOpsTest& t) { return Calls{"printJournalStructU(" + t.dev + ",00042)"}; }},
        {"journal text", [](ZelvoModel& m) { m.getJournalText("7"); },
         [](DeviceOpsTest& t) { return Calls{"getJournalStructU_ResultObject(" + t.dev + ",7,obj)"}; }},
        {"last receipt", [](ZelvoModel& m) { m.getLastReceiptText(); },
         [](DeviceOpsTest& t) { return Calls{"getLastParagonResultObject(" + t.dev + ",obj)"}; }},
    };
    for (const char* code : {"B31;31122030", "B11;X;2.0", "151;1;1;0", "B21;0", "E31;CHDU-7"}) {
        // The first three characters of the answer are also the variable's name: "B31;31122030" is
        // stored under B31.
        fake->setVariable(std::string(code, 3), code);
    }
    for (const char* code : {"121", "122", "123", "124", "125"})
        fake->setVariable(code, std::string(code) + ";20");
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        // Closes the link again for each row, since the operation before it left it open.
        disconnect();
        op.run(*model);
        // The open call is put in front of every row, so an operation that skipped the connect
        // step or made it twice would fail here.
        Calls expected{open()};
        for (auto& call : op.sent(*this)) expected.push_back(call);
        EXPECT_EQ(deviceCalls(), expected);
        EXPECT_TRUE(client().isConnected());
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DeviceOpsTest, CopyOfTheLastReceiptNeverOpensTheLink) {
    disconnect();
    model->printLastReceiptCopy();
    // The copy is sent on the closed link as it is. The table above leaves this operation out
    // because it has no open call to expect.
    EXPECT_EQ(deviceCalls(), Calls{"repeatParagon(" + dev + ")"});
    EXPECT_FALSE(client().isConnected());
}

TEST_F(DeviceOpsTest, ReadsPassTheDeviceAnswersThrough) {
    fake->setVariable("B31", "B31;31122030");
    fake->setVariable("E31", "E31;CHDU-7;12345678;2020123456;88812345678900001");
    fake->setVariable("B11", "B11;X;2.1.7");
    fake->setVariable("B21", "B21;5");
    fake->setVariable("121", "121;20");
    fake->setVariable("122", "122;10");
    fake->setVariable("123", "123;5");
    fake->setVariable("124", "124;0");
    fake->setVariable("125", "125;0");
    EXPECT_EQ(model->getCertificateValidity(), "31122030");
    EXPECT_EQ(model->getPpekkVersion(), "PPEKK 2.15");
    const zelvo::device::FmInfo info = model->getFmInfo();
    EXPECT_EQ(info.chduSerialNumber, "CHDU-7");
    EXPECT_EQ(info.kp, "88812345678900001");
    // The answer ends after its fourth value, so the field that would follow is empty and not an
    // error.
    EXPECT_EQ(info.icDph, "");
    EXPECT_EQ(model->getChduVersion(), "2.1.7");
    EXPECT_EQ(model->getOfflineReceiptCount(), 5);
    EXPECT_EQ(model->getVatRates(), (zelvo::config::VatRates{20, 10, 5, 0, 0}));
    EXPECT_EQ(model->getLibraryVersion(), "103");

    // The version is the second value after the name. With that value absent the result is an
    // empty text.
    fake->setVariable("B11", "B11;X");
    EXPECT_EQ(model->getChduVersion(), "");

    // The flag is stored the other way round: field 3 set means no VAT payer.
    fake->setVariable("151", "151;1;1;0");
    EXPECT_TRUE(model->isVatPayer());
    fake->setVariable("151", "151;1;1;1");
    EXPECT_FALSE(model->isVatPayer());
}

TEST_F(DeviceOpsTest, LibraryVersionNeedsNoLink) {
    disconnect();
    EXPECT_EQ(model->getLibraryVersion(), "103");
    EXPECT_TRUE(deviceCalls().empty());
}

TEST_F(DeviceOpsTest, TenderNamesAreReadOnceAndSkippedWhenEmptyOrX) {
    // The variables are E71 to E78, one for each of the eight tender slots.
    for (int i = 1; i <= 8; ++i)
        fake->setVariable("E7" + std::to_string(i), "E7;Platidlo " + std::to_string(i));
    const zelvo::config::TenderNames names = model->getTenderNames();
    EXPECT_EQ(names[0], "Platidlo 1");
    EXPECT_EQ(names[7], "Platidlo 8");
    // Throws away the recorded reads, so that the comparison below sees only the writes.
    deviceCalls();

    // Only the third slot has a name to send. It goes out as type 3, the index plus one, and type
    // 16 follows after the slots.
    zelvo::config::TenderNames update{"", "X", "Stravenky", "", "X", "", "", ""};
    model->setTenderNames(update);
    EXPECT_EQ(deviceCalls(),
              (Calls{"setPaymentType2(" + dev + ",Stravenky,3,0.01,1)",
                     "setPaymentType2(" + dev + "," + W1250("Uhradené").str() + ",16,0.01,1)"}));
}

TEST_F(DeviceOpsTest, VatRatesAboveEightyAreCutBeforeSendingAndKept) {
    struct Case {
        zelvo::config::VatRates given;
        zelvo::config::VatRates sent;
    };
    // The limit itself passes: 80 and 79 stay, while 81 and 65535 both become 80.
    const std::vector<Case> cases = {
        {{20, 10, 0, 0, 81}, {20, 10, 0, 0, 80}},
        {{80, 65535, 81, 79, 0}, {80, 80, 80, 79, 0}},
    };
    // The last argument of setVAT goes with the letter, not with the rate: it is the same in both
    // cases although the rates differ.
    const int constants[] = {1, 2, 3, 0, 0};
    for (const auto& c : cases) {
        model->setVatRates(c.given);
        Calls expected;
        for (int i = 0; i < 5; ++i) {
            expected.push_back("setVAT(" + dev + "," + pass + "," + static_cast<char>('A' + i) + "," +
                               std::to_string(c.sent[i]) + "," + std::to_string(constants[i]) + ")");
        }
        EXPECT_EQ(deviceCalls(), expected);
        // The settings get the cut values, so they agree with what the device was sent.
        EXPECT_EQ(model->settings().vatRates, c.sent);
    }
}

TEST_F(DeviceOpsTest, FailedVatRatesLeaveTheSettingsAndAreLogged) {
    model->settings().vatRates = {20, 10, 0, 0, 0};
    // Matches the full text of the call for letter C, so A and B go through first. The settings
    // still keep the old rates, because they change only after the five letters have been
    // accepted.
    fake->script("setVAT(" + dev + "," + pass + ",C,5,3)", {150});
    EXPECT_THROW(model->setVatRates({23, 19, 5, 0, 0}), zelvo::core::EKasaSpecificError);
    EXPECT_EQ(model->settings().vatRates, (zelvo::config::VatRates{20, 10, 0, 0, 0}));
    const Calls calls = deviceCalls();
    ASSERT_EQ(calls.size(), 3u);  // letters after the refused one are not sent
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{150});
}

// The second drawer pulse meets an invalid state twice (the client's own retry included); the guard
// cancels the open document and runs the whole body again, so pin 0 gets two pulses.
TEST_F(DeviceOpsTest, GuardRerunsTheWholeBodyOnceAfterARepairedState) {
    const std::string pin0 = "setEscapeSequence(" + dev + ",~1B~70~00~20~80)";
    const std::string pin1 = "setEscapeSequence(" + dev + ",~1B~70~01~20~80)";
    const std::string cancel = "destroyParagon(" + dev + ",0,Ukoncenie blocku)";
    // Two codes are needed to reach the guard: with one, the client's own retry would succeed. The
    // calls on the two pins run pin 0, pin 1 refused, pin 1 refused again, then pin 0 and pin 1
    // once more.
    fake->script(pin1, {52, 52});
    model->openDrawer();
    const Calls calls = deviceCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), pin0), 2);
    EXPECT_EQ(calls.back(), pin1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), cancel), 2);  // the client's and the guard's
    // The client's retry leaves no line; the guard writes one for the failure it repairs.
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{52});
}

TEST_F(DeviceOpsTest, GuardLogsEachKindOfDeviceFailureAndPassesIt) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int16_t logged;
    };
    // The script lists 52 and -10201 twice, because the client tries once more after them. The
    // other codes are listed once and reach the guard at once.
    const std::vector<Case> cases = {
        // State 1: nothing to cancel, the invalid state reaches the caller.
        {"invalid state kept",
         [&] {
             fake->setVariable("F11", "F11;1;2;3;4;1");
             fake->script("repeatParagon", {52, 52});
         },
         52},
        {"eKasa code", [&] { fake->script("repeatParagon", {170}); }, 170},
        {"PPEKK error",
         [&] {
             fake->setVariable("B51", "B51;46");
             fake->script("repeatParagon", {253});
         },
         253},
        {"TCP failure",
         [&] {
             fake->script("repeatParagon", {-10201, -10201});
         },
         -10201},
        {"other result", [&] { fake->script("repeatParagon", {7}); }, 7},
        {"conversion", [&] { fake->setVariable("B21", "B21;many"); }, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave the link closed, so each starts on an open one.
        connect();
        // Puts back the state in which a document can be cancelled, since the first case changes
        // it. This has to come before arrange(), which may set its own.
        fake->setVariable("F11", "F11;1;2;3;4;4");
        c.arrange();
        const auto before = log.lines().size();
        try {
            // The conversion case needs an operation that turns an answer into a number: "many" is
            // read without trouble and fails only when it is parsed.
            if (std::string(c.name) == "conversion") {
                model->getOfflineReceiptCount();
            } else {
                model->printLastReceiptCopy();
            }
            ADD_FAILURE() << "no error";
        } catch (const zelvo::core::Error& e) {
            const auto lines = log.lines();
            // Exactly one new line for each failure, with the text the caller also gets.
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back().first, c.logged);
            EXPECT_EQ(lines.back().second, e.what());
        }
    }
}

TEST_F(DeviceOpsTest, FailingPpekkStartIsLoggedWithNineNineNine) {
    disconnect();
    // The start fails in the connect step, before the receipt is asked for. That step runs inside
    // the guard too, so the failure is logged.
    fake->script("openFM", {-1});
    EXPECT_THROW(model->getLastReceiptText(), zelvo::core::BatError);
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{999});
}

TEST_F(DeviceOpsTest, FailureOfTheRerunIsNotLogged) {
    // First run: invalid state twice; rerun: eKasa error.
    fake->script("repeatParagon", {52, 52, 160});
    EXPECT_THROW(model->printLastReceiptCopy(), zelvo::core::EKasaSpecificError);
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{52});
}

TEST_F(DeviceOpsTest, ReceiptTextsComeBackInWindows1250) {
    // "čšž" in code page 852.
    fake->answer = "Ko\x9F\xE7\xA7 12";
    EXPECT_EQ(model->getLastReceiptText(), W1250("Kočšž 12").str());
    EXPECT_EQ(model->getJournalText("12"), W1250("Kočšž 12").str());
    // An empty answer is a valid result and comes back empty, without an error.
    fake->answer.clear();
    EXPECT_EQ(model->getLastReceiptText(), "");
    EXPECT_EQ(model->getJournalText("12"), "");
}

TEST_F(DeviceOpsTest, JournalTextAfterARepairedStateIsTheRerunsAnswer) {
    fake->answer = "OK";
    // Both calls of the first run fail, so the text can only come from the guard's rerun. The
    // result has to be taken from that run and not from the first.
    fake->script("getJournalStructU_ResultObject", {52, 52});
    EXPECT_EQ(model->getJournalText("5"), "OK");
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{52});
}

TEST_F(DeviceOpsTest, ReconnectKeepsItsSettingsWhenTheNewHostFails) {
    auto& config = qorv();
    // The open call fails for the client's first try and for its retry, so the error reaches the
    // caller.
    fake->script("openFM", {-10201, -10201});
    EXPECT_THROW(model->reconnect("10.0.0.9:2000", 777, true), zelvo::core::TcpError);
    // The new host, timeout and local flag are in force although the link could not be opened, so
    // a later connect uses them.
    EXPECT_TRUE(config.localhost.load());
    EXPECT_EQ(config.host(), "10.0.0.9:2000");
    EXPECT_EQ(config.connTimeout.load(), 777);
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{-10201});
    config.localhost = false;
    deviceCalls();

    model->reconnect("fake:2", 500, false);
    // The order matters: the old link is closed and the timeout set before the new host is opened,
    // so the new timeout already holds for that opening.
    EXPECT_EQ(deviceCalls(), (Calls{"closeFM()", "setTcpTimeout(500)", "openFM(fake:2)"}));
    EXPECT_TRUE(client().isConnected());
}

TEST_F(DeviceOpsTest, DeviceWorkElsewhereIsRefusedWhileABillHoldsTheDevice) {
    std::promise<void> held;
    std::promise<void> done;
    // The hold has to be taken on another thread, because the device lock lets the thread that
    // holds it pass through.
    std::thread worker([&] {
        auto hold = model->tryDeviceUse();
        held.set_value();
        done.get_future().wait();
    });
    // Waits until the hold is really taken; otherwise the calls below could get the device first.
    held.get_future().wait();
    EXPECT_THROW(model->getVatRates(), DeviceBusyError);
    EXPECT_THROW(model->setVatRates({20, 10, 0, 0, 0}), DeviceBusyError);
    // Lets the worker leave its wait. Joining before this would block for ever.
    done.set_value();
    worker.join();
    // The refusal comes before the connect step, so nothing has reached the device.
    EXPECT_TRUE(deviceCalls().empty());
}

// ---- identity import ----

class ImportTest : public DeviceOpsTest {
  protected:
    void SetUp() override {
        DeviceOpsTest::SetUp();
        authPath = file("auth.xml");
        identityPath = file("ident.xml");
        model_test::writeFile(authPath, authenticationXml("AAAA", "88812345678900001"));
        model_test::writeFile(identityPath, kIdentificationXml);
        auth = std::make_unique<zelvo::identity::Auth>(authPath, identityPath, "heslo");
        // Records the wait the model asks for instead of sleeping, which keeps the tests quick and
        // lets them check its length.
        model->authPause = [this](std::chrono::milliseconds d) { pauses.push_back(d.count()); };
        // A marker: while it is still there, the import has not touched the header.
        model->settings().identHeader = "OLD";
        // The last value, 4, is the state in which the device can be repaired by cancelling; the
        // tests of a lasting invalid state replace it with 1.
        fake->setVariable("F11", "F11;1;2;3;4;4");
    }
    std::string sendAuth() { return "setAutKey(" + dev + ",heslo," + authPath + ")"; }
    std::string sendIdent() { return "setSubjectIDData(" + dev + "," + identityPath + ")"; }
    long count(const Calls& calls, const std::string& call) {
        return std::count(calls.begin(), calls.end(), call);
    }

    std::string authPath;
    std::string identityPath;
    std::unique_ptr<zelvo::identity::Auth> auth;
    std::vector<long long> pauses;
};

TEST_F(ImportTest, WritesAuthenticationIdentityAndPayerThenTakesTheHeader) {
    model->importAuthData(authPath, identityPath, *auth);
    // The key goes first, then the identity, then the payer parameter. The one pause of 500 ms
    // comes after the key, as the failing import below shows: it stops at the key and never
    // pauses.
    EXPECT_EQ(deviceCalls(), (Calls{sendAuth(), sendIdent(), "setParameter(" + dev + "," + pass + ",0,0)"}));
    EXPECT_EQ(pauses, std::vector<long long>{500});
    EXPECT_EQ(model->settings().identHeader, identityHeaderText(*auth->identityData()));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(model->getAuth(), nullptr);
}

TEST_F(ImportTest, DeviceFailureIsLoggedAndReportedAsImportFailure) {
    // Both the call and the client's retry fail, so the import ends at its first step.
    fake->script("setAutKey", {-10201, -10201});
    try {
        model->importAuthData(authPath, identityPath, *auth);
        FAIL() << "no error";
    } catch (const FmException& e) {
        // Two codes are in play: the caller gets -1123, while the log line is filed under -999
        // with the same text.
        EXPECT_EQ(e.code(), -1123);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].first, -999);
        EXPECT_EQ(log.lines()[0].second, e.what());
        // The password is an argument of the failed call, and the error text goes to the log and
        // to the caller, so it must not be carried along.
        EXPECT_EQ(std::string(e.what()).find("heslo"), std::string::npos);  // the keystore password
    }
    EXPECT_EQ(count(deviceCalls(), sendIdent()), 0);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(model->settings().identHeader, "OLD");
}

TEST_F(ImportTest, RepairedStateRestartsTheImportOnce) {
    // Both results belong to the first run. The import then starts over from the key and not from
    // the failed step, so the key is sent twice.
    fake->script("setSubjectIDData", {52, 52});
    model->importAuthData(authPath, identityPath, *auth);
    const Calls calls = deviceCalls();
    EXPECT_EQ(count(calls, sendAuth()), 2);
    EXPECT_EQ(calls.back(), "setParameter(" + dev + "," + pass + ",0,0)");
    // Unlike the guard around the other operations, the import logs nothing for a state it could
    // repair.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_NE(model->settings().identHeader, "OLD");
}

// Neither a state the device cannot repair nor a second invalid state after the restart may end as a
// normal return: the operator would take the identity for written.
TEST_F(ImportTest, InvalidStateThatStaysIsReported) {
    struct Case {
        const char* name;
        const char* state;
        std::vector<int> codes;
        long authSent;
    };
    // Each run uses up two codes, the call and the client's retry. State 1 ends the import after
    // one run; with state 4 the second run needs two more codes to fail as well.
    const std::vector<Case> cases = {
        {"not repairable", "F11;1;2;3;4;1", {52, 52}, 1},
        {"again after the restart", "F11;1;2;3;4;4", {52, 52, 52, 52}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->setVariable("F11", c.state);
        fake->script("setSubjectIDData", c.codes);
        const auto before = log.lines().size();
        try {
            model->importAuthData(authPath, identityPath, *auth);
            ADD_FAILURE() << "no error";
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -1123);
        }
        EXPECT_EQ(log.lines().size(), before + 1);
        EXPECT_EQ(log.lines().back().first, -999);
        EXPECT_EQ(count(deviceCalls(), sendAuth()), c.authSent);
        EXPECT_EQ(model->settings().identHeader, "OLD");
    }
}

TEST_F(ImportTest, IncompleteIdentificationSendsNothing) {
    model_test::writeFile(identityPath, replaced(kIdentificationXml, "<ns:Dic>2020123456</ns:Dic>", ""));
    // The fixture's own Auth was made from the complete file, so a new one is built after the
    // change.
    zelvo::identity::Auth incomplete(authPath, identityPath, "heslo");
    try {
        model->importAuthData(authPath, identityPath, incomplete);
        FAIL() << "no error";
    } catch (const FmException& e) {
        // The missing field is found before the device is used. This refusal has its own code and
        // is not logged, unlike a device failure.
        EXPECT_EQ(e.code(), -1117);
    }
    EXPECT_TRUE(deviceCalls().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(model->settings().identHeader, "OLD");
}

// ---- certificate expiry ----

std::time_t middayToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::string dateInDays(std::time_t from, int days) {
    std::tm local{};
    localtime_r(&from, &local);
    // The day may run past the month's end or below 1; mktime rewrites the fields to a real date.
    // 31 January plus 2 is day 33 and becomes 2 February.
    local.tm_mday += days;
    local.tm_isdst = -1;
    // Called for its effect on the fields; the time it returns is not needed.
    std::mktime(&local);
    char text[16];
    std::strftime(text, sizeof text, "%d%m%Y", &local);
    return text;
}

TEST(CertificateExpiryTest, DaysAndStateAtMidday) {
    const std::time_t noon = middayToday();
    struct Case {
        std::string endDate;
        int days;
        int state;
    };
    // The results fit an end at 00:00 of the given date. From noon, 33 days ahead is 32.5 days and
    // is cut to 32, state 0; 32 days ahead gives 31 and state 1. Tomorrow is half a day away,
    // which gives 0 and state 2, and past dates stay at 0. A text without exactly eight characters
    // gives state 3.
    const std::vector<Case> cases = {
        {dateInDays(noon, 33), 32, 0},
        {dateInDays(noon, 32), 31, 1},
        {dateInDays(noon, 2), 1, 1},
        {dateInDays(noon, 1), 0, 2},
        {dateInDays(noon, 0), 0, 2},
        {dateInDays(noon, -40), 0, 2},
        {"0101203", 0, 3},
        {"010120301", 0, 3},
        {"", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endDate);
        const Expiry e = ZelvoModel::certificateExpiry(c.endDate, noon);
        EXPECT_EQ(e.days, c.days);
        EXPECT_EQ(e.state, c.state);
    }
    // A clock value of -1 is what std::time returns on failure. The state is then 2, although the
    // end date itself is well formed.
    EXPECT_EQ(ZelvoModel::certificateExpiry("31122030", -1).state, 2);
}

TEST(CertificateExpiryTest, DayOutOfRangeIsNormalisedAndANonNumberThrows) {
    const std::time_t noon = middayToday();
    const Expiry overflow = ZelvoModel::certificateExpiry("32012035", noon);
    // 32 January and 1 February are the same day, so both texts must give the same count.
    const Expiry february = ZelvoModel::certificateExpiry("01022035", noon);
    EXPECT_EQ(overflow.days, february.days);
    EXPECT_EQ(overflow.state, 0);
    // The text has the required eight characters and so passes the length check; the failure comes
    // from turning its day into a number.
    EXPECT_THROW(ZelvoModel::certificateExpiry("AB012035", noon), std::invalid_argument);
}

TEST_F(DeviceOpsTest, CertificateExpiryReadsTheEndDateFromTheDevice) {
    fake->setVariable("B31", "B31;" + dateInDays(std::time(nullptr), 400));
    const Expiry far = model->getCertificateExpiry();
    EXPECT_EQ(far.state, 0);
    // This call uses the real clock, which may stand at any hour. Part of the first day is already
    // gone, and a clock change can take another hour, so the bound leaves room below 400.
    EXPECT_GE(far.days, 398);
    fake->setVariable("B31", "B31;1234");
    EXPECT_EQ(model->getCertificateExpiry().state, 3);
}

// ---- login ----

class LoginTest : public model_test::ModelDirTest {
  protected:
    // The accounts are written to the settings before the model is built from them. Two share a
    // name but have different passwords, which shows whether the search goes on after the first
    // match.
    void SetUp() override {
        ModelDirTest::SetUp();
        auto& users = settings.userAccounts;
        users[0] = {};
        users[0].name = "admin";
        users[0].pass = OpenSSL::sha256Base64("tajne");
        users[1] = {};
        users[1].name = "admin";
        users[1].pass = OpenSSL::sha256Base64("ine");
        users[2] = {};
        users[2].name = W1250("Šéf").str();
        users[2].pass = OpenSSL::sha256Base64("");
        model = makeModel();
    }
    // Changes the accounts of the finished model. Slots beyond the list are cleared, so no account
    // from SetUp can answer.
    void useAccounts(const std::vector<std::pair<std::string, std::string>>& accounts) {
        auto& users = model->settings().userAccounts;
        for (std::size_t i = 0; i < users.size(); ++i) {
            users[i] = {};
            if (i < accounts.size()) {
                users[i].name = accounts[i].first;
                users[i].pass = OpenSSL::sha256Base64(accounts[i].second);
            }
        }
    }
    void TearDown() override {
        model.reset();
        ModelDirTest::TearDown();
    }
    std::unique_ptr<ZelvoModel> model;
};

TEST_F(LoginTest, FirstUserOfTheNameDecides) {
    struct Case {
        std::u16string name;
        std::u16string password;
        int user;  // -1: refused
    };
    const std::vector<Case> cases = {
        {u"admin", u"tajne", 0},  {u"admin", u"ine", -1},  // only the first admin's password counts
        {u"Admin", u"tajne", -1},                          // letter case counts
        {u"admin", u"", -1},      {u"Šéf", u"", 2},        // the empty password's digest
        {u"Šéf", u"x", -1},       {u"nikto", u"tajne", -1}, {u"", u"", -1},
    };
    for (const auto& c : cases) {
        const zelvo::config::UserAccount* user = model->login(c.name, c.password);
        if (c.user < 0) {
            EXPECT_EQ(user, nullptr) << c.user;
        } else {
            // Compares addresses: login hands out the entry in the settings itself, so a change to
            // the entry shows through the pointer.
            EXPECT_EQ(user, &model->settings().userAccounts[c.user]);
        }
    }
    EXPECT_EQ(model->onUserLogin(), 0);
}

// A digest of the earlier unsalted form still logs in, and is replaced by a salted one at that
// login; a wrong password changes nothing.
TEST_F(LoginTest, OldDigestLogsInAndIsRenewed) {
    auto& users = model->settings().userAccounts;
    // A copy is needed, because login overwrites the stored digest in place.
    const std::string old = users[0].pass;
    EXPECT_EQ(model->login(u"admin", u"ine"), nullptr);
    EXPECT_EQ(users[0].pass, old);
    ASSERT_EQ(model->login(u"admin", u"tajne"), &users[0]);
    // Searching backwards from position 0 finds the prefix only at the very start of the text.
    EXPECT_EQ(users[0].pass.rfind("$pbkdf2-sha256$", 0), 0u) << users[0].pass;
    EXPECT_EQ(OpenSSL::checkPassword("tajne", users[0].pass), OpenSSL::PasswordMatch::yes);
    const std::string renewed = users[0].pass;
    EXPECT_EQ(model->login(u"admin", u"tajne"), &users[0]);
    // The salted digest is left alone at the next login; only the old form is renewed.
    EXPECT_EQ(users[0].pass, renewed);
    EXPECT_EQ(model->login(u"admin", u"ine"), nullptr);
}

TEST_F(LoginTest, PasswordOutsideTheCodePageMatchesNoUser) {
    // "ivan" set "пароль", which the code page can only store as the digest of "??????".
    useAccounts({{"ivan", "??????"}, {"jana", W1250("Heslo€ľ").str()}});
    struct Case {
        std::u16string name;
        std::u16string password;
        int user;  // -1: refused
    };
    // A password is refused if it has a character the code page cannot hold. Converted, "пароль"
    // would become six question marks and match the stored digest, so the comparison of digests
    // alone could not tell them apart.
    const std::vector<Case> cases = {
        {u"jana", u"Heslo€ľ", 1},           // the right password, Windows-1250 throughout
        {u"jana", u"Нeslo€ľ", -1},          // same length, one letter Cyrillic
        {u"ivan", u"пароль", -1},           // the very characters the digest stands for
        {u"ivan", u"ЖЖЖЖЖЖ", -1},           // another word of the same length
        {u"ivan", u"?????\U0001F600", -1},  // a character beyond the plane is one '?'
        {u"ivan", u"??????", 0},            // what is stored: only typed question marks
    };
    for (const auto& c : cases) {
        const zelvo::config::UserAccount* user = model->login(c.name, c.password);
        if (c.user < 0) {
            EXPECT_EQ(user, nullptr) << c.user;
        } else {
            EXPECT_EQ(user, &model->settings().userAccounts[c.user]);
        }
    }
}

// ---- command digits ----

TEST(CommandDigitsTest, TextUpToTheLastDigit) {
    struct Case {
        std::string payload;
        std::string digits;
    };
    // Letters before the last digit stay: "A12B34XY" gives "A12B34". What follows that digit is
    // cut off, and a text without a digit gives an empty result.
    const std::vector<Case> cases = {
        {"12345\x1B", "12345"}, {"12A", "12"}, {"A12B34XY", "A12B34"}, {"ABC", ""}, {"", ""},
        {"7\xB2\xB3", "7"},  // bytes above 0x7F are no digits
    };
    for (const auto& c : cases) EXPECT_EQ(ZelvoModel::digitsOf(c.payload), c.digits) << c.payload;
}

TEST(CommandDigitsTest, ControlBytesInTheNumberAreRefused) {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte in the second text, which is 1, 00, 2: the octal escape
    // takes three digits and leaves the 2 alone. The last text is written in two pieces because
    // the 5 would otherwise be read as part of the hex escape.
    for (const std::string& payload : {"12\r\n34"s, "1\0002"s,
                                       "\x1B"
                                       "5"s}) {
        try {
            ZelvoModel::digitsOf(payload);
            ADD_FAILURE() << "accepted";
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -1003);
        }
    }
    // The control bytes stand after the last digit here, so they are cut off and do not lead to a
    // refusal.
    EXPECT_EQ(ZelvoModel::digitsOf("12\r\nAB"), "12");  // what follows the number is dropped
}

}  // namespace

// ---- against the simulated PPEKK ----

constexpr unsigned char kSetVat = 0xBE;
constexpr unsigned char kLastReceipt = 0x93;

// Runs the same operations with the real device client against the simulator, so the checks are on
// commands as received and not on library calls.
class DeviceOpsSimTest : public model_test::ModelSimTest {
  protected:
    // Letter and rate of each VAT command the PPEKK received.
    std::vector<std::string> vatCommands() const {
        std::vector<std::string> out;
        for (const auto& c : sim.commands()) {
            // The letter and the rate are the second and third fields. A command with fewer fields
            // is left out, so the indexes stay in range.
            if (c.code == kSetVat && c.fields.size() >= 3) out.push_back(c.fields[1] + "=" + c.fields[2]);
        }
        return out;
    }
};

TEST_F(DeviceOpsSimTest, VatRatesReachThePpekkCut) {
    auto model = makeModel();
    model->setVatRates({20, 10, 0, 0, 81});
    EXPECT_EQ(vatCommands(), (std::vector<std::string>{"A=20", "B=10", "C=0", "D=0", "E=80"}));
    EXPECT_EQ(model->settings().vatRates, (zelvo::config::VatRates{20, 10, 0, 0, 80}));
}

// The PPEKK refuses the first letter for an open document until the guard has cancelled it twice.
TEST_F(DeviceOpsSimTest, InvalidStateIsLoggedOnceAndTheRatesAreSentAgain) {
    auto model = makeModel();
    sim.refuse(kSetVat, 52);
    int refused = 0;
    sim.onCommand([&](const ppekk::ReceivedCommand& c) {
        // Lifts the refusal as the second command arrives; that one is still refused, and the next
        // is accepted.
        if (c.code == kSetVat && ++refused == 2) sim.acceptBlocks(kSetVat);
    });
    model->setVatRates({23, 19, 5, 0, 0});
    // The first A is the model's call, the second the client's retry, and the third opens the
    // guard's rerun, which then goes on through the other letters.
    EXPECT_EQ(vatCommands(), (std::vector<std::string>{"A=23", "A=23", "A=23", "B=19", "C=5", "D=0", "E=0"}));
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{52});
    EXPECT_EQ(model->settings().vatRates, (zelvo::config::VatRates{23, 19, 5, 0, 0}));
}

TEST_F(DeviceOpsSimTest, RefusedRatesKeepTheSettings) {
    auto model = makeModel();
    sim.refuse(kSetVat, 150);
    EXPECT_THROW(model->setVatRates({23, 19, 5, 0, 0}), zelvo::core::EKasaSpecificError);
    // Code 150 is neither retried nor repaired, so a single command arrives, against three for the
    // invalid state above.
    EXPECT_EQ(vatCommands(), std::vector<std::string>{"A=23"});
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{150});
    EXPECT_EQ(model->settings().vatRates, (zelvo::config::VatRates{20, 10, 0, 0, 0}));
}

TEST_F(DeviceOpsSimTest, LastReceiptTextArrivesInWindows1250) {
    auto model = makeModel();
    // The bytes between "Ko" and the line break are in code page 852, as the device sends them;
    // the CR and LF pass through unchanged.
    sim.answer(kLastReceipt, "Ko\x9F\xE7\xA7\r\nSpolu 1.00");
    EXPECT_EQ(model->getLastReceiptText(), W1250("Kočšž\r\nSpolu 1.00").str());
}
