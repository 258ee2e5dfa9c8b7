// The money operations form without its widgets: cash deposits, withdrawals, invoice payments and
// stornos, their amounts spread over the payment means, and the slip handed to the bill road.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/forms/Services.h"
#include "bridge/model/BillText.h"

namespace zelvo::model {
class ZelvoModel;
}

namespace zelvo::forms {

// The widgets as the presenter sees them, by control name; texts are Windows-1250. Setting a text
// from code runs no handler: the presenter runs its change handlers itself.
class MoneyOperationsView {
  public:
    virtual ~MoneyOperationsView() = default;
    // Edit text, label or button caption, group box title.
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual std::string text(const std::string& name) const = 0;
    virtual void setVisible(const std::string& name, bool visible) = 0;
    virtual void setEnabled(const std::string& name, bool enabled) = 0;
    // Caret of an edit, from 0.
    virtual int caret(const std::string& name) const = 0;
    virtual void setCaret(const std::string& name, int position) = 0;
    // Entries of a drop-down list; the selection (-1 none) set from code runs no handler.
    virtual void setItems(const std::string& name, const std::vector<std::string>& items) = 0;
    virtual int itemIndex(const std::string& name) const = 0;
    virtual void setItemIndex(const std::string& name, int index) = 0;
    // Font colour as the class library writes it, 0x00BBGGRR.
    virtual void setFontColour(const std::string& name, std::uint32_t colour) = 0;
    virtual void focus(const std::string& name) = 0;
    // The focus to the next control in tab order.
    virtual void focusNext() = 0;
    // Heights of the form and of a control.
    virtual int height() const = 0;
    virtual void setHeight(int height) = 0;
    virtual int controlHeight(const std::string& name) const = 0;
    // Shows the form modally (its show runs FormShow) and returns when it has closed.
    virtual void showModal() = 0;
    virtual void close() = 0;
};

class MoneyOperationsPresenter {
  public:
    using ZelvoModel = zelvo::model::ZelvoModel;

    static constexpr std::uint32_t clGreen = 0x008000;
    static constexpr std::uint32_t clRed = 0x0000FF;

    // `separator`: the decimal separator of the user's regional settings.
    MoneyOperationsPresenter(MoneyOperationsView& view, Boxes& boxes, char separator);
    MoneyOperationsPresenter(MoneyOperationsView& view, Boxes& boxes);

    void setModel(ZelvoModel* m) { model = m; }
    // The settings the user list and the stand-in tender names come from; none lists nobody.
    void setSettings(const config::Configuration* settings) { settings_ = settings; }
    // 0 deposit, 1 withdrawal, 2 invoice payment, 3 invoice storno; returns when the form has closed.
    void setMode(unsigned value);

    void comboPlatidlaChange();
    void editValueChange();
    void buttonPrintClick();
    std::string amountCaption() const;
    std::string descriptionLine() const;
    std::string userLine() const;

    void FormShow();
    // True when the key was taken (Escape).
    bool FormKeyDown(int key);
    void editAmountChange();
    // The typed character by reference; 0 when the handler swallowed it.
    void editValueKeyPress(const std::string& sender, char16_t& key);
    void comboUserKeyPress(const std::string& sender, char16_t& key);
    void updateRemaining();
    // False when the edit's text was rejected and put back.
    bool checkNumberInput(const std::string& edit, std::string& lastText);

    std::string lastValueText = "0";
    std::string lastAmountText = "0";
    unsigned mode = 0;
    ZelvoModel* model = nullptr;
    zelvo::model::TenderAmounts tenderValues{};

  private:
    // Sets an edit's text; a change runs its change handler, as typing does.
    void setEditText(const std::string& name, const std::string& text);
    int selectedTender() const;
    // The remaining amount as labelLeft shows it, in whole cents.
    std::int64_t remainingCents() const;
    void submit(const std::string& text);

    MoneyOperationsView& view_;
    Boxes& boxes_;
    char separator_;
    int fullHeight_ = 0;
    const config::Configuration* settings_ = nullptr;
};

}  // namespace zelvo::forms
