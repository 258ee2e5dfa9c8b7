// CashDocumentsPresenter: the cash-document dialog without its widgets. A deposit into the till or a
// withdrawal from it, written as a text for the bridge and handed over through the file link.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pos/core/TSLM7100.h"
#include "pos/forms/HandOver.h"
#include "pos/forms/NamedView.h"
#include "pos/forms/SalesScreenHooks.h"

namespace pos::forms {

// The dialog's widgets as the presenter sees them, by object name. Moving the focus runs the leave and
// enter handlers as the operator's move would.
class CashDocumentsView : public NamedView {
  public:
    // Back to the window's own colours (a field drawn as focused, a group drawn inactive).
    virtual void resetColours(std::string_view name) = 0;
    // A group drawn in the colour of inactive borders.
    virtual void setInactiveColour(std::string_view name) = 0;
    // The focus to the control after the one that has it, in tab order.
    virtual void focusNext() = 0;

    // The window itself.
    virtual bool isShown() const = 0;
    // Normal-sized, on top and with the focus.
    virtual void bringToFront() = 0;
    virtual void setHeight(int height) = 0;
    virtual void setStayOnTop(bool onTop) = 0;
    // Shows the dialog modally and returns once it has closed.
    virtual void showModal() = 0;
    virtual void close() = 0;

  protected:
    ~CashDocumentsView() = default;  // never deleted through the interface
};

// An amount typed with `separator` ("12,50" or "-3"); nothing when the text is not a number.
std::optional<double> read_amount(std::string_view text, char separator);

class CashDocumentsPresenter {
  public:
    static constexpr int kDeposit = 2;
    static constexpr int kWithdrawal = 3;
    static constexpr int kTenders = 10;

    CashDocumentsPresenter(core::TSLM7100& main, CashDocumentsView& view, SalesScreenHooks& sales)
        : main_(main), view_(view), sales_(sales) {}

    CashDocumentsView& view() { return view_; }

    std::int32_t mode = kDeposit;
    double document_amount = 0;
    std::array<double, kTenders> tender_amounts{};
    // DocInfo before the document is sent: its number and unique number.
    std::int32_t previous_number = 0;
    std::string previous_unique_number;
    // The amount the dialog opens with (the deposit starter's auto_vklad); 0 opens with "0".
    double opening_amount = 0;
    // The change of the last document as shown ("%0.2f"), empty without change.
    std::string change_text;
    // The workstation's hand-over record (the sales screen's); without it nothing is recorded.
    HandOverBook* book = nullptr;
    // The moment the document is sent (its DATUM and CAS in the cash table).
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };

    void FormShow();
    // The key rules of Edit_celkom (tender = false) and Edit_hotovost (tender = true): the character to
    // insert for `key` typed at `caret` into `text` (`selected`: text is selected), 0 to drop it.
    char amountKeyPress(char key, std::string_view text, int caret, bool selected, bool tender) const;
    // Enter in a control; true when the presenter consumed the key.
    bool enterPressed(std::string_view control);
    void Edit_celkomExit();
    void Edit_hotovostEnter();
    void Edit_hotovostExit();
    void CB_platidloClick();
    void CB_platidloExit();
    // False when the focus was sent back (no issuer while one is required).
    bool CB_vyhotovilExit();
    void escapePressed();
    void update_remaining();
    void BitBtn_okClick();
    void FormClose();

    // The document text for the current amounts, issuer and info line.
    std::string document_text() const;

  private:
    // The tender slot (0..9) of the selected item of the tender list; -1 without a selection.
    int selected_slot() const;
    // Stores the tender amount field's text in the selected slot; false when it is not a number.
    bool store_tender();
    std::string issuer() const;
    // True when the answer is a document the bridge registered after the one held before.
    bool registered(const core::DocAnswer& answer) const;
    std::string amount_text(double value) const;
    void issuer_box();

    core::TSLM7100& main_;
    CashDocumentsView& view_;
    SalesScreenHooks& sales_;
    std::vector<int> tender_slots_;  // the tender slot of each list item
};

}  // namespace pos::forms
