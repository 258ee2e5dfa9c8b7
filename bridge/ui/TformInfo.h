// The diagnostic information form (formInfo): its widgets from TformInfo.ui around the presenter.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/ui/TformInfoPresenter.h"

namespace Ui {
class TformInfo;
}

namespace zelvo::ui {

class TformInfo final : public QDialog {
  public:
    // `boxes` and `shell` default to the form layer's own.
    explicit TformInfo(QWidget* parent = nullptr, Boxes* boxes = nullptr, Shell* shell = nullptr);
    ~TformInfo() override;

    void setModel(zelvo::lm8200::bll::ZelvoModel* model) { presenter_->setModel(model); }
    InfoPresenter& presenter() { return *presenter_; }

  protected:
    void showEvent(QShowEvent* event) override;
    // Key preview: every key of the form's controls reaches FormKeyDown first.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class View;
    std::unique_ptr<Ui::TformInfo> ui_;
    std::unique_ptr<View> view_;
    std::unique_ptr<Boxes> ownBoxes_;
    std::unique_ptr<Shell> ownShell_;
    std::unique_ptr<InfoPresenter> presenter_;
};

}  // namespace zelvo::ui
