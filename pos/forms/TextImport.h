// The import dialog without its widgets: the first table of a source file in any format the import
// reads (pos/import), a fixed mapping of its columns to stock fields, a preview, and the rows turned into
// stock cards by the one set of rules: empty rows skipped, blanks trimmed, a failed row reported with
// its number and code and the import going on.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "pos/import/Sheet.h"

namespace pos::forms {

// The dialog's widgets; texts are Windows-1250.
class TextImportView {
  public:
    virtual void setTitle(const std::string& title) = 0;
    virtual void setStatus(const std::string& status) = 0;
    virtual void setFileName(const std::string& path) = 0;
    // One line per stock field, legible: the field's name and the column it takes.
    virtual void setMapping(const std::vector<std::string>& lines) = 0;
    // The first records of the file under their columns' headings ("1 Názov", "3 Cena", ..., "7").
    virtual void setPreview(const std::vector<std::string>& columns,
                            const std::vector<std::vector<std::string>>& rows) = 0;
    // The file dialog opened in `folder` offering `filter` ("description|patterns|..."); nothing when
    // cancelled.
    virtual std::optional<std::string> chooseFile(const std::string& folder, const std::string& filter) = 0;

  protected:
    ~TextImportView() = default;
};

// A number with ',' or '.' as decimal point; nothing for any other text or a number that is not finite.
std::optional<double> parse_number(const std::string& text);
// The mapping lines ("NAZOV=Field1") as the operator reads them ("Stĺpec 1 – názov položky").
std::vector<std::string> legible_mapping(const std::vector<std::string>& lines);

// The file dialog's formats: every one the import reads, then each by itself.
extern const std::string kSourceFilter;

class TextImport {
  public:
    // Set before each run by the owner (initial folder, source file, mapping); the rest is fixed.
    std::string initial_folder;
    std::string file_name;
    std::vector<std::string> mapping;
    // The stock table file the rows go to.
    std::string table_path;
    std::string title = W1250("Načítanie položiek");
    std::string status = "Importujem...";
    std::size_t preview_rows = 10;

    // Runs before the dialog fills its widgets (SMIWizardDlg1BeforeExecute).
    std::function<void(TextImport&)> before_execute;
    // Runs for each row that fails (SMIWizardDlg1ErrorEvent); may call abort(). The error names the row's
    // number in the source and its code.
    std::function<void(TextImport&, const std::string& error)> on_error;
    // Runs when a chosen file cannot be read or holds no table, with the file and the reason (Slovak);
    // the dialog then has no source.
    std::function<void(const std::string& path, const std::string& reason)> on_refused;
    // Runs once the rows of a run are committed, with the run's counts.
    std::function<void(const TextImport&)> finished;
    // VAT levels a row may name (DPH_IDX 0 .. vat_levels - 1); a row naming another is refused.
    int vat_levels = 3;
    // The program's unit names (the empty ones left out), by the unit index a row names.
    std::vector<std::string> unit_names;

    explicit TextImport(TextImportView& view) : view_(view) {}

    // The dialog shows: the owner's settings, then the widgets.
    void start();
    // The browse button: a file chosen from the initial folder, then its preview.
    void browse();
    // Reads the first table of `path` and shows its first records; false, after on_refused, when the
    // file cannot be read, is of no format the import reads or holds no table.
    bool load(const std::string& path);
    // Appends the source's rows to the stock table file in one transaction; the rows before an abort
    // stay. Throws platform::tables::TableError when the table cannot be opened or the rows not committed.
    void execute();
    void abort() { aborted_ = true; }
    bool aborted() const { return aborted_; }

    // The counts of the last run: records read (empty rows skipped), rows appended, rows failed.
    std::size_t processed() const { return processed_; }
    std::size_t imported() const { return imported_; }
    std::size_t errors() const { return errors_; }
    // The source's rows that are not empty, blanks trimmed, with their numbers in the source.
    const std::vector<pos::import::SheetRow>& records() const { return records_; }

  private:
    TextImportView& view_;
    std::vector<pos::import::SheetRow> records_;
    std::size_t processed_ = 0, imported_ = 0, errors_ = 0;
    bool aborted_ = false;
};

}  // namespace pos::forms
