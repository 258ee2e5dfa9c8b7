// What every price-list source gives the import: the rows of its first table as text cells, in the
// program's Windows-1250, each with its number in the source; or a refusal saying why in Slovak.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace pos::import {

struct SheetRow {
    std::size_t number = 0;          // the row's number in the source, from 1
    std::vector<std::string> cells;  // as the source holds them, blanks and all
};

struct Sheet {
    std::vector<SheetRow> rows;
    // Appends a row numbered after the last one.
    void add(std::vector<std::string> cells) {
        rows.push_back({rows.empty() ? 1 : rows.back().number + 1, std::move(cells)});
    }
};

// A source that cannot be read; what() is the reason in Slovak (Windows-1250), without paths.
class Refusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The source formats the import reads.
enum class Format { text, paradox, dbase, excel, excelXml, html, xml, word };

// The text of a number as the import's cells carry it: the shortest that reads back, '.' as point.
std::string number_text(double value);

}  // namespace pos::import
