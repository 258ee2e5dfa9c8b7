// The settings dialog's first fill of its cards: the stored settings on the user-interface thread, the
// loader thread's device reads with their fallbacks, the panel held until the loader ends.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/bridge/forms/SettingsSimFixture.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"

using zelvo::device::QorvConfig;

namespace Lang = zelvo::core::Lang;

namespace {

using config_test::ConfigSimTest;
using zelvo::forms::SettingsPresenter;
using zelvo::forms::TaskSlot;
using ListRow = test_support::FakeSettingsView::Row;

// The expected state labels go through W1250 because they are compared byte for byte with the
// label's text, accented letters included.
std::string fromIni() { return W1250("Načítané z ini súboru"); }
std::string fromChdu() { return W1250("Načítané z CHDU"); }

// Gives the device and the stored settings different values, so the content of a control tells
// which source filled it. SetUp() does not show the dialog: each test first changes settings or
// adds faults, then calls showLoaded() and reads the cards back through rates() and tenders().
class LoaderTest : public ConfigSimTest {
  protected:
    void SetUp() override {
        ConfigSimTest::SetUp();
        // The device's values differ from the stored ones everywhere.
        for (const char* rate : {"121;21", "122;11", "123;3", "124;2", "125;1"})
            sim.variable(std::string(rate, 3), rate);
        sim.variable("151", "151;1;1;1");  // field 3 set: not a VAT payer
        // The opposite of the device's answer, so a switch that ends up off can only have followed
        // the device.
        qorv().payer = true;
        // Named as the other tests of this program expect them: the device client keeps what it read.
        for (int i = 1; i <= 8; ++i) {
            const std::string code = "E7" + std::to_string(i);
            sim.variable(code, code + ";Platidlo " + std::to_string(i));
        }
        // The index starts at 0 and the names at 1, to match the controls editPlat1 to editPlat8
        // and the list from names().
        for (std::size_t i = 0; i < 8; ++i) model->settings().tenders[i] = "Stored " + std::to_string(i + 1);
    }
    std::vector<std::string> rates() const {
        std::vector<std::string> out;
        for (int i = 1; i <= 5; ++i) out.push_back(view->text("editDph" + std::to_string(i)));
        return out;
    }
    std::vector<std::string> tenders() const {
        std::vector<std::string> out;
        for (int i = 1; i <= 8; ++i) out.push_back(view->text("editPlat" + std::to_string(i)));
        return out;
    }
    std::vector<std::string> names(const char* prefix) const {
        std::vector<std::string> out;
        for (int i = 1; i <= 8; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }
};

TEST_F(LoaderTest, EachCardTakesTheDeviceOrTheStoredValuesOnItsOwn) {
    const std::vector<std::string> deviceRates{"21", "11", "3", "2", "1"};
    const std::vector<std::string> storedRates{"23", "19", "5", "0", "0"};
    struct Case {
        const char* name;
        // Runs after the fresh SetUp() and before the dialog is shown, so the loader meets the
        // fault on its first read.
        std::function<void()> prepare;
        bool ratesFromDevice;
        bool payerFromDevice;
        bool tendersFromDevice;
    };
    const Case cases[] = {
        {"the device answers", [] {}, true, true, true},
        {"no device", [this] { disconnect(); }, false, false, false},
        {"the VAT read refused", [this] { sim.refuseVariable("123", 0x10); }, false, true, true},
        {"the payer read refused", [this] { sim.refuseVariable("151", 0x10); }, true, false, true},
        {"no model yet", [this] { presenter->setModel(nullptr); }, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fixture of its own, since a dialog fills all its cards only at its first
        // showing. The calls stay paired: the framework's SetUp() came before the loop, and its
        // TearDown() follows the last row.
        TearDown();
        SetUp();
        sim.clearFaults();
        // Emptied here so that the comparison below sees the progress calls of this row alone.
        progress.calls.clear();
        c.prepare();
        showLoaded();
        // The five rates stand or fall together: with only variable 123 refused, the card shows
        // 23, 19, 5, 0, 0 and not a mix with the device's 21 and 11. The payer flag and the
        // tenders still come from the device in that row.
        EXPECT_EQ(rates(), c.ratesFromDevice ? deviceRates : storedRates);
        EXPECT_EQ(view->text("labelVatState"), c.ratesFromDevice ? fromChdu() : fromIni());
        // The device says "not a payer" and the settings say "payer", so the switch is on exactly
        // when the stored value was used. The label next to it appears in the same cases.
        EXPECT_EQ(view->checked("swPayer"), !c.payerFromDevice);
        EXPECT_EQ(view->visible("labelPayerLoad"), !c.payerFromDevice);
        EXPECT_EQ(tenders(), c.tendersFromDevice ? names("Platidlo ") : names("Stored "));
        EXPECT_EQ(view->text("labelTenderState"), c.tendersFromDevice ? fromChdu() : fromIni());
        // Holds in every row: a failed read must not leave the panel locked or the progress
        // display running.
        EXPECT_TRUE(view->enabled("panelConfig"));
        EXPECT_EQ(progress.calls,
                  (std::vector<std::string>{"animate " + Lang::tr("loadingConfig", "Loading configuration"),
                                            "stop"}));
        // Falling back to stored values is silent, even with no device at all.
        EXPECT_TRUE(errors.calls.empty());
    }
}

TEST_F(LoaderTest, ABillHoldingTheDeviceLeavesTheStoredValues) {
    qorv().readTimeout = 30;  // how long the loader waits for the device
    whileABillHoldsTheDevice([this] { showLoaded(); });
    EXPECT_EQ(view->text("labelVatState"), fromIni());
    EXPECT_TRUE(view->visible("labelPayerLoad"));
    EXPECT_EQ(tenders(), names("Stored "));
    // The loader gives up while waiting for the device, before any command goes out.
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(LoaderTest, ThePanelWaitsForTheLoaderAlsoWhenAStepFails) {
    // Makes writing the first rate fail, which breaks the VAT step at its start.
    view->failingTexts = {"editDph1"};
    view->showModal();
    // Checked before taskIdle() lets the loader finish: showModal() comes back with the panel
    // locked and the Task slot taken.
    EXPECT_FALSE(view->enabled("panelConfig"));
    EXPECT_TRUE(presenter->slotBusy(TaskSlot::Task));
    ASSERT_TRUE(taskIdle());
    EXPECT_TRUE(view->enabled("panelConfig"));
    EXPECT_EQ(view->text("labelVatState"), "");  // the failed step's controls keep what they held
    EXPECT_EQ(tenders(), names("Platidlo "));    // the later steps still ran
    EXPECT_FALSE(view->visible("labelPayerLoad"));
    // The progress display is stopped although a step failed.
    EXPECT_EQ(progress.calls.back(), "stop");
}

TEST_F(LoaderTest, TheIdentityCardTakesTheEKasaSettings) {
    auto& c = model->settings();
    c.exception = true;
    // Negative on purpose: this time-out is shown with its sign, unlike the connection and mail
    // time-outs, which are shown unsigned.
    c.responseTimeout = -5;
    c.offlineMessage = true;
    c.password = "heslo";
    c.identHeader = "Firma s.r.o.\nIco 1";
    // Old content in the memo shows that the header replaces the lines and is not added to them.
    // The line break in the stored header gives two memo lines.
    view->setLines("memoHead", {u"old header"});
    showLoaded();
    EXPECT_TRUE(view->checked("swException"));
    EXPECT_EQ(view->text("editHttpResTime"), "-5");
    EXPECT_TRUE(view->checked("swOfflineMsgs"));
    EXPECT_EQ(view->text("editCertPass"), "heslo");
    EXPECT_EQ(view->lines("memoHead"), (std::vector<std::u16string>{u"Firma s.r.o.", u"Ico 1"}));
    EXPECT_FALSE(presenter->slotBusy(TaskSlot::Task));  // the switch set from code started nothing
    EXPECT_TRUE(errors.calls.empty());
    // An empty identity header leaves the memo.
    TearDown();
    SetUp();
    // The settings are fetched from the model again, because the reference c was taken before
    // TearDown() and belongs to the fixture of the first half.
    model->settings().identHeader.clear();
    view->setLines("memoHead", {u"old header"});
    showLoaded();
    EXPECT_EQ(view->lines("memoHead"), std::vector<std::u16string>{u"old header"});
}

TEST_F(LoaderTest, TheSecondShowingRefillsTheIdentityCardAlone) {
    showLoaded();
    // Marks where the first showing's commands end; what follows this position was sent by the
    // second showing.
    const auto sent = sim.commands().size();
    // These three stand for edits made by hand on other cards, which showing the dialog again must
    // not overwrite.
    view->setText("editDph1", "77");
    view->setText("editTcpIp", "edited:1");
    view->setText("editPlat3", "Mine");
    model->settings().identHeader = "New header";
    // Both controls are set against the device's answer, "not a payer", so their change back
    // proves that the flag was read again.
    view->setChecked("swPayer", true);
    view->setVisible("labelPayerLoad", true);
    model->settings().responseTimeout = 0;
    view->close();
    view->showModal();
    ASSERT_TRUE(taskIdle());
    EXPECT_EQ(view->lines("memoHead"), std::vector<std::u16string>{u"New header"});
    EXPECT_EQ(view->text("editHttpResTime"), "0");
    EXPECT_EQ(view->text("editDph1"), "77");
    EXPECT_EQ(view->text("editTcpIp"), "edited:1");
    EXPECT_EQ(view->text("editPlat3"), "Mine");
    // Only the device check and the payer flag are read again.
    const auto all = received();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()),
              (std::vector<std::string>{"92|F92", "92|151"}));
    EXPECT_FALSE(view->checked("swPayer"));
    EXPECT_FALSE(view->visible("labelPayerLoad"));
    // One "animate" and one "stop", both from the first showing; the second adds no progress
    // calls.
    EXPECT_EQ(progress.calls.size(), 2u);
}

TEST_F(LoaderTest, ThePrintCardTakesSequencesTextsAndTheBarcode) {
    auto& c = model->settings();
    // The position decides the control: initialisation, normal font, high font, bold font and
    // drawer, in this order.
    c.printerSeqConfig = {"0x1B,0x40", "0x1B,0x21,0x00", "0x1B,0x21,0x10", "0x1B,0x45,0x01", "0x1B,0x70"};
    c.header = "Hlavicka";
    c.footer = "Paticka\nDakujeme";
    c.sumStr = "SPOLU:";
    c.outWidth = 42;
    c.sumOutWidth = -1;
    // Shown as two-digit hex bytes joined by commas, so the decimal 50 appears as 0x32 in
    // "0x02,0x00,0x32,0x03".
    const std::array<std::int32_t, 4> params{2, 0, 50, 3};
    for (std::size_t i = 0; i < params.size(); ++i) qorv().barcodeParams[i] = params[i];
    showLoaded();
    const std::pair<const char*, std::string> shown[] = {{"editInitSeq", "0x1B,0x40"},
                                                         {"editNormalFont", "0x1B,0x21,0x00"},
                                                         {"editHighFont", "0x1B,0x21,0x10"},
                                                         {"editBoldFont", "0x1B,0x45,0x01"},
                                                         {"editOpenDrw", "0x1B,0x70"},
                                                         {"memoCustomHeader", "Hlavicka"},
                                                         {"memoCustomFooter", c.footer},
                                                         {"editSumaStr", "SPOLU:"},
                                                         {"editOutWidth", "42"},
                                                         {"editSumOutWidth", "-1"},
                                                         {"editBcParams", "0x02,0x00,0x32,0x03"}};
    for (const auto& [control, text] : shown) EXPECT_EQ(view->text(control), text) << control;
    // There are eight tenders, so a ninth control gets no text.
    EXPECT_EQ(view->text("editPlat9"), "");
}

// The fills on the user-interface thread, each on a dialog of its own.
TEST_F(ConfigSimTest, TheStoredSettingsFillTheirControls) {
    // Each row stores its values, runs one fill directly and checks the controls. The settings are
    // shared and keep what earlier rows stored, so a row sets each stored value it depends on.
    struct Case {
        const char* name;
        std::function<void()> store;
        std::function<void(SettingsPresenter&)> fill;
        std::function<void(test_support::FakeSettingsView&)> check;
    };
    auto& c = model->settings();
    auto& q = qorv();
    const auto fillConnect = [](SettingsPresenter& d) { d.loadConnectCard(); };
    const auto fillFiles = [](SettingsPresenter& d) { d.loadFilesCard(); };
    const auto fillExpert = [](SettingsPresenter& d) { d.loadExpertCard(); };
    const auto fillMail = [](SettingsPresenter& d) { d.loadMailCard(); };
    // Values that are not in a list end in two ways. An unknown printer type, here 42, selects the
    // first entry, "01. TMT20". An unknown port leaves nothing selected, index -1, and
    // "/dev/TTYS1" counts as unknown because only "/dev/ttyS1" exists.
    const Case cases[] = {
        {"printer type 6", [&] { q.printerType = 6; }, fillConnect,
         [](auto& v) { EXPECT_EQ(v.text("comboPrinterType"), "03. TMT88III"); }},
        {"unknown printer type", [&] { q.printerType = 42; }, fillConnect,
         [](auto& v) { EXPECT_EQ(v.text("comboPrinterType"), "01. TMT20"); }},
        {"baud 9600", [&] { q.baud = 9600; }, fillConnect,
         [](auto& v) { EXPECT_EQ(v.itemIndex("comboBaud"), 0); }},
        {"a listed port", [&] { q.setPort("/dev/ttyS1"); }, fillConnect,
         [](auto& v) { EXPECT_EQ(v.text("comboComPort"), "/dev/ttyS1"); }},
        {"a port of another installation", [&] { q.setPort("COM3"); }, fillConnect,
         [](auto& v) { EXPECT_EQ(v.itemIndex("comboComPort"), -1); }},
        {"letter case counts", [&] { q.setPort("/dev/TTYS1"); }, fillConnect,
         [](auto& v) { EXPECT_EQ(v.itemIndex("comboComPort"), -1); }},
        {"time-outs unsigned",
         [&] {
             // Shown as an unsigned 32-bit number, so -1 becomes 4294967295.
             q.connTimeout = -1;
             q.readTimeout = 2000;
             q.startupDelay = 7000;
         },
         fillConnect,
         [](auto& v) {
             EXPECT_EQ(v.text("editTcpConTime"), "4294967295");
             EXPECT_EQ(v.text("editTcpReadTime"), "2000");
             EXPECT_EQ(v.text("editStartUpDelay"), "7000");
         }},
        {"link and logo",
         [&] {
             q.setHost("127.0.0.1:30001");
             q.localhost = true;
             q.graphicHeader = 1;
         },
         fillConnect,
         [](auto& v) {
             EXPECT_EQ(v.text("editTcpIp"), "127.0.0.1:30001");
             EXPECT_TRUE(v.checked("chbLocalHost"));
             EXPECT_TRUE(v.checked("swIsGraphicHeader"));
         }},
        {"listener type 2", [&] { c.listenerType = 2; }, fillFiles,
         [](auto& v) { EXPECT_FALSE(v.checked("swUseTcp")); }},
        {"listener type 1", [&] { c.listenerType = 1; }, fillFiles,
         [](auto& v) { EXPECT_TRUE(v.checked("swUseTcp")); }},
        {"peers in byte order",
         [&] {
             c.tcpListenerConfig.tcpPeers = {{"9.1.1.1", true}, {"192.168.1.2", true}, {"10.0.0.5", false}};
         },
         fillFiles,
         [](auto& v) {
             EXPECT_EQ(v.rows("listViewTcpServer"),
                       (std::vector<ListRow>{{"Nie", {"10.0.0.5"}, false},
                                             {W1250("Áno"), {"192.168.1.2"}, true},
                                             {W1250("Áno"), {"9.1.1.1"}, true}}));
         }},
        {"file card values",
         [&] {
             // Unlike the connection time-out, this delay and the read time-out of the TCP server
             // keep their sign, so -1 is shown as "-1".
             c.appDelay = -1;
             c.timerListenerConfig.interval = 250;
             c.billDelete = true;
             c.tcpListenerConfig.tcpPort = 12001;
             c.tcpListenerConfig.tcpReadTimeout = -1;
             c.use = true;
             c.idMessage = "MSG";
         },
         fillFiles,
         [](auto& v) {
             EXPECT_EQ(v.text("editDelay"), "-1");
             EXPECT_EQ(v.text("editPTlac"), "250");
             EXPECT_TRUE(v.checked("swDel"));
             EXPECT_EQ(v.text("editTcpServerPort"), "12001");
             EXPECT_EQ(v.text("editTcpServerRead"), "-1");
             EXPECT_TRUE(v.checked("swUseWinMsg"));
             EXPECT_EQ(v.text("editMsgId"), "MSG");
             // This address comes from progress.address, set before the loop, and not from the
             // settings.
             EXPECT_EQ(v.text("editTcpServerAddress"), "192.168.7.7");
         }},
        {"priority 0", [&] { c.appPriority = 0; }, fillExpert,
         [](auto& v) {
             EXPECT_TRUE(v.checked("rgroupPriority0"));
             EXPECT_FALSE(v.checked("rgroupPriority1"));
         }},
        {"language listed", [&] { c.lang = "SK"; }, fillExpert,
         [](auto& v) {
             // The list is built from the .lang files in the program folder. "SK" is second, index
             // 1; the next row's "sk" matches nothing and falls back to index 0.
             EXPECT_EQ(v.items("comboLang"), (std::vector<std::string>{"EN", "SK"}));
             EXPECT_EQ(v.itemIndex("comboLang"), 1);
         }},
        {"language in another letter case", [&] { c.lang = "sk"; }, fillExpert,
         [](auto& v) { EXPECT_EQ(v.itemIndex("comboLang"), 0); }},
        {"no language files",
         [&] {
             // The files stay deleted for the rows that follow, so the rows that need a language
             // list must come before this one.
             std::filesystem::remove(file("exe/SK.lang"));
             std::filesystem::remove(file("exe/EN.lang"));
         },
         fillExpert,
         [](auto& v) {
             EXPECT_TRUE(v.items("comboLang").empty());
             EXPECT_EQ(v.itemIndex("comboLang"), -1);
         }},
        {"mail numbers unsigned",
         [&] {
             // Filled by position: host, port, user, password, time-out. The last, -1, is shown
             // unsigned as 4294967295.
             c.emailConfig = {"smtp.example.sk", 587, "user", "tajne", -1};
         },
         fillMail,
         [](auto& v) {
             EXPECT_EQ(v.text("editMailHost"), "smtp.example.sk");
             EXPECT_EQ(v.text("editMailPort"), "587");
             EXPECT_EQ(v.text("editMailTime"), "4294967295");
             EXPECT_EQ(v.text("editMailPass"), "tajne");
         }},
    };
    // The ports must exist before the connection card is filled, as its port list is expected to
    // offer "/dev/ttyS1".
    for (const char* port : {"ttyS0", "ttyS1"}) serialPort(port);
    progress.address = "192.168.7.7";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        row.store();
        auto made = std::make_unique<test_support::FakeSettingsView>();
        // Taken before the pointer is moved into the dialog. The move leaves the view at the same
        // address, so the reference holds as long as the dialog lives, which is to the end of this
        // pass.
        auto& fresh = *made;
        // The list holds no 9600, so the row with that speed expects the first entry, index 0.
        fresh.setItems("comboBaud", {"115200"});
        SettingsPresenter dialog(std::move(made), boxes, files, progress);
        // The dialog gets a device and settings but no model and is never shown, so each fill runs
        // here on its own, without the loader thread.
        dialog.setDevice(&client());
        dialog.setSettings(&model->settings());
        row.fill(dialog);
        row.check(fresh);
        // The flag lives in the shared configuration, so the row that sets it would otherwise pass
        // it on to the rows after it.
        q.localhost = false;  // never start a PPEKK
    }
}

}  // namespace
