// Paints the pages of a laid-out report on paper, in a PDF file or in a picture.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <cstddef>

#include "platform/report/Report.h"

class QPainter;
class QPrinter;

namespace platform::report {

QFont toQFont(const Font& font);

// Paints a page on a painter whose origin is the paper's top-left corner.
void paintPage(const Page& page, QPainter& painter);
void paintPage(const Document& document, std::size_t index, QPainter& painter);

// Writes every page into a PDF file, each laid out, painted and let go in turn, so memory stays flat
// with the page count. The file is replaced only once it is complete. False, with `error` set and the
// file untouched, when the document has no page or the file cannot be written.
bool writePdf(const PagedDocument& document, const QString& path, QString* error = nullptr);
bool writePdf(const Document& document, const QString& path, QString* error = nullptr);

// Prints every page on `printer` (one copy, full page), page by page; false when there is no page or
// the printer does not start.
bool printDocument(const PagedDocument& document, QPrinter& printer);
bool printDocument(const Document& document, QPrinter& printer);

// Page `index` as a white picture at `dpi`.
QImage pageImage(const PagedDocument& document, std::size_t index, double dpi);
QImage pageImage(const Document& document, std::size_t index, double dpi);

}  // namespace platform::report
