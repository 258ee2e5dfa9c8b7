// The price-list import's dialog (PriceListImportWindow.ui) over its presenter: the source file, a
// preview of its first records, the fixed column mapping and the import button.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/qt/FormView.h"
#include "pos/forms/TextImport.h"

namespace Ui {
class PriceListImportWindow;
}

namespace pos::ui {

class PriceListImportWindow final : public QDialog, public pos::forms::TextImportView {
  public:
    explicit PriceListImportWindow(QWidget* parent = nullptr);
    ~PriceListImportWindow() override;

    pos::forms::TextImport& presenter() { return import_; }
    // The owner's set-up, then the dialog's settings into its widgets; run() adds the modal showing.
    void prepare(const std::function<void(pos::forms::TextImport&)>& setup);
    void run(const std::function<void(pos::forms::TextImport&)>& setup);

    void setTitle(const std::string& title) override;
    void setStatus(const std::string& status) override;
    void setFileName(const std::string& path) override;
    void setMapping(const std::vector<std::string>& lines) override;
    void setPreview(const std::vector<std::string>& columns,
                    const std::vector<std::vector<std::string>>& rows) override;
    std::optional<std::string> chooseFile(const std::string& folder, const std::string& filter) override;

  private:
    void importRows();

    std::unique_ptr<Ui::PriceListImportWindow> ui_;
    platform::qt::FormView view_;
    pos::forms::TextImport import_;
};

}  // namespace pos::ui
