#include "bridge/ui/OperatorForms.h"

#include <QPushButton>

#include "ui_TformConfig.h"
#include "ui_TformLocation.h"
#include "ui_TformMincovka.h"
#include "ui_TformOperations.h"
#include "ui_TformProgress.h"

namespace zelvo::ui {

TformMincovka::TformMincovka(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TformMincovka>()) {
    ui_->setupUi(this);
}
TformMincovka::~TformMincovka() = default;

TformOperations::TformOperations(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TformOperations>()) {
    ui_->setupUi(this);
}
TformOperations::~TformOperations() = default;

void TformOperations::setMode(int mode) {
    mode_ = mode;
    exec();
}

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

}  // namespace zelvo::ui
