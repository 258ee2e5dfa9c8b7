// A banded report over the rows of a dataset, laid out on A4 pages in millimetres: what the point-of-sale
// program prints its price list and sales overview with.
#pragma once

#include <QDate>
#include <QLine>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform::report {

struct Font {
    QString family = QStringLiteral("Arial");
    double points = 10;
    bool bold = false;
};

enum class Align { left, centre, right };

// Lines drawn round a band; `width` is the pen's width in screen pixels (1/96 inch), as designed.
struct Frame {
    bool left = false, top = false, right = false, bottom = false;
    int width = 1;

    static Frame all(int width) { return {true, true, true, true, width}; }
    bool any() const { return left || top || right || bottom; }
};

// One thing printed in a band, placed in millimetres from the band's top-left corner.
struct Element {
    enum class Kind {
        label,       // `text`
        data,        // `value` of the row being printed
        pageNumber,  // `text` followed by the page's number
        date,        // `text` followed by the report's date
        runningSum,  // the sum of `summand` over every row printed up to the end of this page
    };
    Kind kind = Kind::label;
    double left = 0, top = 0, width = 0, height = 0;
    Align align = Align::left;
    Font font;
    bool wordWrap = false;
    QString text;
    std::function<QString(std::size_t row)> value;
    std::function<double(std::size_t row)> summand;
    int decimals = 2;  // runningSum: its mask "#0.00"
};

// Band kinds in the order a page prints them.
enum class BandKind { pageHeader, columnHeader, detail, pageFooter };

struct Band {
    BandKind kind = BandKind::detail;
    double height = 0;  // mm; a detail with wrapped text grows to hold it
    Frame frame;
    std::vector<Element> elements;
};

struct Report {
    QString title;
    double pageWidth = 210, pageHeight = 297;  // A4 portrait
    double margin = 10;                        // on every side
    std::vector<Band> bands;
    std::size_t rowCount = 0;
    QDate date = QDate::currentDate();
    QString dateFormat = QStringLiteral("dd.MM.yyyy");
    QChar decimalSeparator = QLatin1Char(',');  // the locale's, for the running sums
};

// What one page shows, in millimetres from the paper's top-left corner.
struct PlacedText {
    QRectF rect;
    QString text;
    Font font;
    Align align = Align::left;
    bool wordWrap = false;
};
struct PlacedLine {
    QLineF line;
    int width = 1;
};
struct Page {
    std::vector<PlacedText> texts;
    std::vector<PlacedLine> lines;
};
struct Document {
    QString title;
    double pageWidth = 210, pageHeight = 297;
    std::vector<Page> pages;  // none for a report without rows
};

// The pages of a report, each laid out only when it is asked for: what is kept is where each page
// starts and the running sums at its end, so memory does not grow with what the pages hold. Copies
// share the report.
class PagedDocument {
  public:
    PagedDocument() = default;
    // Pages laid out already.
    explicit PagedDocument(Document document);

    QString title;
    double pageWidth = 210, pageHeight = 297;

    std::size_t pageCount() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Throws std::out_of_range for an index past the last page.
    Page page(std::size_t index) const;

  private:
    friend PagedDocument paginate(Report report);
    std::size_t count_ = 0;
    std::function<Page(std::size_t)> page_;
};

// Where the pages of `report` break: page header and column header at the top of every page, as many
// detail rows as fit above the page footer, which stands at the bottom of every page, the last one
// included. The rows are read again when a page is laid out.
PagedDocument paginate(Report report);

// Every page of `report` laid out at once (small reports, tests).
Document layOut(const Report& report);

// A number with a fixed count of decimals and the locale's decimal separator ("#0.00").
QString formatNumber(double value, int decimals, QChar separator = QLatin1Char(','));
// The count of decimals of a display format such as "#0.00" or "0.000"; 0 without a point.
int decimalsOf(const QString& displayFormat);

}  // namespace platform::report
