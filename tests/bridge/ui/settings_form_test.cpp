// The settings dialog: its controls by name, construction, showing and closing, navigation between the
// cards, Escape, and the captions of each language; through its widgets on Qt's offscreen platform and
// through the fake view.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>

#include "bridge/config/Configuration.h"
#include "bridge/core/Languages.h"
#include "bridge/core/MyIni.h"
#include "bridge/forms/MainPresenter.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/ui/MainWindow.h"
#include "bridge/ui/SettingsWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/ProgramFolder.h"
#include "platform/SerialPorts.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/StyleManager.h"
#include "platform/qt/ToggleSwitch.h"
#include "tests/support/FakeModelPort.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramDevice.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::MyIni;
namespace Lang = zelvo::core::Lang;

namespace {

using zelvo::forms::ConfigCaption;
using zelvo::forms::SettingsPresenter;
using zelvo::ui::SettingsWindow;

// LANG_DIR must expand to a string literal naming a folder that holds SK.lang and EN.lang. The
// tests only read from it: they either copy the files into a temporary folder or parse them in
// memory.
const std::string kShippedFolder = LANG_DIR;

// Every message key the dialog looks up, with its default.
const std::vector<std::pair<std::string, std::string>> kMessageKeys = {
    {"stillSaving", "Please wait until saving is finished"},
    {"loadingConfig", "Loading configuration"},
    {"settingException", "Setting Exception"},
    {"testingPpek", "Testing QORV PPEKK"},
    {"detecting", "Detecting.."},
    {"btnSaveConfig", "Save configuration"},
    {"msgRegWNum", "Message registered with number:"},
    {"msgFailedToReg", "Message registration failed"},
    {"inputPathDialName", "Input path"},
    {"outputPathDialName", "Output path"},
    {"infoPathDialName", "Info path"},
    {"btnSetTest", "Set test mode"},
    {"cancelTestMode", "Cancel test mode"},
    {"passwordRefused",
     "The password contains a character that cannot be used. Please use other characters."}};

// A program folder with the shipped language files and a few of the test's own.
class ConfigLanguageFolder {
  public:
    // Points the program folder at the temporary directory through the environment before any
    // language is set, so that language files are looked up among the copies here.
    ConfigLanguageFolder() {
        setenv(platform::kProgramDirVariable, dir.path().toUtf8().constData(), 1);
        for (const char* name : {"SK.lang", "EN.lang"})
            test_support::writeFile(dir.filePath(name).toStdString(),
                                    test_support::readFile(kShippedFolder + "/" + name));
        // The key sits under OTHER and not under TRANSLATION, the section the caption checks read,
        // so this language supplies no translated caption.
        test_support::writeFile(dir.filePath("NONE.lang").toStdString(), "[OTHER]\r\nbuttonLogin=x\r\n");
        // One key in the right section: with LOGIN running, buttonLogin is the one caption that
        // comes from the file, and the other rows have to use their defaults.
        test_support::writeFile(dir.filePath("LOGIN.lang").toStdString(),
                                "[TRANSLATION]\r\nbuttonLogin=Vstup\r\n");
        // The running language is shared by the whole process, and an earlier test may have left
        // SK or LOGIN behind. It has to be reset here, before a fixture builds its view and
        // presenter.
        Lang::setLanguage("NONE");
        settings.lang = "SK";
    }
    // The variable goes first; the members are destroyed after this body, so the directory is
    // removed only when nothing points the program at it any more.
    ~ConfigLanguageFolder() { unsetenv(platform::kProgramDirVariable); }
    QTemporaryDir dir;
    // The dialog's settings: the language the folder holds.
    zelvo::config::Configuration settings;
};

// Serves the user-interface thread until the first showing's loader has ended.
void serveUntilLoaded(const SettingsPresenter& presenter) {
    // The limit turns a loader that never ends into a failed test instead of a hang. The steady
    // clock keeps it independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (presenter.slotBusy(zelvo::forms::TaskSlot::Task) && std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // A fatal assertion in a helper leaves the helper and not the test that called it, so the test
    // goes on after a timeout with the failure recorded.
    ASSERT_FALSE(presenter.slotBusy(zelvo::forms::TaskSlot::Task));
}

// Runs the presenter against the real window. The presenter owns the window and the test keeps a
// plain pointer to it, so tests can act through the widgets and check the result through either
// side.
class ConfigWindowTest : public testing::Test {
  protected:
    ConfigWindowTest() {
        // The dispatcher is installed before the window and the presenter exist, so it is in place
        // for whatever they hand to the user-interface thread from their first moment.
        platform::setUiDispatcher(&dispatcher);
        auto made = std::make_unique<SettingsWindow>();
        // Taken before the move below, which leaves the unique pointer empty.
        window = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setDevice(&device.client);
        // The presenter gets the address of the folder's settings, so what a test writes to them
        // later is what the presenter sees.
        presenter->setSettings(&folder.settings);
    }
    // The order matters: the presenter and its window go while the dispatcher is still installed,
    // and the dispatcher is taken out before the member it points to is destroyed.
    ~ConfigWindowTest() override {
        presenter.reset();
        platform::setUiDispatcher(nullptr);
    }
    // Searches the whole tree below the window by object name. The result is null when no child
    // has that name, and also when one has it but is not a T, which lets a test check the type of
    // a control.
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return window->findChild<T*>(name);
    }
    // Shows the dialog as the main window's command does, without a modal loop.
    void openDialog() {
        // show() returns at once, where exec() would block the test. The events are served first
        // so that the showing is handled, then the wait covers the loader. On later showings no
        // loader is started and the wait ends immediately.
        window->show();
        QApplication::processEvents();
        serveUntilLoaded(*presenter);
    }
    // Closes as the window's own close button would; the tests expect the result to be Rejected
    // afterwards.
    void closeDialog() {
        window->close();
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so everything handed to the presenter is declared
    // before it and would outlive it even without the explicit reset.
    platform::qt::QtDispatcher dispatcher;
    ConfigLanguageFolder folder;
    test_support::ProgramDevice device;
    test_support::RecordingBoxes boxes;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    // Not owned: it dangles as soon as the presenter is reset.
    SettingsWindow* window = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
};

// The presenter addresses controls by string, so a control renamed in the form still compiles and
// fails only at run time. This test is where such a slip shows.
TEST_F(ConfigWindowTest, EveryNamedControlIsThere) {
    EXPECT_EQ(window->objectName(), "formConfig");
    EXPECT_EQ(window->windowTitle().toStdString(), "Konfigurácia tlačového manažéra");
    EXPECT_EQ(window->size(), QSize(561, 417));
    // Equal minimum and maximum sizes mean the operator cannot resize the dialog.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    for (const auto& row : SettingsPresenter::captionTable()) {
        ASSERT_NE(widget(row.control.c_str()), nullptr) << row.control;
        // For these rows the caption belongs to a label attached to the control and not to the
        // control itself. Here it only has to be found; the texts are compared in the caption
        // tests.
        if (row.target == ConfigCaption::Target::AttachedLabel) {
            EXPECT_NO_THROW(window->labelText(row.control)) << row.control;
        }
    }
    // Pins the size of the table, so adding or removing a caption row means changing this number
    // too.
    EXPECT_EQ(SettingsPresenter::captionTable().size(), 106u);
    const char* controls[] = {
        "panelMain", "panelLogin", "panelConfig", "panelLeft", "cpanelConfig", "Image1", "comboLoginName",
        "editLoginPass", "Button2", "labelSaved", "cpanelFiles", "cpanelId", "cpanelEKv7100", "SpeedButton1",
        "gpIdTop", "cardFiles", "cardSubory", "cardTcpServer", "cardConnect", "cardId", "cardIdId",
        "cardIdImport", "cardDphEmail", "cardKv7100", "cardEKv7100Settings", "cardHeaderFooter",
        "cardTenders", "cardRound", "cardUsers", "cardExpert",
        // files and TCP server
        "swRelease", "swDel", "swCopy", "swRemoveInfo", "editPTlac", "editDelay", "editMsgId", "editAppId",
        "swUseWinMsg", "swUseTcp", "listViewTcpServer", "editTcpServerAddress", "editTcpServerPort",
        "editTcpMaxTimeout", "editTcpServerRead", "swFilterTcp", "swTcpWelcome", "editTcpIpv4", "editTcpIpv6",
        // connection
        "panelQorv", "editTcpReadTime", "editTcpConTime", "editStartUpDelay", "swIsGraphicHeader",
        "comboComPort", "comboBaud", "comboPrinterType", "btnTestSerial", "comboQorvCommand",
        "btnSendQorvCmd", "memoQorvBottom", "labelQorvConnTout",
        // identity
        "memoHead", "swException", "swPayer", "swPortable", "swOfflineMsgs", "editHttpResTime",
        // VAT, print settings, header and footer, tenders
        "panelDph", "labelVatState", "editOutWidth", "editSumOutWidth", "editSumaStr", "gbEmail",
        "editMailHost", "editMailPort", "editMailUser", "editMailPass", "editMailTime", "memoCustomHeader",
        "memoCustomFooter", "comboCustomSeq", "editBcParams", "GroupBox8", "editInitSeq", "editNormalFont",
        "editHighFont", "editBoldFont", "editOpenDrw", "editPlat1", "editPlat8", "editPlat9", "editPlat10",
        "labelTenderState", "btnTenderDefault", "btnSetTenders",
        // users and expert
        "comboUserName", "editUserPass", "swFiles", "swConnection", "swEKasa", "swDPH", "swEmail", "swRound",
        "swUsers", "swExpert", "swKv7100Right", "panelToggles", "swAccessControl", "swDeleteControl",
        "swBillCopy", "swTest", "swShowMsg", "swDebug", "swDeas", "Label10", "swCalcSum", "swSkuba",
        "swCurrencies", "Panel1", "Label82", "comboStyle", "comboLang", "rgroupPriority", "GroupBox1",
        "editFixReceipt", "btnGetErrCode", "btnFixReceipt"};
    // A non-fatal check, so that one run lists every missing name and not just the first.
    for (const char* name : controls) EXPECT_NE(widget(name), nullptr) << name;
    for (const char* name : {"swFiles", "swTest", "swUseTcp", "swException"})
        EXPECT_NE(widget<platform::qt::ToggleSwitch>(name), nullptr) << name;
}

// Looks at the limits set on the edits themselves, before the dialog has ever been shown.
TEST_F(ConfigWindowTest, EditsLimitAndMaskWhatTheyTake) {
    // 32767 is the default maximum length of a QLineEdit, so those rows state that no limit of
    // their own was set.
    const struct {
        const char* edit;
        bool digits;
        int maxLength;
        bool masked;
    } cases[] = {{"editTcpServerPort", true, 32767, false}, {"editDph3", true, 2, false},
                 {"editOutWidth", true, 3, false},          {"editPlat1", false, 10, false},
                 {"editLoginPass", false, 32767, true},     {"editCertPass", false, 32767, true},
                 {"editMailPass", false, 32767, true},      {"editTcpIpv6", false, 32767, false},
                 {"editMailTime", true, 32767, false},      {"editTcpIp", false, 32767, false}};
    for (const auto& c : cases) {
        auto* edit = widget<QLineEdit>(c.edit);
        ASSERT_NE(edit, nullptr) << c.edit;
        EXPECT_EQ(edit->maxLength(), c.maxLength) << c.edit;
        EXPECT_EQ(edit->echoMode() == QLineEdit::Password, c.masked) << c.edit;
        // Two digits and a letter: a digits-only validator must call this Invalid, while the other
        // edits have to let it pass. The validator is asked directly, so the maximum length, 2 for
        // editDph3, does not cut the text first.
        QString typed = QStringLiteral("12a");
        // validate() takes the text and the cursor position by reference, so both need to be
        // variables.
        int at = 0;
        // An edit without a validator counts as refusing nothing; the null check comes first
        // because most text fields may have none.
        const bool refused =
            edit->validator() && edit->validator()->validate(typed, at) == QValidator::Invalid;
        EXPECT_EQ(refused, c.digits) << c.edit;
    }
    EXPECT_TRUE(widget<QLineEdit>("editTcpServerAddress")->isReadOnly());
    EXPECT_FALSE(window->visible("btnRound"));
    EXPECT_FALSE(window->visible("labelWrongPass"));
    EXPECT_FALSE(window->visible("labelSaved"));
    EXPECT_FALSE(window->visible("editPlat9"));
    for (const char* hidden : {"swDeas", "swCalcSum", "swSkuba", "swCurrencies"})
        EXPECT_FALSE(window->visible(hidden)) << hidden;
    EXPECT_FALSE(window->enabled("swCalcSum"));
    EXPECT_FALSE(window->enabled("swSkuba"));
    EXPECT_FALSE(window->timerEnabled("timerImg"));
}

// Checks what the constructors leave behind. The window is never shown here, yet panelLogin has to
// count as visible, so visible() must answer for the control's own setting; QWidget::isVisible
// would be false for every child of an unshown window.
TEST_F(ConfigWindowTest, ConstructionSetsItsStartingState) {
    const struct {
        const char* panel;
        const char* card;
    } pages[] = {{"cpanelConfig", "cardFiles"},
                 {"cpanelFiles", "cardSubory"},
                 {"cpanelId", "cardIdId"},
                 {"cpanelEKv7100", "cardEKv7100Settings"}};
    for (const auto& p : pages)
        EXPECT_EQ(widget<QStackedWidget>(p.panel)->currentWidget()->objectName(), p.card) << p.panel;
    // panelLogin lies over panelConfig.
    EXPECT_TRUE(window->visible("panelLogin"));
    // Qt paints sibling widgets in the order of the parent's child list, later ones on top. A
    // higher index for panelLogin therefore means that it covers panelConfig.
    const auto siblings = widget("panelMain")->children();
    EXPECT_GT(siblings.indexOf(widget("panelLogin")), siblings.indexOf(widget("panelConfig")));

    const auto qorv = window->items("comboQorvCommand");
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(qorv.size(), 7u);
    EXPECT_EQ(qorv.front(), "1. Read status");
    EXPECT_EQ(window->text("comboQorvCommand"), "Read offline count");
    const auto printers = window->items("comboPrinterType");
    // Also guards the index below: position 3 counts from zero and is the entry captioned 04.
    ASSERT_EQ(printers.size(), 10u);
    EXPECT_EQ(printers[3], "04. SRP350");
    EXPECT_EQ(window->text("comboPrinterType"), "10. TSP650");
    EXPECT_EQ(SettingsPresenter::ppekkCommands().at("Read cert date"), "E51");
    // The type number is neither the list position nor the number in the caption: entry 06 maps to
    // 8. The number has to be looked up by caption.
    EXPECT_EQ(SettingsPresenter::printerTypes().at("06. SRP350III"), 8);

    EXPECT_EQ(presenter->lastIpEdit(), "editTcpIpv4");
    EXPECT_EQ(presenter->numericDefaults().size(), 12u);
    EXPECT_EQ(presenter->numericDefaults().at("editTcpReadTime"), 15000);
    // A digits-only edit need not have a numeric default: editDph3 takes digits only but is not in
    // this map.
    EXPECT_EQ(presenter->numericDefaults().count("editDph3"), 0u);
    EXPECT_FALSE(presenter->cardsLoaded());
}

// Each button is clicked as a widget, so the test covers the connection from the button to its
// handler as well as the choice of card.
TEST_F(ConfigWindowTest, LeftAndCardTopButtonsChooseTheCardOfTheirTag) {
    openDialog();
    const struct {
        const char* button;
        const char* panel;
        const char* card;
    } cases[] = {{"btnConnection", "cpanelConfig", "cardConnect"},
                 {"btnEKasa", "cpanelConfig", "cardId"},
                 {"btnDphEmail", "cpanelConfig", "cardDphEmail"},
                 {"btnKv7100", "cpanelConfig", "cardKv7100"},
                 {"btnRound", "cpanelConfig", "cardRound"},
                 {"btnUser", "cpanelConfig", "cardUsers"},
                 {"btnExpert", "cpanelConfig", "cardExpert"},
                 {"btnListener", "cpanelConfig", "cardFiles"},
                 {"btnTcpServer", "cpanelFiles", "cardTcpServer"},
                 {"btnFiles", "cpanelFiles", "cardSubory"},
                 {"btnEkasaImport", "cpanelId", "cardIdImport"},
                 {"btnEkasaUser", "cpanelId", "cardIdId"},
                 {"btnTenders", "cpanelEKv7100", "cardTenders"},
                 {"btnHeaderFooter", "cpanelEKv7100", "cardHeaderFooter"},
                 {"btnEKv7100Settings", "cpanelEKv7100", "cardEKv7100Settings"}};
    // The order of the rows matters. The button of a panel's starting card comes last in its
    // panel, for instance btnListener for cardFiles, so no row passes merely because its card was
    // already showing.
    for (const auto& c : cases) {
        // click() works on a button that is hidden or covered, as btnRound and the whole left
        // column are here, but does nothing on a disabled one. That is why the dialog has to be
        // loaded first: the configuration panel is disabled during loading.
        widget<QAbstractButton>(c.button)->click();
        EXPECT_EQ(widget<QStackedWidget>(c.panel)->currentWidget()->objectName(), c.card) << c.button;
        EXPECT_TRUE(window->checked(c.button)) << c.button;
    }
    // One left button down at a time.
    widget<QAbstractButton>("btnExpert")->click();
    EXPECT_TRUE(window->checked("btnExpert"));
    // btnListener was the last left button pressed in the loop and was checked there, so this sees
    // it released by btnExpert.
    EXPECT_FALSE(window->checked("btnListener"));
    closeDialog();
}

// Separates what a new showing resets, namely the left selection and the login panel, from what it
// keeps: the inner cards and the text in the fields.
TEST_F(ConfigWindowTest, InnerPagesPersistAcrossOpeningsWhileTheDialogReturnsToFiles) {
    openDialog();
    widget<QAbstractButton>("btnTcpServer")->click();
    widget<QAbstractButton>("btnEkasaImport")->click();
    widget<QAbstractButton>("btnTenders")->click();
    // Leaves the left selection away from the files card, so that its return on the next showing
    // can be seen.
    widget<QAbstractButton>("btnKv7100")->click();
    window->setText("editMsgId", "typed");
    closeDialog();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);

    openDialog();
    // Cards are counted from zero. Index 0 is cardFiles; below, 1 is cardTcpServer, 1 is
    // cardIdImport and 2 is cardTenders.
    EXPECT_EQ(window->activeCard("cpanelConfig"), 0);
    EXPECT_TRUE(window->checked("btnListener"));
    EXPECT_FALSE(window->checked("btnKv7100"));
    EXPECT_EQ(window->activeCard("cpanelFiles"), 1);
    EXPECT_EQ(window->activeCard("cpanelId"), 1);
    EXPECT_EQ(window->activeCard("cpanelEKv7100"), 2);
    EXPECT_TRUE(window->checked("btnTcpServer"));
    EXPECT_TRUE(window->checked("btnTenders"));
    // Only the first showing loads the settings into the cards, so text typed but not saved is
    // still there at the next one.
    EXPECT_EQ(window->text("editMsgId"), "typed");
    EXPECT_TRUE(window->visible("panelLogin"));
    closeDialog();
}

TEST_F(ConfigWindowTest, EscapeClosesWithCancelFromAnyControl) {
    for (const char* control : {"comboLoginName", "editLoginPass", "editTcpServerPort", "memoCustomHeader"}) {
        openDialog();
        ASSERT_TRUE(window->isVisible());
        // Hiding the login panel does not leak into the next round: every closing has to bring it
        // back, which the last check of the loop confirms.
        if (std::string(control) != "comboLoginName") widget("panelLogin")->hide();
        widget(control)->setFocus();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        // Sent to whatever holds the focus in the window, as a real key press would be. Qt passes
        // a key event that a widget ignores on to its parents, and this is how the press can reach
        // the dialog from a nested control.
        QApplication::sendEvent(window->focusWidget(), &escape);
        QApplication::processEvents();
        EXPECT_FALSE(window->isVisible()) << control;
        EXPECT_EQ(window->result(), QDialog::Rejected) << control;
        EXPECT_TRUE(window->visible("panelLogin")) << control;
    }
}

TEST_F(ConfigWindowTest, AStyleAppliesWhenChosenOrConfirmedWithEnterNotOnEachKeystroke) {
    using platform::qt::StyleManager;
    auto* combo = widget<QComboBox>("comboStyle");
    // A whole key stroke: press, release, then the queued events, so that anything the stroke
    // posted has run before the next check. Letters are sent with key code 0 because a line edit
    // inserts the event's text and does not need the code.
    auto press = [](QWidget* target, int key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &up);
        QApplication::processEvents();
    };
    openDialog();
    widget("panelLogin")->hide();
    // The box still holds the name of its selected entry; without clearing it the letters would
    // not form a style name by themselves.
    combo->lineEdit()->clear();
    combo->lineEdit()->setFocus();
    for (const QChar c : QStringLiteral("sky")) press(combo->lineEdit(), 0, QString(c));
    EXPECT_TRUE(window->isVisible());
    // The full name is already typed at this point, so a handler tied to each text change would
    // have applied the style by now. The check needs another style to be active when the test
    // starts.
    EXPECT_NE(StyleManager::activeStyleName(), QStringLiteral("Sky"));
    // Enter applies through the line edit alone: the list's activation would apply it twice.
    int activations = 0;
    const auto counting = QObject::connect(combo, &QComboBox::activated, [&activations] { ++activations; });
    press(combo->lineEdit(), Qt::Key_Return, QStringLiteral("\r"));
    // The counter is to see the Enter key only; activated is emitted by hand further down.
    QObject::disconnect(counting);
    EXPECT_EQ(activations, 0);
    // Applying a style closes the dialog, so its visibility also tells whether a style was
    // applied.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(StyleManager::activeStyleName(), QStringLiteral("Sky"));
    EXPECT_EQ(combo->count(), 8);  // the typed name is not added to the list

    // Typed and left without Enter: nothing applies, and the box shows the chosen item again.
    openDialog();
    combo->lineEdit()->setFocus();
    for (const QChar c : QStringLiteral("onyx blue")) press(combo->lineEdit(), 0, QString(c));
    // Sent directly to the line edit, so the result does not depend on how the platform moves the
    // focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(combo->lineEdit(), &out);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(StyleManager::activeStyleName(), QStringLiteral("Sky"));
    EXPECT_EQ(combo->currentText(), combo->itemText(combo->currentIndex()));

    // Changing the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the next line emits it.
    combo->setCurrentIndex(5);
    emit combo->activated(5);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(StyleManager::activeStyleName(), QStringLiteral("Ruby Graphite"));
    EXPECT_TRUE(boxes.calls.empty());
    // The active style is shared by the process. Left in place, it would carry over into later
    // tests and would make the first check of this one fail on a repeated run.
    StyleManager::trySetStyle(StyleManager::kSystemStyle, false);
}

// Measures the room for text inside the laid-out edit and compares it with the width of the
// default text.
TEST_F(ConfigWindowTest, TheBarcodeFieldShowsItsDefaultWhole) {
    openDialog();
    auto* edit = widget<QLineEdit>("editBcParams");
    window->setText("editBcParams", zelvo::forms::SettingsPresenter::barcodeText({2, 1, 40, 2}));
    // Walks from the edit up to the window and brings each page on the way to the front. A page
    // that was never current may not have been laid out, and its sizes would mean nothing.
    for (QWidget* w = edit; w && w != window; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) stack->setCurrentWidget(w);
        // A tab page sits in a stack inside the tab widget, so the tab widget is the page's
        // grandparent. Near the window there may be no grandparent; the cast of null then gives
        // null.
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()))
            tabs->setCurrentWidget(w);
    }
    // What a line edit leaves for its text: the frame, the text margins and two pixels a side.
    const auto room = [edit] {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // initFrom() does not fill in the line width, and the style takes it off the contents
        // rectangle. Left at zero, the room would come out too large.
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect inside = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        return inside.width() - margins.left() - margins.right() - 2 * 2;
    };
    // The form's font, then a larger one as a style may set.
    for (const int grow : {0, 3}) {
        SCOPED_TRACE(grow);
        QFont font = window->font();
        // The first round adds nothing and so leaves the font as it was; the second therefore
        // tests the form's own size plus 3 points.
        font.setPointSize(font.pointSize() + grow);
        window->setFont(font);
        // Lets the font change and any new layout take effect before the edit is measured.
        QApplication::processEvents();
        ASSERT_TRUE(edit->isVisible());
        EXPECT_GE(room(), edit->fontMetrics().horizontalAdvance(edit->text())) << edit->width();
    }
}

TEST_F(ConfigWindowTest, TheAddressColumnTakesTheListWidthLessTheFirstColumn) {
    auto* list = widget<QTreeWidget>("listViewTcpServer");
    openDialog();
    // A fixed width and a set first column make the expected result independent of the form's
    // layout.
    list->setFixedWidth(240);
    list->header()->resizeSection(0, 60);
    // The column is worked out when the dialog is shown, so the new widths count only after
    // closing and opening again.
    closeDialog();
    openDialog();
    // 240 less 60 leaves 180, and the column gets 5 pixels less than that. The result lies within
    // the limits checked below, so it is the computed width and not a limit.
    EXPECT_EQ(list->header()->sectionSize(1), 175);
    // The operator may drag it between 170 and 180 only.
    list->header()->resizeSection(1, 300);
    EXPECT_EQ(list->header()->sectionSize(1), 180);
    list->header()->resizeSection(1, 20);
    EXPECT_EQ(list->header()->sectionSize(1), 170);
    closeDialog();
}

TEST_F(ConfigWindowTest, CaptionsFollowTheLanguageFile) {
    // The form's own captions are the Slovak ones of SK.lang.
    std::map<std::string, std::string> form;
    auto caption = [this](const ConfigCaption& row) {
        return row.target == ConfigCaption::Target::AttachedLabel ? window->labelText(row.control)
                                                                  : window->text(row.control);
    };
    // Taken while NONE is running, so these are the captions the form was built with.
    for (const auto& row : SettingsPresenter::captionTable()) form[row.control] = caption(row);
    // The change of language reaches the existing dialog by itself: the test calls nothing on the
    // presenter and does not show the window.
    Lang::setLanguage("SK");
    for (const auto& row : SettingsPresenter::captionTable())
        EXPECT_EQ(caption(row), form[row.control]) << row.key;

    // Only buttonLogin in the file: every other row shows its default; an edit keeps its own text.
    window->setText("editBillPath", "C:/bills/in.txt");
    Lang::setLanguage("LOGIN");
    for (const auto& row : SettingsPresenter::captionTable())
        EXPECT_EQ(caption(row), row.key == "buttonLogin" ? "Vstup" : row.defaultText) << row.key;
    // Some defaults are the bare name of the control, so an untranslated caption shows up as that
    // name.
    EXPECT_EQ(window->text("btnSaveConfig"), "btnSaveConfig");
    EXPECT_EQ(window->text("chbLocalHost"), "Localhost");
    EXPECT_EQ(window->text("labelQorvReadTout"), "Read timeout");
    // For an edit the caption goes to the attached label. Writing it to the control would
    // overwrite what the operator entered, which the next check rules out.
    EXPECT_EQ(window->labelText("editBillPath"), "editBillPath");
    EXPECT_EQ(window->text("editBillPath"), "C:/bills/in.txt");
    EXPECT_EQ(window->text("labelQorvConnTout"), "Connect timeout");
}

// Sends each control the event its handler waits for and checks the effect, without showing the
// dialog.
TEST_F(ConfigWindowTest, ConnectionAndPrintCardControlsReachTheirHandlers) {
    // Builds a small sysfs tree with one serial port. The entry gets a device link, as a port with
    // hardware behind it has.
    QTemporaryDir sysfs;
    QDir(sysfs.path()).mkpath("class/tty/ttyUSB3");
    QDir(sysfs.path()).mkpath("devices/usb");
    QFile::link(sysfs.filePath("devices/usb"), sysfs.filePath("class/tty/ttyUSB3/device"));
    // Directs the port search to that tree, so the result does not depend on the ports of the
    // machine running the test.
    setenv(platform::kSysfsRootVariable, sysfs.path().toUtf8().constData(), 1);
    // The window is never shown here and cannot take the real focus, so the focus events are sent
    // straight to the widgets.
    auto focus = [](QWidget* w, QEvent::Type type) {
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(w, &event);
    };
    // Entering the box refills the list of ports, so a device plugged in while the dialog is open
    // can be found.
    focus(widget("comboComPort"), QEvent::FocusIn);
    EXPECT_EQ(window->items("comboComPort"), std::vector<std::string>{"/dev/ttyUSB3"});
    unsetenv(platform::kSysfsRootVariable);
    // The printer list takes no typed text.
    EXPECT_FALSE(widget<QComboBox>("comboPrinterType")->isEditable());

    window->setText("editTcpIp", "localhost:30000");
    focus(widget("editTcpIp"), QEvent::FocusOut);
    EXPECT_TRUE(window->checked("chbLocalHost"));
    // A width left empty gets its default when the edit loses the focus: 40 here and 32 for the
    // sum width below.
    window->setText("editOutWidth", "");
    focus(widget("editOutWidth"), QEvent::FocusOut);
    EXPECT_EQ(window->text("editOutWidth"), "40");
    window->setText("editSumOutWidth", "");
    focus(widget("editSumOutWidth"), QEvent::FocusOut);
    EXPECT_EQ(window->text("editSumOutWidth"), "32");

    // Entering a memo makes it the target for the preset sequences, so that choosing one later
    // knows where to put it even though the focus has moved to the list.
    focus(widget("memoCustomFooter"), QEvent::FocusIn);
    EXPECT_EQ(presenter->seqTargetMemo(), "memoCustomFooter");
    window->setText("memoCustomFooter", "Dakujeme");
    auto* presets = widget<QComboBox>("comboCustomSeq");
    presets->setCurrentIndex(7);
    // Emitted by hand, since setting the index does not count as a choice. The sequence is
    // appended to the memo's text and does not replace it.
    emit presets->activated(7);
    EXPECT_EQ(window->text("memoCustomFooter"), "Dakujeme~1A");

    widget<QAbstractButton>("btnTestSerial")->click();
    // The port list has been filled, but no port was chosen. The comparison covers all recorded
    // boxes, so it also shows that none of the earlier steps raised one.
    EXPECT_EQ(boxes.calls, (std::vector<test_support::BoxCall>{{"message", "", "Please set COM PORT"}}));

    window->addRow("listViewTcpServer", "Nie", "10.0.0.5", false);
    window->addRow("listViewTcpServer", W1250("Áno"), "9.1.1.1", true);
    ASSERT_EQ(window->rowCount("listViewTcpServer"), 2);
    EXPECT_EQ(window->rowCaption("listViewTcpServer", 0), "Nie");
    EXPECT_EQ(window->rowSubItem("listViewTcpServer", 0), "10.0.0.5");
    EXPECT_FALSE(window->rowChecked("listViewTcpServer", 0));
    EXPECT_EQ(window->rowCaption("listViewTcpServer", 1), W1250("Áno").str());
    EXPECT_EQ(window->rowSubItem("listViewTcpServer", 1), "9.1.1.1");
    EXPECT_TRUE(window->rowChecked("listViewTcpServer", 1));
    // Looks at the item itself: the check mark belongs to the first column.
    EXPECT_EQ(widget<QTreeWidget>("listViewTcpServer")->topLevelItem(1)->checkState(0), Qt::Checked);
    // From the end, because deleting row 0 first would move the other row up to index 0.
    window->deleteRow("listViewTcpServer", 1);
    window->deleteRow("listViewTcpServer", 0);
    EXPECT_EQ(window->rowCount("listViewTcpServer"), 0);
}

TEST_F(ConfigWindowTest, ChoosingALanguageTranslatesBothWindowsAndClosingUnsavedTakesItBack) {
    // The presenter below works on this window and the recorders, so they are declared first and
    // destroyed after it.
    zelvo::ui::MainWindow mainWindow;
    test_support::RecordingBoxes mainBoxes;
    test_support::RecordingTray tray;
    test_support::RecordingShell shell;
    zelvo::forms::MainPresenter mainPresenter(mainWindow, mainBoxes, tray, shell, [](const auto&, auto) {
        return std::make_unique<test_support::FakeModelPort>();
    });
    // The language that closing without saving is expected to bring back.
    Lang::setLanguage("SK");
    openDialog();
    presenter->loadUsers();
    window->setItems("comboLang", {"EN", "SK"});
    window->setItemIndex("comboLang", 0);
    // Setting the index from code does not stand for a choice by the operator, so the handler is
    // called directly.
    presenter->comboLangSelect();
    EXPECT_EQ(Lang::language(), "EN");
    // Read only: a model bound to the file would write it back, sorted.
    MyIni en;
    std::ifstream enIn(kShippedFolder + "/EN.lang", std::ios::binary);
    en.parse(enIn);
    for (const auto& row : SettingsPresenter::captionTable()) {
        const std::string shown = row.target == ConfigCaption::Target::AttachedLabel
                                      ? window->labelText(row.control)
                                      : window->text(row.control);
        // A key missing from the file would give an empty text here; the test of the shipped files
        // makes sure that no row is empty.
        EXPECT_EQ(shown, en.getString("TRANSLATION", row.key, "")) << row.key;
    }
    EXPECT_EQ(window->text("btnSaveConfig"), "Save configuration");
    EXPECT_EQ(mainWindow.text("Konfigurcia1"), "Configuration");

    // Nothing was saved, so closing has to undo the choice in the running language and in the
    // captions of both windows.
    closeDialog();
    EXPECT_EQ(Lang::language(), "SK");
    EXPECT_EQ(window->text("btnSaveConfig"), W1250("Ulož nastavenie").str());
    EXPECT_EQ(mainWindow.text("Konfigurcia1"), W1250("Konfigurácia").str());

    // The running language chosen again loads and translates again.
    openDialog();
    // A marker that shows whether translation ran. SK is already the running language, so a
    // handler that skipped an unchanged choice would leave the marker in place.
    window->setText("buttonLogin", "changed");
    window->setItemIndex("comboLang", 1);
    presenter->comboLangSelect();
    EXPECT_EQ(window->text("buttonLogin"), W1250("Prihlásiť").str());
    // No entry selected: nothing happens.
    window->setText("buttonLogin", "changed");
    window->setItemIndex("comboLang", -1);
    presenter->comboLangSelect();
    EXPECT_EQ(window->text("buttonLogin"), "changed");
    closeDialog();
}

TEST(ConfigLanguageFilesTest, BothShippedFilesHoldEveryKeyTheDialogLooksUp) {
    for (const char* language : {"EN", "SK"}) {
        // Read only: a model bound to the file would write it back, sorted.
        MyIni file;
        std::ifstream fileIn(kShippedFolder + "/" + language + ".lang", std::ios::binary);
        file.parse(fileIn);
        for (const auto& row : SettingsPresenter::captionTable())
            EXPECT_FALSE(file.getString("TRANSLATION", row.key, "").empty()) << language << " " << row.key;
        // These keys are looked up for messages and are not rows of the caption table, so they are
        // listed and checked separately.
        for (const auto& [key, english] : kMessageKeys) {
            EXPECT_FALSE(file.getString("TRANSLATION", key, "").empty()) << language << " " << key;
            // The defaults in the list are English, so only the EN file can be compared with them;
            // for SK the key merely has to be present.
            if (std::string(language) == "EN" && key != "btnSaveConfig") {
                EXPECT_EQ(file.getString("TRANSLATION", key, ""), english) << key;
            }
        }
    }
}

// The presenter on the fake view.
class ConfigPresenterTest : public testing::Test {
  protected:
    // Wired in the same order as the window fixture, with the fake view in place of the widgets.
    // The pointer is again taken before ownership passes to the presenter.
    ConfigPresenterTest() {
        platform::setUiDispatcher(&dispatcher);
        auto made = std::make_unique<test_support::FakeSettingsView>();
        view = made.get();
        presenter = std::make_unique<SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setDevice(&device.client);
        presenter->setSettings(&folder.settings);
    }
    // As with the real window, the presenter goes while the dispatcher is still installed.
    ~ConfigPresenterTest() override {
        presenter.reset();
        platform::setUiDispatcher(nullptr);
    }
    platform::qt::QtDispatcher dispatcher;
    ConfigLanguageFolder folder;
    test_support::ProgramDevice device;
    test_support::RecordingBoxes boxes;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    test_support::FakeSettingsView* view = nullptr;
    std::unique_ptr<SettingsPresenter> presenter;
};

// Follows two showings in a row: the first starts the loader, the second finds everything loaded
// and only resets the login.
TEST_F(ConfigPresenterTest, TheFirstShowingLoadsOnceAndEveryShowingStartsAtTheLogin) {
    // Written after the presenter got its settings but before the showing, and still picked up,
    // because the presenter works on these same settings.
    folder.settings.userAccounts[0].name = "Admin";
    folder.settings.userAccounts[1].name = "Manager";
    folder.settings.userAccounts[2].name = "User";
    // Construction alone has already brought the login panel to the front, exactly once.
    EXPECT_EQ(view->fronts, std::vector<std::string>{"panelLogin"});
    // The fake returns at once where a modal window would block, so the state during loading can
    // be examined.
    view->showModal();
    EXPECT_FALSE(view->enabled("panelConfig"));
    serveUntilLoaded(*presenter);
    // The caption is the built-in default, since the running language NONE has no translation for
    // it.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"animate Loading configuration", "stop"}));
    EXPECT_TRUE(view->enabled("panelConfig"));
    EXPECT_TRUE(presenter->cardsLoaded());
    EXPECT_EQ(view->focused, "comboLoginName");
    // The login list was still empty when its first entry was to be selected.
    EXPECT_EQ(view->items("comboLoginName"), (std::vector<std::string>{"Admin", "Manager", "User"}));
    EXPECT_EQ(view->itemIndex("comboLoginName"), -1);
    view->setText("editUserPass", "secret");
    view->close();
    EXPECT_FALSE(view->visible("labelWrongPass"));

    view->showModal();
    // Still the two calls of the first showing, so no second loader was started.
    EXPECT_EQ(progress.calls.size(), 2u);
    // The list is filled this time, so selecting the first entry takes effect, unlike at the first
    // showing.
    EXPECT_EQ(view->itemIndex("comboLoginName"), 0);
    EXPECT_EQ(view->itemIndex("comboUserName"), 0);
    EXPECT_EQ(view->text("editUserPass"), "");
}

TEST_F(ConfigPresenterTest, NavigationHandlersTakeTheSendersTag) {
    // The rows build on each other. A sender that is empty or not a speed button leaves the card
    // alone, so those rows expect the card of the row before: 7 after btnExpert, 1 after
    // btnConnection and 1 after btnTcpServer. Reordering them breaks the test.
    const struct {
        void (SettingsPresenter::*handler)(const std::string&);
        const char* sender;
        const char* panel;
        int card;
    } cases[] = {
        {&SettingsPresenter::btnListenerClick, "btnUser", "cpanelConfig", 6},
        {&SettingsPresenter::btnListenerClick, "btnExpert", "cpanelConfig", 7},
        {&SettingsPresenter::btnListenerClick, "", "cpanelConfig", 7},  // no sender
        {&SettingsPresenter::btnConnectionClick, "btnConnection", "cpanelConfig", 1},
        {&SettingsPresenter::btnConnectionClick, "swFiles", "cpanelConfig", 1},  // not a speed button
        {&SettingsPresenter::btnTcpServerClick, "btnTcpServer", "cpanelFiles", 1},
        {&SettingsPresenter::btnTcpServerClick, "editPTlac", "cpanelFiles", 1},
        {&SettingsPresenter::btnHeaderFooterClick, "btnTenders", "cpanelEKv7100", 2},
        {&SettingsPresenter::btnHeaderFooterClick, "btnHeaderFooter", "cpanelEKv7100", 1},
    };
    // The member pointer lets one table drive several handlers. get() is needed because unique_ptr
    // has no operator for member pointers.
    for (const auto& c : cases) {
        (presenter.get()->*c.handler)(c.sender);
        EXPECT_EQ(view->activeCard(c.panel), c.card) << c.sender;
    }
    // These two handlers take no sender; each goes to a fixed card.
    presenter->btnEkasaImportClick();
    EXPECT_EQ(view->activeCard("cpanelId"), 1);
    presenter->btnEkasaUserClick();
    EXPECT_EQ(view->activeCard("cpanelId"), 0);
}

TEST_F(ConfigPresenterTest, EnteringTheUsersCardShowsTheFirstUsersRightsOnce) {
    folder.settings.userAccounts = {};
    // The nine flags follow the order of the switches in the expected map: the first, third,
    // seventh and ninth are true, giving swFiles, swEKasa, swUsers and swKv7100Right.
    folder.settings.userAccounts[0] = {"Admin", "",    true, false, true, false,
                                       false,   false, true, false, true};
    folder.settings.userAccounts[1] = {"Manager", "", false, true};
    presenter->loadUsers();
    // Starts on the second user, so that the return to the first on entering the card can be seen.
    view->setItemIndex("comboUserName", 1);
    // Drops earlier changes, so the count at the end covers only the two presses in this test.
    view->cardChanges.clear();
    presenter->btnListenerClick("btnUser");
    EXPECT_EQ(view->itemIndex("comboUserName"), 0);
    const std::map<std::string, bool> expected = {
        {"swFiles", true}, {"swConnection", false}, {"swEKasa", true},
        {"swDPH", false},  {"swEmail", false},      {"swRound", false},
        {"swUsers", true}, {"swExpert", false},     {"swKv7100Right", true}};
    for (const auto& [name, on] : expected) EXPECT_EQ(view->checked(name), on) << name;
    // Pressing the active button again raises no card change.
    view->setItemIndex("comboUserName", 1);
    presenter->btnListenerClick("btnUser");
    EXPECT_EQ(view->cardChanges.size(), 1u);
    // With no card change the selection is not reset, so the operator keeps the chosen user when
    // pressing the button again.
    EXPECT_EQ(view->itemIndex("comboUserName"), 1);
}

TEST_F(ConfigPresenterTest, EnteringTheExpertCardSelectsTheActiveStyleWhenListed) {
    // Sky is entry 4 and Onyx Blue entry 7. Windows is not in the list, so the selection stays at
    // 2; sky in lower case matches nothing either and stays at 3, so the comparison respects case.
    const struct {
        const char* active;
        int before;
        int after;
    } cases[] = {{"Sky", 0, 4}, {"Onyx Blue", 4, 7}, {"Windows", 2, 2}, {"sky", 3, 3}};
    for (const auto& c : cases) {
        // Leaves the expert card first. Pressing the button of the active card raises no card
        // change, so from the second row on the style would not be looked up.
        presenter->btnListenerClick("btnListener");
        view->styleName = c.active;
        view->setItemIndex("comboStyle", c.before);
        presenter->btnListenerClick("btnExpert");
        EXPECT_EQ(view->itemIndex("comboStyle"), c.after) << c.active;
    }
}

TEST_F(ConfigPresenterTest, TheSavedLabelShowsForOneTickOfTheTimer) {
    presenter->showSaved();
    EXPECT_TRUE(view->visible("labelSaved"));
    EXPECT_TRUE(view->timerEnabled("timerImg"));
    // The tick is called by hand, so the test does not wait for a real timer. The one tick both
    // hides the label and stops the timer, which keeps it from firing again.
    presenter->timerImgTimer();
    EXPECT_FALSE(view->visible("labelSaved"));
    EXPECT_FALSE(view->timerEnabled("timerImg"));
}

TEST_F(ConfigPresenterTest, OnlyEscapeClosesTheDialog) {
    view->showModal();
    // Keys other than Escape have to come back unchanged, so that the control with the focus can
    // still use them.
    for (int key : {13, 9, 65}) {
        int pressed = key;
        presenter->FormKeyDown(pressed);
        EXPECT_EQ(pressed, key);
    }
    EXPECT_EQ(view->closes, 0);
    int escape = 27;
    presenter->FormKeyDown(escape);
    // The key is passed by reference, and setting it to 0 marks it as used up.
    EXPECT_EQ(escape, 0);
    EXPECT_EQ(view->closes, 1);
}

}  // namespace
