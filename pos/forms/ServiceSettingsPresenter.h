// ServiceSettingsPresenter: the service technician's settings without its widgets: pokladna.ini's values,
// the unit and group names, the receipt header and its fetch from the bridge.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pos/core/MessageBoxes.h"
#include "pos/core/ScreenSettings.h"
#include "pos/core/TSLM7100.h"
#include "pos/forms/NamedView.h"

namespace pos::forms {

// The form's widgets by object name (a list's text is its edit's; choosing an entry sets it), its tabs,
// the header editor and the file dialog.
class ServiceSettingsView : public NamedView {
  public:
    virtual void setCurrentTab(int index) = 0;
    // The header editor RE_hlavicka as plain lines apart by "\r\n".
    virtual void setHeaderText(const std::string& text) = 0;
    virtual std::string headerText() const = 0;
    // OpenDialog_lan opened in `folder`: the chosen file's path, nothing when cancelled.
    virtual std::optional<std::string> chooseFile(const std::string& folder) = 0;
    // Closes the form as its close button does (FormClose decides).
    virtual void close() = 0;

  protected:
    ~ServiceSettingsView() = default;
};

// What a save changes on the sales screen and the stock form.
class ServiceTargets {
  public:
    // The sales screen's unit and group names, serial number, model and service organisation.
    virtual core::ScreenSettings screen_values() = 0;
    virtual void store_screen_values(const core::ScreenSettings& values) = 0;
    // CB_mj of the sales screen and of the stock form.
    virtual void set_unit_lists(const std::vector<std::string>& units) = 0;
    // The stock form's group filter (its first entry "all groups") and card group list, first selected.
    virtual void set_group_lists(const std::vector<std::string>& filter,
                                 const std::vector<std::string>& groups) = 0;
    // Panel `index` of the sales screen's status bar.
    virtual void set_sales_status(int index, const std::string& text) = 0;
    virtual void requery_stock() = 0;
    // The sales screen reads kv7100_sklad.ini again (its unit and group names).
    virtual void read_stock_ini() {}
    // The receipt header of the sales screen, as plain text.
    virtual void set_header(const std::string& /*text*/) {}

  protected:
    ~ServiceTargets() = default;
};

class SalesScreenPresenter;
class StockCardsPresenter;
class PriceListImportPresenter;
class SalesScreenView;

// The targets as the program has them: the sales screen with its widgets, and the stock form.
class FormsServiceTargets final : public ServiceTargets {
  public:
    FormsServiceTargets(SalesScreenPresenter& screen, SalesScreenView& screen_view,
                        StockCardsPresenter& stock)
        : screen_(screen), screen_view_(screen_view), stock_(stock) {}
    core::ScreenSettings screen_values() override;
    void store_screen_values(const core::ScreenSettings& values) override;
    void set_unit_lists(const std::vector<std::string>& units) override;
    void set_header(const std::string& text) override;
    void set_group_lists(const std::vector<std::string>& filter,
                         const std::vector<std::string>& groups) override;
    void set_sales_status(int index, const std::string& text) override;
    void requery_stock() override;
    void read_stock_ini() override;

  private:
    SalesScreenPresenter& screen_;
    SalesScreenView& screen_view_;
    StockCardsPresenter& stock_;
    std::vector<std::string> units_;
};

class ServiceSettingsPresenter {
  public:
    static constexpr const char* kFormName = "Form_cennik_servis";
    static constexpr int kListLimit = 15;

    // The header editor's own text while hlavicka.cfg is missing.
    static std::string builtin_header();

    ServiceSettingsPresenter(core::TSLM7100& main, ServiceTargets& targets, ServiceSettingsView& view,
                             core::MessageBoxes& boxes);

    void FormCreate();
    void FormShow();
    // Asks whether to save and saves; false keeps the form open.
    bool FormClose();
    void BitBtn_koniecClick() { view_.close(); }
    // The form's key preview; true when consumed (Esc closes the form).
    bool FormKeyDown(bool escape);
    // A typed character in a control; set to 0 when consumed or dropped.
    void KeyPress(const std::string& control, char& key);
    void BitBtn_mjvymazClick();
    void BitBtn_vymazskupinuClick();
    void BitBtn_hlavickaClick();
    void BitBtn_lanfileClick();
    void BitBtn_kvdeskClick();
    void CheckBox_lancennikClick();
    void CB_pokladnikClick();
    // The Import/Export tab; its buttons do nothing until the import is attached.
    void attach_import(PriceListImportPresenter& import);
    void BitBtn_nacitajClick();
    void BitBtn_nacitaj_ostatneClick();

    const std::vector<std::string>& units() const { return units_; }
    const std::vector<std::string>& groups() const { return groups_; }

  private:
    struct NameList;
    NameList unit_list();
    NameList group_list();
    void add_name(const NameList& list, const std::string& text);
    void enter_in_list(const NameList& list);
    void delete_name(const NameList& list, const std::string& question);
    void show_list(const NameList& list);
    // The unit and group lists from the sales screen's names, skipping empty ones, the first selected.
    void fill_name_lists();
    void warn(const std::string& text, const std::string& focus = {});
    // Every field that can refuse a save; false (warned, focus moved) at the first bad one.
    bool fields_valid();
    // False after a failed write, shown, with nothing changed.
    bool apply_and_write();

    core::TSLM7100& main_;
    ServiceTargets& targets_;
    ServiceSettingsView& view_;
    core::MessageBoxes& boxes_;
    std::vector<std::string> units_, groups_;
    PriceListImportPresenter* import_ = nullptr;
};

}  // namespace pos::forms
