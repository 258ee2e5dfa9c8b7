// TDM: the data module holding every dataset of kv_desk_7100, the paths of its two tables and the
// handlers of their events.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "pos/core/TSLM7100.h"
#include "pos/data/DataSets.h"
#include "pos/data/Targets.h"

namespace pos::data {

class TDM {
  public:
    explicit TDM(core::TSLM7100& main);
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    core::TSLM7100& main;

    // Fixed by DataModuleCreate; folders end with their separator.
    std::string stock_dir, sales_dir, stock_table_name, stock_table_path, sales_table_name, sales_table_path;

    // The clock DataModuleCreate takes the sales table's year from.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    // How long a statement waits for another workstation's lock.
    std::chrono::milliseconds busy_timeout = tables::kBusyTimeout;

    // Whether the data folder was found for each database (the layer has no other connection state).
    bool database_sklad_connected = false;
    bool database_predaj_connected = false;

    TTable Table_sklad{"Table_sklad"};
    TTable Table_import_sklad{"Table_import_sklad"};
    TTable Table_doklad{"Table_doklad"};
    TQuery Query_sklad{"Query_sklad", {"SELECT * FROM KV7100_SKLAD", "ORDER BY NAZOV"}};
    TQuery Query_kod{"Query_kod", {"SELECT KOD FROM KV7100_SKLAD"}};
    TQuery Query_predaj{"Query_predaj", {"SELECT * FROM KV7100_SKLAD", "ORDER BY PREF ASC,rowid"}};
    TQuery Query_verzia{"Query_verzia", {"SELECT VER_DB FROM KV7100_SKLAD"}};
    TQuery Query_maxidx{"Query_maxidx", {}};
    // The overview's queries: their statements and folder are set by the overview before they open.
    TQuery Query_polozky{"Query_polozky", {}};
    TQuery Query_sum{"Query_sum", {}};
    TQuery Query_doklad{"Query_doklad", {}};
    TQuery Query_pol_dokladu{"Query_pol_dokladu", {}};
    TQuery Query_pom{"Query_pom", {}};
    TQuery Query_sum_prehlad{"Query_sum_prehlad", {}};
    TQuery Query_sum_show_prehlad{"Query_sum_show_prehlad", {}};

    TDataSource DataSource_sklad{&Query_sklad};
    TDataSource DataSource_table{&Table_sklad, true, false};
    TDataSource DS_predaj{&Query_predaj, true, false};
    TDataSource DS_doklad{&Table_doklad, true, false};
    TDataSource DS_polozky{&Query_polozky};
    TDataSource DS_pdoklad{&Query_doklad, true, false};
    TDataSource DS_pol_dokladu{&Query_pol_dokladu};

    // What the forms bind when they are created; an event finding no target does nothing.
    StockFormTarget* stock_form = nullptr;
    SalesEntryTarget* sales_entry = nullptr;
    OverviewTarget* overview = nullptr;

    // OnCreate: the paths, the year of the sales table, and db_ready once the data folder is there
    // (only when the BDE switch is on).
    void DataModuleCreate();
    // Re-reads the open live datasets and tables after a write of this program.
    void refresh_live();
    // The same after a write to the sales table only: the price list and the stock cards did not change
    // and are not read again (a year-end shop's price list is far larger than a document).
    void refresh_sales_views();
};

void Query_skladAfterScroll(TDM& dm, StockFormTarget& form);
void DataSource_tableStateChange(DataSetState state, StockFormTarget& form);
void Query_predajAfterScroll(TDM& dm, SalesEntryTarget& screen);
// ZLAVA of the current record and, while the overview sums, the footer of SUM_CENA.
void Query_polozkyCalcFields(TDataSet& query, OverviewTarget& overview);

// A number as plain decimal text in the locale's format ("12,5").
std::string float_to_text(double value);
// Whole cents with thousands separators and two decimals ("1 234,56").
std::string money_text(std::int64_t cents, char separator = ',');
// The program's rule for cents of an amount: half a cent away from zero, then truncated.
std::int64_t to_cents(double amount);

}  // namespace pos::data
