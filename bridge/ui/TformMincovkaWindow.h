// The coin count form's widgets (TformMincovka.ui) and the form as the shell holds it: the window, its
// boxes and the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/ui/QtServices.h"
#include "bridge/ui/TformMincovka.h"
#include "platform/qt/FormView.h"

namespace Ui {
class TformMincovka;
}

namespace zelvo::ui {

class TformMincovkaWindow final : public QDialog, public MincovkaView {
  public:
    explicit TformMincovkaWindow(QWidget* parent = nullptr);
    ~TformMincovkaWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(TformMincovka* presenter) { presenter_ = presenter; }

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
    std::unique_ptr<Ui::TformMincovka> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    TformMincovka* presenter_ = nullptr;
};

// The form the shell creates at start.
struct MincovkaForm {
    MincovkaForm();
    TformMincovkaWindow window;
    QtBoxes boxes;
    TformMincovka presenter;
};

}  // namespace zelvo::ui
