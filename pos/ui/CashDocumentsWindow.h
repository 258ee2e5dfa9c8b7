// The cash-document dialog's widgets (CashDocumentsWindow.ui) over its presenter, and the form as the
// program creates it.
#pragma once

#include <QDialog>
#include <memory>

#include "pos/forms/CashDocumentsPresenter.h"
#include "pos/ui/WindowView.h"

namespace Ui {
class CashDocumentsWindow;
}

namespace pos::ui {

class CashDocumentsWindow final : public QDialog, public pos::forms::CashDocumentsView {
  public:
    explicit CashDocumentsWindow(QWidget* parent = nullptr);
    ~CashDocumentsWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(pos::forms::CashDocumentsPresenter* presenter) { presenter_ = presenter; }

    void setText(std::string_view name, std::string_view text) override;
    std::string text(std::string_view name) const override;
    void setEnabled(std::string_view name, bool enabled) override;
    void setVisible(std::string_view name, bool visible) override;
    // The view's setVisible names a widget; the window's own stays callable.
    using QDialog::setVisible;
    void resetColours(std::string_view name) override;
    void setInactiveColour(std::string_view name) override;
    void focus(std::string_view name) override;
    void focusNext() override;
    void setItems(std::string_view name, const std::vector<std::string>& items) override;
    int itemIndex(std::string_view name) const override;
    void setItemIndex(std::string_view name, int index) override;
    bool isShown() const override;
    void bringToFront() override;
    void setHeight(int height) override;
    void setStayOnTop(bool onTop) override;
    void showModal() override;
    void close() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<Ui::CashDocumentsWindow> ui_;
    std::unique_ptr<WindowView> view_;
    pos::forms::CashDocumentsPresenter* presenter_ = nullptr;
};

// The dialog the program creates once and reuses.
struct CashDocumentsForm {
    CashDocumentsForm(pos::core::TSLM7100& main, pos::forms::SalesScreenHooks& sales);
    CashDocumentsWindow window;
    pos::forms::CashDocumentsPresenter presenter;
};

}  // namespace pos::ui
