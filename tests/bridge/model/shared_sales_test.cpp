// The model's sales.db while another process holds it: a sale stored, a daily closing (ESC d) and the
// summary query (ESC ! R) wait for the other transaction; past the busy timeout the bill fails and
// intake stays on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "StoredSales.h"
#include "tests/support/LockHolder.h"

using zelvo::bill::BufferBillLoader;
using zelvo::bill::parseBill;

using zelvo::core::FmException;

namespace {

using namespace std::chrono_literals;
using test_support::LockHolder;
using zelvo::model::ZelvoModel;

const std::string ESC = "\x1B";
const std::string END = ESC + "e";

const char* kindName(LockHolder::Kind kind) { return kind == LockHolder::Read ? "read" : "exclusive"; }

class SharedSalesTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        settings.outWidth = 40;
        sim.variable("E31", "E31;CHDU-9;12345678;2020202020;88812345678901;SK2020202020");
        sim.variable("151", "151;0;0;0");
        model = makeModel();
        model->setListening(true);
    }
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    void open(std::chrono::milliseconds busyTimeout) {
        model->sales().setBusyTimeout(busyTimeout);
        model->openSalesDatabase();
        ASSERT_TRUE(model->hasSalesDatabase());
        store("U-1");
        store("U-2");
    }
    // A registered 12.50 sale.
    void store(const std::string& uid) {
        model_test::storeRegistered(*model, model_test::saleBill("Chlieb", "1NNN", "12.50"), uid);
    }
    // Hands the bill over as a listener would; false when intake did not take it.
    bool runBill(const std::string& text) {
        mark = sim.commands().size();
        const bool taken = model->onBill(std::make_unique<BufferBillLoader>(std::string(text)));
        model->joinWorker();
        return taken;
    }
    std::string dbPath() const { return file("exe") + "/Sales/sales.db"; }
    int count(const std::string& sql) const { return model_test::scalar(dbPath(), sql); }
    int sales() const { return count("SELECT count(*) FROM Receipt"); }
    int openSales() const { return count("SELECT count(*) FROM Receipt WHERE summaryId == 0"); }
    int closings() const { return count("SELECT count(*) FROM DailySummary"); }
    // Whether the last bill printed a document holding `text`.
    bool printed(const std::string& text) const {
        const auto all = sim.commands();
        for (std::size_t i = mark; i < all.size(); ++i) {
            if (all[i].code == 0x92) continue;
            for (const auto& f : all[i].fields)
                if (f.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::string summaryAnswer() const { return model_test::readFile(file("info") + "/Fm_sts.bin"); }

    std::unique_ptr<ZelvoModel> model;
    std::size_t mark = 0;
};

TEST_F(SharedSalesTest, EachWaitsForAnotherProcessAndSucceeds) {
    open(zelvo::store::kBusyTimeout);
    int expectedClosings = 0;
    for (const LockHolder::Kind kind : {LockHolder::Read, LockHolder::Exclusive}) {
        SCOPED_TRACE(kindName(kind));
        const int before = sales();
        {
            LockHolder other(dbPath(), kind, 300ms);
            store(std::string("U-sale-") + kindName(kind));
        }
        EXPECT_EQ(sales(), before + 1);

        {
            LockHolder other(dbPath(), kind, 300ms);
            ASSERT_TRUE(runBill(ESC + "!R" + END));
        }
        EXPECT_NE(summaryAnswer().find("\"count\":" + std::to_string(openSales())), std::string::npos)
            << summaryAnswer();

        {
            LockHolder other(dbPath(), kind, 300ms);
            ASSERT_TRUE(runBill(ESC + "d" + END));
        }
        EXPECT_TRUE(printed("DENN"));
        EXPECT_EQ(openSales(), 0);
        EXPECT_EQ(closings(), ++expectedClosings);
        EXPECT_TRUE(model->isAccepting());
    }
    EXPECT_TRUE(uiErrors().empty()) << uiErrors().front();
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SharedSalesTest, PastTheTimeoutEachFailsWithItsErrorAndIntakeStaysOn) {
    open(50ms);
    {
        LockHolder other(dbPath(), LockHolder::Exclusive);

        // The sale cannot be stored, so its receipt is refused before any device command.
        zelvo::model::Bill bill;
        bill.parsed = parseBill(model_test::saleBill("Syr", "1NNN", "3.00"), model->getPrinterSequences());
        try {
            model->storeSale(bill);
            ADD_FAILURE() << "a sale stored under another process's exclusive lock";
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -999);
            EXPECT_STREQ(e.what(), "Zapis predaja do db zlyhal\ndatabase is locked");
        }

        // The daily closing cannot reserve the database: no slip, the day stays open, the bill fails.
        ASSERT_TRUE(runBill(ESC + "d" + END));
        EXPECT_FALSE(printed("DENN"));
        EXPECT_EQ(std::stoi(infoText()), -999);
        EXPECT_EQ(uiErrors(), std::vector<std::string>{"error -999 database is locked"});
        EXPECT_TRUE(model->isAccepting());

        // A reader of the write-ahead log never waits for a writer.
        ASSERT_TRUE(runBill(ESC + "!R" + END));
        EXPECT_NE(summaryAnswer().find("\"count\":2"), std::string::npos) << summaryAnswer();
        EXPECT_EQ(uiErrors().size(), 1u);
    }
    EXPECT_EQ(sales(), 2);
    EXPECT_EQ(openSales(), 2);
    EXPECT_EQ(closings(), 0);

    // A later bill is taken, and the closing closes the counted sales once.
    ASSERT_TRUE(runBill(ESC + "d" + END));
    EXPECT_TRUE(printed("DENN"));
    EXPECT_EQ(openSales(), 0);
    EXPECT_EQ(closings(), 1);
    EXPECT_EQ(uiErrors().size(), 1u);
}

// Any failure of the database, not only a lock, ends the bill and leaves intake on.
TEST_F(SharedSalesTest, ADatabaseErrorOfTheSummaryQueryEndsTheBillNotIntake) {
    open(zelvo::store::kBusyTimeout);
    const auto alter = [this](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    alter("ALTER TABLE Receipt RENAME TO Moved");
    ASSERT_TRUE(runBill(ESC + "!R" + END));
    EXPECT_EQ(std::stoi(infoText()), -999);
    EXPECT_EQ(uiErrors(), std::vector<std::string>{"error -999 no such table: Receipt"});
    EXPECT_TRUE(model->isAccepting());

    alter("ALTER TABLE Moved RENAME TO Receipt");
    ASSERT_TRUE(runBill(ESC + "!R" + END));
    EXPECT_NE(summaryAnswer().find("\"count\":2"), std::string::npos) << summaryAnswer();
}

}  // namespace
