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
class TformMincovka;
class TformOperations;
class TformConfig;
class TformLocation;
class TformProgress;
}  // namespace Ui

class QPushButton;

namespace zelvo::ui {

using zelvo::lm8200::bll::ZelvoModel;

// Coin count.
class TformMincovka final : public QDialog {
  public:
    explicit TformMincovka(QWidget* parent = nullptr);
    ~TformMincovka() override;
    void setModel(ZelvoModel* model) { model_ = model; }

  private:
    std::unique_ptr<Ui::TformMincovka> ui_;
    ZelvoModel* model_ = nullptr;
};

// Money operations: 0 deposit, 1 withdrawal, 2 invoice payment, 3 invoice storno.
class TformOperations final : public QDialog {
  public:
    explicit TformOperations(QWidget* parent = nullptr);
    ~TformOperations() override;
    void setModel(ZelvoModel* model) { model_ = model; }
    // Stores the mode and shows the form modally; returns when it closes.
    void setMode(int mode);
    int mode() const { return mode_; }

  private:
    std::unique_ptr<Ui::TformOperations> ui_;
    ZelvoModel* model_ = nullptr;
    int mode_ = 0;
};

// The settings dialog. Registers its language observer while it is built.
class TformConfig final : public QDialog {
  public:
    explicit TformConfig(QWidget* parent = nullptr);
    ~TformConfig() override;
    void setModel(ZelvoModel* model) { model_ = model; }
    // The dialog's captions of the current language.
    void translate();
    // True while a save runs; none does yet.
    bool isSaving() const { return false; }

  private:
    std::unique_ptr<Ui::TformConfig> ui_;
    ZelvoModel* model_ = nullptr;
    std::shared_ptr<Lang::Observer> languageObserver_;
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

// The progress of a batch job.
class TformProgress final : public QDialog {
  public:
    explicit TformProgress(QWidget* parent = nullptr);
    ~TformProgress() override;

  private:
    std::unique_ptr<Ui::TformProgress> ui_;
};

}  // namespace zelvo::ui
