#include "platform/qt/DeviceWaitQt.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/qt/ActivityIndicator.h"
#include "platform/qt/UiTrace.h"

namespace platform::qt {

namespace {

// User-interface thread only.
QHash<const QWidget*, int> blockedWindows;
QPointer<QWidget> inputWindow;

bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

bool startsAction(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::KeyPress || type == QEvent::Shortcut;
}

QWidget* windowOf(QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window();
    if (auto* shortcut = qobject_cast<QShortcut*>(object))
        if (auto* owner = qobject_cast<QWidget*>(shortcut->parent())) return owner->window();
    return nullptr;
}

// The windows a wait keeps from input: the caller, and a modal window in the middle of its first show
// (its show handler waits), which takes input as soon as it is on the screen.
std::vector<const QWidget*> waitingWindows(const QWidget* caller) {
    std::vector<const QWidget*> windows;
    if (caller) windows.push_back(caller);
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == caller || !w->isVisible() || !w->isModal()) continue;
        if (!w->windowHandle() || !w->windowHandle()->isExposed()) windows.push_back(w);
    }
    return windows;
}

void block(const std::vector<const QWidget*>& windows) {
    for (const QWidget* w : windows) ++blockedWindows[w];
}

void unblock(const std::vector<const QWidget*>& windows) {
    for (const QWidget* w : windows)
        if (--blockedWindows[w] <= 0) blockedWindows.remove(w);
}

// The indicator's widgets: on `window` when given, else a small window of its own.
QFrame* makeIndicator(QWidget* window) {
    auto* frame = new QFrame(window);
    frame->setObjectName(QStringLiteral("deviceWait"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    auto* spinner = new ActivityIndicator(frame);
    spinner->setObjectName(QStringLiteral("deviceWaitIndicator"));
    spinner->setFixedSize(spinner->sizeHint());
    auto* label = new QLabel(QtDeviceWaiter::text(), frame);
    label->setObjectName(QStringLiteral("deviceWaitText"));
    layout->addWidget(spinner);
    layout->addWidget(label);
    if (!window) {
        frame->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus);
        frame->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    frame->adjustSize();
    return frame;
}

// On the waiting window when it is on the screen, else a small window of its own.
QFrame* showIndicator(QWidget* window) {
    // A window in the middle of its first show is not on the screen yet.
    const bool onWindow =
        window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    QFrame* frame = makeIndicator(onWindow ? window : nullptr);
    if (auto* spinner = frame->findChild<ActivityIndicator*>()) spinner->setAnimating(true);
    if (onWindow) {
        frame->move((window->width() - frame->width()) / 2, (window->height() - frame->height()) / 2);
        frame->raise();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        frame->move(screen->availableGeometry().center() - frame->rect().center());
    }
    frame->show();
    return frame;
}

// Builds an indicator once and lets it go unseen: what its first showing would load (the style's
// polish, the fonts, its own window) is loaded while no call waits, not in the middle of a wait where
// the user-interface thread would stall for it.
void prepareIndicator() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    static bool prepared = false;
    if (std::exchange(prepared, true)) return;
    QFrame* frame = makeIndicator(nullptr);
    frame->ensurePolished();
    for (QWidget* child : frame->findChildren<QWidget*>()) child->ensurePolished();
    frame->winId();
    delete frame;
}

bool onUserInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

struct QtDeviceWaiter::SlicedWait {
    QPointer<QWidget> window;
    std::vector<const QWidget*> blocked;
    QString name;
    std::chrono::steady_clock::time_point started;
    QTimer indicatorTimer;
    QPointer<QFrame> indicator;
};

QtDeviceWaiter::QtDeviceWaiter(std::chrono::milliseconds indicatorDelay, QObject* parent)
    : QObject(parent), delay_(indicatorDelay) {
    if (onUserInterfaceThread()) prepareIndicator();
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    // An input's handler has ended once the loop goes idle: a call started later is nobody's input.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [] { inputWindow = nullptr; });
}

QtDeviceWaiter::~QtDeviceWaiter() {
    endSlicedWait();
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

QString QtDeviceWaiter::text() { return QStringLiteral("Komunikujem s PPEKK\u2026"); }

void QtDeviceWaiter::noteInput(QWidget* form) { inputWindow = form ? form->window() : nullptr; }

bool QtDeviceWaiter::blocks(const QWidget* window) { return window && blockedWindows.value(window) > 0; }

QtDeviceWaiter::InputHold::InputHold(const QWidget* window) : window_(window) { block({window_}); }

QtDeviceWaiter::InputHold::~InputHold() { unblock({window_}); }

QWidget* QtDeviceWaiter::callingWindow() const {
    if (inputWindow && inputWindow->isVisible()) return inputWindow;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

bool QtDeviceWaiter::eventFilter(QObject* watched, QEvent* event) {
    // The receiver first: events other threads post (to the dispatcher, to a wait's loop) are never
    // read here, so the race checker, which cannot see Qt's queue lock, sees no race.
    QWidget* window = windowOf(watched);
    if (!window) return false;
    const QEvent::Type type = event->type();
    // The window system's close is the operator's; a close by the program itself still goes through.
    const bool operatorClose = type == QEvent::Close && event->spontaneous();
    if (!operatorClose && !isInput(type)) return false;
    if (blocks(window)) {
        // An accepted override keeps the window's shortcuts from firing too.
        if (type == QEvent::ShortcutOverride)
            event->accept();
        else
            event->ignore();
        return true;
    }
    if (startsAction(type)) inputWindow = window;
    return false;
}

void QtDeviceWaiter::run(const std::function<void()>& call) {
    if (!onUserInterfaceThread()) {
        call();
        return;
    }
    const QPointer<QWidget> window = callingWindow();
    const auto blocked = waitingWindows(window);
    const QString name = window ? window->objectName() : QString();
    block(blocked);
    UiTrace::write({QStringLiteral("wait"), QStringLiteral("start"), name});
    const auto started = std::chrono::steady_clock::now();

    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr error;
    } outcome;
    QEventLoop loop;
    std::thread worker([&] {
        std::exception_ptr error;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        // Posted before `done` is set: the loop outlives every event posted to it. By name, so that what
        // the event carries is made and freed inside Qt, whose queue lock the race checker cannot see.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        std::lock_guard lock(outcome.mutex);
        outcome.error = error;
        outcome.done = true;
        outcome.ended.notify_all();
    });

    QPointer<QFrame> indicator;
    QTimer indicatorTimer;
    indicatorTimer.setSingleShot(true);
    connect(&indicatorTimer, &QTimer::timeout, &loop, [&] {
        indicator = showIndicator(window);
        UiTrace::write({QStringLiteral("wait"), QStringLiteral("indicator"), name});
    });
    indicatorTimer.start(delay_);
    {
        std::unique_lock lock(outcome.mutex);
        const bool done = outcome.done;
        lock.unlock();
        // Returns at once, or early, when the program's event loop has been told to end.
        if (!done) loop.exec();
    }
    {
        std::unique_lock lock(outcome.mutex);
        outcome.ended.wait(lock, [&] { return outcome.done; });
    }
    worker.join();
    indicatorTimer.stop();
    delete indicator.data();
    unblock(blocked);
    UiTrace::write(
        {QStringLiteral("wait"), QStringLiteral("end"), name, QString::number(since(started).count())});
    if (outcome.error) std::rethrow_exception(outcome.error);
}

void QtDeviceWaiter::serveFor(std::chrono::milliseconds duration) { serveUntil(duration, {}); }

bool QtDeviceWaiter::serveUntil(std::chrono::milliseconds most, const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + most;
    const auto isReady = [&] { return ready && ready(); };
    if (!onUserInterfaceThread()) {
        std::this_thread::sleep_until(end);
        return isReady();
    }
    if (isReady()) return true;
    if (!sliced_) {
        sliced_ = std::make_unique<SlicedWait>();
        SlicedWait& wait = *sliced_;
        wait.window = callingWindow();
        wait.blocked = waitingWindows(wait.window);
        wait.name = wait.window ? wait.window->objectName() : QString();
        wait.started = std::chrono::steady_clock::now();
        block(wait.blocked);
        UiTrace::write({QStringLiteral("wait"), QStringLiteral("start"), wait.name});
        wait.indicatorTimer.setSingleShot(true);
        connect(&wait.indicatorTimer, &QTimer::timeout, this, [this] {
            if (!sliced_) return;
            sliced_->indicator = showIndicator(sliced_->window);
            UiTrace::write({QStringLiteral("wait"), QStringLiteral("indicator"), sliced_->name});
        });
        wait.indicatorTimer.start(delay_);
    }
    ++sliceDepth_;
    bool done = false;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        QEventLoop loop;
        QEventLoop* const outer = std::exchange(servingLoop_, &loop);
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(end - now), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        // Returns at once when the program's event loop has been told to end: the rest is slept, so the
        // link keeps its counts and intervals to its answer or its time-out.
        const int ended = loop.exec();
        servingLoop_ = outer;
        if (ended != 0) {
            std::this_thread::sleep_until(end);
            break;
        }
        if ((done = isReady())) break;
    }
    if (!done) done = isReady();
    --sliceDepth_;
    // The wait ends when the event loop gets back before another slice has begun.
    QTimer::singleShot(0, this, [this] {
        if (sliceDepth_ == 0) endSlicedWait();
    });
    return done;
}

void QtDeviceWaiter::interrupt() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (servingLoop_) servingLoop_->quit();
        },
        Qt::QueuedConnection);
}

void QtDeviceWaiter::endSlicedWait() {
    if (!sliced_) return;
    const std::unique_ptr<SlicedWait> wait = std::move(sliced_);
    wait->indicatorTimer.stop();
    delete wait->indicator.data();
    unblock(wait->blocked);
    UiTrace::write({QStringLiteral("wait"), QStringLiteral("end"), wait->name,
                    QString::number(since(wait->started).count())});
}

}  // namespace platform::qt
