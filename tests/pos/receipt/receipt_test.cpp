// The sales screen's print against the scripted bridge peer on a fake clock: the receipt text byte for
// byte and as the bridge's parser reads it, the hand-over's waits and refusals, and how the bridge's
// answer tells a registered receipt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/Cp1250Literal.h"
#include "tests/pos/receipt/ReceiptFixture.h"

using pos::forms::receipt_as_read;
using pos::forms::SalesGrid;

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::kTenderCount;

using zelvo::bill::BillKind;
using zelvo::bill::Tenders;

using namespace pos;
using bridge_peer::Reply;
using std::chrono::milliseconds;

namespace {

const std::string E = kEsc;
// The document query as the peer receives it. NoNewDocumentLeavesTheDocumentOpen counts the
// commands equal to this text to see how often the screen asked.
const std::string kInfoQuery = E + "I" + E + "e";

// The receipt text of the bread row without its closing ^N, because a discount line follows inside
// the same row and the ^N comes after that. Price, quantity and amount are padded on the left to
// 6, 7 and 9 characters.
std::string chlieb() { return "^DChlieb^k\r\n^J  1.20^k ^Q   2.00^k ^M ks^k  " + E + "1NNN     2.40 EUR"; }
// The end of a receipt: the total line, one line per tender and the closing escape. Each tender
// string begins with the tender's number, directly followed by the amount padded to 12 characters.
std::string tail(const std::string& total, const std::vector<std::string>& tenders) {
    std::string text = E + "k" + total + " EUR\r\n";
    for (const auto& t : tenders) text += E + "P" + t + "\r\n";
    return text + E + "e";
}

// One document with the text it must print as and what the bridge's parser must find in it. In
// expected, <UID> stands for the uid of the receipt before, which is known only when the case
// runs.
struct TextCase {
    const char* name;
    std::vector<DocRow> rows;
    // Runs after the rows are added and before the print, so it may change the view, the settings
    // and the screen's hooks for its case.
    std::function<void()> setup;
    std::string expected;
    std::vector<double> prices;  // of the items the bridge reads
    double total;
    Tenders tenders;
};

TEST_F(ReceiptTest, TextsAreExactAndTheBridgeReadsThemAsTheRows) {
    const DocRow bread{"Chlieb", 1.20, 2, 0, 240};
    const std::vector<TextCase> cases = {
        {"one row",
         {bread},
         [] {},
         E + "b^t" + chlieb() + "^N\r\n" + tail("        2.40", {"1        2.40"}),
         {2.40},
         2.40,
         {{1, 2.40}}},
        {"a row discount",
         {{"Chlieb", 1.20, 2, 0, 216, false, "ks", 24, 10}},
         [] {},
         E + "b^t" + chlieb() + "\r\n" + W1250("^DZľava 10%^k ^Q1^k ^M x^k ").str() + E +
             "4BNN  -0.24 EUR^N\r\n" + tail("        2.16", {"1        2.16"}),
         {2.40, -0.24},
         2.16,
         {{1, 2.16}}},
        {"returned goods and packaging",
         {{"Vratka", 1.20, -1, 1, -120}, {"Flasa", 0.10, -1, 0, -10, true}},
         [] {},
         E + "b^t^DVratka^k\r\n^J  1.20^k  ^Q  -1.00^k ^Mks ^k ^R<UID>^k " + E +
             "5ANN    -1.20 EUR^N\r\n^DFlasa^k\r\n^J  0.10^k  ^Q  -1.00^k ^Mks ^k " + E +
             "8ANN    -0.10 EUR^N\r\n" + tail("       -1.30", {"1       -1.30"}),
         {-1.20, -0.10},
         -1.30,
         {{1, -1.30}}},
        {"name lines, a long and an empty unit, VAT index 3, packaging, typed codes dropped",
         {{"Ro^zok\x1B", 0.15, 2, 3, 30, false, "kusov", 0, 0, "Cerstvy", "^Biely"},
          {"Taska", 0.05, 1, 4, 5, true, ""}},
         [] {},
         E + "b^t^DRozok^k\r\nCerstvy\r\nBiely\r\n^J  0.15^k ^Q   2.00^k ^Mkus^k  " + E +
             "7NNN     0.30 EUR^N\r\n^DTaska^k\r\n^J  0.05^k ^Q   1.00^k ^M   ^k  " + E +
             "7NNN     0.05 EUR^N\r\n" + tail("        0.35", {"1        0.35"}),
         {0.30, 0.05},
         0.35,
         {{1, 0.35}}},
        {"paragon, two tenders and footer lines",
         {bread},
         [this] {
             // The caret is dropped from the typed number, so 12^3 becomes 123. The receipt
             // carries it behind the moment of the print: 20260615090507 for 15 June 2026,
             // 09:05:07, then 123.
             view.checks["CheckBox_paragon"] = true;
             view.texts["Edit_paragon"] = "12^3";
             main.settings.show_payment = 1;
             // A tender's index in the array is one less than its number on the receipt:
             // tenders[0] prints as P1 and tenders[3] as P4. Tenders of zero print no line.
             screen.show_payment_form = [] {
                 pos::forms::Payment paid;
                 paid.tenders[0] = 1.00;
                 paid.tenders[3] = 1.40;
                 paid.paid_total = 2.40;
                 return std::optional(paid);
             };
             // Footer lines lose carets and escape bytes, and an empty line is left out, so typed
             // text cannot form a printer command. The literal is split after \x1B because the e
             // would otherwise be read as part of the hex escape.
             screen.take_footer_lines = [] {
                 return std::vector<std::string>{"Dakujeme", "",
                                                 "^Bx\x1B"
                                                 "e"};
             };
         },
         E + "b^t^P20260615090507123^k" + chlieb() + "^N\r\n" + E + "k        2.40 EUR\r\n" + E +
             "P1        1.00\r\n" + E + "P4        1.40\r\nDakujeme\r\nBxe\r\n" + E + "e",
         {2.40},
         2.40,
         {{1, 1.00}, {4, 1.40}}},
    };
    // The cases share one screen, one sales table and one peer. Each must therefore register its
    // receipt, or its rows would still be open when the next case adds its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = receipts().size();
        // Taken before the print, which replaces doc_info.uid with the new receipt's. The returned
        // goods must name the receipt registered before them.
        const std::string uid = main.doc_info.uid;  // the last receipt's
        addRows(c.rows);
        c.setup();
        // The showing read document 42, so the first receipt becomes 43 and each later one is a
        // number higher. An answer repeating a number already held would not count as a
        // registration.
        registersAs(43 + before);
        print();
        ASSERT_EQ(receipts().size(), before + 1) << ::testing::PrintToString(boxTexts());
        std::string expected = c.expected;
        if (const auto at = expected.find("<UID>"); at != std::string::npos) expected.replace(at, 5, uid);
        EXPECT_EQ(receipts().back(), expected);
        EXPECT_EQ(ScratchDir::read(dir.file("lan_bl.txt")), expected);
        EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());
        // Once registered, the rows leave the open document: the grid is empty and the total is
        // zero, ready for the next customer.
        EXPECT_EQ(view.shownRows[SalesGrid::document], 0u);
        EXPECT_EQ(screen.total_cents, 0);

        const auto parsed = parseReceipt(expected);
        ASSERT_EQ(parsed->kind(), BillKind::Receipt);
        // Name lines such as Cerstvy and Biely also come back from the parser as items. They carry
        // no price and are skipped, so what remains lines up with the prices of the case.
        std::vector<double> prices;
        for (const auto& line : parsed->receipt->items()) {
            if (!line.isTextLine()) prices.push_back(line.totalPrice().value);
        }
        ASSERT_EQ(prices.size(), c.prices.size());
        for (std::size_t i = 0; i < prices.size(); ++i) EXPECT_NEAR(prices[i], c.prices[i], 1e-9) << i;
        EXPECT_NEAR(parsed->receipt->declaredTotal, c.total, 1e-9);
        EXPECT_EQ(parsed->receipt->tenders, c.tenders);
        // Paragon, payment and footer settings would otherwise carry over into the following case,
        // which expects a plain receipt.
        view.checks.clear();
        main.settings.show_payment = 0;
        screen.take_footer_lines = nullptr;
    }
    // The paragon receipt is the bridge's paragon, with its number.
    EXPECT_EQ(parseReceipt(receipts().back())->receipt->paragonNumber(), 123);
    // The receipt text is the customer's business: the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("lan_bl.txt").c_str(), &st), 0);
    // The mask keeps the permission bits along with setuid, setgid and sticky, so the comparison
    // is exact: read and write for the owner and nothing else.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Registers two receipts in turn: the first is overpaid and the second paid exactly. The rows of
// the first must keep their number when the second is booked.
TEST_F(ReceiptTest, ARegisteredReceiptMarksItsRowsAndShowsTheChange) {
    addRows({{"Chlieb", 1.20, 2, 0, 240}, {"Mlieko", 0.90, 1, 1, 90}});
    main.settings.show_payment = 1;
    screen.show_payment_form = [] {
        pos::forms::Payment paid;
        // The tenders hold what stays in the till, 2.30 + 1.00 = 3.30, which equals the total.
        // paid_total is what the customer handed over, so the change is 5.00 - 3.30 = 1.70.
        paid.tenders[0] = 2.30;  // 5.00 paid, 1.70 given back from the cash
        paid.tenders[1] = 1.00;
        paid.paid_total = 5.00;
        return std::optional(paid);
    };
    registersAs(43);
    print();
    ASSERT_EQ(receipts().size(), 1u);
    EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());
    const auto rows = salesRows();
    ASSERT_EQ(rows.values.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(platform::tables::asInteger(rows.at(i, "FISK")), 1);
        EXPECT_EQ(platform::tables::asInteger(rows.at(i, "DOKLAD")), 43);
        EXPECT_EQ(platform::tables::asInteger(rows.at(i, "ID_DOKLAD")), 43);
        EXPECT_EQ(platform::tables::asInteger(rows.at(i, "DU")), main.doc_info.closing_number + 1);
        EXPECT_EQ(platform::tables::asText(rows.at(i, "DATUM")), "2026-06-15");
        EXPECT_EQ(platform::tables::asText(rows.at(i, "CAS")), "09:05:07");
    }
    // After an overpaid receipt the total box takes another caption and shows the change as a
    // negative amount, -1.70. After the exact payment below, caption 68 stands over 0.00.
    EXPECT_EQ(view.texts["GroupBox_cena"], main.msg_table[78]);
    EXPECT_EQ(view.texts["L_celkom"], "-1.70");
    EXPECT_EQ(view.panels[1], "00000000043");
    EXPECT_EQ(view.panels[3], "10:15");
    EXPECT_EQ(view.texts["EditUID"], main.doc_info.uid);
    EXPECT_EQ(this->view.focused, "Edit_predaj");
    EXPECT_FALSE(screen.receipt_started);

    // Paid exactly: no change.
    addRows({{"Chlieb", 1.20, 1, 0, 120}});
    screen.show_payment_form = [] {
        pos::forms::Payment paid;
        paid.tenders[0] = 1.20;
        paid.paid_total = 1.20;
        return std::optional(paid);
    };
    registersAs(44);
    print();
    EXPECT_EQ(view.texts["GroupBox_cena"], main.msg_table[68]);
    EXPECT_EQ(view.texts["L_celkom"], "0.00");
    // Rows booked as document 43 are untouched by the booking of 44.
    EXPECT_EQ(marks(), (std::vector<std::string>{"1/43", "1/43", "1/44"}));
}

// Covers both ways a silent hand-over can end. In each the document is locked, for printing and
// for deleting, until an answer shows whether the bridge has a document newer than the one held
// before.
TEST_F(ReceiptTest, ASilentBridgeLocksTheDocumentUntilItsAnswerSettlesIt) {
    // The status query, the receipt and the document query: the bridge stays silent to both. After the
    // retry question the status answer is what info.txt holds, and a fresh document query goes unanswered.
    const std::vector<Reply> silent = {Reply::bridge(), Reply::silence(), Reply::silence(), Reply::bridge(),
                                       Reply::silence()};
    // The rows are added with the document number after the last one held. The first case starts
    // from 42, so its row is 43; it ends registered, so the second case's row is 44.
    struct Case {
        const char* name;
        std::uint64_t open;  // the open row's DOKLAD
        std::uint64_t last;  // the bridge's last document when it answers again
        std::string marks;
        std::size_t receipts;  // handed over in all
    };
    const Case cases[] = {
        // It registered the receipt late: the rows are marked with its number, nothing goes again.
        {"registered late", 43, 43, "1/43", 1},
        // It never took it: the print goes on and hands the document over again.
        {"never registered", 44, 43, "1/44", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rawExec(salesTable(), "DELETE FROM data");
        addRows({{"Chlieb", 1.20, 2, 0, 240}});
        const auto before = receipts().size();
        boxes.shown.clear();
        // Replies are used up in the order they were scripted, one per command. Their number has
        // to match what the screen sends, or a later step would meet a reply meant for an earlier
        // one.
        for (const auto& reply : silent) peer.script(reply);
        // The cashier says yes to trying again. That asks the bridge once more, but does not hand
        // the receipt over a second time while the first may be registered.
        boxes.answers = {BoxAnswer::yes};
        print();
        ASSERT_EQ(receipts().size(), before + 1);
        // No repeat question: whether the first one registered is not known.
        ASSERT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[158], main.msg_table[262]}));
        EXPECT_EQ(marks(), (std::vector<std::string>{"0/" + std::to_string(c.open)}));
        // The record is what keeps the lock: it stays on disk until the bridge's answer settles
        // it.
        EXPECT_TRUE(recordStands(dir.file("odovzdanie.rec")));

        // Locked while the bridge stays silent: the print asks it and hands nothing over.
        boxes.shown.clear();
        peer.script(Reply::bridge());
        peer.script(Reply::silence());
        print();
        EXPECT_EQ(receipts().size(), before + 1);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[262]}));
        // Nor do its rows change: they may be registered.
        boxes.shown.clear();
        // The deletion sends one document query and no status query, so a single silent reply is
        // enough here.
        peer.script(Reply::silence());
        screen.delete_row();
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[262]}));
        EXPECT_EQ(marks(), (std::vector<std::string>{"0/" + std::to_string(c.open)}));

        // The bridge answers: the status, then its last document.
        boxes.shown.clear();
        peer.script(Reply::bridge());
        // The bridge's last document decides. In the first case 43 is newer than the 42 held
        // before the hand-over, so the receipt was registered. In the second, 43 was already held,
        // so the receipt never arrived and may go again.
        peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(c.last)));
        // Replies for the second hand-over are queued only where one is expected. In the other
        // case they would be left over and answer later commands.
        if (c.receipts == 2) registersAs(c.open);
        print();
        EXPECT_EQ(receipts().size(), before + c.receipts);
        EXPECT_EQ(marks(), std::vector<std::string>{c.marks});
        EXPECT_FALSE(recordStands(dir.file("odovzdanie.rec")));
        if (c.receipts == 1) {
            // The number in the box tells the cashier which document the rows were booked under.
            EXPECT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[260] + " 00000000043"}));
        } else {
            EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());
        }
    }
}

// The record's file stays in place and is emptied rather than deleted. The test checks that an
// empty one blocks nothing, and that a short record written after a long one reads back as itself.
TEST_F(ReceiptTest, TheRecordsFileIsWrittenAgainWholeOnceEmptied) {
    const std::string record = dir.file("odovzdanie.rec");
    struct Case {
        const char* name;
        bool longerBefore;  // a receipt of two rows was registered and its record emptied before
    };
    const Case cases[] = {
        // An empty file is no record: nothing to settle, the document goes.
        {"left empty by an earlier run", false},
        // The new record is not read with the tail of the longer one it was written over.
        {"emptied after a longer record", true},
    };
    std::uint64_t next = 43;  // the bridge's next document
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows of the case before go, so marks() shows just the rows of this one.
        rawExec(salesTable(), "DELETE FROM data");
        ScratchDir::write(record, "");
        if (c.longerBefore) {
            // A record of two rows goes through its whole life here. The second case registers
            // this receipt as 44, which leaves 45 for the one that follows.
            addRows({{"Chlieb", 1.20, 2, 0, 240}, {"Mlieko", 0.90, 1, 1, 90}});
            registersAs(next);
            print();
            const std::string mark = "1/" + std::to_string(next);
            ASSERT_EQ(marks(), (std::vector<std::string>{mark, mark}));
            ASSERT_FALSE(recordStands(record));
            ++next;
        }
        const auto before = receipts().size();
        boxes.shown.clear();
        addRows({{"Syr", 2.50, 1, 0, 250}});
        // The bridge stays silent: the record stands for the receipt.
        for (const auto& reply :
             {Reply::bridge(), Reply::silence(), Reply::silence(), Reply::bridge(), Reply::silence()}) {
            peer.script(reply);
        }
        // The retry is declined this time. The outcome matches a yes: the document stays locked
        // because the bridge has not said what became of it.
        boxes.answers = {BoxAnswer::no};
        print();
        EXPECT_EQ(receipts().size(), before + 1);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[158], main.msg_table[262]}));
        // One row and 250 cents belong to the cheese alone. Anything remaining of the earlier
        // record would show up as two rows or 330 cents, or make the text unreadable.
        const auto kept = pos::forms::parse_record(ScratchDir::read(record));
        ASSERT_TRUE(kept.has_value()) << ScratchDir::read(record);
        EXPECT_EQ(kept->rows.size(), 1u);
        EXPECT_EQ(kept->total_cents, 250);

        // The bridge answers with the receipt: it is booked and the file emptied again.
        boxes.shown.clear();
        peer.script(Reply::bridge());
        peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(next)));
        // This print only settles the standing record: the status query and the document query are
        // its two commands, and the answer books the row without a second receipt.
        print();
        EXPECT_EQ(marks().back(), "1/" + std::to_string(next));
        EXPECT_FALSE(recordStands(record));
        ++next;
    }
}

// Registered by the bridge but not booked in the sales table. The rows have to be marked all
// together or not at all, and the record has to survive so that the booking can be repeated
// without selling twice.
TEST_F(ReceiptTest, AFailedMarkingKeepsTheRecordAndIsRetriedBeforeAnythingElse) {
    addRows({{"Chlieb", 1.20, 2, 0, 240}, {"Mlieko", 0.90, 1, 1, 90}});
    // The second row's update is refused: the first one's must not stay.
    rawExec(salesTable(),
            "CREATE TRIGGER refuse BEFORE UPDATE ON data WHEN OLD.NAZOV = 'Mlieko' "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    registersAs(43);
    // Yes repeats the booking, which the trigger refuses again, and no leaves it. That makes two
    // boxes for a single receipt.
    boxes.answers = {BoxAnswer::yes, BoxAnswer::no};  // retried once, then left
    print();
    EXPECT_EQ(receipts().size(), 1u);
    ASSERT_EQ(boxes.shown.size(), 2u) << ::testing::PrintToString(boxTexts());
    // The box names the registered document first, then gives the database's own message, so the
    // cashier can see that the sale itself went through.
    for (const auto& shown : boxes.shown) {
        EXPECT_EQ(shown.text.rfind(main.msg_table[263] + " 00000000043\r\n", 0), 0u) << shown.text;
        EXPECT_NE(shown.text.find("disk full"), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find(main.msg_table[264]), std::string::npos) << shown.text;
        EXPECT_EQ(shown.buttons, BoxButtons::yesNo);
    }
    // Bread was updated before the trigger stopped milk, and its mark was taken back with the
    // rest.
    EXPECT_EQ(marks(), (std::vector<std::string>{"0/43", "0/43"}));
    EXPECT_FALSE(screen.receipt_started);

    // The next print books the registered receipt (the bridge is not asked again) and hands nothing over.
    rawExec(salesTable(), "DROP TRIGGER refuse");
    boxes.shown.clear();
    // One reply suffices: the status query is answered, and the document number comes from the
    // record that was kept. The peer has no scripted answer to a document query here.
    peer.script(Reply::bridge());
    print();
    EXPECT_EQ(receipts().size(), 1u);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[260] + " 00000000043"}));
    EXPECT_EQ(marks(), (std::vector<std::string>{"1/43", "1/43"}));
    EXPECT_EQ(screen.total_cents, 0);
}

// With after_handler set, the print hands the marking over as a task and returns at once. Between
// the two, the table still holds the rows as open while the screen already treats them as sold.
TEST_F(ReceiptTest, TheMarkingLeftUntilAfterThePrintKeepsTheRowsFromShowingOpen) {
    using pos::forms::SalesGrid;
    enum class Then { runs, tillEndsFirst, booksRefuse };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {
        {"run after the print", Then::runs},
        // A crash between the answer and the marking: the record stands and the next opening settles it.
        {"the till ends before it runs", Then::tillEndsFirst},
        // The rows show open again and the record keeps the document's number for the next print.
        {"the books refuse it", Then::booksRefuse},
    };
    // Collects the deferred tasks, so that the test decides when each one runs, or drops it.
    std::vector<std::function<void()>> later;
    screen.after_handler = [&](std::function<void()> task) { later.push_back(std::move(task)); };
    std::uint64_t next = 43;  // the bridge's next document
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rawExec(salesTable(), "DELETE FROM data");
        // Read before the print, which moves doc_info.number on. In the first case the number is
        // 42, so the rows read 0/43 until the marking and 1/43 afterwards.
        const std::string open = "0/" + std::to_string(main.doc_info.number + 1);
        const std::string marked = "1/" + std::to_string(next);
        addRows({{"Chlieb", 1.20, 2, 0, 240}, {"Mlieko", 0.90, 1, 1, 90}});
        // Bread can be marked and milk cannot, so a booking done in part would be seen in marks().
        if (c.then == Then::booksRefuse) {
            rawExec(salesTable(),
                    "CREATE TRIGGER refuse BEFORE UPDATE ON data WHEN OLD.NAZOV = 'Mlieko' "
                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        }
        boxes.shown.clear();
        registersAs(next);
        print();
        ASSERT_EQ(later.size(), 1u);
        EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());
        EXPECT_EQ(marks(), (std::vector<std::string>{open, open}));
        EXPECT_TRUE(recordStands(dir.file("odovzdanie.rec")));
        // Registered: none of its rows shows as open meanwhile, and the item field takes the next sale.
        EXPECT_EQ(view.shownRows[SalesGrid::document], 0u);
        EXPECT_EQ(dm.Table_doklad.record_count(), 0u);
        EXPECT_EQ(screen.total_cents, 0);
        // Nine zeros and a two-digit number give the eleven characters of the unique number, which
        // holds as long as next stays between 10 and 99.
        EXPECT_EQ(view.panels[1], "000000000" + std::to_string(next));
        EXPECT_EQ(view.focused, "Edit_predaj");

        if (c.then == Then::tillEndsFirst) {
            // Dropping the task stands for the end of the process: the marking is lost and only
            // the record on disk is left.
            later.clear();
            // The next opening: its status and document query, the cash-register code, then the
            // settlement's query.
            for (const auto& reply : {Reply::bridge(), Reply::raw("info.txt", bridge_peer::documentAnswer(next)),
                                      Reply::bridge(), Reply::bridge(),
                                      Reply::raw("info.txt", bridge_peer::documentAnswer(next))}) {
                peer.script(reply);
            }
            // Showing the form settles a standing record by itself, without a print. The rows are
            // marked directly and not through after_handler, as no task is run before the marks
            // are checked.
            screen.FormShow();
            EXPECT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[260] + " 000000000" +
                                                            std::to_string(next)}));
        } else {
            // Answers the box of the refused marking. The first case shows no box and leaves the
            // answer unused.
            boxes.answers = {BoxAnswer::no};
            for (auto& task : later) task();
            later.clear();
        }
        if (c.then == Then::booksRefuse) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text.rfind(main.msg_table[263] + " 000000000" + std::to_string(next), 0),
                      0u);
            EXPECT_EQ(marks(), (std::vector<std::string>{open, open}));
            // The record now holds the number the bridge gave, so a later booking does not depend
            // on what the bridge's last document is by then.
            EXPECT_NE(ScratchDir::read(dir.file("odovzdanie.rec")).find("CISLO=" + std::to_string(next)),
                      std::string::npos);
            // Since the booking failed, both rows return to the document, with 240 + 90 = 330
            // cents.
            EXPECT_EQ(view.shownRows[SalesGrid::document], 2u);
            EXPECT_EQ(screen.total_cents, 330);
            // The next print books it with the number kept, without asking the bridge again.
            rawExec(salesTable(), "DROP TRIGGER refuse");
            peer.script(Reply::bridge());
            // The booking happens inside the print, ahead of any new receipt, and leaves nothing
            // to run later.
            print();
        }
        EXPECT_EQ(marks(), (std::vector<std::string>{marked, marked}));
        EXPECT_FALSE(recordStands(dir.file("odovzdanie.rec")));
        EXPECT_TRUE(dm.Table_doklad.active());
        EXPECT_EQ(dm.Table_doklad.record_count(), 0u);
        EXPECT_EQ(screen.total_cents, 0);
        ++next;
    }
}

// A marking left for later books only the record it was left for: an event the window delivered before
// it (the next print) may have settled that record and handed over another meanwhile.
TEST_F(ReceiptTest, AMarkingLeftForLaterBooksOnlyItsOwnRecord) {
    std::vector<std::function<void()>> later;
    screen.after_handler = [&](std::function<void()> task) { later.push_back(std::move(task)); };
    addRows({{"Chlieb", 1.20, 2, 0, 240}, {"Mlieko", 0.90, 1, 1, 90}});
    registersAs(43);
    print();
    ASSERT_EQ(later.size(), 1u);
    // The cheese row stands for the next sale, made while the marking of 43 is still waiting. Its
    // record is written by hand in place of a second print.
    addRows({{"Syr", 2.50, 1, 0, 250}});
    const auto rows = salesRows();
    ASSERT_EQ(rows.values.size(), 3u);
    pos::forms::HandOverRecord next;
    next.unique_before = "0000000000043";
    next.number_before = 43;
    next.rows = {platform::tables::asInteger(rows.at(2, "ID_PRIMARY"))};
    next.total_cents = 250;
    next.moment = localMoment(2026, 6, 15, 9);
    // The new record takes the place of the one for document 43, so the waiting task finds a
    // record that is not its own.
    ASSERT_TRUE(screen.handover_book().begin(next));
    const std::string standing = ScratchDir::read(dir.file("odovzdanie.rec"));
    const auto before = marks();
    // A task that booked whatever record stood there would mark the cheese as document 43, though
    // the bridge never took it.
    for (auto& task : later) task();
    // Neither the record nor the rows change. That includes the first two rows, still open at this
    // point because their marking was the waiting task.
    EXPECT_EQ(ScratchDir::read(dir.file("odovzdanie.rec")), standing);
    EXPECT_EQ(marks(), before);
}

// Here the bridge does answer, and the answer shows no new document. Unlike silence this settles
// the matter: the record goes, the rows stay open, and the same row can serve all the cases.
TEST_F(ReceiptTest, NoNewDocumentLeavesTheDocumentOpen) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;  // the receipt's, then the document queries'
        std::size_t queries;         // document queries sent
    };
    // After the status query: the receipt's reply, which the screen reads as its answer, then the
    // document queries'. A receipt taken without an answer is asked after at once.
    const std::vector<Case> cases = {
        // An answer of code 1 with the unique number held before is the earlier receipt's.
        {"the earlier receipt's answer",
         {Reply::raw("info.txt", bridge_peer::documentAnswer(42)),
          Reply::raw("info.txt", bridge_peer::documentAnswer(42))},
         1},
        {"refused bill", {Reply::failure(-500), Reply::raw("info.txt", bridge_peer::documentAnswer(42))}, 1},
        {"code 1 with zeros",
         {Reply::silence(), Reply::raw("info.txt", bridge_peer::failureRecord(1)),
          Reply::raw("info.txt", bridge_peer::failureRecord(1))},
         2},
    };
    addRows({{"Chlieb", 1.20, 2, 0, 240}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        const auto before = receipts().size();
        peer.script(Reply::bridge());
        // The status query needs a reply of its own in front of these, or the receipt's reply
        // would be spent on it.
        for (const auto& r : c.replies) peer.script(r);
        boxes.answers = {BoxAnswer::no, BoxAnswer::no};
        // The peer keeps every command since the fixture began, so the count is taken before and
        // after the print and the difference compared.
        const auto queries = [&] {
            const auto all = sent();
            return static_cast<std::size_t>(std::count(all.begin(), all.end(), kInfoQuery));
        };
        const std::size_t queriesBefore = queries();
        print();
        EXPECT_EQ(receipts().size(), before + 1);
        EXPECT_EQ(queries() - queriesBefore, c.queries);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, main.msg_table[160]);
        EXPECT_EQ(boxes.shown.back().title, main.msg_table[17]);  // the program's, not the price list's
        EXPECT_EQ(marks(), (std::vector<std::string>{"0/43"}));
        EXPECT_EQ(screen.total_cents, 240);
        EXPECT_FALSE(screen.receipt_started);
        // No record may remain, for it would lock the document and the next case could not print.
        EXPECT_FALSE(recordStands(dir.file("odovzdanie.rec")));
    }
}

// Each case stops the print at a different check before the receipt text exists: no hand-over, no
// copy in lan_bl.txt, and the row still open.
TEST_F(ReceiptTest, RefusalsBeforeTheTextWriteNothing) {
    addRows({{"Chlieb", 1.20, 2, 0, 240}});
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string box;  // empty: none
    };
    const std::vector<Case> cases = {
        {"paragon without a number",
         [this] {
             view.checks["CheckBox_paragon"] = true;
             // A lone caret is dropped like other typed codes, which leaves the number empty.
             view.texts["Edit_paragon"] = "^";
         },
         W1250("Chyba pri zadaní čísla PARAGÓNU")},
        {"bridge not found", [this] { peer.withdraw(); },
         W1250("Nepodarilo sa zdetekovat pokladňu.\r\nDoklad nebol vytlačený.")},
        {"status word refused", [this] { peer.state().statusWord = 0x0021; }, "ON LINE status = 0021"},
        {"payment cancelled",
         [this] {
             main.settings.show_payment = 1;
             screen.show_payment_form = [] { return std::optional<pos::forms::Payment>(); };
         },
         ""},
        {"not armed", [this] { screen.action_armed = false; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        view.checks.clear();
        main.settings.show_payment = 0;
        // Every condition is put right again first, so a case fails on its own obstacle alone. The
        // setup has to come after these lines because it undoes one of them.
        peer.publish(dir.file("bus"), kTitle);
        peer.state().statusWord = 1;
        screen.action_armed = true;
        c.setup();
        // The button is pressed directly and not through print(), which would arm the action again
        // and spoil the last case.
        screen.BitBtn_tlacClick();
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());
        } else {
            ASSERT_FALSE(boxes.shown.empty());
            EXPECT_EQ(boxes.shown.back().text, c.box);
        }
        EXPECT_TRUE(receipts().empty());
        EXPECT_FALSE(std::filesystem::exists(dir.file("lan_bl.txt")));
        EXPECT_EQ(marks(), (std::vector<std::string>{"0/43"}));
        // The record written while the bridge answered the status query goes with the refusal.
        EXPECT_FALSE(recordStands(dir.file("odovzdanie.rec")));
    }
}

// The limit itself still prints: 500000 cents pass and 500001 are refused with a box, so the count
// of receipts stays at one.
TEST_F(ReceiptTest, TheTotalLimitIsFiveThousand) {
    addRows({{"Stol", 5000.00, 1, 0, 500000}});
    print();
    EXPECT_EQ(receipts().size(), 1u);
    EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());

    addRows({{"Stol", 5000.01, 1, 0, 500001}});
    print();
    EXPECT_EQ(receipts().size(), 1u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, main.msg_table[156]);
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[157]);
}

// The print refuses a row whose mix of kind and VAT index has no item code. The same index can be
// fine for another kind: index 3 prints as a sale, and index 4 as packaging, in the texts test.
TEST_F(ReceiptTest, ARowWithoutAnItemCodeStopsThePrintBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        DocRow row;
    };
    const std::vector<Case> cases = {
        {"sale at VAT index 4", {"Kava", 1.00, 1, 4, 100}},
        {"return at VAT index 4", {"Kava", 1.00, -1, 4, -100}},
        {"VAT index outside the list", {"Kava", 1.00, 1, 5, 100}},
        {"discount at VAT index 3", {"Kava", 1.00, 1, 3, 90, false, "ks", 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        // The faulty row comes second, after one that would print. The refusal must still come
        // before any output, so the whole document is checked first.
        addRows({{"Chlieb", 1.20, 2, 0, 240}, c.row});
        print();
        ASSERT_EQ(boxes.shown.size(), 1u);
        // The box names the goods and the VAT index, which lets the cashier find the row to
        // correct.
        EXPECT_NE(boxes.shown[0].text.find("\"Kava\""), std::string::npos) << boxes.shown[0].text;
        EXPECT_NE(boxes.shown[0].text.find(std::to_string(c.row.idx_dph)), std::string::npos);
        EXPECT_TRUE(receipts().empty());
        EXPECT_FALSE(std::filesystem::exists(dir.file("lan_bl.txt")));
        EXPECT_FALSE(recordStands(dir.file("odovzdanie.rec")));
        EXPECT_EQ(marks().size(), 2u);
        EXPECT_EQ(marks()[0], "0/43");
        // Two deletions clear the two rows for the next case. They are allowed because the refused
        // print left no record to lock the document.
        screen.delete_row();
        screen.delete_row();
    }
}

// The bridge refuses a receipt whose lines do not sum to its total line: a row takes a document
// discount only where the receipt prints a discount line for it (goods sold, not returns or packaging).
TEST_F(ReceiptTest, ADocumentDiscountKeepsTheLinesSummingToTheTotal) {
    // With 10 % off the goods alone, the totals are 10.00 - 1.00 - 5.00 = 4.00, then 2.00 - 0.20 +
    // 0.30 = 2.10, then 2.00 - 0.20 - 0.30 = 1.50.
    struct Case {
        const char* name;
        std::vector<DocRow> rows;
        double total;
    };
    const std::vector<Case> cases = {
        {"a sale and a return", {{"Tovar", 10.00, 1, 0, 1000}, {"Vratenie", 5.00, -1, 0, -500}}, 4.00},
        {"goods and packaging", {{"Pivo", 1.00, 2, 0, 200}, {"Flasa", 0.15, 2, 0, 30, true}}, 2.10},
        {"returned packaging", {{"Pivo", 1.00, 2, 0, 200}, {"Flasa", 0.15, -2, 0, -30, true}}, 1.50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = receipts().size();
        addRows(c.rows);
        ASSERT_TRUE(screen.apply_document_discount(10));
        EXPECT_NEAR(screen.net_total, c.total, 1e-9);
        registersAs(43 + before);
        print();
        ASSERT_EQ(receipts().size(), before + 1) << ::testing::PrintToString(boxTexts());
        const auto parsed = parseReceipt(receipts().back());
        ASSERT_EQ(parsed->kind(), BillKind::Receipt);
        EXPECT_NEAR(parsed->receipt->declaredTotal, c.total, 1e-9);
        // Compares the sum of the lines with the declared total as the bridge does, so a discount
        // taken from the total but not printed would show here.
        EXPECT_LT(parsed->receipt->sumDifference(), 0.001);
    }
}

TEST_F(ReceiptTest, ATenthTenderIsRefusedAndNothingIsHandedOver) {
    addRows({{"Chlieb", 1.20, 2, 0, 240}});
    main.settings.show_payment = 1;
    screen.show_payment_form = [] {
        pos::forms::Payment paid;
        // Index 9 is the tenth tender and would be number 10 on the receipt. The first box refuses
        // it, and the second is the question the cashier answers with no.
        paid.tenders[9] = 2.40;
        paid.paid_total = 2.40;
        return std::optional(paid);
    };
    boxes.answers = {BoxAnswer::ok, BoxAnswer::no};
    print();
    EXPECT_TRUE(receipts().empty());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, main.msg_table[160]);
    EXPECT_EQ(marks(), (std::vector<std::string>{"0/43"}));
}

TEST_F(ReceiptTest, ALeftoverCommandFileIsNeverReplaced) {
    addRows({{"Chlieb", 1.20, 2, 0, 240}});
    main.settings.show_payment = 1;
    // A bill of another writer that the bridge does not take appears while the payment is typed.
    screen.show_payment_form = [this] {
        pos::forms::Payment paid;
        // Scripted inside the payment hook, after the status query has had its answer. The peer
        // then leaves the stuck file lying, and the hand-over finds the place taken.
        peer.script(Reply::keep());
        ScratchDir::write(commandFile(), "stuck");
        paid.tenders[0] = 2.40;
        paid.paid_total = 2.40;
        return std::optional(paid);
    };
    const std::string answer = ScratchDir::read(dir.file("shared/info.txt"));
    boxes.answers = {BoxAnswer::no};
    const auto start = clock.now;
    print();
    EXPECT_EQ(ScratchDir::read(commandFile()), "stuck");
    EXPECT_TRUE(receipts().empty());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[160]}));
    // The answer lying there is untouched too: a hand-over that never took place must not remove
    // what an earlier command brought.
    EXPECT_EQ(ScratchDir::read(dir.file("shared/info.txt")), answer);
    EXPECT_EQ(marks(), (std::vector<std::string>{"0/43"}));
    // The screen waits before giving up: at least 5100 on the fake clock, which is 51 times the
    // fixture's lan_repeat of 100.
    EXPECT_GE((clock.now - start).count(), 51 * 100);
}

TEST_F(ReceiptTest, ALateAnswerToThePreviousCommandIsNotTakenForTheReceipt) {
    addRows({{"Chlieb", 1.20, 2, 0, 240}});
    main.settings.show_payment = 1;
    // A cash document still waits for the bridge; its answer (document 43) comes only after a while.
    screen.show_payment_form = [this] {
        pos::forms::Payment paid;
        // Three replies in order: the cash document's after two seconds, the receipt's as document
        // 44 half a second after it is taken, and 44 once more for a document query.
        peer.script(Reply::bridge().after(milliseconds(2000)));
        peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(44)).after(milliseconds(500)));
        peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(44)));
        ScratchDir::write(commandFile(), E + "V^t" + E + "k        5.00\r\n" + E + "e");
        paid.tenders[0] = 2.40;
        paid.paid_total = 2.40;
        return std::optional(paid);
    };
    print();
    EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());
    ASSERT_EQ(receipts().size(), 1u);
    EXPECT_EQ(main.doc_info.unique_number, "00000000044");
    // Had the screen read the cash document's late answer as the receipt's, the row would be
    // marked 1/43.
    EXPECT_EQ(marks(), (std::vector<std::string>{"1/44"}));
}

TEST_F(ReceiptTest, AnotherInfoFolderKeepsItsFile) {
    // The answer the query reads lies beside the command file, whatever path_info says.
    ::mkdir(dir.file("info").c_str(), 0755);
    // path_info now points away from the shared folder. The file placed there holds a text that
    // must neither be read as the answer nor be cleared before the hand-over.
    main.path_info = dir.file("info");
    ScratchDir::write(dir.file("info/info.txt"), "9999\r\n1\r\n");
    addRows({{"Chlieb", 1.20, 2, 0, 240}});
    registersAs(43);
    print();
    EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(marks(), (std::vector<std::string>{"1/43"}));
    EXPECT_EQ(ScratchDir::read(dir.file("info/info.txt")), "9999\r\n1\r\n");
}

// Both answers begin with code 1 and a new unique number, which alone must not count as
// registered. A lenient reader would take 4x as document 4, and the cut answer has no document
// number at all.
TEST_F(ReceiptTest, AnAnswerThatDoesNotReadIsNoRegistration) {
    const std::string head =
        "1\r\nO-E1A2B3C4D5E6F7A8B9C0D1E2F3A4B5C6-43\r\nA1B2C3D4-E5F6A7B8-00000000043\r\n"
        "00000000043\r\n";
    struct Case {
        const char* name;
        std::string answer;  // info.txt after the receipt and to every document query
    };
    const Case cases[] = {
        {"a document number that is no number", head + "4x\r\n10.00\r\n"},
        {"cut after the unique number", head},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Record, rows and document number are put back for each case, since a record left by the
        // case before would hold the document.
        std::filesystem::remove(dir.file("odovzdanie.rec"));
        rawExec(salesTable(), "DELETE FROM data");
        main.doc_info.number = 42;
        addRows({{"Chlieb", 1.20, 2, 0, 240}});
        boxes.shown.clear();
        peer.script(Reply::bridge());
        // The receipt and any document query that follows get the same unreadable answer, so
        // asking again cannot help.
        for (int i = 0; i < 4; ++i) peer.script(Reply::raw("info.txt", c.answer));
        boxes.answers = {BoxAnswer::no, BoxAnswer::no, BoxAnswer::no};
        print();
        EXPECT_EQ(marks(), (std::vector<std::string>{"0/43"})) << ::testing::PrintToString(boxTexts());
        EXPECT_EQ(screen.total_cents, 240);
    }
}

// FISK/DOKLAD/STANICA of each row of a sales table file.
std::vector<std::string> tableMarks(const std::string& path, const std::string& name) {
    platform::tables::Table table(path);
    const auto rows = table.select({{"SELECT * FROM " + name, "ORDER BY ID_PRIMARY"}, {}, {}});
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.values.size(); ++i) {
        out.push_back(std::to_string(platform::tables::asInteger(rows.at(i, "FISK"))) + "/" +
                      std::to_string(platform::tables::asInteger(rows.at(i, "DOKLAD"))) + "/" +
                      platform::tables::asText(rows.at(i, "STANICA")));
    }
    return out;
}

// Row keys are unique within one year's table only. A record written in December therefore has to
// be booked in the table it names, even when the table open in January has rows with the same
// keys.
TEST_F(ReceiptTest, ARecordLeftAtTheYearsEndIsBookedInItsOwnYearsTable) {
    struct Case {
        const char* name;
        bool crashedAfterMarking;  // the rows were marked, the record not yet gone
        bool otherTillSold;        // another till's open rows in the new table carry the same keys
    };
    const Case cases[] = {
        {"registered late, new table empty", false, false},
        {"registered late, another till's rows in the new table", false, true},
        {"crash after the marking, another till's rows in the new table", true, true},
    };
    const std::string own = main.settings.workstation;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last day of the old year: the receipt goes, the bridge stays silent, the record stands.
        dm.clock = [] { return localMoment(2026, 12, 31, 20); };
        // Called again so that the data module opens the table of the year the clock now shows.
        // The case before left it in 2027.
        dm.DataModuleCreate();
        std::filesystem::remove(data("predaj_2027.db"));
        std::filesystem::remove(dir.file("odovzdanie.rec"));
        rawExec(salesTable(), "DELETE FROM data");
        peer.state().lastDocument = 41;  // the showing reads document 42
        show();
        addRows({{"Chlieb", 1.20, 2, 0, 240}, {"Mlieko", 0.90, 1, 1, 90}});
        for (const auto& reply :
             {Reply::bridge(), Reply::silence(), Reply::silence(), Reply::bridge(), Reply::silence()}) {
            peer.script(reply);
        }
        boxes.answers = {BoxAnswer::no};
        print();
        ASSERT_TRUE(recordStands(dir.file("odovzdanie.rec")));
        // Rebuilds the state of a till that stopped between marking and clearing: the bridge's
        // numbers go in before the KONIEC line, without which the text is no record, and the rows
        // are marked by hand.
        if (c.crashedAfterMarking) {
            const std::string rec = ScratchDir::read(dir.file("odovzdanie.rec"));
            ScratchDir::write(
                dir.file("odovzdanie.rec"),
                rec.substr(0, rec.find("KONIEC")) + "UNIKAT=00000000043\r\nCISLO=43\r\nKONIEC=1\r\n");
            rawExec(salesTable(), "UPDATE data SET FISK=1, DOKLAD=43, ID_DOKLAD=43");
        }

        // Restarted on the first day of the new year.
        dm.clock = [] { return localMoment(2027, 1, 1, 8); };
        dm.DataModuleCreate();
        if (c.otherTillSold) {
            ASSERT_TRUE(pos::data::SalesTable(dm, boxes).create_sales_table());
            // The rows are added under workstation B, and the till's own name is put back before
            // the form is shown.
            main.settings.workstation = "B";
            pos::data::SalesRow row;
            row.nazov = "Syr";
            row.mj = "ks";
            row.pocet = 1;
            row.jc = 2.5;
            row.cena_int = 250;
            pos::data::SalesTable(dm, boxes).add_row(row);
            pos::data::SalesTable(dm, boxes).add_row(row);
            main.settings.workstation = own;
        }
        boxes.shown.clear();
        // The showing's status and document query, the cash-register code, then the settlement's query.
        for (const auto& reply :
             {Reply::bridge(), Reply::raw("info.txt", bridge_peer::documentAnswer(43)), Reply::bridge(),
              Reply::bridge(), Reply::raw("info.txt", bridge_peer::documentAnswer(43))}) {
            peer.script(reply);
        }
        // The opening settles the record. In the crashed case the rows are already marked, and
        // booking them again must change nothing.
        screen.FormShow();
        EXPECT_FALSE(recordStands(dir.file("odovzdanie.rec")));
        EXPECT_EQ(tableMarks(salesTable(), "predaj_2026"),
                  (std::vector<std::string>{"1/43/" + own, "1/43/" + own}));
        if (c.otherTillSold) {
            // These rows were never handed over: they must stay unmarked, with no document number,
            // although their keys match those in the record.
            EXPECT_EQ(tableMarks(data("predaj_2027.db"), "predaj_2027"),
                      (std::vector<std::string>{"0/0/B", "0/0/B"}));
        }
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{main.msg_table[260] + " 00000000043"}));
    }
}

// Every amount ends in one column, the tenders' too, each with the currency.
TEST(ReceiptAsRead, EscapesAndMarkersGoTheTotalAndTendersAreNamedInOneColumn) {
    std::array<std::string, kTenderCount> tenders;
    tenders[0] = "Hotovost:";
    tenders[1] = "Stravne listky a darcekove poukazy:";
    tenders[3] = "Seky:";
    struct Case {
        const char* name;
        std::string text, shown;
    };
    // Paragon number, uid and footer show the rule: marked fields the customer need not read are
    // left out, while plain text after the tenders is kept. The Z\xBE literals are split because
    // the following a is a hex digit.
    const Case cases[] = {
        {"a sale", E + "b^t" + chlieb() + "^N\r\n" + tail("        2.40", {"1        2.40"}),
         "Chlieb\r\n"
         "  1.20 x   2.00  ks       2.40 EUR\r\n"
         "Spolu                     2.40 EUR\r\n"
         "Hotovost:                 2.40 EUR"},
        {"a discount line",
         chlieb() +
             "\r\n^DZ\xBE"
             "ava 10%^k ^Q1^k ^M x^k " +
             E + "4BNN  -0.24 EUR^N\r\n",
         "Chlieb\r\n"
         "  1.20 x   2.00  ks       2.40 EUR\r\n"
         "Z\xBE"
         "ava 10%                -0.24 EUR"},
        {"a return and a paragon",
         E + "b^t^P20260615090507123^k^DVratka^k\r\n^J  1.20^k  ^Q  -1.00^k ^Mks ^k ^RO-E1-42^k " + E +
             "5ANN    -1.20 EUR^N\r\n" + E + "P4       -1.20\r\n",
         "Vratka\r\n"
         "  1.20  x  -1.00 ks      -1.20 EUR\r\n"
         "Seky:                    -1.20 EUR"},
        {"a tender name longer than the column, and text after the tenders",
         E + "b^t^DChlieb^k\r\n^J  1.20^k ^Q   2.00^k ^M ks^k  " + E + "1NNN     2.40 EUR^N\r\n" + E +
             "k 2.40 EUR\r\n" + E + "P2 2.40\r\nDakujeme za nakup 2026\r\n" + E + "e",
         "Chlieb\r\n"
         "  1.20 x   2.00  ks       2.40 EUR\r\n"
         "Spolu                     2.40 EUR\r\n"
         "Stravne listky a darcekove poukazy: 2.40 EUR\r\n"
         "Dakujeme za nakup 2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(receipt_as_read(c.text, tenders), c.shown) << c.name;
}

class DemoReceiptTest : public ReceiptTest {
  protected:
    // The base constructor has already shown the screen in normal mode, so it is shown again for
    // the new settings to take effect.
    DemoReceiptTest() {
        writePokladna("[CONFIG]\r\nDEMO=1\r\n[PLATBA]\r\nSHOW=0\r\n");
        show();
    }
};

TEST_F(DemoReceiptTest, DemoModeShowsTheReceiptAndDeletesTheRows) {
    // The copy is written only where demo_bl.tmp already exists, so an empty one is put there
    // first. The end of the test prints without it and checks that none appears.
    ScratchDir::write(dir.file("demo_bl.tmp"), "");
    addRows({{"Chlieb", 1.20, 2, 0, 240}, {"Mlieko", 0.90, 1, 1, 90}});
    const auto before = sent().size();
    print();
    EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(boxTexts());
    // Demo mode sends the bridge nothing, not even a status query, and the rows are deleted rather
    // than marked.
    EXPECT_EQ(sent().size(), before);
    EXPECT_TRUE(salesRows().values.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("lan_bl.txt")));
    // The copy has an empty line after each line of the receipt and a line break after the opening
    // ^t, so it is not byte for byte what a real hand-over would write.
    const std::string shown = E + "b^t\r\n" + "^DChlieb^k\r\n\r\n" + "^J  1.20^k ^Q   2.00^k ^M ks^k  " + E +
                              "1NNN     2.40 EUR^N\r\n\r\n" + "^DMlieko^k\r\n\r\n" +
                              "^J  0.90^k ^Q   1.00^k ^M ks^k  " + E + "2NNN     0.90 EUR^N\r\n\r\n" + E +
                              "k        3.30 EUR\r\n\r\n" + E + "P1        3.30\r\n\r\n" + E + "e";
    // The screen shows the receipt as the cashier reads it; the copy keeps the bytes.
    EXPECT_EQ(
        view.texts["RE_doklad"],
        "Chlieb\r\n  1.20 x   2.00  ks       2.40 EUR\r\nMlieko\r\n  0.90 x   1.00  ks       0.90 EUR\r\n"
        "Spolu                     3.30 EUR\r\n" +
            main.settings.tender_names[0] + std::string(26 - main.settings.tender_names[0].size(), ' ') +
            "3.30 EUR");
    EXPECT_EQ(ScratchDir::read(dir.file("demo_bl.tmp")), shown);
    EXPECT_TRUE(view.inFront["RE_doklad"]);
    EXPECT_TRUE(view.visibility["RE_doklad"]);
    EXPECT_EQ(screen.total_cents, 0);

    // Without demo_bl.tmp nothing makes it.
    std::filesystem::remove(dir.file("demo_bl.tmp"));
    addRows({{"Chlieb", 1.20, 2, 0, 240}});
    print();
    EXPECT_FALSE(std::filesystem::exists(dir.file("demo_bl.tmp")));
    // The rows go whether or not there was a file to copy the receipt into.
    EXPECT_TRUE(salesRows().values.empty());
}

}  // namespace
