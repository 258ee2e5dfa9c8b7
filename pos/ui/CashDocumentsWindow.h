// The cash-document dialog's widgets (CashDocumentsWindow.ui) over its presenter, and the form as the
// program creates it.
#pragma once

#include <QDialog>
#include <memory>

#include "pos/forms/CashDocumentsPresenter.h"
#include "pos/ui/NamedWidgets.h"

namespace Ui {
class CashDocumentsWindow;
}

namespace pos::ui {

class CashDocumentsWindow final : public QDialog, public NamedWidgets<pos::forms::CashDocumentsView> {
  public:
    explicit CashDocumentsWindow(QWidget* parent = nullptr);
    ~CashDocumentsWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(pos::forms::CashDocumentsPresenter* presenter) { presenter_ = presenter; }

    // The view's setEnabled and setVisible name a widget; the window's own stay callable.
    using NamedWidgets::setEnabled;
    using NamedWidgets::setVisible;
    using QDialog::setEnabled;
    using QDialog::setVisible;
    void resetColours(std::string_view name) override;
    void setInactiveColour(std::string_view name) override;
    void focusNext() override;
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
    pos::forms::CashDocumentsPresenter* presenter_ = nullptr;
};

// The dialog the program creates once and reuses.
struct CashDocumentsForm {
    CashDocumentsForm(pos::core::TSLM7100& main, pos::forms::SalesScreenHooks& sales);
    CashDocumentsWindow window;
    pos::forms::CashDocumentsPresenter presenter;
};

}  // namespace pos::ui
