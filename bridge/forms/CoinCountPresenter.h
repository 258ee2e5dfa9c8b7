// The coin count form without its widgets: pieces of each banknote and coin, the running total and
// the printed count handed to the bill road.
#pragma once

#include <array>
#include <string>

#include "bridge/forms/Services.h"
#include "bridge/model/BillText.h"

namespace zelvo::model {
class ZelvoModel;
}

namespace zelvo::forms {

// The widgets as the presenter sees them, by control name; texts are Windows-1250. Setting a text
// from code runs no handler: the presenter runs the change handler itself.
class CoinCountView {
  public:
    virtual ~CoinCountView() = default;
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual std::string text(const std::string& name) const = 0;
    virtual void focus(const std::string& name) = 0;
    // The focus to the next control in tab order.
    virtual void focusNext() = 0;
    // No control keeps the keyboard focus.
    virtual void clearFocus() = 0;
    virtual void close() = 0;
};

class CoinCountPresenter {
  public:
    using ZelvoModel = zelvo::model::ZelvoModel;

    // An edit and the value of its denomination in cents (its Tag).
    struct Denomination {
        const char* edit;
        int tag;
    };
    static const std::array<Denomination, 14> kEdits;

    // `separator`: the decimal separator of the user's regional settings. `clock`: the slip's date and
    // time (empty: the system clock).
    CoinCountPresenter(CoinCountView& view, Boxes& boxes, char separator,
                       zelvo::model::BillTextBuilder::Clock clock = {});
    CoinCountPresenter(CoinCountView& view, Boxes& boxes);

    void setModel(ZelvoModel* m) { model = m; }
    // The total of the edits in euros.
    long double total() const;

    void editCent1Change();
    // The typed character by reference; 0 when swallowed.
    void editEuro1KeyPress(char16_t& key);
    void FormKeyPress(char16_t& key);
    void FormShow();
    void Button1Click();
    void Button1MouseUp();

    ZelvoModel* model = nullptr;

  private:
    CoinCountView& view_;
    Boxes& boxes_;
    char separator_;
    zelvo::model::BillTextBuilder::Clock clock_;
};

}  // namespace zelvo::forms
