// The main form's commands: the tray menu, the tray icon's double click, the close query and close,
// and the two starters of the cash documents that the sales screen calls.
#pragma once

#include <cstdint>

#include "pos/core/TSLM7100.h"
#include "pos/forms/CashDocumentsPresenter.h"
#include "pos/forms/SalesScreenHooks.h"

namespace pos::data {
class TDM;
}

namespace pos::forms {

// The main form's window as its commands see it.
class TillMainView {
  public:
    virtual bool isShown() const = 0;
    // Normal-sized, shown and repainted.
    virtual void showNormal() = 0;
    // The focus, and the normal window state.
    virtual void activate() = 0;
    // Closes the window as its close button does: the close query decides.
    virtual void close() = 0;

  protected:
    ~TillMainView() = default;  // never deleted through the interface
};

class TillMainPresenter {
  public:
    TillMainPresenter(core::TSLM7100& main, TillMainView& window, CashDocumentsPresenter& cash,
                      SalesScreenHooks& sales, data::TDM* dm = nullptr)
        : main_(main), window_(window), cash_(cash), sales_(sales), dm_(dm) {}

    void TrayLM5100DblClick();
    void pop_pokladnaClick();
    void Spusteniecasovaca1Click();
    void Ukonenieaplikcie1Click();
    // True when the form may close.
    bool FormCloseQuery();
    void FormClose();
    // 1 when the dialog was shown (or brought forward), 0 when refused.
    std::int32_t open_cash_deposit();
    std::int32_t open_cash_withdrawal();

  private:
    std::int32_t open_cash_document(int mode);
    // Port, databases and layout, once however often the form is asked to close.
    void closing_steps();

    core::TSLM7100& main_;
    TillMainView& window_;
    CashDocumentsPresenter& cash_;
    SalesScreenHooks& sales_;
    data::TDM* dm_;
    bool closed_ = false;
};

}  // namespace pos::forms
