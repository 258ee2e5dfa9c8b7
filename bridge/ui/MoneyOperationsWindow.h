// The money operations form's widgets (MoneyOperationsWindow.ui) and the form as the shell holds it: the
// window, its boxes and the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/forms/MoneyOperationsPresenter.h"
#include "bridge/ui/QtServices.h"
#include "platform/qt/FormView.h"

namespace Ui {
class MoneyOperationsWindow;
}

namespace zelvo::ui {

class MoneyOperationsWindow final : public QDialog, public forms::MoneyOperationsView {
  public:
    explicit MoneyOperationsWindow(QWidget* parent = nullptr);
    ~MoneyOperationsWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(forms::MoneyOperationsPresenter* presenter) { presenter_ = presenter; }

    void setText(const std::string& name, const std::string& text) override;
    std::string text(const std::string& name) const override;
    void setVisible(const std::string& name, bool visible) override;
    void setEnabled(const std::string& name, bool enabled) override;
    int caret(const std::string& name) const override;
    void setCaret(const std::string& name, int position) override;
    void setItems(const std::string& name, const std::vector<std::string>& items) override;
    int itemIndex(const std::string& name) const override;
    void setItemIndex(const std::string& name, int index) override;
    void setFontColour(const std::string& name, std::uint32_t colour) override;
    void focus(const std::string& name) override;
    void focusNext() override;
    int height() const override { return QDialog::height(); }
    void setHeight(int height) override;
    int controlHeight(const std::string& name) const override;
    void showModal() override;
    void close() override;

    using QDialog::setEnabled;
    using QDialog::setVisible;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    template <typename T>
    T* widget(const std::string& name) const;
    // A key typed into one of the inputs: their key handlers, Escape and Enter.
    bool typed(QWidget* input, QKeyEvent* event);

    std::unique_ptr<Ui::MoneyOperationsWindow> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    forms::MoneyOperationsPresenter* presenter_ = nullptr;
    bool replaying_ = false;
};

// The form the shell creates at start.
struct MoneyOperationsForm {
    MoneyOperationsForm();
    MoneyOperationsWindow window;
    QtBoxes boxes;
    forms::MoneyOperationsPresenter presenter;
};

}  // namespace zelvo::ui
