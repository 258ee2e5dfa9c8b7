// Folder of the running program, where its settings, language and log files live.
#pragma once

#include <string>

namespace platform {

// Name of the environment variable that, when set and not empty, replaces the program folder
// (tests point it at a temporary folder holding their language and settings files).
inline constexpr const char* kProgramDirVariable = "ZELVO_PROGRAM_DIR";

// The folder of /proc/self/exe, or $ZELVO_PROGRAM_DIR when set. Empty when neither is available.
// The text is returned as the system gives it, without a trailing '/' except for the root.
std::string programFolder();

}  // namespace platform
