// The summary overview form (FormPrehlad): its widgets from SummaryOverviewWindow.ui around the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/forms/SummaryOverviewPresenter.h"

namespace Ui {
class SummaryOverviewWindow;
}

namespace zelvo::ui {

class SummaryOverviewWindow final : public QDialog {
  public:
    // `boxes` shows the form's messages (the plain boxes of the form layer when null); `now` is the
    // presenter's clock.
    explicit SummaryOverviewWindow(
        QWidget* parent = nullptr, forms::Boxes* boxes = nullptr,
        forms::SummaryOverviewPresenter::Clock now = [] { return std::time(nullptr); });
    ~SummaryOverviewWindow() override;

    // Written by the main window at the end of the load; not owned.
    zelvo::model::ZelvoModel* model = nullptr;

    forms::SummaryOverviewPresenter& presenter() { return *presenter_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class View;
    std::unique_ptr<Ui::SummaryOverviewWindow> ui_;
    std::unique_ptr<View> view_;
    std::unique_ptr<forms::Boxes> ownBoxes_;
    std::unique_ptr<forms::SummaryOverviewPresenter> presenter_;
};

}  // namespace zelvo::ui
