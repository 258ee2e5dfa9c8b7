// The report layer: pages, bands and running sums of a small banded report, and its PDF file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/report/Render.h"
#include "platform/report/Report.h"
#include "tests/pos/report/PdfText.h"

namespace {

using namespace platform::report;

// Places an element 1 mm below its band's top and 5 mm high, so it fits a 10 mm band with room to
// spare. For page numbers and dates `label` is the prefix, as in "Page 2".
Element text(Element::Kind kind, const QString& label, double left, double width) {
    Element e;
    e.kind = kind;
    e.text = label;
    e.left = left;
    e.top = 1;
    e.width = width;
    e.height = 5;
    return e;
}

// Rows "row 1", "row 2", ... each worth its number; page header, column header, detail and footer with
// the page number and the running sum. `detailHeight` sets how many rows a page holds.
Report numbered(std::size_t rows, double detailHeight = 10) {
    // Header, column header and footer take 10 mm each whatever `detailHeight` is, so the rows
    // share what the other 30 mm leave.
    Report r;
    r.title = QStringLiteral("numbers");
    r.rowCount = rows;
    r.date = QDate(2024, 3, 10);
    Band header{BandKind::pageHeader, 10, {}, {text(Element::Kind::label, QStringLiteral("Title"), 0, 190)}};
    Band columns{BandKind::columnHeader,
                 10,
                 Frame::all(2),
                 {text(Element::Kind::label, QStringLiteral("Item"), 2, 50)}};
    Element value = text(Element::Kind::data, {}, 2, 50);
    value.value = [](std::size_t row) { return QStringLiteral("row %1").arg(row + 1); };
    Band detail{BandKind::detail, detailHeight, {}, {value}};
    Element sum = text(Element::Kind::runningSum, {}, 100, 40);
    // Row index 0 is worth 1, so n rows sum to n * (n + 1) / 2.
    sum.summand = [](std::size_t row) { return static_cast<double>(row + 1); };
    Band footer{BandKind::pageFooter,
                10,
                Frame::all(2),
                {text(Element::Kind::pageNumber, QStringLiteral("Page "), 2, 40),
                 text(Element::Kind::date, QStringLiteral("Date "), 50, 40), sum}};
    // The order matters to the tests: WrappedTextMakesItsRowTaller reaches the detail band as
    // bands[2].
    r.bands = {header, columns, detail, footer};
    return r;
}

// Compares whole texts, so "row 2" is not found in "row 24" and a page number has to be asked for
// with its prefix.
bool has(const Page& page, const QString& text) {
    for (const auto& t : page.texts)
        if (t.text == text) return true;
    return false;
}

// A report without rows must fail with an error text and leave no file behind, rather than write
// an empty PDF.
TEST(ReportLayout, NoRowsGiveNoPageAndNoFile) {
    const Document document = layOut(numbered(0));
    EXPECT_TRUE(document.pages.empty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.pdf"));
    QString error;
    EXPECT_FALSE(writePdf(document, path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ReportLayout, RowsFillPagesAboveTheFooterWithTheSumRunningOn) {
    // 277 mm between the margins, 30 of them for header, column header and footer: 24 rows a page.
    const Document document = layOut(numbered(30));
    // 247 mm are left for rows of 10 mm, which is 24 whole rows; the remaining 6 of the 30 go to
    // page 2.
    ASSERT_EQ(document.pages.size(), 2u);
    const Page& first = document.pages[0];
    const Page& last = document.pages[1];
    EXPECT_TRUE(has(first, QStringLiteral("row 24")));
    EXPECT_FALSE(has(first, QStringLiteral("row 25")));
    EXPECT_TRUE(has(last, QStringLiteral("row 25")));
    EXPECT_TRUE(has(last, QStringLiteral("row 30")));
    for (const Page* page : {&first, &last}) {
        EXPECT_TRUE(has(*page, QStringLiteral("Title")));
        EXPECT_TRUE(has(*page, QStringLiteral("Item")));
        EXPECT_TRUE(has(*page, QStringLiteral("Date 10.03.2024")));
    }
    EXPECT_TRUE(has(first, QStringLiteral("Page 1")));
    EXPECT_TRUE(has(last, QStringLiteral("Page 2")));
    EXPECT_TRUE(has(first, QStringLiteral("300,00")));  // 1 + ... + 24
    EXPECT_TRUE(has(last, QStringLiteral("465,00")));   // 1 + ... + 30: not reset per page

    // The footer stands at the page bottom on the last page too, its frame 10 mm above the paper's edge.
    double footerBottom = 0;
    // The footer is the lowest framed band, so the greatest y among the page's lines is its bottom
    // edge: 297 mm of A4 less the 10 mm margin is 287.
    for (const auto& line : last.lines) footerBottom = std::max(footerBottom, line.line.y2());
    EXPECT_DOUBLE_EQ(footerBottom, 287);
}

TEST(ReportLayout, WrappedTextMakesItsRowTaller) {
    Report r = numbered(3);
    // A reference into the report, so the changes below reach the layout. At 20 mm the long name
    // cannot stand on one line.
    Element& value = r.bands[2].elements[0];
    value.wordWrap = true;
    value.width = 20;
    value.value = [](std::size_t row) {
        return row == 1 ? QStringLiteral("a long name that takes several lines") : QStringLiteral("short");
    };
    const Page page = layOut(r).pages.at(0);
    std::vector<double> tops;
    // Word wrap is switched on for the detail element alone, which picks the three rows' texts out
    // of the page's other texts.
    for (const auto& t : page.texts)
        if (t.wordWrap) tops.push_back(t.rect.top());
    ASSERT_EQ(tops.size(), 3u);
    // The distance between two tops is the height of the upper row, so the wrapped row 1 shows in
    // tops[2] - tops[1].
    EXPECT_DOUBLE_EQ(tops[1] - tops[0], 10);  // one line fits the band
    EXPECT_GT(tops[2] - tops[1], 10);         // the wrapped one grew it
}

// The format supplies just the number of decimals. The cases fix the rest: a decimal comma, no
// thousands separator, 0.005 rounded up to 0,01, and no minus sign left on a value that rounds to
// zero.
TEST(ReportLayout, NumbersWithTheDisplayFormat) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {{"#0.00", 1234.5, "1234,50"},
                 {"0.00", 0.005, "0,01"},
                 {"#0.000", 2, "2,000"},
                 {"#0.00", -0.001, "0,00"},
                 {"0", 2.6, "3"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, decimalsOf(QString::fromLatin1(c.format))),
                  QString::fromLatin1(c.text))
            << c.format << " " << c.value;
}

TEST(ReportPdf, PagesAreReadBackAsPrinted) {
    REQUIRE_PDF_TOOLS();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.pdf"));
    QString error;
    // The error text is printed when writing fails, and the ASSERT keeps the PDF tools from being
    // run on a file that is not there.
    ASSERT_TRUE(writePdf(layOut(numbered(30)), path, &error)) << error.toStdString();
    const std::string file = path.toStdString();
    ASSERT_EQ(pdfPages(file), 2);
    const auto page2 = pdfLines(file, 2);
    ASSERT_FALSE(page2.empty());
    EXPECT_EQ(page2.front(), "Title");
    // The footer's elements stand at 2, 50 and 100 mm on the same height, so the text of the PDF
    // joins them into one line, from left to right.
    EXPECT_EQ(page2.back(), "Page 2 Date 10.03.2024 465,00");
}

}  // namespace
