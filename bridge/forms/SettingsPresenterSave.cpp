// The settings dialog's save: the cards read into new settings on the user-interface thread at the
// press, the reload that takes them on the save thread, the completion back on the user-interface thread.
#include <cctype>
#include <cstdint>
#include <memory>

#include "bridge/core/FmException.h"
#include "bridge/core/NumberConversions.h"
#include "bridge/core/Utils.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "platform/DeviceWait.h"
#include "platform/Dispatcher.h"

using zelvo::device::QorvConfig;

using zelvo::config::Configuration;
using zelvo::config::EmailConfig;
using zelvo::config::PrinterSeqConfig;
using zelvo::config::TcpListenerConfig;
using zelvo::config::TenderNames;
using zelvo::config::VatRates;

using zelvo::core::ConversionError;
using zelvo::core::FmException;
using zelvo::core::hexListToBytes;
using zelvo::core::strToInt;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

// Shown to the operator as the message of a BadSetting, which carries the name of the box beside
// it.
const char* const kNotInteger = "Given value is not an integer";

// Takes decimal digits only, so a sign or a space is refused, up to 4294967295.
std::uint32_t toUnsigned(const std::string& text) {
    // Ten digits are at most 9999999999, which fits 64 bits, so the sum below cannot overflow
    // before the range is checked.
    if (text.empty() || text.size() > 10) throw ConversionError(text);
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) throw ConversionError(text);
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) throw ConversionError(text);
    return static_cast<std::uint32_t>(value);
}

}  // namespace

namespace {

// Reads the boxes of one card, naming the box whose text does not convert.
class CardReader {
  public:
    // Keeps a reference, so the reader must not outlive the view; each save method makes its own
    // on the stack.
    explicit CardReader(const SettingsView& view) : view_(view) {}
    std::string text(const std::string& name) const { return view_.text(name); }
    bool flag(const std::string& name) const { return view_.checked(name); }
    // Turns a conversion error into a BadSetting with the box's name, which lets
    // btnSaveConfigClick put the focus on the box to correct.
    std::int32_t integer(const std::string& name) const {
        try {
            return strToInt(view_.text(name));
        } catch (const ConversionError&) {
            throw SettingsPresenter::BadSetting{name, kNotInteger};
        }
    }
    std::int16_t integer16(const std::string& name) const {
        // Keeps the low 16 bits of the number: 65535 becomes -1 and 70000 becomes 4464.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(integer(name)));
    }
    std::uint32_t unsignedInteger(const std::string& name) const {
        try {
            return toUnsigned(view_.text(name));
        } catch (const ConversionError&) {
            throw SettingsPresenter::BadSetting{name, kNotInteger};
        }
    }

  private:
    const SettingsView& view_;
};

}  // namespace

// Reads every box before it writes to next, so a box that does not convert leaves next as it was.
// The barcode parameters belong to the device settings and are queued as a step for the reload to
// apply.
void SettingsPresenter::saveEKv7100(Configuration& next, DeviceSteps& device) {
    const CardReader r(*view_);
    PrinterSeqConfig seq{r.text("editInitSeq"), r.text("editNormalFont"), r.text("editHighFont"),
                         r.text("editBoldFont"), r.text("editOpenDrw")};
    const std::string footer = r.text("memoCustomFooter");
    const std::string header = r.text("memoCustomHeader");
    std::array<std::string, 8> tenders;
    for (std::size_t i = 0; i < tenders.size(); ++i) tenders[i] = r.text("editPlat" + std::to_string(i + 1));
    const std::string sumStr = r.text("editSumaStr");
    const std::int16_t outWidth = r.integer16("editOutWidth");
    const std::int16_t sumOutWidth = r.integer16("editSumOutWidth");
    // Stays empty when the box is empty; then no step is queued and the device settings keep their
    // barcode parameters.
    std::optional<std::array<std::int32_t, 4>> barcode;
    const std::string barcodeText = r.text("editBcParams");
    if (!barcodeText.empty()) {
        std::string bytes;
        try {
            bytes = hexListToBytes(barcodeText);
        } catch (const std::exception&) {
            throw BadSetting{"editBcParams", kNotInteger};
        }
        // A list of another length is replaced by 2, 0, 50, 3. The explicit length is needed
        // because the second byte is zero, where a plain C string would end.
        if (bytes.size() != 4) bytes = std::string("\x02\x00\x32\x03", 4);
        barcode.emplace();
        // Each byte is taken as signed: 32 hexadecimal gives 50 and FF gives -1.
        for (std::size_t i = 0; i < 4; ++i) (*barcode)[i] = static_cast<std::int8_t>(bytes[i]);
    }
    next.printerSeqConfig = seq;
    next.footer = footer;
    next.header = header;
    next.tenders = tenders;
    next.sumStr = sumStr;
    next.outWidth = outWidth;
    next.sumOutWidth = sumOutWidth;
    if (barcode) {
        // The values are copied into the step, which runs on the save thread after this method has
        // returned.
        device.push_back([barcode](QorvConfig& q) {
            for (std::size_t i = 0; i < 4; ++i) q.barcodeParams[i] = (*barcode)[i];
        });
    }
}

void SettingsPresenter::saveMailCard(Configuration& next) {
    const CardReader r(*view_);
    EmailConfig mail;
    mail.host = r.text("editMailHost");
    // The unsigned text goes into a signed field: 4294967295 is stored as -1, which loadMailCard
    // shows as 4294967295 again.
    mail.port = static_cast<int>(r.unsignedInteger("editMailPort"));
    mail.timeout = static_cast<int>(r.unsignedInteger("editMailTime"));
    mail.user = r.text("editMailUser");
    mail.pass = r.text("editMailPass");
    next.emailConfig = mail;
}

void SettingsPresenter::saveExpertCard(Configuration& next) {
    const CardReader r(*view_);
    // The flags are assigned below by position, so the order here must match: the fourth,
    // "swCurrencies", is flags[3] and goes to current.
    const std::array<bool, 9> flags{
        r.flag("swAccessControl"), r.flag("swDeleteControl"), r.flag("swBillCopy"),
        r.flag("swCurrencies"),    r.flag("swShowMsg"),       r.flag("swDebug"),
        r.flag("swDeas"),          r.flag("swSkuba"),         r.flag("swCalcSum")};
    // Stays -1 when no button is checked. Counting down lets the lowest button win: with 0 and 2
    // both checked, the result is 0.
    int priority = -1;
    for (int i = 2; i >= 0; --i)
        if (r.flag("rgroupPriority" + std::to_string(i))) priority = i;
    std::optional<std::string> lang;
    // With nothing selected in the box the stored language is kept instead of being replaced by an
    // empty name.
    if (view_->itemIndex("comboLang") >= 0) lang = r.text("comboLang");
    Configuration& c = next;
    c.accessControl = flags[0];
    c.deleteControl = flags[1];
    c.billCopy = flags[2];
    c.current = flags[3];
    c.showErrors = flags[4];
    c.debug = flags[5];
    c.useDeas = flags[6];
    c.useSkuba = flags[7];
    c.calcSum = flags[8];
    c.appPriority = priority;
    if (lang) c.lang = *lang;
}

void SettingsPresenter::saveFilesCard(Configuration& next) {
    const CardReader r(*view_);
    // Paths as the file system spells them, not as the box shows them.
    const std::string inputPath = view_->filePath("editBillPath");
    // The prefix is the part before the last star: "C:\in\bill*.txt" gives "C:\in\bill", and a
    // path without a star gives an empty prefix.
    const std::size_t star = inputPath.rfind('*');
    const std::string prefix = star == std::string::npos ? "" : inputPath.substr(0, star);
    const std::string outPath = view_->filePath("editOutputPath");
    const std::string infoPath = view_->filePath("editInfoPath");
    const int interval = r.integer("editPTlac");
    const bool billDelete = r.flag("swDel"), billRelease = r.flag("swRelease"), toJournal = r.flag("swCopy"),
               deleteInfo = r.flag("swRemoveInfo");
    const int appDelay = r.integer("editDelay");
    const int tcpPort = r.integer("editTcpServerPort");
    const int disconnect = r.integer("editTcpMaxTimeout");
    const bool filtering = r.flag("swFilterTcp");
    const int readTimeout = r.integer("editTcpServerRead");
    const bool welcome = r.flag("swTcpWelcome");
    const int listenerType = r.flag("swUseTcp") ? 1 : 0;
    std::vector<std::pair<std::string, bool>> peers;
    // The address and the check make up a peer; the caption beside them is display only and is not
    // read.
    for (int row = 0; row < view_->rowCount("listViewTcpServer"); ++row)
        peers.emplace_back(view_->rowSubItem("listViewTcpServer", row),
                           view_->rowChecked("listViewTcpServer", row));
    const bool useMessages = r.flag("swUseWinMsg");
    const std::string idMessage = r.text("editMsgId");
    const std::string idApp = r.text("editAppId");
    // Registration with an empty name or title fails, so the point-of-sale program would find no window.
    for (const auto& [box, value] : {std::pair{"editMsgId", idMessage}, std::pair{"editAppId", idApp}})
        if (value.empty()) throw BadSetting{box, Lang::tr("msgFailedToReg", "Message registration failed")};
    // Nothing is written to next before this point, so a bad number or an empty message name
    // leaves it whole.
    Configuration& c = next;
    c.pathsConfig.inputPath = inputPath;
    c.timerListenerConfig.prefix = prefix;
    c.pathsConfig.outPath = outPath;
    c.pathsConfig.infoPath = infoPath;
    c.timerListenerConfig.interval = interval;
    c.billDelete = billDelete;
    c.billRelease = billRelease;
    c.saveToJournal = toJournal;
    c.deleteInfo = deleteInfo;
    c.appDelay = appDelay;
    TcpListenerConfig& tcp = c.tcpListenerConfig;
    tcp.setTcpPort(tcpPort);
    tcp.setTcpDisconnectTime(disconnect);
    tcp.setTcpFiltering(filtering);
    tcp.setTcpReadTimeout(readTimeout);
    tcp.tcpWelcomeMsg = welcome;
    c.listenerType = listenerType;
    // A repeated address keeps the flag of its first row.
    tcp.peers().clear();
    for (const auto& [address, allowed] : peers) tcp.addPeer(address, allowed);
    c.use = useMessages;
    c.idMessage = idMessage;
    c.idApp = idApp;
}

// Needs no Configuration, because these values live in the device settings. Of the card's controls
// only these four are taken; the port, baud rate, printer type and host address shown there are
// not written here.
void SettingsPresenter::saveConnectCard(DeviceSteps& device) {
    const CardReader r(*view_);
    const std::int32_t readTimeout = r.integer("editTcpReadTime");
    const std::int32_t connTimeout = r.integer("editTcpConTime");
    const std::int32_t startupDelay = r.integer("editStartUpDelay");
    const std::int16_t graphicHeader = r.flag("swIsGraphicHeader") ? 1 : 0;
    // Captures by value: the locals are gone by the time the reload runs the step.
    device.push_back([=](QorvConfig& q) {
        q.readTimeout = readTimeout;
        q.connTimeout = connTimeout;
        q.startupDelay = startupDelay;
        q.graphicHeader = graphicHeader;
    });
}

// The payer switch and the header memo on this card are not read here, so next keeps what it was
// copied with.
void SettingsPresenter::saveIdCard(Configuration& next) {
    const CardReader r(*view_);
    const bool exception = r.flag("swException");
    const int responseTimeout = r.integer("editHttpResTime");
    const std::string password = r.text("editCertPass");
    const bool offline = r.flag("swOfflineMsgs");
    next.exception = exception;
    next.responseTimeout = responseTimeout;
    next.password = password;
    next.offlineMessage = offline;
}

void SettingsPresenter::btnSaveConfigMouseUp() { view_->clearFocus(); }

// Collects the cards into a copy of the settings on this thread, so the save thread never touches
// the controls. Nothing changes for the running program until runSave hands the copy to the model.
void SettingsPresenter::btnSaveConfigClick(const std::string& /*sender*/) {
    // The button is disabled until the completion, which runs once the save thread is joined.
    if (slotBusy(TaskSlot::Save)) return;
    // What the cards do not show stays as the settings hold it.
    auto next = std::make_shared<Configuration>(model_ ? model_->settingsCopy() : settings());
    // Shared like next, because the task outlives this method and both must live until it has run.
    auto device = std::make_shared<DeviceSteps>();
    try {
        saveEKv7100(*next, *device);
        saveMailCard(*next);
        saveExpertCard(*next);
        saveFilesCard(*next);
        saveConnectCard(*device);
        saveIdCard(*next);
    } catch (const BadSetting& bad) {
        // The first bad box in the order of the calls above is the one reported. The button has
        // not been disabled and no task has started, so there is nothing to undo.
        view_->setFocus(bad.control);
        boxes_.message(bad.message);
        return;
    }
    // The dialog's own list of users replaces the accounts that came with the copy.
    next->userAccounts = workingUsers_;

    view_->setText("editUserPass", "");
    view_->setText("btnSaveConfig", Lang::tr("detecting", "Detecting.."));
    view_->setEnabled("btnSaveConfig", false);
    mainWindow_.setTrayIcon(0);
    // Written by the save thread and read by the completion. The join between them orders the two,
    // so a plain bool needs no lock.
    auto succeeded = std::make_shared<bool>(false);
    const bool started = startTask(
        TaskSlot::Save, "", {},
        [this, next, device, succeeded] { *succeeded = runSave(std::move(*next), *device); },
        [this, succeeded] {
            view_->setText("btnSaveConfig", Lang::tr("btnSaveConfig", "Save configuration"));
            view_->setEnabled("btnSaveConfig", true);
            view_->clearFocus();
            // Comes after the button is enabled, so whatever the user's rights set for it has the
            // last word.
            if (loggedUser_) applyRights(*loggedUser_);
            // After a failure there is nothing more to show, since runSave has already posted the
            // error box.
            if (*succeeded) showSaved();
        });
    // startTask was given no controls to restore, so the caption and the button are put back here
    // when the thread did not start.
    if (!started) {
        view_->setText("btnSaveConfig", Lang::tr("btnSaveConfig", "Save configuration"));
        view_->setEnabled("btnSaveConfig", true);
    }
}

// Runs on the save thread, and all window work goes through post. True means that the reload and
// the refresh after it both succeeded; a failure is shown here and reported as false.
bool SettingsPresenter::runSave(Configuration next, const DeviceSteps& device) {
    try {
        // Thrown rather than returned, so that a missing model takes the same path as a failed
        // reload.
        if (!model_)
            throw FmException(code::kOther, "The settings cannot be saved before the bridge has started");
        // The settings change only once intake is closed and no bill is being handled.
        model_->reloadConfiguration(std::move(next), [&device](QorvConfig& q) {
            // The steps run in the order they were queued, first the barcode parameters, if there
            // are any, then the connection values.
            for (const auto& step : device) step(q);
        });
        post([this] { loadUsers(); });
        const zelvo::core::FullInfo info = model_->getFullInfo(false);
        // Captures info by reference, here and in the next call, so each posted part must have run
        // before this method returns.
        post([this, &info] { mainWindow_.infoCallback(info); });
        // The main window is enabled only when the information read after the reload holds data.
        post([this, &info] { mainWindow_.setEnabled(info.hasData()); });
        return true;
    } catch (const TaskStopped&) {
        // A stop must not reach the last handler, which would post more window work and show the
        // stop as a failed save.
        throw;
    } catch (const platform::DispatcherStopped&) {
        throw;
    } catch (...) {
        // Whatever failed, the save ends as a failed reload does: listening off and the error shown.
        const std::string text = ErrorUi::exceptionText(std::current_exception());
        // The text was taken while the exception was still current. The window is disabled and its
        // information emptied before the box is posted, so the operator reads the error over the
        // final state.
        post([this] { mainWindow_.setEnabled(false); });
        post([this] { mainWindow_.infoCallback(zelvo::core::FullInfo{}); });
        post([text] { ErrorUi::show(ErrorUi::owner(), text); });
        return false;
    }
}

}  // namespace zelvo::forms

namespace zelvo::forms {

namespace {

// The device writes of the dialog wait for no save: the save rewrites the same settings.
bool refusedWhileSaving(SettingsPresenter& dialog, Boxes& boxes) {
    // True means that the operator has been told and the caller must return at once. The callers
    // test the model first, so without one they leave without a message.
    if (!dialog.slotBusy(TaskSlot::Save)) return false;
    boxes.message(Lang::tr("stillSaving", "Please wait until saving is finished"));
    return true;
}

}  // namespace

void SettingsPresenter::btnSetTendersClick(const std::string& /*sender*/) {
    if (!model_ || refusedWhileSaving(*this, boxes_)) return;
    TenderNames names;
    // Takes the names from the same eight boxes as saveEKv7100, as they stand now, whether or not
    // they have been saved.
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = view_->text("editPlat" + std::to_string(i + 1));
    try {
        platform::waitForDevice([this, &names] { model_->setTenderNames(names); });
    } catch (...) {
        ErrorUi::showException(std::current_exception());
        // Leaves before the saved notice; the focus and the typed names stay for another try.
        return;
    }
    view_->clearFocus();
    showSaved();
}

void SettingsPresenter::btnTenderDefaultClick(const std::string& /*sender*/) {
    const std::string names[] = {W1250("Hotovosť").str(), "Karta", W1250("Stravné L").str(),
                                 W1250("Šeky").str()};
    // Fills the boxes only; nothing is sent until the names are set or the configuration is saved.
    // Boxes 1 to 4 get their own names and 5 to 8 the common one, and the test on i keeps the
    // index inside the four names.
    for (int i = 0; i < 8; ++i)
        view_->setText("editPlat" + std::to_string(i + 1), i < 4 ? names[i] : "Platidlo");
}

void SettingsPresenter::btnSaveDphClick(const std::string& /*sender*/) {
    if (!model_ || refusedWhileSaving(*this, boxes_)) return;
    // Disabled until the last line of the method. Both blocks below catch everything, so the line
    // that enables it again is always reached.
    view_->setEnabled("btnSaveDph", false);
    VatRates rates{};
    // Tells a bad box from a refusal by the device. After a bad box the card is not reloaded, so
    // the typed rates stay to be corrected.
    bool converted = false;
    try {
        // All boxes are converted before the device is asked, so a bad third rate changes none of
        // them.
        for (std::size_t i = 0; i < rates.size(); ++i)
            rates[i] = static_cast<std::uint16_t>(strToInt(view_->text("editDph" + std::to_string(i + 1))));
        converted = true;
        platform::waitForDevice([this, &rates] { model_->setVatRates(rates); });
        showSaved();
    } catch (...) {
        // After the error box the method goes on, because the card still has to be reloaded and
        // the button enabled.
        ErrorUi::showException(std::current_exception());
    }
    try {
        // The card shows what the device now holds, also after a refusal.
        if (converted) loadDphCard(true);
    } catch (...) {
        ErrorUi::showException(std::current_exception());
    }
    view_->setEnabled("btnSaveDph", true);
}

}  // namespace zelvo::forms
