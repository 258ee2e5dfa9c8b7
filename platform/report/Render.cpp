/*
 * Turns laid-out pages, measured in millimetres, into lines and text on a Qt painter. PDF files,
 * printers and pictures all end in paintPage(), which takes its scale from the painter's device,
 * so resolution and page layout have to be set before painting begins. PDF and print go through
 * paintAll(), which fetches a page, paints it and drops it before the next. The overloads taking a
 * Document wrap it in a PagedDocument, or pick one page from it, and then follow the same path.
 */
#include "platform/report/Render.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <cmath>

namespace platform::report {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kScreenDpi = 96;

// The margins are zero because the placed positions already include the report's margin; a second
// one here would shift everything again.
QPageLayout pageLayout(const PagedDocument& document) {
    return QPageLayout(QPageSize(QSizeF(document.pageWidth, document.pageHeight), QPageSize::Millimeter),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

Qt::Alignment alignment(Align align) {
    switch (align) {
        case Align::centre:
            return Qt::AlignHCenter;
        case Align::right:
            return Qt::AlignRight;
        case Align::left:
            break;
    }
    return Qt::AlignLeft;
}

// Pages one after the other on a device that is already set up; each page is laid out only while it
// is painted.
bool paintAll(const PagedDocument& document, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    for (std::size_t i = 0; i < document.pageCount(); ++i) {
        // The device starts on its first page, so newPage() belongs only between pages; calling it
        // for i = 0 too would leave a blank sheet in front.
        if (i > 0 && !device.newPage()) return false;
        paintPage(document.page(i), painter);
    }
    return painter.end();
}

}  // namespace

QFont toQFont(const Font& font) {
    QFont f(font.family);
    f.setPointSizeF(font.points);
    f.setBold(font.bold);
    return f;
}

void paintPage(const Document& document, std::size_t index, QPainter& painter) {
    paintPage(document.pages.at(index), painter);
}

void paintPage(const Page& page, QPainter& painter) {
    // At 1200 dpi this is 1200 / 25.4 = 47.24 dots per mm, so a 10 mm margin ends at dot 472.4.
    const double dotsPerMm = painter.device()->logicalDpiX() / kMmPerInch;
    auto px = [dotsPerMm](const QRectF& mm) {
        return QRectF(mm.x() * dotsPerMm, mm.y() * dotsPerMm, mm.width() * dotsPerMm,
                      mm.height() * dotsPerMm);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const PlacedLine& line : page.lines) {
        QPen pen(Qt::black);
        // A width of 1 becomes 1 dot at 96 dpi and 12.5 dots at 1200 dpi, the same thickness on
        // paper.
        pen.setWidthF(line.width * painter.device()->logicalDpiX() / kScreenDpi);
        // Square caps reach half a pen width past each end, which closes the corners where two
        // frame lines meet.
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLine(QLineF(line.line.p1() * dotsPerMm, line.line.p2() * dotsPerMm));
    }
    painter.setPen(Qt::black);
    for (const PlacedText& text : page.texts) {
        if (text.text.isEmpty()) continue;
        painter.setFont(toQFont(text.font));
        const int flags =
            alignment(text.align) | Qt::AlignTop | (text.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
        painter.drawText(px(text.rect), flags, text.text);
    }
    painter.restore();
}

bool writePdf(const Document& document, const QString& path, QString* error) {
    return writePdf(PagedDocument(document), path, error);
}

bool writePdf(const PagedDocument& document, const QString& path, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (document.empty()) return fail(QStringLiteral("the report has no page"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    {
        // The inner block destroys the writer before commit() closes and renames the file it
        // writes to.
        QPdfWriter writer(&file);
        writer.setTitle(document.title);
        writer.setResolution(1200);
        writer.setPageLayout(pageLayout(document));
        if (!paintAll(document, writer)) {
            // Gives up the temporary file, so a file already at the path keeps its content.
            file.cancelWriting();
            return fail(QStringLiteral("the PDF could not be painted"));
        }
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

bool printDocument(const Document& document, QPrinter& printer) {
    return printDocument(PagedDocument(document), printer);
}

bool printDocument(const PagedDocument& document, QPrinter& printer) {
    if (document.empty()) return false;
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(document));
    // In the preview these calls come after the print dialog, so they override the copies, duplex
    // and paper source chosen there.
    printer.setCopyCount(1);
    printer.setDuplex(QPrinter::DuplexNone);
    printer.setPaperSource(QPrinter::Auto);
    printer.setDocName(document.title);
    return paintAll(document, printer);
}

QImage pageImage(const Document& document, std::size_t index, double dpi) {
    return pageImage(PagedDocument(document), index, dpi);
}

QImage pageImage(const PagedDocument& document, std::size_t index, double dpi) {
    const double dotsPerMm = dpi / kMmPerInch;
    QImage image(static_cast<int>(std::lround(document.pageWidth * dotsPerMm)),
                 static_cast<int>(std::lround(document.pageHeight * dotsPerMm)), QImage::Format_RGB32);
    // paintPage() reads its scale from these values, so they are set before the painter is
    // created: 96 dpi gives 3780 dots per metre, which reads back as 96.
    const int dpm = static_cast<int>(std::lround(dotsPerMm * 1000));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(document.page(index), painter);
    return image;
}

}  // namespace platform::report
