// The main window as the real model's user interface against the simulated PPEKK: a bill whose status
// read fails asks to read again, and the answer decides what the device, the tray and bill intake do;
// the certificate check at the end of such a bill reaches the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bridge/core/Locator.h"
#include "bridge/forms/MainPresenter.h"
#include "bridge/ui/MainWindow.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/RecordingUi.h"

using zelvo::bill::BufferBillLoader;

using zelvo::core::UiLocator;

namespace {

using namespace std::chrono_literals;
using test_support::BoxCall;
using zelvo::forms::MainPresenter;

const std::string ESC = "\x1B";

class MainWindowSimTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        platform::setUiDispatcher(&qtDispatcher);
        main = std::make_unique<MainPresenter>(window, boxes, tray, shell, nullptr);
        main->systemNow = [this] { return now; };
        main->setModel(
            zelvo::forms::zelvoModelFactory(client())(settings, [](const zelvo::core::FullInfo&) {}));
        model = main->modelPort()->model();
        UiLocator::set(main.get());
        // The daily report needs the CHDU's serial number from the sales database's side.
        model->openSalesDatabase();
        ASSERT_TRUE(model->hasSalesDatabase());
        main->setEnabled(true);
    }
    void TearDown() override {
        main->takeModel().reset();
        main.reset();
        platform::setUiDispatcher(&dispatcher);
        ModelSimTest::TearDown();
    }

    // A daily report bill whose CHDU serial number cannot be read: -1006 on the bill worker. The PPEKK's
    // record starts afresh.
    void runFailingDailyReport() {
        sim.clear();
        sim.readyForReceipts();
        sim.variable("B31", "B31;31122099");
        sim.variable("E31", "E31;X;12345678;2020202020;88812345678901;SK2020202020");
        ASSERT_TRUE(model->isAccepting());
        ASSERT_TRUE(model->onBill(std::make_unique<BufferBillLoader>(ESC + "d" + ESC + "e")));
        ASSERT_TRUE(test_support::spinUntil([this] { return !model->isWorkerBusy(); }));
        model->joinWorker();
    }

    platform::qt::QtDispatcher qtDispatcher;
    zelvo::ui::MainWindow window;
    test_support::RecordingBoxes boxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
    std::unique_ptr<MainPresenter> main;
    zelvo::model::ZelvoModel* model = nullptr;
    MainPresenter::CheckTime now{std::chrono::hours(500000)};
};

TEST_F(MainWindowSimTest, TheStatusReadRetryOfAFailedBillReadsAgainAndIntakeFollowsTheTray) {
    const BoxCall question{"question", "RX7100", "Info read has failed,try again?"};
    struct Case {
        const char* name;
        bool yes;
        bool readAgain;
        int icon;
        bool accepting;
    };
    const Case cases[] = {
        {"yes", true, true, 0, true},
        {"no", false, false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main->setEnabled(true);
        boxes.calls.clear();
        boxes.answers = {c.yes};
        runFailingDailyReport();
        EXPECT_EQ(boxes.calls, std::vector<BoxCall>{question}) << testing::PrintToString(boxes.messages());
        const auto reads = variablesRead();
        EXPECT_EQ(std::count(reads.begin(), reads.end(), "E21") > 0, c.readAgain);
        EXPECT_EQ(tray.index, c.icon);
        EXPECT_EQ(model->isAccepting(), c.accepting);
    }
}

TEST_F(MainWindowSimTest, TheCertificateCheckAtTheEndOfAFailedBillReachesTheDevice) {
    main->lastCertificateCheck = now - 30h;
    boxes.answers = {false};
    runFailingDailyReport();
    const auto reads = variablesRead();
    EXPECT_NE(std::find(reads.begin(), reads.end(), "B31"), reads.end());
    EXPECT_EQ(main->lastCertificateCheck, now);
    for (const auto& [code, text] : log.lines()) EXPECT_NE(code, zelvo::model::kDeviceBusyCode) << text;
}

}  // namespace
