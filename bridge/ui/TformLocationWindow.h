// The location form's widgets (TformLocation.ui) and the form as the shell holds it: the window, its
// boxes and the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/ui/QtServices.h"
#include "bridge/ui/TformLocation.h"
#include "platform/qt/FormView.h"

namespace Ui {
class TformLocation;
}

namespace zelvo::ui {

class TformLocationWindow final : public QDialog, public LocationView {
  public:
    explicit TformLocationWindow(QWidget* parent = nullptr);
    ~TformLocationWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(TformLocation* presenter) { presenter_ = presenter; }

    void setText(const std::string& name, const std::string& text) override;
    std::string text(const std::string& name) const override;
    void setEnabled(const std::string& name, bool enabled) override;
    void close() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::unique_ptr<Ui::TformLocation> ui_;
    std::unique_ptr<platform::qt::FormView> view_;
    TformLocation* presenter_ = nullptr;
};

// The form the shell creates at start.
struct LocationForm {
    LocationForm();
    TformLocationWindow window;
    QtBoxes boxes;
    TformLocation presenter;
};

}  // namespace zelvo::ui
