// The form layer's device waits: the call runs off the user-interface thread, the thread keeps serving
// events, the calling window takes no input, the indicator comes after its delay, and the caller gets
// the call's result or exception. No test waits on the clock: the calls end on gates that the event
// loop opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "QtTestSupport.h"
#include "platform/DeviceWait.h"
#include "platform/qt/DeviceWaitQt.h"
#include "platform/qt/WidgetScript.h"

namespace {

using namespace std::chrono_literals;
using platform::qt::QtDeviceWaiter;

// A window with one button that counts its clicks.
struct CountingWindow : QWidget {
    explicit CountingWindow(const char* name) {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton("Go", this);
        button->setObjectName("btnGo");
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, [this] { ++clicks; });
        resize(320, 200);
        show();
    }
    void operatorClick() {
        const QPointF at = QRectF(button->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &press);
        QCoreApplication::sendEvent(button, &release);
    }
    QPushButton* button;
    int clicks = 0;
};

// A call that ends when the user-interface thread opens its gate.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> running{false};
    void pass() {
        running = true;
        opened.wait();
    }
};

// Polls `ready` on the user-interface thread; once it holds, runs `then`. A fault fails the test after a
// generous bound instead of leaving the call waiting for ever.
void whenReady(QObject* owner, std::function<bool()> ready, std::function<void()> then) {
    auto* poll = new QTimer(owner);
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, deadline, ready = std::move(ready), then = std::move(then)] {
                         const bool expired = deadline.hasExpired();
                         if (!expired && !ready()) return;
                         poll->stop();
                         if (expired) ADD_FAILURE() << "not ready in time";
                         then();
                     });
    poll->start(1);
}

class DeviceWaitTest : public testing::Test {
  protected:
    DeviceWaitTest() {
        platform::setDeviceWaiter(&waiter);
        // The indicator goes on a window the window system has put on the screen.
        test_support::spinUntil([this] { return caller.windowHandle()->isExposed(); }, 5000);
    }
    ~DeviceWaitTest() override { platform::setDeviceWaiter(nullptr); }

    // Runs `whileWaiting` on the user-interface thread once the call is under way, then opens the gate.
    void duringCall(Gate& gate, const std::function<void()>& whileWaiting) {
        whenReady(
            &caller, [&gate] { return gate.running.load(); },
            [&gate, whileWaiting] {
                whileWaiting();
                gate.open.set_value();
            });
    }

    test_support::ScriptedUi ui;
    CountingWindow caller{"callerForm"};
    CountingWindow other{"otherForm"};
    // A delay no test reaches, unless a test sets its own.
    QtDeviceWaiter waiter{std::chrono::hours(1)};
};

TEST_F(DeviceWaitTest, TheCallersResultAndExceptionComeBack) {
    QtDeviceWaiter::noteInput(&caller);
    EXPECT_EQ(platform::waitForDevice([] { return std::string("CHDU 42"); }), "CHDU 42");
    QtDeviceWaiter::noteInput(&caller);
    // The exception's own type, as if the handler had made the call.
    EXPECT_THROW(platform::waitForDevice([]() -> int { throw std::out_of_range("-1120"); }),
                 std::out_of_range);
    QtDeviceWaiter::noteInput(&caller);
    std::thread::id ranOn;
    platform::waitForDevice([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(DeviceWaitTest, OffTheUserInterfaceThreadTheCallRunsInPlace) {
    std::thread::id ranOn, caller;
    std::thread worker([&] {
        caller = std::this_thread::get_id();
        platform::waitForDevice([&] { ranOn = std::this_thread::get_id(); });
    });
    worker.join();
    EXPECT_EQ(ranOn, caller);
}

TEST_F(DeviceWaitTest, TheCallingWindowTakesNoInputWhileOthersDo) {
    Gate gate;
    std::string busy;
    duringCall(gate, [&] {
        caller.operatorClick();
        other.operatorClick();
        try {
            platform::qt::WidgetScript::run({"click", "callerForm", "btnGo"});
        } catch (const std::exception& e) {
            busy = e.what();
        }
        const auto read = platform::qt::WidgetScript::run({"read", "callerForm", "btnGo"});
        EXPECT_EQ(read.value(0), "Go");
        EXPECT_TRUE(QtDeviceWaiter::blocks(&caller));
        EXPECT_FALSE(QtDeviceWaiter::blocks(&other));
    });
    QtDeviceWaiter::noteInput(&caller);
    platform::waitForDevice([&] { gate.pass(); });
    EXPECT_EQ(caller.clicks, 0);
    EXPECT_EQ(other.clicks, 1);
    EXPECT_EQ(busy, "busy");
    EXPECT_FALSE(QtDeviceWaiter::blocks(&caller));
    caller.operatorClick();
    EXPECT_EQ(caller.clicks, 1);
}

TEST_F(DeviceWaitTest, AScriptLineForTheWaitingWindowWaitsForTheCall) {
    test_support::writeFile(ui.stdPath("script.txt"), "");
    platform::qt::WidgetScript script(ui.path("script.txt"));
    Gate gate;
    int clicksMeanwhile = -1;
    duringCall(gate, [&] {
        test_support::writeFile(ui.stdPath("script.txt"),
                                "click\tcallerForm\tbtnGo\nread\totherForm\tbtnGo\n");
        script.poll();
        clicksMeanwhile = caller.clicks;
    });
    QtDeviceWaiter::noteInput(&caller);
    platform::waitForDevice([&] { gate.pass(); });
    EXPECT_EQ(clicksMeanwhile, 0);
    EXPECT_EQ(ui.trace().find("script\t"), std::string::npos) << ui.trace();
    script.poll();
    EXPECT_EQ(caller.clicks, 1);
    const std::string trace = ui.trace();
    EXPECT_NE(trace.find("script\t1\tok\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("script\t2\tok\tGo"), std::string::npos) << trace;
}

TEST_F(DeviceWaitTest, TheOperatorsCloseOfTheWaitingWindowIsRefused) {
    Gate gate;
    duringCall(gate, [&] {
        // As the window system's close button sends it.
        QCloseEvent close;
        QCoreApplication::sendEvent(caller.windowHandle(), &close);
        EXPECT_FALSE(close.isAccepted());
    });
    QtDeviceWaiter::noteInput(&caller);
    platform::waitForDevice([&] { gate.pass(); });
    EXPECT_TRUE(caller.isVisible());
}

TEST_F(DeviceWaitTest, TheIndicatorAndItsTextComeAfterTheDelayAndGo) {
    QtDeviceWaiter quick{0ms};
    platform::setDeviceWaiter(&quick);
    Gate gate;
    QString text;
    whenReady(
        &caller,
        [&] {
            auto* label = caller.findChild<QLabel*>("deviceWaitText");
            return label && label->isVisible();
        },
        [&] {
            if (auto* label = caller.findChild<QLabel*>("deviceWaitText")) text = label->text();
            EXPECT_TRUE(caller.grab().save(ui.path("waiting.png"), "PNG"));
            gate.open.set_value();
        });
    QtDeviceWaiter::noteInput(&caller);
    platform::waitForDevice([&] { gate.pass(); });
    EXPECT_EQ(text, QString::fromUtf8("Komunikujem s PPEKK\u2026"));
    test_support::spinUntil([&] { return !caller.findChild<QWidget*>("deviceWait"); }, 2000);
    EXPECT_EQ(caller.findChild<QWidget*>("deviceWait"), nullptr);

    const std::string trace = ui.trace();
    EXPECT_NE(trace.find("wait\tstart\tcallerForm\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("wait\tindicator\tcallerForm\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("wait\tend\tcallerForm\t"), std::string::npos) << trace;
}

TEST_F(DeviceWaitTest, AShortCallShowsNoIndicator) {
    QtDeviceWaiter::noteInput(&caller);
    platform::waitForDevice([] {});
    const std::string trace = ui.trace();
    EXPECT_NE(trace.find("wait\tend\tcallerForm\t"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("indicator"), std::string::npos) << trace;
}

TEST_F(DeviceWaitTest, AHiddenCallerGetsAnIndicatorWindowOfItsOwn) {
    QtDeviceWaiter quick{0ms};
    platform::setDeviceWaiter(&quick);
    caller.hide();
    other.hide();
    Gate gate;
    bool shown = false;
    whenReady(
        &caller,
        [&] {
            QWidget* alone = platform::qt::WidgetScript::findForm("deviceWait");
            return alone && alone->isVisible();
        },
        [&] {
            shown = platform::qt::WidgetScript::findForm("deviceWait") != nullptr;
            gate.open.set_value();
        });
    platform::waitForDevice([&] { gate.pass(); });
    EXPECT_TRUE(shown);
}

TEST_F(DeviceWaitTest, AnEndOfTheProgramDuringTheCallWaitsForItsAnswer) {
    // The call's answer comes from another thread (the link's time-out) once the loop has been told to end.
    std::promise<void> exitAsked;
    Gate gate;
    std::thread link([&] {
        exitAsked.get_future().wait();
        gate.open.set_value();
    });
    std::string answer;
    bool handlerEnded = false;
    QTimer::singleShot(0, [&] {
        whenReady(
            &caller, [&] { return gate.running.load(); },
            [&] {
                QCoreApplication::exit(0);
                exitAsked.set_value();
            });
        QtDeviceWaiter::noteInput(&caller);
        answer = platform::waitForDevice([&] {
            gate.pass();
            return std::string("timed out");
        });
        handlerEnded = true;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    link.join();
    EXPECT_TRUE(handlerEnded);
    EXPECT_EQ(answer, "timed out");
}

// A link that polls on this thread: each slice serves events, the slices of one operation make one wait.
TEST_F(DeviceWaitTest, SlicesInARowServeEventsAndMakeOneWait) {
    QtDeviceWaiter::noteInput(&caller);
    int served = 0;
    bool blockedMeanwhile = false;
    for (int slice = 0; slice < 3; ++slice) {
        QTimer::singleShot(0, [&] {
            ++served;
            caller.operatorClick();
            blockedMeanwhile = QtDeviceWaiter::blocks(&caller);
        });
        const auto started = std::chrono::steady_clock::now();
        waiter.serveFor(5ms);
        // Never shorter than asked: the link's intervals stand.
        EXPECT_GE(std::chrono::steady_clock::now() - started, 5ms);
    }
    EXPECT_EQ(served, 3);
    EXPECT_TRUE(blockedMeanwhile);
    EXPECT_EQ(caller.clicks, 0);
    // Back in the event loop, the wait is over.
    test_support::spinUntil([&] { return !QtDeviceWaiter::blocks(&caller); }, 2000);
    EXPECT_FALSE(QtDeviceWaiter::blocks(&caller));
    const std::string trace = ui.trace();
    std::size_t starts = 0;
    for (auto at = trace.find("wait\tstart"); at != std::string::npos; at = trace.find("wait\tstart", at + 1))
        ++starts;
    EXPECT_EQ(starts, 1u) << trace;
    EXPECT_NE(trace.find("wait\tend\tcallerForm\t"), std::string::npos) << trace;
}

// A wait for an answer ends once another thread tells that it may have come, long before its interval;
// without the answer it lasts its whole interval.
TEST_F(DeviceWaitTest, AWaitForAnAnswerEndsWhenToldAndOtherwiseLastsItsInterval) {
    std::atomic<int> looks{0};
    std::atomic<bool> there{false};
    std::thread answer([&] {
        while (looks == 0) std::this_thread::yield();
        there = true;
        waiter.interrupt();
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(waiter.serveUntil(30s, [&] {
        ++looks;
        return there.load();
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    answer.join();

    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiter.serveUntil(20ms, [] { return false; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
}

TEST_F(DeviceWaitTest, ASliceKeepsItsLengthOnceTheProgramEnds) {
    std::chrono::steady_clock::duration took{};
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        const auto started = std::chrono::steady_clock::now();
        waiter.serveFor(20ms);
        took = std::chrono::steady_clock::now() - started;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_GE(took, 20ms);
}

}  // namespace
