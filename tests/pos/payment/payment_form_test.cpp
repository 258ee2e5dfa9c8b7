// The payment dialog over the sales screen's values and its real sales table: the tenders the operator
// types, what the print hands back to the sales screen, the discount and the refusals.
#include <gtest/gtest.h>

#include "platform/Cp1250Literal.h"
#include "pos/forms/PaymentPresenter.h"
#include "tests/pos/payment/FakePaymentView.h"
#include "tests/pos/sales/SalesFixture.h"

using pos::forms::ConversionError;
using pos::forms::PaymentColour;
using pos::forms::PaymentKey;
using pos::forms::PaymentPresenter;
using pos::forms::SalesScreenHooks;

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;

using namespace pos;

namespace {

// Plays the operator at the payment dialog: totals are set in cents, tenders are picked and typed
// through the fake view, and the print is asked for. The presenter works on the sales screen's
// values and writes to the fake dialog, so a test compares the labels, the focus, the message
// boxes and payment(), which holds what is handed back. FormShow() has to come first, because it
// resets the tenders and puts up the total. Moving the focus matters as much as typing, since
// leaving a field is what makes the presenter read it.
constexpr char kEnter = 13;

struct Entry {
    // Counts only the named tenders. With the names cash, empty, card, item 1 is the card, which
    // books to slot 2.
    int item;  // in the tender list
    std::string amount;
};

using Slots = std::array<double, 10>;

class PaymentTest : public SalesTest {
  protected:
    PaymentTest() {
        dialog.form = &form;
        // Short known texts let the expectations name them: 63 becomes the dialog's caption when
        // the tenders do not cover the total, 78 and 199 label the balance, and 156 and 157 fill
        // the box for a large amount.
        main.msg_table.set(63, "not covered");
        main.msg_table.set(78, "change");
        main.msg_table.set(156, "large amount");
        main.msg_table.set(157, "check");
        main.msg_table.set(199, "to pay");
        main.settings.tender_names = {W1250("Hotovosť:"), W1250("Platobná karta:"), W1250("Stravné lístky:")};
    }

    // Hides the show() of SalesTest, which has to be called by its qualified name.
    void show(std::int32_t total_cents) {
        screen.total_cents = total_cents;
        form.FormShow();
    }
    // The operator picks the tender, types the amount and presses Enter.
    void pay(const Entry& entry) {
        dialog.focus("CB_platidlo");
        dialog.setItemIndex("CB_platidlo", entry.item);
        // The fake's setItemIndex() only stores the number, so the click is passed on by hand.
        form.CB_platidloClick();
        // Entering the field can fill in the amount still offered, so the typed text is written
        // after the move.
        dialog.focus("Edit_hotovost");
        dialog.texts["Edit_hotovost"] = entry.amount;
        form.Edit_hotovostKeyPress(kEnter);
    }

    FakePaymentView dialog;
    SalesScreenHooks hooks;
    // Declared after dialog and hooks because it is built from them. Tests may fill in the hooks
    // later, and the presenter still calls them.
    PaymentPresenter form{main, screen, dialog, hooks};
};

// Each case owes 10.00 and is checked twice, after the last entry and after the print. Change can
// come only from cash: card 8 and cash 7 make 15, and the 5 of change leaves cash at 2. With cash
// 1, card 8 and vouchers 4 the change is 3, more than the cash, so the print is refused.
TEST_F(PaymentTest, TendersSettleOnPrintOrKeepTheDialogOpen) {
    const std::array<std::string, 10> three = {"cash", "card", "vouchers"};
    const std::array<std::string, 10> gap = {"cash", "", "card"};
    const std::array<std::string, 10> ten = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    struct Case {
        const char* what;
        std::array<std::string, 10> names;
        std::vector<Entry> entries;
        // after the last entry
        std::string balance, balanceCaption;
        PaymentColour balanceColour;
        std::string focus;
        // after the print
        bool closed;
        std::string caption;
        // Net of the change when the print succeeds, as typed when it is refused: 15 in cash is
        // handed back as 10, while a card's 15 stays 15.
        Slots tenders;
        // The sum before change, so 15 even where cash is cut to 10. It stays 0 for the tenth
        // tender, whereas the coverage refusals do fill it in.
        double paid;
    };
    const std::vector<Case> cases = {
        {"cash over-pays: change from cash",
         three,
         {{0, "15"}},
         "5.00",
         "change",
         PaymentColour::navy,
         "BitBtn_ok",
         true,
         "",
         {10},
         15},
        {"cash short",
         three,
         {{0, "4"}},
         "-6.00",
         "to pay",
         PaymentColour::maroon,
         "CB_platidlo",
         false,
         "not covered",
         {4},
         4},
        {"card on the second listed tender",
         three,
         {{1, "10"}},
         "0.00",
         "change",
         PaymentColour::navy,
         "BitBtn_ok",
         true,
         "",
         {0, 10},
         10},
        {"within the tolerance",
         three,
         {{0, "9.9995"}},
         "0.00",
         "change",
         PaymentColour::navy,
         "BitBtn_ok",
         true,
         "",
         {9.9995},
         9.9995},
        {"card after a gap books to its own slot",
         gap,
         {{1, "10"}},
         "0.00",
         "change",
         PaymentColour::navy,
         "BitBtn_ok",
         true,
         "",
         {0, 0, 10},
         10},
        {"card over-pays: no change to give",
         three,
         {{1, "15"}},
         "5.00",
         "change",
         PaymentColour::navy,
         "BitBtn_ok",
         false,
         "not covered",
         {0, 15},
         15},
        {"card and cash: change from cash only",
         three,
         {{1, "8"}, {0, "7"}},
         "5.00",
         "change",
         PaymentColour::navy,
         "BitBtn_ok",
         true,
         "",
         {2, 8},
         15},
        {"cash short of the change",
         three,
         {{1, "8"}, {0, "1"}, {2, "4"}},
         "3.00",
         "change",
         PaymentColour::navy,
         "BitBtn_ok",
         false,
         "not covered",
         {1, 8, 4},
         13},
        {"tenth tender",
         ten,
         {{9, "10"}},
         "0.00",
         "change",
         PaymentColour::navy,
         "BitBtn_ok",
         false,
         "",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 10},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main.settings.tender_names = c.names;
        // Assignment keeps the object's address, which the presenter goes on using, but clears the
        // form pointer, so that is set again. The presenter itself lives through all the cases,
        // and show() has to clear its tenders.
        dialog = FakePaymentView{};
        dialog.form = &form;
        boxes.shown.clear();
        show(1000);
        for (const auto& e : c.entries) pay(e);
        EXPECT_EQ(dialog.text("Label_zostavauhradit"), c.balance);
        EXPECT_EQ(dialog.text("Label_uhradit"), c.balanceCaption);
        EXPECT_EQ(dialog.colours["Label_zostavauhradit"], c.balanceColour);
        EXPECT_EQ(dialog.colours["Label_uhradit"], c.balanceColour);
        EXPECT_EQ(dialog.focused, c.focus);

        form.BitBtn_okClick();
        EXPECT_EQ(dialog.closes, c.closed ? 1 : 0);
        EXPECT_EQ(dialog.text(PaymentPresenter::kFormName), c.caption);
        EXPECT_EQ(form.payment().tenders, c.tenders);
        EXPECT_DOUBLE_EQ(form.payment().paid_total, c.paid);
        // A payment counts as decided exactly when the dialog closed.
        EXPECT_EQ(form.decided().has_value(), c.closed);
        if (c.names == ten) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, std::string(W1250("! Desiate platidlo nie je možné použiť !")));
            EXPECT_EQ(dialog.focused, "CB_platidlo");
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            // A print refused for lack of coverage returns to the amount; the tenth tender returns
            // to the list instead, where another one can be chosen.
            if (!c.closed) {
                EXPECT_EQ(dialog.focused, "Edit_hotovost");
            }
        }
    }
}

TEST_F(PaymentTest, ShowingListsTheNamedTendersAndLabelsEverySlot) {
    main.settings.tender_names = {"cash", "", "card"};
    main.manager.skoda = 1;
    show(500);
    pay({1, "5"});  // what an earlier showing held
    // Makes sure there is something to clear, or the empty slots expected after the second showing
    // would prove nothing.
    ASSERT_EQ(form.payment().tenders, (Slots{0, 0, 5}));
    dialog.texts["Memo_peta"] = "old footer";
    show(1234);
    EXPECT_EQ(dialog.items["CB_platidlo"], (std::vector<std::string>{"cash", "card"}));
    EXPECT_EQ(dialog.itemIndex("CB_platidlo"), 0);
    EXPECT_EQ(dialog.text("Label_P1"), "cash");
    EXPECT_EQ(dialog.text("Label_P2"), "");
    EXPECT_EQ(dialog.text("Label_P3"), "card");
    // Labels count from 1 to 10, slots from 0 to 9, and the empty name in the middle keeps its
    // label.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(dialog.text("Label_PS" + std::to_string(i)), "0.00");
    EXPECT_EQ(form.payment().tenders, Slots{});
    EXPECT_EQ(dialog.text("Label_celkom"), "12.34");
    EXPECT_EQ(dialog.text("Edit_hotovost"), "12.34");
    EXPECT_EQ(dialog.text("Label_pred_zlavou"), "12.34");
    EXPECT_EQ(dialog.text("Memo_peta"), "");
    EXPECT_FALSE(dialog.enabled("Memo_peta"));
    EXPECT_TRUE(dialog.enabled("Edit_zlava_perc"));
    EXPECT_EQ(dialog.text("Label_uhradit"), "to pay");
    EXPECT_EQ(dialog.focused, "CB_platidlo");

    // Entering the amount field with nothing paid offers the whole amount.
    dialog.texts["Edit_hotovost"] = "";
    // The field was emptied just before, so 12.34 can only have come from the enter handler.
    dialog.focus("Edit_hotovost");
    EXPECT_EQ(dialog.text("Edit_hotovost"), "12.34");
    EXPECT_EQ(dialog.selected, "Edit_hotovost");
}

TEST_F(PaymentTest, RefundBooksTheWholeTotalToTheChosenTenderWithoutCoverage) {
    show(-500);
    EXPECT_FALSE(dialog.enabled("Edit_zlava_perc"));
    EXPECT_FALSE(dialog.enabled("Edit_hotovost"));
    EXPECT_EQ(dialog.text("Label_uhradit"), "change");
    EXPECT_EQ(dialog.colours["Label_uhradit"], PaymentColour::navy);

    // Enter and digits on the list skip the closed amount field.
    EXPECT_TRUE(form.CB_platidloKeyPress('7'));
    EXPECT_EQ(dialog.focused, "CB_platidlo");
    dialog.setItemIndex("CB_platidlo", 1);
    form.CB_platidloClick();
    EXPECT_EQ(dialog.text("Edit_hotovost"), "-5.00");
    EXPECT_TRUE(form.CB_platidloKeyPress(kEnter));
    EXPECT_EQ(dialog.focused, "BitBtn_ok");

    // No amount was typed: choosing item 1 was enough to book -5.00 to slot 1, and the print asks
    // for no coverage.
    form.BitBtn_okClick();
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_EQ(form.payment().tenders, (Slots{0, -5}));
    EXPECT_DOUBLE_EQ(form.payment().paid_total, -5);
}

TEST_F(PaymentTest, AmountKeysAndListKeys) {
    struct Case {
        std::string text;
        char key, passed;
    };
    // A result of 0 swallows the key. A comma turns into a point, and a second separator or a
    // second minus is refused. The minus is tested for presence, not for position, so it passes
    // after "12".
    const std::vector<Case> cases = {
        {"12", '7', '7'}, {"12", 8, 8},     {"12", ',', '.'}, {"12", '.', '.'}, {"1.2", ',', 0},
        {"1.2", '.', 0},  {"12", '-', '-'}, {"1-2", '-', 0},  {"12", 'a', 0},   {"12", ' ', 0},
    };
    show(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " + " + std::string(1, c.key));
        dialog.texts["Edit_hotovost"] = c.text;
        EXPECT_EQ(form.Edit_hotovostKeyPress(c.key), c.passed);
    }

    // A digit on the tender list starts the amount with it.
    dialog.focus("CB_platidlo");
    // Entering the field with nothing paid would offer the total, so the digit has to be written
    // after the move for "3" to remain.
    EXPECT_TRUE(form.CB_platidloKeyPress('3'));
    EXPECT_EQ(dialog.focused, "Edit_hotovost");
    EXPECT_EQ(dialog.text("Edit_hotovost"), "3");
    dialog.focus("CB_platidlo");
    EXPECT_FALSE(form.CB_platidloKeyPress('x'));

    // The discount field takes digits only; Tab, Enter and Down go on to the tender list.
    EXPECT_EQ(form.Edit_zlava_percKeyPress('5'), '5');
    EXPECT_EQ(form.Edit_zlava_percKeyPress('.'), 0);
    EXPECT_FALSE(form.Edit_zlava_percKeyDown(PaymentKey::other));
    for (const auto key : {PaymentKey::enter, PaymentKey::down}) {
        // Set directly to skip the handlers of the field being left. The text is "0" because
        // leaving the discount field with an empty text throws.
        dialog.focused = "Edit_zlava_perc";
        dialog.texts["Edit_zlava_perc"] = "0";
        EXPECT_TRUE(form.Edit_zlava_percKeyDown(key));
        EXPECT_EQ(dialog.focused, "CB_platidlo");
    }
    dialog.focused = "Edit_zlava_perc";
    // Tab arrives here as character 9, through the key press handler and not through key down, and
    // is swallowed once the focus has moved.
    EXPECT_EQ(form.Edit_zlava_percKeyPress(9), 0);
    EXPECT_EQ(dialog.focused, "CB_platidlo");
}

TEST_F(PaymentTest, AmountAboveTheLimitWarnsAndCounts) {
    show(100000);
    pay({0, "1500"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (BoxRequest{"large amount", "check", BoxButtons::ok, BoxAnswer::ok,
                                          BoxIcon::warning, true, BoxOwner::form}));
    // The warning does not refuse the amount: 1500.00 is booked and only its own label turns
    // maroon. The total is 1000.00, so the print takes 500 of change off the cash.
    EXPECT_EQ(dialog.text("Label_PS1"), "1500.00");
    EXPECT_EQ(dialog.colours["Label_PS1"], PaymentColour::maroon);
    EXPECT_EQ(dialog.colours["Label_PS2"], PaymentColour::navy);
    form.BitBtn_okClick();
    EXPECT_EQ(form.payment().tenders[0], 1000);
}

TEST_F(PaymentTest, DocumentDiscountRewritesTheRowsAndClearsTheTenders) {
    // Opens the sales screen itself, because this test needs real rows for the discount to
    // rewrite.
    SalesTest::show();
    typeItem("Mlieko", "12", "1");
    typeItem("Chlieb", "8", "1");
    ASSERT_EQ(screen.total_cents, 2000);
    // Called directly, since the total must be the one the rows produced and not one set by the
    // test.
    form.FormShow();
    pay({0, "5"});
    EXPECT_EQ(form.payment().tenders[0], 5);

    form.Action_zlavaExecute();
    EXPECT_EQ(dialog.focused, "Edit_zlava_perc");
    dialog.texts["Edit_zlava_perc"] = "10";
    // Leaving the discount field applies it: 10 percent of 2000 is 200, which leaves 1800. The 5
    // already tendered was entered against the old total and is dropped.
    dialog.focus("CB_platidlo");
    EXPECT_EQ(screen.total_cents, 1800);
    EXPECT_EQ(screen.doc_discount_percent, 10);
    EXPECT_EQ(dialog.text("Label_celkom"), "18.00");
    EXPECT_EQ(dialog.text("Label_zostavauhradit"), "18.00");
    EXPECT_EQ(dialog.text("Edit_hotovost"), "18.00");
    EXPECT_EQ(dialog.text("Label_pred_zlavou"), "20.00");
    EXPECT_EQ(dialog.text("Label_zlava_eur"), "2.00");
    EXPECT_EQ(dialog.text("Label_PS1"), "0.00");
    EXPECT_EQ(form.payment().tenders, Slots{});
    double discounted = 0;
    const auto rows = salesRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        discounted += platform::tables::asNumber(rows.at(i, "CENA"));
    // Only the sum of the rows is checked, so how the 2.00 is split between them is left open.
    EXPECT_DOUBLE_EQ(discounted, 18);

    // Showing again keeps the discount and asks for the discounted total.
    form.FormShow();
    // The discount must not be applied a second time, which would give 16.20.
    EXPECT_EQ(dialog.text("Edit_zlava_perc"), "10");
    EXPECT_EQ(dialog.text("Label_celkom"), "18.00");
    EXPECT_EQ(dialog.text("Label_pred_zlavou"), "20.00");

    pay({0, "18"});
    form.BitBtn_okClick();
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_EQ(form.payment().tenders[0], 18);
    // The print clears the discount and the running totals but leaves total_cents at 1800, the
    // amount that was paid.
    EXPECT_EQ(screen.doc_discount_percent, 0);
    EXPECT_EQ(screen.gross_total, 0);
    EXPECT_EQ(screen.discount_total_cents, 0);
    EXPECT_EQ(screen.net_total, 0);
    EXPECT_EQ(screen.total_cents, 1800);
}

TEST_F(PaymentTest, TextsThatAreNoNumbersChangeNothing) {
    show(1000);
    pay({0, "4"});
    dialog.focus("Edit_hotovost");
    dialog.texts["Edit_hotovost"] = "-";
    // The exit handler throws and the fake keeps the focus in place. The print reads the same
    // field, so it throws as well, and the 4 booked earlier survives both.
    EXPECT_THROW(dialog.focus("CB_platidlo"), ConversionError);
    EXPECT_THROW(form.BitBtn_okClick(), ConversionError);
    EXPECT_EQ(form.payment().tenders[0], 4);
    EXPECT_EQ(dialog.focused, "Edit_hotovost");
    EXPECT_EQ(dialog.closes, 0);

    for (const char* text : {"", "1a"}) {
        // Moving there with focus() would leave the amount field, whose "-" would throw before the
        // discount was tried.
        dialog.focused = "Edit_zlava_perc";
        dialog.texts["Edit_zlava_perc"] = text;
        EXPECT_THROW(dialog.focus("CB_platidlo"), ConversionError);
        EXPECT_EQ(screen.doc_discount_percent, 0);
        EXPECT_EQ(form.payment().tenders[0], 4);
        EXPECT_EQ(dialog.text("Label_celkom"), "10.00");
    }
}

TEST_F(PaymentTest, F12LeavesTheCurrentFieldBeforePrinting) {
    show(1000);
    dialog.focus("Edit_hotovost");
    dialog.texts["Edit_hotovost"] = "12";  // typed, never left
    form.Action_tlacExecute();
    // The label shows the 12.00 as typed, while the tender handed back is 10 after 2.00 of change.
    // Had the field not been left first, the 12 would not have been booked.
    EXPECT_EQ(dialog.text("Label_PS1"), "12.00");
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_EQ(form.payment().tenders, (Slots{10}));
}

TEST_F(PaymentTest, EscapeCancelsAndClosingHandsBackToTheSalesScreen) {
    std::string searchFocused, lastDocument;
    hooks.focusSalesSearch = [&] { searchFocused = "Edit_predaj"; };
    hooks.showLastDocument = [&](std::string_view date, std::string_view unique) {
        lastDocument = std::string(date) + " " + std::string(unique);
    };
    main.doc_info.date = "15.06.2026";
    main.doc_info.unique_number = "00042";
    show(1000);
    // False leaves the key to the widget; true means the dialog used it up.
    EXPECT_FALSE(form.FormKeyDown(PaymentKey::other));
    EXPECT_TRUE(form.FormKeyDown(PaymentKey::escape));
    EXPECT_FALSE(form.decided());
    EXPECT_EQ(dialog.closes, 1);
    // The fake's close() only counts, so the closing handler is called by hand. The hooks run on
    // this path although nothing was paid.
    form.FormClose();
    EXPECT_EQ(searchFocused, "Edit_predaj");
    EXPECT_EQ(lastDocument, "15.06.2026 00042");
}

TEST_F(PaymentTest, FooterBreaksAtItsWidthAndPrintsOnlyPlainText) {
    show(1000);
    dialog.texts["Memo_peta"] = "abc";
    // One column short of the width leaves the text alone; reaching the width adds a line break.
    dialog.caret = PaymentPresenter::kFooterWidth - 1;
    form.Memo_petaChange();
    EXPECT_EQ(dialog.text("Memo_peta"), "abc");
    dialog.caret = PaymentPresenter::kFooterWidth;
    form.Memo_petaChange();
    EXPECT_EQ(dialog.text("Memo_peta"), "abc\r\n");

    // The literal is split after \x1B because the following e is a hex digit and would become part
    // of the escape. The caret sign and the escape character are dropped, but the B after the
    // caret sign stays.
    dialog.texts["Memo_peta"] = W1250(
        "Ďakujeme ^Bza\x1B"
        "e nákup\r\n\r\nDovidenia\n");
    // Both kinds of line end split the text. The blank line in the middle is kept, and the final
    // one starts no further line.
    EXPECT_EQ(form.footer_lines(),
              (std::vector<std::string>{std::string(W1250("Ďakujeme Bzae nákup")), "", "Dovidenia"}));
}

}  // namespace
