// The coin count form's widgets (CoinCountWindow.ui) and the form as the shell holds it: the window, its
// boxes and the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/forms/CoinCountPresenter.h"
#include "bridge/ui/QtServices.h"
#include "platform/qt/FormView.h"

namespace Ui {
class CoinCountWindow;
}

namespace zelvo::ui {

class CoinCountWindow final : public QDialog, public forms::CoinCountView {
  public:
    explicit CoinCountWindow(QWidget* parent = nullptr);
    ~CoinCountWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(forms::CoinCountPresenter* presenter) { presenter_ = presenter; }

    void setText(const std::string& name, const std::string& text) override;
    std::string text(const std::string& name) const override;
    void focus(const std::string& name) override;
    void focusNext() override;
    void clearFocus() override;
    void close() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<Ui::CoinCountWindow> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    forms::CoinCountPresenter* presenter_ = nullptr;
};

// The form the shell creates at start.
struct CoinCountForm {
    CoinCountForm();
    CoinCountWindow window;
    QtBoxes boxes;
    forms::CoinCountPresenter presenter;
};

}  // namespace zelvo::ui
