/*
 * Runs the window for cash deposits and withdrawals, from typing the amounts to printing and
 * booking the document. FormShow fills the lists and clears the state, and must run first because
 * tender_slots_ ties the tender list to the slots. Leaving the total field stores document_amount;
 * store_tender puts the typed payment into tender_amounts under the chosen slot. BitBtn_okClick
 * checks both in whole cents, sends document_text over the link and compares the unique numbers
 * before and after to learn whether the document was registered. Where a hand-over book is
 * present, it records the attempt and has the final word on the outcome.
 */
#include "pos/forms/CashDocumentsPresenter.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Cp1250Literal.h"
#include "pos/core/BridgeText.h"
#include "pos/data/TDM.h"
#include "pos/forms/TenderRules.h"

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;
using pos::core::clean_bridge_text;

using pos::data::to_cents;

namespace pos::forms {

namespace {

constexpr char ESC = 0x1B;
constexpr char kBackspace = 8;
constexpr char kTab = 9;
constexpr std::int32_t kSendTimeout = 8000;
// Tender slots 6..10 book without a coverage check.
constexpr int kFirstUnchecked = 5;

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

BoxRequest warning(std::string text, std::string title, BoxOwner owner = BoxOwner::none) {
    return {std::move(text), std::move(title), BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true, owner};
}

}  // namespace

// Accepts the text only if the whole of it is a number with the given separator. With a comma, "
// -12,5 " gives -12.5 and "5," gives 5, while "12.5", "1 234,56" and a second comma give nothing.
std::optional<double> read_amount(std::string_view text, char separator) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string plain;
    bool digits = false, point = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            plain += c;
        } else if ((c == '-' || c == '+') && i == 0) {
            plain += c;
        } else if (c == separator && !point) {
            point = true;
            plain += '.';
        } else {
            return std::nullopt;
        }
    }
    // Catches empty text, a lone sign and a lone separator, which passed the loop and which strtod
    // would turn into 0.
    if (!digits) return std::nullopt;
    return std::strtod(plain.c_str(), nullptr);
}

// Writes the separator read_amount expects, so a text put into a field by this method can be read
// back.
std::string CashDocumentsPresenter::amount_text(double value) const {
    std::string text = format("%0.2f", value);
    for (char& c : text) {
        if (c == '.') c = main_.decimal_separator;
    }
    return text;
}

// Translates the position in the list into a slot number. The list holds only some slots: with
// tender_slots_ of 0 and 3, position 1 means slot 3. Gives -1 when nothing is chosen.
int CashDocumentsPresenter::selected_slot() const {
    const int index = view_.itemIndex("CB_platidlo");
    return index >= 0 && index < static_cast<int>(tender_slots_.size()) ? tender_slots_[index] : -1;
}

std::string CashDocumentsPresenter::issuer() const { return view_.text("CB_vyhotovil"); }

// Resets the window for a new document. The tender amounts are cleared before update_remaining,
// which would otherwise subtract the payments of the previous document from the preset amount.
void CashDocumentsPresenter::FormShow() {
    view_.setEnabled("BitBtn_ok", true);
    view_.setText("BitBtn_ok", main_.msg_table[Msg::kPrintButton]);
    document_amount = 0;
    // A preset opening amount survives the showing: it is what the operator is asked to confirm.
    if (opening_amount != 0) {
        document_amount = opening_amount;
        view_.setText("Edit_celkom", amount_text(opening_amount));
    } else {
        view_.setText("Edit_celkom", "0");
    }
    view_.resetColours("Edit_celkom");
    view_.focus("Edit_celkom");
    view_.setText("Edit_info", "");
    view_.setText("Edit_hotovost", "");
    std::vector<std::string> cashiers, tenders;
    for (int i = 0; i < kTenders; ++i) {
        // Unnamed cashiers are left out, so a position in this list is no cashier number; issuer
        // reads the name as text instead.
        if (!main_.settings.cashier_names[i].empty()) cashiers.push_back(main_.settings.cashier_names[i]);
    }
    tender_slots_ = listed_tender_slots(main_.settings.tender_names);
    for (const int slot : tender_slots_) tenders.push_back(main_.settings.tender_names[slot]);
    view_.setItems("CB_vyhotovil", cashiers);
    view_.setItems("CB_platidlo", tenders);
    tender_amounts.fill(0);
    // With no tender named nothing is selected, and store_tender then has no slot to write to.
    view_.setItemIndex("CB_platidlo", tenders.empty() ? -1 : 0);
    change_text.clear();
    if (opening_amount != 0) update_remaining();
}

// Returns the character to enter, or 0 to swallow the key. It judges single keys only, so the full
// text is still checked by read_amount.
char CashDocumentsPresenter::amountKeyPress(char key, std::string_view text, int caret, bool selected,
                                            bool tender) const {
    const char separator = main_.decimal_separator;
    const std::size_t point = text.find(separator);
    if (key >= '0' && key <= '9') {
        // Digits are free in the whole part and over a selection; after the separator at most two
        // fit. In "12,34" with the caret at the end two digits follow the separator and the key is
        // dropped, but with the caret at 1 it is taken.
        if (selected || point == std::string_view::npos || caret <= static_cast<int>(point)) return key;
        return text.size() - point - 1 < 2 ? key : 0;
    }
    // Either key enters the configured separator, once and not as the first character.
    if (key == ',' || key == '.') return caret != 0 && point == std::string_view::npos ? separator : 0;
    if (key == kBackspace || key == kTab) return key;
    if (tender && key == '-') return caret == 0 && text.find('-') == std::string_view::npos ? key : 0;
    return 0;
}

// Moves the focus through the window on Enter. True means the key was dealt with here, even if the
// focus stayed because the input was wrong.
bool CashDocumentsPresenter::enterPressed(std::string_view control) {
    if (control == "Edit_celkom") {
        const auto amount = read_amount(view_.text("Edit_celkom"), main_.decimal_separator);
        if (!amount) return true;  // leaving the field would send the focus back anyway
        // A large amount only brings a warning; the entry goes on. The amount is read here for
        // this test, and Edit_celkomExit is what stores it.
        if (*amount > 5000)
            main_.show_box(
                warning(main_.msg_table[Msg::kAmountUnusual], main_.msg_table[Msg::kAmountUnusualTitle]));
        view_.focus(main_.settings.pokladnik ? "CB_vyhotovil" : "Edit_hotovost");
        return true;
    }
    if (control == "Edit_hotovost") {
        if (!store_tender()) return true;
        double checked = 0;
        bool unchecked = false;
        for (int i = 0; i < kTenders; ++i) {
            if (i < kFirstUnchecked)
                checked += tender_amounts[i];
            else if (tender_amounts[i] != 0)
                unchecked = true;
        }
        // Compared in cents, so 0.10 + 0.20 covers 0.30 in spite of binary error. With 30.00
        // stored against 50.00 the focus goes to the tender list for the next payment; an
        // unchecked tender leads straight to the button.
        const bool covered = to_cents(checked) >= to_cents(document_amount);
        view_.focus(covered || unchecked ? "BitBtn_ok" : "CB_platidlo");
        return true;
    }
    if (control == "Edit_info") {
        view_.focus("CB_platidlo");
        return true;
    }
    if (control == "CB_platidlo" || control == "CB_vyhotovil") {
        view_.focusNext();
        return true;
    }
    return false;
}

// Stores the total and proposes it as the payment. The proposal is text only: after typing 20,00
// with no tender stored, the remaining amount is still 20.00.
void CashDocumentsPresenter::Edit_celkomExit() {
    const std::string text = view_.text("Edit_celkom");
    const auto amount = read_amount(text, main_.decimal_separator);
    if (!amount) {
        view_.focus("Edit_celkom");
        return;
    }
    document_amount = *amount;
    view_.setText("Edit_hotovost", text);
    view_.resetColours("Edit_celkom");
    update_remaining();
}

// Proposes the whole total until a first payment is stored. After that the field is left alone, so
// that part payments are not overwritten.
void CashDocumentsPresenter::Edit_hotovostEnter() {
    for (const double amount : tender_amounts) {
        if (amount != 0) return;
    }
    view_.setText("Edit_hotovost", view_.text("Edit_celkom"));
}

// Works from the stored amounts; text that neither Enter nor the print button has stored is not
// counted.
void CashDocumentsPresenter::Edit_hotovostExit() { update_remaining(); }

// Once a payment is stored, choosing a tender shows its own amount, 0 included. Before that the
// proposed total stays in the field.
void CashDocumentsPresenter::CB_platidloClick() {
    bool any = false;
    for (const double amount : tender_amounts) any = any || amount != 0;
    const int slot = selected_slot();
    if (any && slot >= 0) view_.setText("Edit_hotovost", amount_text(tender_amounts[slot]));
}

void CashDocumentsPresenter::CB_platidloExit() { view_.focus("Edit_hotovost"); }

void CashDocumentsPresenter::issuer_box() {
    main_.show_box(warning("! Vyberte meno obsluhy !", "KV7100 chyba zadania"));
}

// Returns false to hold the operator in the list. A missing name matters only when the settings
// ask for a cashier.
bool CashDocumentsPresenter::CB_vyhotovilExit() {
    if (!issuer().empty() || !main_.settings.pokladnik) return true;
    issuer_box();
    view_.focus("CB_vyhotovil");
    return false;
}

void CashDocumentsPresenter::escapePressed() { view_.close(); }

// Shows the total less the checked tenders: 50.00 with 30.00 stored shows 20.00, and an
// over-payment shows a negative number. Any unchecked tender blanks the label, since coverage is
// then not required.
void CashDocumentsPresenter::update_remaining() {
    double sum = 0;
    for (int i = 0; i < kTenders; ++i) {
        if (i >= kFirstUnchecked && tender_amounts[i] != 0) {
            view_.setText("Label_zostavauhradit", "");
            return;
        }
        if (i < kFirstUnchecked) sum += tender_amounts[i];
    }
    view_.setText("Label_zostavauhradit", format("%0.2f", document_amount - sum));
}

// Replaces the amount of the chosen slot rather than adding to it, so an empty field clears the
// slot. Unreadable text changes nothing, takes the focus back and returns false.
bool CashDocumentsPresenter::store_tender() {
    const std::string text = view_.text("Edit_hotovost");
    double amount = 0;
    if (!text.empty()) {
        const auto read = read_amount(text, main_.decimal_separator);
        if (!read) {
            view_.focus("Edit_hotovost");
            return false;
        }
        amount = *read;
    }
    const int slot = selected_slot();
    if (slot >= 0) tender_amounts[slot] = amount;
    return true;
}

// Needs previous_unique_number from before the sending, which BitBtn_okClick reads first.
bool CashDocumentsPresenter::registered(const core::DocAnswer& answer) const {
    // By the unique number: a new month starts the five-digit number again.
    return answer.registered_after(previous_unique_number);
}

// Builds the command text for the bridge from the stored amounts, so store_tender must come before
// it. A withdrawal turns the total and each tender negative: 15.50 in slot 0 is written under
// number 1 as -15.50, padded to twelve characters. Tenders that round to zero cents get no line.
std::string CashDocumentsPresenter::document_text() const {
    const double sign = mode == kWithdrawal ? -1 : 1;
    std::string text{ESC, mode == kWithdrawal ? 'v' : 'V', '^', 't'};
    // The operator's text shares one string with the ESC commands, so it goes through
    // clean_bridge_text first, as does the name below.
    const std::string info = clean_bridge_text(view_.text("Edit_info"));
    if (!info.empty()) text += info + "\r\n";
    text += std::string{ESC, 'k'} + format("%12.2f", sign * document_amount) + "\r\n";
    for (int i = 0; i < kTenders; ++i) {
        if (to_cents(tender_amounts[i]) == 0) continue;
        text += std::string{ESC, 'P'} + std::to_string(i + 1) + format("%12.2f", sign * tender_amounts[i]) +
                "\r\n";
    }
    const std::string name = clean_bridge_text(issuer());
    if (!name.empty()) text += "Vyhotovil: " + name + "\r\n";
    text += std::string{ESC, 'e'};
    return text;
}

// Checks, sends and books the document. Up to the disabling of the button each failed check
// returns with nothing of this document sent; wrong entries leave the window open for correction.
void CashDocumentsPresenter::BitBtn_okClick() {
    if (main_.settings.demo) {
        view_.close();
        return;
    }
    previous_number = 9999;
    // A document handed over before and not settled comes first: a late registration is booked, never
    // repeated.
    if (book) {
        using Outcome = HandOverBook::Outcome;
        const Outcome settled = book->settle();
        // Found registered: it may be this very document typed again, so nothing more is sent now.
        if (settled == Outcome::silent || settled == Outcome::unbooked || settled == Outcome::registered) {
            view_.close();
            return;
        }
    }
    const core::DocAnswer before = main_.link.get_info();
    if (!before.read) {
        main_.show_box(warning(W1250("Nepodarilo sa zdetekovat pokladňu.\r\nDoklady nie je možno tlačiť."),
                               main_.msg_table[Msg::kAppTitle]));
        view_.close();
        return;
    }
    // Taken before the sending: the later answer can be recognised as new only against these
    // numbers.
    previous_number = before.info.number;
    previous_unique_number = before.info.unique_number;
    if (to_cents(document_amount) == 0) {
        view_.focus("Edit_celkom");
        return;
    }
    // Asked again here because CB_vyhotovilExit has its say only when the list is left.
    if (issuer().empty() && main_.settings.pokladnik) {
        issuer_box();
        view_.focus("CB_vyhotovil");
        return;
    }
    // Takes in a payment still standing in the field without Enter.
    if (!store_tender()) return;
    if (tenth_tender_used(tender_amounts)) {
        main_.show_box(tenth_tender_box());
        view_.focus("CB_platidlo");
        return;
    }
    change_text.clear();
    bool unchecked = false;
    std::int64_t paid = 0;
    for (int i = 0; i < kTenders; ++i) {
        if (i >= kFirstUnchecked)
            unchecked = unchecked || to_cents(tender_amounts[i]) != 0;
        else
            paid += to_cents(tender_amounts[i]);
    }
    // One unchecked tender lifts the whole coverage test, for too little as well as too much.
    if (!unchecked) {
        const std::int64_t due = to_cents(document_amount);
        // Change is given from cash only, as far as the cash holds; any other over-payment is refused.
        if (paid < due || !give_change_from_cash(tender_amounts, paid, due)) {
            view_.focus("Edit_hotovost");
            return;
        }
        if (due != paid) change_text = format("%0.2f", static_cast<double>(due - paid) / 100.0);
    }
    // Disabled while the document is on its way, so a second press cannot send it twice. FormShow
    // enables it again.
    view_.setEnabled("BitBtn_ok", false);
    view_.setText("BitBtn_ok", main_.msg_table[Msg::kPrinting]);
    main_.delete_file(main_.path_info + "/info.ful");
    HandOverRecord record;
    record.kind = mode == kWithdrawal ? HandOverRecord::Kind::withdrawal : HandOverRecord::Kind::deposit;
    // The link's own last unique number goes first; the one read above stands in when the link has
    // none.
    record.unique_before =
        main_.link.last_unique_number().empty() ? previous_unique_number : main_.link.last_unique_number();
    record.number_before = previous_number;
    // Kept without the withdrawal's minus sign; kind carries the direction.
    record.total_cents = to_cents(document_amount);
    record.moment = clock();
    record.workstation = main_.settings.workstation;
    // info.txt goes once the previous command has gone: the answer read next is this document's. The
    // record is on disk before the command appears.
    const bool sent = main_.link.lan_send_command(
        document_text(), kSendTimeout, {"info.txt"}, [&] { return !book || book->begin(record); },
        [&] {
            if (book) book->cancel();
        });
    if (sent) {
        // The bridge's own answer to the document, when it comes within the pause, is read as it is.
        main_.link.wait_until(100, [&] { return !main_.link.answer_paths("info.txt").empty(); });
        core::DocAnswer last = main_.link.lan_get_info(main_.settings.lan_info, true);
        // Remembers whether either reading brought a document answer, so that conclude can tell an
        // unregistered document from silence.
        bool answered = last.document;
        if (!registered(last)) {
            last = main_.link.lan_get_info(main_.settings.lan_info, false);
            answered = answered || last.document;
        }
        const auto outcome = book ? book->conclude(last, answered) : HandOverBook::Outcome::none;
        // In these two cases the window closes without a further box from here, and the document
        // is not reported as unregistered.
        if (outcome == HandOverBook::Outcome::silent || outcome == HandOverBook::Outcome::unbooked) {
            view_.close();
            return;
        }
        // Without a book the comparison of unique numbers decides alone.
        const bool booked = book ? outcome == HandOverBook::Outcome::registered : registered(last);
        if (!booked) {
            main_.show_box(warning(main_.msg_table[Msg::kNotRegisteredSeeBridge],
                                   main_.msg_table[Msg::kNotPrintedTitle], BoxOwner::application));
            view_.close();
            return;
        }
        // With change to give, the window stays open and swaps the tender panel for the change;
        // otherwise it closes at once.
        if (!change_text.empty()) {
            view_.setVisible("GB_platidla", false);
            view_.setVisible("GB_vratit", true);
            view_.setText("Label_vydavok", change_text);
        } else {
            view_.close();
        }
    }
    if (sales_.clearParagon) sales_.clearParagon();
}

// Puts the panels back, because FormShow does not touch them and the next document would open on
// the change panel.
void CashDocumentsPresenter::FormClose() {
    view_.setText("Edit_celkom", "");
    view_.setVisible("GB_platidla", true);
    view_.setVisible("GB_vratit", false);
    if (sales_.showLastDocument) sales_.showLastDocument(main_.doc_info.date, main_.doc_info.unique_number);
    main_.cash_document_shown = 0;
}

}  // namespace pos::forms
