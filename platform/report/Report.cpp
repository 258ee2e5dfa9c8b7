#include "platform/report/Report.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "platform/report/Render.h"

namespace platform::report {

namespace {

constexpr double kMmPerInch = 25.4;
// Text is measured at a fine resolution, so that the layout does not depend on the screen's.
constexpr double kMeasureDpi = 1200;

const Band* findBand(const Report& report, BandKind kind) {
    for (const Band& band : report.bands)
        if (band.kind == kind) return &band;
    return nullptr;
}

// Height in mm that `text` takes in `width` mm when wrapped.
double wrappedHeight(const Element& e, const QString& text) {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dpm = static_cast<int>(std::lround(kMeasureDpi / kMmPerInch * 1000));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    const QFontMetricsF metrics(toQFont(e.font), &device);
    const double dotsPerMm = kMeasureDpi / kMmPerInch;
    const QRectF box(0, 0, e.width * dotsPerMm, 1e7);
    return metrics.boundingRect(box, Qt::TextWordWrap, text).height() / dotsPerMm;
}

class Layout {
  public:
    explicit Layout(const Report& r) : r_(r) {
        doc_.title = r.title;
        doc_.pageWidth = r.pageWidth;
        doc_.pageHeight = r.pageHeight;
        header_ = findBand(r, BandKind::pageHeader);
        columns_ = findBand(r, BandKind::columnHeader);
        detail_ = findBand(r, BandKind::detail);
        footer_ = findBand(r, BandKind::pageFooter);
    }

    Document run() {
        if (r_.rowCount == 0) return std::move(doc_);
        const double bottom = r_.pageHeight - r_.margin - (footer_ ? footer_->height : 0);
        std::size_t row = 0;
        while (row < r_.rowCount) {
            startPage();
            const std::size_t first = row;
            while (row < r_.rowCount) {
                const double height = detailHeight(row);
                // A row taller than an empty page still goes on it, or the report would never end.
                if (y_ + height > bottom + 1e-9 && row > first) break;
                place(*detail_, height, row);
                ++row;
            }
            printed_ = row;
            if (footer_) {
                y_ = r_.pageHeight - r_.margin - footer_->height;
                place(*footer_, footer_->height, 0);
            }
        }
        return std::move(doc_);
    }

  private:
    void startPage() {
        doc_.pages.emplace_back();
        y_ = r_.margin;
        for (const Band* band : {header_, columns_})
            if (band) place(*band, band->height, 0);
    }

    double detailHeight(std::size_t row) const {
        if (!detail_) return 0;
        double height = detail_->height;
        for (const Element& e : detail_->elements) {
            if (!e.wordWrap) continue;
            height = std::max(height, e.top + wrappedHeight(e, textOf(e, row)));
        }
        return height;
    }

    QString textOf(const Element& e, std::size_t row) const {
        switch (e.kind) {
            case Element::Kind::label:
                return e.text;
            case Element::Kind::data:
                return e.value ? e.value(row) : QString();
            case Element::Kind::pageNumber:
                return e.text + QString::number(doc_.pages.size());
            case Element::Kind::date:
                return e.text + r_.date.toString(r_.dateFormat);
            case Element::Kind::runningSum: {
                double sum = 0;
                for (std::size_t i = 0; e.summand && i < printed_; ++i) sum += e.summand(i);
                return formatNumber(sum, e.decimals, r_.decimalSeparator);
            }
        }
        return {};
    }

    void place(const Band& band, double height, std::size_t row) {
        Page& page = doc_.pages.back();
        const double left = r_.margin, right = r_.pageWidth - r_.margin;
        const double top = y_, bottom = y_ + height;
        for (const Element& e : band.elements) {
            const double h = band.kind == BandKind::detail && e.wordWrap ? height - e.top : e.height;
            page.texts.push_back({QRectF(left + e.left, top + e.top, e.width, h), textOf(e, row), e.font,
                                  e.align, e.wordWrap});
        }
        const Frame& f = band.frame;
        if (f.top) page.lines.push_back({QLineF(left, top, right, top), f.width});
        if (f.bottom) page.lines.push_back({QLineF(left, bottom, right, bottom), f.width});
        if (f.left) page.lines.push_back({QLineF(left, top, left, bottom), f.width});
        if (f.right) page.lines.push_back({QLineF(right, top, right, bottom), f.width});
        y_ = bottom;
    }

    const Report& r_;
    Document doc_;
    const Band *header_ = nullptr, *columns_ = nullptr, *detail_ = nullptr, *footer_ = nullptr;
    double y_ = 0;
    std::size_t printed_ = 0;  // rows printed up to the end of the current page
};

}  // namespace

Document layOut(const Report& report) { return Layout(report).run(); }

QString formatNumber(double value, int decimals, QChar separator) {
    decimals = std::max(decimals, 0);
    // A value that rounds to nothing prints without a sign.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), separator);
}

int decimalsOf(const QString& displayFormat) {
    const qsizetype point = displayFormat.indexOf(QLatin1Char('.'));
    if (point < 0) return 0;
    int count = 0;
    for (qsizetype i = point + 1; i < displayFormat.size(); ++i)
        if (displayFormat[i] == QLatin1Char('0') || displayFormat[i] == QLatin1Char('#')) ++count;
    return count;
}

}  // namespace platform::report
