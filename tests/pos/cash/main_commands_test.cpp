// The main form's commands and the cash-document starters against the scripted bridge peer.
#include <gtest/gtest.h>

#include "platform/Cp1250Literal.h"
#include "pos/data/TDM.h"
#include "pos/forms/TillMainPresenter.h"
#include "tests/pos/LinkFixture.h"
#include "tests/pos/cash/FakeCashDocumentsView.h"

using pos::forms::CashDocumentsPresenter;
using pos::forms::SalesScreenHooks;
using pos::forms::TillMainPresenter;
using pos::forms::TillMainView;

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxOwner;

using pos::data::TDM;

using namespace pos;

namespace {

// Records the calls in order. showNormal also changes what isShown reports, so a second call in
// the same test meets a window that is already open.
class FakeMainWindow final : public TillMainView {
  public:
    bool isShown() const override { return shown; }
    void showNormal() override {
        shown = true;
        calls.push_back("showNormal");
    }
    void activate() override { calls.push_back("activate"); }
    void close() override { calls.push_back("close"); }
    bool shown = false;
    std::vector<std::string> calls;
};

// Joins two real presenters: the main form's commands start the cash dialog through the cash
// presenter, and both share main and the hooks. The hooks write short words into one log, so a
// test can check what was called as well as the order.
class CommandsTest : public LinkTest {
  protected:
    CommandsTest() {
        main.settings.lan_repeat = 100;
        main.settings.lan_dc = 1000;
        hooks.openSalesScreen = [this] { log.push_back("open"); };
        hooks.salesScreenVisible = [this] { return salesVisible; };
        hooks.focusSalesSearch = [this] { log.push_back("search"); };
        hooks.saveLayout = [this] { log.push_back("layout"); };
    }
    // Gives only the titles, enough to tell which warning appeared and in what order.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& b : boxes.shown) out.push_back(b.title);
        return out;
    }

    FakeCashDocumentsView dialog;
    FakeMainWindow window;
    SalesScreenHooks hooks;
    CashDocumentsPresenter cash{main, dialog, hooks};
    // Declared last among the presenters because it takes the window, the cash presenter and the
    // hooks, which must exist by then.
    TillMainPresenter commands{main, window, cash, hooks};
    std::vector<std::string> log;
    bool salesVisible = false;
};

// The two starters have separate results because a status word can stop one of them and let the
// other through.
struct StatusCase {
    int word;
    int deposit, withdrawal;            // what the starters return
    std::vector<std::string> warnings;  // titles of the boxes a refusal shows
};

TEST_F(CommandsTest, StartersRefuseOnTheirStatusBits) {
    // Each word has the lowest bit set, and by itself that stops nothing. Adding 0x4000 stops the
    // deposit alone, 0x1000 and 0x0400 stop both with different warnings, and 0x2000 stops
    // neither.
    const std::vector<StatusCase> cases = {
        {0x0001, 1, 1, {}},           {0x4001, 0, 1, {"[MSG_23]"}}, {0x1001, 0, 0, {"[MSG_23]"}},
        {0x0401, 0, 0, {"[MSG_21]"}}, {0x2001, 1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        peer.state().statusWord = c.word;
        boxes.shown.clear();
        EXPECT_EQ(commands.open_cash_deposit(), c.deposit);
        // A started dialog must show no box, so the row's warnings are expected only when the
        // result is 0. For 0x4001 that means one box at the deposit and none at the withdrawal.
        EXPECT_EQ(titles(), c.deposit ? std::vector<std::string>{} : c.warnings);
        boxes.shown.clear();
        EXPECT_EQ(commands.open_cash_withdrawal(), c.withdrawal);
        EXPECT_EQ(titles(), c.withdrawal ? std::vector<std::string>{} : c.warnings);
    }
}

// With the peer gone no status word can be read, and a missing answer must count as a refusal, not
// as a word without blocking bits. Each starter shows its own box, the dialog is not opened and
// its flag stays 0.
TEST_F(CommandsTest, WithoutAStatusAnswerNoDocumentStarts) {
    peer.withdraw();
    EXPECT_EQ(commands.open_cash_deposit(), 0);
    EXPECT_EQ(commands.open_cash_withdrawal(), 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& box : boxes.shown) {
        EXPECT_EQ(box.text,
                  std::string(W1250("Nepodarilo sa zdetekovat pokladňu.\r\nDoklady nie je možno tlačiť.")));
        EXPECT_EQ(box.title, main.msg_table[17]);
        EXPECT_EQ(box.owner, BoxOwner::none);
    }
    EXPECT_EQ(dialog.modalShows, 0);
    EXPECT_EQ(main.cash_document_shown, 0);
}

// An open dialog is reported as success and raised, once for each call. Nothing is sent, so even
// the status query is skipped in this case.
TEST_F(CommandsTest, AnOpenDialogIsOnlyBroughtForward) {
    dialog.shown = true;
    EXPECT_EQ(commands.open_cash_deposit(), 1);
    EXPECT_EQ(commands.open_cash_withdrawal(), 1);
    EXPECT_EQ(dialog.broughtForward, 2);
    EXPECT_EQ(dialog.modalShows, 0);
    EXPECT_TRUE(sent().empty());
}

// The starter prepares the dialog, shows it modally and puts it back afterwards, so the prepared
// state can be seen only during the showing.
TEST_F(CommandsTest, TheDialogIsPreparedForItsModeWhileShown) {
    main.manager.auto_vklad = 25;
    // Holds a copy of the values for each showing, since the live ones have changed again by the
    // time the starter returns. The braces below fill the fields by position, so their order here
    // must match.
    struct Seen {
        int mode, height;
        double opening;
        bool remainingHidden, captionHidden, invoicesHidden, onTop, flag;
        std::string price;
    };
    std::vector<Seen> seen;
    // Called by the fake in place of the modal loop. It captures the locals by reference, which
    // holds because both showings happen inside this test.
    dialog.whileShown = [&] {
        seen.push_back({cash.mode, dialog.height, cash.opening_amount,
                        dialog.hidden.count("Label_zostavauhradit") > 0, dialog.hidden.count("Label6") > 0,
                        dialog.hidden.count("GB_faktury") > 0, dialog.stayOnTop,
                        main.cash_document_shown == 1, dialog.texts["Label_cena"]});
    };
    EXPECT_EQ(commands.open_cash_deposit(), 1);
    EXPECT_EQ(commands.open_cash_withdrawal(), 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mode, CashDocumentsPresenter::kDeposit);
    EXPECT_EQ(seen[0].price, main.msg_table[191]);
    // The configured 25 is offered for the deposit only. The withdrawal that follows must start
    // from 0 and not inherit it.
    EXPECT_EQ(seen[0].opening, 25);
    EXPECT_TRUE(seen[0].remainingHidden);
    EXPECT_EQ(seen[1].mode, CashDocumentsPresenter::kWithdrawal);
    EXPECT_EQ(seen[1].price, main.msg_table[193]);
    EXPECT_EQ(seen[1].opening, 0);
    // The label for the rest is hidden for the deposit above but must be visible again for the
    // withdrawal.
    EXPECT_FALSE(seen[1].remainingHidden);
    for (const auto& s : seen) {
        EXPECT_EQ(s.height, 350);
        EXPECT_TRUE(s.captionHidden && s.invoicesHidden && s.onTop && s.flag);
    }
    // After the showing the height is back at 400 and nothing is hidden any longer, but the
    // invoice group stays disabled and greyed.
    EXPECT_EQ(dialog.height, 400);
    EXPECT_TRUE(dialog.hidden.empty());
    EXPECT_EQ(dialog.disabled.count("GB_faktury"), 1u);
    EXPECT_EQ(dialog.inactive.count("GB_faktury"), 1u);
}

TEST_F(CommandsTest, TheSalesScreenOpensOnlyWithItsDatabases) {
    struct Case {
        std::uint8_t bde, ready;
        std::vector<std::string> titles;
        std::vector<std::string> log;
    };
    // Both flags must be 1 before the screen opens, and each missing one has its own title. In the
    // refused rows the log stays empty, so the hook was not called.
    const std::vector<Case> cases = {
        {0, 1, {"KV7100 BDE=0"}, {}},
        {1, 0, {"KV7100 BDE Error"}, {}},
        {1, 1, {}, {"open"}},
    };
    for (const auto& c : cases) {
        boxes.shown.clear();
        log.clear();
        main.manager.bde = c.bde;
        main.db_ready = c.ready;
        commands.pop_pokladnaClick();
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(log, c.log);
    }
    // The ready flag is still 1 from the last row, so only the switched-off setting can cause this
    // box.
    main.manager.bde = 0;
    commands.pop_pokladnaClick();
    EXPECT_EQ(boxes.shown.back().text,
              "Skontrolujte nastavenie v subore LM7100_cfg.ini\r\nNastavte v sekcii\r\n[CONFIG]\r\nBDE=1");
    EXPECT_EQ(boxes.shown.back().owner, BoxOwner::application);
}

// Follows a confirmed close from the question to the end: the layout is saved, the databases are
// disconnected and a line goes into the error file.
TEST_F(CommandsTest, ACloseAnsweredYesLogsSavesAndClosesOnce) {
    main.manager.err_file = 1;
    main.path_err = dir.file("fm_err.txt");
    main.settings.data_dir = dir.file("cennik/");
    main.manager.bde = 1;
    TDM dm(main);
    dm.DataModuleCreate();
    // Makes sure that the databases were opened, since the check for disconnected ones further
    // down would otherwise pass without proving anything.
    ASSERT_EQ(main.db_ready, 1);
    // A presenter of its own, because the fixture's one was built without a data module and so has
    // none to close.
    TillMainPresenter closing(main, window, cash, hooks, &dm);

    boxes.answers = {BoxAnswer::yes};
    EXPECT_TRUE(closing.FormCloseQuery());
    closing.FormClose();
    EXPECT_EQ(log, std::vector<std::string>{"layout"});
    EXPECT_FALSE(dm.database_sklad_connected || dm.database_predaj_connected);
    const std::string errors = ScratchDir::read(main.path_err);
    EXPECT_NE(errors.find(") To end by user \r\n"), std::string::npos) << errors;
    // One box over both calls: FormClose does not repeat the question that FormCloseQuery has
    // asked.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, main.msg_table[137]);
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[138]);
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::yesNo);
    // The default is No, so pressing Enter by accident does not end the program.
    EXPECT_EQ(boxes.shown[0].defaultButton, BoxAnswer::no);
}

// No answer is queued, so the question does not end in Yes and the close is refused. The operator
// is led back to selling: a hidden sales screen is opened, a visible one gets the focus in its
// search field.
TEST_F(CommandsTest, ACloseAnsweredNoBringsTheSalesScreenUp) {
    EXPECT_FALSE(commands.FormCloseQuery());
    salesVisible = true;
    EXPECT_FALSE(commands.FormCloseQuery());
    EXPECT_EQ(log, (std::vector<std::string>{"open", "search"}));
    // The menu command asks the window to close and does nothing else, which leaves the question
    // to the window's own closing.
    commands.Ukonenieaplikcie1Click();
    EXPECT_EQ(window.calls, std::vector<std::string>{"close"});
}

TEST_F(CommandsTest, TrayDoubleClickAndReconnection) {
    // The first double click shows the hidden window. The fake then reports itself as shown, so
    // the second one only activates it.
    commands.TrayLM5100DblClick();
    commands.TrayLM5100DblClick();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"showNormal", "activate"}));

    commands.Spusteniecasovaca1Click();
    // The icon runs opposite to the ready flag: "0" with the device connected and "1" without it.
    // The second attempt must take back the ready state of the first.
    EXPECT_EQ(view.last("tray icon"), "0");
    EXPECT_EQ(main.device_ready, 1);
    peer.withdraw();
    boxes.shown.clear();
    commands.Spusteniecasovaca1Click();
    EXPECT_EQ(view.last("tray icon"), "1");
    EXPECT_EQ(main.device_ready, 0);
}

}  // namespace
