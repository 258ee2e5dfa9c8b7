// What the shell asks of the model and the device client, narrow enough for a scripted stand-in in the
// presenters' tests. The forms still get the plain model.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "bridge/bill/Location.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/BusinessEntities.h"
#include "bridge/core/FmException.h"
#include "platform/MessageBus.h"

namespace zelvo::device {
class QorvClient;
}

namespace zelvo::model {
class ZelvoModel;
}

namespace zelvo::forms {

using zelvo::core::FullInfo;

class ModelPort {
  public:
    using CertificateExpiry = core::CertificateExpiry;

    virtual ~ModelPort() = default;

    // The model itself, for the forms that hold a plain pointer; nullptr for a stand-in.
    virtual zelvo::model::ZelvoModel* model() = 0;

    // ---- start-up and status ----
    virtual std::exception_ptr init() = 0;
    virtual bool checkQorvState() = 0;
    virtual void connectQorv() = 0;
    virtual bool testChduConnection() = 0;
    virtual bool isPrinterReady() = 0;
    virtual FullInfo getFullInfo(bool force) = 0;
    // getFullInfo from the user-interface thread: only tries the device lock, DeviceBusyError (-1120)
    // while a bill holds the device.
    virtual FullInfo tryGetFullInfo(bool force) = 0;
    // The status record fresh from the PPEKK, as tryGetFullInfo, neither kept nor written to info.txt:
    // a reconnect's read, while a bill handed over meanwhile waits for its own answer there.
    virtual FullInfo tryReadStatus() { return tryGetFullInfo(true); }
    // The start's status record (ZelvoModel::startStatus).
    virtual FullInfo startStatus() { return getFullInfo(true); }
    virtual CertificateExpiry getCertificateExpiry() = 0;
    virtual void openSalesDatabase() = 0;
    // What a stopped bridge left pending, settled before the first bill; failures are logged.
    virtual void settleAtStart() = 0;
    virtual void setLocationCallback(std::function<void(const zelvo::bill::Location&)> callback) = 0;
    virtual void setListening(bool on) = 0;
    virtual void onBillError(const core::FmException& error) = 0;
    virtual void handleWindowMessage(platform::WindowMessage& message, bool& handled) = 0;

    // ---- tray menu commands ----
    virtual void printLastReceiptCopy() = 0;
    virtual void openDrawer() = 0;
    virtual void printOfflineReceipts() = 0;
    virtual std::array<std::string, 11> getChduInfo() = 0;
    virtual int getOfflineReceiptCount() = 0;
    virtual void sendOfflineReceipts() = 0;
    virtual bool hasInvalidReceiptsPending() = 0;
    virtual void synchronizeSales() = 0;
    virtual void correctDocument(const std::string& text) = 0;
    virtual void printDailyReport() = 0;
    virtual void printIntermediateReport() = 0;
    virtual void printMonthlyReport() = 0;

    // ---- device client ----
    // qorvcfg.ini: the PPEKK link has been set up; the PPEKK runs on this machine.
    virtual bool qorvConfigured() = 0;
    virtual bool qorvLocalhost() = 0;
    virtual void destroyParagon() = 0;
    virtual void killPpekk() = 0;
};

// Builds the model on the settings with the status callback; what the model's constructor throws
// leaves it.
using ModelFactory = std::function<std::unique_ptr<ModelPort>(
    const config::Configuration& settings, std::function<void(const FullInfo&)> infoCallback)>;

// The port over a real ZelvoModel, which it owns, on the shell's device client (which outlives it).
ModelFactory zelvoModelFactory(zelvo::device::QorvClient& client);

}  // namespace zelvo::forms
