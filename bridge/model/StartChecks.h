// What both bridges check of their settings files and program folder before anything runs on them.
#pragma once

#include <string>
#include <vector>

namespace zelvo::config {
class Configuration;
class FileConfigStorage;
}  // namespace zelvo::config
namespace zelvo::device {
class QorvConfig;
}

namespace zelvo::model {

struct StartFindings {
    // Said on the console and in errorLog.txt; the start goes on.
    std::vector<std::string> warnings;
    // Why the start must end (a settings file that is not the user's own, a value config.ini does not
    // allow); empty when it may go on.
    std::string refusal;
};

// config.ini as `storage` loaded it, qorvcfg.ini as `qorv` loaded it, and the program folder.
StartFindings checkSettingsFiles(const config::FileConfigStorage& storage, const device::QorvConfig& qorv,
                                 const std::string& programFolder);

// The interface folders of [PATHS]: a missing answer folder (infoPath) ends the start, as no bill could
// be answered; a missing bill folder (inputPath, file channel) is waited for, as it may be mounted later.
StartFindings checkInterfaceFolders(const config::Configuration& settings);

}  // namespace zelvo::model
