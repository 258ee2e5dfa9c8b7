/*
 * Books cash deposits and withdrawals in a table kept per year beside the sales table.
 * record_cash_document derives the table's name from that of the sales table, creates the table if
 * needed and then, inside one write transaction, looks for the document, numbers it and inserts
 * it. Only a document not found there reaches the commit.
 */
#include "pos/data/CashBook.h"

#include "platform/tables/Tables.h"
#include "pos/data/SalesTable.h"

namespace pos::data {

namespace tables = platform::tables;
using tables::FieldType;
using tables::Predicate;

const tables::TableDef& cash_table_def() {
    static const tables::TableDef def = {
        {
            {"ID_PRIMARY", FieldType::longInteger, 0, true, std::nullopt},
            {"DRUH", FieldType::longInteger, 0, false, std::nullopt},
            {"SUMA_INT", FieldType::longInteger, 0, false, std::nullopt},
            {"DOKLAD", FieldType::longInteger, 0, false, std::nullopt},
            {"UNIKAT", FieldType::alpha, 16, false, std::nullopt},
            {"DATUM", FieldType::date, 0, false, std::nullopt},
            {"CAS", FieldType::time, 0, false, std::nullopt},
            {"STANICA", FieldType::alpha, 40, false, "''"},
        },
        {{"Table_hotovost_IDX1", {"ID_PRIMARY"}, true, false}},
    };
    return def;
}

std::string cash_table_name(const TDM& dm) { return cash_table_name(dm.sales_table_name); }

std::string cash_table_name(const std::string& sales_table_name) {
    std::string year = sales_table_name;
    // The part after the first underscore is kept with its extension: sales_2024.db gives 2024.db
    // and so hotovost_2024.db. Without an underscore the name is just hotovost_.
    const auto underscore = year.find('_');
    year = underscore == std::string::npos ? std::string() : year.substr(underscore + 1);
    return "hotovost_" + year;
}

void record_cash_document(TDM& dm, const CashDocument& document, const std::string& sales_table) {
    const tables::DataFolder folder(dm.sales_dir, dm.busy_timeout);
    const std::string name = cash_table_name(sales_table.empty() ? dm.sales_table_name : sales_table);
    if (!folder.exists(name)) folder.create(name, cash_table_def());
    tables::Table table = folder.open(name);
    // Begun before the look for the document, so that the duplicate check, the highest ID_PRIMARY
    // and the insert belong to one transaction.
    tables::WriteTransaction write(table);
    // SQL would read the dot in hotovost_2024.db as a separator between two names, so the
    // statements get hotovost_2024.
    const std::string stem = name.substr(0, name.find('.'));
    const auto there = table.select({{"SELECT ID_PRIMARY FROM " + stem},
                                     {},
                                     {Predicate::equal("STANICA", document.workstation),
                                      Predicate::equal("UNIKAT", document.unique_number)}});
    if (!there.empty()) return;
    // Numbers go on from the highest one present: after 41 comes 42.
    const auto max = table.select({{"SELECT MAX(ID_PRIMARY) AS MAX_IDX FROM " + stem}, {}, {}});
    table.insert({
        {"ID_PRIMARY", tables::asInteger(max.at(0, "MAX_IDX")) + 1},
        {"DRUH", std::int64_t{document.kind}},
        {"SUMA_INT", document.amount_cents},
        {"DOKLAD", std::int64_t{document.doklad}},
        {"UNIKAT", document.unique_number},
        {"DATUM", date_text(document.moment)},
        {"CAS", time_text(document.moment)},
        {"STANICA", document.workstation},
    });
    write.commit();
}

}  // namespace pos::data
