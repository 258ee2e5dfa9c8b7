// The boxes as the operator sees them on the offscreen platform, and as the answer script and the trace
// see them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "QtTestSupport.h"
#include "platform/qt/MessageBoxes.h"

namespace {

using platform::qt::BoxAnswer;
using platform::qt::BoxKind;
using platform::qt::MessageBoxes;
using M = QMessageBox;

// Copies taken while the box is open, so the checks can run after show() has returned. The initial
// values are what a box that was never found leaves behind, so `found` must be tested before the
// rest.
struct Seen {
    bool found = false;
    M::Icon icon = M::NoIcon;
    M::StandardButtons buttons;
    M::StandardButton defaultButton = M::NoButton;
    QString title;
    QString text;
    Qt::WindowModality modality = Qt::NonModal;
    bool onTop = false;
};

// Looks at the box once it is up, then answers it with `button` (NoButton: the Escape key).
Seen showAndAnswer(BoxKind kind, const QString& title, const QString& text, M::StandardButton button,
                   BoxAnswer* answer) {
    Seen seen;
    // show() blocks in its own event loop, so the look at the box has to be queued before the
    // call. The zero timer then fires inside that loop, when the box is already the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<M*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.found = true;
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // QMessageBox hands out the default as a button pointer, null when none is set; it becomes
        // the enum value that BoxCase compares with.
        seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : M::NoButton;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.modality = box->windowModality();
        seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // The key goes to the box itself, so its own choice of an escape button is under test.
        // sendEvent() delivers at once, which is why the event may live on the stack.
        if (button == M::NoButton) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        } else {
            // `button` has to be one of the box's standard buttons, since QMessageBox::button()
            // gives null for one it does not have.
            box->button(button)->click();
        }
    });
    // Should the box not be found, it still goes, and the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // Started before show(), because nothing after that call runs while the box is up. The guard
    // is a local and stops with this function, so it cannot close a box of a later test.
    guard.start(5000);
    *answer = MessageBoxes::show(kind, title, text);
    return seen;
}

// One row holds the expected look of a kind and one way to answer it; a kind with several ways out
// gets a row for each, as the question does for Yes and for Escape.
struct BoxCase {
    BoxKind kind;
    M::Icon icon;
    M::StandardButtons buttons;
    M::StandardButton defaultButton;
    M::StandardButton pressed;  // NoButton: Escape
    BoxAnswer answer;
};

class BoxKindTest : public testing::TestWithParam<BoxCase> {};

// Uses no ScriptedUi, since a box answered from a script would never come up to be looked at.
TEST_P(BoxKindTest, LooksAndAnswersAsItsKind) {
    const BoxCase& c = GetParam();
    BoxAnswer answer{};
    const Seen seen = showAndAnswer(c.kind, "RX7100", "Text\r\nline two", c.pressed, &answer);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
    EXPECT_EQ(seen.title, "RX7100");
    // CR LF becomes a single LF in the box, whereas the trace keeps both characters in escaped
    // form (see TraceLineIsByteForByte).
    EXPECT_EQ(seen.text, "Text\nline two");
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_TRUE(seen.onTop);
    EXPECT_EQ(answer, c.answer);
}

// Escape and the default button are separate rules: a question has Yes as its default, yet Escape
// gives cancel. With a single button Escape gives that button's answer, so ok for information and
// cancel for errorCancel.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BoxKindTest,
    testing::Values(
        BoxCase{BoxKind::notice, M::Warning, M::Ok, M::Ok, M::Ok, BoxAnswer::ok},
        BoxCase{BoxKind::question, M::Warning, M::Yes | M::No | M::Cancel, M::Yes, M::Yes, BoxAnswer::yes},
        BoxCase{BoxKind::question, M::Warning, M::Yes | M::No | M::Cancel, M::Yes, M::NoButton,
                BoxAnswer::cancel},
        BoxCase{BoxKind::error, M::Critical, M::Ok, M::Ok, M::Ok, BoxAnswer::ok},
        BoxCase{BoxKind::information, M::Information, M::Ok, M::Ok, M::NoButton, BoxAnswer::ok},
        BoxCase{BoxKind::confirmation, M::Question, M::Yes | M::No, M::No, M::Yes, BoxAnswer::yes},
        BoxCase{BoxKind::confirmation, M::Question, M::Yes | M::No, M::No, M::NoButton, BoxAnswer::no},
        BoxCase{BoxKind::message, M::NoIcon, M::Ok, M::Ok, M::Ok, BoxAnswer::ok},
        BoxCase{BoxKind::exception, M::Critical, M::Ok, M::Ok, M::Ok, BoxAnswer::ok},
        BoxCase{BoxKind::errorCancel, M::Critical, M::Cancel, M::Cancel, M::NoButton, BoxAnswer::cancel}));

// Two answer lines serve five boxes: "no" goes to the first confirmation and "yes" must still be
// there for the last. If a one-button box in between took a line, "Again?" would fall back to no.
TEST(MessageBoxesTest, TitlesOfTheClassLibrary) {
    test_support::ScriptedUi ui;
    ui.answers("no\nyes\n");
    MessageBoxes::confirmation("Sure?");
    MessageBoxes::message("Saved");
    MessageBoxes::exception("Failed");
    MessageBoxes::errorCancel("Denied");  // one button: takes no answer line
    MessageBoxes::confirmation("Again?");
    const std::string app = QCoreApplication::applicationName().toStdString();
    // The exception box alone gains a full stop here, "Failed" becoming "Failed."; "Saved" and
    // "Denied" stay as given. Message and exception boxes carry the application name as their
    // title.
    EXPECT_EQ(ui.trace(),
              "box\tconfirmation\tConfirm\tSure?\tno\n"
              "box\tmessage\t" +
                  app +
                  "\tSaved\tok\n"
                  "box\texception\t" +
                  app +
                  "\tFailed.\tok\n"
                  "box\terrorCancel\tError\tDenied\tcancel\n"
                  "box\tconfirmation\tConfirm\tAgain?\tyes\n");
}

TEST(MessageBoxesTest, FullStopRule) {
    EXPECT_EQ(MessageBoxes::withFullStop("abc"), "abc.");
    EXPECT_EQ(MessageBoxes::withFullStop("abc."), "abc.");
    EXPECT_EQ(MessageBoxes::withFullStop("x!"), "x!");
    EXPECT_EQ(MessageBoxes::withFullStop(""), "");
    // The last character is a letter outside ASCII and still gets its stop, so a test for ASCII
    // letters alone would fail here.
    EXPECT_EQ(MessageBoxes::withFullStop(QString::fromUtf8("Chyba č")), QString::fromUtf8("Chyba č."));
}

TEST(MessageBoxesTest, RichTextIsShownAsItStands) {
    QPointer<M> box;
    // Starts at a value other than the expected one, so a box that was never found fails the test.
    // Under AutoText Qt would take the tags as markup and show bold text.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        box = qobject_cast<M*>(QApplication::activeModalWidget());
        if (!box) return;
        format = box->textFormat();
        box->button(M::Ok)->click();
    });
    MessageBoxes::show(BoxKind::notice, "RX7100", "<b>bold</b>");
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(MessageBoxesTest, TraceLineIsByteForByte) {
    test_support::ScriptedUi ui;
    // An empty answers file still means scripted answers: the notice gets ok without anyone
    // pressing a button.
    ui.answers("");
    MessageBoxes::notice("RX7100", QString::fromUtf8("Nezhoda SUM\r\nv doklade\tč\\x"));
    // CR, LF, tab and backslash are written as two-character escapes, which keeps a record on one
    // line and its fields apart by tabs. Other text stays raw UTF-8, so č is the bytes C4 8D.
    EXPECT_EQ(ui.trace(), "box\tnotice\tRX7100\tNezhoda SUM\\r\\nv doklade\\t\xC4\x8D\\\\x\tok\n");
}

TEST(MessageBoxesTest, AnswerScriptInOrderThenDefaults) {
    test_support::ScriptedUi ui;
    // Five lines in one queue shared by boxes and file dialogs; the last is empty and counts as an
    // answer of its own.
    ui.answers("no\nyes\n/tmp/id.xml\ncancel\n\n");
    EXPECT_FALSE(MessageBoxes::question("RX7100", "q1"));  // no
    MessageBoxes::notice("RX7100", "takes no line");
    EXPECT_TRUE(MessageBoxes::confirmation("c1"));  // yes
    // The scripted path comes back as written; nothing in this test creates that file.
    EXPECT_EQ(platform::qt::openFileDialog("Open", "/tmp", "XML (*.xml)|*.xml"), "/tmp/id.xml");
    // show() returns the BoxAnswer itself, which tells cancel from no; a false from question()
    // would not.
    EXPECT_EQ(MessageBoxes::show(BoxKind::question, "RX7100", "q2"), BoxAnswer::cancel);
    EXPECT_EQ(platform::qt::openFileDialog("Open", "/tmp", ""), std::nullopt);  // empty line cancels
    // Nothing left: a three-button question gets Cancel, a confirmation No, a file dialog cancels.
    EXPECT_EQ(MessageBoxes::show(BoxKind::question, "RX7100", "q3"), BoxAnswer::cancel);
    EXPECT_EQ(MessageBoxes::show(BoxKind::confirmation, "Confirm", "c2"), BoxAnswer::no);
    EXPECT_EQ(platform::qt::openFileDialog("Open", "/tmp", ""), std::nullopt);
    // Nine calls leave six lines, because the three file dialogs write none. Default answers are
    // traced just like scripted ones.
    EXPECT_EQ(ui.trace(),
              "box\tquestion\tRX7100\tq1\tno\n"
              "box\tnotice\tRX7100\ttakes no line\tok\n"
              "box\tconfirmation\tConfirm\tc1\tyes\n"
              "box\tquestion\tRX7100\tq2\tcancel\n"
              "box\tquestion\tRX7100\tq3\tcancel\n"
              "box\tconfirmation\tConfirm\tc2\tno\n");
}

// A picture of a box for the screen shots: the box is up just long enough, then answered from the line.
TEST(MessageBoxesTest, AGrabLinePicturesTheBoxThenAnswersIt) {
    test_support::ScriptedUi ui;
    const QString question = ui.path("question.png");
    const QString error = ui.path("error.png");
    // A grab line holds the picture's path and, after another tab, an optional answer. The error
    // box's line has none and the box ends with ok; "yes" is then left for the confirmation, which
    // shows that each grab used up one line.
    ui.answers(("grab\t" + question + "\tno\n" + "grab\t" + error + "\n" + "yes\n").toStdString());
    EXPECT_FALSE(MessageBoxes::question("RX7100", QString::fromUtf8("Opakovať tlač dokladu?")));
    MessageBoxes::error("RX7100", "PPEKK neodpovedá");  // one button, yet takes the grab line
    EXPECT_TRUE(MessageBoxes::confirmation("Sure?"));
    EXPECT_EQ(ui.trace(),
              "box\tquestion\tRX7100\tOpakova\xC5\xA5 tla\xC4\x8D dokladu?\tno\n"
              "box\terror\tRX7100\tPPEKK neodpoved\xC3\xA1\tok\n"
              "box\tconfirmation\tConfirm\tSure?\tyes\n");
    for (const QString& file : {question, error}) {
        SCOPED_TRACE(file.toStdString());
        QImage picture;
        ASSERT_TRUE(picture.load(file, "PNG"));
        // Laid out as shown: room for the buttons, and dark text on the light face.
        EXPECT_GT(picture.width(), 150);
        EXPECT_GT(picture.height(), 60);
        // Counts pixels with a grey value below 80 of 255. A blank light face would give next to
        // none, so more than 50 means that text was drawn.
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 80;
        EXPECT_GT(dark, 50);
    }
    // A closed box may still exist as a hidden widget until it is deleted, so only visible ones
    // count as left over.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<M*>(w) && w->isVisible());
}

TEST(MessageBoxesTest, BoxesRefuseOtherThreads) {
    std::exception_ptr error;
    std::thread([&] {
        // An exception that leaves a thread's function ends the program, so it is caught here and
        // carried over to the test's thread. The join() makes `error` ready to read afterwards.
        try {
            MessageBoxes::notice("RX7100", "from a worker");
        } catch (...) {
            error = std::current_exception();
        }
    }).join();
    EXPECT_THROW(std::rethrow_exception(error), std::logic_error);
}

TEST(FileDialogTest, OpensInTheFolderWithTheFiltersAndReturnsTheChoice) {
    // The answers stay switched off, so a real dialog opens and the queued lambda has something to
    // inspect.
    test_support::ScriptedUi ui;
    test_support::writeFile(ui.stdPath("id.xml"), "<x/>");
    QString title, folder;
    QStringList filters;
    bool choose = true;
    // Serves both rounds: `choose` is captured by reference, so changing it later turns the same
    // lambda from accepting to rejecting.
    auto answer = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        title = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        if (!choose) return dialog->reject();
        dialog->selectFile(ui.path("id.xml"));
        // QFileDialog declares accept() as protected while QDialog has it public; the call through
        // the base is virtual and still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    };
    QTimer::singleShot(0, answer);
    const auto chosen = platform::qt::openFileDialog("Import", ui.path(""), "XML (*.xml)|*.xml|All|*.*");
    EXPECT_EQ(chosen, ui.path("id.xml"));
    EXPECT_EQ(title, "Import");
    // Both sides go through QDir, so a trailing slash in path("") makes no difference.
    EXPECT_EQ(folder, QDir(ui.path("")).absolutePath());
    EXPECT_EQ(filters, (QStringList{"XML (*.xml)", "All (*)"}));

    choose = false;
    QTimer::singleShot(0, answer);
    EXPECT_EQ(platform::qt::openFileDialog("Import", ui.path(""), ""), std::nullopt);
}

// The input alternates label and pattern, split by "|". The pattern *.* turns into *, since as a
// glob it would match only names with a dot.
TEST(FileFilterTest, ClassLibraryFiltersBecomeQtFilters) {
    // The label already ends with its pattern in brackets; that part is replaced, not followed by
    // a second pair.
    EXPECT_EQ(platform::qt::qtFileFilter(QString::fromUtf8("Všetky súbory (*.*)|*.*")),
              QString::fromUtf8("Všetky súbory (*)"));
    // Semicolons between patterns become spaces, and ";;" joins the two filters.
    EXPECT_EQ(platform::qt::qtFileFilter("XML files|*.xml;*.XML|All|*.*"),
              "XML files (*.xml *.XML);;All (*)");
    EXPECT_EQ(platform::qt::qtFileFilter(""), "");
}

}  // namespace
