// The location form's widgets (LocationWindow.ui) and the form as the shell holds it: the window, its
// boxes and the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/forms/LocationPresenter.h"
#include "bridge/ui/QtServices.h"
#include "platform/qt/FormView.h"

namespace Ui {
class LocationWindow;
}

namespace zelvo::ui {

class LocationWindow final : public QDialog, public forms::LocationView {
  public:
    explicit LocationWindow(QWidget* parent = nullptr);
    ~LocationWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(forms::LocationPresenter* presenter) { presenter_ = presenter; }

    void setText(const std::string& name, const std::string& text) override;
    std::string text(const std::string& name) const override;
    void setEnabled(const std::string& name, bool enabled) override;
    void close() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<Ui::LocationWindow> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    forms::LocationPresenter* presenter_ = nullptr;
};

// The form the shell creates at start.
struct LocationForm {
    LocationForm();
    LocationWindow window;
    QtBoxes boxes;
    forms::LocationPresenter presenter;
};

}  // namespace zelvo::ui
