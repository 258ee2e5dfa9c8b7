// The payment dialog's widgets (PaymentWindow.ui) over its presenter, and the form as the program creates
// it.
#pragma once

#include <QDialog>
#include <memory>

#include "pos/forms/PaymentPresenter.h"
#include "pos/ui/NamedWidgets.h"

class QAction;

namespace Ui {
class PaymentWindow;
}

namespace pos::ui {

class PaymentWindow final : public QDialog, public NamedWidgets<pos::forms::PaymentView> {
  public:
    explicit PaymentWindow(QWidget* parent = nullptr);
    ~PaymentWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(pos::forms::PaymentPresenter* presenter) { presenter_ = presenter; }

    // The view's setEnabled and setVisible name a widget; the window's own stay callable.
    using NamedWidgets::setEnabled;
    using NamedWidgets::setVisible;
    using QDialog::setEnabled;
    using QDialog::setVisible;
    void setTextColour(std::string_view name, pos::forms::PaymentColour colour) override;
    void setEditing(std::string_view name, bool editing) override;
    void focusNext() override;
    void setCaretAtEnd(std::string_view name) override;
    void selectAll(std::string_view name) override;
    int caretColumn(std::string_view name) const override;
    void appendEmptyLine(std::string_view name) override;
    void close() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<Ui::PaymentWindow> ui_;
    QAction* zlava_ = nullptr;
    QAction* tlac_ = nullptr;
    pos::forms::PaymentPresenter* presenter_ = nullptr;
};

// The dialog the program creates once and reuses; the receipt shows it with exec().
struct PaymentForm {
    PaymentForm(pos::core::TSLM7100& main, pos::forms::SalesScreenPresenter& sales,
                pos::forms::SalesScreenHooks& hooks);
    PaymentWindow window;
    pos::forms::PaymentPresenter presenter;
};

}  // namespace pos::ui
