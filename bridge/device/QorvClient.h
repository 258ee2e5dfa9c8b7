// QorvClient: the bridge's one road to the PPEKK; runs every device command through one execute step.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/core/QorvException.h"
#include "bridge/device/DeviceClock.h"
#include "bridge/device/GetVarWrapper.h"
#include "bridge/device/PpekkProcess.h"
#include "bridge/device/QorvAction.h"
#include "bridge/device/QorvConfig.h"

class QorvClient {
  public:
    explicit QorvClient(QorvConfig& config, Qorv::DeviceClock& clock = Qorv::DeviceClock::system());
    // Closes the link (also when it never opened).
    ~QorvClient();
    QorvClient(const QorvClient&) = delete;
    QorvClient& operator=(const QorvClient&) = delete;

    // The process's client on QorvConfig::instance(); at exit it closes the link before the settings
    // are saved.
    static QorvClient& instance();

    bool isConnected() const { return connected_.load(); }
    // Opens the link to QorvConfig host; an error leaves the state as it was.
    void open();
    // Closes the link, takes the new host and time-out (not saved here) and opens again.
    void reconnect(const std::string& host, int timeoutMs);

    // Runs the action; maps a nonzero result to a recovery and one more attempt, or to an error.
    void execute(Qorv::FunctionWrap& action);

    int getPpekState();
    int getPpekErrorCode();
    // Cancels the open receipt unless the error's state is 0 or 1; true when it did.
    bool recoverState(const Qorv::InvalidStateError& error);
    void destroyParagon();

    // Variable reads.
    Qorv::GetVarWrapper getVarWrapper();
    std::array<std::string, 11> getChduInfo();
    std::string getE21Field2();
    std::string getF11Field7();
    std::string getB31Field1();
    bool getVar151Flag();
    // Never throws: on any error it logs and returns true, true, true, false, true, true.
    std::array<bool, 6> getStatusFlags();
    Qorv::FmInfo getFmInfo();
    std::array<std::string, 6> getB41Fields();

    // How a local PPEKK is started (tests shorten the waits).
    Qorv::PpekkStartOptions startOptions;

  private:
    class RecoveryMark;
    bool recovering(int code) const;
    void startAndWait(Qorv::FunctionWrap& action);

    QorvConfig& config_;
    Qorv::DeviceClock& clock_;
    std::atomic<bool> connected_{false};
    // Held by the execute step, its recoveries and the tender-name cache; recursive because the
    // recoveries run commands of their own.
    std::recursive_mutex lock_;
    std::vector<int> runningRecoveries_;  // codes whose recovery is under way on the lock's holder
    bool readingState_ = false;
    bool readingErrorCode_ = false;
    std::unordered_map<unsigned char, std::string> tenderNameCache_;
};
