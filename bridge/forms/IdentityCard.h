// The settings dialog's E-Kasa card: the choice of the identity files, their import check, the import
// report and the identity shown on the card. Owned by SettingsPresenter; holds no Qt.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/forms/Services.h"
#include "bridge/identity/Auth.h"

namespace zelvo::model {
class ZelvoModel;
}

namespace zelvo::forms {

class SettingsPresenter;
class SettingsView;

class IdentityCard {
  public:
    IdentityCard(SettingsPresenter& dialog, Boxes& boxes);

    // Fill editAuthPath and editIdPath through the dialog's shared open-file dialog.
    void btnListAuthClick();
    void btnListIdentifyClick();
    // A verified import object built from the page's three fields, or nothing once a plain box has said
    // why. Exceptions outside the std::runtime_error family pass on.
    std::unique_ptr<zelvo::identity::Auth> openImportFiles();
    void btnLoadImportClick();
    // Writes the verified identity into the CHDU through the model and stores its header file at once.
    void btnWriteImportClick();
    // The identity display anew from the model's identity.
    void btnRefreshAuthClick();
    // Verifies `auth` (null: the model's own) and shows it, or the reason it fails; nothing without a
    // model. Every change of a control runs through the user-interface dispatcher. Keeps nothing.
    void loadAuth(zelvo::identity::Auth* auth);
    // The import report in memoAuth; a failure after the memo was cleared leaves the lines built so far.
    void showAuthData(zelvo::identity::Auth* auth);
    // The identity header in memoHead, and the payer and portable switches.
    void showIdentity(zelvo::identity::Auth* auth);
    // The lines of one address block, appended to a report being built.
    static void showAddress(const zelvo::bill::PhysicalAddress& address, std::vector<std::u16string>& lines);

  private:
    SettingsView& view();
    void browse(const std::string& title, const std::string& target, bool clearsFocus);
    // The model's new identHeader into its file; a failure is logged and shown in the error box.
    bool storeIdentHeader(const zelvo::model::ZelvoModel& model);
    void appendLine(const std::string& memo, const std::string& windows1250);

    SettingsPresenter& dialog_;
    Boxes& boxes_;
};

}  // namespace zelvo::forms
