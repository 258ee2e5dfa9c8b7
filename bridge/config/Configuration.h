// Configuration: the bridge's settings as a value; members are named after their config.ini keys. Whoever
// loads or edits the settings builds one and hands it, or the part needed, to what needs it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/config/ListenerConfig.h"

namespace zelvo::config {

class Configuration;

// Keeps the whole settings object somewhere; the one implementation is FileConfigStorage.
class IConfigStorage {
  public:
    virtual bool save(const Configuration& config) = 0;
    virtual bool load(Configuration& config) = 0;
    // Replaces one text-block file ("footer", "header", "identHeader") alone; false when it was not
    // written. A storage without such files keeps none.
    virtual bool saveTextBlock(const std::string& /*key*/, const std::string& /*text*/) { return false; }

  protected:
    // Always owned by a shared_ptr made with the concrete type.
    ~IConfigStorage() = default;
};

// Tender names 1 to 8 at index 0 to 7 (keys tender0 to tender7).
using TenderNames = std::array<std::string, 8>;

// VAT percentages of the letters A to E (keys DPH1 to DPH5).
using VatRates = std::array<std::uint16_t, 5>;

struct UserAccount {
    std::string name;
    std::string pass;  // Base64 of the SHA-256 digest of the password
    bool listener = false;
    bool connection = false;
    bool ekasa = false;
    bool dph = false;
    bool email = false;
    bool round = false;
    bool users = false;
    bool expert = false;
    bool kv7100 = false;

    bool operator==(const UserAccount&) const = default;
};

using UserAccounts = std::array<UserAccount, 3>;

struct PathsConfig {
    std::string infoPath;   // folder of info.txt, Fm_sts.bin, fmerr.bin
    std::string outPath;    // journal file
    std::string debugPath;  // folder of debug.txt, debug_msg.txt
    std::string errPath;    // shown only
    std::string inputPath;  // bill file, or the folder scanned with a prefix

    bool operator==(const PathsConfig&) const = default;
};

// Each text is a comma-separated list of hex bytes such as "0x1B,0x45,0x01".
struct PrinterSeqConfig {
    std::string init;
    std::string normalFont;
    std::string highFont;
    std::string boldFont;
    std::string drawer;

    bool operator==(const PrinterSeqConfig&) const = default;
};

struct EmailConfig {
    std::string host;
    int port = 0;
    std::string user;
    std::string pass;  // plain in memory, scrambled in config.ini
    int timeout = 0;

    bool operator==(const EmailConfig&) const = default;
};

class Configuration {
  public:
    // False without a storage.
    bool load();
    // Nothing happens without a storage; false when the settings could not be written.
    bool save();
    // Writes identHeader's file alone, at once. Nothing happens without a storage (true); false when the
    // file could not be written.
    bool saveIdentHeader() const;
    // listenerType 0: the file listener, 1: the TCP listener, otherwise null.
    ListenerConfig* getListenerConfig();
    const ListenerConfig* getListenerConfig() const;

    std::shared_ptr<IConfigStorage> storage;

    TenderNames tenders;
    std::string sumStr;
    std::string footer;
    std::string header;
    std::string identHeader;
    std::int16_t outWidth = 0;
    std::int16_t sumOutWidth = 0;
    std::string lang;
    VatRates vatRates{};

    bool debug = false;
    bool accessControl = false;
    bool deleteControl = false;
    bool timeSynch = false;
    bool billCopy = false;
    bool billDelete = false;
    bool billRelease = false;
    bool saveToJournal = false;
    bool deleteInfo = false;
    bool folder = false;
    bool showErrors = false;
    bool useFileLog = false;
    bool useDeas = false;
    bool useSkuba = false;
    bool useMsg = false;
    bool current = false;
    bool calcSum = false;
    bool storeXml = false;
    bool storeSales = false;
    bool testMode = false;
    int appDelay = 0;  // milliseconds
    int appPriority = 0;

    int listenerType = 0;  // LISTENER/type
    UserAccounts userAccounts;
    PathsConfig pathsConfig;

    int responseTimeout = 0;  // milliseconds
    bool exception = false;
    bool offlineMessage = false;
    bool test = false;
    std::string password;  // certificate password, plain in memory
    std::string serverPath;
    std::string serverTestPath;

    TcpListenerConfig tcpListenerConfig;
    TimerListenerConfig timerListenerConfig;

    std::string idMessage;
    std::string idApp;
    bool use = false;  // MESSAGES/use: window-message link

    PrinterSeqConfig printerSeqConfig;
    EmailConfig emailConfig;
};

}  // namespace zelvo::config
