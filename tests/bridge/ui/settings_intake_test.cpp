// The settings dialog's intake cards: the TCP peer list, the exit checks of the numeric edits, browsing
// for the paths and the window message registered on the bus; on the fake view and, for the wiring
// and the path bytes, on the widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "bridge/core/Languages.h"
#include "bridge/core/NumberConversions.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/ui/QtServices.h"
#include "bridge/ui/SettingsWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/MessageBus.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/UiAnswers.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::ConversionError;
namespace Lang = zelvo::core::Lang;

namespace {

// Three fixtures drive a SettingsPresenter at growing depth: on a fake view with recorders, then
// with a model and the window bus added, then on Qt widgets that receive events. In each, the
// presenter takes ownership of the view while the fixture keeps a raw pointer to it, so that
// pointer is good only as long as that presenter lives. A test puts texts into controls found by
// name, runs a handler directly or through an event, and then reads the controls, the recorded
// boxes or the bus. The environment object is registered during static initialisation, before the
// tests run, and googletest owns and deletes it.
const auto* const busEnvironment = ::testing::AddGlobalTestEnvironment(new model_test::BusEnvironment);

using zelvo::forms::SettingsPresenter;
using zelvo::model::ApplicationWindow;
using zelvo::ui::SettingsWindow;

// Both the fake view and the widget lookup use this name, so it has to match the object name of
// the list in the window.
constexpr const char* kPeers = "listViewTcpServer";

// Runs the handlers without widgets: the test calls them itself, in the order in which the
// operator's actions would cause them.
class ConfigIntakeTest : public testing::Test {
  protected:
    ConfigIntakeTest() {
        auto made = std::make_unique<test_support::FakeSettingsView>();
        // The raw pointer must be taken before the move below, which leaves the unique_ptr empty.
        view = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
    }
    std::vector<std::string> peers() const {
        std::vector<std::string> rows;
        for (int i = 0; i < view->rowCount(kPeers); ++i)
            rows.push_back(view->rowCaption(kPeers, i) + (view->rowChecked(kPeers, i) ? " [x] " : " [ ] ") +
                           view->rowSubItem(kPeers, i));
        return rows;
    }

    // The presenter works on these very objects: an answer queued after its construction still
    // reaches it, and its calls can be read here. They are declared before the presenter because
    // members are destroyed in reverse order, so they outlive it.
    test_support::RecordingBoxes boxes;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    // Owned by the presenter; it has to be set again whenever a test builds a new one.
    test_support::FakeSettingsView* view = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
};

// Covers which of the two address edits is taken, when a row counts as a duplicate, and what is
// left in the edits, the selection and the focus afterwards.
TEST_F(ConfigIntakeTest, AddingAPeer) {
    // Texts of the view are Windows-1250 bytes, so the expected caption is built in that encoding
    // and not in UTF-8.
    const std::string yes = W1250("Áno");
    struct Case {
        const char* name;
        std::string ipv4, ipv6;
        std::optional<std::string> lastLeft;  // the sender of the last exit; none: a fresh dialog
        std::string listed;                   // a row there before, empty for none
        std::string added;                    // empty: nothing added
        // The row selected after the click: a refused duplicate points to the row already there,
        // otherwise -1.
        int selected;
        bool editsEmptied;
        bool focusCleared;
    };
    const Case cases[] = {
        {"both empty", "", "", std::nullopt, "", "", -1, true, true},
        {"the longer text wins", "192.168.1.10", "::1", "editTcpIpv6", "", "192.168.1.10", -1, true, true},
        {"the longer text wins, IPv6", "10.0.0.1", "2001:db8::17", "editTcpIpv4", "", "2001:db8::17", -1,
         true, true},
        {"equal lengths, fresh dialog", "10.0.0.1", "fe80::12", std::nullopt, "", "10.0.0.1", -1, true, true},
        {"equal lengths, IPv6 left last", "10.0.0.1", "fe80::12", "editTcpIpv6", "", "fe80::12", -1, true,
         true},
        {"equal lengths, another control left last", "10.0.0.1", "fe80::12", "btnAddIp", "", "10.0.0.1", -1,
         true, true},
        {"a duplicate in other letter case", "", "FE80::1", "editTcpIpv6", "fe80::1", "", 0, false, false},
        {"letter case beyond ASCII", W1250("POKLADŇA-Č"), "", "editTcpIpv4", W1250("pokladňa-č"), "", 0,
         false, false},
        {"a host name", "printer-pc", "", "editTcpIpv4", "10.0.0.2", "printer-pc", -1, true, true},
        {"a partial address", "10.0.0.", "", "editTcpIpv4", "", "10.0.0.", -1, true, true},
        {"text with blanks", "10.0.0.3 x", "", "editTcpIpv4", "10.0.0.3", "10.0.0.3 x", -1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new dialog, since both the rows and the remembered last exit would
        // otherwise carry over into the next one.
        auto made = std::make_unique<test_support::FakeSettingsView>();
        view = made.get();
        // The assignment destroys the previous presenter together with its view; the raw pointer
        // already refers to the new view by then.
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        // The earlier row is unchecked on purpose: a duplicate must leave it as "Nie [ ]" and not
        // switch it on.
        if (!c.listed.empty()) view->addRow(kPeers, "Nie", c.listed, false);
        // The handler takes the sender's name, so the same call also plays the exit of a control
        // that is no address edit.
        if (c.lastLeft) presenter->editTcpIpv6Exit(*c.lastLeft);
        view->setText("editTcpIpv4", c.ipv4);
        view->setText("editTcpIpv6", c.ipv6);
        view->focused = "btnAddIp";  // the click took the focus

        presenter->btnAddIpClick();

        std::vector<std::string> expected;
        if (!c.listed.empty()) expected.push_back("Nie [ ] " + c.listed);
        // A new row goes to the end and starts checked, with the caption that belongs to a checked
        // box.
        if (!c.added.empty()) expected.push_back(yes + " [x] " + c.added);
        EXPECT_EQ(peers(), expected);
        EXPECT_EQ(view->selectedRow(kPeers), c.selected);
        EXPECT_EQ(view->text("editTcpIpv4"), c.editsEmptied ? "" : c.ipv4);
        EXPECT_EQ(view->text("editTcpIpv6"), c.editsEmptied ? "" : c.ipv6);
        EXPECT_EQ(view->focused, c.focusCleared ? "" : "btnAddIp");
    }
}

TEST_F(ConfigIntakeTest, TheBoxOfARowShowsInItsCaptionAndDeleteTakesTheSelectedRow) {
    const std::string yes = W1250("Áno");
    view->setText("editTcpIpv4", "10.0.0.1");
    presenter->btnAddIpClick();
    view->setText("editTcpIpv4", "10.0.0.2");
    presenter->btnAddIpClick();
    // A click toggles the box, and the caption has to follow in both directions: checked to "Nie"
    // here, and back again with the second click.
    view->clickRowBox(kPeers, 1);
    EXPECT_EQ(peers(), (std::vector<std::string>{yes + " [x] 10.0.0.1", "Nie [ ] 10.0.0.2"}));
    view->clickRowBox(kPeers, 1);
    EXPECT_EQ(view->rowCaption(kPeers, 1), yes);

    view->focused = "btnDeleteIp";
    presenter->btnDeleteIpClick();  // nothing selected
    EXPECT_EQ(view->rowCount(kPeers), 2);
    // The focus is cleared even when there was no row to delete.
    EXPECT_EQ(view->focused, "");

    view->setSelectedRow(kPeers, 0);
    presenter->btnDeleteIpClick();
    EXPECT_EQ(peers(), std::vector<std::string>{yes + " [x] 10.0.0.2"});
    // No neighbour is selected after a deletion, so pressing the button again cannot remove a
    // second row by accident.
    EXPECT_EQ(view->selectedRow(kPeers), -1);
}

// Leaving an empty numeric edit fills in a default that depends on the edit. The handler replaces
// nothing but emptiness.
TEST_F(ConfigIntakeTest, LeavingANumericEdit) {
    const struct {
        const char* edit;
        const char* typed;
        const char* left;
    } cases[] = {
        {"editTcpServerPort", "", "12000"},
        {"editTcpReadTime", "", "15000"},
        {"editPTlac", "", "300"},
        {"editStartUpDelay", "", "0"},
        {"editDph3", "", "0"},
        {"editDph1", "", "20"},
        {"editMailPort", "", "587"},
        {"editMailTime", "", "5000"},
        {"editTcpServerPort", "99999", "99999"},  // neither range
        {"editMailTime", "abc", "abc"},           // nor digits are tested
        {"editMsgId", "", ""},                    // not a numeric edit
    };
    for (const auto& c : cases) {
        view->setText(c.edit, c.typed);
        // One handler serves all these edits and picks the default by the sender's name; a name it
        // has no default for, such as editMsgId, stays empty.
        presenter->editTcpPortExit(c.edit);
        EXPECT_EQ(view->text(c.edit), c.left) << c.edit << " '" << c.typed << "'";
    }
}

// The timeout is held between 2000 and 60000, and an empty text becomes the lower bound. The edit
// is rewritten only when the value is out of range: "02500" reads as 2500, which fits, so its
// leading zero stays.
TEST_F(ConfigIntakeTest, LeavingTheResponseTimeout) {
    const struct {
        const char* typed;
        const char* left;
    } cases[] = {{"", "2000"},       {"1500", "2000"},        {"-5", "2000"},
                 {"60001", "60000"}, {"2147483647", "60000"}, {"60000", "60000"},
                 {"2000", "2000"},   {"02500", "02500"}};
    for (const auto& c : cases) {
        view->setText("editHttpResTime", c.typed);
        presenter->editHttpResTimeExit();
        EXPECT_EQ(view->text("editHttpResTime"), c.left) << c.typed;
    }
    // A pasted text that is no whole number fails and stays.
    for (const char* pasted : {"12a", "2147483648", "1 000", "+"}) {
        // 2147483648 is one more than a signed 32-bit integer holds, whereas 2147483647 above
        // still converts and is then lowered to 60000. The blank in "1 000" and a sign without
        // digits fail as well.
        view->setText("editHttpResTime", pasted);
        // The handler lets the conversion error out to its caller. On the widgets the same error
        // ends in a box, as the last test shows.
        EXPECT_THROW(presenter->editHttpResTimeExit(), ConversionError) << pasted;
        EXPECT_EQ(view->text("editHttpResTime"), pasted);
    }
}

// The three buttons treat paths differently. The input button opens at the folder part of the old
// path, the other two pass the old text on whole. Input and output store the chosen name, the info
// button keeps only its folder.
TEST_F(ConfigIntakeTest, BrowsingForThePaths) {
    const std::string allFiles = W1250("Všetky súbory (*.*)|*.*");
    struct Case {
        // A pointer to the handler lets a single loop drive all three buttons.
        void (SettingsPresenter::*click)();
        const char* edit;
        std::string before;
        std::optional<std::string> chosen;  // none: cancelled
        // The folder the dialog must open in, the language key of its title, and the text of the
        // edit afterwards.
        std::string folder, titleKey, after;
    };
    // Both separators count, and the last one is kept: "C:\data\blocek.txt" opens "C:\data\", and
    // choosing "/data/x.txt" for the info path stores "/data/". A cancelled dialog leaves the edit
    // as it was.
    const Case cases[] = {
        {&SettingsPresenter::btnInputDialClick, "editBillPath", "/data/in/blocek.txt", "/data/x.txt",
         "/data/in/", "inputPathDialName", "/data/x.txt"},
        {&SettingsPresenter::btnInputDialClick, "editBillPath", "C:\\data\\blocek.txt", "C:\\data\\x.txt",
         "C:\\data\\", "inputPathDialName", "C:\\data\\x.txt"},
        {&SettingsPresenter::btnInputDialClick, "editBillPath", "blocek.txt", "/data/x.txt", "",
         "inputPathDialName", "/data/x.txt"},  // no folder: the dialog's own
        {&SettingsPresenter::btnInputDialClick, "editBillPath", "/data/in/blocek.txt", std::nullopt,
         "/data/in/", "inputPathDialName", "/data/in/blocek.txt"},
        {&SettingsPresenter::btnOutputDialClick, "editOutputPath", "/data/out", "/data/out/zurnal.txt",
         "/data/out", "outputPathDialName", "/data/out/zurnal.txt"},
        {&SettingsPresenter::btnOutputDialClick, "editOutputPath", "/data/out", std::nullopt, "/data/out",
         "outputPathDialName", "/data/out"},
        {&SettingsPresenter::btnInfoDialClick, "editInfoPath", "/data/info/", "/data/x.txt", "/data/info/",
         "infoPathDialName", "/data/"},
        {&SettingsPresenter::btnInfoDialClick, "editInfoPath", "", "C:\\data\\x.txt", "", "infoPathDialName",
         "C:\\data\\"},
        {&SettingsPresenter::btnInfoDialClick, "editInfoPath", "/data/info/", std::nullopt, "/data/info/",
         "infoPathDialName", "/data/info/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.before);
        files.calls.clear();
        // One answer for the one dialog expected; the earlier calls are cleared so that index 0
        // below belongs to this case.
        files.answers = {c.chosen};
        view->setText(c.edit, c.before);
        (presenter.get()->*c.click)();
        // Fatal on failure, because the checks below index the first call.
        ASSERT_EQ(files.calls.size(), 1u);
        EXPECT_EQ(files.calls[0].folder, c.folder);
        // The English defaults have to equal those the presenter passes, since a language without
        // the key shows the default.
        const std::map<std::string, std::string> titles = {{"inputPathDialName", "Input path"},
                                                           {"outputPathDialName", "Output path"},
                                                           {"infoPathDialName", "Info path"}};
        EXPECT_EQ(files.calls[0].title, Lang::tr(c.titleKey, titles.at(c.titleKey)));
        EXPECT_EQ(files.calls[0].filter, allFiles);
        EXPECT_EQ(view->text(c.edit), c.after);
    }
}

// Registration against the model's window on the bus, checked with the bus tool.
class ConfigRegisterTest : public model_test::ModelDirTest {
  protected:
    // The base class goes first, as the model and the client are built on what it prepares. The
    // presenter then gets a pointer to the settings inside the model, which ties its life to the
    // model's.
    void SetUp() override {
        ModelDirTest::SetUp();
        model = makeModel();
        auto made = std::make_unique<test_support::FakeSettingsView>();
        view = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setModel(model.get());
        presenter->setDevice(&client());
        presenter->setSettings(&model->settings());
    }
    void TearDown() override {
        // The presenter goes before the model it points into, and both go before the base class
        // clears up.
        presenter.reset();
        model.reset();
        ModelDirTest::TearDown();
    }
    // The bus tool's answer, without its line end; a tool that hangs is ended after a few seconds.
    static std::string busTool(const std::string& command, const std::string& argument) {
        // The tool is pointed to the bus directory from the environment. The quotes keep an
        // argument with a blank, such as "KV9100 Pokladna", in one piece for the shell.
        const std::string line = std::string("timeout 10 '") + ZELVO_WM_TOOL + "' --bus '" +
                                 std::getenv(platform::kBusDirVariable) + "' " + command + " '" + argument +
                                 "'";
        // If the shell cannot be started the answer is empty, which no caller takes for a number
        // or a handle.
        FILE* out = ::popen(line.c_str(), "r");
        if (!out) return {};
        std::string text;
        // Longer answers arrive in pieces and are joined, so this size does not limit them.
        char buf[64];
        while (std::fgets(buf, sizeof buf, out)) text += buf;
        ::pclose(out);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }

    std::unique_ptr<zelvo::model::ZelvoModel> model;
    test_support::RecordingBoxes boxes;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    test_support::FakeSettingsView* view = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
};

TEST_F(ConfigRegisterTest, RegistersTheNameAndTakesTheTitleAtOnce) {
    view->setText("editMsgId", "KV9100");
    view->setText("editAppId", "KV9100 Pokladna");
    view->setChecked("swUseWinMsg", false);  // not consulted
    presenter->btnRegisterMsgClick();

    // Registering the name again from another process, in lower case, must yield the number the
    // model already got: a name has one number on the bus, whatever its letter case.
    const std::string number = busTool("register", "kv9100");
    ASSERT_FALSE(number.empty());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Lang::tr("msgRegWNum", "Message registered with number:") + number);
    EXPECT_EQ(std::to_string(model->getWindowMessageId()), number);
    // Found from outside by its new title, which shows that the title reached the bus and not just
    // the window object.
    EXPECT_EQ(busTool("find", "KV9100 Pokladna"), std::to_string(ApplicationWindow::instance().handle()));
    // The settings wait for the save.
    EXPECT_EQ(model->settings().idMessage, "KV8200");
}

TEST_F(ConfigRegisterTest, AnEmptyNameOrTitleIsRefusedAndChangesNothing) {
    // A known registration comes first, so that the refused attempts have a number and a title
    // they could wrongly replace.
    model->registerWindowMessage("KV9300", "KV9300S");
    const std::uint32_t before = model->getWindowMessageId();
    // Name missing, title missing, both missing: either one alone is enough for a refusal.
    const std::pair<const char*, const char*> cases[] = {{"", "KV9400S"}, {"KV9400", ""}, {"", ""}};
    for (const auto& [name, title] : cases) {
        boxes.calls.clear();
        view->setText("editMsgId", name);
        view->setText("editAppId", title);
        presenter->btnRegisterMsgClick();
        EXPECT_EQ(boxes.calls,
                  (std::vector<test_support::BoxCall>{
                      {"message", "", Lang::tr("msgFailedToReg", "Message registration failed")}}))
            << "'" << name << "' '" << title << "'";
        EXPECT_EQ(model->getWindowMessageId(), before);
        EXPECT_EQ(ApplicationWindow::instance().title(), "KV9300S");
    }
    // The refusals left the bus unchanged too: the old title still leads to this window.
    EXPECT_EQ(busTool("find", "KV9300S"), std::to_string(ApplicationWindow::instance().handle()));
}

TEST_F(ConfigRegisterTest, WithoutAModelTheButtonDoesNothing) {
    model->registerWindowMessage("KV9500", "KV9500S");
    // Only the presenter loses the model; the model itself lives on, so the title set above can
    // still be compared.
    presenter->setModel(nullptr);
    view->setText("editMsgId", "KV9600");
    view->setText("editAppId", "KV9600S");
    presenter->btnRegisterMsgClick();
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(ApplicationWindow::instance().title(), "KV9500S");
}

// The widgets: their events reach the handlers, and path edits keep file-system bytes.
class ConfigIntakeWindowTest : public testing::Test {
  protected:
    // The dispatcher and the error boxes are global and are set before the window is created.
    // Errors raised in event handlers are recorded in their own list, apart from the presenter's
    // message boxes.
    ConfigIntakeWindowTest() {
        platform::setUiDispatcher(&dispatcher);
        zelvo::ui::installErrorBoxes();
        zelvo::forms::ErrorUi::setOwner(&errors);
        auto made = std::make_unique<SettingsWindow>();
        window = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, openDialog, progress);
    }
    // The window goes first, with its presenter, while the dispatcher is still in place. Then the
    // global settings are reset, because they refer to members of this fixture that are about to
    // be destroyed.
    ~ConfigIntakeWindowTest() override {
        presenter.reset();
        platform::qt::UiAnswers::setFile({});
        zelvo::forms::ErrorUi::setOwner(nullptr);
        platform::setUiDispatcher(nullptr);
    }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        // Gives null when the name or the type does not match, so the type asked for has to fit
        // the control.
        return window->findChild<T*>(name);
    }
    // Delivers the event at once and needs neither a visible window nor real focus. The reason
    // matters to the receiver: a change of the active window does not count as leaving the
    // control.
    static void leave(QWidget* control, Qt::FocusReason reason = Qt::TabFocusReason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(control, &out);
    }
    // The file dialog answers with these names, in order.
    void answer(const QStringList& names) {
        // One name per line in UTF-8, which also carries names that Windows-1250 has no letters
        // for.
        const QString path = dir.filePath("answers.txt");
        test_support::writeFile(path.toStdString(), (names.join('\n') + '\n').toUtf8().toStdString());
        platform::qt::UiAnswers::setFile(path);
    }

    QTemporaryDir dir;
    platform::qt::QtDispatcher dispatcher;
    test_support::RecordingBoxes boxes;
    test_support::RecordingBoxes errors;
    zelvo::ui::QtFileDialog openDialog;
    test_support::RecordingConfigMainWindow progress;
    SettingsWindow* window = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
};

TEST_F(ConfigIntakeWindowTest, ABrowsedNameOutsideTheCodePageReachesTheFileSystemUnchanged) {
    // The name mixes Slovak and Cyrillic letters. Cyrillic has no place in Windows-1250, so a
    // detour through that code page would lose it and the file would no longer be found.
    const QString folder = dir.filePath(QString::fromUtf8("účty-счет"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString bill = folder + QString::fromUtf8("/блок.txt");
    test_support::writeFile(QFile::encodeName(bill).toStdString(), "x");
    // Given twice because two dialogs follow, one for each button clicked below.
    answer({bill, bill});

    widget<QAbstractButton>("btnInputDial")->click();
    const std::string stored = window->text("editBillPath");
    EXPECT_EQ(stored, QFile::encodeName(bill).toStdString());
    EXPECT_TRUE(std::filesystem::is_regular_file(stored));
    EXPECT_EQ(widget<QLineEdit>("editBillPath")->text(), bill);  // shown as the file system names it

    widget<QAbstractButton>("btnInfoDial")->click();
    // The same chosen file, but cut back to its folder with the separator kept.
    EXPECT_EQ(window->text("editInfoPath"), QFile::encodeName(folder).toStdString() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(window->text("editInfoPath")));
}

TEST_F(ConfigIntakeWindowTest, APathEditGivesBackItsBytesUntilTheOperatorChangesIt) {
    // A folder named in Windows-1250 bytes, which are no UTF-8.
    const std::string filled = "/data/" + std::string(W1250("účty")) + "/zurnal.txt";
    // In Windows-1250 the name starts with the bytes FA E8, which are not valid UTF-8. The
    // widget's text alone could not give them back, so the edit has to return the bytes it was
    // filled with.
    window->setText("editOutputPath", filled);
    EXPECT_EQ(window->text("editOutputPath"), filled);
    EXPECT_EQ(presenter->view().text("editOutputPath"), filled);

    widget<QLineEdit>("editOutputPath")->setText(QString::fromUtf8("/data/účty/z.txt"));
    // Once the shown text has changed, the bytes come from that text, as UTF-8: C3 BA for the
    // first letter and C4 8D for the second.
    EXPECT_EQ(window->text("editOutputPath"), "/data/\xC3\xBA\xC4\x8Dty/z.txt");
    // Other edits keep Windows-1250 text.
    window->setText("editMsgId", W1250("Účty"));
    EXPECT_EQ(widget<QLineEdit>("editMsgId")->text(), QString::fromUtf8("Účty"));
}

TEST_F(ConfigIntakeWindowTest, ControlEventsReachTheHandlers) {
    auto* ipv4 = widget<QLineEdit>("editTcpIpv4");
    auto* ipv6 = widget<QLineEdit>("editTcpIpv6");
    ipv4->setText("10.0.0.1");
    ipv6->setText("fe80::12");
    leave(ipv6);
    EXPECT_EQ(presenter->lastIpEdit(), "editTcpIpv6");
    widget<QAbstractButton>("btnAddIp")->click();
    auto* list = widget<QTreeWidget>(kPeers);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->text(1), "fe80::12");
    EXPECT_EQ(row->text(0), QString::fromUtf8("Áno"));
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    EXPECT_TRUE(ipv4->text().isEmpty());

    // Changing the state of the item is enough to renew its caption; no handler is called by the
    // test.
    row->setCheckState(0, Qt::Unchecked);  // as the operator's click does
    EXPECT_EQ(row->text(0), "Nie");
    row->setCheckState(0, Qt::Checked);
    EXPECT_EQ(row->text(0), QString::fromUtf8("Áno"));

    list->setCurrentItem(row);
    widget<QAbstractButton>("btnDeleteIp")->click();
    EXPECT_EQ(list->topLevelItemCount(), 0);

    auto* port = widget<QLineEdit>("editMailPort");
    port->clear();
    // The edit's own exit event must lead to the default for the mail port, 587.
    leave(port);
    EXPECT_EQ(port->text(), "587");

    // A pasted text that is no whole number: the error box, the text kept.
    auto* timeout = widget<QLineEdit>("editHttpResTime");
    timeout->setText("12a");
    leave(timeout, Qt::ActiveWindowFocusReason);  // another window took the focus: no exit
    EXPECT_TRUE(errors.calls.empty());
    // The conversion error has to be caught before it returns to Qt, whose event delivery does not
    // support exceptions passing through it. It appears as one recorded box instead.
    leave(timeout);
    EXPECT_EQ(timeout->text(), "12a");
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].kind, "error");
    EXPECT_EQ(errors.calls[0].text, "'12a' is not a valid integer value");
    // The failed exit has no lasting effect: the next whole number is read as usual and raised
    // from 1500 to 2000.
    timeout->setText("1500");
    leave(timeout);
    EXPECT_EQ(timeout->text(), "2000");
}

}  // namespace
