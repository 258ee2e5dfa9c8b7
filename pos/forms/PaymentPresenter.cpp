/*
 * Runs the payment dialog: the cashier spreads the amount due over tender slots, may set a
 * document discount, and confirms or cancels. Opening the form loads the totals from the shared
 * sales state and empties payment_. The amount field always belongs to the tender selected in the
 * list, and leaving it stores the amount in that slot and refreshes the balance. Confirming stores
 * the field once more, checks the cover and settles change or refund before copying payment_ to
 * decided_, which stays empty when the dialog is cancelled. The amounts are doubles, but balances
 * are summed in whole cents.
 */
#include "pos/forms/PaymentPresenter.h"

#include <charconv>
#include <cstdio>

#include "pos/core/BridgeText.h"
#include "pos/data/TDM.h"
#include "pos/forms/CashDocumentsPresenter.h"
#include "pos/forms/TenderRules.h"

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::clean_bridge_text;
using pos::core::kTenderCount;

using pos::data::to_cents;

namespace pos::forms {

namespace {

constexpr char kBackspace = 8;
constexpr char kTab = 9;
constexpr char kEnter = 13;
constexpr int kNotCovered = Msg::kPaymentNotCovered, kChange = Msg::kChange, kWarnText = Msg::kAmountUnusual,
              kWarnTitle = Msg::kAmountUnusualTitle, kToPay = Msg::kToPay;

std::string amount_text(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", value);
    return text;
}

// Slots count from 0 and the widgets from 1: slot 0 with "Label_PS" gives "Label_PS1".
std::string slot_label(const char* prefix, int slot) { return prefix + std::to_string(slot + 1); }

bool is_digit(char key) { return key >= '0' && key <= '9'; }

}  // namespace

// The list position is not the slot number: it is looked up in tender_slots_, which FormShow fills
// in the same order as the list. Callers must check for -1 before indexing the tenders.
int PaymentPresenter::selected_slot() const {
    const int index = view_.itemIndex("CB_platidlo");
    return index >= 0 && index < static_cast<int>(tender_slots_.size()) ? tender_slots_[index] : -1;
}

// Throws ConversionError when the text is not a number. Callers read the amount before they touch
// a slot, so a bad text leaves the stored tenders as they were.
double PaymentPresenter::typed_amount() const {
    const std::string text = view_.text("Edit_hotovost");
    const auto amount = read_amount(text, '.');
    if (!amount) throw ConversionError("'" + text + "' is not a valid floating point value");
    return *amount;
}

void PaymentPresenter::show_tender_amounts() {
    for (int i = 0; i < kTenderCount; ++i) {
        const std::string label = slot_label("Label_PS", i);
        view_.setText(label, amount_text(payment_.tenders[i]));
        // Judged in cents, so an amount too small to show, such as 0.001, keeps the colour of an
        // unused slot.
        view_.setTextColour(label,
                            to_cents(payment_.tenders[i]) != 0 ? PaymentColour::maroon : PaymentColour::navy);
    }
}

void PaymentPresenter::show_balance_label(bool remains) {
    const PaymentColour colour = remains ? PaymentColour::maroon : PaymentColour::navy;
    view_.setText("Label_uhradit", main_.msg_table[remains ? kToPay : kChange]);
    view_.setTextColour("Label_uhradit", colour);
    view_.setTextColour("Label_zostavauhradit", colour);
}

void PaymentPresenter::FormShow() {
    const bool refund = sales_.total_cents < 0;
    view_.setEnabled("Edit_zlava_perc", sales_.total_cents >= 1);
    view_.setText("Edit_zlava_perc", std::to_string(sales_.doc_discount_percent));
    view_.setText("Label_zlava_eur", amount_text(sales_.discount_total_cents / 100.0));
    // Without a discount the cents total is the amount due, so 1250 shows as "12.50"; with one,
    // the net total kept by the sales state is used.
    double to_pay = sales_.total_cents / 100.0;
    if (sales_.doc_discount_percent != 0) {
        view_.setText("Label_pred_zlavou", amount_text(sales_.gross_total));
        to_pay = sales_.net_total;
    } else {
        view_.setText("Label_pred_zlavou", amount_text(to_pay));
    }
    view_.setText("Label_celkom", amount_text(to_pay));
    view_.setText("Edit_hotovost", amount_text(to_pay));
    // A refund's amount is fixed: the field stays closed and CB_platidloClick refills it with the
    // whole negative total.
    view_.setEnabled("Edit_hotovost", !refund);
    view_.setEditing("Edit_hotovost", false);
    view_.setCaretAtEnd("Edit_hotovost");

    tender_slots_ = listed_tender_slots(main_.settings.tender_names);
    std::vector<std::string> items;
    for (const int slot : tender_slots_) items.push_back(main_.settings.tender_names[slot]);
    view_.setItems("CB_platidlo", items);
    // Cleared before show_tender_amounts reads it, and decided_ with it, so nothing carries over
    // from an earlier payment.
    payment_ = Payment{};
    decided_.reset();
    view_.setItemIndex("CB_platidlo", items.empty() ? -1 : 0);

    view_.setEnabled("Memo_peta", main_.manager.skoda == 0);
    for (int i = 0; i < kTenderCount; ++i)
        view_.setText(slot_label("Label_P", i), main_.settings.tender_names[i]);
    show_tender_amounts();
    view_.setText("Memo_peta", "");

    show_balance_label(!refund);
    view_.setText("Label_zostavauhradit", amount_text(to_pay));
    view_.focus("CB_platidlo");
}

void PaymentPresenter::CB_platidloClick() {
    const int slot = selected_slot();
    const double amount = slot >= 0 ? payment_.tenders[slot] : 0;
    // Another tender brings its own stored amount into the field, so that leaving the field later
    // does not copy the previous tender's amount into this slot.
    view_.setText("Edit_hotovost", amount != 0 ? amount_text(amount) : "0.00");
    if (sales_.total_cents < 0) {
        view_.setText("Edit_hotovost", amount_text(sales_.total_cents / 100.0));
        show_balance_label(false);
    }
}

void PaymentPresenter::CB_platidloEnter() { view_.setEditing("CB_platidlo", true); }

void PaymentPresenter::CB_platidloExit() { view_.setEditing("CB_platidlo", false); }

bool PaymentPresenter::CB_platidloKeyPress(char key) {
    const bool amount_open = view_.enabled("Edit_hotovost");
    if (key == kEnter) {
        view_.focus(amount_open ? "Edit_hotovost" : "BitBtn_ok");
        return true;
    }
    if (!is_digit(key)) return false;
    // A digit typed on the list starts the amount. It is written after the focus has moved,
    // because Edit_hotovostEnter may fill in the total and selects the text; the caret at the end
    // lets the next digit append.
    if (amount_open) {
        view_.focus("Edit_hotovost");
        view_.setText("Edit_hotovost", std::string(1, key));
        view_.setCaretAtEnd("Edit_hotovost");
    }
    return true;
}

void PaymentPresenter::Edit_hotovostEnter() {
    view_.setEditing("Edit_hotovost", true);
    bool any = false;
    for (const double amount : payment_.tenders) any = any || amount != 0;
    // While no slot holds an amount the whole total is proposed, selected so that typing replaces
    // it.
    if (!any) view_.setText("Edit_hotovost", view_.text("Label_celkom"));
    view_.selectAll("Edit_hotovost");
}

// Returns the character to insert, or 0 to drop it. A comma becomes a point because typed_amount
// reads only that separator; a second sign or separator is dropped, so a comma typed into "12.5"
// does nothing.
char PaymentPresenter::Edit_hotovostKeyPress(char key) {
    const std::string text = view_.text("Edit_hotovost");
    if (is_digit(key) || key == kBackspace) return key;
    if (key == '-') return text.find('-') == std::string::npos ? key : 0;
    if (key == ',' || key == '.') return text.find('.') == std::string::npos ? '.' : 0;
    if (key == kEnter) {
        const double amount = typed_amount();
        const int slot = selected_slot();
        if (slot >= 0) payment_.tenders[slot] = amount;
        view_.focus("BitBtn_ok");
    }
    return 0;
}

void PaymentPresenter::Edit_hotovostExit() {
    const double amount = typed_amount();
    // Only a warning: the amount is stored all the same.
    if (amount > kWarnAbove) {
        main_.show_box({main_.msg_table[kWarnText], main_.msg_table[kWarnTitle], BoxButtons::ok,
                        BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::form});
    }
    const int slot = selected_slot();
    if (slot >= 0) payment_.tenders[slot] = amount;
    std::int64_t paid = 0;
    for (const double tender : payment_.tenders) paid += to_cents(tender);
    show_tender_amounts();
    // Negative while money is missing: 10.00 paid on 12.50 gives 1000 - 1250 = -250, shown as
    // "-2.50" under the to-pay caption, and the focus returns to the list for another tender. Zero
    // or more is shown as change.
    const std::int64_t balance = paid - sales_.total_cents;
    view_.setText("Label_zostavauhradit", amount_text(balance / 100.0));
    view_.setEditing("Edit_hotovost", false);
    show_balance_label(balance < 0);
    if (balance < 0) view_.focus("CB_platidlo");
}

void PaymentPresenter::Action_zlavaExecute() {
    if (view_.enabled("Edit_zlava_perc")) view_.focus("Edit_zlava_perc");
}

bool PaymentPresenter::Edit_zlava_percKeyDown(PaymentKey key) {
    if (key != PaymentKey::enter && key != PaymentKey::down) return false;
    view_.focus("CB_platidlo");
    return true;
}

char PaymentPresenter::Edit_zlava_percKeyPress(char key) {
    if (is_digit(key) || key == kBackspace) return key;
    if (key == kTab) view_.focus("CB_platidlo");
    return 0;
}

void PaymentPresenter::Edit_zlava_percExit() {
    const std::string text = view_.text("Edit_zlava_perc");
    int percent = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
    // The whole text must be a number, so an empty field or "5x" throws before the sales state is
    // touched.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        throw ConversionError("'" + text + "' is not a valid integer value");
    // A failed rewrite has shown its own message; the slots and labels keep what they showed.
    if (!sales_.apply_document_discount(percent)) return;
    sales_.doc_discount_percent = percent;
    view_.setText("Label_pred_zlavou", amount_text(sales_.gross_total + 0.005));
    view_.setText("Label_celkom", amount_text(sales_.net_total));
    view_.setText("Label_zostavauhradit", amount_text(sales_.net_total));
    view_.setText("Label_zlava_eur", amount_text(sales_.discount_total_cents / 100.0));
    // Amounts entered against the old total no longer fit. With all slots empty,
    // Edit_hotovostEnter proposes the new total again.
    payment_.tenders.fill(0);
    show_tender_amounts();
    view_.setText("Edit_hotovost", view_.text("Label_celkom"));
    sales_.filter_open_document();
}

void PaymentPresenter::Memo_petaChange() {
    if (view_.caretColumn("Memo_peta") >= kFooterWidth) view_.appendEmptyLine("Memo_peta");
}

void PaymentPresenter::BitBtn_okClick() {
    const double typed = typed_amount();
    const int slot = selected_slot();
    if (slot >= 0) payment_.tenders[slot] = typed;
    // Checked before the sales totals are reset, so this refusal leaves the discount and its sums
    // in place.
    if (tenth_tender_used(payment_.tenders)) {
        main_.show_box(tenth_tender_box());
        view_.focus("CB_platidlo");
        return;
    }
    payment_.paid_total = 0;
    sales_.doc_discount_percent = 0;
    sales_.gross_total = 0;
    sales_.discount_total_cents = 0;
    sales_.net_total = 0;
    std::int64_t paid_cents = 0;
    for (const double tender : payment_.tenders) {
        payment_.paid_total += tender;
        paid_cents += to_cents(tender);
    }
    const double total = sales_.total_cents / 100.0;
    // The 0.001 absorbs rounding in the summed doubles yet stays below a cent: 12.49 on 12.50
    // leaves -0.009 and is refused. Change is worked out only once the total is covered. In the
    // other branch, a total of -5.00 with nothing entered takes 5.00 from slot 0, leaving -5.00
    // there.
    if (total > 0) {
        // Change comes out of cash only: an over-paying card or voucher is refused like too little money.
        if (payment_.paid_total - total + 0.001 < 0 ||
            !give_change_from_cash(payment_.tenders, paid_cents, sales_.total_cents)) {
            view_.setText(kFormName, main_.msg_table[kNotCovered]);
            view_.focus("Edit_hotovost");
            return;
        }
    } else if (total < payment_.paid_total) {
        // A refund with no tender to book it to is paid out in cash.
        payment_.tenders[0] -= payment_.paid_total - total;
    }
    // Copied last, so it holds the tenders after change or refund; the refusals above return
    // without setting it.
    decided_ = payment_;
    view_.close();
}

void PaymentPresenter::Action_tlacExecute() {
    // Leaving the field stores what was typed in it before the print reads the slots.
    view_.focusNext();
    // Runs even if leaving the field sent the focus back for a shortfall, since the cover is
    // checked again here.
    BitBtn_okClick();
}

bool PaymentPresenter::FormKeyDown(PaymentKey key) {
    if (key != PaymentKey::escape) return false;
    decided_.reset();
    view_.close();
    return true;
}

void PaymentPresenter::FormClose() {
    if (hooks_.focusSalesSearch) hooks_.focusSalesSearch();
    if (hooks_.showLastDocument) hooks_.showLastDocument(main_.doc_info.date, main_.doc_info.unique_number);
}

// Blank lines in the middle are kept, but a final line break adds none: "a\r\n\r\nb\r\n" gives
// three lines and an empty memo gives no lines.
std::vector<std::string> PaymentPresenter::footer_lines() const {
    const std::string text = view_.text("Memo_peta");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(clean_bridge_text(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace pos::forms
