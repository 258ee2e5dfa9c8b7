#include "bridge/ui/OperatorForms.h"

#include <QPushButton>

#include "ui_TFormPrehlad.h"
#include "ui_TformConfig.h"
#include "ui_TformInfo.h"
#include "ui_TformLocation.h"
#include "ui_TformProgress.h"

namespace zelvo::ui {

TformInfo::TformInfo(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TformInfo>()) {
    ui_->setupUi(this);
}
TformInfo::~TformInfo() = default;

TformConfig::TformConfig(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TformConfig>()) {
    ui_->setupUi(this);
    languageObserver_ = std::make_shared<Lang::InitLangObserver<TformConfig>>(this);
    Lang::addObserver(languageObserver_);
}

TformConfig::~TformConfig() { Lang::removeObserver(languageObserver_); }

void TformConfig::translate() {}

TformLocation::TformLocation(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TformLocation>()) {
    ui_->setupUi(this);
    btnSave = ui_->btnSave;
}
TformLocation::~TformLocation() = default;

void TformLocation::showLocation(const EKasa::Location&) {}

TformProgress::TformProgress(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TformProgress>()) {
    ui_->setupUi(this);
}
TformProgress::~TformProgress() = default;

TFormPrehlad::TFormPrehlad(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFormPrehlad>()) {
    ui_->setupUi(this);
}
TFormPrehlad::~TFormPrehlad() = default;

}  // namespace zelvo::ui
