// The delimited-text import dialog on the offscreen platform, opened by the service form's import:
// the file from the file dialog, a preview of its first 10 records under the fixed mapping, and the
// import button filling the new stock table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "platform/Cp1250Literal.h"
#include "platform/tables/Tables.h"
#include "pos/data/StockTable.h"
#include "pos/ui/PriceListImportDialogs.h"
#include "pos/ui/PriceListImportWindow.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/pos/data/DataFixture.h"

namespace {

// Fixture that gets the data folder and an empty price list ready and builds the presenter the
// test clicks through. The members below exist before the constructor body runs, so the stock
// table is created only after the presenter has been wired to dm.
class PriceListImportWindowTest : public DataFolderTest {
  protected:
    PriceListImportWindowTest() {
        ::mkdir(data("zaloha").c_str(), 0755);
        dm.DataModuleCreate();
        pos::data::create_stock_table(dm, boxes);
        dm.Table_sklad.table_name = dm.stock_table_name;
    }
    // The dialog the import shows, once it is open.
    static pos::ui::PriceListImportWindow* openDialog() {
        // A closed dialog may still be among the top-level widgets, so visibility counts as well
        // as the name; that lets a null result at the end of the test mean that the dialog has
        // closed.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("SMIWizardDlg1") && w->isVisible())
                return dynamic_cast<pos::ui::PriceListImportWindow*>(w);
        }
        return nullptr;
    }

    test_support::ScriptedUi scripted;
    // Declaration order matters here: view takes the address of form, and import is handed view.
    QWidget form;
    pos::ui::PriceListImportDialogs view{&form};
    pos::forms::PriceListImportPresenter import{dm, boxes, view};
};

TEST_F(PriceListImportWindowTest, PreviewsTenRecordsUnderTheMappingAndImportsThemAll) {
    std::string text;
    // Fifteen records, five more than the preview holds, so preview and import can be told apart.
    // Record 15 reads "Položka 15;K15;15,50;2;1;0", six fields for the six mapped columns.
    for (int i = 1; i <= 15; ++i) {
        text += W1250("Položka ").str() + std::to_string(i) + ";K" + std::to_string(i) + ";" +
                std::to_string(i) + ",50;2;1;0\r\n";
    }
    const std::string source = data("cennik.txt");
    ScratchDir::write(source, text);
    scripted.answers(source + "\n");
    boxes.answers.push_back(pos::core::BoxAnswer::yes);
    boxes.answers.push_back(pos::core::BoxAnswer::yes);  // the imported rows take the price list's place

    // An ASSERT inside the lambda leaves only the lambda, so this flag is what shows afterwards
    // that the steps in the dialog ran as far as the import click.
    bool checked = false;
    // Queued before the import starts, since that call returns only once the dialog is done; the
    // timer fires from the event loop running meanwhile.
    QTimer::singleShot(0, qApp, [&] {
        pos::ui::PriceListImportWindow* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        auto* importButton = dialog->findChild<QPushButton*>(QStringLiteral("BitBtn_import"));
        auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("Grid_nahlad"));
        auto* mapping = dialog->findChild<QListWidget*>(QStringLiteral("List_mapovanie"));
        EXPECT_FALSE(importButton->isEnabled());  // no file yet
        EXPECT_EQ(grid->rowCount(), 0);
        dialog->findChild<QPushButton*>(QStringLiteral("BitBtn_subor"))->click();

        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Načítanie položiek"));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("Edit_subor"))->text(),
                  QString::fromStdString(source));
        EXPECT_EQ(grid->rowCount(), 10);
        ASSERT_EQ(grid->columnCount(), 6);
        // Each column's heading names the field it fills.
        const QString headings[] = {QString::fromUtf8("1 Názov"), QString::fromUtf8("2 Kód"),
                                    QStringLiteral("3 Cena"),     QString::fromUtf8("4 Množstvo"),
                                    QStringLiteral("5 DPH"),      QStringLiteral("6 MJ")};
        for (int c = 0; c < 6; ++c) EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), headings[c]);
        EXPECT_EQ(grid->item(0, 0)->text(), QString::fromUtf8("Položka 1"));
        // Row 9 is the tenth and last previewed record; its price keeps the decimal comma of the
        // file.
        EXPECT_EQ(grid->item(9, 2)->text(), QStringLiteral("10,50"));
        QStringList lines;
        for (int i = 0; i < mapping->count(); ++i) lines.append(mapping->item(i)->text());
        ASSERT_EQ(lines.size(), 6);
        EXPECT_EQ(lines[0], QString::fromUtf8("Stĺpec 1 – názov položky"));
        EXPECT_EQ(lines[2], QString::fromUtf8("Stĺpec 3 – jednotková cena s DPH"));
        ASSERT_TRUE(importButton->isEnabled());
        checked = true;
        importButton->click();
        // Should the import leave the dialog open, rejecting it lets the waiting call below return
        // instead of hanging the test.
        if (dialog->isVisible()) dialog->reject();
    });
    import.BitBtn_nacitaj_ostatneClick();

    EXPECT_TRUE(checked);
    EXPECT_EQ(openDialog(), nullptr);
    platform::tables::Table table(data("kv7100_sklad.db"));
    // K15 lies beyond the ten previewed rows, so finding it shows that the import read on, and
    // "15,50" has become the number 15.5.
    const auto rows = table.select({{"SELECT KOD, JC FROM kv7100_sklad WHERE KOD = 'K15'"}, {}, {}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(platform::tables::asNumber(rows.at(0, "JC")), 15.5);
    EXPECT_EQ(table.select({{"SELECT KOD FROM kv7100_sklad"}, {}, {}}).size(), 15u);
    EXPECT_EQ(dm.Query_sklad.record_count(), 15u);
}

}  // namespace
