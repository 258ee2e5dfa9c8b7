// The sales screen's widgets (SalesScreenWindow.ui): both grids, the entry fields, the buttons, the touch
// panel, the status bar and the help view, driven by the presenter SalesScreenPresenter.
#pragma once

#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <memory>
#include <vector>

#include "pos/core/Tlang.h"
#include "pos/forms/SalesScreenView.h"
#include "pos/ui/NamedWidgets.h"

class QLabel;
class QTextEdit;

namespace Ui {
class SalesScreenWindow;
}

namespace pos::forms {
class SalesScreenPresenter;
}

namespace pos::ui {

class SalesGridModel;

class SalesScreenWindow final : public QWidget, public NamedWidgets<forms::SalesScreenView> {
  public:
    // The QSettings of the grids' layouts: organisation and application of the registry key.
    static constexpr const char* kOrganisation = "Zelvo";
    static constexpr const char* kApplication = "KV7100";

    // `separator`: the decimal separator numbers are shown with.
    explicit SalesScreenWindow(char separator, QWidget* parent = nullptr);
    ~SalesScreenWindow() override;

    // The presenter the widgets' events go to; set once, before the first show.
    void setPresenter(forms::SalesScreenPresenter* presenter) { presenter_ = presenter; }
    // A text of the language file (a row of this form).
    void applyText(std::string_view object, core::TextProperty property, int index, std::string_view text);

    // SalesScreenView: what the form does beyond the by-name view.
    std::string text(std::string_view name) const override;
    void setVisible(std::string_view name, bool visible) override;
    // The view's setEnabled and setVisible name a widget; the window's own stay callable.
    using NamedWidgets::setEnabled;
    using QWidget::setEnabled;
    using QWidget::setVisible;
    void focusNext(bool forward) override;
    void setItemIndex(std::string_view combo, int index) override;
    void setStatusPanel(int index, std::string_view text) override;
    void setRichText(std::string_view name, std::string_view text) override;
    void setInFront(std::string_view name, bool front) override;
    void setColumns(forms::SalesGrid grid, const std::vector<forms::GridColumn>& columns) override;
    std::vector<int> columnWidths(forms::SalesGrid grid) const override;
    void showRows(forms::SalesGrid grid, const data::TDataSet& rows) override;
    void setCurrentRow(forms::SalesGrid grid, std::size_t row) override;
    void markSearchColumn(int column) override;
    void fitColumns(forms::SalesGrid grid) override;
    forms::FormGeometry geometry() const override;
    void setPlace(const core::WindowPlace& place) override;
    void hideForm() override;
    void closeForm() override;
    void minimizeApplication() override;

    QTableView* grid(forms::SalesGrid which) const {
        return which == forms::SalesGrid::stock ? stock_ : document_;
    }
    // Every column 50..280 pixels wide, then fitted.
    void clampColumns(forms::SalesGrid which);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void build();
    void buildTouchPanel();
    void layoutTouchPanel();
    void saveGridLayouts();
    void restoreGridLayouts();
    bool keyInControl(QWidget* control, QKeyEvent* press);
    SalesGridModel* model(forms::SalesGrid which) const {
        return which == forms::SalesGrid::stock ? stockModel_ : documentModel_;
    }

    std::unique_ptr<Ui::SalesScreenWindow> ui_;
    forms::SalesScreenPresenter* presenter_ = nullptr;
    char separator_;
    QTableView* stock_ = nullptr;
    QTableView* document_ = nullptr;
    SalesGridModel* stockModel_ = nullptr;
    SalesGridModel* documentModel_ = nullptr;
    QTextEdit* receipt_ = nullptr;
    QWidget* touch_ = nullptr;
    std::vector<QLabel*> panels_;
    bool shown_ = false;
    bool filling_ = false;   // rows being shown: no row handler
    bool clamping_ = false;  // the width clamp is running
    bool minimising_ = false;
};

// A TextTarget for the language file's rows of this form.
class SalesTextTarget final : public core::TextTarget {
  public:
    explicit SalesTextTarget(SalesScreenWindow& window) : window_(window) {}
    void setText(std::string_view form, std::string_view object, core::TextProperty property, int index,
                 std::string_view text) override;

  private:
    SalesScreenWindow& window_;
};

}  // namespace pos::ui
