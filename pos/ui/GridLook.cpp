/*
 * Gives a table view rows of one fixed height and one elastic column that takes up the width the
 * other shown columns leave. keepFittedToWidth hooks the fitting to the viewport's resizing and to
 * the scroll bar's range, and asks its callback for the column each time. Both triggers end in
 * fitToWidth, which leaves a column alone when its width is already right.
 */
#include "pos/ui/GridLook.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace pos::ui {

void setGridRowHeight(QTableView* grid) {
    QHeaderView* rows = grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(kGridRowHeight);
    rows->setDefaultSectionSize(kGridRowHeight);
}

void fitToWidth(QTableView* grid, int stretch, int minimum) {
    if (!grid->model() || stretch < 0 || stretch >= grid->model()->columnCount() ||
        grid->isColumnHidden(stretch))
        return;
    int others = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (c != stretch && !grid->isColumnHidden(c)) others += grid->columnWidth(c);
    int room = grid->viewport()->width();
    QScrollBar* bar = grid->verticalScrollBar();
    // A bar about to appear is counted early: 30 rows of 20 make 600, so over a viewport 400 high
    // its extent comes off now. A visible bar has already narrowed the viewport.
    if (!bar->isVisible() && grid->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        grid->verticalHeader()->length() > grid->viewport()->height())
        room -= grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    const int width = std::max(minimum, room - others);
    if (width != grid->columnWidth(stretch)) grid->setColumnWidth(stretch, width);
}

namespace {

class Refit final : public QObject {
  public:
    Refit(QTableView* grid, std::function<int()> stretch)
        : QObject(grid), grid_(grid), stretch_(std::move(stretch)) {}
    void fit() { fitToWidth(grid_, stretch_()); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) fit();
        return QObject::eventFilter(watched, event);
    }

  private:
    QTableView* grid_;
    std::function<int()> stretch_;
};

}  // namespace

void keepFittedToWidth(QTableView* grid, std::function<int()> stretch) {
    // The grid is the parent of the helper and deletes it, so neither the filter nor the
    // connection outlives the grid.
    auto* refit = new Refit(grid, std::move(stretch));
    grid->viewport()->installEventFilter(refit);
    QObject::connect(grid->verticalScrollBar(), &QScrollBar::rangeChanged, refit, [refit] { refit->fit(); });
}

}  // namespace pos::ui
