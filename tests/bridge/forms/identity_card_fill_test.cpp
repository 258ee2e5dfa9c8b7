// The E-Kasa card's fill at each showing of the settings dialog: the stored eKasa settings, the
// certificate password and the stored identity header, with the payer flag from qorvcfg.ini or the CHDU.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "bridge/config/FileConfigStorage.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/forms/IdentityCardFixture.h"

using zelvo::device::QorvConfig;

namespace {

using namespace identity_card_test;

// Put into memoHead before each fill. Cases with no stored header expect to find it still there,
// since an empty header leaves the memo as it was.
const std::vector<std::u16string> kEarlierHeader = {u"Predajňa pred", u"IČO: 1"};

class CardFillTest : public CardTest {};

TEST_F(CardFillTest, TheFillShowsTheStoredSettingsAndThePayerFlagItIsGiven) {
    // The eKasa settings as a fresh config.ini gives them.
    zelvo::config::Configuration fresh;
    fresh.storage = std::make_shared<zelvo::config::FileConfigStorage>(file("fresh.ini"), file("exe"));
    // load() answers false here, yet fresh then holds the defaults that the cases expect, such as
    // time-out 2000 and password "ekasa123".
    EXPECT_FALSE(fresh.load());
    // The cases that expect kEarlierHeader rest on this: with a default header the fill would
    // replace the memo's lines.
    ASSERT_TRUE(fresh.identHeader.empty());

    const std::string payerHeader = W1250("Firma s.r.o.\r\nIČ DPH: SK2020123456\r\n").str();
    const std::string nonPayerHeader = W1250("Firma s.r.o.\r\nNeplatiteľ DPH\r\n").str();
    const std::vector<std::u16string> payerLines = {u"Firma s.r.o.", u"IČ DPH: SK2020123456"};
    const std::vector<std::u16string> nonPayerLines = {u"Firma s.r.o.", u"Neplatiteľ DPH"};

    // arrange changes the default settings, storedPayer and connected choose where the payer flag
    // comes from, and the remaining fields are what the card should show.
    struct Case {
        const char* name;
        std::function<void(zelvo::config::Configuration&)> arrange;
        bool storedPayer;  // qorvcfg.ini's flag
        bool connected;    // the flag comes from the CHDU, which says "not a payer"
        bool exception, offline;
        std::string timeout, password;
        std::vector<std::u16string> head;
        bool payer;
    };
    // The time-out is shown as stored, zero and negative numbers included. The payer switch
    // follows the flag and not the header's wording: a header with a tax number and the flag off
    // gives false, and "Neplatiteľ DPH" with the flag on gives true.
    const Case cases[] = {
        {"defaults", [](auto&) {}, true, false, false, false, "2000", "ekasa123", kEarlierHeader, true},
        {"time-out 0", [](auto& c) { c.responseTimeout = 0; }, true, false, false, false, "0", "ekasa123",
         kEarlierHeader, true},
        {"time-out -1", [](auto& c) { c.responseTimeout = -1; }, true, false, false, false, "-1", "ekasa123",
         kEarlierHeader, true},
        {"lowest time-out", [](auto& c) { c.responseTimeout = INT_MIN; }, true, false, false, false,
         "-2147483648", "ekasa123", kEarlierHeader, true},
        {"switches on, own password",
         [](auto& c) {
             c.exception = true;
             c.offlineMessage = true;
             c.password = W1250("tajné").str();
         },
         true, false, true, true, "2000", W1250("tajné").str(), kEarlierHeader, true},
        {"multi-line header", [&](auto& c) { c.identHeader = payerHeader; }, true, false, false, false,
         "2000", "ekasa123", payerLines, true},
        {"one line without a break",
         [](auto& c) { c.identHeader = "Firma"; },
         true,
         false,
         false,
         false,
         "2000",
         "ekasa123",
         {u"Firma"},
         true},
        {"a payer's header, flag off", [&](auto& c) { c.identHeader = payerHeader; }, false, false, false,
         false, "2000", "ekasa123", payerLines, false},
        {"a non-payer's header, flag on", [&](auto& c) { c.identHeader = nonPayerHeader; }, true, false,
         false, false, "2000", "ekasa123", nonPayerLines, true},
        {"a payer's header, the CHDU says no", [&](auto& c) { c.identHeader = payerHeader; }, true, true,
         false, false, "2000", "ekasa123", payerLines, false},
    };
    // The simulator's answer for the one connected case, where it must win over the stored flag:
    // storedPayer is true there and the switch is expected off.
    sim.variable("151", "151;1;1;1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& config = model->settings();
        // The cases share one model, so the five settings go back to their defaults before arrange
        // changes any of them.
        config.exception = fresh.exception;
        config.responseTimeout = fresh.responseTimeout;
        config.offlineMessage = fresh.offlineMessage;
        config.password = fresh.password;
        config.identHeader = fresh.identHeader;
        c.arrange(config);
        qorv().payer = c.storedPayer;
        // Every control starts the other way round from what the fill should show.
        view->setChecked("swPayer", !c.payer);
        view->setChecked("swException", !c.exception);
        view->setChecked("swOfflineMsgs", !c.offline);
        // 77 is no case's time-out, so a fill that skips the field is noticed.
        view->setText("editHttpResTime", "77");
        view->setText("editCertPass", "");
        view->setLines("memoHead", kEarlierHeader);
        view->setVisible("labelPayerLoad", c.connected);
        // The simulator keeps its commands across cases; the count taken here lets the check below
        // look at this fill's commands alone.
        const std::size_t sent = sim.commands().size();

        presenter->loadIdCard(c.connected);

        EXPECT_EQ(view->checked("swPayer"), c.payer);
        // The label is shown when the flag was not read from the device; it was set the opposite
        // way before the fill.
        EXPECT_EQ(view->visible("labelPayerLoad"), !c.connected);
        EXPECT_EQ(view->checked("swException"), c.exception);
        EXPECT_EQ(view->text("editHttpResTime"), c.timeout);
        EXPECT_EQ(view->checked("swOfflineMsgs"), c.offline);
        EXPECT_EQ(view->text("editCertPass"), c.password);
        EXPECT_EQ(memo("memoHead"), c.head);
        // The fill leaves the report memo with its initial line; a report appears there after an
        // import.
        EXPECT_EQ(memo("memoAuth"), std::vector<std::u16string>{u"Vyčítané údaje"});
        // Nothing but the payer read reaches the PPEKK, and no task starts.
        const auto commands = sim.commands();
        for (std::size_t i = sent; i < commands.size(); ++i) EXPECT_EQ(commands[i].code, 0x92);
        EXPECT_FALSE(presenter->slotBusy(zelvo::forms::TaskSlot::Task));
        EXPECT_TRUE(boxes.calls.empty());
    }
}

}  // namespace
