// The tender names and VAT rates written from the settings dialog into a simulated PPEKK: what is sent,
// what the settings and the card keep, and the refusals while a save or a bill holds the device.
#include <future>
#include <thread>

#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/forms/SettingsSimFixture.h"

using zelvo::device::QorvClient;

namespace Lang = zelvo::core::Lang;

namespace config_test {
namespace {

// Fixture for the two writes that go straight to the device, tender names and VAT rates. A test
// fills the boxes, clicks, and reads the commands the simulated PPEKK got from received(), as text
// with fields parted by bars. Model settings, labels and buttons are compared beside them.
class TenderVatTest : public ConfigSimTest {
  protected:
    void SetUp() override {
        ConfigSimTest::SetUp();
        showLoaded();
        view->setVisible("labelSaved", false);  // as the form starts
        // Drops what the loading sent, so that received() shows only the commands of the click.
        sim.clear();
    }
    // Text i goes to box i + 1: the first to editDph1, the fifth to editDph5.
    void setRates(const std::array<const char*, 5>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            view->setText("editDph" + std::to_string(i + 1), texts[i]);
    }
};

TEST_F(TenderVatTest, TenderNamesSkipEmptyAndXAndAlwaysNameTenderSixteen) {
    // Box 3 is empty and box 5 holds X; both are skipped without moving the others up, so Seky
    // from box 4 is still sent as tender 4.
    const char* names[] = {"Hotovost", "Karta", "", "Seky", "X", "Stravne", "Platidlo", "Posledne"};
    for (int i = 0; i < 8; ++i) view->setText("editPlat" + std::to_string(i + 1), names[i]);
    // The ninth box is filled but not sent: tender 16 carries its fixed name whatever stands here.
    view->setText("editPlat9", "Nikdy");
    const zelvo::config::TenderNames stored = model->settings().tenders;
    presenter->btnSetTendersClick("btnSetTenders");
    // The complete list is compared, so a command too many fails as well. Accented names are
    // expected in code page 1250.
    EXPECT_EQ(received(),
              (std::vector<std::string>{"B8|Hotovost|1|0.01|0", "B8|Karta|2|0.01|0", "B8|Seky|4|0.01|0",
                                        "B8|Stravne|6|0.01|0", "B8|Platidlo|7|0.01|0", "B8|Posledne|8|0.01|0",
                                        "B8|" + W1250("Uhradené").str() + "|16|0.01|0"}));
    EXPECT_TRUE(errors.calls.empty());
    EXPECT_TRUE(view->visible("labelSaved"));
    EXPECT_EQ(model->settings().tenders, stored);  // the general save stores them
}

// The default button only fills the boxes: nothing is sent and neither label changes until the
// second click writes the names.
TEST_F(TenderVatTest, DefaultNamesAreOnlyFilledInUntilSent) {
    const std::string state = view->text("labelTenderState");
    presenter->btnTenderDefaultClick("btnTenderDefault");
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(view->text("labelTenderState"), state);
    EXPECT_FALSE(view->visible("labelSaved"));
    presenter->btnSetTendersClick("btnSetTenders");
    const std::string expected[] = {W1250("Hotovosť").str(),
                                    "Karta",
                                    W1250("Stravné L").str(),
                                    W1250("Šeky").str(),
                                    "Platidlo",
                                    "Platidlo",
                                    "Platidlo",
                                    "Platidlo",
                                    W1250("Uhradené").str()};
    const auto sent = received();
    // An ASSERT, because the loop below indexes the expected names by the number of commands sent.
    ASSERT_EQ(sent.size(), std::size(expected));
    // The search starts at 3, behind "B8|", and finds the bar after the name: "B8|Karta|2|0.01|0"
    // is cut to "B8|Karta".
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].substr(0, sent[i].find('|', 3)), "B8|" + expected[i]);
}

TEST_F(TenderVatTest, VatRatesAboveTheCapArriveCappedInDeviceSettingsAndCard) {
    // The last rate lies above the cap of 80. It must arrive as 80 in the command, in the settings
    // and in the box.
    setRates({"20", "10", "0", "0", "99"});
    presenter->btnSaveDphClick("btnSaveDph");
    EXPECT_TRUE(errors.calls.empty());
    const auto sent = received();
    // At least five: the rates come first and other commands may follow them.
    ASSERT_GE(sent.size(), 5u);
    // The rates are lettered from A, so the fifth is looked for as "|E|80|".
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string rate[] = {"20", "10", "0", "0", "80"};
        EXPECT_EQ(sent[i].substr(0, 3), "BE|");
        EXPECT_NE(sent[i].find(std::string("|") + static_cast<char>('A' + i) + "|" + rate[i] + "|"),
                  std::string::npos)
            << sent[i];
    }
    EXPECT_EQ(model->settings().vatRates, (zelvo::config::VatRates{20, 10, 0, 0, 80}));
    EXPECT_EQ(view->text("editDph5"), "80");
    EXPECT_TRUE(view->visible("labelSaved"));
    EXPECT_TRUE(view->enabled("btnSaveDph"));
}

TEST_F(TenderVatTest, VatFailuresReachTheErrorBoxAndLeaveTheButtonUsable) {
    const zelvo::config::VatRates before = model->settings().vatRates;
    struct Case {
        const char* rate1;
        bool deviceRefuses;
        bool sendsRates;
    };
    // The first text holds a letter O and fails before a rate is sent; the second is a proper
    // number that the device refuses.
    const Case cases[] = {{"2O", false, false}, {"23", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate1);
        errors.calls.clear();
        sim.clear();
        if (c.deviceRefuses) sim.refuse(0xBE, 0x31);
        // Emptied so that a reload can be seen: if the label holds text afterwards, it was filled
        // again.
        view->setText("labelVatState", "");
        setRates({c.rate1, "10", "0", "0", "0"});
        presenter->btnSaveDphClick("btnSaveDph");
        EXPECT_EQ(errors.calls.size(), 1u);
        EXPECT_FALSE(view->visible("labelSaved"));
        EXPECT_TRUE(view->enabled("btnSaveDph"));
        // A refused write must not leave rates in the settings that the device does not have.
        EXPECT_EQ(model->settings().vatRates, before);
        const auto sent = received();
        // Looks only at how the first command starts, since a device refusal can be followed by
        // the commands of the reload.
        EXPECT_EQ(!sent.empty() && sent[0].rfind("BE|", 0) == 0, c.sendsRates);
        // Reloaded after a refusal by the device, not after a text that is no number.
        EXPECT_EQ(view->text("labelVatState").empty(), !c.deviceRefuses);
        sim.clearFaults();
    }
}

TEST_F(TenderVatTest, WritesAreRefusedDuringASaveAndBusyDuringABill) {
    setRates({"20", "10", "0", "0", "0"});
    presenter->btnSaveConfigClick("btnSaveConfig");
    // No events are served between the press and the two clicks, so both meet a save that is still
    // going on.
    ASSERT_TRUE(presenter->isSaving());
    sim.clear();
    presenter->btnSetTendersClick("btnSetTenders");
    presenter->btnSaveDphClick("btnSaveDph");
    const std::string stillSaving = Lang::tr("stillSaving", "Please wait until saving is finished");
    EXPECT_EQ(boxes.calls, (std::vector<test_support::BoxCall>{{"message", "", stillSaving},
                                                               {"message", "", stillSaving}}));
    ASSERT_TRUE(serveUntil([this] { return !presenter->isSaving(); }));
    errors.calls.clear();  // whatever the save itself reported
    // The save sends commands of its own, so the list may hold some; only tender names must not be
    // among them.
    for (const auto& line : received()) EXPECT_NE(line.substr(0, 3), "B8|");

    // A bill holds the device: both writes answer busy and send nothing.
    whileABillHoldsTheDevice([&] {
        // Cleared in here, with the bill already holding the device, so that the bill's earlier
        // commands do not count.
        sim.clear();
        presenter->btnSetTendersClick("btnSetTenders");
        presenter->btnSaveDphClick("btnSaveDph");
    });
    // One box for each of the two writes.
    EXPECT_EQ(errors.calls.size(), 2u);
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(view->enabled("btnSaveDph"));
}

}  // namespace
}  // namespace config_test
