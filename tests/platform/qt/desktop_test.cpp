// Tray without a notification area, styles, shell calls, the local address, signals and guarded slots.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <thread>

#include "QtTestSupport.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/ShellCalls.h"
#include "platform/qt/SignalBridge.h"
#include "platform/qt/StyleManager.h"
#include "platform/qt/TrayHost.h"
#include "platform/qt/UiScripting.h"

namespace {

using platform::qt::StyleManager;
using platform::qt::TrayHost;
using test_support::spinUntil;

// Fixture with a traced main window and its tray. The members' order matters: `ui` comes first, so
// the trace is set before the others are built and switched off after they are gone, and `main`
// exists before `tray` takes its address.
class TrayTest : public testing::Test {
  protected:
    void SetUp() override {
        main.setObjectName("formMain");
        // The name and the filter must be in place before show(); the first trace line, "window
        // formMain normal", comes from that call.
        QCoreApplication::instance()->installEventFilter(&watch);
        main.show();
    }
    // Taken off while the members still live, so the watch sees nothing of the main window's
    // destruction.
    void TearDown() override { QCoreApplication::instance()->removeEventFilter(&watch); }

    test_support::ScriptedUi ui;
    platform::qt::WindowWatch watch;
    QWidget main;
    TrayHost tray{&main};
};

TEST_F(TrayTest, WithoutANotificationAreaTheStateIsKeptAndTraced) {
    // The steps below hold only without a notification area, so the test stops here if there is
    // one.
    ASSERT_FALSE(tray.hasNotificationArea());
    tray.setIconIndex(1);
    tray.setVisible(true);
    tray.setIconIndex(2);
    tray.setIconIndex(2);  // no change, no line
    tray.goToTray();
    EXPECT_TRUE(main.isMinimized());
    tray.restore();
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(main.isVisible());
    // A tray line gives visibility, then icon index: "0 1" is icon 1 set while hidden, "1 1" the
    // switch to visible, "1 2" the new icon. Going to the tray minimises the window here, which
    // the last two lines show.
    EXPECT_EQ(ui.trace(),
              "window\tformMain\tnormal\n"
              "tray\t0\t1\n"
              "tray\t1\t1\n"
              "tray\t1\t2\n"
              "window\tformMain\tminimized\n"
              "window\tformMain\tnormal\n");
}

TEST_F(TrayTest, MenuOpensAsTheMainWindowsContextMenu) {
    QMenu menu;
    menu.addAction("Info");
    tray.setMenu(&menu);
    EXPECT_EQ(main.contextMenuPolicy(), Qt::CustomContextMenu);
    // Stands in for the operator's right click: under this policy Qt turns a context-menu request
    // into this signal.
    emit main.customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(spinUntil([&] { return menu.isVisible(); }));
    menu.close();
}

TEST_F(TrayTest, BalloonIsANoticeWindowThatTakesNoFocusAndGoesAfterTenSeconds) {
    main.activateWindow();
    tray.showBalloon("RX 7100", "App runs in background");
    EXPECT_EQ(ui.trace(), "window\tformMain\tnormal\nballoon\tRX 7100\tApp runs in background\n");
    QWidget* notice = tray.noticeWindow();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // This attribute stops the notice from being activated when shown, the window flag above from
    // taking focus at all.
    EXPECT_TRUE(notice->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NE(QApplication::activeWindow(), notice);
    EXPECT_EQ(tray.balloonTitle(), "RX 7100");

    QTimer* timer = tray.noticeTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 10000);
    // Restarts the notice's own timer with no interval; it stays single-shot and keeps its
    // connections, so the real expiry path runs.
    timer->start(0);  // the ten seconds, passed at once
    EXPECT_TRUE(spinUntil([&] {
        // Deferred deletions are not carried out by processEvents() when no event loop is running,
        // as in this test, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tray.noticeWindow() == nullptr;
    }));
}

TEST_F(TrayTest, ANewBalloonReplacesTheOneUp) {
    tray.showBalloon("a", "first");
    // A QPointer turns null once its widget is destroyed, so the wait below proves deletion and
    // not just hiding.
    QPointer<QWidget> first = tray.noticeWindow();
    tray.showBalloon("b", "second");
    EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));
    EXPECT_NE(tray.noticeWindow(), nullptr);
}

class StyleTest : public testing::Test {
  protected:
    // The style belongs to the whole application, so without this reset the last one tried would
    // colour the tests that follow.
    void TearDown() override { StyleManager::trySetStyle(StyleManager::kSystemStyle, false); }
    test_support::ScriptedUi ui;
};

TEST_F(StyleTest, EveryStyleAppliesOverFusion) {
    const QStringList names = StyleManager::styleNames();
    ASSERT_EQ(names.size(), 9);
    EXPECT_EQ(names.first(), "Windows");
    QSet<QRgb> windowColours;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(StyleManager::trySetStyle(name, true));
        EXPECT_EQ(StyleManager::activeStyleName(), name);
        // The system look keeps its controls; its sheet only holds the rule for input-locked panels.
        EXPECT_EQ(qApp->styleSheet().contains("QPushButton"), name != "Windows");
        // Collects one window colour per style. Two styles sharing a colour would leave the set
        // smaller than the list of names.
        windowColours.insert(QApplication::palette().color(QPalette::Window).rgb());
    }
    EXPECT_EQ(windowColours.size(), names.size());
    EXPECT_EQ(ui.trace(), "");
}

// The active name is reported in the spelling of the style list, not as the caller typed it.
TEST_F(StyleTest, NamesMatchWithoutRegardToCase) {
    EXPECT_TRUE(StyleManager::trySetStyle("sKy", true));
    EXPECT_EQ(StyleManager::activeStyleName(), "Sky");
    EXPECT_TRUE(StyleManager::trySetStyle("metropolis ui blue", true));
    EXPECT_EQ(StyleManager::activeStyleName(), "Metropolis UI Blue");
}

TEST_F(StyleTest, AnUnknownNameGivesOneErrorBoxAndKeepsTheLook) {
    ui.answers("");
    // Starts from a style other than the system one, so keeping the look can be told from falling
    // back to the system's.
    ASSERT_TRUE(StyleManager::trySetStyle("Glossy", true));
    const QString sheet = qApp->styleSheet();
    EXPECT_FALSE(StyleManager::trySetStyle("Carbon", true));
    EXPECT_FALSE(StyleManager::trySetStyle("Carbon", false));
    EXPECT_EQ(StyleManager::activeStyleName(), "Glossy");
    EXPECT_EQ(qApp->styleSheet(), sheet);
    // Two failed calls, one line: the second argument decides whether an unknown name brings up
    // the error box.
    EXPECT_EQ(ui.trace(), "box\terror\tError\tStyle 'Carbon' not found\tok\n");
}

TEST(ShellCallsTest, WebAddressesGoToTheOpenerAndAreTraced) {
    test_support::ScriptedUi ui;
    std::vector<QUrl> opened;
    bool result = true;
    // The opener is passed in, so the test sees the addresses and no browser starts. `result` is
    // captured by reference and can be changed between calls.
    platform::qt::ShellCalls shell([&](const QUrl& url) {
        opened.push_back(url);
        return result;
    });
    EXPECT_TRUE(shell.openAddress("www.example.sk"));
    EXPECT_TRUE(shell.openAddress("https://example.sk/verify?id=1"));
    result = false;
    // The opener's false is handed back, yet the address has been passed on and traced: the trace
    // records the attempt, not its success.
    EXPECT_FALSE(shell.openAddress("example.sk/tool.exe"));
    EXPECT_FALSE(shell.openAddress("exa mple"));  // no address at all: nothing opens
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], QUrl("http://www.example.sk"));
    EXPECT_EQ(opened[1], QUrl("https://example.sk/verify?id=1"));
    EXPECT_EQ(opened[2], QUrl("http://example.sk/tool.exe"));
    EXPECT_EQ(ui.trace(),
              "open\thttp://www.example.sk\n"
              "open\thttps://example.sk/verify?id=1\n"
              "open\thttp://example.sk/tool.exe\n"
              "open\texa mple\n");
}

TEST(ShellCallsTest, ProgramsStartDetachedWithoutAShell) {
    test_support::ScriptedUi ui;
    platform::qt::ShellCalls shell([](const QUrl&) { return false; });
    // A name with a space and a shell character stays one argument.
    const QString target = ui.path("started; rm -rf x");
    EXPECT_TRUE(shell.startProgram("/usr/bin/touch", {target}));
    // The start returns without waiting for the program, so the file it creates is the sign that
    // it ran.
    EXPECT_TRUE(spinUntil([&] { return QFileInfo::exists(target); }));
    EXPECT_FALSE(shell.startProgram(ui.path("no-such-program"), {}));
    // Arguments follow the program after a tab, and a start that failed is traced as well.
    EXPECT_EQ(ui.trace(), "open\t/usr/bin/touch\t" + target.toStdString() + "\nopen\t" +
                              ui.stdPath("no-such-program") + "\n");
}

TEST(LocalAddressTest, FirstIPv4OfAnUpInterfaceThatIsNoLoopback) {
    using platform::qt::InterfaceAddress;
    // After the name come the flags for up, loopback and IPv4, then the address. The first three
    // rows each fail one condition, and wlan0 wins over wlan1 by its place in the list.
    const std::vector<InterfaceAddress> list{
        {"lo", true, true, true, "127.0.0.1"},
        {"eth0", false, false, true, "10.0.0.5"},  // down
        {"eth1", true, false, false, ""},          // IPv6 only
        {"wlan0", true, false, true, "192.168.1.7"},
        {"wlan1", true, false, true, "192.168.2.9"},
    };
    EXPECT_EQ(platform::qt::localIPv4Address(list), "192.168.1.7");
    EXPECT_EQ(platform::qt::localIPv4Address({list[0], list[1], list[2]}), "");
    EXPECT_EQ(platform::qt::localIPv4Address({}), "");
    // Reads the real machine, whose address is unknown and may be missing, so only a loopback
    // result is ruled out.
    EXPECT_FALSE(platform::qt::localIPv4Address().startsWith("127."));
}

TEST(SignalBridgeTest, TermAndIntBecomeACallOnTheUserInterfaceThread) {
    std::vector<int> received;
    bool onUiThread = true;
    {
        // Lives in an inner scope, so the bridge is gone before the results are checked and before
        // the locals it refers to.
        platform::qt::SignalBridge bridge([&](int signal) {
            received.push_back(signal);
            onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
        });
        std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
        // The second signal is sent only after the first has arrived, because two pending signals
        // need not be delivered in the order sent.
        ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
        ::kill(::getpid(), SIGINT);
        ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
    EXPECT_TRUE(onUiThread);
}

TEST(GuardedTest, WhatEscapesASlotGoesToTheReporter) {
    std::vector<std::string> reported;
    platform::qt::setErrorReporter([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            reported.push_back(error.what());
        } catch (...) {
            reported.push_back("other");
        }
    });
    QTimer timer;
    int value = 0;
    // objectNameChanged carries an argument and, within one thread, calls its slot inside
    // setObjectName(); no event loop is needed and `value` is set when that call returns.
    QObject::connect(&timer, &QTimer::objectNameChanged, platform::qt::guarded([&](const QString& name) {
        value = name.size();
        throw std::runtime_error("slot failed");
    }));
    timer.setObjectName("abc");
    // An int is no std::exception, so it reaches the reporter's catch-all and is recorded as
    // "other".
    platform::qt::runGuarded([] { throw 42; });
    // The reporter refers to the local `reported`, so it has to be removed before this test
    // returns.
    platform::qt::setErrorReporter({});
    EXPECT_EQ(value, 3);
    EXPECT_EQ(reported, (std::vector<std::string>{"slot failed", "other"}));
}

}  // namespace
