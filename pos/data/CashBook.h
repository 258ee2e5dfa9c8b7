// hotovost_<year>.db beside the yearly sales table: the cash deposits and withdrawals the bridge
// registered, one row each.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/tables/TableDef.h"
#include "pos/data/TDM.h"

namespace pos::data {

const platform::tables::TableDef& cash_table_def();
// "hotovost_<year>.db", the year of the sales table.
std::string cash_table_name(const TDM& dm);
std::string cash_table_name(const std::string& sales_table_name);

struct CashDocument {
    std::int32_t kind = 2;  // 2 deposit, 3 withdrawal
    std::int64_t amount_cents = 0;
    std::int32_t doklad = 0;
    std::string unique_number;
    std::time_t moment = 0;
    std::string workstation;
};

// Records the document once: a second call for the same workstation and unique number changes nothing.
// The table is created when missing; `sales_table` names the year's sales table whose year it takes
// (empty: the table of this run). Throws tables::TableError.
void record_cash_document(TDM& dm, const CashDocument& document, const std::string& sales_table = {});

}  // namespace pos::data
