// The stock table kv7100_sklad.db: its layout and its creation when it is missing.
#pragma once

#include "platform/tables/TableDef.h"
#include "pos/core/MessageBoxes.h"
#include "pos/data/TDM.h"

namespace pos::data {

// The 18 fields and 3 indexes of the stock table.
const platform::tables::TableDef& stock_table_def();

// StockCardsPresenter::create_stock_table: 1 when the stock table exists or was just created (the stock
// database then connected), 0 after the box of a missing data folder or a failed creation. The stock
// datasets stay closed.
int create_stock_table(TDM& dm, core::MessageBoxes& boxes);

// The indexes the sales screen's search walks (names in the Slovak order, with and without the
// preferred items first; codes without regard to case), added to a table that lacks them. A table
// that cannot take them (read-only, locked) is searched without them.
void add_search_indexes(TDM& dm);

}  // namespace pos::data
