/*
 * Drives a live sales window and its presenter with Qt events, then checks what the widgets show
 * and which rows the sale leaves behind. The fixture builds the window, the presenter and the
 * language texts, and keeps settings, trace and scripted answers in a scratch folder. Tests add
 * their cards first, then fill in the captions where they matter, and show the window last,
 * because showing it starts the set-up that reads the stock. Key events go straight to a widget
 * and the event queue is drained after each one, so a check sees the state after queued work has
 * run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>

#include "platform/qt/DeviceWaitQt.h"
#include "platform/qt/UiAnswers.h"
#include "platform/qt/UiTrace.h"
#include "pos/qt/QtPosForms.h"
#include "pos/ui/SalesScreenWindow.h"
#include "tests/pos/sales/SalesFixture.h"

namespace {

using pos::ui::SalesScreenWindow;

// Moves the focus to the widget first, so a test that cares where the screen put the focus must
// check it before calling this. Only the key-down is sent; whatever reacts to a key release needs
// its own event.
void press(QWidget* to, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    to->setFocus();
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(to, &down);
    QCoreApplication::processEvents();
}

// Sends one event per character with key code 0, so only the text can be acted on: "chl" arrives
// as three key presses, and the screen may react after each.
void typeText(QWidget* to, const QString& text) {
    for (const QChar c : text) press(to, 0, QString(c));
}

int rowCount(const QTableView* grid) { return grid->model()->rowCount(); }
// Reads the display role, so an amount comes back as the formatted text, "4,50", and not as a
// number.
QString cell(const QTableView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
}

// Each test gets a fresh window and presenter, already joined and with the messages loaded, but
// not yet shown.
class SalesWindowTest : public SalesTest {
  protected:
    SalesWindowTest() {
        // The path must be set before a QSettings object is created, because it has no effect on
        // existing ones. The clear() below then starts every test without a saved grid layout.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.file("settings")));
        QSettings(SalesScreenWindow::kOrganisation, SalesScreenWindow::kApplication).clear();
        main.app_dir = KV_DESK_PROGRAM_DIR;
        main.lang_files.msg[0] = "kv7100_sk.msg";
        main.lang_files.lng[0] = "kv7100_sk.lng";
        // Both paths are set through static calls and so outlast this object; the destructor
        // replaces them.
        platform::qt::UiTrace::setFile(QString::fromStdString(dir.file("trace.txt")));
        platform::qt::UiAnswers::setFile(QString::fromStdString(dir.file("answers.txt")));
        // No answers are scripted at the start; a test that expects a question writes its own
        // answer here before causing it.
        ScratchDir::write(dir.file("answers.txt"), "");
        window.setPresenter(&presenter);
        pos::ui::SalesTextTarget target(window);
        pos::core::Tlang(main, boxes, target).load_messages();
        // The program's pokladna.ini lies beside it; the test's layout goes to its own folder.
        main.app_dir = dir.path();
    }
    // Shown and active, as the operator's window is.
    void showWindow() {
        // Activation matters because QApplication::focusWidget() returns null while no window of
        // the application is active. The event loop pass then delivers the show and focus events
        // before the test goes on.
        window.show();
        window.activateWindow();
        QCoreApplication::processEvents();
    }
    // Members are destroyed in reverse order, the presenter before the window, so the window is
    // hidden here while its presenter still exists.
    ~SalesWindowTest() override {
        window.hide();
        platform::qt::UiTrace::setFile({});
        platform::qt::UiAnswers::setFile({});
    }
    // Searches all levels below the window. Null means that no object has this name or that it is
    // not a W, so the type asked for is checked too.
    template <typename W = QWidget>
    W* child(const char* name) {
        return window.findChild<W*>(QString::fromLatin1(name));
    }
    // Points app_dir at the program's folder just for this call and then back at the scratch
    // folder, where later writes belong.
    void applyTexts() {
        main.app_dir = KV_DESK_PROGRAM_DIR;
        pos::ui::SalesTextTarget target(window);
        pos::core::Tlang(main, boxes, target).apply_texts(1, 1);
        main.app_dir = dir.path();
    }
    std::string trace() const { return ScratchDir::read(dir.file("trace.txt")); }

    // The order of these members matters: the presenter is built from the window and the boxes, so
    // both must be declared before it.
    pos::qt::QtPosBoxes qtBoxes{nullptr};
    SalesScreenWindow window{','};
    // The clock is fixed at 15 June 2026, 09:05:07, so nothing the presenter derives from the time
    // changes between runs. The decimal comma matches the one given to the window.
    pos::forms::SalesScreenPresenter presenter{
        main, dm, window, qtBoxes, ',', [] { return localMoment(2026, 6, 15, 9, 5, 7); }};
};

// Looks up each control as a plain QWidget, so only the name counts and not the class.
TEST_F(SalesWindowTest, EveryControlBearsItsName) {
    for (const char* name : {"RE_hlavicka",
                             "GroupBox_cena",
                             "L_celkom",
                             "GroupBox_doklad",
                             "SMDBGrid_doklad",
                             "RE_doklad",
                             "CheckBox_paragon",
                             "Edit_paragon",
                             "MaskEdit_paragon_date",
                             "MaskEdit_paragon_time",
                             "CheckBox_email",
                             "Edit_email",
                             "Label_dkp",
                             "Image_help",
                             "GroupBox_polozka",
                             "Edit_nazov",
                             "Edit_nazov1",
                             "Edit_nazov2",
                             "GroupBox_kod",
                             "Edit_kod",
                             "GroupBox_dph",
                             "CB_dph",
                             "GroupBox_mj",
                             "CB_mj",
                             "GroupBox_jc",
                             "Edit_jc",
                             "Edit_zlava",
                             "Edit_zlava_eur",
                             "GroupBox_pocet",
                             "Edit_pocet",
                             "Label_vloz",
                             "Edit_predaj",
                             "Btn_polozka",
                             "SMDBGrid_sklad",
                             "BitBtn_novy",
                             "BitBtn_vymaz",
                             "BitBtn_tlac",
                             "BitBtn_cennik",
                             "BitBtn_zostavy",
                             "BitBtn_vklad",
                             "BitBtn_vyber",
                             "BitBtn_koniec",
                             "BitBtn1",
                             "Button1",
                             "Panel_touch",
                             "BitBtn_krat",
                             "BitBtn27",
                             "SB_predaj"}) {
        EXPECT_NE(child(name), nullptr) << name;
    }
    // Actions are not widgets, so child() cannot find them and the window is searched directly.
    for (const char* action : {"Ins_Nova", "F12_tlac", "F1_Doklad", "F2_Predaj"}) {
        EXPECT_NE(window.findChild<QAction*>(QString::fromLatin1(action)), nullptr) << action;
    }
    EXPECT_EQ(window.objectName(), "Form_predaj_medic");
    int items = 0;
    // Adds 1 for each button whose name has the prefix; other buttons on the panel add 0.
    for (auto* b : child("Panel_touch")->findChildren<QPushButton*>())
        items += b->objectName().startsWith("Btn_touch");
    EXPECT_EQ(items, 24);
}

// Follows one sale from the search to the stored row. Chlieb has price 0, so Enter must stop at
// the price; 1,5 times 3 then gives 4,50.
TEST_F(SalesWindowTest, ASaleTypedWithKeys) {
    addCards({{"10", "Chlieb", "", 0}, {"20", "Rozok", "", 0.1}});
    applyTexts();
    showWindow();
    auto* search = child<QLineEdit>("Edit_predaj");
    ASSERT_EQ(QApplication::focusWidget(), search);
    // Lower-case "chl" must leave one of the two cards in the list, and that card's name must
    // already fill the name field before Enter.
    typeText(search, "chl");
    EXPECT_EQ(rowCount(child<QTableView>("SMDBGrid_sklad")), 1);
    EXPECT_EQ(child<QLineEdit>("Edit_nazov")->text(), "Chlieb");
    press(search, Qt::Key_Return, "\r");
    auto* price = child<QLineEdit>("Edit_jc");
    ASSERT_EQ(QApplication::focusWidget(), price) << "price 0: the price first";
    // End drops any selection and puts the cursor last, so Backspace removes exactly one character
    // before the new price is typed.
    press(price, Qt::Key_End);
    press(price, Qt::Key_Backspace, "\b");
    // The point must turn into the decimal comma and the letter must be refused, so four key
    // presses leave "1,5".
    typeText(price, "1.5x");
    EXPECT_EQ(price->text(), "1,5");
    press(price, Qt::Key_Return, "\r");
    auto* quantity = child<QLineEdit>("Edit_pocet");
    ASSERT_EQ(QApplication::focusWidget(), quantity);
    press(quantity, Qt::Key_End);
    press(quantity, Qt::Key_Backspace, "\b");
    typeText(quantity, "3");
    press(quantity, Qt::Key_Return, "\r");

    const auto rows = salesRows();
    ASSERT_EQ(rows.size(), 1u);
    // The amount is stored as an integer in hundredths: 150 times 3 is 450.
    EXPECT_EQ(platform::tables::asInteger(rows.at(0, "CENA_INT")), 450);
    EXPECT_EQ(platform::tables::asText(rows.at(0, "NAZOV")), "Chlieb");
    auto* document = child<QTableView>("SMDBGrid_doklad");
    ASSERT_EQ(rowCount(document), 1);
    EXPECT_EQ(cell(document, 0, 1), "Chlieb");
    EXPECT_EQ(cell(document, 0, 4), "4,50");
    EXPECT_EQ(document->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Názov"));
    EXPECT_EQ(child<QLabel>("L_celkom")->text(), "4,50");
    // With the row stored, the focus is back in the search field, ready for the next item.
    EXPECT_EQ(QApplication::focusWidget(), search);

    // A second row, then Delete in the document grid removes the current one.
    typeText(search, "roz");
    press(search, Qt::Key_Return, "\r");
    // The quantity is not typed this time. The total of 0,10 at the end shows that one piece at
    // 0,1 was sold.
    press(quantity, Qt::Key_Return, "\r");
    ASSERT_EQ(rowCount(document), 2);
    document->setFocus();
    // Delete works on the current row, so row 0, Chlieb, is made current first. Of 4,50 and 0,10
    // only the second amount remains.
    document->setCurrentIndex(document->model()->index(0, 0));
    press(document, Qt::Key_Delete);
    ASSERT_EQ(rowCount(document), 1);
    EXPECT_EQ(cell(document, 0, 1), "Rozok");
    EXPECT_EQ(salesRows().size(), 1u);
    EXPECT_EQ(child<QLabel>("L_celkom")->text(), "0,10");

    window.grab().save(QString::fromStdString(dir.file("sales.png")));
    // The variable names a second place for the picture, outside the scratch folder.
    if (const char* keep = std::getenv("SALES_SCREEN_PNG")) window.grab().save(QString::fromLocal8Bit(keep));
}

// Shown by the start-up timer, the screen is not the active window while its set-up waits for the
// bridge: a key typed then must not reach it before its tables and lists are there.
TEST_F(SalesWindowTest, TheScreenTakesNoInputUntilItsSetUpIsDone) {
    // Declared before the window is shown, so that it exists throughout the wait that showing
    // starts.
    platform::qt::QtDeviceWaiter watch;
    addCards({{"10", "Chlieb", "", 1}});
    applyTexts();
    auto* price = child<QLineEdit>("Edit_jc");
    // A known start value makes a leaked key visible: with 7 accepted the field would read "17"
    // and not "1".
    price->setText("1");
    int waits = 0;
    QString typed;
    // Called while the set-up waits. Only the first call sends the key, while later ones just
    // count. The text is read at once, inside the wait, because the rest of the set-up could still
    // change the field.
    clock.during = [&] {
        if (waits++) return;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        QCoreApplication::sendEvent(price, &down);
        typed = price->text();
    };
    window.show();
    QCoreApplication::processEvents();
    // The hook refers to local variables, so it is removed before they go out of scope.
    clock.during = nullptr;
    // Without at least one wait the key was never sent and the next check would say nothing about
    // blocking.
    ASSERT_GT(waits, 0);
    EXPECT_EQ(typed, "1");
    EXPECT_FALSE(platform::qt::QtDeviceWaiter::blocks(&window));
    // The same kind of event must now get through, which shows that the block ends with the
    // set-up.
    press(child<QLineEdit>("Edit_predaj"), 0, "c");
    EXPECT_EQ(child<QLineEdit>("Edit_predaj")->text(), "c");
}

// Amounts stand at the right, as the price list's columns and the receipt show them.
TEST_F(SalesWindowTest, PriceAndQuantityAreRightAligned) {
    for (const char* name : {"Edit_jc", "Edit_pocet"})
        EXPECT_TRUE(child<QLineEdit>(name)->alignment() & Qt::AlignRight) << name;
}

// The paragon's date and time read as a cashier reads them, and the receipt still takes their digits.
TEST_F(SalesWindowTest, TheParagonsDateAndTimeShowTheirSeparators) {
    struct Case {
        const char *name, *digits, *shown;
    };
    const Case cases[] = {{"MaskEdit_paragon_date", "20261215", "2026-12-15"},
                          {"MaskEdit_paragon_time", "101558", "10:15:58"}};
    // The digits go in bare and must come back bare from window.text(); only displayText() carries
    // the separators, so "101558" is shown as "10:15:58".
    for (const auto& c : cases) {
        window.setText(c.name, c.digits);
        EXPECT_EQ(child<QLineEdit>(c.name)->displayText(), c.shown) << c.name;
        EXPECT_EQ(window.text(c.name), c.digits) << c.name;
    }
}

TEST_F(SalesWindowTest, GridLayoutComesBackAtTheNextShowing) {
    addCards({{"10", "Chlieb", "", 1}});
    showWindow();
    auto* stock = child<QTableView>("SMDBGrid_sklad");
    auto* document = child<QTableView>("SMDBGrid_doklad");
    stock->setColumnWidth(2, 123);
    document->setColumnWidth(0, 77);
    window.close();
    EXPECT_FALSE(window.isVisible());
    // The same widgets are shown again, so their widths are spoiled on purpose. Otherwise 123 and
    // 77 could simply have stayed there without being restored.
    stock->setColumnWidth(2, 50);
    document->setColumnWidth(0, 50);
    showWindow();
    EXPECT_EQ(stock->columnWidth(2), 123);
    EXPECT_EQ(document->columnWidth(0), 77);
    EXPECT_TRUE(QSettings(SalesScreenWindow::kOrganisation, SalesScreenWindow::kApplication)
                    .contains("SMDBGrid_sklad"));
}

TEST_F(SalesWindowTest, ANewUserMeetsNoRawMessageAndNoUnarmedButton) {
    addCards({{"10", "Chlieb", "", 1.2}});
    int hooked = 0;
    // All five hooks receive a copy of one lambda that counts into the same variable, so any of
    // them firing is noticed.
    presenter.print_receipt = presenter.open_price_list = presenter.open_overview =
        presenter.open_cash_deposit = presenter.open_cash_withdrawal = [&] { ++hooked; };
    applyTexts();
    showWindow();
    // Keys only: Enter, Space and letters on each focused button press nothing.
    for (const char* name : {"BitBtn_novy", "BitBtn_vymaz", "BitBtn_tlac", "BitBtn_cennik", "BitBtn_zostavy",
                             "BitBtn_vklad", "BitBtn_vyber", "BitBtn_koniec"}) {
        auto* button = child<QPushButton>(name);
        button->setFocus();
        press(button, Qt::Key_Space, " ");
        // QPushButton clicks when Space is released, not when it is pressed, so the release has to
        // be sent as well.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(button, &release);
        QCoreApplication::processEvents();
        EXPECT_EQ(hooked, 0) << name;
        // Catches a button that closes the screen, which the hook counter would miss.
        EXPECT_TRUE(window.isVisible()) << name;
    }
    // A mouse click arms and presses.
    auto* print = child<QPushButton>("BitBtn_tlac");
    const QPoint centre = print->rect().center();
    // A click needs both press and release inside the button. The release reports no buttons held
    // any more, hence NoButton in its second button argument.
    QMouseEvent down(QEvent::MouseButtonPress, centre, print->mapToGlobal(centre), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, centre, print->mapToGlobal(centre), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(print, &down);
    QCoreApplication::sendEvent(print, &up);
    EXPECT_EQ(hooked, 1);

    // A new user's tries: confirming a short name, a price 0, the help without a file.
    auto* search = child<QLineEdit>("Edit_predaj");
    search->setFocus();
    press(search, Qt::Key_Insert);
    // The answer must be in the file before the Return that may raise a question.
    ScratchDir::write(dir.file("answers.txt"), "No\n");
    press(child<QLineEdit>("Edit_pocet"), Qt::Key_Return, "\r");
    child<QLineEdit>("Edit_nazov")->setText("Ab");
    child<QLineEdit>("Edit_jc")->setText("2");
    press(child<QLineEdit>("Edit_pocet"), Qt::Key_Return, "\r");
    presenter.Image_helpClick();
    window.close();

    const std::string lines = trace();
    // At least one box must have been traced, or the three checks below would pass on an empty
    // trace. They look for message and caption identifiers shown in place of their texts.
    EXPECT_NE(lines.find("box"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("[MSG_"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("TXT"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("BTN"), std::string::npos) << lines;
}

TEST_F(SalesWindowTest, TouchPanelHidesItsFourthRowWithoutRoom) {
    addCards({});
    showWindow();
    auto* panel = child("Panel_touch");
    // The button is armed by the mouse-down before the click, as with a real mouse; the click on
    // BitBtn27 further down closes the panel without it.
    presenter.ButtonMouseDown("BitBtn1");
    presenter.ButtonClick("BitBtn1");
    ASSERT_TRUE(panel->isVisible());
    panel->resize(400, 600);
    QCoreApplication::processEvents();
    // isVisibleTo() asks whether the button itself is hidden relative to the panel. Only the
    // height differs between the two sizes, 600 and 300, so the width plays no part.
    EXPECT_TRUE(panel->findChild<QWidget*>("Btn_touch19")->isVisibleTo(panel));
    panel->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->findChild<QWidget*>("Btn_touch19")->isVisibleTo(panel));
    presenter.ButtonClick("BitBtn27");
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace

namespace {

// A price list longer than the grid: the vertical scroll bar takes its room from the name column, and
// every column stays in sight without a horizontal scroll bar.
TEST_F(SalesWindowTest, PriceListColumnsFitBesideTheVerticalScrollBar) {
    std::vector<Card> cards;
    for (int i = 0; i < 80; ++i)
        cards.push_back({std::to_string(100 + i), "Tovar " + std::to_string(i), "", 1});
    addCards(cards);
    showWindow();
    presenter.search_stock();
    QCoreApplication::processEvents();
    auto* stock = child<QTableView>("SMDBGrid_sklad");
    // Guards the width checks: with a short list there would be no vertical scroll bar and the
    // columns would fit anyway.
    ASSERT_GT(rowCount(stock), 40);
    ASSERT_TRUE(stock->verticalScrollBar()->isVisible());
    int sum = 0;
    for (int c = 0; c < stock->model()->columnCount(); ++c) sum += stock->columnWidth(c);
    // The viewport's width already leaves out the vertical scroll bar, so an exact match means
    // neither a gap nor a column pushed out of sight.
    EXPECT_EQ(sum, stock->viewport()->width());
    EXPECT_EQ(stock->horizontalScrollBar()->maximum(), 0);
}

}  // namespace

namespace {

// A long price list: every row has its place in the grid, only a window of rows around those in sight
// is held, and scrolling brings the right texts into sight.
TEST_F(SalesWindowTest, PriceListHoldsOnlyTheRowsAroundThoseInSight) {
    std::vector<Card> cards;
    for (int i = 0; i < 600; ++i) {
        char name[32];
        // Padding to three digits makes text order equal number order, "Tovar 099" before "Tovar
        // 100", so row i holds card i even when sorted by name.
        std::snprintf(name, sizeof name, "Tovar %03d", i);
        cards.push_back({std::to_string(1000 + i), name, "", 1});
    }
    addCards(cards);
    // Set before the search so that the result is read in windows of 50 rows while the grid still
    // reports all 600.
    dm.Query_predaj.window = 50;
    showWindow();
    presenter.search_stock();
    QCoreApplication::processEvents();
    auto* stock = child<QTableView>("SMDBGrid_sklad");
    ASSERT_EQ(rowCount(stock), 600);
    EXPECT_EQ(cell(stock, 0, 0), "Tovar 000");
    // Jumps straight to the end, past rows that were never loaded. The last card must appear there
    // with its own code, 1000 + 599.
    stock->verticalScrollBar()->setValue(stock->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(stock, 599, 0), "Tovar 599");
    EXPECT_EQ(cell(stock, 599, 1), "1599");
    EXPECT_LE(dm.Query_predaj.rows().size(), 50u) << "only a window of rows is held";
    // The cursor moved far down reads its row.
    stock->setCurrentIndex(stock->model()->index(300, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QLineEdit>("Edit_nazov")->text(), "Tovar 300");
}

}  // namespace
