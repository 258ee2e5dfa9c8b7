// The frames a document sends to the PPEKK: each read it needs goes out once, but for the state read
// that the text printing makes afresh before every fiscal line. The counts are exact, so that a read
// repeated anew fails here.
#include <map>
#include <string>
#include <vector>

#include "ModelTestSupport.h"

using zelvo::bill::BufferBillLoader;

namespace {

using Reads = std::map<std::string, int>;

const std::string ESC = "\x1B";

// Two goods and a reverse-charge service, paid in cash with change, one line after the total.
const std::string kReceipt = ESC + "b^DChlieb^k^J1,20^k^Q2^k^Mks^k\r\n" + ESC + "1NNN 2,40\r\n" +
                             "^DMlieko^k^J0,89^k^Q1^k^Ml^k\r\n" + ESC + "2NNN 0,89\r\n" +
                             "^DOprava^k^J5^k^Q1^k^Mh^k\r\n" + ESC + "3NNP 5,00\r\n" + ESC + "k 8,29\r\n" +
                             ESC + "P1 10,00\r\n" + ESC + "P1 -1,71\r\n" + "Dovidenia\r\n" + ESC + "e";
const std::string kTextSlip = ESC + "nKontrola pokladne\r\nPokladnik 1\r\n" + ESC + "e";
const std::string kClosing = ESC + "d" + ESC + "e";

class FrameCountTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        settings.saveToJournal = true;
        settings.billCopy = false;
        settings.outWidth = 40;
        sim.clear();
        sim.readyForReceipts();
        sim.answer(0x93, "PARAGON 42\r\n");
        model = makeModel();
        model->openSalesDatabase();
        ASSERT_TRUE(model->hasSalesDatabase());
    }
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    void run(const std::string& bill) {
        model->setListening(true);
        model->onBill(std::make_unique<BufferBillLoader>(std::string(bill)));
        model->joinWorker();
    }
    std::string infoCode() const { return infoText().substr(0, infoText().find('\r')); }

    std::unique_ptr<zelvo::model::ZelvoModel> model;
};

TEST_F(FrameCountTest, EachDocumentReadsWhatItNeedsOnce) {
    struct Case {
        const char* name;
        const std::string& bill;
        std::size_t frames;  // every frame the PPEKK received for the bill
        Reads reads;         // variable reads by variable
    };
    // F11 is the state: once by the bill's connection test, then once before every fiscal text line.
    // B41 is read before the receipt (the okp its sale carries) and after it (its status record).
    const Case cases[] = {
        {"receipt", kReceipt, 24, {{"F11", 5}, {"B11", 1}, {"B41", 2}, {"151", 1}, {"E31", 1}, {"E21", 1}}},
        {"text slip", kTextSlip, 10, {{"F11", 3}, {"B11", 1}, {"B41", 1}}},
        {"daily closing", kClosing, 54, {{"F11", 24}, {"B11", 1}, {"E31", 1}, {"B41", 1}}},
    };
    // A sale before them warms the tender names and gives the closing a day to close.
    run(kReceipt);
    ASSERT_EQ(infoCode(), "1") << lastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.forgetReceived();
        run(c.bill);
        ASSERT_EQ(infoCode(), "1") << lastError();
        Reads reads;
        for (const std::string& name : variablesRead()) ++reads[name];
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(sim.commands().size(), c.frames);
    }
}

// A receipt after one left pending (its outcome not read): the settlement's look at the last document,
// which counts the earlier sale, is the receipt's look before it. A document the settlement has to drop
// first makes the receipt look again.
TEST_F(FrameCountTest, ReceiptAfterAPendingSaleLooksAtTheLastDocumentOnceBeforeIt) {
    constexpr unsigned char kRefused = 10;
    struct Case {
        const char* name;
        bool leftOpen;  // the earlier receipt's document stays open in the PPEKK, dropped by the settlement
        int b41;        // reads of the last document by the second receipt
    };
    const Case cases[] = {{"registered", false, 2}, {"left open", true, 3}};
    // Each receipt of other bytes: the same bytes would be answered from the earlier sale.
    int receipts = 0;
    const auto another = [&] {
        std::string bill = kReceipt;
        bill.replace(bill.find("Dovidenia"), 9, "Dovidenia " + std::to_string(++receipts));
        return bill;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        if (c.leftOpen) {
            // The link lost at the end before the PPEKK took it, the cancel and the repair refused: the
            // document stays open, its sale pending.
            sim.loseAnswer(0x22, false, 2);
            sim.refuse(0x2B, kRefused);
            sim.refuse(0x95, kRefused);
        } else {
            sim.refuseVariable("E21", kRefused);  // the final status cannot be read
        }
        run(another());
        if (!c.leftOpen) {
            ASSERT_EQ(infoCode(), "-1015") << lastError();
        }
        ASSERT_EQ(sim.documentOpen(), c.leftOpen);
        sim.clearFaults();
        connect();
        sim.forgetReceived();
        run(another());
        ASSERT_EQ(infoCode(), "1") << lastError();
        const auto names = variablesRead();
        EXPECT_EQ(std::count(names.begin(), names.end(), "B41"), c.b41);
    }
}

// The sale record's VAT-payer read serves the receipt's item letters: a non-payer's items go out as 'C'
// and a payer's by their rate, however many items the receipt holds.
TEST_F(FrameCountTest, VatPayerFlagReadOnceDecidesEveryItemsLetter) {
    struct Case {
        const char* name;
        const char* field3;  // 1: not a VAT payer
        std::vector<std::string> letters;
    };
    const Case cases[] = {
        {"payer", "0", {"A", "B", "C"}},
        {"not a payer", "1", {"C", "C", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.variable("151", std::string("151;0;0;") + c.field3);
        sim.forgetReceived();
        run(kReceipt);
        ASSERT_EQ(infoCode(), "1") << lastError();
        std::vector<std::string> letters;
        for (const auto& command : sim.commands())
            if (command.code == 0x24 && command.fields.size() > 3) letters.push_back(command.fields[3]);
        EXPECT_EQ(letters, c.letters);
        const auto names = variablesRead();
        EXPECT_EQ(std::count(names.begin(), names.end(), "151"), 1);
    }
}

}  // namespace
