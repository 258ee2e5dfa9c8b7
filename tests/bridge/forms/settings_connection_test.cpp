// The settings dialog's PPEKK connection card against the simulated PPEKK: the link test with its
// refusals and its result, the port list, the local flag, the variable read; and the print settings
// card's edit aids.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "tests/bridge/forms/SettingsSimFixture.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"

using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

namespace Lang = zelvo::core::Lang;

namespace {

using config_test::ConfigSimTest;
using test_support::BoxCall;
using zelvo::forms::SettingsPresenter;
using zelvo::forms::TaskSlot;

// The expected text goes through Lang::tr on each call, so the checks follow whatever that lookup
// returns instead of fixing the English words.
std::string stillSaving() { return Lang::tr("stillSaving", "Please wait until saving is finished"); }

// The commands of these codes, in the order received.
std::vector<std::string> only(const std::vector<std::string>& commands, std::vector<std::string> codes) {
    // A command is matched by its first two characters, so "92|E31" is kept by the code "92"
    // whatever follows. Codes have to be given without the separator. Commands with other codes
    // are dropped, which lets a test ignore them.
    std::vector<std::string> out;
    for (const auto& c : commands)
        if (std::find(codes.begin(), codes.end(), c.substr(0, 2)) != codes.end()) out.push_back(c);
    return out;
}

// Starts each test with a loaded dialog whose connection card is completely filled in, so a test
// changes just the field it is about. The connect, read and start-up times are all different, so a
// mix-up between them shows.
class ConnectionCardTest : public ConfigSimTest {
  protected:
    void SetUp() override {
        ConfigSimTest::SetUp();
        // The port has to exist before the dialog loads, otherwise position 0 selected below would
        // have no entry behind it.
        serialPort("ttyUSB0");
        showLoaded();
        view->setItemIndex("comboComPort", 0);
        view->setText("editTcpIp", sim.address());
        view->setText("editTcpConTime", "3000");
        view->setText("editTcpReadTime", "7000");
        view->setText("editStartUpDelay", "6000");
        view->setChecked("swIsGraphicHeader", true);
        view->setItemIndex("comboPrinterType", 2);  // "03. TMT88III"
        // Loading the dialog may already have left commands and progress calls behind. Tests
        // compare both records as a whole, so they start empty here.
        sim.clear();
        progress.calls.clear();
    }
};

// The click is checked in two stages: first what the handler sets at once, then what stands after
// the task has ended. Between them lie the link commands, the values taken over into the config
// and the reply shown in the memo.
TEST_F(ConnectionCardTest, AGoodTestAppliesTheCardAndShowsTheIdentity) {
    struct Case {
        const char* e31;
        std::string memo;
    };
    // The five fields after the code in the first reply land on five labelled lines in the same
    // order. In the second only the first field, X, is filled and the other four are empty, so the
    // memo shows a message instead of the labelled lines.
    const Case cases[] = {
        {"E31;CHDU-7;12345678;2020123456;88812345678901234;SK2020123456",
         "CHDU Serial number: CHDU-7\nICO: 12345678\nDIC: 2020123456\nKP: 88812345678901234\n"
         "ICDPH: SK2020123456"},
        {"E31;X;;;;", W1250("Test úspešný,chýbajú autentifikacne a identifikacne udaje")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.e31);
        sim.clear();
        progress.calls.clear();
        sim.variable("E31", c.e31);
        auto& config = qorv();
        // The previous round leaves this true; without the reset the second case would pass even
        // if its own click never set it.
        config.configured = false;
        presenter->btnTestSerialClick();
        // Read before taskIdle serves the end of the task: the waiting text and the disabled
        // controls come from the click itself.
        EXPECT_EQ(memo(), "Komunikujem s PPEK...");
        EXPECT_FALSE(view->enabled("btnTestSerial"));
        EXPECT_FALSE(view->enabled("panelQorv"));
        ASSERT_TRUE(taskIdle());
        EXPECT_EQ(memo(), c.memo);
        // The order counts: the port is opened with CD, B6 and A6 follow, and the identity is read
        // last with 92. The filter lets other commands pass without failing the comparison.
        EXPECT_EQ(only(received(), {"CD", "B6", "A6", "92"}),
                  (std::vector<std::string>{"CD|0|/dev/ttyUSB0:115200", "B6|" + config.cfgPass() + "|45|2",
                                            "A6|1||0|" + platform::programFolder() + "/EMAIL/", "92|E31"}));
        EXPECT_TRUE(config.configured);
        EXPECT_EQ(config.readTimeout, 7000);
        EXPECT_EQ(config.startupDelay, 6000);
        EXPECT_EQ(config.graphicHeader, 1);
        EXPECT_EQ(config.connTimeout, 3000);
        // The combo stands at position 2 but the config gets 6, so the stored type is a translated
        // number and not the position in the list.
        EXPECT_EQ(config.printerType, 6);
        EXPECT_EQ(config.port(), "/dev/ttyUSB0");
        EXPECT_EQ(config.host(), sim.address());
        // The whole record is compared, so a second start or a missing stop of the animation would
        // fail as well.
        EXPECT_EQ(progress.calls, (std::vector<std::string>{
                                      "animate " + Lang::tr("testingPpek", "Testing QORV PPEKK"), "stop"}));
        EXPECT_TRUE(view->enabled("btnTestSerial"));
        EXPECT_TRUE(view->enabled("panelQorv"));
        EXPECT_TRUE(view->visible("labelSaved"));
        EXPECT_TRUE(view->timerEnabled("timerImg"));
        // The timer is fired by hand, so hiding the label is checked without waiting for real time
        // to pass.
        presenter->timerImgTimer();
        EXPECT_FALSE(view->visible("labelSaved"));
        EXPECT_TRUE(boxes.calls.empty());
        EXPECT_TRUE(errors.calls.empty());
    }
    // Nothing of it reached qorvcfg.ini.
    EXPECT_EQ(std::filesystem::exists(qorvcfgPath) ? model_test::readFile(qorvcfgPath) : "", qorvcfgBefore);
}

// Separates the values taken over before the link opens from those that need a working link: host,
// connect time and the local flag change, while the read time and the configured flag stay.
TEST_F(ConnectionCardTest, AnUnreachablePpekkLeavesTheClientsErrorAndTheLinkValues) {
    const std::string address = "127.0.0.1:" + std::to_string(test_support::unusedLoopbackPort());
    view->setText("editTcpIp", address);
    view->setText("editTcpConTime", "1234");
    auto& config = qorv();
    config.localhost = true;  // the unticked box takes it back before the link opens
    config.configured = false;
    // The card holds 7000 as read time. The value is remembered to show that a failed link leaves
    // the config's own read time in place.
    const int readTimeout = config.readTimeout;
    presenter->btnTestSerialClick();
    ASSERT_TRUE(taskIdle());
    std::string expected;
    // The error text is not fixed in the test. The same address and timeout are tried directly on
    // the client, after the task has ended, and its message is what the memo must show.
    try {
        client().reconnect(address, 1234);
    } catch (const std::exception& e) {
        expected = e.what();
    }
    // Had the reconnect succeeded, expected would still be empty and the memo comparison would say
    // nothing about an error.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(memo(), expected);
    EXPECT_EQ(config.host(), address);
    EXPECT_EQ(config.connTimeout, 1234);
    EXPECT_FALSE(config.localhost);
    EXPECT_FALSE(config.configured);
    EXPECT_EQ(config.readTimeout, readTimeout);
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(view->enabled("panelQorv"));
    EXPECT_TRUE(view->visible("labelSaved"));
    EXPECT_TRUE(errors.calls.empty());
}

// Both cases fail before any command reaches the simulator, yet they must end like an ordinary
// failed test: message in the memo, panel enabled again, no entry in the error record.
TEST_F(ConnectionCardTest, FailuresOutsideTheDeviceFamilyEndAsAFailedTestToo) {
    auto& config = qorv();
    // held tells the test that the other thread has the device, and done tells that thread to let
    // go. The thread uses both by reference, so they must outlive it.
    std::promise<void> held, done;
    std::thread bill;
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string memo;
    } cases[] = {
        {"no model yet", [&] { presenter->setModel(nullptr); },
         "The bridge has not started its device client yet"},
        {"a bill keeps the device",
         [&] {
             // The case before took the model away; it has to be back before this one can reach a
             // busy device.
             presenter->setModel(model.get());
             config.readTimeout = 30;  // how long the test waits for the device
             bill = std::thread([&] {
                 // hold lives until the lambda returns, so the device stays taken through the
                 // click and all checks, until done is set.
                 auto hold = model->waitDeviceUse(std::chrono::seconds(5));
                 held.set_value();
                 done.get_future().wait();
             });
             // Without this wait the click could get to the device before the other thread does,
             // and the test would not meet a busy device.
             held.get_future().wait();
         },
         zelvo::model::DeviceBusyError().what()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.configured = false;
        // The preparation runs here and not when the table is built, so the device is first taken
        // after the case without a model has been checked.
        c.prepare();
        presenter->btnTestSerialClick();
        ASSERT_TRUE(taskIdle());
        EXPECT_EQ(memo(), c.memo);
        EXPECT_FALSE(config.configured);
        EXPECT_TRUE(view->enabled("panelQorv"));
        EXPECT_TRUE(view->visible("labelSaved"));
        EXPECT_TRUE(errors.calls.empty());
    }
    // done must be set before the join: the thread waits for it, and joining first would never
    // return.
    done.set_value();
    bill.join();
    EXPECT_TRUE(sim.commands().empty());
}

// Each refusal must give exactly one message and leave the task slot free, the memo untouched and
// the controls enabled.
TEST_F(ConnectionCardTest, RefusalsComeInTheirOrderAndLeaveTheCardUsable) {
    struct Case {
        const char* name;
        bool saving;
        bool port;
        const char* address;
        const char* readTime;
        std::string box;
    };
    // The row with neither port nor address expects the port message, which fixes that the port is
    // checked before the address. 2147483648 is one more than a signed 32-bit integer can hold,
    // and "7s" shows that leading digits do not make a number.
    const Case cases[] = {
        {"save running", true, true, "127.0.0.1:1", "7000", stillSaving()},
        {"no port, no address", false, false, "", "7000", "Please set COM PORT"},
        {"no port", false, false, "127.0.0.1:1", "7000", "Please set COM PORT"},
        {"no address", false, true, "", "7000", "Please set IP Address"},
        {"time above the range", false, true, "127.0.0.1:1", "2147483648", "Given value is not an integer"},
        {"time not a number", false, true, "127.0.0.1:1", "7s", "Given value is not an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        view->setText("memoQorvBottom", "earlier line");
        view->setItemIndex("comboComPort", c.port ? 0 : -1);
        view->setText("editTcpIp", c.address);
        view->setText("editTcpReadTime", c.readTime);
        // A new promise for each row, since a promise can be set only once.
        std::promise<void> release;
        // The save task blocks on the gate, so the save slot is certainly busy during the click.
        // share() gives a future that can be copied; with a plain std::future the lambda could
        // only be moved.
        if (c.saving) {
            ASSERT_TRUE(presenter->startTask(TaskSlot::Save, "", {},
                                             [gate = release.get_future().share()] { gate.wait(); }, {}));
        }
        presenter->btnTestSerialClick();
        EXPECT_EQ(boxes.calls, (std::vector<BoxCall>{{"message", "", c.box}}));
        // A refusal comes before the task starts. The old memo line checked next shows that the
        // waiting text was not written either.
        EXPECT_FALSE(presenter->slotBusy(TaskSlot::Task));
        EXPECT_EQ(memo(), "earlier line");
        EXPECT_TRUE(view->enabled("btnTestSerial"));
        EXPECT_TRUE(view->enabled("panelQorv"));
        // Rows without a save have nobody waiting, so setting the value has no effect there. With
        // a save, its end must be served before the next row, or that row would still find the
        // slot busy.
        release.set_value();
        ASSERT_TRUE(serveUntil([this] { return !presenter->slotBusy(TaskSlot::Save); }));
    }
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(progress.calls.empty());
}

// Uses the base fixture because ConnectionCardTest has already waited for the loader, and here the
// click must come while it is still running.
TEST_F(ConfigSimTest, SetTestWhileTheFirstLoaderRunsIsRefusedAndSendsNothing) {
    serialPort("ttyS0");
    view->showModal();  // the loader holds the task slot until its end is served
    view->setItemIndex("comboComPort", 0);
    view->setText("editTcpIp", sim.address());
    presenter->btnTestSerialClick();
    EXPECT_EQ(boxes.calls, (std::vector<BoxCall>{{"message", "", stillSaving()}}));
    ASSERT_TRUE(taskIdle());
    // Only the codes that open and set up the link are ruled out, so a read sent by the loader
    // itself does not disturb the check.
    EXPECT_TRUE(only(received(), {"CD", "B6", "A6"}).empty());
    EXPECT_FALSE(qorv().configured);
}

TEST_F(ConfigSimTest, ThePortListFollowsTheSystemAndKeepsTheSelectedPosition) {
    // With no port in the system the list is empty and nothing is selected.
    presenter->comboComPortEnter();
    EXPECT_TRUE(view->items("comboComPort").empty());
    EXPECT_EQ(view->itemIndex("comboComPort"), -1);
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0"}) serialPort(name);
    std::filesystem::create_directories(file("sys/class/tty/tty1"));  // a console: no device link
    presenter->comboComPortEnter();
    EXPECT_EQ(view->items("comboComPort"),
              (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"}));
    // Filling the list does not select a port by itself.
    EXPECT_EQ(view->itemIndex("comboComPort"), -1);
    view->setItemIndex("comboComPort", 1);
    presenter->comboComPortEnter();
    EXPECT_EQ(view->text("comboComPort"), "/dev/ttyS1");
    // A port before the selected one goes: the same position names the next port.
    std::filesystem::remove_all(file("sys/class/tty/ttyS0"));
    presenter->comboComPortEnter();
    EXPECT_EQ(view->text("comboComPort"), "/dev/ttyUSB0");
    // Now only /dev/ttyUSB0 is left, at position 0. The kept position 1 lies past the end, so the
    // selection is dropped and does not move to the remaining port.
    std::filesystem::remove_all(file("sys/class/tty/ttyS1"));
    presenter->comboComPortEnter();
    EXPECT_EQ(view->itemIndex("comboComPort"), -1);
}

TEST_F(ConfigSimTest, LeavingTheAddressTicksLocalhostOnlyForALocalAddress) {
    const struct {
        const char* address;
        bool before;
        bool after;
    } cases[] = {{"LocalHost:30000", false, true},  {"127.0.0.1:30000", false, true},
                 {"10.0.0.7:30000", false, false},  {"10.0.0.7:30000", true, true},
                 {"127.0.0.10:30000", false, true},  // contains the loopback address text
                 {"local-host:30000", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        view->setText("editTcpIp", c.address);
        view->setChecked("chbLocalHost", c.before);
        presenter->editTcpIpExit();
        EXPECT_EQ(view->checked("chbLocalHost"), c.after);
        EXPECT_EQ(view->text("editTcpIp"), c.address);
    }
}

// Walks through every entry of the combo. The equal sizes, together with the lookup of each
// entry's code, tie the list to the command table, so an entry added to just one of them fails
// here.
TEST_F(ConfigSimTest, SendListsTheFieldsOfEachCommandsVariable) {
    const auto entries = view->items("comboQorvCommand");
    ASSERT_EQ(entries.size(), SettingsPresenter::ppekkCommands().size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string code = SettingsPresenter::ppekkCommands().at(entries[i]);
        SCOPED_TRACE(entries[i]);
        sim.clear();
        // The reply has an empty field in the middle. It must stay as a blank line in the memo, so
        // that later fields keep their place.
        sim.variable(code, code + ";first;;third");
        view->setText("memoQorvBottom", "old");
        view->setItemIndex("comboQorvCommand", static_cast<int>(i));
        presenter->btnSendQorvCmdClick();
        // There is no wait for a task here: the memo is read straight after the click, so the
        // handler has to finish the read before it returns.
        EXPECT_EQ(memo(), code + "\nfirst\n\nthird");
        EXPECT_EQ(received(), std::vector<std::string>{"92|" + code});
    }
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ConfigSimTest, SendWithoutAnEntryRefusedBusyOrFailing) {
    // Box record and memo are reset before each click, so every check below sees the effect of
    // that click alone. The word "old" tells an untouched memo from a cleared one.
    auto click = [this] {
        boxes.calls.clear();
        view->setText("memoQorvBottom", "old");
        presenter->btnSendQorvCmdClick();
    };
    sim.clear();
    // Typed text selects no entry: nothing happens.
    view->setText("comboQorvCommand", "Read FM");
    click();
    EXPECT_EQ(memo(), "old");
    EXPECT_TRUE(boxes.calls.empty());

    // This entry reads the variable E31, which the refusal further down relies on.
    view->setItemIndex("comboQorvCommand", 3);  // "Read FM Info"
    {
        std::promise<void> release;
        ASSERT_TRUE(presenter->startTask(TaskSlot::Save, "", {},
                                         [gate = release.get_future().share()] { gate.wait(); }, {}));
        click();
        // A running save is noticed before the memo is cleared, so "old" stays. With a busy device
        // or a refused read the memo is already empty when the message comes.
        EXPECT_EQ(boxes.calls, (std::vector<BoxCall>{{"message", "", stillSaving()}}));
        EXPECT_EQ(memo(), "old");
        release.set_value();
        ASSERT_TRUE(serveUntil([this] { return !presenter->slotBusy(TaskSlot::Save); }));
    }
    {
        // A bill in work holds the device: the read answers busy at once.
        whileABillHoldsTheDevice(click);
        EXPECT_EQ(boxes.calls,
                  (std::vector<BoxCall>{{"message", "", zelvo::model::DeviceBusyError().what()}}));
        EXPECT_EQ(memo(), "");
    }
    EXPECT_TRUE(sim.commands().empty());

    sim.clear();
    // The simulator now answers the read with an error. The wording of the message is left open;
    // it just must not be empty.
    sim.refuseVariable("E31", 0x10);
    click();
    // Stops the test here when no box was recorded, because the next lines access the first one.
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, "message");
    EXPECT_FALSE(boxes.calls[0].text.empty());
    EXPECT_EQ(memo(), "");
    // The refused read went out once and was not repeated.
    EXPECT_EQ(received(), std::vector<std::string>{"92|E31"});
}

// The print settings card's aids need no device.
class PrintCardTest : public testing::Test {
  protected:
    PrintCardTest() {
        // The presenter takes ownership of the view, so the plain pointer is taken before the
        // move. It is valid as long as the presenter lives.
        auto made = std::make_unique<test_support::FakeSettingsView>();
        view = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        // The order matters: the item numbers in the preset table below are positions in this
        // list, from 0 for "NORMAL" to 8 for "OPEN  Custom".
        view->setItems("comboCustomSeq",
                       {"NORMAL", "BOLD", "HIGH", "PRN INIT", "OPEN  EPSON 4-2", "OPEN  EPSON 4-5",
                        "OPEN  STAR 4-2", "OPEN  STAR 4-5", "OPEN  Custom"});
        // These four edits supply the text for positions 0 to 3, which is copied as it stands.
        view->setText("editNormalFont", "0x1B,0x21,0x00");
        view->setText("editBoldFont", "0x1B,0x45,0x01");
        view->setText("editHighFont", "0x1B,0x21,0x10");
        view->setText("editInitSeq", "0x1B,0x40");
    }
    test_support::RecordingBoxes boxes;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    test_support::FakeSettingsView* view = nullptr;
    // Declared last and therefore destroyed first, while the recorders handed to it still exist.
    std::unique_ptr<SettingsPresenter> presenter;
};

// The preset is added to the memo entered last, or to the header if none was entered or the
// control entered was not one of the memos. The other memo must stay as it was.
TEST_F(PrintCardTest, APresetLandsAtTheVeryEndOfTheTargetMemo) {
    struct Case {
        const char* name;
        const char* entered;  // the memo entered last; empty: none since the dialog was made
        int item;             // -1: text typed into the combo
        const char* openDrw;
        const char* header;
        const char* footer;
        const char* headerAfter;
        const char* footerAfter;
    };
    // Nothing is put between the old text and the preset: "line" with item 1 becomes
    // "line0x1B,0x45,0x01", and a new line appears only if the text already ended with one. Items
    // 4 to 7 insert fixed sequences, while item 8 takes the content of editOpenDrw.
    const Case cases[] = {
        {"bold into the footer", "memoCustomFooter", 1, "", "h", "line", "h", "line0x1B,0x45,0x01"},
        {"star 4-5 after the footer's last line", "memoCustomFooter", 7, "", "h", "one\ntwo", "h",
         "one\ntwo~1A"},
        {"after a line break", "memoCustomHeader", 4, "", "top\n", "f", "top\n~1B~70~00~14~96", "f"},
        {"no memo entered goes to the header", "", 0, "", "", "f", "0x1B,0x21,0x00", "f"},
        {"another control entered", "editOpenDrw", 3, "", "h", "f", "h0x1B,0x40", "f"},
        {"epson 4-5", "memoCustomHeader", 5, "", "", "", "~1B~70~01~14~96", ""},
        {"star 4-2", "memoCustomHeader", 6, "", "", "", "~1B~07~14~0A~07", ""},
        {"high", "memoCustomHeader", 2, "", "", "", "0x1B,0x21,0x10", ""},
        {"custom", "memoCustomFooter", 8, "0x1B,0x70,0x00", "h", "f", "h", "f0x1B,0x70,0x00"},
        {"custom while empty", "memoCustomFooter", 8, "", "h", "f", "h", "f"},
        {"typed text", "memoCustomFooter", -1, "", "h", "f", "h", "f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own view and presenter, because the presenter remembers the memo
        // entered last. With a shared one, the row without an entered memo would inherit the
        // target of the row before.
        auto made = std::make_unique<test_support::FakeSettingsView>();
        auto* fresh = made.get();
        fresh->setItems("comboCustomSeq", view->items("comboCustomSeq"));
        for (const char* edit : {"editNormalFont", "editBoldFont", "editHighFont", "editInitSeq"})
            fresh->setText(edit, view->text(edit));
        SettingsPresenter dialog(std::move(made), boxes, files, progress);
        fresh->setText("editOpenDrw", c.openDrw);
        fresh->setText("memoCustomHeader", c.header);
        fresh->setText("memoCustomFooter", c.footer);
        if (*c.entered) dialog.memoCustomHeaderEnter(c.entered);
        // The typed text "NORMAL " ends with a space, so it equals no entry and no item is
        // selected. Such a change must insert nothing.
        if (c.item >= 0)
            fresh->setItemIndex("comboCustomSeq", c.item);
        else
            fresh->setText("comboCustomSeq", "NORMAL ");
        dialog.comboCustomSeqChange();
        EXPECT_EQ(fresh->text("memoCustomHeader"), c.headerAfter);
        EXPECT_EQ(fresh->text("memoCustomFooter"), c.footerAfter);
    }
}

// Only an empty field is replaced, by 40 for editOutWidth and 32 for editSumOutWidth. Values such
// as 0 and 999 stay as typed, so leaving the field does not check a range.
TEST_F(PrintCardTest, AnEmptyWidthGetsItsDefaultBackOnLeaving) {
    const struct {
        // A pointer to the handler lets both edits run through the same loop; the name of the edit
        // is passed to it as an argument.
        void (SettingsPresenter::*exit)(const std::string&);
        const char* edit;
        const char* typed;
        const char* after;
    } cases[] = {{&SettingsPresenter::editOutWidthExit, "editOutWidth", "", "40"},
                 {&SettingsPresenter::editOutWidthExit, "editOutWidth", "0", "0"},
                 {&SettingsPresenter::editOutWidthExit, "editOutWidth", "999", "999"},
                 {&SettingsPresenter::editSumOutWidthExit, "editSumOutWidth", "", "32"},
                 {&SettingsPresenter::editSumOutWidthExit, "editSumOutWidth", "0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + "=" + c.typed);
        view->setText(c.edit, c.typed);
        (presenter.get()->*c.exit)(c.edit);
        EXPECT_EQ(view->text(c.edit), c.after);
    }
}

TEST(BarcodeTextTest, FourBytesInLowerCaseHexWithTwoDigitsAtLeast) {
    // The inputs are decimal: 50 becomes 0x32 and 40 becomes 0x28. Small values are padded, so 2
    // gives 0x02, and 171 gives 0xab with lower-case letters. The four parts are joined by commas
    // without spaces.
    const struct {
        std::array<std::int32_t, 4> params;
        const char* text;
    } cases[] = {{{2, 0, 50, 3}, "0x02,0x00,0x32,0x03"},
                 {{2, 1, 40, 2}, "0x02,0x01,0x28,0x02"},
                 {{255, 0, 0, 171}, "0xff,0x00,0x00,0xab"}};
    for (const auto& c : cases) EXPECT_EQ(SettingsPresenter::barcodeText(c.params), c.text);
}

}  // namespace
