// Amounts of receipt bills through the receipt road against the simulated PPEKK and a real sales.db:
// numbers and item codes refused before the device hears of them, VAT in info.txt to the cent, and a
// storno's tenders in sales.db and in the summary answer.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "StoredSales.h"
#include "bridge/model/SummaryJson.h"
#include "platform/Cp1250Literal.h"
#include "tests/support/SqliteRows.h"

using zelvo::bill::BufferBillLoader;

namespace {

using zelvo::model::ZelvoModel;
using Rows = std::vector<std::string>;

const std::string ESC = "\x1B";
constexpr unsigned char kParagonBegin = 0x20;

Rows query(const std::string& path, const std::string& sql) { return test_support::queryRows(path, sql); }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        out.push_back(text.substr(start, end - start));
    }
    return out;
}

std::string centsText(std::int64_t cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(cents) / 100),
                  static_cast<long long>(std::llabs(cents) % 100));
    return text;
}

class BillNumbersTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        settings.saveToJournal = false;
        settings.billCopy = false;
        settings.emailConfig = {};
        settings.outWidth = 40;
        sim.clear();
        sim.readyForReceipts();
        model = makeModel();
        model->openSalesDatabase();
        ASSERT_TRUE(model->hasSalesDatabase());
    }
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    // The simulated PPEKK gives each registered document its own identity.
    void run(const std::string& bill) {
        model->setListening(true);
        model->onBill(std::make_unique<BufferBillLoader>(std::string(bill)));
        model->joinWorker();
    }
    std::string dbPath() const { return file("exe") + "/Sales/sales.db"; }

    std::unique_ptr<ZelvoModel> model;
};

TEST_F(BillNumbersTest, RefusedNumbersAndItemCodesSendNoReceipt) {
    const std::string huge(400, '9');
    const struct {
        const char* what;
        std::string bill;
        std::string message;
    } cases[] = {
        {"400-digit price", ESC + "b^DChlieb^k" + ESC + "1NNN " + huge + "\r\n" + ESC + "k 1.00\r\n",
         "Item price is not valid"},
        {"400-digit quantity",
         ESC + "b^DChlieb^k^J2^k^Q" + huge + "^k" + ESC + "1NNN 0\r\n" + ESC + "k 2.00\r\n",
         "Item quantity is not valid"},
        {"400-digit total", ESC + "b^DChlieb^k" + ESC + "1NNN 1.00\r\n" + ESC + "k " + huge + "\r\n",
         "Total amount is not valid"},
        {"400-digit deposit", ESC + "VVklad\r\n" + ESC + "k " + huge + "\r\n", "Total amount is not valid"},
        {"minus inside the quantity",
         ESC + "b^DChlieb^k^J2^k^Q1-50^k" + ESC + "1NNN 0\r\n" + ESC + "k 2.00\r\n",
         "Item quantity is not valid"},
        {"minus inside the price", ESC + "b^DChlieb^k" + ESC + "1NNN 1-50\r\n" + ESC + "k 1.00\r\n",
         "Item price is not valid"},
        {"item code 9NNN", ESC + "b^DChlieb^k^J2^k^Q1^k" + ESC + "9NNN 2.00\r\n" + ESC + "k 2.00\r\n",
         W1250("Sekvencia položky 9NNN nie je platná").str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim.clear();
        sim.readyForReceipts();
        run(c.bill + ESC + "P1 1.00\r\n" + ESC + "e");
        EXPECT_EQ(lastError(), "error -507 " + c.message);
        EXPECT_EQ(lines(infoText()).at(0), "-507");
        EXPECT_EQ(sent(kParagonBegin), 0u);
    }
    EXPECT_EQ(query(dbPath(), "SELECT count(*) FROM Receipt"), Rows{"0"});
}

// info.txt carries turnover and VAT per rate; each must be the exact one, the half cent away from zero.
// At 20 % the VAT of 0.09, 0.57, 0.87, 2.13, 3.33 and 333.33 is a half cent that doubles used to lose.
// Sales are customer data: the folder and the database with its journals are the user's alone.
TEST_F(BillNumbersTest, SalesFolderAndDatabaseArePrivate) {
    run(ESC + "b^DChlieb^k" + ESC + "1NNN 1.00\r\n" + ESC + "k 1.00\r\n" + ESC + "P1 1.00\r\n" + ESC + "e");
    ASSERT_EQ(lines(infoText())[0], "1") << lastError();
    struct stat st {};
    ASSERT_EQ(::stat((file("exe") + "/Sales").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const std::string suffix : {"", "-wal", "-shm", "-journal"}) {
        if (::stat((dbPath() + suffix).c_str(), &st) != 0) continue;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << suffix;
    }
}

TEST_F(BillNumbersTest, VatInInfoTxtIsExactToTheCent) {
    const struct {
        const char* code;
        std::int64_t percent;
        std::size_t turnoverLine;
        std::size_t vatLine;
    } rates[] = {{"1NNN", 20, 5, 10}, {"2NNN", 10, 6, 11}};
    const std::int64_t amounts[] = {1, 3, 9, 15, 57, 87, 99, 213, 333, 1005, 2133, 12345, 33333, 99999};
    for (const auto& rate : rates) {
        for (const std::int64_t cents : amounts) {
            const std::string amount = centsText(cents);
            SCOPED_TRACE(std::string(rate.code) + " " + amount);
            run(ESC + "b^DChlieb^k" + ESC + rate.code + " " + amount + "\r\n" + ESC + "k " + amount + "\r\n" +
                ESC + "P1 " + amount + "\r\n" + ESC + "e");
            const auto info = lines(infoText());
            ASSERT_GT(info.size(), rate.vatLine);
            ASSERT_EQ(info[0], "1") << lastError();
            const std::int64_t divisor = 100 + rate.percent;
            EXPECT_EQ(info[rate.turnoverLine], amount);
            EXPECT_EQ(info[rate.vatLine], centsText((2 * cents * rate.percent + divisor) / (2 * divisor)));
        }
    }
}

// A storno of an invoice payment pays money back: in sales.db and in the summary answer its tenders
// add up to its amount, minus included, whichever sign the point of sale wrote.
TEST_F(BillNumbersTest, StornoInvoiceTendersAddUpToItsNegativeAmount) {
    const struct {
        const char* what;
        const char* sign;
    } cases[] = {{"written positive", ""}, {"written negative", "-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model_test::clearSales(dbPath());
        const std::string s = c.sign;
        run(ESC + "B^IFA-2026-7^k\r\n" + ESC + "9ANN " + s + "125.50 EUR\r\n" + ESC + "k " + s +
            "125.50\r\n" + ESC + "P1 " + s + "100.00\r\n" + ESC + "P3 " + s + "25.50\r\n" + ESC + "e");
        ASSERT_EQ(lines(infoText()).at(0), "1") << lastError();
        EXPECT_EQ(query(dbPath(), "SELECT type,amount,errCode FROM Receipt"), Rows{"B|-125.5|1"});
        EXPECT_EQ(query(dbPath(), "SELECT tag,value FROM Tender ORDER BY tag"),
                  (Rows{"1|-100.0", "3|-25.5"}));
        EXPECT_EQ(query(dbPath(), "SELECT round(sum(value),2) FROM Tender"), Rows{"-125.5"});

        const std::string json = zelvo::model::salesSummaryAnswer(*model);
        EXPECT_NE(json.find(R"("tenders":[{"amount":-100,"tag":1},{"amount":-25.5,"tag":3}])"),
                  std::string::npos)
            << json;
        EXPECT_NE(json.find(R"("invoiceAmount":-125.5)"), std::string::npos) << json;
    }
}

}  // namespace
