// The yearly sales table predaj_<year>.db: its layout, creation, upgrade and the row writers of the
// sales screen.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/tables/TableDef.h"
#include "platform/tables/Tables.h"
#include "pos/core/MessageBoxes.h"
#include "pos/data/TDM.h"

namespace pos::data {

// The 26 fields and 3 indexes of a sales table.
const platform::tables::TableDef& sales_table_def();

// One row of the open document as the sales screen adds it.
struct SalesRow {
    std::string kod, nazov, nazov1, nazov2, mj;  // Windows-1250
    double pocet = 0, jc = 0;
    std::int32_t dph = 0, idx_dph = 0;
    std::int32_t du = 0, doklad = 0;  // closing and document number + 1
    std::time_t moment = 0;           // DATUM and CAS
    std::int32_t sklad = 0;
    bool obal = false;
    std::int64_t cena_int = 0, zlava_int = 0;
    std::int32_t zlava_perc = 0;
};

// New amounts of one open row after a document discount.
struct RowDiscount {
    std::int64_t id_primary = 0;
    std::int64_t cena_int = 0, zlava_int = 0;
    std::int32_t zlava_perc = 0;
};

// "YYYY-MM-DD" and "HH:MM:SS" of a moment in local time.
std::string date_text(std::time_t moment);
std::string time_text(std::time_t moment);

// The sales screen's side of the table (SalesScreenPresenter). Writers throw tables::TableError; the
// screen shows it.
class SalesTable {
  public:
    SalesTable(TDM& dm, core::MessageBoxes& boxes) : dm_(dm), boxes_(boxes) {}

    // create_sales_table: false after the box of a missing data folder or a refused creation.
    bool create_sales_table();
    // open_sales_table: the year's table created or checked and given the discount fields, the stock
    // table created when missing, then the price list and the table opened. A failing upgrade throws.
    void open_sales_table();

    // Appends a row of the open document; ID_PRIMARY is taken inside the write, so two workstations
    // never take one key. Returns the key.
    std::int64_t add_row(const SalesRow& row);
    // Rewrites CENA, CENA_INT, ZLAVA_INT and ZLAVA_PERC of open rows: all of them, or none when one is
    // no longer open.
    void rewrite_discounts(const std::vector<RowDiscount>& rows);
    // Marks exactly the rows `ids` registered with the receipt's numbers and moment; all or none. A row
    // already marked with this document counts as marked (a marking repeated after a crash); one that is
    // gone or marked with another document throws. Returns the number of rows marked now. `table` names
    // the yearly table that holds the rows (empty: the table of this run).
    int mark_registered(const std::vector<std::int64_t>& ids, std::int32_t du, std::int32_t doklad,
                        std::time_t moment, const std::string& table = {});
    // ID_PRIMARY of the open document's rows, in table order.
    std::vector<std::int64_t> open_row_ids();
    // Removes one open row; false when there is no such open row.
    bool delete_row(std::int64_t id_primary);
    // Removes the open document (DEMO mode); returns the number of rows.
    int delete_open_rows();

    // The open document of this workstation (pokladna.ini STANICA): FISK false and its own STANICA.
    platform::tables::Filter own_open() const;

  private:
    platform::tables::Table open_table() const;
    platform::tables::Table open_table(const std::string& name) const;

    TDM& dm_;
    core::MessageBoxes& boxes_;
};

}  // namespace pos::data
