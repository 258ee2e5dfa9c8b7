// The RX7100N program without windows: loads its settings, brings the model up as the main window's
// load sequence does, serves bills, and ends cleanly when told to stop.
#pragma once

#include <atomic>
#include <memory>
#include <ostream>

#include "bridge/app/HeadlessUserInterface.h"
#include "bridge/core/FileLog.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/HeadlessDispatcher.h"

class BridgeShell {
  public:
    // Registered window message a program on the bus posts to close the bridge, as to any window.
    static constexpr std::uint32_t kCloseMessage = 0x0010;

    explicit BridgeShell(std::ostream& console);
    ~BridgeShell();

    // Runs until SIGTERM or SIGINT, the terminate file or a close message on the bus; the exit code.
    // SIGTERM and SIGINT must be blocked in every thread before the call (see blockStopSignals).
    int run();
    // Blocks the stop signals in the calling thread and the threads it starts later.
    static void blockStopSignals();

  private:
    bool load();
    bool checkPpekkReady();
    void requestStop();
    void waitForStop();
    void shutDown();
    void onStatus(const zelvo::lm8200::be::FullInfo& info);

    std::ostream& console_;
    platform::HeadlessDispatcher dispatcher_;
    std::unique_ptr<FileLog> fileLog_;
    HeadlessUserInterface ui_;
    std::unique_ptr<zelvo::lm8200::bll::ZelvoModel> model_;
    int stopFd_ = -1;
};
