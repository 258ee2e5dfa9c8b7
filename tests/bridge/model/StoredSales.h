// Receipts stored in the model's sales.db as the receipt road leaves a registered one.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "bridge/bill/ParsedBill.h"
#include "bridge/model/ZelvoModel.h"
#include "tests/support/SqliteRows.h"

namespace model_test {

inline void storeRegistered(zelvo::model::ZelvoModel& model, const std::string& bill,
                            const std::string& uid) {
    zelvo::model::Bill sale;
    sale.parsed = zelvo::bill::parseBill(bill, model.getPrinterSequences());
    const std::int32_t id = model.storeSale(sale);
    ASSERT_GT(id, 0);
    zelvo::core::FullInfo info;
    info.code = 1;
    info.uid = uid;
    info.uniqueNumber = "20261200042";
    info.okp = "OKP-" + uid;
    info.transactionId = "TX-" + uid;
    model.sales().storeStatus(id, info);
}

// Empties a sales.db the model keeps open: its rows go, not the file under it (in write-ahead-log mode a
// file deleted under an open connection takes its companion files' state with it).
inline void clearSales(const std::string& dbPath) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM Item; DELETE FROM Tender; DELETE FROM Receipt;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The first column of the first row as a number, -1 when there is none.
inline int scalar(const std::string& dbPath, const std::string& sql) {
    const auto rows = test_support::queryRows(dbPath, sql);
    return rows.empty() ? -1 : std::stoi(rows.front());
}

// A one-item receipt paid in tender 1.
inline std::string saleBill(const std::string& name, const std::string& vatCode, const std::string& price) {
    const std::string esc = "\x1B";
    return esc + "b^D" + name + "^k" + esc + vatCode + " " + price + "\r\n" + esc + "k " + price + "\r\n" +
           esc + "P1 " + price + "\r\n" + esc + "e";
}

}  // namespace model_test
