// The modal preview of a report: its pages, a print button with the print dialog and a save-as-PDF
// button with the form layer's save dialog. Both are answered from the answer script when it is active.
#pragma once

#include <QDialog>

#include "platform/report/Report.h"

class QLabel;
class QPrinter;
class QPushButton;

namespace platform::report {

class ReportPreview : public QDialog {
  public:
    // The pages are laid out and painted only as they come into view.
    explicit ReportPreview(PagedDocument document, QWidget* parent = nullptr);
    explicit ReportPreview(Document document, QWidget* parent = nullptr);

    const PagedDocument& document() const { return document_; }
    // How many pages have been laid out to be shown so far.
    std::size_t pagesRendered() const;
    // The print dialog, then the pages on the chosen printer; false when cancelled or failed.
    bool printPages();
    // The save dialog, then the pages as a PDF file; false when cancelled or failed.
    bool saveAsPdf();

  private:
    PagedDocument document_;
    class PageStrip* strip_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Shows the preview modally; returns when it is closed.
void preview(const PagedDocument& document, QWidget* parent = nullptr);
void preview(const Document& document, QWidget* parent = nullptr);

// Qt's print dialog over `printer`. With the answer script active no dialog shows: an empty line
// cancels, any other line names the PDF file the printer writes.
bool choosePrinter(QPrinter& printer, QWidget* parent);

}  // namespace platform::report
