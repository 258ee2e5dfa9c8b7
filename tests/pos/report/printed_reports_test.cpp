// The printed overview and price list over the overview's items and the stock list as they stand on
// real tables, read back from their PDFs.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/report/Render.h"
#include "pos/forms/SalesOverviewPresenter.h"
#include "pos/ui/PrintedReports.h"
#include "tests/pos/overview/SalesFixture.h"
#include "tests/pos/report/PdfText.h"
#include "tests/pos/stock/StockFixture.h"

using pos::forms::SalesOverviewPresenter;

namespace {

using pos::forms::SalesOverviewPresenter;
using Lines = std::vector<std::string>;

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Writes the report's PDF; its path, empty when no page came out.
std::string writeReport(const platform::report::Report& report, const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    return platform::report::writePdf(platform::report::layOut(report), path) ? path.toStdString()
                                                                              : std::string();
}

class OverviewPrintTest : public DataFolderTest {
  protected:
    OverviewPrintTest() {
        dm.sales_dir = dir.path() + "/cennik/";
        dm.Table_doklad.table_name = "predaj_2024.db";
        print.today = [] { return QDate(2024, 3, 10); };
        form.FormCreate();
        form.grid_client_width = [] { return 1000; };
        form.print = [this](const SalesOverviewPresenter::PrintCaptions& captions) {
            print.set_captions(captions);
        };
    }

    // The form shown over predaj_2024.db on the closings `from` to `to`.
    void show(const std::vector<Sale>& sales, int from, int to) {
        makeSalesTable(dm.sales_dir, "predaj_2024.db", sales);
        main.doc_info.closing_number = from;
        main.doc_info.number = 1;
        form.FormShow();
        enterClosingRange(form, from, to);
    }

    // The print button with grouping `sumar`, and the PDF the preview would show.
    std::string printed(int sumar) {
        form.CB_sumarChange(sumar);
        form.BitBtn_tlacClick();
        return writeReport(print.QuickRep1(dm.Query_polozky), out,
                           ("overview" + std::to_string(sumar) + ".pdf").c_str());
    }

    SalesOverviewPresenter form{dm, boxes};
    pos::ui::TForm_tlac_prehlad print;
    QTemporaryDir out;
};

TEST_F(OverviewPrintTest, TwoPagesCarryTheRunningSumAndTheLastTheGrandTotal) {
    REQUIRE_PDF_TOOLS();
    // Fifty documents of closing 3, each one item worth its number in halves of a euro.
    std::vector<std::string> codes, names;
    std::vector<Sale> sales;
    for (int i = 1; i <= 50; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "K%03d", i);
        codes.push_back(code);
        names.push_back("Polo\x9Eka " + std::to_string(i));
    }
    for (int i = 1; i <= 50; ++i)
        sales.push_back(
            {3, i, "2024-03-01", codes[i - 1].c_str(), names[i - 1].c_str(), 1, i * 0.5, i * 0.5, 0});
    // Windows of rows smaller than a page: the print reads on across them.
    dm.Query_polozky.window = 16;
    show(sales, 3, 3);
    form.CB_triedenieChange(SalesOverviewPresenter::sortKod);

    const std::string pdf = printed(0);
    ASSERT_EQ(pdfPages(pdf), 2);
    const Lines first = pdfLines(pdf, 1), second = pdfLines(pdf, 2);
    // 34 rows of 6.9 mm between the bands of a page.
    EXPECT_TRUE(contains(first, "K034 Položka 34 34 3 01.03.2024 1,00 ks 17,00 17,00"));
    EXPECT_TRUE(contains(second, "K035 Položka 35 35 3 01.03.2024 1,00 ks 17,50 17,50"));
    EXPECT_EQ(first.back(), "Dátum: 10.03.2024 Strana: 1 Súčet: 297,50");   // rows 1 to 34
    EXPECT_EQ(second.back(), "Dátum: 10.03.2024 Strana: 2 Súčet: 637,50");  // all fifty
    for (const Lines* page : {&first, &second}) {
        EXPECT_EQ(page->at(0), "Prehľad predaja");
        EXPECT_EQ(page->at(1), "Sumár položiek po dokladoch");
        EXPECT_EQ(page->at(2), "Kód Názov položky BL DU Dátum Počet MJ JC Spolu");
    }
}

TEST_F(OverviewPrintTest, ColumnTitlesAndRowsFollowTheGrouping) {
    REQUIRE_PDF_TOOLS();
    show(kSales, 3, 5);
    form.CB_triedenieChange(SalesOverviewPresenter::sortKod);
    struct Case {
        int sumar;
        const char* grouping;
        const char* titles;
        const char* row;  // the row of the dark bread
    } cases[] = {
        {0, "po dokladoch", "Kód Názov položky BL DU Dátum Počet MJ JC Spolu",
         "101 Chlieb tmavý 1 4 02.03.2024 1,00 ks 1,50 1,50"},
        // The closing's rows carry no date and no document; its DU title stays as printed last.
        {1, "po uzávierkach", "Kód Názov položky DU Počet MJ JC Spolu",
         "101 Chlieb tmavý 4 1,00 ks 1,50 1,50"},
        {2, "súhrnne", "Kód Názov položky Počet MJ JC Spolu", "101 Chlieb tmavý 1,00 ks 1,50 1,50"},
        {1, "po uzávierkach", "Kód Názov položky Počet MJ JC Spolu", "101 Chlieb tmavý 4 1,00 ks 1,50 1,50"},
    };
    for (const auto& c : cases) {
        const std::string pdf = printed(c.sumar);
        ASSERT_EQ(pdfPages(pdf), 1) << c.grouping;
        const Lines lines = pdfLines(pdf, 1);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[1], std::string("Sumár položiek ") + c.grouping);
        EXPECT_EQ(lines[2], c.titles) << c.grouping;
        EXPECT_TRUE(contains(lines, c.row)) << c.grouping;
    }
}

TEST_F(OverviewPrintTest, ByDocumentEachRowHasItsNumberAndTheGroupNameStandsInTheHeader) {
    REQUIRE_PDF_TOOLS();
    show(kSales, 3, 5);
    form.CB_triedenieChange(SalesOverviewPresenter::sortKod);
    form.CB_clenenie_skladChange(0);
    const Lines all = pdfLines(printed(0), 1);
    // Bread sold on two documents of closing 3: one row each, under its own number.
    EXPECT_TRUE(contains(all, "100 Chlieb biely 1 3 01.03.2024 2,00 ks 1,20 2,40"));
    EXPECT_TRUE(contains(all, "100 Chlieb biely 2 3 01.03.2024 1,00 ks 1,20 1,10"));
    EXPECT_TRUE(contains(all, "300 Rožok 1 5 03.03.2024 5,00 ks 0,10 0,50"));
    EXPECT_TRUE(contains(all, "400 Pivo 'Zlatý' 2 5 03.03.2024 2,00 ks 1,00 2,00"));
    EXPECT_EQ(all.back(), "Dátum: 10.03.2024 Strana: 1 Súčet: 8,49");

    // The second group name stands for SKLAD 1, the bread.
    form.CB_clenenie_sklad_items = {"all", "N\xE1poje", "Pe\xE8ivo"};
    form.CB_clenenie_skladChange(2);
    const Lines bread = pdfLines(printed(0), 1);
    EXPECT_EQ(bread[1], "Sumár položiek po dokladoch Pečivo");
    EXPECT_FALSE(contains(bread, "300 Rožok 1 5 03.03.2024 5,00 ks 0,10 0,50"));
    EXPECT_EQ(bread.back(), "Dátum: 10.03.2024 Strana: 1 Súčet: 5,00");
}

TEST_F(OverviewPrintTest, NoItemsNoPage) {
    show(kSales, 3, 5);
    form.SMDBGrid_polozkyTitleClick(form.column_index("NAZOV"));
    form.Edit_filterChange("nothing like it");
    form.BitBtn_tlacClick();
    ASSERT_TRUE(dm.Query_polozky.active());
    EXPECT_TRUE(platform::report::layOut(print.QuickRep1(dm.Query_polozky)).pages.empty());
}

class PriceListPrintTest : public StockFormTest {
  protected:
    PriceListPrintTest() {
        print.today = [] { return QDate(2024, 3, 10); };
        // As the program prints: from the list copied aside.
        form.hooks.print_price_list = [this](const std::string& caption) {
            print.QRLabel_sklad = caption;
            const auto list = pos::ui::copied_for_print(dm.Query_sklad);
            ASSERT_TRUE(list);
            pdf = writeReport(print.QuickRep_cennik(*list), out, "cennik.pdf");
        };
        // Windows smaller than the list: the copy keeps its search, filter and order across them.
        dm.Query_sklad.window = 2;
        auto table = platform::tables::DataFolder(dm.stock_dir).open("kv7100_sklad");
        struct Row {
            const char *kod, *nazov, *nazov1, *nazov2, *mj;
            double jc;
            std::int64_t group;
        } rows[] = {
            {"1", "Jablko", "zelen\xE9", "ve\xBEk\xE9", "kg", 1.2, 0},
            {"2", "Bro\x9Aka", "", "", "kg", 2.5, 0},
            {"3", "Mrkva", "", "", "kg", 0.99, 1},
        };
        for (const auto& r : rows)
            table.insert({{"KOD", r.kod},
                          {"NAZOV", r.nazov},
                          {"Nazov1", r.nazov1},
                          {"Nazov2", r.nazov2},
                          {"MJ", r.mj},
                          {"JC", r.jc},
                          {"SKLAD_IDX", r.group}});
        form.FormShow();
    }

    pos::ui::TForm_tlac_cennik print;
    QTemporaryDir out;
    std::string pdf;
};

TEST_F(PriceListPrintTest, TheListAsItStandsWithJoinedNamesAndTheGroupCaption) {
    REQUIRE_PDF_TOOLS();
    click("BitBtn_tlac");
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(pdfLines(pdf, 1),
              (Lines{"Cenník", "Názov položky Jednotková cena MJ", "Broška 2,50 EUR kg",
                     "Jablko zelené veľké 1,20 EUR kg", "Mrkva 0,99 EUR kg", "Strana: 1 Dátum: 10.03.2024"}));

    view.indexes["CB_clenenie_sklad"] = 2;  // "Zelenina"
    form.group_filter_changed();
    click("BitBtn_tlac");
    EXPECT_EQ(pdfLines(pdf, 1), (Lines{"Cenník", "Zelenina", "Názov položky Jednotková cena MJ",
                                       "Mrkva 0,99 EUR kg", "Strana: 1 Dátum: 10.03.2024"}));
}

// A locale with a decimal point prints its prices and sums with it.
TEST_F(PriceListPrintTest, NumbersFollowTheLocalesDecimalSeparator) {
    for (const char separator : {',', '.'}) {
        print.decimal_separator = separator;
        const auto document = platform::report::layOut(print.QuickRep_cennik(dm.Query_sklad));
        ASSERT_EQ(document.pages.size(), 1u);
        QStringList texts;
        for (const auto& t : document.pages[0].texts) texts << t.text;
        EXPECT_TRUE(texts.contains(QString("2") + QChar(separator) + "50")) << texts.join('|').toStdString();
    }
}

TEST_F(PriceListPrintTest, AnEmptyListPrintsNoPage) {
    typeSearch("no such card");
    click("BitBtn_tlac");
    EXPECT_TRUE(pdf.empty());
    ASSERT_TRUE(dm.Query_sklad.active());
    EXPECT_TRUE(platform::report::layOut(print.QuickRep_cennik(dm.Query_sklad)).pages.empty());
}

}  // namespace
