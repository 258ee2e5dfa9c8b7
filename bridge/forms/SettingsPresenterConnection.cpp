// The settings dialog's PPEKK connection card (link test, port list, variable read) and its print
// settings card (sequence presets, width checks, the card's fill).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "bridge/core/NumberConversions.h"
#include "bridge/device/QorvClient.h"
#include "bridge/forms/ErrorUi.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "platform/DeviceWait.h"
#include "platform/SerialPorts.h"

using zelvo::device::QorvConfig;

using zelvo::config::TenderNames;

using zelvo::core::ConversionError;
using zelvo::core::strToInt;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

// The link test and the variable read share this memo; each clears it before writing its own
// lines.
constexpr const char* kMemo = "memoQorvBottom";

// How long a task of the dialog waits for a bill to leave the device: the link's read time-out.
std::chrono::milliseconds deviceWait(const QorvConfig& config) {
    // A negative read time-out counts as 0, so the wait cannot be given a negative duration. The
    // setting is read anew on each call.
    return std::chrono::milliseconds(std::max(0, config.readTimeout.load()));
}

// Rethrows the stored exception to recover its type: a std::exception gives its own text, anything
// else goes through ErrorUi. The text can come back empty, which runPpekkTest has to cover.
std::string failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return ErrorUi::exceptionText(error);
    }
}

}  // namespace

// Reads the whole memo and writes it back with the line at the end. The line break goes between
// lines, so "a" then "b" gives "a\nb" with no blank line at the top; an empty line added to an
// empty memo leaves it empty.
void SettingsPresenter::addMemoLine(const std::string& memo, const std::string& line) {
    const std::string text = view_->text(memo);
    view_->setText(memo, text.empty() ? line : text + "\n" + line);
}

void SettingsPresenter::btnTestSerialClick() {
    if (refuses(GuardedAction::TestSerial)) return;
    if (view_->itemIndex("comboComPort") < 0) {
        boxes_.message("Please set COM PORT");
        return;
    }
    if (view_->text("editTcpIp").empty()) {
        boxes_.message("Please set IP Address");
        return;
    }
    // Everything is read before the card is disabled, so a bad number leaves it usable.
    PpekkTestData data;
    try {
        data.baud = strToInt(view_->text("comboBaud"));
        data.connTimeout = strToInt(view_->text("editTcpConTime"));
        data.readTimeout = strToInt(view_->text("editTcpReadTime"));
        data.startupDelay = strToInt(view_->text("editStartUpDelay"));
    } catch (const ConversionError&) {
        boxes_.message("Given value is not an integer");
        return;
    }
    data.graphicHeader = view_->checked("swIsGraphicHeader");
    data.address = view_->text("editTcpIp");
    data.localhost = view_->checked("chbLocalHost");
    data.port = view_->text("comboComPort");
    // An entry missing from the table leaves printerType empty instead of stopping here;
    // runPpekkTest turns that into a failed test.
    const auto printer = printerTypes().find(view_->text("comboPrinterType"));
    if (printer != printerTypes().end()) data.printerType = printer->second;
    view_->setText(kMemo, "");
    addMemoLine(kMemo, "Komunikujem s PPEK...");
    // The body takes its own copy of the data because it runs after this handler has returned. The
    // end step stops the animation only; showPpekkTestResult enables the two controls again.
    startTask(
        TaskSlot::Task, Lang::tr("testingPpek", "Testing QORV PPEKK"), {"btnTestSerial", "panelQorv"},
        [this, data] { runPpekkTest(data); }, [this] { mainWindow_.stopAnimation(); });
}

// Runs on the task's thread. Whatever the device steps throw becomes a text, so success and
// failure both leave through finishPpekkTest, which brings the card back into use.
void SettingsPresenter::runPpekkTest(const PpekkTestData& data) {
    zelvo::device::FmInfo info;
    std::string error;
    try {
        if (!model_) throw std::runtime_error("The bridge has not started its device client yet");
        // The wait uses the read time-out stored so far, since the card's new one is stored only
        // after a successful read. The hold ends with the try block, so the device is not kept
        // while finishPpekkTest waits for the user-interface thread.
        auto hold = model_->waitDeviceUse(deviceWait(device().settings()));
        model_->reconnect(data.address, data.connTimeout, data.localhost);
        model_->setChduInterface(data.port, data.baud);
        if (!data.printerType) throw std::runtime_error("No printer type chosen");
        model_->setPrinterType(*data.printerType);
        model_->setSmtp();
        info = model_->getFmInfo();
        // Reached only once getFmInfo has returned: a failed test leaves these four settings as
        // they were.
        auto& config = device().settings();
        config.configured = true;
        config.readTimeout = data.readTimeout;
        config.startupDelay = data.startupDelay;
        config.graphicHeader = data.graphicHeader ? 1 : 0;
    } catch (...) {
        // Drops anything read before the failure. The error must not stay empty, because
        // showPpekkTestResult takes an empty error for success.
        info = {};
        error = failureText(std::current_exception());
        if (error.empty()) error = "Error";
    }
    // Kept outside the try so that a TaskStopped from the posting leaves the body and ends the
    // task quietly, instead of being reported as a failed test.
    finishPpekkTest(info, error);
}

void SettingsPresenter::finishPpekkTest(const zelvo::device::FmInfo& info, const std::string& error) {
    // The animation stops and the slot is released by the task's end on the user-interface thread.
    post([this, info, error] { showPpekkTestResult(info, error); });
}

void SettingsPresenter::showPpekkTestResult(const zelvo::device::FmInfo& info, const std::string& error) {
    view_->setText(kMemo, "");
    // The error is tested first because a failed test arrives with a blank info, which would
    // otherwise print as empty fields.
    if (!error.empty()) {
        addMemoLine(kMemo, error);
    } else if (info.chduSerialNumber == "X") {
        addMemoLine(kMemo, W1250("Test úspešný,chýbajú autentifikacne a identifikacne udaje"));
    } else {
        addMemoLine(kMemo, "CHDU Serial number: " + info.chduSerialNumber);
        addMemoLine(kMemo, "ICO: " + info.ico);
        addMemoLine(kMemo, "DIC: " + info.dic);
        addMemoLine(kMemo, "KP: " + info.kp);
        addMemoLine(kMemo, "ICDPH: " + info.icDph);
    }
    // The same two names btnTestSerialClick had startTask disable. They come back after a failure
    // too, so the operator can correct the values and test again.
    view_->setEnabled("btnTestSerial", true);
    view_->setEnabled("panelQorv", true);
    showSaved();
}

void SettingsPresenter::comboComPortEnter() {
    // Read before the list is replaced, then set again. Position decides, not name: index 1
    // selects whichever port is second in the new list.
    const int selected = view_->itemIndex("comboComPort");
    view_->setItems("comboComPort", platform::serialPortPaths());
    view_->setItemIndex("comboComPort", selected);
}

void SettingsPresenter::editTcpIpExit() {
    std::string lower = view_->text("editTcpIp");
    const std::string typed = lower;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII text.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("localhost") != std::string::npos || typed.find("127.0.0.1") != std::string::npos)
        view_->setChecked("chbLocalHost", true);
}

void SettingsPresenter::btnSendQorvCmdClick() {
    if (refuses(GuardedAction::SendQorvCmd)) return;
    if (view_->itemIndex("comboQorvCommand") < 0) return;
    view_->setText(kMemo, "");
    const auto command = ppekkCommands().find(view_->text("comboQorvCommand"));
    if (command == ppekkCommands().end()) return;
    try {
        // A bill in work keeps the device: the read answers busy instead of landing inside it.
        const auto fields = platform::waitForDevice([this, &command] {
            // The hold has to outlive the read, hence the named variable. Without a model there is
            // no lock to take and the read goes straight to the client; without a client, device()
            // throws and the box below shows its text.
            auto hold = model_ ? model_->tryDeviceUse() : model::DeviceLock::Hold();
            return device().getVarWrapper().getVariable(command->second.c_str());
        });
        for (const auto& field : fields) addMemoLine(kMemo, field);
    } catch (const std::exception& e) {
        boxes_.message(e.what());
    }
}

void SettingsPresenter::memoCustomHeaderEnter(const std::string& sender) {
    // Any other sender clears the target, and comboCustomSeqChange then falls back to
    // memoCustomHeader.
    const bool memo = sender == "memoCustomHeader" || sender == "memoCustomFooter";
    seqTargetMemo_ = memo ? sender : std::string();
}

// Appends the chosen sequence to the end of the target memo, without a line break. The first four
// presets come from the edits as they stand now, saved or not.
void SettingsPresenter::comboCustomSeqChange() {
    const std::array<std::string, 8> presets{view_->text("editNormalFont"),
                                             view_->text("editBoldFont"),
                                             view_->text("editHighFont"),
                                             view_->text("editInitSeq"),
                                             "~1B~70~00~14~96",
                                             "~1B~70~01~14~96",
                                             "~1B~07~14~0A~07",
                                             "~1A"};
    const int index = view_->itemIndex("comboCustomSeq");
    if (index < 0) return;
    const std::string memo = seqTargetMemo_.empty() ? "memoCustomHeader" : seqTargetMemo_;
    // Converted to int before the subtraction, so an empty list gives -1 instead of wrapping
    // round.
    const int last = static_cast<int>(view_->items("comboCustomSeq").size()) - 1;
    std::string text;
    // Tested before the presets, so the last entry means the drawer sequence whatever the list's
    // length: with nine entries, 0 to 7 are presets and 8 is the drawer. An index past the presets
    // that is not the last appends nothing.
    if (index == last)
        text = view_->text("editOpenDrw");
    else if (index < static_cast<int>(presets.size()))
        text = presets[static_cast<std::size_t>(index)];
    view_->setText(memo, view_->text(memo) + text);
}

void SettingsPresenter::editOutWidthExit(const std::string& sender) {
    // Only an empty text is replaced; other text stays as typed.
    if (!sender.empty() && view_->text(sender).empty()) view_->setText(sender, "40");
}

void SettingsPresenter::editSumOutWidthExit(const std::string& sender) {
    if (!sender.empty() && view_->text(sender).empty()) view_->setText(sender, "32");
}

std::string SettingsPresenter::barcodeText(const std::array<std::int32_t, 4>& params) {
    std::string text;
    for (const std::int32_t param : params) {
        char item[16];
        // At least two hex digits, more when needed: 2 gives 0x02, 300 gives 0x12c. A negative
        // value prints as its unsigned form, at most 0xffffffff, which fits the 16 bytes with its
        // terminator.
        std::snprintf(item, sizeof item, "0x%02x", static_cast<unsigned>(param));
        if (!text.empty()) text += ',';
        text += item;
    }
    return text;
}

// Fills the card in two postings, so the stored settings already show while the tender names are
// still being read from the device. Both postings stand outside the try, so its catch-all cannot
// swallow a TaskStopped.
void SettingsPresenter::loadEKv7100(bool fromDevice) {
    const auto& config = device().settings();
    std::array<std::int32_t, 4> params{};
    // The parameters are loaded one by one and turned into text on this thread; the posting gets a
    // finished copy.
    for (std::size_t i = 0; i < params.size(); ++i) params[i] = config.barcodeParams[i].load();
    const std::string barcode = barcodeText(params);
    post([this, barcode] {
        const auto& seq = settings().printerSeqConfig;
        view_->setText("editInitSeq", seq.init);
        view_->setText("editNormalFont", seq.normalFont);
        view_->setText("editHighFont", seq.highFont);
        view_->setText("editBoldFont", seq.boldFont);
        view_->setText("editOpenDrw", seq.drawer);
        view_->setText("memoCustomFooter", settings().footer);
        view_->setText("memoCustomHeader", settings().header);
        view_->setText("editSumaStr", settings().sumStr);
        view_->setText("editOutWidth", std::to_string(settings().outWidth));
        view_->setText("editSumOutWidth", std::to_string(settings().sumOutWidth));
        view_->setText("editBcParams", barcode);
    });
    std::optional<TenderNames> names;
    if (fromDevice && model_) {
        try {
            // Released at the end of the try block, before the second posting waits for the
            // user-interface thread.
            auto hold = model_->waitDeviceUse(deviceWait(device().settings()));
            names = model_->getTenderNames();
        } catch (...) {
            // The stored names stand in, without a message.
        }
    }
    post([this, names] {
        const TenderNames shown = names ? *names : settings().tenders;
        // The edits count from 1: shown[0] goes to editPlat1.
        for (std::size_t i = 0; i < shown.size(); ++i)
            view_->setText("editPlat" + std::to_string(i + 1), shown[i]);
        // Tells the operator which source the names came from; it follows the same test as the
        // choice of names above.
        view_->setText("labelTenderState", names ? loadedFromChduText_ : loadedFromIniText_);
    });
}

}  // namespace zelvo::forms
