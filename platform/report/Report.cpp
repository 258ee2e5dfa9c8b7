/*
 * Breaks a report into pages in one pass over its rows and builds the content of a page later, on
 * request. paginate() moves the report into a shared Layout, whose constructor records the first
 * row of each page and the running sums at its end. The returned PagedDocument reaches that Layout
 * through a function, and page() then reads the page's rows again. The row callbacks therefore
 * have to stay usable, and give the same values, for as long as the document or a copy of it
 * lives.
 */
#include "platform/report/Report.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/report/Render.h"

namespace platform::report {

namespace {

constexpr double kMmPerInch = 25.4;
// Text is measured at a fine resolution, so that the layout does not depend on the screen's.
constexpr double kMeasureDpi = 1200;

// The first band of a kind wins; a null result means that the report has none, which callers take
// as a height of 0.
const Band* findBand(const Report& report, BandKind kind) {
    for (const Band& band : report.bands)
        if (band.kind == kind) return &band;
    return nullptr;
}

// Height in mm that `text` takes in `width` mm when wrapped.
double wrappedHeight(const Element& e, const QString& text) {
    // Font metrics need a device with a resolution; this one-pixel image, made on the first call
    // and kept, supplies it: 1200 / 25.4 * 1000 rounds to 47244 dots per metre.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dpm = static_cast<int>(std::lround(kMeasureDpi / kMmPerInch * 1000));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    const QFontMetricsF metrics(toQFont(e.font), &device);
    const double dotsPerMm = kMeasureDpi / kMmPerInch;
    // The box is about 211 m tall, so only its width decides where the text wraps.
    const QRectF box(0, 0, e.width * dotsPerMm, 1e7);
    return metrics.boundingRect(box, Qt::TextWordWrap, text).height() / dotsPerMm;
}

// The report's page breaks and running sums, found once; any page laid out from them on demand.
class Layout {
  public:
    Layout(const Layout&) = delete;  // its bands are pointed into
    Layout& operator=(const Layout&) = delete;
    explicit Layout(Report report) : r_(std::move(report)) {
        // The pointers are taken from r_, after the move, because the bands have to be the ones
        // this object owns. paginate() runs last, as it needs these pointers and sums_.
        header_ = findBand(r_, BandKind::pageHeader);
        columns_ = findBand(r_, BandKind::columnHeader);
        detail_ = findBand(r_, BandKind::detail);
        footer_ = findBand(r_, BandKind::pageFooter);
        for (const Band& band : r_.bands)
            for (const Element& e : band.elements)
                if (e.kind == Element::Kind::runningSum) sums_.push_back({&e, {}});
        paginate();
    }

    // starts_ holds one entry more than there are pages: {0, 49, 60} means two pages, with rows 0
    // to 48 and 49 to 59.
    std::size_t pageCount() const { return starts_.empty() ? 0 : starts_.size() - 1; }

    Page page(std::size_t index) const {
        if (index >= pageCount()) throw std::out_of_range("no such page in the report");
        Page page;
        double y = r_.margin;
        for (const Band* band : {header_, columns_})
            if (band) y = place(page, *band, y, band->height, 0, index);
        // Row heights are worked out again rather than stored, so they match the page break only
        // if the row callbacks return the same text as before.
        for (std::size_t row = starts_[index]; row < starts_[index + 1]; ++row)
            y = place(page, *detail_, y, detailHeight(row), row, index);
        // The footer is placed from the paper's bottom, not after the last row: with a 10 mm
        // margin and an 8 mm footer on A4 it starts at 297 - 10 - 8 = 279 mm.
        if (footer_)
            place(page, *footer_, r_.pageHeight - r_.margin - footer_->height, footer_->height, 0, index);
        return page;
    }

    const Report& report() const { return r_; }

  private:
    // One pass over the rows: where each page starts, and each running sum at each page's end.
    void paginate() {
        // Without rows or a detail band starts_ stays empty and the report has no page, not even
        // one with headers.
        if (r_.rowCount == 0 || !detail_) return;
        const double top = r_.margin + (header_ ? header_->height : 0) + (columns_ ? columns_->height : 0);
        const double bottom = r_.pageHeight - r_.margin - (footer_ ? footer_->height : 0);
        // When no element wraps, each row has the band's height, and this pass need not fetch or
        // measure any text.
        const bool fixedHeight = std::none_of(detail_->elements.begin(), detail_->elements.end(),
                                              [](const Element& e) { return e.wordWrap; });
        // The sums carry on from page to page and are not reset, so each page's footer can show
        // the total so far.
        std::vector<double> running(sums_.size(), 0);
        std::size_t row = 0;
        while (row < r_.rowCount) {
            starts_.push_back(row);
            const std::size_t first = row;
            double y = top;
            while (row < r_.rowCount) {
                // With top 30, bottom 277 and rows of 5 mm, 49 rows end at 275; the next would end
                // at 280 and opens a new page. The 1e-9 keeps a row that ends exactly at the
                // bottom from being pushed over by rounding.
                const double height = fixedHeight ? detail_->height : detailHeight(row);
                // A row taller than an empty page still goes on it, or the report would never end.
                if (y + height > bottom + 1e-9 && row > first) break;
                y += height;
                for (std::size_t k = 0; k < sums_.size(); ++k)
                    if (sums_[k].element->summand) running[k] += sums_[k].element->summand(row);
                ++row;
            }
            // One entry is added for each page, so the page index is also the index into
            // atPageEnd.
            for (std::size_t k = 0; k < sums_.size(); ++k) sums_[k].atPageEnd.push_back(running[k]);
        }
        // The closing entry gives the last page its end row.
        starts_.push_back(r_.rowCount);
    }

    // The tallest wrapped text sets the height, counted from the band's top: text 9 mm high in an
    // element at top 1 makes a 5 mm band 10 mm high.
    double detailHeight(std::size_t row) const {
        double height = detail_->height;
        for (const Element& e : detail_->elements) {
            if (!e.wordWrap) continue;
            height = std::max(height, e.top + wrappedHeight(e, textOf(e, row, 0)));
        }
        return height;
    }

    QString textOf(const Element& e, std::size_t row, std::size_t page) const {
        switch (e.kind) {
            case Element::Kind::label:
                return e.text;
            case Element::Kind::data:
                return e.value ? e.value(row) : QString();
            case Element::Kind::pageNumber:
                return e.text + QString::number(page + 1);
            case Element::Kind::date:
                return e.text + r_.date.toString(r_.dateFormat);
            case Element::Kind::runningSum:
                // A sum is found by its element's address, so `e` has to be the element inside r_,
                // not a copy.
                for (const RunningSum& sum : sums_)
                    if (sum.element == &e)
                        return formatNumber(sum.atPageEnd.at(page), e.decimals, r_.decimalSeparator);
                return {};
        }
        return {};
    }

    // The band at `top` on `page`; returns where the next band starts.
    double place(Page& page, const Band& band, double top, double height, std::size_t row,
                 std::size_t index) const {
        const double left = r_.margin, right = r_.pageWidth - r_.margin;
        const double bottom = top + height;
        for (const Element& e : band.elements) {
            // A wrapped detail text gets all the room left in the grown row; its designed height
            // is not used.
            const double h = band.kind == BandKind::detail && e.wordWrap ? height - e.top : e.height;
            page.texts.push_back({QRectF(left + e.left, top + e.top, e.width, h), textOf(e, row, index),
                                  e.font, e.align, e.wordWrap});
        }
        const Frame& f = band.frame;
        if (f.top) page.lines.push_back({QLineF(left, top, right, top), f.width});
        if (f.bottom) page.lines.push_back({QLineF(left, bottom, right, bottom), f.width});
        if (f.left) page.lines.push_back({QLineF(left, top, left, bottom), f.width});
        if (f.right) page.lines.push_back({QLineF(right, top, right, bottom), f.width});
        return bottom;
    }

    struct RunningSum {
        const Element* element;
        std::vector<double> atPageEnd;
    };

    Report r_;
    const Band *header_ = nullptr, *columns_ = nullptr, *detail_ = nullptr, *footer_ = nullptr;
    std::vector<std::size_t> starts_;  // first row of each page, then the row count
    std::vector<RunningSum> sums_;
};

}  // namespace

PagedDocument::PagedDocument(Document document)
    : title(document.title), pageWidth(document.pageWidth), pageHeight(document.pageHeight) {
    // Copies of the std::function share this one vector instead of copying the pages.
    auto pages = std::make_shared<const std::vector<Page>>(std::move(document.pages));
    count_ = pages->size();
    page_ = [pages](std::size_t index) { return pages->at(index); };
}

Page PagedDocument::page(std::size_t index) const {
    // A default-constructed document has a count of 0, so this check also keeps the empty page_
    // from being called.
    if (index >= count_) throw std::out_of_range("no such page in the report");
    return page_(index);
}

PagedDocument paginate(Report report) {
    PagedDocument document;
    // Title and size are copied before the report is moved into the layout.
    document.title = report.title;
    document.pageWidth = report.pageWidth;
    document.pageHeight = report.pageHeight;
    auto layout = std::make_shared<const Layout>(std::move(report));
    document.count_ = layout->pageCount();
    document.page_ = [layout](std::size_t index) { return layout->page(index); };
    return document;
}

Document layOut(const Report& report) {
    const PagedDocument paged = paginate(report);
    Document document;
    document.title = paged.title;
    document.pageWidth = paged.pageWidth;
    document.pageHeight = paged.pageHeight;
    for (std::size_t i = 0; i < paged.pageCount(); ++i) document.pages.push_back(paged.page(i));
    return document;
}

QString formatNumber(double value, int decimals, QChar separator) {
    decimals = std::max(decimals, 0);
    // A value that rounds to nothing prints without a sign.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), separator);
}

// Counts the 0 and # places after the first point and skips other characters there: "#0.00" gives
// 2, "0.0#" gives 2.
int decimalsOf(const QString& displayFormat) {
    const qsizetype point = displayFormat.indexOf(QLatin1Char('.'));
    if (point < 0) return 0;
    int count = 0;
    for (qsizetype i = point + 1; i < displayFormat.size(); ++i)
        if (displayFormat[i] == QLatin1Char('0') || displayFormat[i] == QLatin1Char('#')) ++count;
    return count;
}

}  // namespace platform::report
