// The settings dialog's login panel and users card against the model's login: names and passwords,
// the rights on buttons and cards, edits of the working copy of the users.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <future>
#include <set>

#include "bridge/config/Configuration.h"
#include "bridge/core/Languages.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/identity/OpenSSLv2.h"
#include "bridge/ui/SettingsWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WaitUntil.h"

namespace OpenSSL = zelvo::identity::OpenSSL;

namespace Lang = zelvo::core::Lang;

namespace {

using zelvo::config::UserAccount;
using zelvo::forms::SettingsPresenter;
using zelvo::forms::TaskSlot;

const std::vector<std::string> kButtons = {"btnListener", "btnConnection", "btnEKasa", "btnDphEmail",
                                           "btnKv7100",   "btnRound",      "btnUser",  "btnExpert"};
const std::vector<std::string> kCards = {"cardFiles",  "cardConnect", "cardId",    "cardDphEmail",
                                         "cardKv7100", "cardRound",   "cardUsers", "cardExpert"};

UserAccount account(const std::string& name, const std::string& password) {
    UserAccount user;
    user.name = name;
    user.pass = OpenSSL::sha256Base64(password);
    return user;
}

class ConfigLoginTest : public model_test::ModelDirTest {
  protected:
    void SetUp() override {
        ModelDirTest::SetUp();
        auto& users = settings.userAccounts;
        users[0] = account("Admin", "tajne");
        users[0].listener = users[0].connection = users[0].ekasa = users[0].dph = users[0].email = true;
        users[0].round = users[0].users = users[0].expert = users[0].kv7100 = true;
        users[1] = account("Manager", "");
        users[1].email = true;
        users[2] = account("Admin", "ine");
        users[2].dph = true;
        model = makeModel();
        auto made = std::make_unique<test_support::FakeSettingsView>();
        view = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setDevice(&client());
        presenter->setModel(model.get());
        presenter->setSettings(&model->settings());
        view->showModal();
    }
    void TearDown() override {
        presenter.reset();
        model.reset();
        ModelDirTest::TearDown();
    }
    // A login as the operator does it: the name typed or picked, the focus leaving the list, then the
    // password.
    void typeLogin(const std::string& name, const std::string& password) {
        view->setText("comboLoginName", name);
        presenter->comboLoginNameExit("comboLoginName");
        view->setText("editLoginPass", password);
    }
    void logInAs(int index) {
        view->setItemIndex("comboLoginName", index);
        view->setText("editLoginPass", index == 1 ? "" : "tajne");
        presenter->buttonLogInClick();
        ASSERT_NE(presenter->loggedUser(), nullptr);
    }

    std::unique_ptr<zelvo::model::ZelvoModel> model;
    test_support::RecordingBoxes boxes;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    test_support::FakeSettingsView* view = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
};

// A login with a digest of an earlier version renews it; the users card's working copy takes the new
// one, so that a later save does not bring the old one back.
TEST_F(ConfigLoginTest, RenewedDigestReachesTheWorkingCopy) {
    logInAs(0);
    const std::string renewed = model->settings().userAccounts[0].pass;
    EXPECT_EQ(renewed.rfind("$pbkdf2-sha256$", 0), 0u) << renewed;
    EXPECT_EQ(presenter->workingUsers()[0].pass, renewed);
    EXPECT_EQ(presenter->workingUsers()[1].pass, OpenSSL::sha256Base64(""));  // not logged in: as it was
}

TEST_F(ConfigLoginTest, NamesAndPasswords) {
    EXPECT_EQ(view->items("comboLoginName"), (std::vector<std::string>{"Admin", "Manager", "Admin"}));
    struct Case {
        const char* name;
        const char* password;
        bool enterInPassword;  // else the login button
        int user;              // -1: refused
        bool wrongShown;       // false with no name selected: nothing happens
    };
    const Case cases[] = {
        {"Admin", "tajne", false, 0, false},  {"Admin", "tajne", true, 0, false},
        {"Admin", "ine", false, -1, true},     // only the first user of the name counts
        {"admin", "tajne", false, -1, false},  // letter case counts: no entry is selected
        {"Manager", "", true, 1, false},       // the empty password's digest
        {"Manager", "x", false, -1, true},    {"Admin ", "tajne", false, -1, false},  // nothing is trimmed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        view->close();
        view->showModal();
        EXPECT_FALSE(view->visible("labelWrongPass"));
        EXPECT_TRUE(view->visible("panelLogin"));
        typeLogin(c.name, c.password);
        if (c.enterInPassword) {
            int key = 13;
            presenter->editLoginPassKeyPress(key);
            EXPECT_EQ(key, 0);
        } else {
            presenter->buttonLogInClick();
        }
        const auto& users = model->settings().userAccounts;
        if (c.user >= 0) {
            EXPECT_EQ(presenter->loggedUser(), &users[static_cast<std::size_t>(c.user)]);
            EXPECT_FALSE(view->visible("panelLogin"));
            EXPECT_EQ(view->text("editLoginPass"), "");
        } else {
            EXPECT_TRUE(view->visible("panelLogin"));
            EXPECT_EQ(view->text("editLoginPass"), c.password);
        }
        EXPECT_EQ(view->visible("labelWrongPass"), c.wrongShown);
        EXPECT_TRUE(boxes.calls.empty());
    }
    // A correct attempt right after a wrong one hides the label at once.
    typeLogin("Admin", "zle");
    presenter->buttonLogInClick();
    EXPECT_TRUE(view->visible("labelWrongPass"));
    EXPECT_EQ(presenter->loggedUser(), nullptr);
    view->setText("editLoginPass", "tajne");
    presenter->buttonLogInClick();
    EXPECT_FALSE(view->visible("labelWrongPass"));
    EXPECT_FALSE(view->visible("panelLogin"));
}

TEST_F(ConfigLoginTest, KeysTypedNamesAndTheEyeButton) {
    int key = 13;
    presenter->comboLoginNameKeyPress(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(view->focused, "editLoginPass");
    key = 'a';
    presenter->comboLoginNameKeyPress(key);
    presenter->editLoginPassKeyPress(key);
    EXPECT_EQ(key, 'a');
    EXPECT_EQ(presenter->loggedUser(), nullptr);
    // The last equal entry wins; text equal to none leaves the selection alone; the users list too.
    typeLogin("Admin", "");
    EXPECT_EQ(view->itemIndex("comboLoginName"), 2);
    view->setText("comboLoginName", "Nobody");
    presenter->comboLoginNameExit("comboLoginName");
    EXPECT_EQ(view->itemIndex("comboLoginName"), -1);
    view->setText("comboUserName", "Manager");
    presenter->comboLoginNameExit("comboUserName");
    EXPECT_EQ(view->itemIndex("comboUserName"), 1);
    presenter->Button2MouseDown();
    EXPECT_TRUE(view->passwordShown["editLoginPass"]);
    presenter->Button2MouseUp();
    EXPECT_FALSE(view->passwordShown["editLoginPass"]);
    EXPECT_EQ(view->focused, "");
}

TEST_F(ConfigLoginTest, RightsEnableButtonsAndCards) {
    struct Case {
        const char* name;
        UserAccount user;
        std::set<std::string> enabled;
    };
    UserAccount none, email, dph, users, all;
    email.email = true;
    dph.dph = true;
    users.users = true;
    all.listener = all.connection = all.ekasa = all.dph = all.email = true;
    all.round = all.users = all.expert = all.kv7100 = true;
    std::set<std::string> everything(kButtons.begin(), kButtons.end());
    everything.insert(kCards.begin(), kCards.end());
    everything.insert({"gbEmail", "panelDph"});
    const Case cases[] = {
        {"none", none, {}},
        {"email", email, {"btnDphEmail", "cardDphEmail", "gbEmail"}},
        {"dph", dph, {"btnDphEmail", "cardDphEmail", "panelDph"}},
        {"users", users, {"btnUser", "cardUsers"}},
        {"all", all, everything},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->applyRights(c.user);
        for (const auto& name : everything) EXPECT_EQ(view->enabled(name), c.enabled.count(name) > 0) << name;
    }
}

TEST_F(ConfigLoginTest, EditsOfTheUsersCardStayInTheWorkingCopy) {
    logInAs(0);
    const zelvo::config::UserAccounts stored = model->settings().userAccounts;
    // Selecting users sets every switch and stores nothing.
    for (int i : {0, 1, 2, 0}) {
        view->setItemIndex("comboUserName", i);
        presenter->comboUserNameChange();
        EXPECT_EQ(view->checked("swUsers"), stored[static_cast<std::size_t>(i)].users);
    }
    EXPECT_EQ(presenter->workingUsers(), stored);
    // Another user's right changes no button; the logged-in user's takes effect at once.
    view->setItemIndex("comboUserName", 1);
    view->setChecked("swUsers", true);
    presenter->swConnectionClick("swUsers");
    EXPECT_TRUE(presenter->workingUsers()[1].users);
    EXPECT_TRUE(view->enabled("btnUser"));
    view->setItemIndex("comboUserName", 0);
    view->setChecked("swUsers", false);
    presenter->swConnectionClick("swUsers");
    EXPECT_FALSE(presenter->workingUsers()[0].users);
    EXPECT_FALSE(view->enabled("btnUser"));
    EXPECT_FALSE(view->enabled("cardUsers"));
    // A control that is no right switch edits nothing.
    view->setChecked("swTest", true);
    presenter->swConnectionClick("swTest");
    // Passwords: an empty box keeps the old one; a text is hashed over its Windows-1250 bytes.
    view->setText("editUserPass", "");
    presenter->editUserPassExit();
    EXPECT_EQ(presenter->workingUsers()[0].pass, stored[0].pass);
    const std::string password = W1250("Heslo€ľ").str();
    view->setText("editUserPass", password);
    presenter->editUserPassExit();
    EXPECT_EQ(OpenSSL::checkPassword(password, presenter->workingUsers()[0].pass),
              OpenSSL::PasswordMatch::yes);
    EXPECT_EQ(view->text("editUserPass"), password);
    EXPECT_EQ(model->settings().userAccounts, stored);
    // Reopened without a save: the stored users again.
    view->close();
    view->showModal();
    EXPECT_EQ(presenter->workingUsers(), stored);
    view->setItemIndex("comboUserName", 0);
    presenter->comboUserNameChange();
    EXPECT_TRUE(view->checked("swUsers"));
}

TEST_F(ConfigLoginTest, ARightSwitchIsIgnoredWhileASaveRuns) {
    // The first showing's loader posts its end to the dispatcher it finds then: it ends before this
    // test's own dispatcher comes and goes, or it would post to one no longer there.
    ASSERT_TRUE(test_support::waitUntil([this] { return !presenter->slotBusy(TaskSlot::Task); },
                                        std::chrono::seconds(30)));
    // The task's completion comes to this thread.
    platform::qt::QtDispatcher ui;
    platform::setUiDispatcher(&ui);
    logInAs(0);
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    ASSERT_TRUE(presenter->startTask(TaskSlot::Save, "", {}, [opened] { opened.wait(); }, {}));
    view->setItemIndex("comboUserName", 0);
    view->setChecked("swExpert", false);
    presenter->swConnectionClick("swExpert");
    EXPECT_TRUE(presenter->workingUsers()[0].expert);
    EXPECT_TRUE(boxes.calls.empty());
    gate.set_value();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (presenter->slotBusy(TaskSlot::Save) && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(presenter->isSaving());
    // The stored rights come back with the next selection.
    presenter->comboUserNameChange();
    EXPECT_TRUE(view->checked("swExpert"));
    platform::setUiDispatcher(&dispatcher);
}

TEST_F(ConfigLoginTest, WithoutAModelTheLoginDoesNothing) {
    // The first showing's loader reads through the model on its own thread: it ends before the model goes.
    ASSERT_TRUE(test_support::waitUntil([this] { return !presenter->slotBusy(TaskSlot::Task); },
                                        std::chrono::seconds(30)));
    presenter->setModel(nullptr);
    view->close();
    view->showModal();
    typeLogin("Admin", "tajne");
    presenter->buttonLogInClick();
    EXPECT_EQ(presenter->loggedUser(), nullptr);
    EXPECT_TRUE(view->visible("panelLogin"));
    EXPECT_FALSE(view->visible("labelWrongPass"));
}

// The dialog's own window on the real model against the simulated PPEKK: what the operator types
// reaches the model as typed, and the rights follow a login made while the first load still waits.
class ConfigLoginWindowTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        platform::setUiDispatcher(&qtDispatcher);
        // A language without texts: every message keeps its English default.
        model_test::writeFile(file("exe") + "/NONE.lang", "[OTHER]\r\n");
        Lang::setLanguage("NONE");
        auto& users = settings.userAccounts;
        users[0] = account("Admin", "tajne");
        users[0].listener = users[0].connection = users[0].ekasa = users[0].dph = users[0].email = true;
        users[0].round = users[0].users = users[0].expert = users[0].kv7100 = true;
        // What the users card stored for a six-letter Cyrillic password while it read the text through
        // the code page.
        users[1] = account("Manager", "??????");
        users[2] = account("User", "");
        model = makeModel();
        auto made = std::make_unique<zelvo::ui::SettingsWindow>();
        window = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setDevice(&client());
        presenter->setModel(model.get());
        presenter->setSettings(&model->settings());
    }
    void TearDown() override {
        presenter.reset();
        model.reset();
        platform::setUiDispatcher(&dispatcher);
        ModelSimTest::TearDown();
    }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return window->findChild<T*>(name);
    }
    void open() {
        window->show();
        QApplication::processEvents();
    }
    void serveUntilLoaded() {
        ASSERT_TRUE(test_support::waitUntil(
            [this] {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                return !presenter->slotBusy(TaskSlot::Task);
            },
            std::chrono::seconds(30)));
    }
    void logIn(int user, const QString& password) {
        widget<QComboBox>("comboLoginName")->setCurrentIndex(user);
        widget<QLineEdit>("editLoginPass")->setText(password);
        widget<QPushButton>("buttonLogin")->click();
    }

    platform::qt::QtDispatcher qtDispatcher;
    std::unique_ptr<zelvo::model::ZelvoModel> model;
    test_support::RecordingBoxes boxes;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    zelvo::ui::SettingsWindow* window = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
};

TEST_F(ConfigLoginWindowTest, APasswordTheCodePageCannotHoldIsRefusedWithABoxAndNeverStored) {
    const std::vector<std::string> refused{
        "message The password contains a character that cannot be used. Please use other characters."};
    open();
    serveUntilLoaded();
    zelvo::config::UserAccounts stored = model->settings().userAccounts;

    // Another Cyrillic password of six letters does not open the Manager's "??????".
    logIn(1, QString::fromUtf8("привет"));
    EXPECT_EQ(presenter->loggedUser(), nullptr);
    EXPECT_FALSE(widget("panelLogin")->isHidden());
    EXPECT_TRUE(widget("labelWrongPass")->isHidden());
    EXPECT_EQ(boxes.messages(), refused);

    // The users card stores no digest for such a password; the old one stays.
    boxes.calls.clear();
    logIn(0, "tajne");
    ASSERT_NE(presenter->loggedUser(), nullptr);
    // The login renewed the Admin's old digest; nothing else may change from here on.
    stored = model->settings().userAccounts;
    widget<QComboBox>("comboUserName")->setCurrentIndex(2);
    presenter->comboUserNameChange();
    widget<QLineEdit>("editUserPass")->setText(QString::fromUtf8("абв"));
    presenter->editUserPassExit();
    EXPECT_EQ(boxes.messages(), refused);
    EXPECT_EQ(presenter->workingUsers(), stored);
    // A password of Slovak letters is still taken, over its Windows-1250 bytes.
    widget<QLineEdit>("editUserPass")->setText(QString::fromUtf8("Heslo€ľ"));
    presenter->editUserPassExit();
    EXPECT_EQ(OpenSSL::checkPassword(W1250("Heslo€ľ").str(), presenter->workingUsers()[2].pass),
              OpenSSL::PasswordMatch::yes);
    EXPECT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(model->settings().userAccounts, stored);
}

TEST_F(ConfigLoginWindowTest, ALoginWhileTheFirstLoadWaitsLeavesTheCardsUsableOnceItEnds) {
    // A bill holds the device: the first showing's loader waits for it.
    model_test::whileABillHoldsTheDevice(*model, [&] {
        open();
        ASSERT_TRUE(presenter->slotBusy(TaskSlot::Task));
        EXPECT_FALSE(widget("panelConfig")->isEnabled());
        logIn(0, "tajne");
        EXPECT_TRUE(widget("panelLogin")->isHidden());
    });
    serveUntilLoaded();
    EXPECT_TRUE(widget("panelConfig")->isEnabled());
    for (const auto& name : kButtons) EXPECT_TRUE(widget(name.c_str())->isEnabled()) << name;
    for (const auto& name : kCards) EXPECT_TRUE(widget(name.c_str())->isEnabled()) << name;
    EXPECT_TRUE(widget("btnTestSerial")->isEnabled());
}

}  // namespace
