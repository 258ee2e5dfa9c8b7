/*
 * Loads identity data from a pair of XML files or from the model, shows it in two memos and writes
 * an import through the model. Both import buttons get a verified Auth from openImportFiles;
 * loading only displays it, while writing passes it to the model and then stores the identity
 * header. Refreshing calls loadAuth with null, which takes the model's own Auth instead. The view
 * and the model are reached through the settings dialog, and the model may still be null. loadAuth
 * sends its changes to the memos through the user-interface dispatcher.
 */
#include "bridge/forms/IdentityCard.h"

#include <sys/stat.h>

#include <stdexcept>

#include "bridge/core/Codes.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Utils.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/identity/IdentityHeader.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "platform/DeviceWait.h"
#include "platform/Dispatcher.h"

using zelvo::identity::IdentityData;
using zelvo::identity::identityHeaderText;
using zelvo::identity::OrganizationUnit;
namespace OpenSSL = zelvo::identity::OpenSSL;

using zelvo::core::formatLabelledTime;
using zelvo::core::localStandardTime;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

std::u16string wide(std::string_view windows1250) { return platform::codec::windows1250ToUtf16(windows1250); }

// False for a missing path and for a folder; a symbolic link counts by its target, because stat
// follows it.
bool isFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One memo line per line of a CR LF text; the break after the last line opens no empty one.
std::vector<std::u16string> splitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // "A\r\n\r\nB\r\n" gives "A", an empty line and "B": after B, start equals the size and
        // the loop ends. An empty text gives no lines, and a lone line feed does not split.
        const std::size_t end = text.find(u"\r\n", start);
        if (end == std::u16string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Turns a missing identity into an exception, so callers may use the result without a null test.
// Under loadAuth the message ends up in memoAuth.
std::unique_ptr<IdentityData> readIdentity(const zelvo::identity::Auth& auth) {
    std::unique_ptr<IdentityData> identity = auth.identityData();
    if (!identity) throw std::runtime_error("Bad xml structure");
    return identity;
}

}  // namespace

IdentityCard::IdentityCard(SettingsPresenter& dialog, Boxes& boxes) : dialog_(dialog), boxes_(boxes) {}

SettingsView& IdentityCard::view() { return dialog_.view(); }

void IdentityCard::btnListAuthClick() {
    browse(W1250("Cesta k autentifikačnému XML súboru"), "editAuthPath", false);
}

void IdentityCard::btnListIdentifyClick() {
    browse(W1250("Cesta k identifikačnému XML súboru"), "editIdPath", true);
}

// Both pickers open in the output folder, whatever path the target edit holds. A cancelled dialog
// leaves the target unchanged, but the focus is still cleared when asked for.
void IdentityCard::browse(const std::string& title, const std::string& target, bool clearsFocus) {
    OpenDialog& dialog = dialog_.OpenDialog1();
    dialog.initialDir = view().text("editOutputPath");
    dialog.title = title;
    dialog.filter = W1250("Xml súbory (*.xml)|*.xml");
    if (dialog.execute()) view().setText(target, dialog.fileName);
    if (clearsFocus) view().clearFocus();
    // The pickers of the files card set no filter of their own.
    dialog.filter = W1250("Všetky súbory (*.*)|*.*");
}

// Returns an Auth owned by the caller only after its verification succeeded. Empty paths, two
// missing files, a refusal or a runtime_error give null; other exceptions pass through.
std::unique_ptr<zelvo::identity::Auth> IdentityCard::openImportFiles() {
    std::unique_ptr<zelvo::identity::Auth> result;
    std::string message;
    const std::string authPath = view().filePath("editAuthPath");
    const std::string idPath = view().filePath("editIdPath");
    if (idPath.empty() || authPath.empty()) {
        message = Lang::tr("fillInAuthPath", "Fill in path to auth and id data");
    } else if (!isFile(authPath) && !isFile(idPath)) {
        // One missing file is left to the import object, whose message names it.
        message = Lang::tr("invalidFilePath", "File path is invalid");
    } else {
        try {
            auto auth =
                std::make_unique<zelvo::identity::Auth>(authPath, idPath, view().text("editCertPass"));
            if (auth->verifyIdentity(message)) result = std::move(auth);
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
    }
    // The box depends on the message alone, not on the result.
    if (!message.empty()) boxes_.message(message);
    return result;
}

void IdentityCard::btnLoadImportClick() {
    if (dialog_.refuses(GuardedAction::LoadImport)) return;
    const std::unique_ptr<zelvo::identity::Auth> auth = openImportFiles();
    // loadAuth only borrows the pointer; the unique_ptr here keeps the object alive until it
    // returns.
    if (auth) loadAuth(auth.get());
    view().clearFocus();
}

void IdentityCard::btnWriteImportClick() {
    if (dialog_.refuses(GuardedAction::WriteImport)) return;
    ZelvoModel* const model = dialog_.model();
    if (!model) {
        // Before the start-up load handed the model over there is nothing to write through.
        boxes_.message(W1250("Aplikácia nie je inicializovaná"));
        view().clearFocus();
        return;
    }
    // Runs before the button is disabled, so an exception leaving it cannot leave the button
    // disabled.
    const std::unique_ptr<zelvo::identity::Auth> auth = openImportFiles();
    view().setEnabled("btnWriteImport", false);
    // The button comes back and the focus goes on every road, also past an exception that is let through.
    struct Restore {
        IdentityCard& card;
        // The guard is declared outside the try below, so it runs after the handler: the button
        // stays disabled while an error box is open.
        ~Restore() {
            card.view().setEnabled("btnWriteImport", true);
            card.view().clearFocus();
        }
    } restore{*this};
    // openImportFiles may already have shown the particular reason; this box then follows it.
    if (!auth) {
        boxes_.message(W1250("Autentifikačné neboli správne naplnené"));
        return;
    }
    try {
        const std::string authPath = view().filePath("editAuthPath");
        const std::string idPath = view().filePath("editIdPath");
        // The lambda borrows the paths and the Auth by reference, so they have to outlive its run;
        // the call relies on waitForDevice returning only after that.
        platform::waitForDevice([&] { model->importAuthData(authPath, idPath, *auth); });
        // The header is stored only once the import has returned. If storing fails, the import is
        // not undone: storeIdentHeader reports the failure itself and the saved notice is left
        // out.
        if (storeIdentHeader(*model)) dialog_.showSaved();
    } catch (const std::exception&) {
        ErrorUi::showException(std::current_exception());
    }
}

bool IdentityCard::storeIdentHeader(const ZelvoModel& model) {
    // Slips print the stored header: waiting for the next settings save could leave the old one after a
    // crash.
    if (model.settings().saveIdentHeader()) return true;
    const std::string text = W1250("Hlavičku identity sa nepodarilo uložiť");
    // Logged before the box, because showing it waits for the user.
    LogLocator::get().log(code::kOther, text);
    ErrorUi::show(ErrorUi::owner(), text);
    return false;
}

void IdentityCard::btnRefreshAuthClick() {
    if (dialog_.refuses(GuardedAction::RefreshAuth)) return;
    loadAuth(nullptr);
    view().clearFocus();
}

void IdentityCard::appendLine(const std::string& memo, const std::string& windows1250) {
    // Appending means reading all the memo's lines and setting them again with one more, so lines
    // already there are kept.
    std::vector<std::u16string> lines = view().lines(memo);
    lines.push_back(wide(windows1250));
    view().setLines(memo, lines);
}

// Shows the given Auth, or the model's own when it is null. Verification runs on the calling
// thread and only the display goes through the dispatcher. A refusal or a runtime_error ends as a
// line in memoAuth and not as an exception.
void IdentityCard::loadAuth(zelvo::identity::Auth* auth) {
    if (!dialog_.model()) return;
    // Each closure runs at once on the user-interface thread, so they run in order and may use the
    // locals here; an exception inside one comes back out of invoke.
    platform::Dispatcher& ui = platform::uiDispatcher();
    // Both memos are emptied first, so a failure further down cannot leave the data of an earlier
    // load on show.
    ui.invoke([this] {
        view().setLines("memoAuth", {});
        view().setLines("memoHead", {});
    });
    // Declared at this level because auth points into it until the end of the method; inside the
    // if block it would be destroyed too early.
    std::unique_ptr<zelvo::identity::Auth> kept;
    if (!auth) {
        kept = dialog_.model()->getAuth();
        if (!kept) {
            ui.invoke([this] {
                const std::string text = Lang::tr("authFailedToLoad", "Auth failed to load");
                appendLine("memoAuth", text);
                appendLine("memoHead", text);
            });
            return;
        }
        auth = kept.get();
    }
    try {
        std::string message;
        if (auth->verifyIdentity(message)) {
            ui.invoke([this, auth] {
                // The order matters on failure: if showAuthData throws, showIdentity is skipped,
                // memoHead stays empty and the two switches keep their state.
                showAuthData(auth);
                showIdentity(auth);
            });
        } else {
            ui.invoke([this, &message] { appendLine("memoAuth", message); });
        }
    } catch (const OpenSSL::X509PasswordException& e) {
        ui.invoke([this, &e] {
            view().setFocus("editCertPass");
            appendLine("memoAuth", e.isPasswordMissing() ? W1250("Zadajte heslo").str()
                                                         : W1250("Heslo je neplatné").str());
        });
    } catch (const std::runtime_error& e) {
        ui.invoke([this, &e] { appendLine("memoAuth", e.what()); });
    }
}

void IdentityCard::showAuthData(zelvo::identity::Auth* auth) {
    // These three reads come before the try, so a failure in them leaves memoAuth with nothing but
    // the error line.
    const zelvo::identity::AuthData data = auth->parseAuth();
    const std::unique_ptr<OpenSSL::Certificate> certificate = data.openCertificate();
    const std::unique_ptr<IdentityData> identity = readIdentity(*auth);
    std::vector<std::u16string> lines;
    // Without a value the line is just the label, which is how the headings are written.
    const auto add = [&lines](std::string_view label, std::string_view value = {}) {
        lines.push_back(wide(label) + wide(value));
    };
    // The certificate's names and the alias are UTF-8; read as Windows-1250 they would garble.
    const auto addNames = [&lines](const OpenSSL::NameMap& names) {
        for (const auto& [name, value] : names)
            lines.push_back(platform::codec::utf8ToUtf16(name) + u" " + platform::codec::utf8ToUtf16(value));
    };
    // The validity bounds hold the certificate's digits read as local standard time.
    const auto validity = [](std::time_t bound) { return formatLabelledTime(localStandardTime(bound)); };
    try {
        add(W1250("Vstupné údaje sú platné"));
        add(W1250("Autentifikačné data:"));
        lines.push_back(u"CertificateAlias: " + platform::codec::utf8ToUtf16(data.certificateAlias()));
        add(W1250("Začiatok platnosti certifikátu: "), validity(certificate->notBefore()));
        add(W1250("Koniec platnosti certifikátu: "), validity(certificate->notAfter()));
        addNames(certificate->subject());
        addNames(certificate->issuer());
        add("");
        add(W1250("Identifikačné data:"));
        add("ICO: ", identity->ico());
        add("DIC: ", identity->dic());
        if (identity->isVatPayer()) add("ICDPH: ", identity->icDph());
        const OrganizationUnit& unit = identity->organizationUnit();
        add("Organization unit:");
        add("CRC: ", unit.cashRegisterCode());
        add(W1250("Názov: "), unit.organizationUnitName());
        add(W1250("Typ tlačiarne: "), identity->isPortable() ? "Portable" : "Standard");
        // A standard register shows two address blocks, the unit's here and the organisation's
        // below; a portable one shows only the latter.
        if (!identity->isPortable()) showAddress(unit.physicalAddress(), lines);
        add(W1250("Meno fin. správy: "), identity->corporateBodyFullName());
        showAddress(identity->physicalAddress(), lines);
    } catch (...) {
        // The lines gathered so far must be in the memo before the exception moves on, because
        // loadAuth appends its message to what the memo holds then.
        view().setLines("memoAuth", lines);
        throw;
    }
    view().setLines("memoAuth", lines);
}

// Adds to the caller's lines and does not touch the view. Country, town and street are written
// even when empty; the three fields after them only when they hold text.
void IdentityCard::showAddress(const zelvo::bill::PhysicalAddress& address,
                               std::vector<std::u16string>& lines) {
    const auto add = [&lines](std::string_view label, const std::string& value) {
        lines.push_back(wide(label) + wide(value));
    };
    add("Krajina: ", address.country());
    add("Mesto: ", address.municipality());
    add("Ulica: ", address.streetName());
    // Only an empty text is left out: one of blanks is written.
    if (const std::string v = address.buildingNumber(); !v.empty()) add(W1250("Číslo budovy: "), v);
    if (const std::string v = address.deliveryAddress(); !v.empty()) add(W1250("PSČ: "), v);
    if (const std::string v = address.propertyRegistrationNumber(); !v.empty()) add("RegNum: ", v);
}

void IdentityCard::showIdentity(zelvo::identity::Auth* auth) {
    const std::unique_ptr<IdentityData> identity = readIdentity(*auth);
    // The header text is converted from Windows-1250 first and split afterwards, as splitLines
    // works on UTF-16.
    view().setLines("memoHead", splitLines(wide(identityHeaderText(*identity))));
    view().setChecked("swPortable", identity->isPortable());
    view().setChecked("swPayer", identity->isVatPayer());
}

}  // namespace zelvo::forms
