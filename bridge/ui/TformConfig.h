// The settings dialog's presenter: the login, the left column and its eight cards, the captions of the
// running language. Reaches its controls by name through TformConfigView; holds no Qt.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/core/Languages.h"
#include "bridge/ui/Services.h"
#include "bridge/ui/TformConfigView.h"

namespace zelvo::lm8200::bll {
class ZelvoModel;
}

namespace zelvo::ui {

using zelvo::lm8200::bll::ZelvoModel;

// What the dialog asks of the main window.
class ConfigMainWindow {
  public:
    virtual ~ConfigMainWindow() = default;
    // The progress text with the activity indicator running; stopAnimation hides both.
    virtual void animate(const std::string& text) = 0;
    virtual void stopAnimation() = 0;
};

// One caption the dialog takes from the language file.
struct ConfigCaption {
    enum class Target { Caption, AttachedLabel };
    std::string key;
    std::string control;
    Target target;
    std::string defaultText;
};

class TformConfig {
  public:
    // The view is built with every control; construction then sets the dialog's starting state and
    // registers its language observer (withdrawn again by the destructor).
    TformConfig(std::unique_ptr<TformConfigView> view, Boxes& boxes, FileDialog& openDialog1,
                ConfigMainWindow& mainWindow);
    ~TformConfig();
    TformConfig(const TformConfig&) = delete;
    TformConfig& operator=(const TformConfig&) = delete;

    // The 106 captions: the labels, the edits' attached labels, the speed buttons and the push buttons
    // under their own names, then chbLocalHost and labelQorvReadTout.
    static const std::vector<ConfigCaption>& captionTable();
    // Printer-model entries to printer type numbers, and PPEKK command entries to the variable each
    // reads; both in the order their combo boxes list them.
    static const std::map<std::string, int>& printerTypes();
    static const std::map<std::string, std::string>& ppekkCommands();
    // The value an emptied numeric edit gets back, by the edit's name.
    const std::map<std::string, int>& numericDefaults() const { return numericDefaults_; }

    void setModel(ZelvoModel* model) { model_ = model; }
    // True while a save runs.
    bool isSaving() const { return false; }
    void translate();
    // Shows the dialog modally, or brings it to the front when it is already shown.
    void open();

    TformConfigView& view() { return *view_; }
    ZelvoModel* model() const { return model_; }
    const UserAccounts& workingUsers() const { return workingUsers_; }
    const std::string& lastIpEdit() const { return lastIpEdit_; }
    bool cardsLoaded() const { return cardsLoaded_; }

    // Handlers of the form and its controls; a sender is a control's name, empty for none.
    void FormShow();
    void FormClose();
    void FormKeyDown(int& key);
    void btnListenerClick(const std::string& sender);
    void btnConnectionClick(const std::string& sender);
    void btnTcpServerClick(const std::string& sender);
    void btnHeaderFooterClick(const std::string& sender);
    void btnEkasaUserClick();
    void btnEkasaImportClick();
    void cpanelConfigCardChange(const std::string& previousCard, const std::string& nextCard);
    void comboLangSelect();
    void comboUserNameChange();
    void timerImgTimer();

    void loadUsers();
    void loadTestMode();
    // labelSaved for the interval of timerImg.
    void showSaved();

  private:
    std::unique_ptr<TformConfigView> view_;
    Boxes& boxes_;
    FileDialog& openDialog1_;
    ConfigMainWindow& mainWindow_;

    std::string loadedFromIniText_;
    std::string loadedFromChduText_;
    bool cardsLoaded_ = false;
    bool switchPressed_ = false;
    UserAccount* loggedUser_ = nullptr;
    ZelvoModel* model_ = nullptr;
    std::string lastIpEdit_;
    std::string seqTargetMemo_;
    std::map<std::string, int> numericDefaults_;
    UserAccounts workingUsers_{};
    std::shared_ptr<Lang::Observer> languageObserver_;
};

}  // namespace zelvo::ui
