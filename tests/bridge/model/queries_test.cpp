// Query bills through the bill road against the simulated PPEKK: the bytes each query leaves in info.txt
// or Fm_sts.bin, the device commands it sends, the device-error answers and the test-mode switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FakeDeviceModel.h"
#include "ModelTestSupport.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/BusinessEntities.h"
#include "bridge/model/SummaryJson.h"

using zelvo::core::SaleSummary;

using zelvo::bill::BillCommand;
using zelvo::bill::BufferBillLoader;
using zelvo::bill::parseBill;
using zelvo::bill::ParsedBill;

namespace Json = zelvo::core::Json;

namespace {

using zelvo::model::Bill;
using zelvo::model::ZelvoModel;

const std::string ESC = "\x1B";
// Namespace-scope objects of one file are initialised in the order they are defined, so ESC has to
// stay above END, which is built from it.
const std::string END = ESC + "e";

// One model runs over the simulated device for a whole test. runBill sends a bill through intake
// and worker, and the helpers below then read what it left: the answer file, the device commands
// after mark, and the log. Tests that loop over cases share this model, so each loop has to undo
// whatever its cases change.
class QueryTest : public model_test::ModelSimTest {
  protected:
    // The settings are filled in before the model is made, so that it starts with test mode off
    // and an empty identity header. Listening is switched on last, once there is a model to take
    // bills.
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        settings.identHeader.clear();
        model = makeModel();
        model->setListening(true);
    }
    void TearDown() override {
        // The model goes before the base fixture is torn down, so that it is gone while the things
        // it was built over still stand.
        model.reset();
        ModelSimTest::TearDown();
    }
    // Hands the bill to the model as a listener would and waits for the worker; the device log then
    // holds this bill's commands only.
    void runBill(const std::string& text) {
        // Taken before the bill is handed over, so that deviceCommands() starts at the first
        // command this bill causes.
        mark = sim.commands().size();
        model->onBill(std::make_unique<BufferBillLoader>(std::string(text)));
        // The bill is worked on another thread. Without this wait the checks would read the answer
        // file and the command log while they are still being written.
        model->joinWorker();
        model->setListening(true);
    }
    std::string infoPath() const { return file("info") + "/info.txt"; }
    std::string statusPath() const { return file("info") + "/Fm_sts.bin"; }
    std::string statusFile() const { return model_test::readFile(statusPath()); }
    // Commands the bill sent besides the variable reads of the worker's connection test.
    std::vector<ppekk::ReceivedCommand> deviceCommands() const {
        std::vector<ppekk::ReceivedCommand> out;
        const auto all = sim.commands();
        // mark is an index into the simulator's command log. It holds for the latest runBill, and
        // if the log has become shorter than mark the loop simply returns nothing.
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].code != 0x92) out.push_back(all[i]);
        return out;
    }
    // Refusals and answers gone; a ready PPEKK with a CHDU again.
    void resetDevice() {
        // Clearing comes first and the variables after it, so these values stand whatever the
        // clearing drops. In F11 the fifth value after the name is the state, 4 here against 1 in
        // the state 1 case. In F92 the fourth value is 1 for a connected printer and 0 for a
        // disconnected one.
        sim.clear();
        sim.variable("F11", "F11;1;2;3;4;4;6;115");
        sim.variable("B11", "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
        sim.variable("F92", "F92;1;0;0;1;0;0");
    }
    std::vector<std::pair<std::int16_t, std::string>> logLines() const { return log.lines(); }

    std::unique_ptr<ZelvoModel> model;
    std::size_t mark = 0;
};

// Each query's answer file, byte for byte. Every case starts from an empty info folder.
TEST_F(QueryTest, EachQueryLeavesItsAnswerFile) {
    struct Case {
        const char* name;
        // A null function means that the case runs on the device just as resetDevice() or SetUp
        // left it.
        std::function<void(ppekk::Sim&)> device;
        std::string bill;
        bool fmStatus;  // Fm_sts.bin, else info.txt
        std::string expected;
    };
    // The status answers carry a decimal word on the second line: 1 with the printer connected,
    // 4097 (hex 1001) when it is disconnected or F92 cannot be read. The offline count is padded
    // to five characters, so 7 gives 00007 while 123456 is kept whole. An eight-digit certificate
    // date is turned round, 31122026 to 20261231, and one with dots passes unchanged.
    const std::vector<Case> cases = {
        {"version", nullptr, ESC + "!v" + END, true, "1220"},
        {"printer connected", nullptr, ESC + "\x11" + END, false, "9999\r\n1"},
        {"printer disconnected", [](ppekk::Sim& s) { s.variable("F92", "F92;1;0;0;0;0;0"); },
         ESC + "\x11" + END, false, "9999\r\n4097"},
        {"status read fails", [](ppekk::Sim& s) { s.variable("F92", "F92;x"); }, ESC + "\x11" + END, false,
         "9999\r\n4097"},
        {"device type", nullptr, ESC + "i" + END, false, "LM710090"},
        {"vat rates",
         [](ppekk::Sim& s) {
             // Each rate takes a line of its own with at least two digits: 20 and 10 stay as they
             // are, and 0 is written as 00.
             s.variable("121", "121;20");
             s.variable("122", "122;10");
             s.variable("123", "123;0");
             s.variable("124", "124;0");
             s.variable("125", "125;0");
         },
         ESC + "!d" + END, true, "20\r\n10\r\n00\r\n00\r\n00\r\n"},
        {"three-digit vat rate",
         [](ppekk::Sim& s) {
             s.variable("121", "121;23");
             s.variable("122", "122;19");
             s.variable("123", "123;5");
             s.variable("124", "124;0");
             // Two digits are a minimum width and not a limit: 5 becomes 05, but 100 keeps its
             // three digits.
             s.variable("125", "125;100");
         },
         ESC + "!d" + END, true, "23\r\n19\r\n05\r\n00\r\n100\r\n"},
        {"offline receipts", [](ppekk::Sim& s) { s.variable("B21", "B21;7"); }, ESC + "!O" + END, true,
         "00007"},
        {"many offline receipts", [](ppekk::Sim& s) { s.variable("B21", "B21;123456"); }, ESC + "!O" + END,
         true, "123456"},
        // Zeros fill the field's left side, ahead of a sign.
        {"negative offline count", [](ppekk::Sim& s) { s.variable("B21", "B21;-3"); }, ESC + "!O" + END, true,
         "000-3"},
        {"certificate end", [](ppekk::Sim& s) { s.variable("B31", "B31;31122026"); }, ESC + "!c" + END, true,
         "20261231"},
        {"certificate end of another form", [](ppekk::Sim& s) { s.variable("B31", "B31;31.12.2026"); },
         ESC + "!c" + END, true, "31.12.2026"},
        {"cash register code",
         [](ppekk::Sim& s) { s.variable("E31", "E31;CHDU-9;12345678;2020202020;88812345678901;SK20"); },
         ESC + "!D" + END, true, "88812345678901"},
        {"cash register code missing", [](ppekk::Sim& s) { s.variable("E31", "E31;CHDU-9;12345678"); },
         ESC + "!D" + END, true, ""},
        {"not supported", nullptr, ESC + "!C" + END, true, "NOT SUPPORTED"},
        {"unknown letter", nullptr, ESC + "!x" + END, true, ""},
        {"no letter", nullptr, ESC + "!" + END, true, ""},
        {"test mode off", nullptr, ESC + "!T" + END, true, "0"},
        {"last receipt", [](ppekk::Sim& s) { s.answer(0x93, "PARAGON 42\r\nSPOLU 1.00\r\n"); },
         ESC + "Q" + END, true, "PARAGON 42\r\nSPOLU 1.00\r\n"},
        {"journal of a receipt", [](ppekk::Sim& s) { s.answer(0x99, "ZURNAL 42\r\n"); },
         ESC + "q00042\r\n" + END, true, "ZURNAL 42\r\n"},
        {"journal copy printed", nullptr, ESC + "C00042\r\n" + END, true, "TRUE"},
        {"journal copy refused", [](ppekk::Sim& s) { s.refuse(0x59, 3); }, ESC + "C00042\r\n" + END, true,
         "FALSE"},
        {"offline receipt", [](ppekk::Sim& s) { s.answer(0xAF, "A;B;null\r\n"); }, ESC + "U00042" + END, true,
         "OFFLINE"},
        {"offline receipt nu", [](ppekk::Sim& s) { s.answer(0xAF, "A;B;nu\r\n"); }, ESC + "U00042" + END,
         true, "OFFLINE"},
        {"receipt identifier", [](ppekk::Sim& s) { s.answer(0xAF, "A;B;C7\r\n"); }, ESC + "U00042" + END,
         true, "C7"},
        {"identifier after a separator", [](ppekk::Sim& s) { s.answer(0xAF, "A;B;\r\n"); },
         ESC + "U00042" + END, true, ""},
        {"test mode switched", nullptr, ESC + "+T1" + END, true, "FALSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that does not exist is no error here, so the first case needs no special
        // treatment.
        std::filesystem::remove(infoPath());
        std::filesystem::remove(statusPath());
        // Calling an empty std::function would throw std::bad_function_call, hence the test before
        // the call.
        if (c.device) c.device(sim);
        runBill(c.bill);
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(uiErrors().empty()) << uiErrors().front();
        const std::string path = c.fmStatus ? statusPath() : infoPath();
        // Existence is asserted apart from the content because several cases expect an empty
        // answer, which means a file of zero bytes and not a missing one.
        ASSERT_TRUE(model_test::exists(path));
        EXPECT_EQ(model_test::readFile(path), c.expected);
        // The other answer file stays as it was: absent.
        EXPECT_FALSE(model_test::exists(c.fmStatus ? infoPath() : statusPath()));
        // The test-mode case switches the mode on in this shared model. Putting it back keeps the
        // cases independent of their order, as the "test mode off" case expects 0.
        model->settings().testMode = false;
        resetDevice();
    }
}

TEST_F(QueryTest, ReceiptQueriesSendTheBillsNumber) {
    struct Case {
        std::string bill;
        unsigned char code;
        // An empty list means that the fields are not compared. A list holding one empty string is
        // a real expectation: the command carries one field with nothing in it.
        std::vector<std::string> fields;
    };
    // A bare C still goes out, with an empty number. For U the number is cut to what is accepted:
    // R12/34x loses its x, and the thirteen digits 1234567890123 are cut to the first eleven,
    // 12345678901, which is also what the eleven-digit bill sends.
    const std::vector<Case> cases = {
        {ESC + "q00042\r\n" + END, 0x99, {}},
        {ESC + "C00042\r\n" + END, 0x59, {"00042"}},
        {ESC + "C" + END, 0x59, {""}},
        {ESC + "UR12/34x" + END, 0xAF, {"4", "R12/34"}},
        {ESC + "U1234567890123" + END, 0xAF, {"4", "12345678901"}},
        {ESC + "U12345678901" + END, 0xAF, {"4", "12345678901"}},
    };
    // Set once for the whole loop, which does not reset the device between cases. Without these
    // answers the journal and identifier reads would have no text to return.
    sim.answer(0x99, "ZURNAL\r\n");
    sim.answer(0xAF, "A;B;C7\r\n");
    for (const Case& c : cases) {
        // Drops the leading ESC, a control character, from the trace text.
        SCOPED_TRACE(c.bill.substr(1));
        runBill(c.bill);
        const auto commands = deviceCommands();
        // Fatal on purpose, since the lines below index the first command. It also proves that a
        // query costs one command besides the variable reads.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].code, c.code);
        if (!c.fields.empty()) {
            EXPECT_EQ(commands[0].fields, c.fields);
        }
        // The 0x99 case leaves its fields unchecked, so the number is looked for in the raw frame
        // instead.
        if (c.code == 0x99) {
            EXPECT_NE(commands[0].frame.find("00042"), std::string::npos);
        }
    }
}

TEST_F(QueryTest, DeviceAnswerErrorIsLoggedTwiceAndGivesTheEmptyAnswer) {
    struct Case {
        const char* name;
        std::function<void(ppekk::Sim&)> device;
        std::string bill;
        std::string expected;
        // Lines added by this case alone, because the log keeps growing through the loop.
        std::size_t logLines;
    };
    // The journal copy answers in words, so its refusal leaves FALSE where the others leave an
    // empty file.
    const std::vector<Case> cases = {
        {"last receipt", [](ppekk::Sim& s) { s.refuse(0x93, 3); }, ESC + "Q" + END, "", 2},
        {"journal", [](ppekk::Sim& s) { s.refuse(0x99, 3); }, ESC + "q42" + END, "", 2},
        {"journal copy", [](ppekk::Sim& s) { s.refuse(0x59, 3); }, ESC + "C42" + END, "FALSE", 2},
        {"identifier", [](ppekk::Sim& s) { s.refuse(0xAF, 3); }, ESC + "U42" + END, "", 2},
        // PPEK state 1: nothing to repair, so the state error is logged by both handlers.
        {"identifier in state 1",
         [](ppekk::Sim& s) {
             // The fifth value after the name is set to 1, the state that the refusal with 52 is
             // then judged against.
             s.variable("F11", "F11;1;2;3;4;1;6;115");
             s.refuse(0xAF, 52);
         },
         ESC + "U42" + END, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = logLines().size();
        c.device(sim);
        runBill(c.bill);
        EXPECT_TRUE(uiErrors().empty());
        EXPECT_EQ(statusFile(), c.expected);
        const auto lines = logLines();
        // Fatal on purpose, because the next lines read the entries at before and before + 1.
        // Those two must agree in code and text, and the code must be positive, unlike the
        // negative codes of the file errors further down.
        ASSERT_EQ(lines.size() - before, c.logLines);
        EXPECT_EQ(lines[before].first, lines[before + 1].first);
        EXPECT_EQ(lines[before].second, lines[before + 1].second);
        EXPECT_GT(lines[before].first, 0);
        resetDevice();
    }
}

// A PPEKK that answers its link but cannot give the value (no such variable, a value that is no
// number, a refused read): the point of sale gets the empty answer (an empty Fm_sts.bin, a NAK over
// TCP), and intake stays open: the link itself is fine, so nothing is to be reconnected.
TEST_F(QueryTest, ValueTheLinkCannotGiveIsAnsweredEmptyAndKeepsIntakeOpen) {
    struct Case {
        const char* name;
        std::function<void(ppekk::Sim&)> device;
        std::string bill;
        const char* logged;  // what the log names
    };
    // The ways of having no value differ: an empty variable, a value that is text, a refused read,
    // and a reply holding the name with nothing after it. The log has to name the variable, or the
    // bad value itself in the case of 'x'.
    const std::vector<Case> cases = {
        {"vat rates missing", [](ppekk::Sim& s) { s.variable("121", ""); }, ESC + "!d" + END, "121"},
        {"vat rate not a number", [](ppekk::Sim& s) { s.variable("121", "121;x"); }, ESC + "!d" + END, "'x'"},
        {"offline count missing", [](ppekk::Sim& s) { s.variable("B21", ""); }, ESC + "!O" + END, "B21"},
        {"offline count refused", [](ppekk::Sim& s) { s.refuseVariable("B21", 3); }, ESC + "!O" + END, "B21"},
        {"certificate end missing", [](ppekk::Sim& s) { s.variable("B31", "B31"); }, ESC + "!c" + END, "B31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the file of the case before, so that the empty file found below is this
        // query's own.
        std::filesystem::remove(statusPath());
        c.device(sim);
        runBill(c.bill);
        EXPECT_TRUE(uiErrors().empty()) << uiErrors().front();
        ASSERT_TRUE(model_test::exists(statusPath()));
        EXPECT_EQ(statusFile(), "");
        EXPECT_TRUE(model->isAccepting());
        EXPECT_NE(logLines().back().second.find(c.logged), std::string::npos) << logLines().back().second;

        // The same query is asked again directly and framed as a reply for TCP. There an empty
        // answer becomes the single byte hex 15, the NAK, instead of an empty file. The device is
        // reset only afterwards, because the fault has to hold for both ways of asking.
        Bill query;
        query.parsed = parseBill(c.bill, model->getPrinterSequences());
        EXPECT_EQ(ZelvoModel::frameAnswer(model->answerQuery(query)), "\x15");
        resetDevice();
    }
}

TEST_F(QueryTest, PpekkThatCannotBeStartedLeavesTheStatusQueryUnanswered) {
    // The bill road checks the link before a query, so only a link lost in between gets here.
    Bill bill;
    // The bill is put together by hand and given straight to answerQuery, which skips intake and
    // its link check. The command is enough for this query, so no other part of the parsed bill is
    // filled in.
    bill.parsed = std::make_unique<ParsedBill>();
    bill.parsed->billCommand = BillCommand(ESC + "\x11");
    disconnect();
    // The failure must reach the caller as an exception. An empty answer would be taken for a
    // reply and written out as a status word of 0.
    EXPECT_THROW(model->answerQuery(bill), zelvo::core::BatError);
    EXPECT_FALSE(model_test::exists(infoPath()));
}

TEST_F(QueryTest, StatusWordFromTheThirdAndFourthByte) {
    // The lengths are spelled out because some answers contain zero bytes, where a plain literal
    // would end early. Hex 10 and 01 give 16 * 256 + 1 = 4097, and FF FF gives 65535. A word of
    // zero is written as 1, while 0 stands for an answer of fewer than five bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("FS\x10\x01\xAA", 5), "9999\r\n4097"},
        {std::string("FS\x00\x01\xAA", 5), "9999\r\n1"},
        {std::string("FS\x00\x00\xAA", 5), "9999\r\n1"},
        {std::string("FS\xFF\xFF\xAA", 5), "9999\r\n65535"},
        {std::string("FS\x10\x01", 4), "9999\r\n0"},
        {"", "9999\r\n0"},
    };
    for (const auto& [answer, expected] : cases) {
        model->writeStatusWordAnswer(answer);
        EXPECT_EQ(model_test::readFile(infoPath()), expected);
    }
}

// The NAK counts as false only when it is the whole answer: hex 15 alone gives FALSE, but the same
// byte followed by x gives TRUE.
TEST_F(QueryTest, BooleanAnswerIsFalseOnlyForNothingOrNak) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TRUE", "TRUE"}, {"", "FALSE"}, {"\x15", "FALSE"}, {"\x15x", "TRUE"}};
    for (const auto& [answer, expected] : cases) {
        model->writeBooleanAnswer(answer);
        EXPECT_EQ(statusFile(), expected);
    }
}

TEST_F(QueryTest, RawAnswerKeepsEveryByte) {
    // The length of 6 keeps the zero byte and all that follows it: A, zero, B, CR, LF and E1. Any
    // text conversion or stop at a zero byte on the way to the file would show in the comparison.
    const std::string answer("A\0B\r\n\xE1", 6);
    model->writeQueryAnswer(BillCommand(ESC + "!R"), answer);
    EXPECT_EQ(statusFile(), answer);
}

TEST_F(QueryTest, AnswerFileThatCannotBeWrittenFailsTheBill) {
    struct Case {
        std::string bill;
        std::int16_t code;
        std::string name;
    };
    const std::vector<Case> cases = {
        {ESC + "!v" + END, -1108, "Fm_sts.bin"},
        {ESC + "C42" + END, -1108, "Fm_sts.bin"},
        {ESC + "i" + END, -1106, "info.txt"},
        {ESC + "\x11" + END, -1106, "info.txt"},
    };
    // Points the answers at a folder that was not created, so opening either file fails. It is set
    // once and holds for every case in the loop.
    model->settings().pathsConfig.infoPath = file("missing");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bill.substr(1));
        runBill(c.bill);
        const auto errors = uiErrors();
        // Fatal on purpose, since back() on an empty list is undefined. The last entry is compared
        // because the list may still hold errors of earlier bills.
        ASSERT_FALSE(errors.empty());
        // The message names the file in two ways, by a label and by its path: info.txt goes with
        // the label Info and code -1106, Fm_sts.bin with FmSts and code -1108.
        EXPECT_EQ(errors.back(), "error " + std::to_string(c.code) + " " +
                                     (c.name == "info.txt" ? "Info" : "FmSts") + " file: '" +
                                     file("missing") + "/" + c.name + "' is not accessible");
    }
}

TEST_F(QueryTest, QueriesWithoutAnAnswerTouchNoFileAndNoDevice) {
    for (const std::string& bill : {ESC + "g" + END, ESC + "L" + END, ESC + "XM" + END, ESC + ">" + END}) {
        SCOPED_TRACE(bill.substr(1, 2));
        runBill(bill);
        EXPECT_TRUE(uiErrors().empty());
        EXPECT_TRUE(deviceCommands().empty());
        // An empty folder rules out both answer files at once, as well as any other file a query
        // might leave there.
        EXPECT_TRUE(std::filesystem::is_empty(file("info")));
    }
}

// The document query answers a record the PPEKK gave without asking it again. A record that names no
// document (nothing read since the start) is no answer: its zeros would tell the point of sale "not
// registered" about a receipt the last run may have left registered, so the PPEKK is asked, and while it
// cannot tell, the answer is "not known yet".
TEST_F(QueryTest, StatusRecordQueryAnswersTheCachedRecordOfADocumentOnly) {
    const std::string number = "12345600042";
    struct Case {
        const char* name;
        bool recordRead;  // the last document read before the query
        bool refused;     // the PPEKK refuses the document number's read at the query
        const char* code;
        bool asks;
    };
    const Case cases[] = {
        // The start's status read names no uid: it is no document's record.
        {"a status read without a bill", true, true, "-1015", true},
        {"nothing read since the start", false, false, "1", true},
        {"nothing read since the start and the PPEKK refusing", false, true, "-1015", true},
    };
    // Counts the E21 reads so far. Comparing the count before and after the query shows whether
    // the query went to the device or answered from what the model holds.
    const auto e21Reads = [&] {
        const auto names = variablesRead();
        return std::count(names.begin(), names.end(), "E21");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What was read earlier is kept in the model, so each case needs a new one. The variables
        // are set before it is made, so that its first reads already find them.
        model.reset();
        resetDevice();
        sim.variable("E21", "E21;1;" + number);
        sim.variable("B41", "B41;" + number + ";O-1A2B;OKP-XYZ;-;;TX-9");
        model = makeModel();
        model->setListening(true);
        if (c.recordRead) model->getFullInfo(true);
        // The refusal comes after the optional status read, so that read still succeeds and only
        // the query meets the fault. The count of reads is taken later still, which keeps the
        // status read out of it.
        if (c.refused) sim.refuseVariable("E21", 10);
        const auto readsBefore = e21Reads();
        runBill(ESC + "I" + END);
        const std::string info = model_test::readFile(infoPath());
        // The code is the first line of info.txt, so the text is cut at the first CR. The whole
        // file is shown if the comparison fails.
        EXPECT_EQ(info.substr(0, info.find('\r')), c.code) << info;
        if (std::string(c.code) == "1") {
            EXPECT_NE(info.find(number), std::string::npos) << info;
        }
        EXPECT_EQ(e21Reads() > readsBefore, c.asks);
        // Variable reads are left out of deviceCommands(), so this says that the query did nothing
        // on the device beyond reading.
        EXPECT_TRUE(deviceCommands().empty());
    }
}

TEST_F(QueryTest, TestModeSwitchesInMemoryOnly) {
    const std::string ini = "[GENERAL]\r\ntestMode=0\r\n";
    model_test::writeFile(file("exe/config.ini"), ini);
    // A real storage is attached, holding testMode=0, so that a switch that saved its setting
    // would change this file and be caught by the comparison at the end.
    model->settings().storage = std::make_shared<zelvo::config::FileConfigStorage>(file("exe/config.ini"));
    struct Step {
        std::string payload;
        bool mode;
    };
    // The steps build on each other, starting from off. Only the exact texts T1 and T0 switch: T2,
    // a lower-case t0, T0 with a line end, an empty text and T1 with a trailing space all leave
    // the mode as the step before left it.
    const std::vector<Step> steps = {{"T1", true},  {"T2", true}, {"t0", true},   {"T0\r\n", true},
                                     {"T0", false}, {"", false},  {"T1 ", false}, {"T1", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.payload);
        runBill(ESC + "+" + step.payload + END);
        // The switch answers FALSE whether or not it changed anything, so the mode has to be read
        // back through isTestMode() and the !T query.
        EXPECT_EQ(statusFile(), "FALSE");
        EXPECT_EQ(model->isTestMode(), step.mode);
        runBill(ESC + "!T" + END);
        EXPECT_EQ(statusFile(), step.mode ? "1" : "0");
    }
    EXPECT_EQ(model_test::readFile(file("exe/config.ini")), ini);
}

TEST_F(QueryTest, IdentityHeaderAnswersAsStored) {
    model->settings().identHeader = "FIRMA s.r.o.\r\nICO 12345678\r\n";
    runBill(ESC + "!h" + END);
    EXPECT_EQ(statusFile(), model->settings().identHeader);
}

}  // namespace

namespace {

TEST_F(QueryTest, SalesSummaryQueryAnswersTheSummaryOfTheChduInUse) {
    model->openSalesDatabase();
    ASSERT_TRUE(model->hasSalesDatabase());
    // The expected text comes from the same conversion that the model's summary should match, for
    // a summary with no sales in it.
    const std::string empty = Json::toString(zelvo::model::summaryToJson(SaleSummary{}));
    struct Case {
        std::string e31;
        std::string expected;
    };
    // A real CHDU name in E31 gives the empty summary, since nothing was sold in this test. The
    // word null in its place means that there is no CHDU to sum up, and the answer is empty.
    const std::vector<Case> cases = {{"E31;CHDU-9;1;2;3;4", empty}, {"E31;null;1;2;3;4", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e31);
        sim.variable("E31", c.e31);
        runBill(ESC + "!R" + END);
        EXPECT_TRUE(uiErrors().empty());
        EXPECT_EQ(statusFile(), c.expected);
    }
    // Pins the start of the text as a literal of 16 characters, so that the comparison above does
    // not rest on the conversion alone.
    EXPECT_EQ(empty.substr(0, 16), "{\"activities\":[]");
}

}  // namespace

namespace {

// The ESC U and ESC DC1 branches against the scripted stand-in of KovlinkDLL, which can fail a call
// once and then let it pass.
class QueryLadderTest : public model_test::DeviceOpsTest {
  protected:
    // Returns the answer instead of writing it to a file, and runs on the test's own thread, so
    // that exceptions reach the test directly.
    std::string ask(const std::string& bill) {
        Bill query;
        query.parsed = parseBill(bill, model->getPrinterSequences());
        return model->answerQuery(query);
    }
    std::size_t countCalls(const std::vector<std::string>& calls, const std::string& name) {
        std::size_t n = 0;
        // The name must stand at the very start of the call and be followed by a bracket, so a
        // longer function name beginning with the same letters is not counted.
        for (const auto& call : calls) n += call.rfind(name + "(", 0) == 0;
        return n;
    }
};

TEST_F(QueryLadderTest, ReceiptIdentifierIsReadOnceMoreAfterARepairedState) {
    fake->answer = "A;B;C7";
    struct Case {
        const char* name;
        const char* f11;
        // The results of successive reads, in order. Zero lets the read pass, and the identifier
        // is then the third part of the answer, C7.
        std::vector<int> codes;
        std::string answer;
        std::size_t reads, cancels, logLines;
    };
    // In state 3 the first read gets 52 and the client cancels the document, the second gets 52
    // and the branch cancels, and the third passes: three reads, two cancels, one log line. State
    // 1 and refusal 7 are not repaired, so one read is logged twice and the answer is empty.
    const std::vector<Case> cases = {
        // The device client repairs once itself; the branch repairs the second refusal and reads again.
        {"state 3", "F11;1;2;3;4;3;6;PPEKK", {52, 52, 0}, "C7", 3, 2, 1},
        {"state 1", "F11;1;2;3;4;1;6;PPEKK", {52}, "", 1, 0, 2},
        {"other refusal", "F11;1;2;3;4;4;6;PPEKK", {7}, "", 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->setVariable("F11", c.f11);
        fake->script("getParagonIDs", c.codes);
        const std::size_t before = log.lines().size();
        EXPECT_EQ(ask(ESC + "U00042"), c.answer);
        // The expected counts are those of one case, so the calls are fetched once here and both
        // counts are taken from that one list.
        const auto calls = deviceCalls();
        EXPECT_EQ(countCalls(calls, "getParagonIDs"), c.reads);
        EXPECT_EQ(countCalls(calls, "destroyParagon"), c.cancels);
        EXPECT_EQ(log.lines().size() - before, c.logLines);
    }
}

TEST_F(QueryLadderTest, PpekkThatCannotBeStartedLeavesTheIdentifierQueryLogged) {
    disconnect();
    // With the link closed and the opening failing, the query cannot reach its read. The exception
    // goes to the caller after one log line with code 999, not the two lines of a refused read.
    fake->script("openFM", {-1});
    const std::size_t before = log.lines().size();
    EXPECT_THROW(ask(ESC + "U00042"), zelvo::core::BatError);
    ASSERT_EQ(log.lines().size(), before + 1);
    EXPECT_EQ(log.lines().back().first, 999);
}

TEST_F(QueryLadderTest, LinkThatFailsToOpenGivesStatusWordZero) {
    disconnect();
    // Two failures are scripted, so a second attempt to open fails as well. With this code the
    // status query returns an empty answer instead of throwing, as the opening that fails with -1
    // does for the identifier query.
    fake->script("openFM", {-10201, -10201});
    const std::string answer = ask(ESC + "\x11");
    EXPECT_EQ(answer, "");
    // Writing is a step apart from asking. The empty answer is too short to hold a status word, so
    // the file gets 0 on its second line.
    model->writeQueryAnswer(BillCommand(ESC + "\x11"), answer);
    EXPECT_EQ(model_test::readFile(file("info") + "/info.txt"), "9999\r\n0");
}

}  // namespace
