// The cash-document dialog against the scripted bridge peer on a fake clock: the document text byte for
// byte, the refusals that send nothing, and how the bridge's answer tells a registered document.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "BridgePeer.h"
#include "platform/Cp1250Literal.h"
#include "pos/data/CashBook.h"
#include "tests/pos/LinkFixture.h"
#include "tests/pos/cash/FakeCashDocumentsView.h"
#include "tests/pos/data/DataFixture.h"
#include "tests/support/SqliteRows.h"

using pos::forms::CashDocumentsPresenter;
using pos::forms::SalesScreenHooks;

using pos::core::BoxOwner;

using namespace pos;
using bridge_peer::Reply;

namespace {

// The escape byte that starts the bridge commands checked here; documents() tells a cash document
// from other commands by the byte that follows it.
constexpr char ESC = 0x1B;
// The literal is split because "e" is a hexadecimal digit: "\x1Be" in one piece would be read as a
// single escape with the value 0x1BE, not as ESC followed by the letter.
const std::string kInfoQuery =
    "\x1BI\x1B"
    "e";

// Right-aligns to twelve places with two decimals, so 50 becomes seven spaces and "50.00", and -30
// six spaces and "-30.00". The minus sign takes one of the padding places, so the field keeps its
// width.
std::string amount(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%12.2f", value);
    return text;
}

// ESC opener "^t", the lines (each ended by CR LF), ESC "e".
std::string documentText(char opener, const std::vector<std::string>& lines) {
    // Braces pick the constructor that takes a list of characters, giving a four-character string;
    // ESC is a char, so it can stand in the list beside the opener.
    std::string text{ESC, opener, '^', 't'};
    for (const auto& line : lines) text += line + "\r\n";
    return text + ESC + "e";
}
std::string total(double value) { return std::string{ESC, 'k'} + amount(value); }
// The slot counts from 1 and is written directly after ESC "P", with the padded amount following
// without a separator: tender(2, 40) is ESC, "P2", seven spaces and "40.00".
std::string tender(int slot, double value) {
    return std::string{ESC, 'P'} + std::to_string(slot) + amount(value);
}

// The item is the zero-based place in the combo box, not the slot the bridge gets. Item 0 is slot
// 1, and the two drift apart by more than one as soon as an unnamed tender is left out of the
// list.
struct Tender {
    int item;  // in the tender list
    std::string amount;
};

// Drives the presenter without a window. A test writes what an operator would type into the fake
// dialog, the presenter reads it there and sends commands through main, and the scripted peer
// answers. Results are then read in four places: the dialog's state, the commands in sent(), the
// message boxes and the two hooks.
class CashTest : public LinkTest {
  protected:
    CashTest() {
        // These fill the items 0 to 4 of the tender list. A test that needs a higher slot sets its
        // name by index, which leaves empty names in between.
        main.settings.tender_names = {W1250("Hotovosť:"), W1250("Platobná karta:"), W1250("Stravné lístky:"),
                                      W1250("Šeky:"), W1250("Poukážky:")};
        main.settings.lan_repeat = 100;
        main.path_info = shared();
        // Members are initialised before a constructor's body runs, so the presenter already
        // exists when the hooks get their callbacks.
        hooks.clearParagon = [this] { ++paragonClears; };
        hooks.showLastDocument = [this](std::string_view date, std::string_view unique) {
            lastDocument = std::string(date) + " " + std::string(unique);
        };
    }

    // Shows the dialog and fills it as the operator does, leaving each field, then prints.
    void print(int mode, const std::string& total, const std::vector<Tender>& tenders,
               const std::string& info = {}, const std::string& issuer = {}) {
        // The mode has to stand before the showing, and the amount is typed after it, since
        // FormShow writes its own text into Edit_celkom and would overwrite an earlier one.
        form.mode = mode;
        form.FormShow();
        dialog.texts["Edit_celkom"] = total;
        // Leaving the field is what turns the typed text into the document amount; the tender
        // steps below work against that amount.
        form.Edit_celkomExit();
        dialog.texts["Edit_info"] = info;
        // An empty issuer leaves the combo box alone, so a test can also print without anybody
        // chosen.
        if (!issuer.empty()) dialog.chooseIssuer(issuer);
        for (const auto& t : tenders) {
            // The item is chosen before the amount is typed because the amount is booked to the
            // tender selected at that moment. Enter only moves the focus on, as the exit handler
            // is called separately, just as a real field gets both.
            dialog.setItemIndex("CB_platidlo", t.item);
            dialog.texts["Edit_hotovost"] = t.amount;
            form.enterPressed("Edit_hotovost");
            form.Edit_hotovostExit();
        }
        form.BitBtn_okClick();
    }
    // The cash documents the peer took.
    std::vector<std::string> documents() const {
        // Keeps the order of sending, so back() is the newest document. Queries such as ESC "I"
        // and receipts starting with ESC "b" fall out, and the size test keeps a one-byte command
        // from being read past its end.
        std::vector<std::string> out;
        for (const auto& c : sent()) {
            if (c.size() > 1 && c[0] == ESC && (c[1] == 'V' || c[1] == 'v')) out.push_back(c);
        }
        return out;
    }
    // Compares the whole text and looks at each box since the last clear, for tests in which the
    // number of boxes is not the point.
    bool boxShown(const std::string& text) const {
        for (const auto& b : boxes.shown) {
            if (b.text == text) return true;
        }
        return false;
    }

    FakeCashDocumentsView dialog;
    SalesScreenHooks hooks;
    // Declared after dialog and hooks because members are initialised in the order of declaration,
    // and the presenter takes both in its constructor.
    CashDocumentsPresenter form{main, dialog, hooks};
    int paragonClears = 0;
    std::string lastDocument;
};

// One row is a full run of print() with what it must leave behind. The tenders are what the
// operator typed, while expected holds the amounts after the change has been taken out of them.
struct DocumentCase {
    const char* name;
    int mode;
    std::string total;
    std::vector<Tender> tenders;
    std::string info, issuer;
    std::string expected;
    std::string change;  // shown in Label_vydavok; empty: the dialog closed
};

// Runs deposits and withdrawals through one presenter in turn, so a value left over from the
// previous row would show up in the next document's bytes.
TEST_F(CashTest, DocumentsAreWrittenByteForByte) {
    main.settings.cashier_names[0] = W1250("Jana Nováková");
    // Change comes out of the cash tender alone: 30 in cash and 80 by card for 100 is 10 too much,
    // so cash is booked as 20 and the card stays at 80. The label shows amount less payment, hence
    // -10.00. A withdrawal uses the opener "v" and negative amounts. In the last row "^", ESC, CR
    // and LF vanish from the info text but the letters after them stay, which leaves "APbec".
    const std::vector<DocumentCase> cases = {
        {"deposit in cash", 2, "50", {{0, "50"}}, "", "", documentText('V', {total(50), tender(1, 50)}), ""},
        {"over-paid in cash gives change from it",
         2,
         "100",
         {{0, "150"}},
         "",
         "",
         documentText('V', {total(100), tender(1, 100)}),
         "-50.00"},
        {"split over cash and card",
         2,
         "100",
         {{0, "60"}, {1, "40"}},
         "",
         "",
         documentText('V', {total(100), tender(1, 60), tender(2, 40)}),
         ""},
        {"cash partly returned when a card pays the rest",
         2,
         "100",
         {{0, "30"}, {1, "80"}},
         "",
         "",
         documentText('V', {total(100), tender(1, 20), tender(2, 80)}),
         "-10.00"},
        {"withdrawal", 3, "30", {{0, "30"}}, "", "", documentText('v', {total(-30), tender(1, -30)}), ""},
        {"info line and issuer",
         2,
         "12.5",
         {{0, "12.5"}},
         W1250("Vklad na začiatok dňa"),
         W1250("Jana Nováková"),
         documentText('V', {W1250("Vklad na začiatok dňa"), total(12.5), tender(1, 12.5),
                            W1250("Vyhotovil: Jana Nováková")}),
         ""},
        {"typed attributes and commands are dropped",
         3,
         "5",
         {{0, "5"}},
         std::string("A^Pb\x1B") + "e\r\nc",
         "",
         documentText('v', {"APbec", total(-5), tender(1, -5)}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer's log grows through the rows, so each row counts from where the last one ended.
        const auto before = documents().size();
        // Clears the closes, hidden widgets and texts of the previous row; the presenter itself is
        // kept.
        dialog = FakeCashDocumentsView{};
        print(c.mode, c.total, c.tenders, c.info, c.issuer);
        // Has to be an ASSERT, because back() on an empty list is undefined.
        ASSERT_EQ(documents().size(), before + 1);
        EXPECT_EQ(documents().back(), c.expected);
        EXPECT_EQ(dialog.texts["Label_vydavok"], c.change);
        // The two outcomes exclude each other. With change to give, the tender box is hidden and
        // the dialog stays open so that the amount can be read; with an exact payment it closes at
        // once and hides nothing.
        EXPECT_EQ(dialog.hidden.count("GB_platidla"), c.change.empty() ? 0u : 1u);
        EXPECT_EQ(dialog.closes, c.change.empty() ? 1 : 0);
        EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_EQ(paragonClears, static_cast<int>(cases.size()));
}

// Checks how a place in the tender list is translated to the bridge's slot when names are missing,
// and where that numbering ends.
TEST_F(CashTest, TendersWithoutCoverageCheckAndTheTenthTender) {
    // Index 6 is slot 7 and index 9 is slot 10. With the five names of the fixture before them
    // they become items 5 and 6 of the list.
    main.settings.tender_names[6] = "Sedem";
    main.settings.tender_names[9] = "Desat";
    // Tender 7 is the list's sixth item: the gap of empty names does not shift the slot.
    print(2, "100", {{5, "20"}});
    // 20 against 100 is printed here although 80 is missing, and the label for the rest stays
    // empty.
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents().back(), documentText('V', {total(100), tender(7, 20)}));
    EXPECT_EQ(dialog.texts["Label_zostavauhradit"], "");

    // The bridge reads one digit after ESC "P": the tenth would book to the first.
    dialog = FakeCashDocumentsView{};
    // 50 and 50 cover the 100, so the refusal can only come from item 6, the tenth slot. The count
    // stays at the one document from above, and the button stays enabled so that another tender
    // can be chosen.
    print(2, "100", {{0, "50"}, {6, "50"}});
    EXPECT_EQ(documents().size(), 1u);
    EXPECT_EQ(dialog.focused, "CB_platidlo");
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(dialog.disabled.count("BitBtn_ok"), 0u);
}

// Each refusal must put the focus on the field to correct, keep the dialog open and leave the
// button usable for the next try.
TEST_F(CashTest, RefusalsSendNothing) {
    // Switches the issuer on as a required field; without it the row with no issuer would be
    // printed.
    main.settings.pokladnik = 1;
    main.settings.cashier_names[0] = "Jana";
    struct Refusal {
        const char* name;
        std::string total;
        std::vector<Tender> tenders;
        std::string issuer;
        std::string focus;
    };
    // The issuer is chosen in each row but the one that tests it, so that it cannot hide the other
    // reason. A card at 150 for 100 leaves 50 of change and no cash to take it from; 5 in cash and
    // 110 by card leaves 15 of change, more than the 5 in cash.
    const std::vector<Refusal> refusals = {
        {"no amount", "0", {}, "Jana", "Edit_celkom"},
        {"no issuer", "10", {{0, "10"}}, "", "CB_vyhotovil"},
        {"not covered", "100", {{0, "50"}}, "Jana", "Edit_hotovost"},
        {"a card paying more than the amount", "100", {{1, "150"}}, "Jana", "Edit_hotovost"},
        {"more change than the cash holds", "100", {{0, "5"}, {1, "110"}}, "Jana", "Edit_hotovost"},
        {"a tender amount that is no number", "10", {{0, "1x"}}, "Jana", "Edit_hotovost"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        dialog = FakeCashDocumentsView{};
        print(2, r.total, r.tenders, "", r.issuer);
        EXPECT_EQ(dialog.focused, r.focus);
        EXPECT_EQ(dialog.closes, 0);
        EXPECT_EQ(dialog.disabled.count("BitBtn_ok"), 0u);
    }
    EXPECT_TRUE(documents().empty());
    EXPECT_EQ(paragonClears, 0);
    // The boxes are not cleared between the rows, so this is the sum over all six refusals: the
    // missing issuer is announced in a box, the others are shown by the focus alone.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "! Vyberte meno obsluhy !");
    EXPECT_EQ(boxes.shown[0].title, "KV7100 chyba zadania");
}

// A document counts as registered when the answer has the right code and a unique number other
// than the one known before sending. The number need not be higher: here 42 is followed by 1.
TEST_F(CashTest, ARegisteredDocumentIsToldByCodeAndAnotherUniqueNumber) {
    // The document query before sending reads document 42; a new month starts the numbers again.
    peer.state().lastDocument = 41;
    main.settings.lan_info = 1000;
    // Replies are used up in the order they are scripted: the first answers the query before
    // sending, the second the deposit itself.
    peer.script(Reply::bridge());
    peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(1)));
    print(2, "20", {{0, "20"}});
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(main.doc_info.unique_number, "00000000001");
    EXPECT_EQ(sent().size(), 2u);  // no second document query was needed

    // A refused bill: its answer carries another code and zeros, and a fresh query the old document.
    dialog = FakeCashDocumentsView{};
    // Set after the assignment above, which replaces the whole fake together with its handler.
    // FormClose then runs as part of the closing and reports the last document through the hook.
    dialog.onClose = [this] { form.FormClose(); };
    // Only two commands go out this time, because the number 1 is known from the first deposit.
    // The failure answers the bill, and the query that follows still reads number 1, so nothing
    // was registered.
    peer.script(Reply::failure(-500));
    peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(1)));
    print(2, "20", {{0, "20"}});
    ASSERT_EQ(sent().size(), 4u);
    EXPECT_EQ(sent()[3], kInfoQuery);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, main.msg_table[197]);
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[198]);
    EXPECT_EQ(boxes.shown[0].owner, BoxOwner::application);
    EXPECT_EQ(dialog.closes, 1);
    // The hook gets the date and the unique number of the last document that was registered, not
    // anything from the refused one.
    EXPECT_EQ(lastDocument, "14.12.2026 00000000001");
    EXPECT_EQ(main.cash_document_shown, 0);
    // The failed attempt leaves the paragon as it was: the dialog closed before.
    EXPECT_EQ(paragonClears, 1);
}

// Code one is not enough by itself. The record carries zeros in place of a unique number, and
// asking again brings the same record, so the dialog has to report a failure.
TEST_F(CashTest, AnAnswerOfAllZerosWithCodeOneIsNoDocument) {
    peer.script(Reply::bridge());
    peer.script(Reply::raw("info.txt", bridge_peer::failureRecord(1)));
    peer.script(Reply::raw("info.txt", bridge_peer::failureRecord(1)));
    print(2, "20", {{0, "20"}});
    EXPECT_TRUE(boxShown(main.msg_table[197]));
}

// The pending receipt's answer also has a good code and a number other than 42. A comparison with
// 42 alone would take 43 for the deposit, so the test insists on 44.
TEST_F(CashTest, TheAnswerOfACommandStillPendingIsNotTakenForTheDocument) {
    // Document 42 is the last answer; a receipt the bridge has not yet taken becomes document 43.
    using std::chrono::milliseconds;
    ScratchDir::write(dir.file("shared/info.txt"), bridge_peer::documentAnswer(42));
    // Puts a receipt into the command file before the dialog starts, as if an earlier command were
    // still waiting. It opens with ESC "b", so documents() does not count it.
    ScratchDir::write(commandFile(),
                      std::string("\x1B") + "b^DChlieb^k\x1B" + "1NNN 1.00\r\n\x1Bk 1.00\r\n\x1B" + "e");
    peer.state().lastDocument = 42;
    peer.script(Reply::bridge().after(milliseconds(300)));
    peer.script(Reply::bridge().after(milliseconds(300)));
    peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(44)));
    // The answers' folder of the start-up is another one: its status file stays.
    ::mkdir(dir.file("info").c_str(), 0755);
    // The replies arrive in the shared folder while path_info names this one. A printing that
    // watched or emptied path_info would miss the answer or destroy the status file.
    main.path_info = dir.file("info");
    ScratchDir::write(dir.file("info/info.txt"), "9999\r\n1\r\n");
    ScratchDir::write(dir.file("info/info.ful"), "old");

    print(2, "20", {{0, "20"}});
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(main.doc_info.unique_number, "00000000044");
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ScratchDir::read(dir.file("info/info.txt")), "9999\r\n1\r\n");
    // Of the two files left in that folder only info.ful is removed; info.txt keeps its bytes.
    EXPECT_FALSE(std::filesystem::exists(dir.file("info/info.ful")));
}

// Two ways to fail before a document is sent, with opposite ends: without document information the
// dialog closes, with a blocked command file it stays open.
TEST_F(CashTest, NoDocumentInformationOrNoHandOverStopsThePrint) {
    // No answer to the document query: the detection box, the dialog closes, nothing else is sent.
    main.settings.lan_info = 500;
    peer.script(Reply::silence());
    print(2, "20", {{0, "20"}});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              std::string(W1250("Nepodarilo sa zdetekovat pokladňu.\r\nDoklady nie je možno tlačiť.")));
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[17]);
    EXPECT_EQ(dialog.closes, 1);
    // The query is the only command, which shows that the deposit was held back and not sent
    // without an answer.
    EXPECT_EQ(sent(), std::vector<std::string>{kInfoQuery});

    // The bridge never takes the previous command: the dialog stays with its button disabled.
    dialog = FakeCashDocumentsView{};
    boxes.shown.clear();
    // This time document information is at hand, so the print gets past the first obstacle and
    // fails only at the hand-over.
    ScratchDir::write(dir.file("shared/info.txt"), bridge_peer::documentAnswer(50));
    // The peer leaves the command file where it is, so the file written below keeps the place
    // occupied for the whole attempt.
    peer.script(Reply::keep());
    ScratchDir::write(commandFile(), "stuck");
    print(2, "20", {{0, "20"}});
    EXPECT_TRUE(documents().empty());
    EXPECT_EQ(dialog.closes, 0);
    // Unlike the refusals for wrong input, this one leaves the button disabled and with another
    // caption, and shows no box.
    EXPECT_EQ(dialog.disabled.count("BitBtn_ok"), 1u);
    EXPECT_EQ(dialog.texts["BitBtn_ok"], main.msg_table[196]);
    EXPECT_EQ(paragonClears, 1);
    EXPECT_TRUE(boxes.shown.empty());
}

// Not even the document query goes out, so the dialog closes without any bridge being needed.
TEST_F(CashTest, DemoModeClosesWithoutSending) {
    main.settings.demo = 1;
    print(2, "20", {{0, "20"}});
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_TRUE(sent().empty());
}

// The caret and the selection belong to the case because the same key can be right or wrong
// depending on where it would land.
struct KeyCase {
    const char* text;
    int caret;
    bool selected;
    bool tender;
    char key;
    char expected;  // 0: dropped
};

TEST_F(CashTest, AmountFieldsTakeOnlyAmountKeys) {
    main.decimal_separator = ',';
    // Point and comma both become the configured separator, which is taken once and not at the
    // start. "12,50" is full after its two decimals, so a "1" is dropped at the end, yet taken at
    // caret 1, where it lengthens the whole part, or when it replaces a selection. A minus is for
    // tender fields alone, at caret 0 and only if there is none. Backspace and Tab pass through.
    const KeyCase cases[] = {
        {"12", 2, false, false, '5', '5'},   {"12,5", 4, false, false, '0', '0'},
        {"12,50", 5, false, false, '1', 0},  {"12,50", 1, false, false, '1', '1'},
        {"12,50", 5, true, false, '1', '1'}, {"12", 2, false, false, '.', ','},
        {"12", 2, false, false, ',', ','},   {"12", 0, false, false, '.', 0},
        {"1,2", 3, false, false, ',', 0},    {"12", 2, false, false, 'a', 0},
        {"12", 2, false, false, '\b', '\b'}, {"12", 2, false, false, '\t', '\t'},
        {"12", 0, false, true, '-', '-'},    {"12", 0, false, false, '-', 0},
        {"-12", 0, false, true, '-', 0},     {"12", 1, false, true, '-', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " key " + c.key);
        EXPECT_EQ(form.amountKeyPress(c.key, c.text, c.caret, c.selected, c.tender), c.expected);
    }
}

// One long walk through the dialog in which each step builds on the amounts of the one before, so
// its blocks cannot be reordered.
TEST_F(CashTest, EnterAndLeaveMoveThroughTheDialog) {
    main.decimal_separator = ',';
    form.FormShow();
    EXPECT_EQ(dialog.texts["Edit_celkom"], "0");
    EXPECT_EQ(dialog.focused, "Edit_celkom");
    // Only named tenders are listed, and no cashier has a name here, so the issuer list is empty.
    EXPECT_EQ(dialog.items["CB_platidlo"].size(), 5u);
    EXPECT_EQ(dialog.index["CB_platidlo"], 0);
    EXPECT_TRUE(dialog.items["CB_vyhotovil"].empty());

    // Text that is no number sends the operator back to the field and leaves the amount at 0.
    dialog.texts["Edit_celkom"] = "abc";
    form.Edit_celkomExit();
    EXPECT_EQ(dialog.focused, "Edit_celkom");
    EXPECT_EQ(form.document_amount, 0);

    dialog.texts["Edit_celkom"] = "6000,5";
    EXPECT_TRUE(form.enterPressed("Edit_celkom"));
    // The box for 6000,5 is a notice and not a refusal: the focus still moves on and the amount is
    // accepted below.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, main.msg_table[156]);
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[157]);
    EXPECT_EQ(dialog.focused, "Edit_hotovost");
    form.Edit_celkomExit();
    EXPECT_EQ(form.document_amount, 6000.5);
    // Typed amounts keep the configured comma, while the label for the rest is written with a
    // point.
    EXPECT_EQ(dialog.texts["Edit_hotovost"], "6000,5");
    EXPECT_EQ(dialog.texts["Label_zostavauhradit"], "6000.50");

    // 1000 of 6000.50 leaves 5000.50, so Enter goes to the tender list for a further tender
    // instead of to the button.
    dialog.texts["Edit_hotovost"] = "1000";
    form.enterPressed("Edit_hotovost");
    EXPECT_EQ(dialog.focused, "CB_platidlo");
    form.Edit_hotovostExit();
    EXPECT_EQ(dialog.texts["Label_zostavauhradit"], "5000.50");
    form.CB_platidloExit();
    EXPECT_EQ(dialog.focused, "Edit_hotovost");
    // With an amount entered, entering the field keeps what is there.
    dialog.texts["Edit_hotovost"] = "";
    form.Edit_hotovostEnter();
    EXPECT_EQ(dialog.texts["Edit_hotovost"], "");
    dialog.setItemIndex("CB_platidlo", 1);
    dialog.texts["Edit_hotovost"] = "5000,5";
    form.enterPressed("Edit_hotovost");
    // 1000 and 5000.50 make up the amount. The button gets the focus before the field's exit
    // handler has run, so Enter counts the typed text itself.
    EXPECT_EQ(dialog.focused, "BitBtn_ok");
    dialog.setItemIndex("CB_platidlo", 0);
    form.CB_platidloClick();
    // Amounts are kept per tender: going back to item 0 brings its 1000 back, now with two
    // decimals.
    EXPECT_EQ(dialog.texts["Edit_hotovost"], "1000,00");

    EXPECT_TRUE(form.enterPressed("Edit_info"));
    EXPECT_EQ(dialog.focused, "CB_platidlo");
    EXPECT_TRUE(form.enterPressed("CB_vyhotovil"));
    EXPECT_EQ(dialog.focused, "next");
    // False means that the key was not handled here, so a button can react to Enter in its own
    // way.
    EXPECT_FALSE(form.enterPressed("BitBtn_ok"));
    form.escapePressed();
    EXPECT_EQ(dialog.closes, 1);
}

// With pokladnik set, Enter in the amount leads to the issuer first and not to the tender amount,
// and the issuer field cannot be left empty. The single box is for the issuer, as 10 raises no
// notice of its own.
TEST_F(CashTest, TheIssuerIsRequiredOnlyWhenSwitchedOn) {
    form.FormShow();
    EXPECT_TRUE(form.CB_vyhotovilExit());
    main.settings.pokladnik = 1;
    dialog.texts["Edit_celkom"] = "10";
    form.enterPressed("Edit_celkom");
    EXPECT_EQ(dialog.focused, "CB_vyhotovil");
    EXPECT_FALSE(form.CB_vyhotovilExit());
    EXPECT_EQ(dialog.focused, "CB_vyhotovil");
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// A preset amount takes the place of the "0" that FormShow writes otherwise. It already counts as
// the document amount, so the tender field offers 150 without Edit_celkom being left first. The
// mode is not set, and the document opens as a deposit.
TEST_F(CashTest, AnOpeningAmountSurvivesTheShowing) {
    main.decimal_separator = ',';
    form.opening_amount = 150;
    form.FormShow();
    EXPECT_EQ(dialog.texts["Edit_celkom"], "150,00");
    EXPECT_EQ(dialog.texts["Label_zostavauhradit"], "150.00");
    form.Edit_hotovostEnter();
    EXPECT_EQ(dialog.texts["Edit_hotovost"], "150,00");
    form.enterPressed("Edit_hotovost");
    form.BitBtn_okClick();
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents().back(), documentText('V', {total(150), tender(1, 150)}));
}

}  // namespace

namespace {

// The dialog with the workstation's hand-over record and the cash table of its data folder.
class RecordedCashTest : public CashTest {
  protected:
    RecordedCashTest() {
        main.settings.data_dir = dir.path() + "/cennik/";
        main.settings.workstation = "A";
        // The clock is set before DataModuleCreate so that the data module starts in a known year;
        // the cash table's file name carries that year.
        dm.clock = [] { return localMoment(2026, 6, 15); };
        dm.DataModuleCreate();
        form.book = &book;
        // A second clock, separate from the data module's. This one gives the date written into
        // the row, so the two can be made to differ.
        form.clock = [] { return localMoment(2026, 6, 15, 9, 5, 7); };
        main.settings.lan_info = 1000;
        dialog.onClose = [this] { form.FormClose(); };
    }
    // Joins each row into one string: "2|2000|00000000043|2026-06-15|A" is a deposit of 20.00 held
    // in hundredths. A missing file gives an empty list without being opened, and ordering by the
    // key makes the order of the rows comparable.
    std::vector<std::string> recorded(const std::string& year = "2026") {
        const std::string path = dir.path() + "/cennik/hotovost_" + year + ".db";
        if (!std::filesystem::exists(path)) return {};
        return test_support::queryRows(path,
                                       "SELECT DRUH || '|' || SUMA_INT || '|' || UNIKAT || '|' || DATUM || "
                                       "'|' || STANICA FROM data ORDER BY ID_PRIMARY");
    }

    pos::data::TDM dm{main};
    // Takes dm in its constructor and therefore has to be declared after it.
    pos::forms::HandOverBook book{main, dm, boxes};
};

// Silence leaves it open whether the bridge took the deposit. The hand-over record bridges that
// gap: it stands until a later answer settles the matter, and only then is the row written.
TEST_F(RecordedCashTest, ADepositTheBridgeRegisteredLateIsRecordedOnceAndNeverSentAgain) {
    peer.state().lastDocument = 41;
    // The document query before sending, then a deposit the bridge takes and does not answer.
    peer.script(Reply::bridge());
    // The first silence meets the deposit, the others whatever is asked after it, so the attempt
    // ends without an answer.
    for (int i = 0; i < 3; ++i) peer.script(Reply::silence());
    print(2, "20", {{0, "20"}});
    ASSERT_EQ(documents().size(), 1u);
    // The open outcome has its own message, 262. The one for a refused document, 197, would invite
    // the operator to type the deposit again as a new one.
    EXPECT_TRUE(boxShown(main.msg_table[262]));
    EXPECT_FALSE(boxShown(main.msg_table[197]));
    EXPECT_TRUE(recordStands(dir.file("odovzdanie.rec")));
    EXPECT_TRUE(recorded().empty());

    // Typed again: the bridge's last document is the deposit, recorded and announced, nothing sent.
    boxes.shown.clear();
    dialog = FakeCashDocumentsView{};
    dialog.onClose = [this] { form.FormClose(); };
    // 42 was read before sending, so 43 can only be the deposit that stayed unanswered. The number
    // is taken over from this answer and no second deposit goes out.
    peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(43)));
    print(2, "20", {{0, "20"}});
    EXPECT_EQ(documents().size(), 1u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, main.msg_table[260] + " 00000000043");
    EXPECT_EQ(recorded(), std::vector<std::string>{"2|2000|00000000043|2026-06-15|A"});
    EXPECT_FALSE(recordStands(dir.file("odovzdanie.rec")));

    // A withdrawal the bridge answers at once is recorded at once.
    boxes.shown.clear();
    dialog = FakeCashDocumentsView{};
    dialog.onClose = [this] { form.FormClose(); };
    peer.script(Reply::bridge());
    peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(44)));
    print(3, "5", {{0, "5"}});
    EXPECT_EQ(documents().size(), 2u);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    // The book keeps the withdrawal as a positive 500 and tells it by the 3 in front, although the
    // text sent to the bridge carries -5.00.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"2|2000|00000000043|2026-06-15|A",
                                                    "3|500|00000000044|2026-06-15|A"}));
}

// The year of the book must come from the deposit and not from the day on which it is settled.
// Both passes end in the same state: one row in 2026, none in 2027 and no record left.
TEST_F(RecordedCashTest, ARecordLeftAtTheYearsEndIsRecordedInItsOwnYearsBook) {
    for (const bool crashedAfterRecording : {false, true}) {
        SCOPED_TRACE(crashedAfterRecording ? "crash after the recording" : "registered late");
        // Both passes use the same folder, so the books and the record of the first one would
        // otherwise spoil the second. Removing a file that does not exist is no error.
        for (const char* name :
             {"cennik/hotovost_2026.db", "cennik/hotovost_2027.db", "odovzdanie.rec", "shared/info.txt"})
            std::filesystem::remove(dir.file(name));
        // The last day of the old year: the deposit goes and the bridge stays silent.
        dm.clock = [] { return localMoment(2026, 12, 31, 20); };
        dm.DataModuleCreate();
        peer.state().lastDocument = 41;
        peer.script(Reply::bridge());
        for (int i = 0; i < 3; ++i) peer.script(Reply::silence());
        dialog = FakeCashDocumentsView{};
        dialog.onClose = [this] { form.FormClose(); };
        const auto before = documents().size();
        print(2, "20", {{0, "20"}});
        ASSERT_EQ(documents().size(), before + 1);
        ASSERT_TRUE(recordStands(dir.file("odovzdanie.rec")));
        // Builds the state after a crash between two steps: the row is already in the book but the
        // hand-over record has not been removed yet.
        if (crashedAfterRecording) {
            const std::string rec = ScratchDir::read(dir.file("odovzdanie.rec"));
            // Cuts the record before its KONIEC line, adds the two lines with the document's
            // number and puts KONIEC back as the last line.
            ScratchDir::write(
                dir.file("odovzdanie.rec"),
                rec.substr(0, rec.find("KONIEC")) + "UNIKAT=00000000043\r\nCISLO=43\r\nKONIEC=1\r\n");
            pos::data::CashDocument document;
            document.amount_cents = 2000;
            document.doklad = 43;
            document.unique_number = "00000000043";
            document.moment = localMoment(2026, 6, 15, 9, 5, 7);
            document.workstation = "A";
            // Runs while the data module is still in 2026, so the row goes into the old year's
            // book, with the same moment and number that the record stands for.
            pos::data::record_cash_document(dm, document);
        }

        // Restarted on the first day of the new year, the deposit typed again.
        dm.clock = [] { return localMoment(2027, 1, 1, 8); };
        // Called again after the clock has moved, as a restart would do, so that the data module
        // now works in 2027.
        dm.DataModuleCreate();
        boxes.shown.clear();
        dialog = FakeCashDocumentsView{};
        dialog.onClose = [this] { form.FormClose(); };
        peer.script(Reply::raw("info.txt", bridge_peer::documentAnswer(43)));
        print(2, "20", {{0, "20"}});
        EXPECT_EQ(documents().size(), before + 1);
        EXPECT_FALSE(recordStands(dir.file("odovzdanie.rec")));
        // In the second pass the row was there before the restart, so exactly one row also shows
        // that settling the record did not add it again.
        EXPECT_EQ(recorded("2026"), std::vector<std::string>{"2|2000|00000000043|2026-06-15|A"});
        EXPECT_TRUE(recorded("2027").empty());
    }
}

}  // namespace
