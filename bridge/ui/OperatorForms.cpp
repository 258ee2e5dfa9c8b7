/*
 * Builds the TformLocation dialog from its generated form; btnSave can be filled only after
 * setupUi has created the button.
 */
#include "bridge/ui/OperatorForms.h"

#include <QPushButton>

#include "ui_TformLocation.h"

namespace zelvo::ui {

TformLocation::TformLocation(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TformLocation>()) {
    ui_->setupUi(this);
    btnSave = ui_->btnSave;
}
TformLocation::~TformLocation() = default;

void TformLocation::showLocation(const EKasa::Location&) {}

}  // namespace zelvo::ui
