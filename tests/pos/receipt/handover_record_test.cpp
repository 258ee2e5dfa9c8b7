// The hand-over record's text: what a restarted till reads back, and what it refuses to read.
#include <gtest/gtest.h>

#include "pos/forms/HandOver.h"

using pos::forms::HandOverRecord;

namespace {

using pos::forms::HandOverRecord;

TEST(HandOverRecordText, ReadsBackWhatWasWrittenAndRefusesAPart) {
    HandOverRecord receipt;
    receipt.unique_before = "00000000042";
    receipt.number_before = 42;
    receipt.rows = {7, 8, 12};
    receipt.total_cents = 321;
    receipt.moment = 1781514307;
    receipt.workstation = "Pokladna 2";
    HandOverRecord deposit;
    deposit.kind = HandOverRecord::Kind::withdrawal;
    deposit.total_cents = 5000;
    deposit.registered = true;
    deposit.unique_number = "00000000043";
    deposit.number = 43;
    deposit.table = "predaj_2026.db";

    for (const HandOverRecord& r : {receipt, deposit}) {
        const std::string text = pos::forms::record_text(r);
        const auto back = pos::forms::parse_record(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->kind, r.kind);
        EXPECT_EQ(back->unique_before, r.unique_before);
        EXPECT_EQ(back->number_before, r.number_before);
        EXPECT_EQ(back->rows, r.rows);
        EXPECT_EQ(back->total_cents, r.total_cents);
        EXPECT_EQ(back->moment, r.moment);
        EXPECT_EQ(back->workstation, r.workstation);
        EXPECT_EQ(back->table, r.table);
        EXPECT_EQ(back->registered, r.registered);
        EXPECT_EQ(back->unique_number, r.unique_number);
        EXPECT_EQ(back->number, r.number);
        // Cut anywhere before its end line, it is no record: the document stays locked.
        EXPECT_FALSE(pos::forms::parse_record(text.substr(0, text.rfind("KONIEC"))));
    }
    EXPECT_EQ(pos::forms::record_text(receipt),
              "DRUH=blocek\r\nUNIKAT_PRED=00000000042\r\nCISLO_PRED=42\r\nRIADKY=7,8,12\r\nSUMA=321\r\n"
              "CAS=1781514307\r\nSTANICA=Pokladna 2\r\nKONIEC=1\r\n");
    EXPECT_FALSE(pos::forms::parse_record("DRUH=blocek\r\nRIADKY=7,x\r\nKONIEC=1\r\n"));
    EXPECT_FALSE(pos::forms::parse_record("DRUH=faktura\r\nKONIEC=1\r\n"));
    // The table's name goes into the booking's statements: nothing but a yearly sales table.
    for (const char* table :
         {"predaj_.db", "predaj_2026", "stock.db", "predaj_2026.db WHERE 1", "../predaj_1.db"})
        EXPECT_FALSE(
            pos::forms::parse_record(std::string("DRUH=blocek\r\nTABULKA=") + table + "\r\nKONIEC=1\r\n"))
            << table;
}

}  // namespace
