// The point of sale's benches' shared pieces: a sales screen's view and boxes that show nothing, and a
// shop's tables filled straight through SQLite.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tables/Tables.h"
#include "pos/core/MessageBoxes.h"
#include "pos/data/TDM.h"
#include "pos/forms/SalesScreenView.h"

namespace bench {

namespace tables = platform::tables;

// Keeps only what the presenter types into it and shows nothing.
class QuietView final : public pos::forms::SalesScreenView {
  public:
    // The view becomes a string key because the map looks up by std::string; a later text for the
    // same control replaces the earlier one.
    void setText(std::string_view name, std::string_view text) override { texts[std::string(name)] = text; }
    // A control that was never written reads as an empty text, and the lookup adds no entry for
    // it.
    std::string text(std::string_view name) const override {
        const auto it = texts.find(std::string(name));
        return it == texts.end() ? std::string() : it->second;
    }
    void setEnabled(std::string_view, bool) override {}
    // The state getters answer with constants, whatever the setters were given, so a presenter
    // cannot read back a state it set; only texts and the focus are kept.
    bool enabled(std::string_view) const override { return true; }
    void setVisible(std::string_view, bool) override {}
    bool visible(std::string_view) const override { return true; }
    void setChecked(std::string_view, bool) override {}
    bool checked(std::string_view) const override { return false; }
    void focus(std::string_view name) override { focused = name; }
    void focusNext(bool) override {}
    void setItems(std::string_view, const std::vector<std::string>&) override {}
    void setItemIndex(std::string_view, int) override {}
    int itemIndex(std::string_view) const override { return 1; }
    void setStatusPanel(int, std::string_view) override {}
    void setRichText(std::string_view, std::string_view) override {}
    void setInFront(std::string_view, bool) override {}
    void setColumns(pos::forms::SalesGrid, const std::vector<pos::forms::GridColumn>&) override {}
    std::vector<int> columnWidths(pos::forms::SalesGrid) const override { return {}; }
    void showRows(pos::forms::SalesGrid, const pos::data::TDataSet&) override {}
    void setCurrentRow(pos::forms::SalesGrid, std::size_t) override {}
    void markSearchColumn(int) override {}
    void fitColumns(pos::forms::SalesGrid) override {}
    pos::forms::FormGeometry geometry() const override { return {0, 0, 800, 600}; }
    void setPlace(const pos::core::WindowPlace&) override {}
    void hideForm() override {}
    void closeForm() override {}
    void minimizeApplication() override {}

    std::map<std::string, std::string> texts;
    // focusNext leaves this as it is; only focus() changes it.
    std::string focused = "Edit_predaj";  // the control the presenter gave the focus last
};

// Answers each box at once with the request's own default button, so a bench never waits for a
// user.
class SilentBoxes final : public pos::core::MessageBoxes {
  public:
    pos::core::BoxAnswer show(const pos::core::BoxRequest& request) override { return request.defaultButton; }
};

inline void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it, since the exception outlives
        // SQLite's buffer; "?" stands in when SQLite gave none.
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// fillShop indexes this with % 16, so the divisor and the number of words must change together.
inline const char* const kWords[] = {"MLIEKO", "CHLIEB", "SYR", "MASLO", "JOGURT", "RYZA", "CUKOR",  "MUKA",
                                     "OLEJ",   "KAVA",   "CAJ", "VODA",  "PIVO",   "VINO", "SALAMA", "SUNKA"};

// SQLite hands a collation byte lengths and text that need not end in a null, so both names are
// passed on as pointer and length.
inline int compareNames(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return tables::compareNames({static_cast<const char*>(a), static_cast<std::size_t>(lengthA)},
                                {static_cast<const char*>(b), static_cast<std::size_t>(lengthB)});
}

// The shop's price list of `cards` stock cards and `salesRows` registered sales rows of `year`, written
// straight into the tables the data module made.
inline void fillShop(pos::data::TDM& dm, int cards, int salesRows, int year) {
    sqlite3* db = nullptr;
    if (sqlite3_open(dm.stock_table_path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("stock");
    // A collation belongs to one connection, so it is registered on this one before the inserts;
    // SQLite could not maintain an index that uses it otherwise.
    sqlite3_create_collation_v2(db, tables::kNameCollation, SQLITE_UTF8, nullptr, compareNames, nullptr);
    // One transaction around the loop spares a commit for every single row.
    exec(db, "BEGIN");
    sqlite3_stmt* card = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO data(KOD,NAZOV,BARCODE,MJ,JC,DPH_IDX,SKLAD_IDX,PREF) "
                       "VALUES(?,?,?,'ks',?,1,0,?)",
                       -1, &card, nullptr);
    for (int i = 0; i < cards; ++i) {
        char kod[16], name[48], barcode[16];
        std::snprintf(kod, sizeof kod, "K%06d", i);
        // Card 37 becomes "RYZA SYR 37": word 37 % 16 = 5, then word 37 / 16 = 2. The word pairs
        // repeat after 256 cards, and the number keeps the names distinct.
        std::snprintf(name, sizeof name, "%s %s %d", kWords[i % 16], kWords[(i / 16) % 16], i);
        std::snprintf(barcode, sizeof barcode, "858%09d", i);
        // SQLITE_TRANSIENT makes SQLite take its own copy, as the buffers last for only one pass
        // of the loop.
        sqlite3_bind_text(card, 1, kod, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(card, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(card, 3, barcode, -1, SQLITE_TRANSIENT);
        // Prices run from 0.5 to 499.5 and then start over: cards 37 and 537 both cost 37.5.
        sqlite3_bind_double(card, 4, 0.5 + i % 500);
        // PREF is 1 for cards 0, 1000, 2000 and so on, and 0 for the rest.
        sqlite3_bind_int(card, 5, i % 1000 == 0);
        sqlite3_step(card);
        // A stepped statement must be reset before it takes new bindings.
        sqlite3_reset(card);
    }
    // Finalized before the close, because sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(card);
    exec(db, "COMMIT");
    sqlite3_close(db);

    // The two parts are joined as they are, so sales_dir has to end with its separator.
    const std::string salesPath = dm.sales_dir + dm.sales_table_name;
    if (sqlite3_open(salesPath.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sales");
    exec(db, "BEGIN");
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO data(ID_PRIMARY,KOD,NAZOV,MJ,POCET,JC,DPH,IDX_DPH,DU,DOKLAD,ID_DOKLAD,"
                       "DATUM,CAS,CENA,CENA_INT,FISK,SKLAD,ZLAVA_INT,ZLAVA_PERC) "
                       "VALUES(?,?,?,'ks',1,?,20,1,?,?,?,?,'10:00:00',?,?,1,0,0,0)",
                       -1, &row, nullptr);
    for (int i = 1; i <= salesRows; ++i) {
        char kod[16], name[48], date[16];
        // Sales go round the cards, so each code exists in the stock table: with 1000 cards, row
        // 1037 sells K000037. `cards` must not be 0 when there are sales rows.
        std::snprintf(kod, sizeof kod, "K%06d", i % cards);
        std::snprintf(name, sizeof name, "%s %d", kWords[i % 16], i);
        // The day stops at 28, so the date is valid in every month. Row 37 falls on 10 February;
        // dates do not rise with the row number.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, 1 + i % 12, 1 + i % 28);
        sqlite3_bind_int(row, 1, i);
        sqlite3_bind_text(row, 2, kod, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 3, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(row, 4, 1.5);
        // DU goes up by one every 5000 rows: row 4999 gets 1, row 5000 gets 2.
        sqlite3_bind_int(row, 5, 1 + i / 5000);
        // Four neighbouring rows share a document number, rows 4 to 7 having 1; number 0 has just
        // three, as the rows start at 1.
        sqlite3_bind_int(row, 6, i / 4);
        sqlite3_bind_int(row, 7, i / 4);
        sqlite3_bind_text(row, 8, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(row, 9, 1.5);
        // The same 1.5 as CENA, in hundredths; the two must be changed together.
        sqlite3_bind_int(row, 10, 150);
        sqlite3_step(row);
        sqlite3_reset(row);
    }
    sqlite3_finalize(row);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

}  // namespace bench
