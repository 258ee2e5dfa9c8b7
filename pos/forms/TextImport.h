// The delimited-text import dialog without its widgets: ';' between fields, one record a line, a
// fixed mapping of columns to stock fields, a preview, and the rows appended to the stock table.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cp1250Literal.h"

namespace pos::forms {

// The dialog's widgets; texts are Windows-1250.
class TextImportView {
  public:
    virtual void setTitle(const std::string& title) = 0;
    virtual void setStatus(const std::string& status) = 0;
    virtual void setFileName(const std::string& path) = 0;
    // One line per stock field ("NAZOV=Field1").
    virtual void setMapping(const std::vector<std::string>& lines) = 0;
    // The first records of the file under the column names "Field1", "Field2", ...
    virtual void setPreview(const std::vector<std::string>& columns,
                            const std::vector<std::vector<std::string>>& rows) = 0;
    // The file dialog opened in `folder`; nothing when cancelled.
    virtual std::optional<std::string> chooseFile(const std::string& folder) = 0;

  protected:
    ~TextImportView() = default;
};

// A record's fields: split at ';' with the blanks around each trimmed (no text qualifier).
std::vector<std::string> split_record(const std::string& line);
// A number with ',' or '.' as decimal point; nothing for any other text or a number that is not finite.
std::optional<double> parse_number(const std::string& text);

class TextImport {
  public:
    static constexpr char kDelimiter = ';';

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
    // Runs for each row that fails (SMIWizardDlg1ErrorEvent); may call abort().
    std::function<void(TextImport&, const std::string& error)> on_error;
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
    // Reads `path` as the source and shows its first records; false when it cannot be read or holds
    // control bytes (no text: nothing to import). A file in
    // UTF-8 (with a byte-order mark, or valid UTF-8 holding other than ASCII) is read as UTF-8.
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
    const std::vector<std::vector<std::string>>& records() const { return records_; }

  private:
    TextImportView& view_;
    std::vector<std::vector<std::string>> records_;
    std::size_t processed_ = 0, imported_ = 0, errors_ = 0;
    bool aborted_ = false;
};

}  // namespace pos::forms
