// The summary overview form (FormPrehlad): its widgets from TFormPrehlad.ui around the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/ui/TFormPrehladPresenter.h"

namespace Ui {
class TFormPrehlad;
}

namespace zelvo::ui {

class TFormPrehlad final : public QDialog {
  public:
    // `boxes` shows the form's messages (the plain boxes of the form layer when null); `now` is the
    // presenter's clock.
    explicit TFormPrehlad(
        QWidget* parent = nullptr, Boxes* boxes = nullptr,
        PrehladPresenter::Clock now = [] { return std::time(nullptr); });
    ~TFormPrehlad() override;

    // Written by the main window at the end of the load; not owned.
    zelvo::lm8200::bll::ZelvoModel* model = nullptr;

    PrehladPresenter& presenter() { return *presenter_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class View;
    std::unique_ptr<Ui::TFormPrehlad> ui_;
    std::unique_ptr<View> view_;
    std::unique_ptr<Boxes> ownBoxes_;
    std::unique_ptr<PrehladPresenter> presenter_;
};

}  // namespace zelvo::ui
