// The diagnostic information form (formInfo): its widgets from DeviceInfoWindow.ui around the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/forms/DeviceInfoPresenter.h"

namespace Ui {
class DeviceInfoWindow;
}

namespace zelvo::ui {

class DeviceInfoWindow final : public QDialog {
  public:
    // `boxes` and `shell` default to the form layer's own.
    explicit DeviceInfoWindow(QWidget* parent = nullptr, forms::Boxes* boxes = nullptr,
                              forms::Shell* shell = nullptr);
    ~DeviceInfoWindow() override;

    void setModel(zelvo::model::ZelvoModel* model) { presenter_->setModel(model); }
    forms::DeviceInfoPresenter& presenter() { return *presenter_; }

  protected:
    void showEvent(QShowEvent* event) override;
    // Key preview: every key of the form's controls reaches FormKeyDown first.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class View;
    std::unique_ptr<Ui::DeviceInfoWindow> ui_;
    std::unique_ptr<View> view_;
    std::unique_ptr<forms::Boxes> ownBoxes_;
    std::unique_ptr<forms::Shell> ownShell_;
    std::unique_ptr<forms::DeviceInfoPresenter> presenter_;
};

}  // namespace zelvo::ui
