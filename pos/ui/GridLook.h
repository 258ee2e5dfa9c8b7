// What the program's lists share: one row height, and columns that fill the list's width.
#pragma once

#include <functional>

class QTableView;

namespace pos::ui {

inline constexpr int kGridRowHeight = 20;

// Every row of the list kGridRowHeight high.
void setGridRowHeight(QTableView* grid);

// The `stretch` column takes the width the other shown columns leave (the vertical scroll bar's included
// once the rows need it) or gives up what they lack, down to `minimum`: no column hides behind a
// horizontal scroll bar and no strip stays empty.
void fitToWidth(QTableView* grid, int stretch, int minimum = 50);

// fitToWidth again whenever the list's width changes or its vertical scroll bar comes or goes; `stretch`
// names the column at that moment.
void keepFittedToWidth(QTableView* grid, std::function<int()> stretch);

}  // namespace pos::ui
