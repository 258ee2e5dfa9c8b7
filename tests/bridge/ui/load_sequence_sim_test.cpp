// The start-up load with the real model against the simulated PPEKK: each way the load can fail ends
// with its boxes in order, intake off, the red tray image and the sales database opened.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>

#include "bridge/forms/MainPresenter.h"
#include "bridge/forms/ModelPort.h"
#include "bridge/model/ZelvoModel.h"
#include "bridge/ui/MainWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/support/RecordingUi.h"

using zelvo::device::QorvConfig;

namespace {

using test_support::BoxCall;
using Texts = std::vector<std::string>;

// The boxes are compared with these texts as whole strings, byte for byte in the encoding that
// W1250 yields, so a reworded or re-encoded message in the program fails the tests.
const std::string kNoLink = W1250("RX7100 nemá TCP pripojenia na QORV PPEKK").str();
const std::string kNoChdu = W1250("CHDU nie je pripojené/nastavené k QORV PPEKK").str();
const std::string kNoPrinter = W1250("Tlačiareň nie je pripravená").str();
const std::string kConfigure = W1250("Prosím nakonfigurujte pripojenie na QORVU").str();

// Runs the presenter's load thread against the model that zelvoModelFactory builds on the
// simulator's client. Cases change `sim`, `settings` or the QORV configuration between SetUp and
// load(), because load() copies the settings into a new presenter and starts at once.
class LoadSimTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        sim.clearFaults();  // the sim outlives the cases of a table
        // load() pumps Qt events, so work for the user-interface thread has to go through the Qt
        // dispatcher while these tests run. TearDown puts the base fixture's dispatcher back.
        platform::setUiDispatcher(&qt);
        boxes.calls.clear();
        tray = {};
        qorv().configured = true;
        // The ready case expects this number in the window twice: whole as 0000012345 in
        // editDoklNum, and without its leading zeros as 12345 in editBl.
        sim.variable("E21", "E21;1;0000012345");
        sim.variable("B31", "B31;31122049");  // the certificate ends far ahead
    }
    void TearDown() override {
        // A failed assertion in load() returns before its own join. Destroying a std::thread that
        // is still joinable terminates the process, so the thread is joined before the presenter
        // goes.
        if (presenter && presenter->loadThread.joinable()) presenter->loadThread.join();
        presenter.reset();
        platform::setUiDispatcher(&dispatcher);
        ModelSimTest::TearDown();
    }
    // Activates the window and serves the user-interface thread until the load has ended.
    void load() {
        presenter = std::make_unique<zelvo::forms::MainPresenter>(window, boxes, tray, shell,
                                                                  zelvo::forms::zelvoModelFactory(client()));
        presenter->configuration = settings;
        presenter->endEventLoop = [] {};
        // The baseline is taken before the activation, so that later only commands sent by this
        // load count as contact with the PPEKK.
        sent = sim.commands().size();
        presenter->FormActivate();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Both conditions are needed: `loading` alone says nothing about the final step to the
        // tray, which the tests check afterwards. The loop must keep processing events, as the
        // load depends on this thread to serve its user-interface work.
        while (presenter->loading || tray.wentToTray == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the load did not end";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        presenter->loadThread.join();
        ASSERT_NE(presenter->modelPort(), nullptr);
        // The pointer is borrowed through the presenter's port and may be used only until TearDown
        // resets the presenter.
        model = presenter->modelPort()->model();
        ASSERT_NE(model, nullptr);
    }
    Texts boxTexts() const {
        Texts texts;
        for (const BoxCall& call : boxes.calls) texts.push_back(call.text);
        return texts;
    }

    platform::qt::QtDispatcher qt;
    zelvo::ui::MainWindow window;
    test_support::RecordingBoxes boxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
    std::unique_ptr<zelvo::forms::MainPresenter> presenter;
    zelvo::model::ZelvoModel* model = nullptr;
    std::size_t sent = 0;  // commands the PPEKK had received before the load
};

TEST_F(LoadSimTest, AReadyPpekkGivesTheFirstSnapshotAndOpensIntake) {
    load();
    EXPECT_TRUE(boxes.calls.empty()) << testing::PrintToString(boxTexts());
    EXPECT_EQ(window.text("labelLoading"), W1250("Načítam CHDU info").str());
    EXPECT_EQ(window.text("editBl"), "12345");
    EXPECT_EQ(window.text("editDoklNum"), "0000012345");
    EXPECT_NE(infoText().find("0000012345"), std::string::npos) << infoText();
    EXPECT_TRUE(model->isAccepting());
    EXPECT_EQ(tray.index, 0);
    EXPECT_TRUE(tray.visible);
    EXPECT_EQ(tray.wentToTray, 1);
    EXPECT_TRUE(model->hasSalesDatabase());
}

// Whatever step fails, the end state is the same: intake off, tray image 1 instead of 0, one trip
// to the tray, and a sales database on disk.
TEST_F(LoadSimTest, EachFailedLoadShowsItsBoxesAndEndsWithIntakeOff) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Texts boxes;  // empty: one box of the error display with this in its text
        std::string errorText;
        bool contactsPpekk;
    };
    // The actions are stored as lambdas and run only after the fixture has been set up afresh for
    // their case. Run any earlier, their faults would be wiped by clearFaults().
    const Case cases[] = {
        {"not configured", [this] { qorv().configured = false; }, {kConfigure}, "", false},
        {"PPEKK down", [this] { disconnect(); }, {kNoLink, kNoChdu}, "", false},
        {"CHDU answering X", [this] { sim.variable("B11", "B11;X"); }, {kNoChdu}, "", true},
        {"printer flags", [this] { sim.variable("F92", "F92;1;0;0;1;0;1"); }, {kNoPrinter}, "", true},
        {"device error on the first read", [this] { sim.refuseVariable("E21", 0x10); }, {}, "E21", true},
        {"missing directory with access control on",
         [this] {
             // The output file lies in a folder that was not created. The expected error ends the
             // quoted path at /missing, so it names the folder and not zurnal.txt.
             settings.accessControl = true;
             settings.pathsConfig.outPath = file("missing") + "/zurnal.txt";
         },
         {},
         "/missing' does not exists",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once, so each round first ends the previous state
        // and then builds a new one. The framework's own TearDown ends the last round.
        TearDown();
        SetUp();
        c.arrange();
        load();
        if (c.boxes.empty()) {
            ASSERT_EQ(boxes.calls.size(), 1u) << testing::PrintToString(boxTexts());
            EXPECT_EQ(boxes.calls[0].kind, "error");
            EXPECT_NE(boxes.calls[0].text.find(c.errorText), std::string::npos) << boxes.calls[0].text;
        } else {
            EXPECT_EQ(boxTexts(), c.boxes);
        }
        // For example, the unconfigured case must leave the count equal to `sent`, while a CHDU
        // answering X is only found out by asking, so the count must have grown.
        EXPECT_EQ(sim.commands().size() > sent, c.contactsPpekk);
        EXPECT_FALSE(model->isAccepting());
        EXPECT_EQ(tray.index, 1);
        EXPECT_TRUE(tray.visible);
        EXPECT_EQ(tray.wentToTray, 1);
        EXPECT_EQ(window.text("editRezim"), "QORV");
        EXPECT_TRUE(model->hasSalesDatabase());
        EXPECT_TRUE(std::filesystem::exists(file("exe") + "/Sales/sales.db"));
    }
}

}  // namespace
