// Reports against a real sales.db and the simulated PPEKK: summary slips or the device's own reports,
// the daily closing after its slip, refusals; the device-report ladder against the recording stand-in.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "FakeDeviceModel.h"
#include "ModelTestSupport.h"
#include "StoredSales.h"

using zelvo::core::Interval;

using zelvo::bill::BufferBillLoader;

using zelvo::core::FmException;

namespace {

using zelvo::model::DeviceBusyError;
using zelvo::model::ZelvoModel;
using Sent = std::vector<std::string>;

constexpr unsigned char kParagonBegin = 0x20;
constexpr unsigned char kParagonEnd = 0x22;
constexpr unsigned char kPrintReport = 0x50;
constexpr unsigned char kVariable = 0x92;

struct Report {
    const char* name;
    std::function<void(ZelvoModel&)> run;
};

// An interval over the day around now, by date.
Interval aroundNow() {
    Interval interval;
    interval.flags = Interval::kDateRange;
    interval.dateFrom = std::time(nullptr) - 86400;
    interval.dateTo = std::time(nullptr) + 86400;
    return interval;
}

const Interval kAroundNow = aroundNow();

const std::vector<Report> kReports = {
    {"daily", [](ZelvoModel& m) { m.printDailyReport(); }},
    {"intermediate", [](ZelvoModel& m) { m.printIntermediateReport(); }},
    {"monthly", [](ZelvoModel& m) { m.printMonthlyReport(); }},
    {"interval", [](ZelvoModel& m) { m.printReport(kAroundNow); }},
};

class ReportSimTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        settings.outWidth = 40;
        simVariables();
        model = makeModel();
    }
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    void simVariables() {
        sim.variable("F11", "F11;1;2;3;4;2;6;115");  // state 2: no document open
        sim.variable("B11", "B11;CHDU-1;2.0;17;4;5;1000;900;8;9;10;11");
        sim.variable("F92", "F92;1;0;0;1;0;0");
        sim.variable("E31", "E31;CHDU-9;12345678;2020202020;88812345678901;SK2020202020");
        sim.variable("151", "151;0;0;0");
    }
    // Two registered receipts in a fresh sales.db.
    void openWithSales() {
        model->openSalesDatabase();
        ASSERT_TRUE(model->hasSalesDatabase());
        model_test::storeRegistered(*model, model_test::saleBill("Chlieb", "1NNN", "12.50"), "U-1");
        model_test::storeRegistered(*model, model_test::saleBill("Mlieko", "2NNN", "2.50"), "U-2");
        sim.clear();
        simVariables();
    }
    // Document begins and ends and device reports, in order; variable reads and lines left out.
    Sent sent() const {
        Sent out;
        for (const auto& c : sim.commands()) {
            if (c.code == kParagonBegin) out.push_back("begin");
            if (c.code == kParagonEnd) out.push_back("end");
            if (c.code == kPrintReport) {
                std::string call = "report";
                for (const auto& f : c.fields) call += " " + f;
                out.push_back(call);
            }
        }
        return out;
    }
    // Whether a line of a printed document holds `text`.
    bool printed(const std::string& text) const {
        for (const auto& c : sim.commands()) {
            if (c.code == kVariable) continue;
            for (const auto& f : c.fields)
                if (f.find(text) != std::string::npos) return true;
        }
        return false;
    }
    int count(const std::string& sql) const {
        return model_test::scalar(file("exe") + "/Sales/sales.db", sql);
    }
    int openReceipts() const { return count("SELECT count(*) FROM Receipt WHERE summaryId == 0"); }
    int closings() const { return count("SELECT count(*) FROM DailySummary"); }

    std::unique_ptr<ZelvoModel> model;
};

TEST_F(ReportSimTest, WithoutDatabaseTheDeviceReportsStandIn) {
    const std::vector<Sent> expected = {{"report Z 4"}, {"report X 4"}, {}, {}};
    ASSERT_FALSE(model->hasSalesDatabase());
    for (std::size_t i = 0; i < kReports.size(); ++i) {
        SCOPED_TRACE(kReports[i].name);
        sim.clear();
        simVariables();
        kReports[i].run(*model);
        EXPECT_EQ(sent(), expected[i]);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ReportSimTest, WithDatabaseEachReportPrintsItsSlip) {
    openWithSales();
    struct Case {
        std::size_t report;
        const char* title;  // the ASCII part of the slip's title
        Sent sent;
        int openAfter;
    };
    // The daily report comes last: it closes the day, and the reports after it would find nothing.
    const Case cases[] = {
        {1, "PRIEBE", {"begin", "end"}, 2},
        {2, "MESA", {"begin", "end"}, 2},
        {3, "HRNN", {"begin", "end"}, 2},
        {0, "DENN", {"begin", "end", "report Z 5"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kReports[c.report].name);
        sim.clear();
        simVariables();
        kReports[c.report].run(*model);
        EXPECT_EQ(sent(), c.sent);
        EXPECT_TRUE(printed(c.title));
        EXPECT_TRUE(printed("15.00"));
        EXPECT_EQ(openReceipts(), c.openAfter);
    }
    EXPECT_EQ(closings(), 1);
    EXPECT_TRUE(log.lines().empty());

    // A summary without sales still prints its slip.
    sim.clear();
    simVariables();
    model->printIntermediateReport();
    EXPECT_EQ(sent(), (Sent{"begin", "end"}));
    EXPECT_TRUE(printed("PRIEBE"));
}

TEST_F(ReportSimTest, NullSerialStopsEveryReportWithDatabase) {
    openWithSales();
    for (const char* serial : {"", "null", "0", "X"}) {
        sim.variable("E31",
                     std::string("E31;") + serial + ";12345678;2020202020;88812345678901;SK2020202020");
        for (const Report& report : kReports) {
            SCOPED_TRACE(std::string(report.name) + " '" + serial + "'");
            try {
                report.run(*model);
                ADD_FAILURE() << "no error";
            } catch (const FmException& e) {
                EXPECT_EQ(e.code(), -1006);
                EXPECT_STREQ(e.what(), "Cannot read CHDU serial number");
            }
        }
    }
    EXPECT_EQ(sent(), Sent{});
    EXPECT_EQ(openReceipts(), 2);
    EXPECT_TRUE(log.lines().empty());
}

// The bill worker holds the device while it handles a receipt: a report from the user-interface thread
// is refused instead of landing inside the open receipt and closing the day under it.
TEST_F(ReportSimTest, ReportsAreRefusedWhileTheWorkerHandlesAReceipt) {
    openWithSales();
    ui.holdStart = true;
    model->acceptNextBill();
    ASSERT_TRUE(
        model->onBill(std::make_unique<BufferBillLoader>(model_test::saleBill("Syr", "1NNN", "3.00"))));
    ASSERT_TRUE(ui.waitFor("start", std::chrono::seconds(10)));
    for (const Report& report : kReports) {
        SCOPED_TRACE(report.name);
        EXPECT_THROW(report.run(*model), DeviceBusyError);
    }
    EXPECT_EQ(sent(), Sent{});
    EXPECT_EQ(closings(), 0);
    ui.releaseStart();
    model->joinWorker();

    try {
        model->printDailyReport();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    // Whatever became of the worker's receipt, the registered sales are closed now.
    EXPECT_EQ(count("SELECT count(*) FROM Receipt WHERE summaryId == 0 AND errCode == 1"), 0);
    EXPECT_EQ(closings(), 1);
}

// The day is closed only once its slip printed: a slip that fails leaves the sales for the next run.
TEST_F(ReportSimTest, FailedSlipLeavesTheDayOpen) {
    openWithSales();
    sim.refuse(kParagonBegin, 7);
    EXPECT_THROW(model->printDailyReport(), zelvo::core::InvalidResponseError);
    EXPECT_EQ(openReceipts(), 2);
    EXPECT_EQ(closings(), 0);
    EXPECT_EQ(sent(), Sent{"begin"});
    // printText's guard, printSlip and the summary step each log it.
    EXPECT_EQ(log.codes(), (std::vector<std::int16_t>{7, -999, -999}));

    sim.clear();
    simVariables();
    model->printDailyReport();
    EXPECT_EQ(sent(), (Sent{"begin", "end", "report Z 5"}));
    EXPECT_TRUE(printed("15.00"));
    EXPECT_EQ(openReceipts(), 0);
    EXPECT_EQ(closings(), 1);
}

// After the slip the day is closed; a device report that fails then is logged as a report failure
// (-999) and reaches the caller (and through the bill worker info.txt) with the device's code.
TEST_F(ReportSimTest, DeviceReportFailureAfterTheSlipReachesTheCaller) {
    openWithSales();
    sim.refuse(kPrintReport, 7);
    std::string text;
    try {
        model->printDailyReport();
        ADD_FAILURE() << "no error";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), 7);
        text = e.what();
    }
    EXPECT_EQ(sent(), (Sent{"begin", "end", "report Z 5"}));
    EXPECT_EQ(openReceipts(), 0);
    EXPECT_EQ(closings(), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, -999);
    EXPECT_EQ(log.lines()[0].second, text);
}

// ---- the device reports' recovery ladder, against the recording stand-in ----

class ReportLadderTest : public model_test::DeviceOpsTest {};

template <typename E>
void expectError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
        ADD_FAILURE() << "no error";
    } catch (const E&) {
    } catch (const std::exception& other) {
        ADD_FAILURE() << "other error: " << other.what();
    }
}

TEST_F(ReportLadderTest, DeviceReportFailuresAreLoggedAndRepairedOnce) {
    struct Case {
        const char* name;
        std::function<void(ReportLadderTest&)> arrange;
        int reports;                               // printReport calls made
        std::vector<std::int16_t> logged;          // codes logged
        void (*check)(const std::exception_ptr&);  // null: no error
    };
    const std::vector<Case> cases = {
        // The client's own retry meets the invalid state again; the ladder cancels and repeats. In state 1
        // there is nothing to cancel.
        {"state repaired",
         [](ReportLadderTest& t) {
             t.fake->script("printReport", {52, 52});
         },
         3,
         {52},
         nullptr},
        {"repeat fails unlogged",
         [](ReportLadderTest& t) {
             t.fake->script("printReport", {52, 52, 160});
         },
         3,
         {52},
         expectError<zelvo::core::EKasaSpecificError>},
        {"state kept",
         [](ReportLadderTest& t) {
             t.fake->setVariable("F11", "F11;1;2;3;4;1");
             t.fake->script("printReport", {52});
         },
         1,
         {52},
         expectError<zelvo::core::InvalidStateError>},
        {"TCP failure",
         [](ReportLadderTest& t) {
             t.fake->script("printReport", {-10201, -10201});
         },
         2,
         {-10201},
         expectError<zelvo::core::TcpError>},
        {"PPEKK start fails",
         [](ReportLadderTest& t) {
             t.disconnect();
             t.fake->script("openFM", {-1});
         },
         0,
         {999},
         expectError<zelvo::core::BatError>},
    };
    const std::vector<std::pair<const char*, std::string>> reports = {
        {"daily", "printReport(" + dev + ",Z,4)"}, {"intermediate", "printReport(" + dev + ",X,4)"}};
    for (const auto& [reportName, call] : reports) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(reportName) + ": " + c.name);
            connect();
            fake->setVariable("F11", "F11;1;2;3;4;4");
            c.arrange(*this);
            const auto before = log.codes().size();
            std::exception_ptr error;
            try {
                kReports[std::string(reportName) == "daily" ? 0 : 1].run(*model);
            } catch (...) {
                error = std::current_exception();
            }
            const auto calls = deviceCalls();
            EXPECT_EQ(std::count(calls.begin(), calls.end(), call), c.reports);
            const auto codes = log.codes();
            EXPECT_EQ(std::vector<std::int16_t>(codes.begin() + before, codes.end()), c.logged);
            if (c.check) {
                c.check(error);
            } else {
                EXPECT_FALSE(error);
            }
        }
    }
}

}  // namespace
