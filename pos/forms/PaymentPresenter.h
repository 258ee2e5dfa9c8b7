// PaymentPresenter: the payment dialog of a sale without its widgets. The total split over the tenders, one
// discount for the whole document and a footer text; the payment it decided is handed back as a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pos/core/TSLM7100.h"
#include "pos/forms/NamedView.h"
#include "pos/forms/SalesScreenHooks.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "pos/forms/TenderRules.h"

namespace pos::forms {

enum class PaymentColour { navy, maroon };
enum class PaymentKey { enter, down, escape, other };

// The dialog's widgets as the presenter sees them, by object name. Moving the focus runs the leave and
// enter handlers as the operator's move would.
class PaymentView : public NamedView {
  public:
    virtual void setTextColour(std::string_view name, PaymentColour colour) = 0;
    // A field drawn as being edited, or back to the window's background with navy text.
    virtual void setEditing(std::string_view name, bool editing) = 0;
    // The focus to the control after the one that has it, in tab order.
    virtual void focusNext() = 0;
    virtual void setCaretAtEnd(std::string_view name) = 0;
    virtual void selectAll(std::string_view name) = 0;
    // The caret's column in its line of a memo, and an empty line added at the memo's end.
    virtual int caretColumn(std::string_view name) const = 0;
    virtual void appendEmptyLine(std::string_view name) = 0;
    virtual void close() = 0;

  protected:
    ~PaymentView() = default;  // never deleted through the interface
};

class PaymentPresenter {
  public:
    static constexpr const char* kFormName = "Form_platba";
    static constexpr int kFooterWidth = 40;
    static constexpr double kWarnAbove = 1000;

    PaymentPresenter(core::TSLM7100& main, SalesScreenPresenter& sales, PaymentView& view,
                     SalesScreenHooks& hooks)
        : main_(main), sales_(sales), view_(view), hooks_(hooks) {}

    PaymentView& view() { return view_; }

    void FormShow();
    void CB_platidloClick();
    void CB_platidloEnter();
    void CB_platidloExit();
    // A typed character in the tender list; true when consumed.
    bool CB_platidloKeyPress(char key);
    void Edit_hotovostEnter();
    // The character to insert for `key` ('.' for ','), 0 when it is dropped or consumed. Throws
    // ConversionError when Enter stores a text that is no number.
    char Edit_hotovostKeyPress(char key);
    // Throws ConversionError when the text is no number; nothing changes then.
    void Edit_hotovostExit();
    void Action_zlavaExecute();
    // A key going down in the discount field; true when consumed.
    bool Edit_zlava_percKeyDown(PaymentKey key);
    char Edit_zlava_percKeyPress(char key);
    // Throws ConversionError when the field holds no whole number; nothing changes then.
    void Edit_zlava_percExit();
    void Memo_petaChange();
    void BitBtn_okClick();
    void Action_tlacExecute();
    // The form's key preview; true when the key is consumed.
    bool FormKeyDown(PaymentKey key);
    void FormClose();

    // The footer memo's lines as the receipt prints them, made safe for the bridge.
    std::vector<std::string> footer_lines() const;

    // The split as the dialog holds it now (the print's change taken out once it was accepted).
    const Payment& payment() const { return payment_; }
    // The payment the print accepted since the dialog was shown; nothing while it is open or after Esc.
    const std::optional<Payment>& decided() const { return decided_; }

  private:
    int selected_slot() const;
    double typed_amount() const;
    void show_tender_amounts();
    void show_balance_label(bool remains);

    core::TSLM7100& main_;
    SalesScreenPresenter& sales_;
    PaymentView& view_;
    SalesScreenHooks& hooks_;
    std::vector<int> tender_slots_;  // the tender slot of each list item
    Payment payment_;
    std::optional<Payment> decided_;
};

}  // namespace pos::forms
