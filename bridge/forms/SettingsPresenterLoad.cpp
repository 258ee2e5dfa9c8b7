// The settings dialog's first fill of its cards: the stored settings on the user-interface thread, then
// the loader thread with what the device answers.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "bridge/device/QorvClient.h"
#include "bridge/forms/SettingsPresenter.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "platform/DeviceWait.h"
#include "platform/Dispatcher.h"

using zelvo::device::QorvConfig;

using zelvo::config::Configuration;
using zelvo::config::EmailConfig;
using zelvo::config::TcpListenerConfig;
using zelvo::config::VatRates;

using zelvo::core::LogLocator;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

std::string decimal(std::int32_t value) { return std::to_string(value); }
// Shows the same 32 bits without a sign: -1 appears as 4294967295. For the mail port and time-out
// the save reads that text back and casts it to -1 again.
std::string unsignedDecimal(std::int32_t value) { return std::to_string(static_cast<std::uint32_t>(value)); }

// The one baud rate the CHDU port offers, by its list index.
int baudIndex(std::int32_t baud) {
    // An unlisted rate also gives index 0, so the combo box gets a usable index whatever is
    // stored.
    static const std::map<std::int32_t, int> table{{115200, 0}};
    const auto found = table.find(baud);
    return found == table.end() ? 0 : found->second;
}

// Gives -1 when nothing matches, and each caller settles that itself: the port keeps its
// selection, while the printer and the language fall back to the first item.
int indexOf(const std::vector<std::string>& items, const std::string& wanted) {
    const auto found = std::find(items.begin(), items.end(), wanted);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

void SettingsPresenter::loadFilesCard() {
    const Configuration& c = settings();
    view_->setText("editBillPath", c.pathsConfig.inputPath);
    view_->setText("editOutputPath", c.pathsConfig.outPath);
    view_->setText("editInfoPath", c.pathsConfig.infoPath);
    view_->setChecked("swDel", c.billDelete);
    view_->setChecked("swRelease", c.billRelease);
    view_->setChecked("swCopy", c.saveToJournal);
    view_->setChecked("swRemoveInfo", c.deleteInfo);
    view_->setText("editDelay", decimal(c.appDelay));
    view_->setText("editPTlac", decimal(c.timerListenerConfig.interval));
    // Rows left from an earlier fill go first, or the loop over the peers below would append them
    // a second time. Deleting runs from the last row, 2, 1, 0 for three rows, so the indexes still
    // to be visited do not shift.
    for (int row = view_->rowCount("listViewTcpServer"); row-- > 0;)
        view_->deleteRow("listViewTcpServer", row);
    // Shown for information: it comes from the main window, not from the settings, and
    // saveFilesCard does not read it back.
    view_->setText("editTcpServerAddress", mainWindow_.localIPv4Address());
    const TcpListenerConfig& tcp = c.tcpListenerConfig;
    view_->setText("editTcpServerPort", decimal(tcp.getTcpPort()));
    view_->setText("editTcpMaxTimeout", decimal(tcp.getTcpDisconnectTime()));
    view_->setText("editTcpServerRead", decimal(tcp.getTcpReadTimeout()));
    view_->setChecked("swFilterTcp", tcp.getTcpFiltering());
    // Type 1 stands for the TCP listener here; the save writes back 1 or 0 from this switch.
    view_->setChecked("swUseTcp", c.listenerType == 1);
    view_->setChecked("swTcpWelcome", tcp.tcpWelcomeMsg);
    for (const auto& [address, allowed] : tcp.getPeers())
        view_->addRow("listViewTcpServer", allowed ? W1250("Áno").str() : "Nie", address, allowed);
    view_->setChecked("swUseWinMsg", c.use);
    view_->setText("editMsgId", c.idMessage);
    view_->setText("editAppId", c.idApp);
}

void SettingsPresenter::loadConnectCard() {
    const QorvConfig& q = device().settings();
    view_->setItemIndex("comboBaud", baudIndex(q.baud));
    comboComPortEnter();
    // Compared exactly: a name of another installation ("COM3") selects nothing.
    const int port = indexOf(view_->items("comboComPort"), q.port());
    if (port >= 0) view_->setItemIndex("comboComPort", port);
    // Index 0 remains when no known type has the stored number or when its name is not among the
    // box's items.
    int printer = 0;
    // The settings hold a number and the box shows names, so the table is searched by number and
    // the first match ends the search.
    for (const auto& [name, number] : printerTypes()) {
        if (number != q.printerType) continue;
        printer = std::max(0, indexOf(view_->items("comboPrinterType"), name));
        break;
    }
    view_->setItemIndex("comboPrinterType", printer);
    view_->setChecked("chbLocalHost", q.localhost);
    view_->setText("editTcpIp", q.host());
    view_->setText("editTcpReadTime", unsignedDecimal(q.readTimeout));
    view_->setText("editTcpConTime", unsignedDecimal(q.connTimeout));
    view_->setText("editStartUpDelay", unsignedDecimal(q.startupDelay));
    // Every value but zero counts as on. The save writes 1 or 0, so a stored 2 comes back as 1.
    view_->setChecked("swIsGraphicHeader", q.graphicHeader != 0);
}

void SettingsPresenter::loadMailCard() {
    const EmailConfig& mail = settings().emailConfig;
    view_->setText("editMailHost", mail.host);
    // Port and time-out are shown unsigned because saveMailCard reads them with unsignedInteger,
    // which refuses a minus sign.
    view_->setText("editMailPort", unsignedDecimal(mail.port));
    view_->setText("editMailTime", unsignedDecimal(mail.timeout));
    view_->setText("editMailUser", mail.user);
    view_->setText("editMailPass", mail.pass);
}

void SettingsPresenter::loadExpertCard() {
    const Configuration& c = settings();
    // saveExpertCard reads the same nine switches back; a new one has to be added in both places.
    const std::pair<const char*, bool> switches[] = {{"swAccessControl", c.accessControl},
                                                     {"swDeleteControl", c.deleteControl},
                                                     {"swBillCopy", c.billCopy},
                                                     {"swCurrencies", c.current},
                                                     {"swShowMsg", c.showErrors},
                                                     {"swDebug", c.debug},
                                                     {"swDeas", c.useDeas},
                                                     {"swSkuba", c.useSkuba},
                                                     {"swCalcSum", c.calcSum}};
    for (const auto& [name, on] : switches) view_->setChecked(name, on);
    // A radio group's index past its items selects its last one.
    const int priority = std::clamp(c.appPriority, -1, 2);
    // With -1 all three buttons stay off, and a stored 7 has been cut to 2, which checks the last
    // one.
    for (int i = 0; i < 3; ++i) view_->setChecked("rgroupPriority" + std::to_string(i), i == priority);
    const auto names = Lang::languages();
    view_->setItems("comboLang", names);
    const int lang = indexOf(names, c.lang);
    // An unknown language selects the first name, which the next save then stores. An empty list
    // selects nothing, and saveExpertCard then leaves the stored language alone.
    view_->setItemIndex("comboLang", names.empty() ? -1 : std::max(0, lang));
}

// Called by the loader and again by btnSaveDphClick after a write. The device is read on the
// caller's side, and the boxes are filled in the posted part, so both callers can use it.
void SettingsPresenter::loadDphCard(bool connected) {
    // Empty means that the device gave no rates; that alone decides both the values shown and the
    // text of the state label.
    std::optional<VatRates> rates;
    if (connected && model_) {
        try {
            rates = platform::waitForDevice([this] { return model_->getVatRates(); });
        } catch (...) {
            // The stored rates stand in.
        }
    }
    post([this, rates] {
        const VatRates shown = rates ? *rates : settings().vatRates;
        // The boxes count from 1 and the array from 0, so shown[0] goes to "editDph1".
        for (std::size_t i = 0; i < shown.size(); ++i)
            view_->setText("editDph" + std::to_string(i + 1), std::to_string(shown[i]));
        view_->setText("labelVatState", rates ? loadedFromChduText_ : loadedFromIniText_);
    });
}

void SettingsPresenter::loadIdCard(bool connected) {
    // The stored flag is the starting value. If the device read throws, neither this nor
    // fromDevice has changed, so the card and its label agree.
    bool payer = device().settings().payer;
    bool fromDevice = false;
    if (connected && model_) {
        try {
            payer = model_->isVatPayer();
            fromDevice = true;
        } catch (...) {
            // The stored flag stands in.
        }
    }
    post([this, payer, fromDevice] {
        // The label appears just when the payer flag comes from the stored settings and not from
        // the device.
        view_->setVisible("labelPayerLoad", !fromDevice);
        fillIdCard(payer);
    });
}

void SettingsPresenter::fillIdCard(bool payer) {
    const Configuration& c = settings();
    // A switch is touched only when its state changes; set from code it raises no click, so the exception
    // switch sends nothing.
    const auto show = [this](const char* name, bool on) {
        if (view_->checked(name) != on) view_->setChecked(name, on);
    };
    show("swPayer", payer);
    show("swException", c.exception);
    view_->setText("editHttpResTime", decimal(c.responseTimeout));
    show("swOfflineMsgs", c.offlineMessage);
    view_->setText("editCertPass", c.password);
    // Without a stored header the memo keeps the lines it already has.
    if (!c.identHeader.empty()) view_->setLines("memoHead", memoLines(c.identHeader));
}

// Splits a header into memo lines: "A\r\nB\n\nC\r" gives "A", "B", an empty line and "C".
std::vector<std::u16string> SettingsPresenter::memoLines(const std::string& windows1250) {
    // Each of CR LF, LF and CR ends a line; a break at the very end opens no empty one.
    const std::u16string text = platform::codec::windows1250ToUtf16(windows1250);
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch != u'\r' && ch != u'\n') {
            line += ch;
            continue;
        }
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line after each
        // such break.
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        lines.push_back(std::move(line));
        // A moved-from string has no defined content, so it is cleared before it collects the next
        // line.
        line.clear();
    }
    // Takes the last line when no break closes it; an empty text gives no lines at all.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The caller owns the returned hold and must keep it until its last device read. It is empty when
// there is no model or the wait failed. The connected flag tells whether reading makes sense.
model::DeviceLock::Hold SettingsPresenter::holdDevice(bool& connected) {
    connected = false;
    model::DeviceLock::Hold hold;
    if (!model_) return hold;
    try {
        // Held for every read of the loader, so none lands inside a bill; not free in time: the
        // device counts as unreachable.
        hold = model_->waitDeviceUse(
            std::chrono::milliseconds(std::max(0, device().settings().readTimeout.load())));
        // Asked only with the hold in hand. If this call throws, the hold already taken is still
        // returned and the device counts as not connected.
        connected = model_->isDeviceConnected();
    } catch (...) {
        connected = false;
    }
    return hold;
}

void SettingsPresenter::runIdCardLoader() {
    bool connected = false;
    // The hold is not used by name, but it has to live until the method returns to cover the read
    // in loadIdCard.
    const auto hold = holdDevice(connected);
    try {
        loadIdCard(connected);
    } catch (const TaskStopped&) {
        // A stop is no failed read, so it passes on to end the task instead of being logged.
        throw;
    } catch (const platform::DispatcherStopped&) {
        throw;
    } catch (const std::exception& e) {
        LogLocator::get().log(code::kOther, std::string("loadIdCard: ") + e.what());
    }
}

void SettingsPresenter::runLoader() {
    bool connected = false;
    // One hold and one connection check serve all the steps, so with an unreachable device each
    // step goes straight to its stored values.
    const auto hold = holdDevice(connected);
    // The steps run in this order; the name is there for the log entry when a step fails.
    const std::pair<const char*, void (SettingsPresenter::*)(bool)> steps[] = {
        {"loadDphCard", &SettingsPresenter::loadDphCard},
        {"loadEKv7100", &SettingsPresenter::loadEKv7100},
        {"loadIdCard", &SettingsPresenter::loadIdCard}};
    for (const auto& [name, step] : steps) {
        try {
            (this->*step)(connected);
        } catch (const TaskStopped&) {
            // Passing the stop on ends the loop as well; caught like an ordinary failure, it would
            // let the next step start.
            throw;
        } catch (const platform::DispatcherStopped&) {
            throw;
        } catch (const std::exception& e) {
            // The step's controls keep what they held; the others still load.
            LogLocator::get().log(code::kOther, std::string(name) + ": " + e.what());
        } catch (...) {
            // Something thrown that is not a std::exception has no text to log, so only the step's
            // name is written.
            LogLocator::get().log(code::kOther, std::string(name) + " failed");
        }
    }
}

}  // namespace zelvo::forms
