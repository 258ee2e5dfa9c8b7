// The stock-card form's window on the offscreen platform over a real stock table: its controls, the
// list's drawing, the state-driven enabling, and the form opened from the sales screen's button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <cstdlib>

#include "pos/ui/StockCardsWindow.h"
#include "tests/pos/stock/StockFixture.h"
#include "tests/support/ModalRun.h"

using pos::forms::StockCardsPresenter;

using pos::data::create_stock_table;

using namespace pos;
using pos::ui::open_stock_form;
using pos::ui::StockCardsWindow;

namespace {

// A mouse press and release on a widget: the press arms a picture button, the release clicks it.
void mouseClick(QWidget* target) {
    // Both events aim at the widget's centre. A 100 by 40 widget gets them at (50, 20), with the
    // matching global position beside it.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers synchronously, so whatever the click sets off directly has run by the
    // time mouseClick returns, and callers check the state on their next line without processing
    // events.
    QCoreApplication::sendEvent(target, &press);
    // The buttons argument is the state after the event, so a release of the only held button
    // carries NoButton, while the press carries LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Each test gets its own window and presenter over a real stock table of four cards. The members
// are built before the constructor body runs, so the body only has to fill the table and the
// settings and then start the presenter.
class StockWindowTest : public DataFolderTest {
  protected:
    StockWindowTest() {
        // On Unix this sends the user-scope settings opened from here on into the test's own
        // folder, so the column widths saved by the layout test stay out of the real user's
        // settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path()));
        dm.DataModuleCreate();
        // An EXPECT is used because an ASSERT returns from its function, which a constructor does
        // not allow. The table must exist before it is opened below.
        EXPECT_EQ(create_stock_table(dm, boxes), 1);
        auto table = platform::tables::DataFolder(dm.stock_dir).open("kv7100_sklad");
        // The tests count on these values: four rows, the price 1.5 shown as "1,50" and the
        // quantity 2.0 shown as "2,000".
        for (const char* code : {"A1", "B2", "C3", "D4"}) {
            table.insert({{"KOD", std::string(code)},
                          {"NAZOV", std::string("Tovar ") + code},
                          {"JC", 1.5},
                          {"POCET", 2.0}});
        }
        screen.settings.units = {"ks", "kg"};
        screen.settings.groups = {"Ovocie", "Zelenina"};
        // The presenter is built from the window's view, so the window cannot receive it at
        // construction and gets it here, before FormCreate runs.
        window.setPresenter(&presenter);
        presenter.FormCreate();
    }

    // Searches the window's descendants at every depth and returns null if no child has both the
    // name and the type T. Callers that use the result directly rely on the name being right. The
    // window itself is never found this way.
    template <typename T = QWidget>
    T* control(const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    QString panel0() const { return window.statusPanel(0); }

    // The order of these three members matters: the presenter is initialised from the screen and
    // the window's view, so it comes last, and it is destroyed first.
    FakeSalesScreen screen;
    StockCardsWindow window{dm.Query_sklad};
    StockCardsPresenter presenter{dm, screen, window.view(), boxes};
};

TEST_F(StockWindowTest, ControlsCarryTheirNamesAndTheDesignedTexts) {
    for (const char* name : {"Form_skladm",
                             "SMDBGrid_sklad",
                             "Edit_filter",
                             "Label_filter",
                             "CB_clenenie_sklad",
                             "Btn_filter",
                             "Btn_skupina",
                             "DBEdit_kod",
                             "DBEdit_barcode",
                             "DBEdit_nazov",
                             "DBEdit_nazov1",
                             "DBEdit_nazov2",
                             "DBEdit_cena",
                             "DBEdit_mnozstvo",
                             "CB_mj",
                             "ComboBox_hldph",
                             "CB_clenenie_karta",
                             "DBChBox_preferovana",
                             "CheckBox_obal",
                             "CB_bezdph",
                             "Edit_cena_bezdph",
                             "BitBtn_oprav",
                             "BitBtn_copy",
                             "BitBtn_vymaz",
                             "BitBtn_tlac",
                             "BitBtn_servis",
                             "BitBtn_koniec",
                             "BitBtn_novy",
                             "BitBtn_zrus",
                             "BitBtn_uloz_kartu",
                             "StatusBar_sklad",
                             "Label1",
                             "Label3",
                             "Label4",
                             "Label5",
                             "Label6",
                             "Label7",
                             "Label8"}) {
        // The form's own name, Form_skladm, is matched through objectName because control() looks
        // only at children.
        EXPECT_TRUE(window.objectName() == QLatin1String(name) || control(name)) << name;
    }
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Cenník"));
    EXPECT_EQ(window.minimumSize(), QSize(800, 580));
    EXPECT_EQ(control<QPushButton>("BitBtn_koniec")->text(), QString::fromUtf8("&Pokladňa"));
    EXPECT_EQ(control<QLineEdit>("DBEdit_kod")->maxLength(), 20);
    EXPECT_EQ(control<QLineEdit>("DBEdit_nazov")->maxLength(), 40);
    EXPECT_EQ(window.statusPanel(2),
              QString::fromUtf8("F1 hľadaj sklad, F2 Skupina, INS Nová karta, F12 Tlač"));
}

TEST_F(StockWindowTest, RowsAreDrawnInTheirColoursAndTheSelectedRowInNavy) {
    window.show();
    // Lets the pending show and layout events run, so that the row and column positions read below
    // are settled.
    QApplication::processEvents();
    auto* list = control<QTableView>("SMDBGrid_sklad");
    // Stops the test here on a wrong count, since the checks below index rows up to 3.
    ASSERT_EQ(list->model()->rowCount(), 4);
    EXPECT_EQ(list->horizontalHeader()->height(), StockCardsWindow::kTitleHeight);
    EXPECT_EQ(list->rowHeight(0), StockCardsWindow::kRowHeight);
    // The selected row shows the plain number, the others the display format.
    EXPECT_EQ(list->model()->index(1, 4).data().toString(), QStringLiteral("1,50"));
    EXPECT_EQ(list->model()->index(1, 2).data().toString(), QStringLiteral("2,000"));
    // Grabbing the viewport and not the whole table keeps the header out, so the view's viewport
    // positions serve directly as image coordinates.
    const QImage image = list->viewport()->grab().toImage();
    // Samples four pixels inside the right edge of the first column and, in colourOf, halfway down
    // the row.
    const int x = list->columnViewportPosition(0) + list->columnWidth(0) - 4;
    const auto colourOf = [&](int row) {
        return image.pixelColor(x, list->rowViewportPosition(row) + StockCardsWindow::kRowHeight / 2);
    };
    EXPECT_EQ(colourOf(0), QColor(0, 0, 128));
    // Unselected rows alternate between two backgrounds: rows 1 and 3 share one, row 2 has the
    // other. Row 0 is the selected one, so navy covers its stripe.
    EXPECT_EQ(colourOf(1), QColor(221, 232, 252));
    EXPECT_EQ(colourOf(2), QColor(246, 248, 252));
    EXPECT_EQ(colourOf(3), QColor(221, 232, 252));
    // Saves a picture of the form only when the variable names a path; otherwise the test writes
    // none.
    if (const char* path = std::getenv("STOCK_FORM_PNG")) window.grab().save(QString::fromLocal8Bit(path));
    window.close();
}

TEST_F(StockWindowTest, StateNameAndEnablingFollowNewSaveAndCancel) {
    window.show();
    // hasFocus is true only in the active window, so the focus check after the new-card click
    // depends on this.
    window.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(panel0(), QStringLiteral("Browse"));
    const char* browse[] = {"SMDBGrid_sklad", "Edit_filter",  "CB_clenenie_sklad", "BitBtn_novy",
                            "BitBtn_copy",    "BitBtn_oprav", "BitBtn_vymaz"};
    // Checks both sides of the form at once: the list, search and card commands must be enabled
    // exactly when the code field and the save button are not. The step text tells which call
    // failed.
    const auto expectBrowse = [&](bool on, const char* step) {
        for (const char* name : browse) EXPECT_EQ(control(name)->isEnabled(), on) << step << " " << name;
        EXPECT_EQ(control("DBEdit_kod")->isEnabled(), !on) << step;
        EXPECT_EQ(control("BitBtn_uloz_kartu")->isEnabled(), !on) << step;
    };
    expectBrowse(true, "shown");
    EXPECT_FALSE(control("BitBtn_zrus")->isEnabled());

    mouseClick(control("BitBtn_novy"));
    EXPECT_EQ(panel0(), QStringLiteral("Insert"));
    expectBrowse(false, "new");
    EXPECT_TRUE(control("BitBtn_zrus")->isEnabled());
    // The code field has the focus and its colours; the search field it left has its own back.
    auto* code = control<QLineEdit>("DBEdit_kod");
    EXPECT_TRUE(code->hasFocus());
    EXPECT_EQ(code->palette().color(QPalette::Base), QColor(255, 255, 225));
    EXPECT_EQ(code->palette().color(QPalette::Text), QColor(128, 0, 0));
    EXPECT_EQ(control("Edit_filter")->palette().color(QPalette::Text), QColor(0, 0, 128));
    control<QLineEdit>("DBEdit_kod")->setText(QStringLiteral("E5"));
    control<QLineEdit>("DBEdit_nazov")->setText(QStringLiteral("Nový"));
    mouseClick(control("BitBtn_uloz_kartu"));
    EXPECT_EQ(panel0(), QStringLiteral("Browse"));
    expectBrowse(true, "saved");
    auto* list = control<QTableView>("SMDBGrid_sklad");
    EXPECT_EQ(list->model()->rowCount(), 5);
    // Column 1 holds the code, so this shows that the saved card became the current row, whichever
    // column is current.
    EXPECT_EQ(list->currentIndex().siblingAtColumn(1).data().toString(), QStringLiteral("E5"));
    // No message box has been recorded since the fixture was set up, so the save went through
    // without one.
    EXPECT_TRUE(boxes.shown.empty());

    mouseClick(control("BitBtn_novy"));
    EXPECT_EQ(panel0(), QStringLiteral("Insert"));
    mouseClick(control("BitBtn_zrus"));
    EXPECT_EQ(panel0(), QStringLiteral("Browse"));
    expectBrowse(true, "cancelled");

    // A letter typed without Alt only searches: no button acts on it.
    auto* search = control<QLineEdit>("Edit_filter");
    test_support::pressKey(search, Qt::Key_N, QStringLiteral("n"));
    EXPECT_EQ(search->text(), QStringLiteral("n"));
    EXPECT_EQ(panel0(), QStringLiteral("Browse"));
    // A point typed in the price becomes the decimal comma, once.
    mouseClick(control("BitBtn_oprav"));
    EXPECT_EQ(panel0(), QStringLiteral("Edit"));
    auto* price = control<QLineEdit>("DBEdit_cena");
    // setText bypasses key handling and leaves the cursor at the end. The first point then gives
    // "1,", the second is dropped and the 5 makes "1,5".
    price->setText(QStringLiteral("1"));
    test_support::pressKey(price, Qt::Key_Period, QStringLiteral("."));
    test_support::pressKey(price, Qt::Key_Period, QStringLiteral("."));
    test_support::pressKey(price, Qt::Key_5, QStringLiteral("5"));
    EXPECT_EQ(price->text(), QStringLiteral("1,5"));
    window.close();
}

TEST_F(StockWindowTest, SalesScreensButtonOpensTheFormAndItsLayoutIsKeptAcrossShowings) {
    QWidget sales;
    auto* button = new QPushButton(QStringLiteral("&CENNÍK"), &sales);
    button->setObjectName(QStringLiteral("BitBtn_cennik"));
    int opened = 0;
    // Counts every click, including the one made while the form is already up, and sends each
    // through open_stock_form.
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++opened;
        open_stock_form(window);
    });
    auto* list = control<QTableView>("SMDBGrid_sklad");
    bool stillOne = false;
    EXPECT_TRUE(test_support::runWhileOpen(
        window, [&] { button->click(); },
        [&] {
            EXPECT_TRUE(window.isModal());
            EXPECT_EQ(list->model()->rowCount(), 4);
            // A second press while it is up only brings it forward.
            button->click();
            // Kept in a variable so that the result can be checked after the form has closed.
            stillOne = window.isVisible();
            // The width is changed while the form is up, and Escape then closes it, which is when
            // the new layout has to be kept.
            list->setColumnWidth(1, 120);
            test_support::pressKey(control("Edit_filter"), Qt::Key_Escape);
        }));
    EXPECT_TRUE(stillOne);
    // Two clicks reached the handler, yet the search field of the sales screen was focused once,
    // so the nested click did not count as a second showing.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(screen.searchFocused, 1);
    EXPECT_EQ(screen.layout.stock_form_widths.at(1), 120);
    EXPECT_TRUE(dm.Table_sklad.active());

    // Changed while the form is closed, so the 120 seen at the next showing can only come from the
    // kept layout and not from the widget's last state.
    list->setColumnWidth(1, 60);
    EXPECT_TRUE(test_support::runWhileOpen(
        window, [&] { button->click(); },
        [&] {
            EXPECT_EQ(list->columnWidth(1), 120);
            test_support::pressKey(control("Edit_filter"), Qt::Key_Escape);
        }));
    QSettings settings(QStringLiteral("Zelvo"), QStringLiteral("KV7100"));
    // A missing key would read as 0, so this also proves that the width was written.
    EXPECT_EQ(settings.value(QStringLiteral("kv7100_sklad/Width1")).toInt(), 120);
}

}  // namespace
