// The sales overview's window on the offscreen platform, over a real yearly sales table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>

#include "pos/ui/SalesOverviewWindow.h"
#include "tests/pos/data/DataFixture.h"
#include "tests/pos/overview/SalesFixture.h"

namespace {

// Runs the sales overview window over a sales table written into a test folder and checks it from
// outside, through widgets found by object name. The constructor points dm at that folder and
// creates the table, a test shows the window and processes events, and the checks then read the
// models, the headers and the settings. Key presses and combo box choices are sent by hand,
// because no operator is there to make them. The tests finish with reject(), and the width test
// looks in the settings only after it.
class OverviewWindowTest : public DataFolderTest {
  protected:
    // Members are initialised before this body runs, so form already exists here. The folder, the
    // table name and the document numbers set below must therefore be read after the form's
    // construction, at the latest when the window is shown.
    OverviewWindowTest() {
        // Sends the per-user settings to the test folder so stored column widths stay out of the
        // user's own settings. It affects only QSettings objects created after this call.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path()));
        dm.sales_dir = dir.path() + "/cennik/";
        dm.Table_doklad.table_name = "predaj_2024.db";
        // Folder and file name must match the two values just given to dm, or the form would look
        // for a different table.
        makeSalesTable(dm.sales_dir, "predaj_2024.db", kSales);
        main.doc_info.closing_number = 4;
        main.doc_info.number = 1;
    }

    // The type is part of the lookup, so a widget with the right name but another class counts as
    // missing. EXPECT records the failure without stopping, and the null pointer is still
    // returned.
    template <typename W>
    W* child(const char* name) {
        auto* w = form.window.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // sendEvent delivers at once and to the given widget, whether or not it has the focus, so the
    // result can be checked on the next line.
    void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    // The columns whose title is marked navy.
    std::vector<int> markedTitles() {
        auto* grid = child<QTableView>("SMDBGrid_polozky");
        std::vector<int> out;
        // Walks the model's columns, not the visible ones, so a mark left on a hidden column would
        // show up in the result too.
        for (int i = 0; i < grid->model()->columnCount(); ++i) {
            if (grid->model()->headerData(i, Qt::Horizontal, Qt::BackgroundRole).value<QColor>() ==
                QColor(0, 0, 128))
                out.push_back(i);
        }
        return out;
    }

    pos::ui::SalesOverviewForm form{dm};
};

TEST_F(OverviewWindowTest, ShowsTheListsUnderTheirNames) {
    // Set before show(), because the window is expected to have this size once shown. Only the
    // size is checked below, not the position.
    form.window.sales_screen_geometry = [] { return QRect(40, 30, 820, 610); };
    form.window.show();
    QApplication::processEvents();
    // The lookups are the check here: child() records a failure for a missing name, so the results
    // are dropped.
    for (const char* name : {"Edit_duod", "Edit_dudo", "MaskEdit_datumod", "MaskEdit_datumdo", "Edit_filter"})
        child<QLineEdit>(name);
    for (const char* name : {"CB_rok", "CB_triedenie", "CB_sumar", "CB_clenenie_sklad"})
        child<QComboBox>(name);
    for (const char* name : {"CB_datum", "BitBtn_tlac", "Image_tried", "Panel1", "Panel2", "SB_prehlad"})
        child<QWidget>(name);
    EXPECT_EQ(form.window.objectName(), "Form_prehlad");
    EXPECT_EQ(form.window.geometry().size(), QSize(820, 610));

    auto* documents = child<QTableView>("SMDBGrid_sklad");
    ASSERT_EQ(documents->model()->rowCount(), 2);
    EXPECT_EQ(documents->currentIndex().row(), 1);  // the last document
    auto* rows = child<QTableView>("SMDBGrid_blocek");
    ASSERT_EQ(rows->model()->rowCount(), 1);
    EXPECT_EQ(rows->model()->index(0, 0).data().toString(), "400");
    EXPECT_EQ(child<QLineEdit>("Edit_duod")->text(), "5");
    EXPECT_EQ(child<QTableView>("SMDBGrid_polozky")->model()->rowCount(), 2);
    form.window.reject();
}

// The total stands under its SPOLU column with the sales screen's decimal point, and the sort picture shows
// its direction from the start.
TEST_F(OverviewWindowTest, TheTotalStandsUnderItsColumnAndTheSortPictureShows) {
    main.decimal_separator = '.';
    form.window.sales_screen_geometry = [] { return QRect(40, 30, 820, 610); };
    form.window.show();
    QApplication::processEvents();
    auto* grid = child<QTableView>("SMDBGrid_polozky");
    auto* footer = child<QLabel>("SMDBGrid_polozkyFooter");
    const int column = form.presenter.footer.footer_column;
    // The column number is used as an index from here on, so a negative one ends the test.
    ASSERT_GE(column, 0);
    EXPECT_EQ(grid->model()->headerData(column, Qt::Horizontal).toString(), "SPOLU");
    EXPECT_TRUE(footer->text().contains('.')) << footer->text().toStdString();
    EXPECT_FALSE(footer->text().contains(',')) << footer->text().toStdString();
    EXPECT_TRUE(grid->model()->index(0, column).data().toString().contains('.'));
    // Both right edges are mapped to window coordinates, since the column lies in the grid's
    // viewport and the footer is a separate label.
    const int columnRight =
        grid->viewport()
            ->mapTo(&form.window, QPoint(grid->columnViewportPosition(column) + grid->columnWidth(column), 0))
            .x();
    // QRect::right() is the last pixel inside, one less than left plus width. The label's contents
    // edge is taken for the end of the text; the glyphs are not measured, and the check allows 6
    // pixels.
    const int textRight = footer->mapTo(&form.window, QPoint(footer->contentsRect().right(), 0)).x();
    EXPECT_NEAR(textRight, columnRight, 6);
    EXPECT_FALSE(child<QLabel>("Image_tried")->pixmap().isNull());
    form.window.reject();
}

TEST_F(OverviewWindowTest, GroupingHidesColumnsAndLeftRightMoveTheMarkedTitle) {
    form.window.show();
    QApplication::processEvents();
    auto* grid = child<QTableView>("SMDBGrid_polozky");
    auto* sumar = child<QComboBox>("CB_sumar");
    auto* filter = child<QLineEdit>("Edit_filter");
    EXPECT_EQ(markedTitles(), std::vector<int>{0});

    // The keys go to the filter field, yet it is the mark in the grid's header that moves.
    key(filter, Qt::Key_Right);
    EXPECT_EQ(markedTitles(), std::vector<int>{1});
    key(filter, Qt::Key_Right);
    key(filter, Qt::Key_Left);
    EXPECT_EQ(markedTitles(), std::vector<int>{1});

    struct Case {
        int grouping;
        // Grouping 0 comes last, so the case also proves that columns hidden by the two before it
        // come back.
        std::vector<bool> hidden;  // DU, BL, DATUM
    } cases[] = {{2, {true, true, true}}, {1, {false, true, true}}, {0, {false, false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grouping);
        sumar->setCurrentIndex(c.grouping);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it itself.
        emit sumar->activated(c.grouping);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(grid->isColumnHidden(i), c.hidden[static_cast<std::size_t>(i)]) << i;
    }
    // "súhrnne" marked KOD; Left stops there, the columns before it being hidden.
    sumar->setCurrentIndex(2);
    emit sumar->activated(2);
    key(filter, Qt::Key_Left);
    EXPECT_EQ(markedTitles(), std::vector<int>{3});
    key(filter, Qt::Key_Right);
    EXPECT_EQ(markedTitles(), std::vector<int>{4});
    form.window.reject();
}

TEST_F(OverviewWindowTest, ColumnWidthsLiveInTheSettingsAndThePriceListFile) {
    form.window.show();
    QApplication::processEvents();
    auto* items = child<QTableView>("SMDBGrid_polozky");
    items->horizontalHeader()->resizeSection(3, 90);
    child<QTableView>("SMDBGrid_sklad")->horizontalHeader()->resizeSection(0, 70);
    pos::core::ScreenLayout layout;
    form.window.storeWidths(layout);
    EXPECT_EQ(layout.overview_widths.size(), 12u);  // STANICA last, so older widths keep their columns
    EXPECT_EQ(layout.overview_widths[3], 90);
    // Only the 70 was set above; the other four are the widths the window had already.
    EXPECT_EQ(layout.overview_bill_widths, (std::vector<std::int32_t>{70, 45, 85, 90, 80}));
    form.window.reject();
    // Read after reject(). The keys are made of the list's name and the column's number, so column
    // 3 is under Width3.
    QSettings settings(QStringLiteral("Zelvo"), QStringLiteral("KV7100"));
    EXPECT_EQ(settings.value(QStringLiteral("Prehlad_polozky/Width3")).toInt(), 90);
    EXPECT_EQ(settings.value(QStringLiteral("Prehlad_doklad/Width0")).toInt(), 70);

    // A second form on the same dm shows that the widths come back from the settings and not from
    // the first window's state.
    pos::ui::SalesOverviewForm again{dm};
    again.window.show();
    QApplication::processEvents();
    auto* grid = again.window.findChild<QTableView*>(QStringLiteral("SMDBGrid_polozky"));
    EXPECT_EQ(grid->columnWidth(3), 90);
    // The layout now disagrees with the settings, 100 against 90, and the layout has to win.
    layout.overview_widths[3] = 100;
    // Shorter than the bill list's five columns on purpose: column 0 stays at 70, column 1 becomes
    // 50, and the rest get no value.
    layout.overview_bill_widths = {0, 50};
    again.window.restoreWidths(layout);
    EXPECT_EQ(grid->columnWidth(3), 100);
    auto* documents = again.window.findChild<QTableView*>(QStringLiteral("SMDBGrid_sklad"));
    EXPECT_EQ(documents->columnWidth(0), 70);  // 0 keeps the column
    EXPECT_EQ(documents->columnWidth(1), 50);
    again.window.reject();
}

}  // namespace
