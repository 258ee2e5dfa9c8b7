// The progress window driven from a worker thread on the Qt dispatcher: a job's start, steps and end,
// the suspend button, the enable-forms callback, and the window's look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <atomic>
#include <thread>

#include "bridge/forms/ProgressPresenter.h"
#include "bridge/ui/ProgressWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/qt/ActivityIndicator.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/StyleManager.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

using zelvo::forms::ProgressPresenter;
using zelvo::ui::ProgressWindow;

// Lets a test play both sides: the presenter is called from a worker thread, as a job would do it,
// while the test's own thread serves the window through the dispatcher. The callback's values are
// collected in order, false when the forms are disabled and true when they are enabled again.
class ProgressWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        // The dispatcher is registered for the whole program by its address, so TearDown has to
        // take it out again before the fixture and its member are destroyed.
        platform::setUiDispatcher(&dispatcher);
        presenter.enableFormsCallback = [this](bool enabled) { callbacks.push_back(enabled); };
    }
    void TearDown() override { platform::setUiDispatcher(nullptr); }

    // Runs the call on a new thread and returns once it has ended. The call may be held by
    // reference because the thread is joined before the return.
    void fromWorker(const std::function<void()>& call) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            call();
            done = true;
        });
        // This thread must keep handling events meanwhile: the worker's calls need it to reach the
        // window, and joining at once would leave both waiting for each other.
        const bool returned = test_support::spinUntil([&] { return done.load(); });
        // If the time runs out, stopping the dispatcher lets a waiting worker go on, so that the
        // join below can end and the failure is reported.
        if (!returned) dispatcher.stop();
        worker.join();
        EXPECT_TRUE(returned) << "the worker did not return";
    }

    template <typename T>
    T* child(const char* name) const {
        return window.findChild<T*>(name);
    }
    std::string label(const char* name) const { return child<QLabel>(name)->text().toStdString(); }
    QProgressBar* bar() const { return child<QProgressBar>("progBar"); }
    QPushButton* button() const { return child<QPushButton>("btnSuspend"); }
    bool animating() const { return child<platform::qt::ActivityIndicator>("indicator")->isAnimating(); }

    // The order of the members matters: the window exists before the presenter that refers to it,
    // and both are destroyed before the dispatcher.
    platform::qt::QtDispatcher dispatcher;
    ProgressWindow window;
    ProgressPresenter presenter{window};
    std::vector<bool> callbacks;
};

// Before any job the window is hidden, and the count already reads 0/8 from the form itself, not
// from a start.
TEST_F(ProgressWindowTest, TheFormAsDesigned) {
    EXPECT_EQ(window.objectName(), "formProgress");
    EXPECT_EQ(window.size(), QSize(521, 270));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(button()->text(), QString::fromUtf8("Prerušiť"));
    EXPECT_EQ(label("labelCount"), "0/8");
    EXPECT_TRUE(child<QLabel>("labelName")->font().bold());
    EXPECT_FALSE(presenter.running);
    EXPECT_FALSE(presenter.isSuspended());
}

// The title is drawn bold under every style's sheet, pictured before the window was ever shown and while
// a job runs, as its form says: wider than the same text in the regular face.
TEST_F(ProgressWindowTest, TheTitleIsBoldUnderEveryStyle) {
    QLabel* title = child<QLabel>("labelName");
    // Compares the title with a label of the same text and font but without bold, so the check
    // depends on neither a fixed width nor the font installed.
    const auto bold = [&](const QString& style, const char* when) {
        QFont regular = title->font();
        regular.setBold(false);
        QLabel plain(title->text());
        plain.setFont(regular);
        EXPECT_TRUE(title->font().bold()) << style.toStdString() << " " << when;
        // QFontInfo tells which font was really found, while font() gives only the one asked for.
        EXPECT_GE(QFontInfo(title->font()).weight(), QFont::Bold) << style.toStdString() << " " << when;
        EXPECT_GT(title->sizeHint().width(), plain.sizeHint().width()) << style.toStdString() << " " << when;
        EXPECT_GT(title->font().pointSizeF(), window.font().pointSizeF())
            << style.toStdString() << " " << when;
    };
    for (const QString& style : platform::qt::StyleManager::styleNames()) {
        ASSERT_TRUE(platform::qt::StyleManager::trySetStyle(style, false));
        // Taking a picture makes the hidden window lay itself out and apply the style, without
        // showing it.
        window.grab();
        bold(style, "never shown");
        fromWorker([&] { presenter.start("Odosielanie", "Pripravujem", 8); });
        bold(style, "running");
        // The job must end before the next style is tried, as a start during a running job is
        // ignored.
        fromWorker([&] { presenter.end(""); });
    }
    // The style belongs to the whole application, so it is set back for the tests that follow.
    platform::qt::StyleManager::trySetStyle(platform::qt::StyleManager::kSystemStyle, false);
}

TEST_F(ProgressWindowTest, AJobFromStartThroughItsStepsToItsEnd) {
    fromWorker([&] { presenter.start("Odosielanie", "Pripravujem", 8); });
    EXPECT_TRUE(window.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel is allowed because centres are rounded to whole pixels.
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 1);
    EXPECT_EQ(label("labelName"), "Odosielanie");
    EXPECT_EQ(label("labelState"), "Pripravujem");
    EXPECT_EQ(label("labelCount"), "0/8");
    EXPECT_EQ(bar()->minimum(), 0);
    EXPECT_EQ(bar()->maximum(), 8);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(animating());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), button());
    // The start calls back once with false, which disables the other forms while the job runs.
    EXPECT_EQ(callbacks, std::vector<bool>{false});

    // A second job while one runs changes nothing.
    fromWorker([&] { presenter.start("Other", "x", 3); });
    EXPECT_EQ(label("labelName"), "Odosielanie");
    EXPECT_EQ(bar()->maximum(), 8);
    EXPECT_EQ(callbacks, std::vector<bool>{false});

    struct Step {
        const char* state;
        int step;
        const char* count;
        int bar;
    };
    // The label and the bar count differently. The label shows the step number given, while the
    // bar moves on by one for each call with a positive step: two calls with step 3 leave the
    // label at 3/8 and take the bar from 1 to 2. Step 0 leaves the bar alone, and -1 changes only
    // the state text.
    const Step steps[] = {{"zero", 0, "0/8", 0},
                          {"three", 3, "3/8", 1},
                          {"three again", 3, "3/8", 2},
                          {"no count", -1, "3/8", 2}};
    for (const auto& s : steps) {
        fromWorker([&] { presenter.progressMade(s.state, s.step); });
        EXPECT_EQ(label("labelState"), s.state);
        EXPECT_EQ(label("labelCount"), s.count) << s.state;
        EXPECT_EQ(bar()->value(), s.bar) << s.state;
    }

    fromWorker([&] { presenter.end("not shown"); });
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(animating());
    // The text given to the end is not displayed; the last step's text stays.
    EXPECT_EQ(label("labelState"), "no count");
    EXPECT_EQ(callbacks, (std::vector<bool>{false, true}));

    // After the end: ignored.
    fromWorker([&] {
        presenter.progressMade("late", 5);
        presenter.end("late");
    });
    EXPECT_EQ(label("labelState"), "no count");
    EXPECT_EQ(callbacks, (std::vector<bool>{false, true}));
}

// The suspended mark outlives the end of its job, so it can still be asked for afterwards; only
// the next start clears it and gives the button its caption back.
TEST_F(ProgressWindowTest, TheSuspendButtonStaysPressedUntilTheNextStart) {
    fromWorker([&] { presenter.start("Job", "", 2); });
    // Clicked on the test's own thread, as by an operator, while the job counts as running.
    button()->click();
    EXPECT_TRUE(presenter.isSuspended());
    EXPECT_EQ(button()->text(), QString::fromUtf8("Ruším..."));
    EXPECT_FALSE(button()->isEnabled());
    fromWorker([&] { presenter.end(""); });
    EXPECT_TRUE(presenter.isSuspended());
    EXPECT_FALSE(button()->isEnabled());

    fromWorker([&] { presenter.start("Next", "", 2); });
    EXPECT_FALSE(presenter.isSuspended());
    EXPECT_EQ(button()->text(), QString::fromUtf8("Prerušiť"));
    EXPECT_TRUE(button()->isEnabled());
    fromWorker([&] { presenter.end(""); });
}

// The callback may be empty: the window must still show, count and hide, and nothing is recorded.
TEST_F(ProgressWindowTest, WithoutACallbackAJobRunsAllTheSame) {
    presenter.enableFormsCallback = nullptr;
    fromWorker([&] { presenter.start("Job", "", 1); });
    EXPECT_TRUE(window.isVisible());
    fromWorker([&] { presenter.progressMade("done", 1); });
    EXPECT_EQ(bar()->value(), 1);
    fromWorker([&] { presenter.end(""); });
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(callbacks.empty());
}

// Once the dispatcher has stopped, the worker's calls return without touching the window, so a job
// can finish while the program is closing.
TEST_F(ProgressWindowTest, OnceTheDispatcherStoppedTheJobGoesOn) {
    dispatcher.stop();
    // A plain thread and a direct join are used on purpose instead of fromWorker: no events are
    // handled here, so a call that still waited for this thread would never return.
    std::thread worker([&] {
        presenter.start("Job", "", 2);
        presenter.progressMade("one", 1);
        presenter.end("");
    });
    worker.join();
    EXPECT_TRUE(window.isHidden());
    // The job is over for the presenter too, although the window never appeared and no callback
    // came.
    EXPECT_FALSE(presenter.running);
    EXPECT_TRUE(callbacks.empty());
}

}  // namespace
