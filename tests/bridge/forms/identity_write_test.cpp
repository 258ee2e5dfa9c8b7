// The E-Kasa card's device actions against the simulated PPEKK: the identity write with its header
// file, the refresh, and the exception-mode switch on the dialog's task slot.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "bridge/config/FileConfigStorage.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/identity/IdentityHeader.h"
#include "bridge/model/DeviceLock.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/forms/IdentityCardFixture.h"

using zelvo::identity::identityHeaderText;

namespace {

using namespace identity_card_test;
using namespace std::chrono_literals;
using test_support::BoxCall;
using test_support::readFile;
using zelvo::forms::ErrorUi;
using zelvo::forms::TaskSlot;

// The first three codes are the ones identityCommands picks out of the simulated device's command
// list. A write that goes through is expected to send them in the order 0xA3, 0xA1, 0xBD.
constexpr unsigned char kSetAuth = 0xA3;
constexpr unsigned char kSetIdent = 0xA1;
constexpr unsigned char kSetParameter = 0xBD;
constexpr unsigned char kSetException = 0xA4;

// A CR LF text as memo lines.
std::vector<std::u16string> lines(const std::string& windows1250) {
    // Decoding comes before splitting, so the entries compare directly with the UTF-16 lines held
    // by a memo.
    const std::u16string text = platform::codec::windows1250ToUtf16(windows1250);
    std::vector<std::u16string> out;
    // A CR LF at the very end adds no empty last entry, because start then equals the size and the
    // loop stops. An empty line between two breaks is kept, and an empty text gives an empty list.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find(u"\r\n", start);
        // For a last line without a break `end` is npos, so the count is far larger than the text
        // and substr cuts it to what remains.
        out.push_back(text.substr(start, end - start));
        start = end == std::u16string::npos ? text.size() : end + 2;
    }
    return out;
}

// The second of the two boxes after files that fail verification. It stays the same whatever the
// reason in the first box was.
const std::string kNotWritten = W1250("Autentifikačné neboli správne naplnené").str();

// Starts each test from a state in which a write leaves visible traces: "OLD" as the header both
// in the settings and on disk, the saved label hidden and the focus on the write button.
// expectUnwritten compares against exactly this state, so a change to SetUp has to be matched
// there.
class WriteTest : public CardTest {
  protected:
    void SetUp() override {
        CardTest::SetUp();
        // Boxes raised through ErrorUi land in `errors`, apart from the presenter's own in
        // `boxes`, so a test can tell which of the two ways a message took.
        ErrorUi::setOwner(&errors);
        // The pause is recorded instead of slept, which keeps the tests fast and lets them check
        // its length.
        model->authPause = [this](std::chrono::milliseconds d) { pauses.push_back(d.count()); };
        storage =
            std::make_shared<zelvo::config::FileConfigStorage>(file("exe") + "/config.ini", file("exe"));
        // The settings and the fixture share one storage object, so headerFile() names the same
        // file that the write replaces.
        model->settings().storage = storage;
        model->settings().identHeader = "OLD";
        test_support::writeFile(headerFile(), "OLD");
        view->setVisible("labelSaved", false);
        view->setLines("memoHead", {u"Stará hlavička"});
        view->setFocus("btnWriteImport");
    }
    void TearDown() override {
        model->settings().storage.reset();
        // `errors` is a member of this fixture and is destroyed with it, so ErrorUi must not keep
        // its address beyond the test.
        ErrorUi::setOwner(nullptr);
        CardTest::TearDown();
    }
    std::string headerFile() const { return storage->textBlockPath("identHeader"); }
    // The codes of the identity commands the PPEKK received from the `from`th command on, in order.
    std::vector<unsigned char> identityCommands(std::size_t from = 0) const {
        // Other commands the write may cause are left out, so a test can compare the whole list. A
        // `from` at or past the end gives an empty list.
        std::vector<unsigned char> codes;
        const auto commands = sim.commands();
        for (std::size_t i = from; i < commands.size(); ++i) {
            const unsigned char code = commands[i].code;
            if (code == kSetAuth || code == kSetIdent || code == kSetParameter) codes.push_back(code);
        }
        return codes;
    }
    std::string lastField(unsigned char code) const {
        // Each match overwrites the one before, so the latest command with this code wins. "none"
        // comes back when no such command carried a field.
        std::string field = "none";
        for (const auto& c : sim.commands())
            if (c.code == code && !c.fields.empty()) field = c.fields.back();
        return field;
    }
    void expectUnwritten() {
        // Memory and disk are checked separately, because a write stores the header in both.
        EXPECT_EQ(model->settings().identHeader, "OLD");
        EXPECT_EQ(readFile(headerFile()), "OLD");
        EXPECT_FALSE(view->visible("labelSaved"));
        EXPECT_FALSE(view->timerEnabled("timerImg"));
        EXPECT_TRUE(view->enabled("btnWriteImport"));
        // The focus is expected to be gone even though nothing was written: the click takes it off
        // the button before the write can fail. The save guard is the exception, and its test
        // checks the focus itself.
        EXPECT_EQ(view->focused, "");
    }
    // Serves the user-interface thread until `done` holds; false when it never does.
    static bool serveUntil(const std::function<bool()>& done) {
        // The limit turns a task that never ends into a failed expectation instead of a hanging
        // test run.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // The test runs on the user-interface thread, so what a finished task posts back to it
            // is delivered only while events are processed here.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    bool idle() {
        return serveUntil([this] { return !presenter->slotBusy(TaskSlot::Task); });
    }

    // Receives the ErrorUi boxes between SetUp and TearDown.
    test_support::RecordingBoxes errors;
    std::shared_ptr<zelvo::config::FileConfigStorage> storage;
    std::vector<long long> pauses;
};

TEST_F(WriteTest, AWriteSendsTheIdentityAndStoresItsHeaderAtOnce) {
    struct Case {
        const char* name;
        std::string identification;
        std::string payerValue;  // the device's VAT parameter: 0 for a payer
    };
    const Case cases[] = {{"payer", standardPayerXml(), "0"}, {"non-payer", portableNonPayerXml(), "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The simulated device keeps its commands across the cases, so each case looks only at
        // those after this mark.
        const std::size_t mark = sim.commands().size();
        writeFiles("winter.p12", c.identification);
        // The expected header is worked out from the same two files without the presenter, so it
        // does not depend on what the click stored.
        const auto identity = zelvo::identity::Auth(authPath, idPath, kPassword).identityData();
        const std::string header = identityHeaderText(*identity);
        // Were the new header equal to the old one, the checks below would pass without any write.
        ASSERT_NE(header, "OLD");
        view->setVisible("labelSaved", false);
        view->setFocus("btnWriteImport");
        view->setText("editCertPass", kPassword);  // the previous case's fill put the stored one there
        view->setLines("memoHead", {u"Stará hlavička"});

        card().btnWriteImportClick();

        EXPECT_EQ(identityCommands(mark), (std::vector<unsigned char>{kSetAuth, kSetIdent, kSetParameter}));
        EXPECT_EQ(lastField(kSetParameter), c.payerValue);
        // The pause went to the recorder set in SetUp, so this checks the 500 ms without waiting
        // for them.
        EXPECT_EQ(pauses.back(), 500);
        EXPECT_EQ(model->settings().identHeader, header);
        EXPECT_EQ(readFile(headerFile()), header);
        EXPECT_FALSE(std::filesystem::exists(file("exe") + "/config.ini"));  // only the header's file
        EXPECT_TRUE(boxes.calls.empty());
        EXPECT_TRUE(errors.calls.empty());
        EXPECT_TRUE(view->visible("labelSaved"));
        EXPECT_TRUE(view->timerEnabled("timerImg"));
        EXPECT_TRUE(view->enabled("btnWriteImport"));
        EXPECT_EQ(view->focused, "");
        // The write does not touch the header memo. It keeps the old text until the card is filled
        // again below.
        EXPECT_EQ(memo("memoHead"), std::vector<std::u16string>{u"Stará hlavička"});
        // The timer is run by hand here; its tick takes the saved label away.
        presenter->timerImgTimer();
        EXPECT_FALSE(view->visible("labelSaved"));
        // The next fill of the card shows the header written.
        presenter->loadIdCard(false);
        EXPECT_EQ(memo("memoHead"), lines(header));
    }
}

TEST_F(WriteTest, FilesThatDoNotVerifyShowTheirReasonThenTheFixedBox) {
    struct Case {
        const char* name;
        std::string authPath, idPath, password;
        std::string reason;
    };
    std::string wrongPassword;
    // verifyIdentity puts its reason into the string passed to it. Taking the expected text from
    // there keeps the test free of the exact wording for a wrong password.
    ASSERT_FALSE(zelvo::identity::Auth(authPath, idPath, "zle").verifyIdentity(wrongPassword));
    const Case cases[] = {
        {"both paths empty", "", "", kPassword, "Fill in path to auth and id data"},
        {"wrong password", authPath, idPath, "zle", wrongPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        view->setText("editAuthPath", c.authPath);
        view->setText("editIdPath", c.idPath);
        view->setText("editCertPass", c.password);
        view->setFocus("btnWriteImport");
        card().btnWriteImportClick();
        // The order counts: the specific reason first, then the fixed text. Both come through the
        // presenter's boxes, and ErrorUi shows nothing.
        EXPECT_EQ(boxes.calls,
                  (std::vector<BoxCall>{{"message", "", c.reason}, {"message", "", kNotWritten}}));
        EXPECT_TRUE(sim.commands().empty());
        EXPECT_TRUE(errors.calls.empty());
        expectUnwritten();
    }
}

TEST_F(WriteTest, ARefusedIdentityCommandShowsOneErrorBoxAndKeepsTheHeader) {
    // The refusal hits the first of the three identity commands, so the list below holding only
    // that one shows that the sequence stops there.
    sim.refuse(kSetAuth, 0x31);
    card().btnWriteImportClick();
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].kind, "error");
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(identityCommands(), std::vector<unsigned char>{kSetAuth});
    expectUnwritten();
}

TEST_F(WriteTest, ABillHoldingTheDeviceGivesTheBusyErrorAndSendsNothing) {
    // The click runs inside the callback, while the bill still has the device. Unlike the
    // exception switch further down, the write does not wait for it.
    model_test::whileABillHoldsTheDevice(*model, [this] { card().btnWriteImportClick(); });
    ASSERT_EQ(errors.calls.size(), 1u);
    // The expected text is made from the exception itself, so a new wording needs no change here.
    EXPECT_EQ(errors.calls[0].text,
              ErrorUi::exceptionText(std::make_exception_ptr(zelvo::model::DeviceBusyError())));
    EXPECT_TRUE(sim.commands().empty());
    expectUnwritten();
}

TEST_F(WriteTest, AHeaderFileThatCannotBeReplacedIsLoggedAndShown) {
    std::filesystem::remove(headerFile());
    std::filesystem::create_directory(headerFile());  // a folder in the file's place refuses the rename
    card().btnWriteImportClick();
    const std::string text = W1250("Hlavičku identity sa nepodarilo uložiť").str();
    EXPECT_EQ(errors.calls, (std::vector<BoxCall>{{"error", ErrorUi::kTitle, text}}));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().first, -999);
    EXPECT_EQ(log.lines().back().second, text);
    // The device holds the new identity, and the next settings save stores its header.
    EXPECT_NE(model->settings().identHeader, "OLD");
    EXPECT_FALSE(view->visible("labelSaved"));
    EXPECT_TRUE(view->enabled("btnWriteImport"));
}

TEST_F(WriteTest, WithoutAModelOnlyTheNotInitialisedBoxShows) {
    presenter->setModel(nullptr);
    // The path leads to no file, yet no box about files appears: the missing model is noticed
    // before the files are looked at.
    view->setText("editAuthPath", file("missing-auth.xml"));
    card().btnWriteImportClick();
    EXPECT_EQ(boxes.calls,
              (std::vector<BoxCall>{{"message", "", W1250("Aplikácia nie je inicializovaná").str()}}));
    EXPECT_TRUE(sim.commands().empty());
    // The fixture still owns the model and only the presenter has let go of it, so its settings
    // can be read here.
    expectUnwritten();
}

TEST_F(WriteTest, TheSaveGuardStopsWriteAndRefreshBeforeAnything) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // The task keeps the Save slot busy until the promise is fulfilled. The five-second limit lets
    // its thread end even if the test stops early.
    ASSERT_TRUE(presenter->startTask(TaskSlot::Save, "", {}, [released] { released.wait_for(5s); }, {}));
    card().btnWriteImportClick();
    card().btnRefreshAuthClick();
    release.set_value();
    const BoxCall wait{"message", "", "Please wait until saving is finished"};
    EXPECT_EQ(boxes.calls, (std::vector<BoxCall>{wait, wait}));
    EXPECT_TRUE(sim.commands().empty());
    // Focus and memo are untouched, so the guard comes before the steps that clear them in an
    // ordinary click.
    EXPECT_EQ(view->focused, "btnWriteImport");
    EXPECT_EQ(memo("memoHead"), std::vector<std::u16string>{u"Stará hlavička"});
    // The released task still has to report back before its slot is free, and that needs events to
    // be served.
    EXPECT_TRUE(serveUntil([this] { return !presenter->slotBusy(TaskSlot::Save); }));
}

TEST_F(WriteTest, RefreshEmptiesTheMemosWithAModelAndClearsTheFocusEither) {
    card().btnRefreshAuthClick();
    EXPECT_EQ(memo("memoAuth"), std::vector<std::u16string>{u"Auth failed to load"});
    EXPECT_EQ(view->focused, "");
    // Without a model the refresh leaves the memo's text alone but still takes the focus away.
    presenter->setModel(nullptr);
    view->setLines("memoHead", {u"header"});
    view->setFocus("btnRefreshAuth");
    card().btnRefreshAuthClick();
    EXPECT_EQ(memo("memoHead"), std::vector<std::u16string>{u"header"});
    EXPECT_EQ(view->focused, "");
    EXPECT_TRUE(boxes.calls.empty());
}

// ---- the exception-mode switch ----

class SwitchTest : public WriteTest {
  protected:
    // The operator turns the switch to `on`.
    void click(bool on) {
        // The box is set first because a real switch has already changed when its click handler
        // runs.
        view->setChecked("swException", on);
        presenter->swExceptionClick();
    }
    // The exception-mode commands the PPEKK received from the `from`th command on.
    std::size_t switchCommands(std::size_t from = 0) const {
        const auto commands = sim.commands();
        // `from` must not exceed the number of commands, since the iterator would otherwise start
        // beyond the end. A mark taken earlier from the size meets this.
        return static_cast<std::size_t>(std::count_if(commands.begin() + static_cast<std::ptrdiff_t>(from),
                                                      commands.end(),
                                                      [](const auto& c) { return c.code == kSetException; }));
    }
};

TEST_F(SwitchTest, AnAcceptedChangeRunsDisabledThenEnablesTheSwitchInItsNewState) {
    std::promise<void> answer;
    auto answered = answer.get_future().share();
    // Holding back the answer to this one command freezes the change halfway, so the disabled
    // switch and the busy slot can be observed before it completes.
    sim.onCommand([answered](const ppekk::ReceivedCommand& c) {
        if (c.code == kSetException) answered.wait_for(5s);
    });
    click(true);
    EXPECT_FALSE(view->enabled("swException"));
    EXPECT_TRUE(presenter->slotBusy(TaskSlot::Task));
    EXPECT_EQ(progress.calls, std::vector<std::string>{"animate Setting Exception"});
    answer.set_value();
    ASSERT_TRUE(idle());
    EXPECT_EQ(switchCommands(), 1u);
    // The last byte of the command's last field carries the new state, here 1 for on.
    EXPECT_EQ(lastField(kSetException).back(), '\x01');
    EXPECT_TRUE(view->checked("swException"));
    EXPECT_TRUE(view->enabled("swException"));
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"animate Setting Exception", "stop"}));
    EXPECT_TRUE(errors.calls.empty());
    EXPECT_TRUE(boxes.calls.empty());
    // The handler leaves the stored setting to the next save.
    EXPECT_FALSE(model->settings().exception);
}

TEST_F(SwitchTest, AFailedChangeShowsOneErrorBoxAndPutsTheSwitchBack) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // A refused command has still reached the device and counts as 1. Without a model nothing
        // goes out, so the count is 0.
        std::size_t sent;
    };
    const Case cases[] = {
        {"refused by the PPEKK", [this] { sim.refuse(kSetException, 0x31); }, 1},
        {"no model", [this] { presenter->setModel(nullptr); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t mark = sim.commands().size();
        // The faults and the model are restored before c.arrange(), which then sets up only its
        // own failure and not the previous case's as well.
        sim.clearFaults();
        presenter->setModel(model.get());
        errors.calls.clear();
        c.arrange();
        click(true);
        ASSERT_TRUE(idle());
        EXPECT_EQ(errors.calls.size(), 1u);
        EXPECT_EQ(switchCommands(mark), c.sent);
        // click() had checked the switch, so finding it unchecked shows that the failure put it
        // back.
        EXPECT_FALSE(view->checked("swException"));
        EXPECT_TRUE(view->enabled("swException"));
        EXPECT_EQ(progress.calls.back(), "stop");
    }
    // The next click is handled as any other.
    presenter->setModel(model.get());
    sim.clearFaults();
    errors.calls.clear();
    click(true);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(errors.calls.empty());
    EXPECT_TRUE(view->checked("swException"));
}

TEST_F(SwitchTest, AClickWhileTheSlotIsBusyIsRefusedAndTheSwitchPutBack) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // This occupies the very slot the switch needs, where the guard test above used the Save slot.
    // The refusal text is the same.
    ASSERT_TRUE(presenter->startTask(TaskSlot::Task, "", {}, [released] { released.wait_for(5s); }, {}));
    click(true);
    EXPECT_EQ(boxes.calls, (std::vector<BoxCall>{{"message", "", "Please wait until saving is finished"}}));
    EXPECT_FALSE(view->checked("swException"));
    EXPECT_TRUE(view->enabled("swException"));
    release.set_value();
    ASSERT_TRUE(idle());
    // Checked after the slot is free, so the refused click was dropped and not queued for later.
    EXPECT_EQ(switchCommands(), 0u);
    click(true);
    ASSERT_TRUE(idle());
    EXPECT_EQ(switchCommands(), 1u);
    EXPECT_TRUE(view->checked("swException"));
}

TEST_F(SwitchTest, AClickWhileABillHoldsTheDeviceWaitsForTheBillThenSends) {
    model_test::whileABillHoldsTheDevice(*model, [this] {
        click(true);
        // Within the link's read time-out it waits rather than failing as busy.
        const auto until = std::chrono::steady_clock::now() + 300ms;
        // The wait ends early if the task gives up and otherwise after 300 ms. The checks that
        // follow tell the two apart, so the result is not needed.
        serveUntil([this, until] {
            return !presenter->slotBusy(TaskSlot::Task) || std::chrono::steady_clock::now() > until;
        });
        EXPECT_TRUE(presenter->slotBusy(TaskSlot::Task));
        EXPECT_FALSE(view->enabled("swException"));
        EXPECT_EQ(switchCommands(), 0u);
    });
    // Only now has the callback returned and the bill let go of the device, so the waiting task
    // can finish.
    ASSERT_TRUE(idle());
    EXPECT_EQ(switchCommands(), 1u);
    EXPECT_TRUE(view->checked("swException"));
    EXPECT_TRUE(view->enabled("swException"));
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(SwitchTest, AFillWithTheStoredModeOnSendsNothing) {
    // With the stored mode on, the fill has to check the switch. The empty command list shows that
    // doing so does not count as a click.
    model->settings().exception = true;
    presenter->loadIdCard(false);
    model->settings().exception = false;
    EXPECT_TRUE(view->checked("swException"));
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
