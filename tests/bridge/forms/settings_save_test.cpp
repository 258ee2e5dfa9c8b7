// The settings dialog's save against the real model and a simulated PPEKK: the cards reach config.ini,
// qorvcfg.ini and the text files, a value that does not convert starts nothing, and a failed reload
// leaves listening off with its error shown.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "bridge/bill/BillLoader.h"
#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/identity/OpenSSLv2.h"
#include "bridge/model/ZelvoModel.h"
#include "tests/bridge/forms/SettingsSimFixture.h"

using zelvo::device::QorvConfig;

namespace OpenSSL = zelvo::identity::OpenSSL;

using zelvo::bill::BufferBillLoader;

namespace Lang = zelvo::core::Lang;

namespace config_test {
namespace {

// Fixture of the save tests. It gives the model a file-backed storage in the test's own folders
// and lets the recorded "enabled" calls switch the model's listening. A test fills the view's
// boxes, presses the save button, serves the dialog until isSaving() turns false, then compares
// three places: the files read back through stored(), the raw text of qorvcfg(), and the live
// settings or device parameters.
class ConfigSaveTest : public ConfigSimTest {
  protected:
    void SetUp() override {
        ConfigSimTest::SetUp();
        // The process's qorvcfg.ini stays where the first test of the process put it.
        const auto qorvFolder = std::filesystem::path(qorv().path()).parent_path();
        // Climbs from the wanted folder to the topmost one that does not exist yet, each pass
        // overwriting the last. With only /a present and /a/b/c wanted it notes /a/b/c, then /a/b,
        // and stops. It has to run before create_directories(), after which nothing would be
        // missing.
        for (auto folder = qorvFolder; !folder.empty() && !std::filesystem::exists(folder);
             folder = folder.parent_path())
            madeQorvFolder_ = folder;
        std::filesystem::create_directories(qorvFolder);
        // stored() opens the same two paths, so both must change together.
        model->settings().storage =
            std::make_shared<zelvo::config::FileConfigStorage>(file("exe") + "/config.ini", file("exe"));
        // Turns the recorded call into a real switch: "enabled 0" and "enabled 1" reach the model,
        // which is why a test can check isAccepting() afterwards.
        progress.onEnabled = [this](bool on) { model->setListening(on); };
        showLoaded();
        view->setVisible("labelSaved", false);  // as the form starts
        // The tests look at the first call, the last call or the whole list, so whatever the
        // loading recorded has to go.
        progress.calls.clear();
    }
    void TearDown() override {
        ConfigSimTest::TearDown();
        // Empty means the folder was there before the test, and then it stays.
        if (!madeQorvFolder_.empty()) std::filesystem::remove_all(madeQorvFolder_);
    }
    // Topmost folder SetUp() had to create, so that removing it takes the ones below along; empty
    // when it created none.
    std::filesystem::path madeQorvFolder_;
    // Presses the button and serves the dialog until the save has ended.
    void save() {
        // A press that is refused leaves isSaving() false, so the wait below ends at once and the
        // caller has to check the outcome itself. The ASSERT leaves only this helper; the calling
        // test goes on after a time-out.
        presenter->btnSaveConfigClick("btnSaveConfig");
        ASSERT_TRUE(serveUntil([this] { return !presenter->isSaving(); }));
    }
    // config.ini and the text files as the storage reads them back.
    std::unique_ptr<zelvo::config::Configuration> stored() {
        // Reads into a fresh Configuration through a fresh storage, so a value seen here came from
        // the files or is a default of the class, and cannot be left over from the model.
        auto config = std::make_unique<zelvo::config::Configuration>();
        zelvo::config::FileConfigStorage(file("exe") + "/config.ini", file("exe")).load(*config);
        return config;
    }
    std::string qorvcfg() const { return model_test::readFile(qorv().path()); }
};

// Fills the boxes with values that differ from one another, saves once and looks each one up where
// it should have landed. A new box on a card needs its text in the table and its check below.
TEST_F(ConfigSaveTest, CardsReachBothFilesAndTheTextFiles) {
    // The box numbers start at 1 and the stored names at 0: editPlat1 is checked as tenders[0] and
    // editPlat8 as tenders[7]. The footer holds a line break, which has to survive being written
    // and read.
    const std::pair<const char*, const char*> texts[] = {{"editInitSeq", "0x1B,0x40"},
                                                         {"editOpenDrw", "0x1B,0x70"},
                                                         {"memoCustomFooter", "Dakujeme\r\nDovidenia"},
                                                         {"memoCustomHeader", "Obchod"},
                                                         {"editPlat1", "Hotovost"},
                                                         {"editPlat8", "Stravenky"},
                                                         {"editPlat9", "nikdy"},
                                                         {"editSumaStr", "SPOLU"},
                                                         {"editOutWidth", "70000"},
                                                         {"editSumOutWidth", "20"},
                                                         {"editMailHost", "smtp.test"},
                                                         {"editMailPort", "65535"},
                                                         {"editMailTime", "9000"},
                                                         {"editMailPass", "heslo"},
                                                         {"editPTlac", "250"},
                                                         {"editDelay", "15"},
                                                         {"editTcpServerPort", "12345"},
                                                         {"editTcpMaxTimeout", "60"},
                                                         {"editTcpServerRead", "3000"},
                                                         {"editMsgId", "KVMSG"},
                                                         {"editAppId", "KVAPP"},
                                                         {"editTcpReadTime", "16000"},
                                                         {"editTcpConTime", "7000"},
                                                         {"editStartUpDelay", "100"},
                                                         {"editHttpResTime", "4000"},
                                                         {"editCertPass", "cert"}};
    for (const auto& [name, text] : texts) view->setText(name, text);
    for (const char* name : {"swDebug", "swCalcSum", "swUseTcp", "swIsGraphicHeader", "swOfflineMsgs"})
        view->setChecked(name, true);
    // Behaves like a radio group, with exactly one button set. Button 2 is on, hence appPriority 2
    // in the file.
    for (int i = 0; i < 3; ++i) view->setChecked("rgroupPriority" + std::to_string(i), i == 2);
    view->setText("editBillPath", file("in") + "/*.txt");
    // A repeated address keeps its first row's flag.
    view->addRow("listViewTcpServer", "Nie", "10.0.0.1", false);
    view->addRow("listViewTcpServer", "Áno", "10.0.0.2", true);
    view->addRow("listViewTcpServer", "Áno", "10.0.0.1", true);

    // Pressed directly and not through save(), because the state between the press and the end is
    // checked too: the button is disabled and shows the detecting text.
    presenter->btnSaveConfigClick("btnSaveConfig");
    EXPECT_TRUE(presenter->isSaving());
    EXPECT_FALSE(view->enabled("btnSaveConfig"));
    EXPECT_EQ(view->text("btnSaveConfig"), Lang::tr("detecting", "Detecting.."));
    ASSERT_TRUE(serveUntil([this] { return !presenter->isSaving(); }));
    EXPECT_TRUE(view->enabled("btnSaveConfig"));
    // Prints each error box as a failure of its own, so the log shows what went wrong and not just
    // a count.
    for (const auto& call : errors.calls) ADD_FAILURE() << call.title << ": " << call.text;
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(view->visible("labelSaved"));
    EXPECT_TRUE(view->timerEnabled("timerImg"));
    ASSERT_FALSE(progress.calls.empty());
    // Only the two ends of the sequence are fixed: the tray call comes first and listening is
    // switched on last. The calls in between are left open.
    EXPECT_EQ(progress.calls.front(), "tray 0");
    EXPECT_EQ(progress.calls.back(), "enabled 1");

    const auto c = stored();
    EXPECT_EQ(c->printerSeqConfig.init, "0x1B,0x40");
    EXPECT_EQ(c->printerSeqConfig.drawer, "0x1B,0x70");
    EXPECT_EQ(c->footer, "Dakujeme\r\nDovidenia");
    EXPECT_EQ(c->header, "Obchod");
    EXPECT_EQ(c->tenders[0], "Hotovost");
    EXPECT_EQ(c->tenders[7], "Stravenky");
    EXPECT_EQ(c->sumStr, "SPOLU");
    EXPECT_EQ(c->outWidth, 70000 - 65536);  // the low 16 bits
    EXPECT_EQ(c->sumOutWidth, 20);
    EXPECT_EQ(c->emailConfig.host, "smtp.test");
    // 65535 is the largest value of 16 bits and passes unchanged, where the 70000 of the width box
    // wraps.
    EXPECT_EQ(c->emailConfig.port, 65535);
    EXPECT_EQ(c->emailConfig.timeout, 9000);
    EXPECT_EQ(c->emailConfig.pass, "heslo");
    EXPECT_TRUE(c->debug);
    EXPECT_TRUE(c->calcSum);
    EXPECT_FALSE(c->billCopy);
    EXPECT_EQ(c->appPriority, 2);
    EXPECT_EQ(c->lang, "SK");
    EXPECT_EQ(c->pathsConfig.inputPath, file("in") + "/*.txt");
    EXPECT_EQ(c->timerListenerConfig.prefix, file("in") + "/");
    EXPECT_EQ(c->timerListenerConfig.interval, 250);
    EXPECT_EQ(c->appDelay, 15);
    EXPECT_EQ(c->tcpListenerConfig.getTcpPort(), 12345);
    EXPECT_EQ(c->tcpListenerConfig.getTcpDisconnectTime(), 60);
    EXPECT_EQ(c->tcpListenerConfig.getTcpReadTimeout(), 3000);
    EXPECT_EQ(c->listenerType, 1);
    EXPECT_EQ(c->tcpListenerConfig.getPeers(),
              (zelvo::config::TcpListenerConfig::PeerMap{{"10.0.0.1", false}, {"10.0.0.2", true}}));
    EXPECT_EQ(c->idMessage, "KVMSG");
    EXPECT_EQ(c->idApp, "KVAPP");
    EXPECT_EQ(c->responseTimeout, 4000);
    EXPECT_EQ(c->password, "cert");
    EXPECT_TRUE(c->offlineMessage);
    const std::string q = qorvcfg();
    // These four values are looked for in the text of qorvcfg.ini and not in the Configuration. A
    // search for the bare line keeps the check independent of where in the file it stands.
    for (const char* line : {"readTimeout=16000", "connTimeout=7000", "startupDelay=100", "graphicHeader=1"})
        EXPECT_NE(q.find(line), std::string::npos) << line;
    EXPECT_TRUE(std::filesystem::exists(file("info") + "/info.txt"));

    // The timer's handler is called by hand, which spares the test the wait for the real interval.
    // It hides the label and also stops its own timer, so it fires once per save.
    presenter->timerImgTimer();
    EXPECT_FALSE(view->visible("labelSaved"));
    EXPECT_FALSE(view->timerEnabled("timerImg"));
}

TEST_F(ConfigSaveTest, BillPathPrefixAndBarcodeBytes) {
    // Start values that no other row expects, so that the row with the empty barcode text can show
    // it left them alone.
    const std::array<std::int32_t, 4> before{2, 1, 40, 2};
    for (std::size_t i = 0; i < 4; ++i) qorv().barcodeParams[i] = before[i];
    struct Case {
        std::string billPath;
        std::string prefix;
        std::string barcode;
        std::array<std::int32_t, 4> params;
    };
    const std::string in = file("in");
    // The first row must stay first, since its empty barcode text keeps the values found, and
    // later rows change them. The prefix ends before the last star, so "a*b*.txt" gives "a*b", and
    // a path without a star gives an empty one. Four bytes are taken as signed: 0xFF becomes -1
    // and 0x80 becomes -128. Two bytes are too few and give 2, 0, 50, 3, not the 1 and 2 typed.
    const Case cases[] = {
        {in + "\\*.txt", in + "\\", "", before},
        {in + "/a*b*.txt", in + "/a*b", "0x01,0x02", {2, 0, 50, 3}},
        {in + "/blocek.txt", "", "0xFF,0x00,0x10,0x80", {-1, 0, 16, -128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.billPath + " " + c.barcode);
        view->setText("editBillPath", c.billPath);
        view->setText("editBcParams", c.barcode);
        save();
        for (const auto& call : errors.calls) ADD_FAILURE() << call.title << ": " << call.text;
        // Cleared for the next row, which would otherwise report this row's errors again.
        errors.calls.clear();
        // The local name hides the helper of the same name, hence the this-> in the call.
        const auto stored = this->stored();
        EXPECT_EQ(stored->pathsConfig.inputPath, c.billPath);
        EXPECT_EQ(stored->timerListenerConfig.prefix, c.prefix);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(qorv().barcodeParams[i].load(), c.params[i]);
    }
}

// Each row spoils one box, presses save and expects a message box, the focus on that box and no
// running save. Files and device parameters are compared once after all rows, so a single row that
// wrote something fails the test.
TEST_F(ConfigSaveTest, ValueThatCannotBeStoredStartsNoSave) {
    const std::string configBefore = model_test::readFile(file("exe") + "/config.ini");
    const std::string qorvBefore = qorvcfg();
    struct Case {
        const char* box;
        const char* text;
        std::string message;
    };
    // The numbers fail for different reasons: letters O in place of zeros, an empty text, a minus
    // sign, a space inside. The empty message id is no number problem and brings a message of its
    // own.
    const Case cases[] = {
        {"editTcpConTime", "50OO", "Given value is not an integer"},
        {"editOutWidth", "", "Given value is not an integer"},
        {"editMailPort", "-1", "Given value is not an integer"},
        {"editTcpServerPort", "12 000", "Given value is not an integer"},
        {"editMsgId", "", Lang::tr("msgFailedToReg", "Message registration failed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        // The good text goes back at the end of the row; with two bad boxes the message and the
        // focus could belong to the wrong one.
        const std::string kept = view->text(c.box);
        view->setText(c.box, c.text);
        boxes.calls.clear();
        presenter->btnSaveConfigClick("btnSaveConfig");
        EXPECT_FALSE(presenter->isSaving());
        EXPECT_TRUE(view->enabled("btnSaveConfig"));
        EXPECT_EQ(view->focused, c.box);
        EXPECT_EQ(boxes.calls, (std::vector<test_support::BoxCall>{{"message", "", c.message}}));
        view->setText(c.box, kept);
    }
    EXPECT_EQ(model_test::readFile(file("exe") + "/config.ini"), configBefore);
    EXPECT_EQ(qorvcfg(), qorvBefore);
    // The parameter in memory is checked beside the file, since a save could change one without
    // the other.
    EXPECT_EQ(qorv().readTimeout.load(), 15000);
    EXPECT_FALSE(view->visible("labelSaved"));
}

// The save is made to fail at its file, and the dialog must still come back to a usable state: one
// error, the button enabled with its normal text, the typed password gone and listening off.
TEST_F(ConfigSaveTest, FailedReloadSwitchesListeningOffAndShowsNoSaved) {
    // A folder in place of config.ini cannot be replaced by the written file.
    const std::string ini = file("exe") + "/config.ini";
    // The file has to go first, because a directory cannot be created under a name that a file
    // holds.
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    view->setText("editUserPass", "nove");
    save();
    EXPECT_EQ(view->text("editUserPass"), "");
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].kind, "error");
    EXPECT_FALSE(view->visible("labelSaved"));
    EXPECT_TRUE(view->enabled("btnSaveConfig"));
    EXPECT_EQ(view->text("btnSaveConfig"), Lang::tr("btnSaveConfig", "Save configuration"));
    // The full list is compared, so a closing "enabled 1" would fail here.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"tray 0", "enabled 0", "info NONE"}));
    // Follows from "enabled 0" in the list above, which the callback from SetUp() passed on to the
    // model.
    EXPECT_FALSE(model->isAccepting());
}

TEST_F(ConfigSaveTest, UsersAndTheLoggedInUsersRightsFollowTheSave) {
    // A reference into the live settings: read before the save it shows the old accounts, read
    // after it the new ones.
    auto& users = model->settings().userAccounts;
    users[0] = {"Admin", OpenSSL::sha256Base64("tajne"), true, true, true, true, true, true, true, true,
                true};
    users[1] = {"Pokladnik", OpenSSL::sha256Base64(""), false, false, false, false, true};
    // The accounts were written straight into the settings, so the presenter has to load them
    // before the login can pick one by its index.
    presenter->loadUsers();
    view->setItemIndex("comboLoginName", 0);
    view->setText("editLoginPass", "tajne");
    presenter->buttonLogInClick();
    ASSERT_NE(presenter->loggedUser(), nullptr);
    // The admin gives up the expert card and sets the cashier a password.
    view->setItemIndex("comboUserName", 0);
    presenter->comboUserNameChange();
    // Setting the switch changes only the view; the click handler called next, with the name of
    // the switch, is what takes the value over.
    view->setChecked("swExpert", false);
    presenter->swConnectionClick("swExpert");
    // Moving on to the second account must not lose the change to the first, whose expert right is
    // checked after the save.
    view->setItemIndex("comboUserName", 1);
    presenter->comboUserNameChange();
    view->setText("editUserPass", "nove");
    // Leaving the box is the step that takes the typed password; setText() alone would not.
    presenter->editUserPassExit();
    EXPECT_TRUE(users[0].expert);  // only the working copy until the save

    save();
    for (const auto& call : errors.calls) ADD_FAILURE() << call.title << ": " << call.text;
    EXPECT_FALSE(users[0].expert);
    // The account holds a hash and not the text, so the password is checked through
    // checkPassword().
    EXPECT_EQ(OpenSSL::checkPassword("nove", users[1].pass), OpenSSL::PasswordMatch::yes);
    const auto c = stored();
    // Whole accounts are compared, file against memory, so a field missed on writing or reading
    // shows up here.
    EXPECT_EQ(c->userAccounts, users);
    // The admin is still logged in and loses the card at once, without a new login. The listener
    // button stays enabled because that right was not touched.
    EXPECT_FALSE(view->enabled("btnExpert"));
    EXPECT_FALSE(view->enabled("cardExpert"));
    EXPECT_TRUE(view->enabled("btnListener"));
    EXPECT_EQ(view->text("editUserPass"), "");
}

TEST_F(ConfigSaveTest, ABillArrivingDuringASaveIsTakenByTheNewSettings) {
    using namespace std::chrono_literals;
    const std::string refusedForItsSum =
        "\x1B"
        "b^DChlieb^k\x1B"
        "1NNN 10.00\r\n\x1Bk 10.02\r\n\x1B"
        "e";
    sim.readyForReceipts();
    model->setListening(true);
    // A bill in work keeps the save waiting while the next one arrives.
    ui.holdStart = true;
    ASSERT_TRUE(model->onBill(std::make_unique<BufferBillLoader>(std::string(refusedForItsSum))));
    // The bill has to be in work before the button is pressed; otherwise the save could be over
    // before the bill begins.
    ASSERT_TRUE(ui.waitFor("start", 5s));
    for (const char* folder : {"in2", "info2"}) std::filesystem::create_directory(file(folder));
    view->setText("editBillPath", file("in2") + "/blocek.txt");
    view->setText("editInfoPath", file("info2"));
    presenter->btnSaveConfigClick("btnSaveConfig");
    ASSERT_TRUE(presenter->isSaving());
    // Written under another name and then renamed, so the file appears under the watched name
    // complete and is never read half written.
    model_test::writeFile(file("in2") + "/.blocek.tmp", refusedForItsSum);
    std::filesystem::rename(file("in2") + "/.blocek.tmp", file("in2") + "/blocek.txt");
    // Released only now, with the new file already in place, which makes it arrive during the save
    // and not after it.
    ui.releaseStart();

    ASSERT_TRUE(serveUntil([this] { return !presenter->isSaving(); }));
    for (const auto& call : errors.calls) ADD_FAILURE() << call.title << ": " << call.text;
    EXPECT_EQ(progress.calls.back(), "enabled 1");
    // The bill in work ended on the old settings; the new one is read from the new folder.
    EXPECT_EQ(infoText().substr(0, 6), "-500\r\n");
    // Each bill ends with one "end": the first belongs to the held bill, the second to the one
    // from the new folder. The list is copied once so that both iterators belong to the same list.
    ASSERT_TRUE(serveUntil([this] {
        const auto calls = ui.calls();
        return std::count(calls.begin(), calls.end(), "end") == 2;
    })) << ::testing::PrintToString(ui.calls());
    // The file is gone from the folder once its bill has been taken.
    EXPECT_FALSE(std::filesystem::exists(file("in2") + "/blocek.txt"));
    EXPECT_EQ(model_test::readFile(file("info2") + "/info.txt").substr(0, 6), "-500\r\n");
}

}  // namespace
}  // namespace config_test
