/*
 * Fills the client's settings from an ini file, hands the texts out as copies, and merges the
 * current values back into the file on request. The first load() takes each setting from the
 * parsed file or from a built-in default and raises the loaded flag last; later calls return at
 * once. save() reads the file again and overwrites its own keys in that fresh text, so it should
 * follow a load(): before one, the members hold zeros and empty strings. One lock serialises
 * loading, the other guards the texts and is held only for a copy or an assignment.
 */
#include "bridge/device/QorvConfig.h"

#include <cstdio>
#include <exception>
#include <sstream>

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "bridge/core/MyIni.h"
#include "bridge/core/Paths.h"
#include "bridge/core/Utils.h"
#include "platform/AtomicFile.h"
#include "platform/SettingsFile.h"

using zelvo::core::exeDirectory;
using zelvo::core::hexListToBytes;
using zelvo::core::LogLocator;
using zelvo::core::MyIni;
namespace code = zelvo::core::code;

namespace zelvo::device {

namespace {

constexpr const char* kGeneral = "GENERAL";
constexpr const char* kTcp = "TCP";
constexpr const char* kCom = "COM";
constexpr const char* kUser = "USER";
constexpr const char* kPpekk = "PPEKK";

constexpr const char* kDefaultBarcodeParams = "0x02,0x01,0x28,0x02";
// Used when the stored list does not give exactly four bytes.
constexpr std::array<std::int32_t, 4> kFallbackBarcodeParams = {0x02, 0x00, 0x32, 0x03};

// Keeps the low 16 bits and reads them as signed, so an oversized number wraps instead of being
// clamped: 70000 becomes 4464 and 65535 becomes -1.
std::int16_t low16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// Builds the list form that load() parses: 2, 1, 40, 2 become "0x02,0x01,0x28,0x02".
std::string barcodeText(const std::array<std::atomic<std::int32_t>, 4>& params) {
    std::string text;
    for (const auto& param : params) {
        // A 32-bit value prints as at most "0x" and eight digits, eleven bytes with the
        // terminator, so no item is cut.
        char item[16];
        std::snprintf(item, sizeof item, "0x%02x",
                      static_cast<unsigned>(static_cast<std::uint32_t>(param.load())));
        if (!text.empty()) text += ',';
        text += item;
    }
    return text;
}

}  // namespace

QorvConfig::QorvConfig(std::string path) : path_(std::move(path)) {}

std::string QorvConfig::defaultPath() { return exeDirectory() + "/qorvcfg.ini"; }

void QorvConfig::load() {
    // A second thread waits here until the running load is over, then finds loaded_ set and leaves
    // without reading the file again.
    std::lock_guard guard(loadLock_);
    if (loaded_) return;
    // Read, never written back: the file stays as its user wrote it. Another user's file is not read
    // at all (the start refuses to run on it); the defaults stand in meanwhile.
    MyIni ini;
    const platform::SettingsFileRead file = platform::readOwnSettingsFile(path_);
    {
        std::lock_guard texts(textLock_);
        refusal_ = file.result == platform::SettingsFileRead::Result::refused ? file.refusal : std::string();
    }
    // For any other result `ini` stays empty, and the lookups below yield their default arguments.
    if (file.result == platform::SettingsFileRead::Result::read) {
        std::istringstream in(file.content);
        ini.parse(in);
    }
    devNum = low16(ini.getInt(kGeneral, "devNum", 1));
    rowNum = low16(ini.getInt(kGeneral, "rowNum", 0));
    {
        std::lock_guard texts(textLock_);
        host_ = ini.getString(kTcp, "host", "127.0.0.1:30000");
    }
    connTimeout = ini.getInt(kTcp, "connTimeout", 15000);
    readTimeout = ini.getInt(kTcp, "readTimeout", 15000);
    localhost = ini.getBool(kTcp, "localhost", true);
    {
        std::lock_guard texts(textLock_);
        cfgPass_ = ini.getString(kGeneral, "cfgPass", "Hulin382");
        port_ = ini.getString(kCom, "port", "");
    }
    baud = ini.getInt(kCom, "baud", 115200);
    printerType = ini.getInt(kGeneral, "printerType", 0);
    payer = ini.getBool(kUser, "payer", true);
    configured = ini.getBool(kGeneral, "configured", false);
    startupDelay = ini.getInt(kPpekk, "startupDelay", 5000);
    graphicHeader = low16(ini.getInt(kGeneral, "graphicHeader", 0));

    const std::string bytes = hexListToBytes(ini.getString(kGeneral, "barcodeParams", kDefaultBarcodeParams));
    // The list counts as a whole: one of two bytes is dropped and all four values come from the
    // fallback, 2, 0, 50, 3. The size test also keeps bytes[i] in range. Bytes are taken as
    // signed, so 0x80 would be stored as -128.
    for (std::size_t i = 0; i < barcodeParams.size(); ++i) {
        barcodeParams[i] = bytes.size() == barcodeParams.size()
                               ? static_cast<std::int32_t>(static_cast<signed char>(bytes[i]))
                               : kFallbackBarcodeParams[i];
    }
    // Set last, so whoever sees loaded() true also finds the settings in place. If something above
    // throws, the flag stays false and the next call reads the file again.
    loaded_ = true;
}

bool QorvConfig::save() {
    // Keys of the file that no setting holds stay; a file that cannot be read, or is another user's,
    // is not replaced.
    MyIni ini;
    const platform::SettingsFileRead file = platform::readOwnSettingsFile(path_);
    if (file.result == platform::SettingsFileRead::Result::read) {
        std::istringstream in(file.content);
        ini.parse(in);
    } else if (file.result != platform::SettingsFileRead::Result::missing) {
        return false;
    }
    // The settings are fetched one at a time, not as a snapshot: a change made by another thread
    // during the save can reach a later key and miss an earlier one.
    ini.setShort(kGeneral, "devNum", devNum);
    ini.setShort(kGeneral, "rowNum", rowNum);
    // host() and port() take the text lock themselves. It is not recursive, so save() must not
    // hold it around these calls.
    ini.setString(kTcp, "host", host());
    ini.setLong(kTcp, "connTimeout", static_cast<std::uint32_t>(connTimeout.load()));
    ini.setLong(kTcp, "readTimeout", static_cast<std::uint32_t>(readTimeout.load()));
    ini.setBool(kTcp, "localhost", localhost);
    ini.setString(kCom, "port", port());
    ini.setLong(kCom, "baud", static_cast<std::uint32_t>(baud.load()));
    ini.setInt(kGeneral, "printerType", printerType);
    ini.setBool(kUser, "payer", payer);
    ini.setBool(kGeneral, "configured", configured);
    ini.setLong(kPpekk, "startupDelay", static_cast<std::uint32_t>(startupDelay.load()));
    ini.setShort(kGeneral, "graphicHeader", graphicHeader);
    ini.setString(kGeneral, "barcodeParams", barcodeText(barcodeParams));
    // An existing file keeps its mode; a new one is 0600, as it may hold the configuration password.
    return platform::writeFileAtomically(path_, ini.text(), std::nullopt, platform::StagedFiles::Sync::toDisk,
                                         platform::StagedFiles::Links::followOwn);
}

std::string QorvConfig::refusal() const {
    std::lock_guard guard(textLock_);
    return refusal_;
}

// Returns a copy made under the lock; a reference would let the caller read the text while
// setHost() rewrites it.
std::string QorvConfig::host() const {
    std::lock_guard guard(textLock_);
    return host_;
}

// Changes the value in memory only; the file gets it with the next save().
void QorvConfig::setHost(const std::string& value) {
    std::lock_guard guard(textLock_);
    host_ = value;
}

std::string QorvConfig::cfgPass() const {
    std::lock_guard guard(textLock_);
    return cfgPass_;
}

std::string QorvConfig::port() const {
    std::lock_guard guard(textLock_);
    return port_;
}

void QorvConfig::setPort(const std::string& value) {
    std::lock_guard guard(textLock_);
    port_ = value;
}

}  // namespace zelvo::device
