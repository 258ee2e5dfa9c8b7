/*
 * Turns what the operator types into a money operation slip and submits it to the model. setMode
 * prepares the form for one operation and blocks in the modal show, during which FormShow resets
 * the entries. Each accepted edit of the total or of a payment means' amount flows through a
 * change handler into tenderValues and then into the remaining amount on labelLeft. That label is
 * more than display: the print step reads it back to decide whether the slip may go out. Because
 * the view runs no handler for texts set from code, edits are changed here through setEditText,
 * which runs the handler itself.
 */
#include "bridge/forms/MoneyOperationsPresenter.h"

#include <cmath>
#include <exception>
#include <numeric>

#include "bridge/config/Configuration.h"
#include "bridge/core/Languages.h"
#include "bridge/core/NumberConversions.h"
#include "bridge/core/Utils.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "platform/DeviceWait.h"

using zelvo::config::TenderNames;

using zelvo::core::ConversionError;
using zelvo::core::floatToStr;
using zelvo::core::floatToStrF;
using zelvo::core::strToFloat;
using zelvo::core::toCents;
using zelvo::core::userSeparatorByte;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

using zelvo::model::BillTextBuilder;
using zelvo::model::InvoicePaymentRecord;

constexpr int kEscape = 27;
constexpr char16_t kEnter = 13;

bool isInvoice(unsigned mode) { return mode == 2 || mode == 3; }

}  // namespace

MoneyOperationsPresenter::MoneyOperationsPresenter(MoneyOperationsView& view, Boxes& boxes, char separator)
    : view_(view), boxes_(boxes), separator_(separator) {}

MoneyOperationsPresenter::MoneyOperationsPresenter(MoneyOperationsView& view, Boxes& boxes)
    : MoneyOperationsPresenter(view, boxes, userSeparatorByte()) {}

// Everything is set before showModal, which returns only when the form has closed.
void MoneyOperationsPresenter::setMode(unsigned value) {
    mode = value;
    view_.setVisible("gboxIssue", isInvoice(mode));
    view_.setText("labelAmount", amountCaption());
    view_.setText("editPaymentType",
                  mode == 3 ? W1250("Storno faktúry").str() : W1250("Úhrada faktúry").str());
    // The full height is taken once, because later openings may find the form already shortened.
    // With a height of 500 and a group box of 120, a deposit gets 380; measuring again at the next
    // deposit would give 260.
    if (fullHeight_ == 0) fullHeight_ = view_.height();
    view_.setHeight(isInvoice(mode) ? fullHeight_ : fullHeight_ - view_.controlHeight("gboxIssue"));
    view_.showModal();
}

std::string MoneyOperationsPresenter::amountCaption() const {
    std::string caption = "Hodnota ";
    if (mode == 0) return caption + "vkladu";
    if (mode == 1) return caption + W1250("výberu").str();
    return caption + W1250("faktúry s DPH").str();
}

// Anything outside 0 to 9 becomes -1, so callers can index tenderValues after a single sign check.
int MoneyOperationsPresenter::selectedTender() const {
    const int index = view_.itemIndex("comboPlatidla");
    return index >= 0 && index <= 9 ? index : -1;
}

// The early return for an unchanged text also ends the recursion with checkNumberInput: putting
// back a text runs the handler again, and a second attempt with the same text stops here.
void MoneyOperationsPresenter::setEditText(const std::string& name, const std::string& text) {
    if (view_.text(name) == text) return;
    view_.setText(name, text);
    if (name == "editAmount")
        editAmountChange();
    else if (name == "editValue")
        editValueChange();
}

void MoneyOperationsPresenter::comboPlatidlaChange() {
    const int index = selectedTender();
    if (index < 0) return;
    if (view_.text("editValue").empty()) return;
    // Rounded to whole cents, since checkNumberInput refuses more than two decimals. Setting the
    // edit then runs editValueChange, which stores the amount under the newly selected means.
    const double value = std::round(tenderValues[static_cast<std::size_t>(index)] * 100.0) / 100.0;
    setEditText("editValue", floatToStr(value, separator_));
}

void MoneyOperationsPresenter::editValueChange() {
    if (!checkNumberInput("editValue", lastValueText)) return;
    const std::string text = view_.text("editValue");
    // Without a selection the text is still checked and remembered, but no amount is stored;
    // FormShow relies on this while it clears the form.
    if (const int index = selectedTender(); index >= 0) {
        tenderValues[static_cast<std::size_t>(index)] = text.empty() ? 0.0 : strToFloat(text, separator_);
        updateRemaining();
    }
    lastValueText = text;
}

// Parses the label rather than recomputing from tenderValues, so the decision matches the figure
// the operator sees, and whole cents compare exactly with 0.
std::int64_t MoneyOperationsPresenter::remainingCents() const {
    return toCents(strToFloat(view_.text("labelLeft"), separator_));
}

std::string MoneyOperationsPresenter::descriptionLine() const {
    const std::string text = view_.text("editDescription");
    return text.empty() ? std::string() : text + "\r\n";
}

std::string MoneyOperationsPresenter::userLine() const {
    const std::string text = view_.text("comboUser");
    return text.empty() ? std::string() : "Vyhotovil: " + text + "\r\n";
}

void MoneyOperationsPresenter::buttonPrintClick() {
    const std::string value = view_.text("editValue");
    if (value.empty()) {
        view_.focus("editValue");
        return;
    }
    if (const int index = selectedTender(); index >= 0)
        tenderValues[static_cast<std::size_t>(index)] = strToFloat(value, separator_);
    const std::int64_t remaining = remainingCents();
    // An invoice may be overpaid: 95 paid with 100 leaves -5, which passes as change due. A
    // deposit or withdrawal must come out at exactly 0.
    if (isInvoice(mode) && remaining > 0) {
        boxes_.message(W1250("Zostáva uhradiť sa musí rovnať alebo byť menšie ako 0 !"));
        return;
    }
    if (!isInvoice(mode) && remaining != 0) {
        boxes_.message(W1250("Zostáva uhradiť sa musí rovnať 0 !"));
        return;
    }
    // submit and the builder dereference the model without a check of their own, so this test has
    // to precede both.
    if (!model) {
        boxes_.message(W1250("Aplikácia nie je inicializovaná"));
        return;
    }
    BillTextBuilder builder(*model);
    if (!isInvoice(mode)) {
        if (mode == 0)
            builder.deposit(tenderValues, descriptionLine(), userLine());
        else
            builder.withdrawal(tenderValues, descriptionLine(), userLine());
        submit(builder.text.str());
        return;
    }
    const std::string issueNumber = view_.text("editIssueNum");
    if (issueNumber.empty()) {
        boxes_.message(W1250("Musíte vyplniť hodnotu"));
        view_.focus("editIssueNum");
        return;
    }
    InvoicePaymentRecord record;
    record.tenders = tenderValues;
    record.description = descriptionLine();
    record.issuedBy = userLine();
    record.invoiceNumber = issueNumber;
    record.amount = strToFloat(view_.text("editAmount"), separator_);
    record.paymentForm = view_.text("editPaymentType");
    // The amounts go into the record as typed, with no change of sign; the storno is marked by
    // this flag.
    record.storno = mode == 3;
    builder.invoicePayment(record);
    view_.setEnabled("panelMain", false);
    // Change due (below 0) is submitted as a settled invoice is.
    submit(builder.text.str());
}

void MoneyOperationsPresenter::submit(const std::string& text) {
    // A refused slip leaves the form open with its entries for another try, so the panel that the
    // invoice branch disabled is enabled again.
    if (!model->submitTextBill(text)) {
        view_.setEnabled("panelMain", true);
        boxes_.message(Lang::tr("billNotAccepted", W1250("Doklad nebol prijatý na tlač, skúste to znova")));
        return;
    }
    view_.close();
}

// The selection is dropped first so that clearing editValue writes into no payment means. Clearing
// editAmount may still compute a remainder from the previous showing's tenderValues, which is why
// the amounts and labelLeft are reset afterwards.
void MoneyOperationsPresenter::FormShow() {
    // In the order the form owns its controls; emptying an edit runs its change handler.
    view_.setItemIndex("comboPlatidla", -1);
    setEditText("editValue", "");
    setEditText("editIssueNum", "");
    const config::Configuration none;
    const config::Configuration& settings = settings_ ? *settings_ : none;
    std::vector<std::string> users;
    for (const auto& account : settings.userAccounts)
        if (!account.name.empty()) users.push_back(account.name);
    view_.setItems("comboUser", users);
    view_.setItemIndex("comboUser", -1);
    setEditText("editDescription", "");
    setEditText("editAmount", "");

    setEditText("editValue", "0");
    TenderNames names = settings.tenders;
    if (model) {
        try {
            names = platform::waitForDevice([this] { return model->getTenderNames(); });
        } catch (const std::exception&) {
            // The configured names stand in for any failed query.
            names = settings.tenders;
        }
    }
    view_.setItems("comboPlatidla", std::vector<std::string>(names.begin(), names.end()));
    tenderValues.fill(0.0);
    view_.setItemIndex("comboPlatidla", 0);
    // An accepted invoice closes the form with the panel still disabled, so each showing enables
    // it.
    view_.setEnabled("panelMain", true);
    lastAmountText = std::string(1, '0');  // built, not assigned: GCC 12 warns falsely on a literal here
    lastValueText = std::string(1, '0');
    view_.setText("labelLeft", "0");
    view_.focus("editAmount");
}

bool MoneyOperationsPresenter::FormKeyDown(int key) {
    if (key != kEscape) return false;
    view_.close();
    return true;
}

void MoneyOperationsPresenter::editAmountChange() {
    if (!checkNumberInput("editAmount", lastAmountText)) return;
    updateRemaining();
    lastAmountText = view_.text("editAmount");
}

void MoneyOperationsPresenter::editValueKeyPress(const std::string& sender, char16_t& key) {
    // Either key gives the configured separator, the only one checkNumberInput looks for.
    if (key == u'.' || key == u',') {
        key = static_cast<char16_t>(separator_);
        return;
    }
    if (key != kEnter) return;
    key = 0;
    if (sender == "editAmount") {
        // Enter in the total assigns all of it to the selected payment means: with the others at
        // 0, a typed 50 leaves 0 remaining and the slip can be printed at once.
        setEditText("editValue", view_.text("editAmount"));
        view_.focus(isInvoice(mode) ? "editIssueNum" : "buttonPrint");
        return;
    }
    view_.focus("buttonPrint");
}

void MoneyOperationsPresenter::comboUserKeyPress(const std::string&, char16_t& key) {
    if (key != kEnter) return;
    view_.focusNext();
    key = 0;
}

void MoneyOperationsPresenter::updateRemaining() {
    const long double sum = std::accumulate(tenderValues.begin(), tenderValues.end(), 0.0L);
    const std::string amountText = view_.text("editAmount");
    const double amount = strToFloat(amountText.empty() ? "0" : amountText, separator_);
    const double remaining = static_cast<double>(amount - sum);
    view_.setText("labelLeft", floatToStrF(remaining, 8, 2, separator_));
    // Read back after the label is set, so colour and caption follow the rounded figure. For 95
    // against 100 the label turns green at -5, and only an invoice changes its caption to the one
    // for money to return.
    const std::int64_t shown = remainingCents();
    view_.setFontColour("labelLeft", shown <= 0 ? clGreen : clRed);
    view_.setText("labelAmountLeft",
                  isInvoice(mode) && shown < 0 ? W1250("Vrátiť").str() : W1250("Zostáva uhradiť").str());
}

bool MoneyOperationsPresenter::checkNumberInput(const std::string& edit, std::string& lastText) {
    const std::string text = view_.text(edit);
    const std::size_t found = text.find(separator_);
    // One past the separator, or 0 without one, so text.size() - p counts the decimals. "12,34"
    // gives p = 3 and size 5 and passes; "12,345" has size 6 and is refused.
    const std::size_t p = found == std::string::npos ? 0 : found + 1;
    bool fits = text.find_first_of("+-") == std::string::npos;
    if (fits && p > 0 && p + 2 < text.size()) fits = false;
    if (fits) {
        try {
            strToFloat(text.empty() ? "0" : text, separator_);
        } catch (const ConversionError&) {
            fits = false;
        }
    }
    if (fits) return true;
    const int caret = view_.caret(edit);
    // Copied because the handler run by setEditText assigns the very member lastText refers to.
    const std::string previous = lastText;
    setEditText(edit, previous);
    // One step back, for the refused character: "12a3" with the caret at 3 returns to "123" with
    // the caret at 2.
    view_.setCaret(edit, std::max(caret - 1, 0));
    return false;
}

}  // namespace zelvo::forms
