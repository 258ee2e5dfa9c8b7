/*
 * Shows a report in a modal dialog and sends it to a printer or a PDF file. The dialog owns the
 * PagedDocument; the strip in its scroll area only refers to it and asks for pages while it
 * paints. Printing and saving start from the same document, not from what is on screen, and lay
 * its pages out again through printDocument() and writePdf(). Both ask for a target first, treat a
 * cancelled question as a silent false and show a message only when the output itself fails.
 */
#include "platform/report/ReportPreview.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/qt/Guarded.h"
#include "platform/qt/MessageBoxes.h"
#include "platform/qt/UiAnswers.h"
#include "platform/report/Render.h"

namespace platform::report {

namespace {

constexpr double kPreviewDpi = 96;  // zoom 100
constexpr double kMmPerInch = 25.4;
constexpr int kGap = 12;  // pixels between pages and round them

}  // namespace

// The pages one under the other at zoom 100, as tall as all of them together; a paint lays out and
// paints only the pages in the part being shown, so a year's overview opens as fast as one page.
class PageStrip final : public QWidget {
  public:
    explicit PageStrip(const PagedDocument& document) : document_(document) {
        setObjectName(QStringLiteral("pages"));
        const double dotsPerMm = kPreviewDpi / kMmPerInch;
        pageSize_ = QSize(static_cast<int>(std::lround(document.pageWidth * dotsPerMm)),
                          static_cast<int>(std::lround(document.pageHeight * dotsPerMm)));
        // An A4 page is 794 x 1123 pixels here, so three pages need 12 + 3 * 1135 = 3417 pixels.
        // The 64-bit sum keeps a very long report from overflowing before the limit is applied.
        const qint64 height = kGap + static_cast<qint64>(document.pageCount()) * (pageSize_.height() + kGap);
        // A widget is at most QWIDGETSIZE_MAX tall; the scroll area holds the rest off-screen.
        setFixedSize(pageSize_.width() + 2 * kGap,
                     static_cast<int>(std::min<qint64>(height, QWIDGETSIZE_MAX)));
        // paintEvent() fills the whole exposed area itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    std::size_t rendered() const { return rendered_; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        const int stride = pageSize_.height() + kGap;
        // With A4 pages the stride is 1135: an exposed area from 1200 to 2000 gives 1188 / 1135 =
        // 1 and 1988 / 1135 = 1, so only the second page is laid out. The gap below a page counts
        // with that page, and the max() keeps the index from going below 0.
        const int first = std::max(0, (event->rect().top() - kGap) / stride);
        const int last = (event->rect().bottom() - kGap) / stride;
        for (int i = first; i <= last && static_cast<std::size_t>(i) < document_.pageCount(); ++i) {
            const QRect paper(kGap, kGap + i * stride, pageSize_.width(), pageSize_.height());
            painter.fillRect(paper, Qt::white);
            painter.setPen(Qt::black);
            // A one-pixel pen draws the right and bottom edges just outside the rectangle, hence
            // the -1 to stay on the paper.
            painter.drawRect(paper.adjusted(0, 0, -1, -1));
            painter.save();
            // paintPage() counts from the paper's corner, so the origin moves there; restore()
            // undoes it, or the next page would be shifted by both offsets.
            painter.translate(paper.topLeft());
            paintPage(document_.page(static_cast<std::size_t>(i)), painter);
            painter.restore();
            // Counts layouts, not different pages: a page painted again after scrolling is counted
            // again.
            ++rendered_;
        }
    }

  private:
    // A reference to the dialog's document_, so the strip may paint only while the dialog's
    // members exist.
    const PagedDocument& document_;
    QSize pageSize_;
    std::size_t rendered_ = 0;
};

ReportPreview::ReportPreview(Document document, QWidget* parent)
    : ReportPreview(PagedDocument(std::move(document)), parent) {}

ReportPreview::ReportPreview(PagedDocument document, QWidget* parent)
    : QDialog(parent), document_(std::move(document)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(document_.title);
    setModal(true);

    // Built from the member, not from the constructor's parameter, which has been moved from and
    // ends with the constructor.
    strip_ = new PageStrip(document_);
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of the strip; strip_ is kept only to read its counter.
    scroll->setWidget(strip_);
    scroll->setAlignment(Qt::AlignHCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->verticalScrollBar()->setSingleStep(40);

    print_ = new QPushButton(QStringLiteral("&Tlač"));
    print_->setObjectName(QStringLiteral("btnPrint"));
    save_ = new QPushButton(QStringLiteral("Uložiť ako &PDF"));
    save_->setObjectName(QStringLiteral("btnSavePdf"));
    auto* close = new QPushButton(QStringLiteral("&Zavrieť"));
    close->setObjectName(QStringLiteral("btnClose"));
    auto* count = new QLabel(QStringLiteral("Strán: %1").arg(document_.pageCount()));
    count->setObjectName(QStringLiteral("lblPages"));
    // Nothing to print or save for a report without rows.
    print_->setEnabled(!document_.empty());
    save_->setEnabled(!document_.empty());
    connect(print_, &QPushButton::clicked, this, platform::qt::guarded([this] { printPages(); }));
    connect(save_, &QPushButton::clicked, this, platform::qt::guarded([this] { saveAsPdf(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print_);
    buttons->addWidget(save_);
    buttons->addWidget(count);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(scroll);
    resize(880, 900);
}

std::size_t ReportPreview::pagesRendered() const { return strip_->rendered(); }

bool ReportPreview::printPages() {
    // The button is disabled for an empty document, but this method is public and can be called
    // without it.
    if (document_.empty()) return false;
    QPrinter printer(QPrinter::HighResolution);
    // The printer is chosen first; printDocument() then sets the page layout over whatever the
    // dialog left.
    if (!choosePrinter(printer, this)) return false;
    if (printDocument(document_, printer)) return true;
    platform::qt::MessageBoxes::error(windowTitle(), QStringLiteral("Tlač sa nepodarila."));
    return false;
}

bool ReportPreview::saveAsPdf() {
    if (document_.empty()) return false;
    const auto path =
        platform::qt::saveFileDialog(QStringLiteral("Uložiť ako PDF"), QDir::homePath(),
                                     QStringLiteral("PDF (*.pdf)|*.pdf"), QStringLiteral("pdf"));
    if (!path) return false;
    QString error;
    // On failure writePdf() fills `error`, and the message joins it to the path.
    if (writePdf(document_, *path, &error)) return true;
    platform::qt::MessageBoxes::error(windowTitle(), *path + QStringLiteral(": ") + error);
    return false;
}

void preview(const PagedDocument& document, QWidget* parent) {
    // The dialog gets its own copy of the document, which shares the laid-out data, and exec()
    // blocks until it is closed.
    ReportPreview dialog(document, parent);
    dialog.exec();
}

void preview(const Document& document, QWidget* parent) { preview(PagedDocument(document), parent); }

bool choosePrinter(QPrinter& printer, QWidget* parent) {
    if (platform::qt::UiAnswers::active()) {
        const auto line = platform::qt::UiAnswers::next();
        // Each call takes one answer from the script; running out of answers counts as cancelling,
        // like an empty line.
        if (!line || line->isEmpty()) return false;
        // The format is set explicitly because Qt infers PDF from the file name only when it ends
        // in .pdf.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*line);
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace platform::report
