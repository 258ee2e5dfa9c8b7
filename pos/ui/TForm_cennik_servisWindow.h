// The service settings form's widgets: five tabs of edits, lists and check boxes, the header editor,
// and the form as the program holds it: the window, its boxes and the presenter.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "pos/forms/PriceListImport.h"
#include "pos/forms/SkladmView.h"
#include "pos/forms/TForm_cennik_servis.h"
#include "pos/qt/QtPosForms.h"
#include "pos/ui/PriceListImportView.h"

class QTabWidget;

namespace Ui {
class TForm_cennik_servis;
}

namespace pos::ui {

class TForm_cennik_servisWindow final : public QDialog {
  public:
    explicit TForm_cennik_servisWindow(QWidget* parent = nullptr);
    ~TForm_cennik_servisWindow() override;

    // The presenter that the widgets' events go to; set once, before the first show.
    void setPresenter(TForm_cennik_servis* presenter) { presenter_ = presenter; }
    ServiceView& view();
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
    QWidget* widget(const std::string& name) const;
    // The Designer form and what it cannot say: the lists' text limits and the fields' widths.
    void build();
    // True when the presenter let the form close (it is then hidden).
    bool tryClose();

    std::unique_ptr<Ui::TForm_cennik_servis> ui_;
    std::unique_ptr<View> view_;
    QTabWidget* tabs_ = nullptr;
    TForm_cennik_servis* presenter_ = nullptr;
};

// The form the program creates at start.
struct ServiceForm {
    ServiceForm(TSLM7100& main, ServiceTargets& targets, QWidget* parent = nullptr);
    // The Import/Export tab's buttons work on the data module's stock table from here on.
    void attach_import(TDM& dm);
    TForm_cennik_servisWindow window;
    pos::qt::QtPosBoxes boxes;
    TForm_cennik_servis presenter;
    PriceListImportView import_view{&window};
    std::unique_ptr<PriceListImport> import;
};

// The stock form's service button: the form modal, centred over `over` (the stock form's place).
void open_service_form(ServiceForm& form, const WindowRect& over);

}  // namespace pos::ui
