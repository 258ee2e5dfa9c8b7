// The service settings form's widgets: five tabs of edits, lists and check boxes, the header editor,
// and the form as the program holds it: the window, its boxes and the presenter.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "pos/forms/PriceListImportPresenter.h"
#include "pos/forms/ServiceSettingsPresenter.h"
#include "pos/forms/StockCardsView.h"
#include "pos/qt/QtPosForms.h"
#include "pos/ui/PriceListImportDialogs.h"

class QTabWidget;

namespace Ui {
class ServiceSettingsWindow;
}

namespace pos::ui {

class ServiceSettingsWindow final : public QDialog {
  public:
    explicit ServiceSettingsWindow(QWidget* parent = nullptr);
    ~ServiceSettingsWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(forms::ServiceSettingsPresenter* presenter) { presenter_ = presenter; }
    forms::ServiceSettingsView& view();
    QTabWidget* tabs() const { return tabs_; }

    // Closing asks the presenter, which may keep the form open.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class View;
    friend class View;
    // The Designer form and what it cannot say: the lists' text limits and the fields' widths.
    void build();
    // True when the presenter let the form close (it is then hidden).
    bool tryClose();

    std::unique_ptr<Ui::ServiceSettingsWindow> ui_;
    std::unique_ptr<View> view_;
    QTabWidget* tabs_ = nullptr;
    forms::ServiceSettingsPresenter* presenter_ = nullptr;
};

// The form the program creates at start.
struct ServiceSettingsForm {
    ServiceSettingsForm(core::TSLM7100& main, forms::ServiceTargets& targets, QWidget* parent = nullptr);
    // The Import/Export tab's buttons work on the data module's stock table from here on.
    void attach_import(data::TDM& dm);
    ServiceSettingsWindow window;
    pos::qt::QtPosBoxes boxes;
    forms::ServiceSettingsPresenter presenter;
    PriceListImportDialogs import_view{&window};
    std::unique_ptr<forms::PriceListImportPresenter> import;
};

// The stock form's service button: the form modal, centred over `over` (the stock form's place).
void open_service_form(ServiceSettingsForm& form, const forms::WindowRect& over);

}  // namespace pos::ui
