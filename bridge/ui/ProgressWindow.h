// The progress window's widgets: the form of ProgressWindow.ui, frameless, centred and on top.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "bridge/forms/ProgressView.h"
#include "platform/qt/FormView.h"

namespace Ui {
class ProgressWindow;
}

namespace zelvo::ui {

class ProgressWindow final : public QDialog, public forms::ProgressView {
  public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    ~ProgressWindow() override;

    void setText(const std::string& name, const std::string& text) override;
    std::string text(const std::string& name) const override;
    void setButtonEnabled(bool enabled) override;
    void setBar(int minimum, int maximum, int position) override;
    void stepBar() override;
    void setAnimating(bool animating) override;
    void bringToFront() override;
    void showCentredOnTop() override;
    void focusButton() override;
    void hideWindow() override;
    void setSuspendHandler(std::function<void()> handler) override { suspendHandler_ = std::move(handler); }

  protected:
    // Escape must not close it behind the job's back.
    void reject() override {}

  private:
    std::unique_ptr<Ui::ProgressWindow> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    std::function<void()> suspendHandler_;
};

}  // namespace zelvo::ui
