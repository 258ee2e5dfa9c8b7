// The settings dialog's expert card against the real model and a simulated PPEKK: the test mode, the
// drawer test, the style choice, the receipt repair and the error-code read, with their refusals.
#include <future>
#include <thread>

#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/forms/SettingsSimFixture.h"

namespace Lang = zelvo::core::Lang;

namespace config_test {
namespace {

// Every test starts with the test mode off, the dialog shown through showLoaded() and the
// simulator's record emptied, in that order. The commands sent by the first fill are therefore
// gone, and received() holds only what the test's own clicks send.
class ExpertCardTest : public ConfigSimTest {
  protected:
    void SetUp() override {
        ConfigSimTest::SetUp();
        model->settings().testMode = false;
        showLoaded();
        sim.clear();
    }
    void TearDown() override {
        model->settings().testMode = false;
        ConfigSimTest::TearDown();
    }
    std::string stillSaving() const {
        return Lang::tr("stillSaving", "Please wait until saving is finished");
    }
    // The commands received whose fields hold `text`.
    std::vector<std::string> receivedWith(const std::string& text) const {
        // The text is matched anywhere in the line and the order of receipt is kept, so a test may
        // tell the first hit from the second.
        std::vector<std::string> out;
        for (const auto& line : received())
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
};

TEST_F(ExpertCardTest, TestModeTogglesBothWaysInMemoryWhateverTheCaptionSays) {
    // Read before the first click, so that the comparison at the end shows the toggles left the
    // file alone.
    const std::string configBefore = model_test::readFile(file("exe") + "/config.ini");
    const std::string setText = Lang::tr("btnSetTest", "Set test mode");
    const std::string cancelText = Lang::tr("cancelTestMode", "Cancel test mode");
    view->setActiveCard("cpanelConfig", 7);
    EXPECT_EQ(view->text("btnSetTest"), setText);
    EXPECT_FALSE(view->checked("swTest"));

    struct Case {
        const char* caption;  // what the button reads before the click; null: as the card left it
        bool after;
    };
    // A caption from another language must not turn the click into a request for the same state.
    const Case cases[] = {
        {nullptr, true}, {nullptr, false}, {"Testovaci mod", true}, {"Set test mode", false}};
    // The rows run on one model, so each builds on the state the last one left: off, on, off, on,
    // off. In the last row the mode is on while the caption reads "Set test mode"; a handler that
    // went by the caption would ask for on again, but the row expects off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption ? c.caption : "as shown");
        if (c.caption) view->setText("btnSetTest", c.caption);
        view->setChecked("swTest", !view->checked("swTest"));  // flipped by hand: no effect
        // Set anew for each click, so the empty focus checked below comes from this click and not
        // from an earlier one.
        view->focused = "btnSetTest";
        presenter->btnSetTestClick("btnSetTest");
        EXPECT_EQ(model->isTestMode(), c.after);
        EXPECT_EQ(view->text("btnSetTest"), c.after ? cancelText : setText);
        EXPECT_EQ(view->checked("swTest"), c.after);
        EXPECT_EQ(view->focused, "");
    }
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(errors.calls.empty());
    // Memory only until the next save of the settings.
    EXPECT_EQ(model_test::readFile(file("exe") + "/config.ini"), configBefore);
    EXPECT_TRUE(received().empty());
}

TEST_F(ExpertCardTest, TheDrawerTestSendsBothPulsesAndShowsAFailure) {
    presenter->btnTestDrawerClick("btnTestDrawer");
    // The searched text stops after the first digit of the third byte, so it finds both pulses, 00
    // and 01. The next checks then fix their order.
    const auto pulses = receivedWith("~1B~70~0");
    ASSERT_EQ(pulses.size(), 2u) << ::testing::PrintToString(received());
    EXPECT_NE(pulses[0].find("~1B~70~00~20~80"), std::string::npos);
    EXPECT_NE(pulses[1].find("~1B~70~01~20~80"), std::string::npos);
    EXPECT_TRUE(errors.calls.empty());

    // The device refuses the pulse, then a bill holds the device: each reaches the error box.
    const unsigned char code = static_cast<unsigned char>(std::stoi(pulses[0].substr(0, 2), nullptr, 16));
    sim.clear();
    sim.refuse(code, 0x31);
    presenter->btnTestDrawerClick("btnTestDrawer");
    // A full run sends two pulses, yet a refused click adds just one error.
    EXPECT_EQ(errors.calls.size(), 1u);
    // The refusal is lifted first, leaving the held device as the only cause of the next failure.
    // The emptied record then shows that this click sent nothing.
    sim.clearFaults();
    sim.clear();
    whileABillHoldsTheDevice([&] { presenter->btnTestDrawerClick("btnTestDrawer"); });
    // The error record is not emptied between the two failures, so the count is a running total.
    EXPECT_EQ(errors.calls.size(), 2u);
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ExpertCardTest, GetErrPutsTheRawAnswerInTheBoxAndFixSendsIt) {
    // An empty box sends an empty code.
    view->setText("editFixReceipt", "");
    presenter->btnFixReceiptClick("btnFixReceipt");
    const auto empty = received();
    ASSERT_EQ(empty.size(), 1u);
    // With no code the line ends at its separator. The same line serves below as the prefix of the
    // expected repair command, to which the code is simply appended.
    EXPECT_EQ(empty[0].substr(empty[0].size() - 1), "|") << empty[0];
    EXPECT_TRUE(boxes.calls.empty());

    sim.variable("B51", "B51;-27;Doklad otvoreny");
    presenter->btnGetErrCodeClick("btnGetErrCode");
    EXPECT_EQ(view->text("editFixReceipt"), "B51;-27;Doklad otvoreny");
    // Drops the command of the read, leaving the repair alone in the record.
    sim.clear();
    presenter->btnFixReceiptClick("btnFixReceipt");
    EXPECT_EQ(received(), (std::vector<std::string>{empty[0] + "B51;-27;Doklad otvoreny"}));
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(ExpertCardTest, FailedRepairAndReadShowTheirTexts) {
    // This first repair runs only to learn its command code from the received line; the box it may
    // have caused is dropped before the refused one.
    presenter->btnFixReceiptClick("btnFixReceipt");
    const unsigned char repair =
        static_cast<unsigned char>(std::stoi(received().at(0).substr(0, 2), nullptr, 16));
    sim.refuse(repair, 0x31);
    boxes.calls.clear();
    presenter->btnFixReceiptClick("btnFixReceipt");
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, "message");
    EXPECT_FALSE(boxes.calls[0].text.empty());
    EXPECT_TRUE(errors.calls.empty());

    // The read fails at the device, then while a bill holds the device: the box keeps its text.
    const std::string failed = W1250("Nepodarilo sa vyčítať Error Code");
    view->setText("editFixReceipt", "kept");
    sim.refuseVariable("B51", 0x31);
    // The log may already hold lines, so the growth is measured: at least one new line for each of
    // the two failed reads.
    const auto linesBefore = log.lines().size();
    boxes.calls.clear();
    presenter->btnGetErrCodeClick("btnGetErrCode");
    whileABillHoldsTheDevice([&] { presenter->btnGetErrCodeClick("btnGetErrCode"); });
    EXPECT_EQ(boxes.calls,
              (std::vector<test_support::BoxCall>{{"message", "", failed}, {"message", "", failed}}));
    EXPECT_EQ(view->text("editFixReceipt"), "kept");
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), linesBefore + 2);
    EXPECT_EQ(lines.back().first, -999);
    EXPECT_FALSE(lines.back().second.empty());
}

TEST_F(ExpertCardTest, DeviceToolsAndTheTestModeRefuseWhileASaveRuns) {
    std::promise<void> release;
    auto gate = release.get_future().share();
    // The task blocks on the gate and keeps the Save slot busy until release is set. share() is
    // needed because a plain future cannot be copied, and neither could a lambda that captures
    // one.
    ASSERT_TRUE(presenter->startTask(TaskSlot::Save, "", {}, [gate] { gate.wait(); }, {}));
    view->setText("editFixReceipt", "B51;-27");
    const std::pair<const char*, void (SettingsPresenter::*)(const std::string&)> handlers[] = {
        {"btnSetTest", &SettingsPresenter::btnSetTestClick},
        {"btnTestDrawer", &SettingsPresenter::btnTestDrawerClick},
        {"btnFixReceipt", &SettingsPresenter::btnFixReceiptClick},
        {"btnGetErrCode", &SettingsPresenter::btnGetErrCodeClick}};
    for (const auto& [name, handler] : handlers) {
        SCOPED_TRACE(name);
        // Emptied for each handler, so the comparison demands exactly one refusal box from each.
        boxes.calls.clear();
        std::invoke(handler, *presenter, name);
        EXPECT_EQ(boxes.calls, (std::vector<test_support::BoxCall>{{"message", "", stillSaving()}}));
    }
    const std::string caption = view->text("btnSetTest");
    // The switch is put at odds with the model, whose test mode is off. If loadTestMode() filled
    // the card during the save, the switch would go back to off and the check below would fail.
    view->setChecked("swTest", true);
    presenter->loadTestMode();  // leaves the card alone while saving
    release.set_value();
    // The state is checked only once the slot is free, so a click that was merely put off until
    // the end of the save would show up too.
    ASSERT_TRUE(serveUntil([this] { return !presenter->slotBusy(TaskSlot::Save); }));
    EXPECT_FALSE(model->isTestMode());
    EXPECT_EQ(view->text("btnSetTest"), caption);
    EXPECT_TRUE(view->checked("swTest"));
    EXPECT_EQ(view->text("editFixReceipt"), "B51;-27");
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(ExpertCardTest, ChoosingAStyleClosesTheDialogThenApplies) {
    struct Case {
        const char* typed;
        std::string activeAfter;
    };
    // The rows share one view. "ruby graphite" finds its style despite the letter case, and the
    // unknown "Neznamy" leaves the style of the row before it active.
    const Case cases[] = {{"Sky", "Sky"}, {"ruby graphite", "Ruby Graphite"}, {"Neznamy", "Ruby Graphite"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int closes = view->closes;
        view->setText("comboStyle", c.typed);
        presenter->comboStyleChange("comboStyle");
        EXPECT_EQ(view->closes, closes + 1);
        // The request carries the text as typed, even when no style has that name.
        EXPECT_EQ(view->styleRequests.back(), c.typed);
        EXPECT_EQ(view->activeStyleName(), c.activeAfter);
    }
    EXPECT_TRUE(boxes.calls.empty());
    // Showing the card again selects the active style without choosing it anew.
    view->setActiveCard("cpanelConfig", 7);
    EXPECT_EQ(view->text("comboStyle"), "Ruby Graphite");
    // Three choices gave three requests; a fourth would mean that filling the combo box counted as
    // a choice.
    EXPECT_EQ(view->styleRequests.size(), std::size(cases));
}

}  // namespace
}  // namespace config_test
