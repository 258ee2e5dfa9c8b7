// Yearly sales tables for the overview's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tables/Tables.h"
#include "pos/data/SalesTable.h"
#include "pos/forms/SalesOverviewPresenter.h"

namespace tables = platform::tables;

// Builds yearly sales tables with known rows and types a closing range into the overview form, so
// tests can work out results by hand. A Sale is one sold line; makeSalesTable writes a list of
// them in order, and enterClosingRange then drives the presenter's edit handlers over the table.
// The table has to exist before the form is shown on it.
struct Sale {
    int du, doklad;
    const char* datum;
    const char* kod;
    const char* nazov;  // Windows-1250
    // cena is the amount paid for the line, not a unit price: 2 at 1.20 gives 2.40, while 1.10 for
    // one piece at 1.20 carries a discount.
    double pocet, jc, cena;
    int sklad;
};

// Three closings of March 2024 and one of February; bread in two groups of names, one name with an
// apostrophe.
const std::vector<Sale> kSales = {
    {2, 1, "2024-02-28", "500", "Syr", 1, 3.33, 3.33, 1},
    {3, 1, "2024-03-01", "100", "Chlieb biely", 2, 1.20, 2.40, 1},
    {3, 1, "2024-03-01", "200", "Mlieko", 1, 0.99, 0.99, 0},
    {3, 2, "2024-03-01", "100", "Chlieb biely", 1, 1.20, 1.10, 1},
    {4, 1, "2024-03-02", "101", "Chlieb tmav\xFD", 1, 1.50, 1.50, 1},
    {5, 1, "2024-03-03", "300", "Ro\x9Eok", 5, 0.10, 0.50, 0},
    {5, 2, "2024-03-03", "400", "Pivo 'Zlat\xFD'", 2, 1.00, 2.00, 2},
    {6, 1, "2024-03-04", "100", "Chlieb biely", 1, 1.20, 1.20, 1},
};

inline void makeSalesTable(const std::string& dir, const std::string& name, const std::vector<Sale>& sales) {
    const tables::DataFolder folder(dir);
    folder.create(name, pos::data::sales_table_def());
    auto table = folder.open(name);
    // Keys start again at 1 in each table; an empty list leaves a table with no rows.
    std::int64_t key = 0;
    for (const auto& s : sales) {
        table.insert({{"ID_PRIMARY", ++key},
                      {"KOD", s.kod},
                      {"NAZOV", s.nazov},
                      {"MJ", "ks"},
                      {"POCET", s.pocet},
                      {"JC", s.jc},
                      {"DPH", std::int64_t{20}},
                      {"DU", std::int64_t{s.du}},
                      {"DOKLAD", std::int64_t{s.doklad}},
                      {"ID_DOKLAD", std::int64_t{s.doklad}},
                      {"DATUM", s.datum},
                      {"CAS", "10:00:00"},
                      {"CENA", s.cena},
                      {"SKLAD", std::int64_t{s.sklad}}});
    }
}

// Enters the closing range `from` to `to` as the operator does: each box entered, changed and left.
inline void enterClosingRange(pos::forms::SalesOverviewPresenter& form, int from, int to) {
    // The lower bound goes first, and both boxes share Edit_duodChange. A failed ASSERT ends this
    // helper, not the calling test.
    form.Edit_duodEnter();
    form.Edit_duod = std::to_string(from);
    form.Edit_duodChange();
    ASSERT_TRUE(form.Edit_duodExit());
    form.Edit_dudo = std::to_string(to);
    form.Edit_duodChange();
    ASSERT_TRUE(form.Edit_dudoExit());
}
