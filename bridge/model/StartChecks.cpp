/*
 * Gathers what is wrong with the settings files and interface folders as text the start can show:
 * warnings let it go on, a refusal ends it. checkSettingsFiles takes most findings from the
 * storage and qorv objects, which must have loaded their files before, and reads qorvcfg.ini once
 * more itself to find keys without effect. checkInterfaceFolders works on the loaded configuration
 * and asks the file system about the folders. Neither stops anything: the caller has to act on the
 * StartFindings it gets back.
 */
#include "bridge/model/StartChecks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "bridge/config/Configuration.h"
#include "bridge/config/FileConfigStorage.h"
#include "bridge/core/MyIni.h"
#include "bridge/core/NearestKey.h"
#include "bridge/core/Paths.h"
#include "bridge/device/QorvConfig.h"
#include "platform/OwnFiles.h"
#include "platform/SettingsFile.h"

namespace zelvo::model {

namespace {

// The keys the device client's settings record reads from qorvcfg.ini, by section.
const std::map<std::string, std::vector<std::string>>& qorvKeys() {
    // Built at the first call and shared afterwards, so the iterators unknownQorvKeys takes from
    // it stay valid. A key the settings record starts to read has to be added here too, or the
    // user is told it has no effect.
    static const std::map<std::string, std::vector<std::string>> keys = {
        {"GENERAL",
         {"devNum", "rowNum", "cfgPass", "printerType", "configured", "graphicHeader", "barcodeParams"}},
        {"TCP", {"host", "connTimeout", "readTimeout", "localhost"}},
        {"COM", {"port", "baud"}},
        {"USER", {"payer"}},
        {"PPEKK", {"startupDelay"}},
    };
    return keys;
}

// Keys of qorvcfg.ini's known sections that the record does not read, each with the nearest it does.
std::string unknownQorvKeys(const std::string& path) {
    const platform::SettingsFileRead file = platform::readOwnSettingsFile(path);
    // No text when the file could not be read: a refusal of qorvcfg.ini is reported by
    // checkSettingsFiles from qorv.refusal().
    if (file.result != platform::SettingsFileRead::Result::read) return {};
    core::MyIni ini;
    std::istringstream in(file.content);
    ini.parse(in);
    std::string text;
    for (const auto& [section, keys] : ini.sections()) {
        const auto known = qorvKeys().find(section);
        // Sections outside the table are passed over without a word. Past this line the key list
        // is never empty, so nearestKey has something to choose from.
        if (known == qorvKeys().end()) continue;
        for (const auto& [key, value] : keys) {
            if (std::find(known->second.begin(), known->second.end(), key) != known->second.end()) continue;
            // Findings are joined into one warning with "; " between them. The std::string around
            // the literal is needed, as two plain literals cannot be added.
            text += (text.empty() ? "" : "; ") + std::string("qorvcfg.ini [") + section + "] " + key + "=" +
                    value + " is not a key the bridge knows and has no effect (the nearest is " +
                    core::nearestKey(key, known->second) + ")";
        }
    }
    return text;
}

}  // namespace

StartFindings checkSettingsFiles(const config::FileConfigStorage& storage, const device::QorvConfig& qorv,
                                 const std::string& programFolder) {
    StartFindings found;
    // Only a warning: a folder others can write to does not end the start, while a settings file
    // that is not the user's own does.
    if (const std::string why = platform::othersMayWrite(programFolder); !why.empty()) {
        found.warnings.push_back("Program folder " + programFolder + " lets other users write (" + why +
                                 "): they could put a config.ini, qorvcfg.ini or program of their own "
                                 "there; make it the bridge's user's own with mode 0755 or 0700");
    }
    if (!storage.keptAside().empty()) {
        found.warnings.push_back("config.ini is not INI text; it was kept as " + storage.keptAside() +
                                 " and the settings it could not give take their defaults");
    }
    if (!storage.unknownKeys().empty()) found.warnings.push_back(storage.unknownKeysText());
    if (const std::string text = unknownQorvKeys(qorv.path()); !text.empty()) found.warnings.push_back(text);

    // A settings file someone else could have written decides nothing: neither file is read then.
    std::vector<std::string> refusals;
    // `why` lands in the middle of the sentence, before the file name, so both refusal() texts
    // must read as a continuation of "Settings file".
    const auto notOwn = [&](const std::string& name, const std::string& why) {
        refusals.push_back("Settings file " + why + ": " + name +
                           " is read only as the bridge's user's own regular file (or the user's own "
                           "link to one); it was neither read nor changed");
    };
    if (!storage.refusal().empty()) notOwn("config.ini", storage.refusal());
    if (const std::string why = qorv.refusal(); !why.empty()) notOwn("qorvcfg.ini", why);
    if (!storage.problems().empty()) {
        // Refused rather than replaced: a default in its place would run a set-up nobody chose.
        refusals.push_back(storage.problemsText() + "; config.ini was left as it is");
    }
    // With config.ini and qorvcfg.ini both refused, the user gets both reasons at once, config.ini
    // first. Without refusals the text stays empty, which is what lets the start go on.
    for (const std::string& refusal : refusals)
        found.refusal += (found.refusal.empty() ? "" : "; ") + refusal;
    return found;
}

namespace {

// Empty when `folder` is a folder; else what it is instead.
std::string notAFolder(const std::string& folder) {
    struct stat info {};
    // An empty path stands for the working folder, since stat fails on an empty name. stat follows
    // links, so a link to a folder passes as one.
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) {
        return errno == ENOENT ? "does not exist"
                               : std::string("cannot be looked at (") + std::strerror(errno) + ")";
    }
    return S_ISDIR(info.st_mode) ? std::string() : "is not a folder";
}

}  // namespace

// The folder texts from notAFolder are sentence parts that follow the folder's name, as in "the
// folder does not exist".
StartFindings checkInterfaceFolders(const config::Configuration& settings) {
    StartFindings found;
    const auto& paths = settings.pathsConfig;
    if (const std::string why = notAFolder(paths.infoPath); !why.empty()) {
        found.refusal =
            "config.ini [PATHS] infoPath=" + paths.infoPath + ": the folder " + why +
            "; info.txt, Fm_sts.bin and fmerr.bin, the answers to every bill, go there: create it "
            "or set infoPath to the folder the point of sale reads its answers from";
    }
    // Only listener type 0 takes bills from a file, so for other types inputPath is not looked at.
    // infoPath above is checked for every type.
    if (settings.listenerType == 0) {
        // inputPath names the bill file, which need not exist yet; only the folder around it is
        // checked.
        const std::string folder = core::directoryOf(paths.inputPath);
        if (const std::string why = notAFolder(folder); !why.empty()) {
            found.warnings.push_back("config.ini [PATHS] inputPath=" + paths.inputPath + ": its folder " +
                                     folder + " " + why + "; no bill is taken until it is there");
        }
    }
    return found;
}

}  // namespace zelvo::model
