#include "platform/report/ReportPreview.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/qt/Guarded.h"
#include "platform/qt/MessageBoxes.h"
#include "platform/qt/UiAnswers.h"
#include "platform/report/Render.h"

namespace platform::report {

namespace {

constexpr double kPreviewDpi = 96;  // zoom 100

}  // namespace

ReportPreview::ReportPreview(Document document, QWidget* parent)
    : QDialog(parent), document_(std::move(document)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(document_.title);
    setModal(true);

    auto* pages = new QWidget;
    auto* pagesLayout = new QVBoxLayout(pages);
    for (std::size_t i = 0; i < document_.pages.size(); ++i) {
        auto* page = new QLabel;
        page->setObjectName(QStringLiteral("page%1").arg(i + 1));
        page->setPixmap(QPixmap::fromImage(pageImage(document_, i, kPreviewDpi)));
        page->setFrameShape(QFrame::Box);
        pagesLayout->addWidget(page, 0, Qt::AlignHCenter);
    }
    pagesLayout->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(pages);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);

    print_ = new QPushButton(QStringLiteral("&Tlač"));
    print_->setObjectName(QStringLiteral("btnPrint"));
    save_ = new QPushButton(QStringLiteral("Uložiť ako &PDF"));
    save_->setObjectName(QStringLiteral("btnSavePdf"));
    auto* close = new QPushButton(QStringLiteral("&Zavrieť"));
    close->setObjectName(QStringLiteral("btnClose"));
    auto* count = new QLabel(QStringLiteral("Strán: %1").arg(document_.pages.size()));
    count->setObjectName(QStringLiteral("lblPages"));
    // Nothing to print or save for a report without rows.
    print_->setEnabled(!document_.pages.empty());
    save_->setEnabled(!document_.pages.empty());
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

bool ReportPreview::printPages() {
    if (document_.pages.empty()) return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter(printer, this)) return false;
    if (printDocument(document_, printer)) return true;
    platform::qt::MessageBoxes::error(windowTitle(), QStringLiteral("Tlač sa nepodarila."));
    return false;
}

bool ReportPreview::saveAsPdf() {
    if (document_.pages.empty()) return false;
    const auto path =
        platform::qt::saveFileDialog(QStringLiteral("Uložiť ako PDF"), QDir::homePath(),
                                     QStringLiteral("PDF (*.pdf)|*.pdf"), QStringLiteral("pdf"));
    if (!path) return false;
    QString error;
    if (writePdf(document_, *path, &error)) return true;
    platform::qt::MessageBoxes::error(windowTitle(), *path + QStringLiteral(": ") + error);
    return false;
}

void preview(const Document& document, QWidget* parent) {
    ReportPreview dialog(document, parent);
    dialog.exec();
}

bool choosePrinter(QPrinter& printer, QWidget* parent) {
    if (platform::qt::UiAnswers::active()) {
        const auto line = platform::qt::UiAnswers::next();
        if (!line || line->isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*line);
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace platform::report
