// The sales overview's widgets (SalesOverviewWindow.ui) over the data module's three lists, and the form
// as the program holds it: the window, its boxes and the presenter.
#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>
#include <memory>

#include "pos/core/ScreenSettings.h"
#include "pos/forms/SalesOverviewPresenter.h"
#include "pos/qt/QtPosForms.h"

namespace Ui {
class SalesOverviewWindow;
}

namespace pos::ui {

class OverviewModel;

class SalesOverviewWindow final : public QDialog {
  public:
    SalesOverviewWindow(data::TDM& dm, forms::SalesOverviewPresenter& presenter, QWidget* parent = nullptr);
    ~SalesOverviewWindow() override;

    // The sales screen's place and size, which the overview takes on every show.
    std::function<QRect()> sales_screen_geometry;

    // Puts the presenter's state into the widgets.
    void sync();
    // Column widths of the items list (COL_n) and the documents list (COL_BL_n) as pokladna.ini
    // [PREHLAD] keeps them; a width of 0 or none keeps the column as it is.
    void restoreWidths(const core::ScreenLayout& layout);
    void storeWidths(core::ScreenLayout& layout) const;
    void done(int result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The items list's NAZOV column, which takes the spare width; -1 without one.
    int nameColumn() const;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool handleKey(QObject* watched, QKeyEvent* press);
    void colour(QWidget* widget, bool entered);
    void placeFooter();
    // The grids' own layout under QSettings (Zelvo, KV7100).
    void restoreGrids();
    void saveGrids() const;

    std::unique_ptr<Ui::SalesOverviewWindow> ui_;
    data::TDM& dm_;
    forms::SalesOverviewPresenter& presenter_;
    OverviewModel* items_ = nullptr;
    OverviewModel* documents_ = nullptr;
    OverviewModel* rows_ = nullptr;
    QLabel* footer_ = nullptr;
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    bool syncing_ = false;
};

// The form the program creates at start, over the data module; the sales screen's overview button
// shows `window` modally.
struct SalesOverviewForm {
    explicit SalesOverviewForm(data::TDM& dm, QWidget* parent = nullptr);
    pos::qt::QtPosBoxes boxes;
    forms::SalesOverviewPresenter presenter;
    SalesOverviewWindow window;
};

}  // namespace pos::ui
