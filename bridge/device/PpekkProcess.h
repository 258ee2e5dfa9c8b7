// Starting a PPEKK on this computer through its start script, and ending the one the bridge started.
#pragma once

#include <chrono>
#include <string>

#include "bridge/device/DeviceClock.h"

namespace zelvo::device {

// The folder PPEKK beside the program; neither checked nor created.
std::string ppekkDirectory();

// Text of start_PPEKK.sh: takes the PPEKK folder as its one argument, exits 1 after launching the
// firm's EKasaPPEKK_2.sh in the background and 2 when that script is missing.
const std::string& startScriptText();

// File in the PPEKK folder naming the process group the bridge started and the tag its processes carry.
inline constexpr const char* kPpekkPidFile = "ppekk.pid";
// Environment variable that marks the processes of that group.
inline constexpr const char* kPpekkTagVariable = "ZELVO_PPEKK_TAG";

struct PpekkStartOptions {
    // The start script normally ends at once; one that hangs is ended after this long.
    std::chrono::milliseconds scriptTimeout{30000};
    // Pause after a successful launch, before the caller probes the PPEKK.
    std::chrono::milliseconds settleDelay{1000};
};

// Creates the folder and the script when missing (an existing script is run unchanged), runs it with
// the folder as argument in a process group of its own and waits for it. Exit code 1: records the group
// in the pid file, pauses and returns. Otherwise throws BatError "Start bat responded with error: "
// and the exit code (-1 when it could not run, was killed or timed out).
void startPpekk(DeviceClock& clock = DeviceClock::system(), const PpekkStartOptions& options = {});

// Ends the process group named by the pid file when its processes still carry the recorded tag; a
// process the bridge did not start is never touched, whatever its name. Never throws.
void killPpekk() noexcept;

}  // namespace zelvo::device
