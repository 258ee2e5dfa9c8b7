// The report preview on the offscreen platform: its print and save-as-PDF buttons, answered from the
// answer script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/qt/UiAnswers.h"
#include "platform/qt/WidgetScript.h"
#include "platform/report/ReportPreview.h"
#include "tests/pos/report/PdfText.h"

namespace {

using namespace platform::report;

// Forty rows over two pages, with a page number and a running sum in the footer.
Document twoPages() {
    // At 10 mm a row, 26 rows fit above the 10 mm footer, so page 1 holds rows 1 to 26 and page 2
    // the other 14.
    Report r;
    r.title = QStringLiteral("Prehľad");
    r.rowCount = 40;
    r.date = QDate(2024, 3, 10);
    Element value;
    value.kind = Element::Kind::data;
    value.width = 80;
    value.height = 5;
    value.value = [](std::size_t row) { return QStringLiteral("Rožok %1").arg(row + 1); };
    Element page;
    page.kind = Element::Kind::pageNumber;
    page.text = QStringLiteral("Strana: ");
    page.width = 40;
    page.height = 5;
    Element sum;
    sum.kind = Element::Kind::runningSum;
    sum.left = 100;
    sum.width = 40;
    sum.height = 5;
    // Half a unit a row makes the sum easy to foretell: 13,00 at the foot of page 1 and 20,00 at
    // the foot of page 2.
    sum.summand = [](std::size_t) { return 0.5; };
    r.bands = {{BandKind::detail, 10, {}, {value}}, {BandKind::pageFooter, 10, Frame::all(2), {page, sum}}};
    return layOut(r);
}

// Runs pdfinfo and cuts the value out of its "Page size:" line, so "Page size:   595 x 842 pts
// (A4)" gives "595 x 842 pts (A4)". Without such a line the result is empty, which fails the
// comparison.
std::string pageSize(const std::string& pdf) {
    const std::string info = runCommand("pdfinfo '" + pdf + "'");
    const auto at = info.find("Page size:");
    if (at == std::string::npos) return {};
    // The label is 10 characters long; the padding after it is skipped as well.
    const auto from = info.find_first_not_of(' ', at + 10);
    return info.substr(from, info.find('\n', from) - from);
}

class PreviewTest : public ::testing::Test {
  protected:
    // The answer file is a static setting that outlives the test. It is reset in the destructor's
    // body, before the member `dir` is destroyed and its folder removed with the file in it.
    ~PreviewTest() override { platform::qt::UiAnswers::setFile({}); }

    // The answer script's lines, in order.
    void answer(const QStringList& lines) {
        // A failed ASSERT leaves just this helper, so the test goes on without an answer file
        // being set.
        const QString path = dir.filePath(QStringLiteral("answers.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A newline ends each answer, the last one too, so two empty answers are written as two
        // empty lines.
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        file.close();
        platform::qt::UiAnswers::setFile(path);
    }
    // Looks the button up by its object name among the preview's descendants; null when none has
    // it.
    static QPushButton* button(ReportPreview& preview, const char* name) {
        return preview.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    QTemporaryDir dir;
};

TEST_F(PreviewTest, PrintingToAPdfPrinterAndSavingGiveTheSamePages) {
    REQUIRE_PDF_TOOLS();
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    const QString saved = dir.filePath(QStringLiteral("saved"));  // the dialog adds ".pdf"
    // The answers are used in the order the dialogs open, so the printer's path must come first,
    // as btnPrint is clicked first.
    answer({printed, saved});
    ReportPreview preview(twoPages());
    preview.show();
    EXPECT_EQ(preview.objectName(), QStringLiteral("ReportPreview"));
    button(preview, "btnPrint")->click();
    button(preview, "btnSavePdf")->click();

    const std::string a = printed.toStdString(), b = saved.toStdString() + ".pdf";
    ASSERT_EQ(pdfPages(a), 2);
    ASSERT_EQ(pdfPages(b), 2);
    for (int page = 1; page <= 2; ++page) EXPECT_EQ(pdfText(a, page), pdfText(b, page)) << page;
    // Forty rows of 0.5 sum to 20,00, and the footer's page number and sum are read back as one
    // line.
    EXPECT_EQ(pdfLines(b, 2).back(), "Strana: 2 20,00");
    // The same paper too: A4 portrait.
    EXPECT_EQ(pageSize(a), "595 x 842 pts (A4)");
    EXPECT_EQ(pageSize(b), "595 x 842 pts (A4)");
}

TEST_F(PreviewTest, TheWidgetScriptSavesFromTheModalPreview) {
    REQUIRE_PDF_TOOLS();
    const QString saved = dir.filePath(QStringLiteral("overview.pdf"));
    answer({saved});
    QStringList failures;
    // The modal preview below blocks this function, so the clicks are queued first and run from
    // its event loop. Capturing `failures` by reference works because the test is still waiting in
    // that call.
    QTimer::singleShot(0, [&failures] {
        for (const QStringList& line :
             {QStringList{"click", "ReportPreview", "btnSavePdf"}, QStringList{"close", "ReportPreview"}}) {
            try {
                platform::qt::WidgetScript::run(line);
            } catch (const std::exception& e) {
                // The exception is turned into text here so that it does not pass through Qt's
                // event loop; the test reports it after the preview returns.
                failures << QString::fromUtf8(e.what());
                // A failed step must still close the window, or the modal call would go on
                // waiting.
                if (QWidget* open = QApplication::activeModalWidget()) open->close();
            }
        }
    });
    // This is the report layer's function, not a ReportPreview object; it returns once the window
    // is closed.
    preview(twoPages());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(pdfPages(saved.toStdString()), 2);
}

TEST_F(PreviewTest, CancelledDialogsWriteNothing) {
    // Two empty answers, one for each dialog, stand for cancelling it.
    answer({QString(), QString()});
    ReportPreview preview(twoPages());
    EXPECT_FALSE(preview.printPages());
    EXPECT_FALSE(preview.saveAsPdf());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("answers.txt")});
}

// A long report: the preview lays out and paints only the pages it shows, and reads only their rows;
// the running sum of a page further on is still that of every row before its end.
TEST_F(PreviewTest, OnlyThePagesInViewAreLaidOut) {
    constexpr std::size_t kRows = 3000;
    std::size_t reads = 0;
    Report r;
    r.title = QStringLiteral("Prehľad");
    r.rowCount = kRows;
    Element value;
    value.kind = Element::Kind::data;
    value.width = 80;
    value.height = 5;
    // Counting the calls shows which rows were read. The lambda holds a reference, so `reads` has
    // to outlive the document and the preview.
    value.value = [&reads](std::size_t row) {
        ++reads;
        return QStringLiteral("Rožok %1").arg(row + 1);
    };
    Element sum;
    sum.kind = Element::Kind::runningSum;
    sum.width = 40;
    sum.height = 5;
    sum.summand = [](std::size_t) { return 0.5; };
    r.bands = {{BandKind::detail, 10, {}, {value}}, {BandKind::pageFooter, 10, Frame::all(2), {sum}}};
    const PagedDocument document = paginate(r);
    // 3000 / 26 is 115 full pages holding 2990 rows; the extra page takes the last 10, which makes
    // 116.
    ASSERT_EQ(document.pageCount(), kRows / 26 + 1);  // 26 rows of 10 mm above the footer
    EXPECT_EQ(reads, 0u);

    ReportPreview preview(document);
    preview.show();
    // Showing the window only queues its painting; the events have to run before the rendered
    // pages can be counted.
    QApplication::processEvents();
    EXPECT_GE(preview.pagesRendered(), 1u);
    EXPECT_LE(preview.pagesRendered(), 3u);
    EXPECT_LE(reads, 3u * 26);
    EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("lblPages"))->text(),
              QStringLiteral("Strán: %1").arg(document.pageCount()));

    // Pages count from 0. The sum is the footer's sole element and so the page's last text: 3000 *
    // 0.5 gives 1500,00 though most pages were not laid out.
    const Page last = document.page(document.pageCount() - 1);
    EXPECT_EQ(last.texts.back().text, formatNumber(kRows * 0.5, 2));
    EXPECT_THROW(document.page(document.pageCount()), std::out_of_range);
}

TEST_F(PreviewTest, AReportWithoutPagesOffersNeitherPrintNorSave) {
    ReportPreview preview(Document{});
    EXPECT_FALSE(button(preview, "btnPrint")->isEnabled());
    EXPECT_FALSE(button(preview, "btnSavePdf")->isEnabled());
}

}  // namespace
