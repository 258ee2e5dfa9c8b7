// Test keystores made with the openssl command: a shell script run once in a scratch folder.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/FileBytes.h"

namespace test_support {

// Runs `script` with sh inside `folder`; a failing script throws with everything it printed.
inline void runKeystoreScript(const std::string& folder, const std::string& script) {
    writeFile(folder + "/make.sh", script);
    const std::string command = "cd '" + folder + "' && sh make.sh > make.log 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("making test keystores failed:\n" + readFile(folder + "/make.log"));
}

}  // namespace test_support
