// The service form's price-list import: a file of the old program version or another stock table (a
// Paradox table or one of this program's) merged in, and the stock table replaced by the rows of a file
// in any format the import dialog reads.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pos/core/MessageBoxes.h"
#include "pos/data/TDM.h"
#include "pos/forms/TextImport.h"

namespace pos::forms {

// One record of the old version's price-list file.
struct OldRecord {
    static constexpr std::size_t kSize = 88;
    std::string nazov, kod;  // Windows-1250
    double jc = 0, pocet = 0;
    std::int8_t dph_idx = 0;
};

// The record in `bytes` (kSize of them); throws std::runtime_error for a price or quantity that is not
// a finite number.
OldRecord parse_old_record(const char* bytes);

// data_dir + "zaloha/kv7100_sklad_ddmmyy_hhnn.db" at the local time `now`.
std::string backup_name(const std::string& data_dir, std::time_t now);

// The widgets the import needs besides message boxes.
class PriceListImportView {
  public:
    struct FileChoice {
        std::string title, filter, folder, file_name;
    };
    // OpenDialog_import: read-only files hidden, the file must exist; nothing when cancelled.
    virtual std::optional<std::string> chooseImportFile(const FileChoice& choice) = 0;
    // Shows the delimited-text dialog modally; `prepare` sets up its import before it shows, and the
    // dialog runs the import when the operator asks.
    virtual void runTextImport(const std::function<void(TextImport&)>& prepare) = 0;
    virtual void focus(std::string_view control) = 0;

  protected:
    ~PriceListImportView() = default;
};

class PriceListImportPresenter {
  public:
    PriceListImportPresenter(data::TDM& dm, core::MessageBoxes& boxes, PriceListImportView& view)
        : dm_(dm), boxes_(boxes), view_(view) {}

    // After kv7100_sklad.ini was replaced: the sales screen reads it and the service form refills its
    // unit and group lists.
    std::function<void()> stock_ini_replaced;
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };

    void BitBtn_nacitajClick();
    void BitBtn_nacitaj_ostatneClick();
    void SMIWizardDlg1BeforeExecute(TextImport& import);
    void SMIWizardDlg1ErrorEvent(TextImport& import, const std::string& error);

    // The two file formats of BitBtn_nacitaj, by themselves.
    void import_old_version(const std::string& path);
    void merge_stock_table(const std::string& path);

  private:
    // What a run of the delimited-text import did.
    struct Outcome {
        bool ran = false, aborted = false;
        std::size_t read = 0, imported = 0, refused = 0;
        void take(const TextImport& import);
    };

    bool code_taken(const std::string& code);
    std::string stock_path() const;
    void warn(const std::string& text, const std::string& title);
    // A source that cannot be read: the file's name and the reason, nothing imported.
    void refuse(const std::string& path, const std::string& reason, const std::string& title);
    void inform(const std::string& text, const std::string& title);

    data::TDM& dm_;
    core::MessageBoxes& boxes_;
    PriceListImportView& view_;
};

}  // namespace pos::forms
