// The RX7100N program without windows: loads its settings, brings the model up as the main window's
// load sequence does, serves bills, reconnects the PPEKK by itself while intake is off after a device
// failure, and ends cleanly when told to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/app/HeadlessUserInterface.h"
#include "bridge/app/RetryLog.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/FileLog.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/HeadlessDispatcher.h"

namespace zelvo::app {

class BridgeShell {
  public:
    // Registered window message a program on the bus posts to close the bridge, as to any window.
    static constexpr std::uint32_t kCloseMessage = 0x0010;
    // How long intake stays off after a device failure before the printer reconnect is tried again.
    static constexpr std::chrono::milliseconds kReconnectInterval{10000};
    // Environment variable that replaces kReconnectInterval, in milliseconds.
    static constexpr const char* kReconnectVariable = "ZELVO_RECONNECT_MS";

    // Exit statuses of run(). A set-up that cannot take bills for a reason only its integrator can fix
    // ends the program; the model itself ends it with 3 when the PPEKK state query times out.
    enum Status : int {
        kStopped = 0,             // SIGTERM or SIGINT, the terminate file, a close message on the bus
        kStartFailed = 1,         // an unexpected start-up failure
        kNotConfigured = 10,      // qorvcfg.ini does not mark the PPEKK link as configured
        kFolderNotWritable = 11,  // the program folder cannot be written
        kBusRefused = 12,         // the message bus folder cannot be used
        kIntakeNotSetUp = 13,     // the bill listener cannot be set up (the TCP port is taken)
        kAlreadyRunning = 14,     // -1101: another bridge runs with this title or program folder
        kLibraryMissing = 15,     // -1102: an OpenSSL library does not load
        kPathsRefused = 16,       // -1104: a folder of [PATHS] fails the access check
        kSettingsRefused = 17,    // a value of config.ini outside what it allows, or a settings file that
                                  // is not the user's own
    };

    explicit BridgeShell(std::ostream& console,
                         std::chrono::milliseconds reconnectInterval = kReconnectInterval);
    ~BridgeShell();

    // Runs until SIGTERM or SIGINT, the terminate file or a close message on the bus; the exit status.
    // SIGTERM and SIGINT must be blocked in every thread before the call (see blockStopSignals).
    int run();
    // Blocks the stop signals in the calling thread and the threads it starts later.
    static void blockStopSignals();
    // kReconnectInterval, or the positive number of milliseconds `text` holds.
    static std::chrono::milliseconds reconnectIntervalFrom(const char* text);

  private:
    int load();
    // Warns of a config.ini kept aside, keys it does not know and a program folder others may write;
    // refuses values it does not allow and settings files not of the user's own (kSettingsRefused).
    int checkSettings(const zelvo::config::FileConfigStorage& storage);
    // Where bills are taken from, for the console.
    std::string billSource() const;
    // The PPEKK link, the CHDU and the printer; what failed goes into `causes`.
    bool checkPpekkReady(std::vector<std::string>& causes);
    // Once the PPEKK answers: warns when config.ini's VAT rates are not the PPEKK's.
    void compareVatRates();
    // The windowed program's printer reconnect: the PPEKK checks, a fresh status record, the sales
    // database re-opened and listening on. False when the checks failed.
    bool reconnect();
    // Logs why the PPEKK cannot be used (once an outage, through the log), and shows it when it changed.
    void reportCauses(const std::vector<std::string>& causes);
    // Logs and shows why the set-up cannot take bills; the status to end with.
    int fail(Status status, std::int16_t code, const std::string& text);
    void onError(std::exception_ptr error);
    void wantReconnect();
    void requestStop();
    void serve();
    void shutDown();
    void onStatus(const zelvo::core::FullInfo& info);

    std::ostream& console_;
    const std::chrono::milliseconds reconnectInterval_;
    platform::HeadlessDispatcher dispatcher_;
    HeadlessUserInterface ui_;
    // As loaded; the model runs on a copy and hands its own back when it goes, for the save at the end.
    zelvo::config::Configuration settings_;
    // qorvcfg.ini, read by run and written only by a save of the settings, and the device client on it;
    // both outlive the model.
    zelvo::device::QorvConfig qorv_{zelvo::device::QorvConfig::defaultPath()};
    zelvo::device::QorvClient client_{qorv_};
    std::unique_ptr<zelvo::model::ZelvoModel> model_;
    // The installed log; lives to the end of the process.
    RetryLog* log_ = nullptr;
    int stopFd_ = -1;
    // Wakes serve() when a reconnect is wanted.
    int wakeFd_ = -1;
    std::atomic<bool> reconnectWanted_{false};
    // While the model is made, errors are kept for the load instead of acted on.
    std::atomic<bool> loading_{false};
    std::mutex startErrorMutex_;
    std::exception_ptr startError_;
    // The reason last reported by reportCauses; empty once the PPEKK was ready.
    std::string lastCause_;
    bool vatRatesCompared_ = false;
};

}  // namespace zelvo::app
