// The bridge's other windows as far as the shell uses them: created at start, given the model at the
// end of the load. Each grows into its full form on its own.
#pragma once

#include <QDialog>
#include <memory>

#include "bridge/bill/Location.h"
#include "bridge/core/Languages.h"
#include "bridge/ui/TFormPrehlad.h"
#include "bridge/ui/TformInfo.h"

namespace zelvo::lm8200::bll {
class ZelvoModel;
}

namespace Ui {
class TformLocation;
}  // namespace Ui

class QPushButton;

namespace zelvo::ui {

using zelvo::lm8200::bll::ZelvoModel;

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

}  // namespace zelvo::ui
