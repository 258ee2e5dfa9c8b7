#include "bridge/config/FileConfigStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <type_traits>
#include <utility>

#include "bridge/config/ConfigDefaults.h"
#include "bridge/core/NearestKey.h"
#include "bridge/core/Paths.h"
#include "platform/SettingsFile.h"
#include "platform/StagedFiles.h"

using platform::StagedFiles;

using zelvo::core::exeDirectory;
using zelvo::core::MyIni;

namespace zelvo::config {

namespace d = defaults;

namespace {

constexpr mode_t kConfigMode = 0600;  // holds the scrambled secrets and the users' digests

// Settings kept in files of their own beside the program, each under its key's name.
const struct TextBlock {
    const char* name;
    std::string Configuration::*text;
} kTextBlocks[] = {
    {"footer", &Configuration::footer},
    {"header", &Configuration::header},
    {"identHeader", &Configuration::identHeader},
};

std::string userSection(int index) { return d::kUserPrefix + std::to_string(index); }
std::string tenderKey(std::size_t index) { return "tender" + std::to_string(index); }
std::string vatKey(std::size_t index) { return "DPH" + std::to_string(index + 1); }

// The whole content of a text-block file, or the default when it is missing or empty.
std::string readTextBlock(const std::string& file, const std::string& defaultText) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return defaultText;
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = std::move(content).str();
    return text.empty() ? defaultText : text;
}

// Without a program folder the names stay relative rather than landing in the root folder.
std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Anything but "no such file" means config.ini may be there and must not be replaced.
bool mayExist(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// A line outside INI text: neither blank, a comment, a [section] nor key=value inside a section.
bool notIni(const std::string& content) {
    std::istringstream in(content);
    std::string line;
    bool inSection = false;
    bool firstLine = true;
    while (std::getline(in, line)) {
        // A UTF-8 byte-order mark before the first section is the editor's.
        if (firstLine && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        firstLine = false;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const char c = line[first];
        if (c == ';' || c == '#') continue;
        if (c == '[') {
            if (line.find(']', first) == std::string::npos) return true;
            inSection = true;
            continue;
        }
        if (!inSection || line.find('=') == std::string::npos) return true;
    }
    return false;
}

// Only white space would read back as an empty address, which ends the peer list.
bool isBlankAddress(const std::string& address) {
    return address.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

// ---- the keys of config.ini ----

// What load does with a number outside the range of its key.
enum class Outside {
    kept,             // reported as a problem; the setting holds the number as read
    defaulted,        // reported, and the setting takes its default
    capped,           // reported, and the setting takes the nearest bound
    quietlyDefaulted  // the setting takes its default; not a problem
};

struct Range {
    long min;
    long max;
    Outside outside;
    const char* allowed = nullptr;  // how a problem names what is allowed; none: the bounds
};

constexpr Range kPort{1, 65535, Outside::defaulted};
constexpr Range kListenerType{0, 1, Outside::kept, "0 (bill file) or 1 (TCP)"};
constexpr Range kDisconnectTime{0, 86400, Outside::kept, "0 (never) or seconds up to 86400"};
constexpr Range kReadTimeout{1, 600000, Outside::kept, "milliseconds from 1 to 600000"};
constexpr Range kInterval{0, 60000, Outside::kept, "milliseconds up to 60000"};
// The receipt headings of the device need the narrowest width.
constexpr Range kReceiptWidth{d::kMinOutWidth, INT16_MAX, Outside::quietlyDefaulted};
constexpr Range kVatRate{0, d::kMaxVatRate, Outside::capped, "a percentage from 0 to 80"};

// Which way a text key goes.
enum class Way {
    both,
    loadOnly,  // never written: the line load found stays as it was
    saveOnly,  // never read back: load gives the default
};

// One key bound to the setting it holds; the setting is const while saving.
template <class V>
struct Key {
    std::string section;
    std::string key;
    V& value;
};

template <class B>
struct Flag : Key<B> {
    bool byDefault;
};

// Read within 32 bits and kept to the setting's type; std::uint16_t reads as an unsigned short.
template <class T>
struct Number : Key<T> {
    std::remove_const_t<T> byDefault;
    const Range* range;
};

template <class S>
struct Text : Key<S> {
    std::string byDefault;
    Way way;
};

// Plain in memory, scrambled in config.ini.
template <class S>
struct Secret : Key<S> {
    const char* storedDefault;
};

template <class B>
Flag<B> flag(std::string section, std::string key, B& value, bool byDefault) {
    return {{std::move(section), std::move(key), value}, byDefault};
}

template <class T>
Number<T> number(std::string section, std::string key, T& value, std::remove_const_t<T> byDefault,
                 const Range* range = nullptr) {
    return {{std::move(section), std::move(key), value}, byDefault, range};
}

template <class S>
Text<S> text(std::string section, std::string key, S& value, std::string byDefault, Way way = Way::both) {
    return {{std::move(section), std::move(key), value}, std::move(byDefault), way};
}

template <class S>
Secret<S> secret(std::string section, std::string key, S& value, const char* storedDefault) {
    return {{std::move(section), std::move(key), value}, storedDefault};
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Every key of config.ini but the peer list, each with its default and range: load walks them with
// the settings to fill (in this order its problems are reported), save with the settings to write.
template <class Config, class Visit>
void eachKey(Config& c, const std::string& folder, Visit&& visit) {
    const char* s = d::kGeneral;
    visit(flag(s, "testMode", c.testMode, false));
    visit(flag(s, "debug", c.debug, false));
    visit(flag(s, "accessControl", c.accessControl, false));
    visit(flag(s, "deleteControl", c.deleteControl, false));
    visit(flag(s, "timeSynch", c.timeSynch, false));
    visit(flag(s, "billCopy", c.billCopy, false));
    visit(flag(s, "billDelete", c.billDelete, false));
    visit(flag(s, "billRelease", c.billRelease, false));
    visit(flag(s, "saveToJournal", c.saveToJournal, false));
    visit(flag(s, "deleteInfo", c.deleteInfo, d::kDeleteInfo));
    visit(flag(s, "folder", c.folder, false));
    visit(flag(s, "showErrors", c.showErrors, d::kShowErrors));
    visit(flag(s, "useFileLog", c.useFileLog, false));
    visit(flag(s, "useDeas", c.useDeas, false));
    visit(flag(s, "useSkuba", c.useSkuba, false));
    visit(flag(s, "useMsg", c.useMsg, false));
    visit(flag(s, "current", c.current, false));
    visit(number(s, "appDelay", c.appDelay, d::kAppDelay));
    visit(number(s, "appPriority", c.appPriority, d::kAppPriority));
    visit(flag(s, "calcSum", c.calcSum, false));
    visit(flag(s, "storeXml", c.storeXml, d::kStoreXml));
    visit(flag(s, "storeSales", c.storeSales, d::kStoreSales));
    visit(text(s, "lang", c.lang, d::kLang));

    s = d::kEkv7100;
    visit(text(s, "sumStr", c.sumStr, d::kSumStr));
    visit(number(s, "outWidth", c.outWidth, d::kOutWidth, &kReceiptWidth));
    visit(number(s, "sumOutWidth", c.sumOutWidth, d::kSumOutWidth));
    const TenderNames tenderDefaults = d::tenderNames();
    for (std::size_t i = 0; i < c.tenders.size(); ++i) {
        visit(text(s, tenderKey(i), c.tenders[i], tenderDefaults[i]));
    }

    s = d::kEet;
    visit(number(s, "responseTimeout", c.responseTimeout, d::kResponseTimeout));
    visit(flag(s, "exception", c.exception, d::kException));
    visit(flag(s, "offlineMessage", c.offlineMessage, d::kOfflineMessage));
    visit(flag(s, "test", c.test, d::kTest));
    visit(secret(s, "password", c.password, d::kStoredCertPassword));
    visit(text(s, "serverPath", c.serverPath, d::kServerPath, Way::loadOnly));
    visit(text(s, "serverTestPath", c.serverTestPath, d::kServerTestPath, Way::loadOnly));

    for (std::size_t i = 0; i < c.userAccounts.size(); ++i) {
        const std::string user = userSection(static_cast<int>(i));
        const bool right = d::kUserRights[i];
        auto& account = c.userAccounts[i];
        visit(text(user, "name", account.name, d::kUserNames[i]));
        visit(text(user, "pass", account.pass, d::kUserDigests[i]));
        visit(flag(user, "ekasa", account.ekasa, right));
        visit(flag(user, "email", account.email, right));
        visit(flag(user, "users", account.users, right));
        visit(flag(user, "expert", account.expert, right));
        visit(flag(user, "round", account.round, right));
        visit(flag(user, "listener", account.listener, right));
        visit(flag(user, "dph", account.dph, right));
        visit(flag(user, "connection", account.connection, right));
        visit(flag(user, "kv7100", account.kv7100, right));
    }

    s = d::kPaths;
    auto& paths = c.pathsConfig;
    visit(text(s, "infoPath", paths.infoPath, folder));
    visit(text(s, "outPath", paths.outPath, inFolder(folder, d::kJournalFile)));
    // The debug and error files always live beside the program.
    visit(text(s, "debugPath", paths.debugPath, folder, Way::saveOnly));
    visit(text(s, "errPath", paths.errPath, folder, Way::saveOnly));
    visit(text(s, "inputPath", paths.inputPath, inFolder(folder, d::kBillFile)));

    s = d::kPrinterSeq;
    auto& seq = c.printerSeqConfig;
    visit(text(s, "drawer", seq.drawer, d::kDrawer));
    visit(text(s, "init", seq.init, d::kInit));
    visit(text(s, "highFont", seq.highFont, d::kHighFont));
    visit(text(s, "normalFont", seq.normalFont, d::kNormalFont));
    visit(text(s, "boldFont", seq.boldFont, d::kBoldFont));

    s = d::kListener;
    auto& tcp = c.tcpListenerConfig;
    visit(number(s, "type", c.listenerType, d::kListenerType, &kListenerType));
    visit(number(s, "tcpPort", tcp.tcpPort, d::kTcpPort, &kPort));
    visit(flag(s, "tcpFiltering", tcp.tcpFiltering, d::kTcpFiltering));
    visit(number(s, "tcpDisconnectTime", tcp.tcpDisconnectTime, d::kTcpDisconnectTime, &kDisconnectTime));
    visit(number(s, "tcpReadTimeout", tcp.tcpReadTimeout, d::kTcpReadTimeout, &kReadTimeout));
    visit(flag(s, "tcpWelcomeMsg", tcp.tcpWelcomeMsg, d::kTcpWelcomeMsg));
    visit(number(s, "interval", c.timerListenerConfig.interval, d::kInterval, &kInterval));
    visit(text(s, "prefix", c.timerListenerConfig.prefix, ""));

    s = d::kMessages;
    visit(flag(s, "use", c.use, d::kUse));
    visit(text(s, "idMessage", c.idMessage, d::kIdMessage));
    visit(text(s, "idApp", c.idApp, d::kIdApp));

    s = d::kEmail;
    auto& mail = c.emailConfig;
    visit(text(s, "host", mail.host, ""));
    visit(number(s, "port", mail.port, d::kEmailPort, &kPort));
    visit(text(s, "user", mail.user, ""));
    visit(secret(s, "pass", mail.pass, ""));
    visit(number(s, "timeout", mail.timeout, d::kEmailTimeout));

    for (std::size_t i = 0; i < c.vatRates.size(); ++i) {
        visit(number(d::kConfig, vatKey(i), c.vatRates[i], d::kVatRates[i], &kVatRate));
    }
}

void loadPeers(const MyIni& ini, TcpListenerConfig& tcp) {
    // Replaces the list, so a second load does not keep peers the file no longer names.
    tcp.peers().clear();
    // The list ends at the first missing or empty address.
    for (int n = 0;; ++n) {
        const std::string address = ini.getString(d::kTcpPeers, "Address" + std::to_string(n), "");
        if (address.empty()) break;
        tcp.addPeer(address, ini.getBool(d::kTcpPeers, "Allowed" + std::to_string(n), d::kPeerAllowed));
    }
}

void savePeers(MyIni& ini, const TcpListenerConfig& tcp) {
    // Rebuilt whole and numbered densely in address order.
    ini.eraseSection(d::kTcpPeers);
    int n = 0;
    for (const auto& [address, allowed] : tcp.getPeers()) {
        if (isBlankAddress(address)) continue;  // would end the list for every peer after it
        ini.setString(d::kTcpPeers, "Address" + std::to_string(n), address);
        ini.setBool(d::kTcpPeers, "Allowed" + std::to_string(n), allowed);
        ++n;
    }
}

// A peer key: Address or Allowed followed by the peer's number.
bool isPeerKey(const std::string& key) {
    for (const char* name : {"Address", "Allowed"}) {
        const std::string prefix = name;
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
            key.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

FileConfigStorage::FileConfigStorage(std::string path) : path(std::move(path)) {}

FileConfigStorage::FileConfigStorage(std::string path, std::string programFolder)
    : path(std::move(path)), programFolder_(std::move(programFolder)) {}

std::string FileConfigStorage::programFolder() const {
    return programFolder_ ? *programFolder_ : exeDirectory();
}

std::string FileConfigStorage::textBlockPath(const std::string& key) const {
    return inFolder(programFolder(), key);
}

std::string FileConfigStorage::scramble(const std::string& plain) const {
    return filler_ ? scrambleValue(plain, filler_) : scrambleValue(plain);
}

// ---- load ----

bool FileConfigStorage::load(Configuration& c) {
    problems_.clear();
    unknownKeys_.clear();
    keptAside_.clear();
    refusal_.clear();
    std::optional<std::string> content;
    if (reader_) {
        content = reader_(path);
    } else {
        // Only the user's own file: one another user could write must not decide the bridge's users,
        // peers and paths. It is neither read nor ever replaced.
        platform::SettingsFileRead file = platform::readOwnSettingsFile(path);
        if (file.result == platform::SettingsFileRead::Result::read) content = std::move(file.content);
        if (file.result == platform::SettingsFileRead::Result::refused) refusal_ = file.refusal;
    }
    if (content) {
        // Kept before anything can rewrite it: the user's file, whatever it holds, is never lost.
        bool notKept = false;
        if (notIni(*content)) {
            keepAside(*content);
            notKept = keptAside_.empty();
        }
        std::istringstream in{*content};
        ini.parse(in);
        // Not kept aside: then it is never replaced either.
        unreadable_ = notKept;
    } else {
        unreadable_ = mayExist(path);
    }

    eachKey(c, programFolder(),
            Overloaded{
                [&](const Flag<bool>& k) { k.value = ini.getBool(k.section, k.key, k.byDefault); },
                [&]<class T>(const Number<T>& k) {
                    T value;
                    if constexpr (std::is_same_v<T, std::uint16_t>) {
                        value = ini.getUShort(k.section, k.key, k.byDefault);
                    } else {
                        value = static_cast<T>(ini.getInt(k.section, k.key, k.byDefault));
                    }
                    if (const Range* range = k.range) {
                        if (range->outside != Outside::quietlyDefaulted) {
                            checkWhole(k.section, k.key, range->min, range->max,
                                       range->allowed ? range->allowed : "");
                        }
                        if (value < range->min || value > range->max) {
                            if (range->outside == Outside::capped) {
                                value = static_cast<T>(value < range->min ? range->min : range->max);
                            } else if (range->outside != Outside::kept) {
                                value = k.byDefault;
                            }
                        }
                    }
                    k.value = value;
                },
                [&](const Text<std::string>& k) {
                    k.value =
                        k.way == Way::saveOnly ? k.byDefault : ini.getString(k.section, k.key, k.byDefault);
                },
                [&](const Secret<std::string>& k) {
                    k.value = unscrambleValue(ini.getString(k.section, k.key, k.storedDefault));
                },
            });
    for (const TextBlock& block : kTextBlocks) c.*block.text = readTextBlock(textBlockPath(block.name), "");
    c.tcpListenerConfig.address = d::kLoadedTcpAddress;
    loadPeers(ini, c.tcpListenerConfig);
    findUnknownKeys(c);
    loadedFromFile_ = content.has_value();
    loaded_ = fingerprint(c);
    return content.has_value();
}

void FileConfigStorage::findUnknownKeys(Configuration& c) {
    // The keys of each section this bridge reads or writes.
    std::map<std::string, std::vector<std::string>> known;
    eachKey(c, programFolder(), [&](const auto& k) { known[k.section].push_back(k.key); });
    known[d::kTcpPeers];
    for (const auto& [section, keys] : ini.sections()) {
        const auto names = known.find(section);
        if (names == known.end()) continue;  // a section of its own: none of the bridge's business
        for (const auto& entry : keys) {
            const std::string& key = entry.first;
            if (section == d::kTcpPeers
                    ? isPeerKey(key)
                    : std::find(names->second.begin(), names->second.end(), key) != names->second.end()) {
                continue;
            }
            std::vector<std::string> candidates = names->second;
            if (section == d::kTcpPeers) {
                // The peer keys carry the peer's number: compared with the key's own number.
                const auto digits = key.find_last_not_of("0123456789");
                const std::string number = digits + 1 < key.size() ? key.substr(digits + 1) : "0";
                candidates = {"Address" + number, "Allowed" + number};
            }
            const std::string nearest = core::nearestKey(key, candidates);
            unknownKeys_.push_back({section, key, entry.second, nearest});
        }
    }
}

std::string FileConfigStorage::unknownKeysText() const {
    std::string text;
    for (const Problem& p : unknownKeys_) {
        if (!text.empty()) text += "; ";
        text += "config.ini [" + p.section + "] " + p.key + "=" + p.value +
                " is not a key the bridge knows and has no effect (the nearest is " + p.allowed + ")";
    }
    return text;
}

std::string FileConfigStorage::fingerprint(const Configuration& c) const {
    // Every value a save writes, in clear (a scrambled secret differs at every save) and with its key,
    // so that equal prints mean a save would store the same settings.
    std::string print;
    const auto add = [&print](const std::string& section, const std::string& key, const std::string& value) {
        print += section;
        print += '\0';
        print += key;
        print += '\0';
        print += std::to_string(value.size());
        print += ':';
        print += value;
    };
    eachKey(c, programFolder(),
            Overloaded{
                [&](const Flag<const bool>& k) { add(k.section, k.key, k.value ? "1" : "0"); },
                [&]<class T>(const Number<T>& k) { add(k.section, k.key, std::to_string(k.value)); },
                [&](const Text<const std::string>& k) { add(k.section, k.key, k.value); },
                [&](const Secret<const std::string>& k) { add(k.section, k.key, k.value); },
            });
    for (const auto& [address, allowed] : c.tcpListenerConfig.getPeers()) {
        add(d::kTcpPeers, address, allowed ? "1" : "0");
    }
    for (const TextBlock& block : kTextBlocks) add("", block.name, c.*block.text);
    return print;
}

bool FileConfigStorage::saveChanges(const Configuration& c) {
    if (loadedFromFile_ && fingerprint(c) == loaded_) return true;
    return save(c);
}

void FileConfigStorage::checkWhole(const std::string& section, const std::string& key, long min, long max,
                                   const std::string& allowed) {
    const auto found = ini.sections().find(section);
    if (found == ini.sections().end()) return;
    const auto entry = found->second.find(key);
    if (entry == found->second.end()) return;
    const std::string& raw = entry->second;
    const auto from = raw.find_first_not_of(" \t\r");
    const auto to = raw.find_last_not_of(" \t\r");
    long value = 0;
    bool whole = false;
    if (from != std::string::npos) {
        const char* end = raw.data() + to + 1;
        const auto [stop, error] = std::from_chars(raw.data() + from, end, value);
        whole = error == std::errc() && stop == end;
    }
    if (whole && value >= min && value <= max) return;
    problems_.push_back({section, key, raw,
                         allowed.empty()
                             ? "a whole number from " + std::to_string(min) + " to " + std::to_string(max)
                             : allowed});
}

std::string FileConfigStorage::problemsText() const {
    std::string text;
    for (const Problem& p : problems_) {
        if (!text.empty()) text += "; ";
        text +=
            "config.ini [" + p.section + "] " + p.key + "=" + p.value + " is not allowed (" + p.allowed + ")";
    }
    return text;
}

void FileConfigStorage::keepAside(const std::string& content) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    char stamp[32] = {};
    if (localtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string aside = path + ".bad-" + stamp;
    // A new file of its own: an earlier copy of the same second is not overwritten.
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kConfigMode);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool whole = written == content.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (whole) keptAside_ = aside;
}

// ---- save ----

bool FileConfigStorage::save(const Configuration& c) {
    // A file that could not be read may hold users and settings the defaults would overwrite.
    if (unreadable_) return false;

    // Until config.ini has taken the new content, the model keeps what the file holds.
    struct Restore {
        MyIni& ini;
        MyIni::Sections held;
        bool done = false;
        ~Restore() {
            if (!done) ini.replace(std::move(held));
        }
    } restore{ini, ini.sections()};
    fillIni(c);

    // config.ini first: a folder that refuses it keeps its text blocks untouched.
    StagedFiles config;
    // config.ini and the text blocks may be the user's own links to files kept elsewhere.
    constexpr auto follow = StagedFiles::Links::followOwn;
    constexpr auto sync = StagedFiles::Sync::toDisk;
    // An existing file keeps its mode; a new one is private (kConfigMode, the staging's own default).
    static_assert(kConfigMode == 0600);
    if (!config.stage(path, ini.text(), {}, sync, follow)) return false;
    StagedFiles blocks[std::size(kTextBlocks)];
    bool staged[std::size(kTextBlocks)];
    for (std::size_t i = 0; i < std::size(kTextBlocks); ++i) {
        const TextBlock& block = kTextBlocks[i];
        staged[i] =
            blocks[i].stage(textBlockPath(block.name), c.*block.text, {}, sync, follow);  // keeps the mode
    }
    if (config.commit() != 1) return false;
    restore.done = true;
    loadedFromFile_ = true;
    loaded_ = fingerprint(c);

    // A block that cannot be written keeps its old file, and the member its value in memory.
    bool all = true;
    for (std::size_t i = 0; i < std::size(kTextBlocks); ++i)
        all = staged[i] && blocks[i].commit() == 1 && all;
    return all;
}

bool FileConfigStorage::saveTextBlock(const std::string& key, const std::string& text) {
    if (std::none_of(std::begin(kTextBlocks), std::end(kTextBlocks),
                     [&](const TextBlock& block) { return key == block.name; })) {
        return false;
    }
    StagedFiles block;
    return block.stage(textBlockPath(key), text, {}, StagedFiles::Sync::toDisk,
                       StagedFiles::Links::followOwn) &&
           block.commit() == 1;
}

void FileConfigStorage::fillIni(const Configuration& c) {
    // header, footer and identHeader go to their own files, written with config.ini.
    eachKey(
        c, programFolder(),
        Overloaded{
            [&](const Flag<const bool>& k) { ini.setBool(k.section, k.key, k.value); },
            [&]<class T>(const Number<T>& k) { ini.setInt(k.section, k.key, k.value); },
            [&](const Text<const std::string>& k) {
                if (k.way != Way::loadOnly) ini.setString(k.section, k.key, k.value);
            },
            [&](const Secret<const std::string>& k) { ini.setString(k.section, k.key, scramble(k.value)); },
        });
    savePeers(ini, c.tcpListenerConfig);
}

}  // namespace zelvo::config
