#include "bridge/ui/OperatorForms.h"

#include <QPushButton>

#include "ui_TFormPrehlad.h"
#include "ui_TformInfo.h"
#include "ui_TformLocation.h"

namespace zelvo::ui {

TformInfo::TformInfo(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TformInfo>()) {
    ui_->setupUi(this);
}
TformInfo::~TformInfo() = default;

TformLocation::TformLocation(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TformLocation>()) {
    ui_->setupUi(this);
    btnSave = ui_->btnSave;
}
TformLocation::~TformLocation() = default;

void TformLocation::showLocation(const EKasa::Location&) {}

TFormPrehlad::TFormPrehlad(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFormPrehlad>()) {
    ui_->setupUi(this);
}
TFormPrehlad::~TFormPrehlad() = default;

}  // namespace zelvo::ui
