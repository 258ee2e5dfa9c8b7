// The bridge's other windows as far as the shell uses them: created at start, given the model at the
// end of the load. Each grows into its full form on its own.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/bill/Location.h"
#include "bridge/core/Languages.h"

namespace zelvo::lm8200::bll {
class ZelvoModel;
}

namespace Ui {
class TformInfo;
class TformLocation;
class TFormPrehlad;
}  // namespace Ui

class QPushButton;

namespace zelvo::ui {

using zelvo::lm8200::bll::ZelvoModel;

// Information about the device and the bridge.
class TformInfo final : public QDialog {
  public:
    explicit TformInfo(QWidget* parent = nullptr);
    ~TformInfo() override;
    void setModel(ZelvoModel* model) { model_ = model; }

  private:
    std::unique_ptr<Ui::TformInfo> ui_;
    ZelvoModel* model_ = nullptr;
};

};

// The eKasa location.
class TformLocation final : public QDialog {
  public:
    explicit TformLocation(QWidget* parent = nullptr);
    ~TformLocation() override;
    // Fills the form's fields from a location.
    void showLocation(const EKasa::Location& location);

    ZelvoModel* model = nullptr;
    QPushButton* btnSave;

  private:
    std::unique_ptr<Ui::TformLocation> ui_;
};

// The summary overviews.
class TFormPrehlad final : public QDialog {
  public:
    explicit TFormPrehlad(QWidget* parent = nullptr);
    ~TFormPrehlad() override;

    ZelvoModel* model = nullptr;

  private:
    std::unique_ptr<Ui::TFormPrehlad> ui_;
};

}  // namespace zelvo::ui
