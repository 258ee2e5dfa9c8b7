#include "bridge/config/FileConfigStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "bridge/config/ConfigDefaults.h"
#include "bridge/core/Paths.h"
#include "platform/StagedFiles.h"

namespace zelvo {

namespace d = defaults;

namespace {

constexpr mode_t kConfigMode = 0600;  // holds the scrambled secrets and the users' digests

const char* const kTextBlocks[] = {"footer", "header", "identHeader"};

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

bool isPort(int value) { return value >= 1 && value <= 65535; }

std::optional<std::string> readWholeFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return content;
        }
    }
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
    const std::optional<std::string> content = reader_ ? reader_(path) : readWholeFile(path);
    problems_.clear();
    keptAside_.clear();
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

    loadGeneral(c);
    loadEkv7100(c);
    loadEet(c);
    loadUsers(c);
    loadPaths(c);
    loadPrinterSeq(c);
    loadListener(c);
    loadPeers(c);
    loadTimer(c);
    c.pathsConfig.inputPath = ini.getString(d::kPaths, "inputPath", inFolder(programFolder(), d::kBillFile));
    loadMessagesEmailVat(c);
    return content.has_value();
}

void FileConfigStorage::loadGeneral(Configuration& c) {
    const char* s = d::kGeneral;
    c.testMode = ini.getBool(s, "testMode", false);
    c.debug = ini.getBool(s, "debug", false);
    c.accessControl = ini.getBool(s, "accessControl", false);
    c.deleteControl = ini.getBool(s, "deleteControl", false);
    c.timeSynch = ini.getBool(s, "timeSynch", false);
    c.billCopy = ini.getBool(s, "billCopy", false);
    c.billDelete = ini.getBool(s, "billDelete", false);
    c.billRelease = ini.getBool(s, "billRelease", false);
    c.saveToJournal = ini.getBool(s, "saveToJournal", false);
    c.deleteInfo = ini.getBool(s, "deleteInfo", d::kDeleteInfo);
    c.folder = ini.getBool(s, "folder", false);
    c.showErrors = ini.getBool(s, "showErrors", d::kShowErrors);
    c.useFileLog = ini.getBool(s, "useFileLog", false);
    c.useDeas = ini.getBool(s, "useDeas", false);
    c.useSkuba = ini.getBool(s, "useSkuba", false);
    c.useMsg = ini.getBool(s, "useMsg", false);
    c.current = ini.getBool(s, "current", false);
    c.appDelay = ini.getInt(s, "appDelay", d::kAppDelay);
    c.appPriority = ini.getInt(s, "appPriority", d::kAppPriority);
    c.calcSum = ini.getBool(s, "calcSum", false);
    c.storeXml = ini.getBool(s, "storeXml", d::kStoreXml);
    c.storeSales = ini.getBool(s, "storeSales", d::kStoreSales);
    c.lang = ini.getString(s, "lang", d::kLang);
}

void FileConfigStorage::loadEkv7100(Configuration& c) {
    const char* s = d::kEkv7100;
    c.sumStr = ini.getString(s, "sumStr", d::kSumStr);
    c.footer = readTextBlock(textBlockPath("footer"), "");
    c.header = readTextBlock(textBlockPath("header"), "");
    c.identHeader = readTextBlock(textBlockPath("identHeader"), "");
    // Kept to 16 bits as stored; a width too narrow for the receipt headings takes the default.
    c.outWidth = static_cast<std::int16_t>(ini.getInt(s, "outWidth", d::kOutWidth));
    if (c.outWidth < d::kMinOutWidth) c.outWidth = d::kOutWidth;
    c.sumOutWidth = static_cast<std::int16_t>(ini.getInt(s, "sumOutWidth", d::kSumOutWidth));
    const TenderNames tenderDefaults = d::tenderNames();
    for (std::size_t i = 0; i < c.tenders.size(); ++i) {
        c.tenders[i] = ini.getString(s, tenderKey(i), tenderDefaults[i]);
    }
}

void FileConfigStorage::loadEet(Configuration& c) {
    const char* s = d::kEet;
    c.responseTimeout = ini.getInt(s, "responseTimeout", d::kResponseTimeout);
    c.exception = ini.getBool(s, "exception", d::kException);
    c.offlineMessage = ini.getBool(s, "offlineMessage", d::kOfflineMessage);
    c.test = ini.getBool(s, "test", d::kTest);
    c.password = unscrambleValue(ini.getString(s, "password", d::kStoredCertPassword));
    c.serverPath = ini.getString(s, "serverPath", d::kServerPath);
    c.serverTestPath = ini.getString(s, "serverTestPath", d::kServerTestPath);
}

void FileConfigStorage::loadUsers(Configuration& c) {
    for (int i = 0; i < static_cast<int>(c.userAccounts.size()); ++i) {
        const std::string s = userSection(i);
        const bool right = d::kUserRights[i];
        UserAccount& user = c.userAccounts[i];
        user.name = ini.getString(s, "name", d::kUserNames[i]);
        user.pass = ini.getString(s, "pass", d::kUserDigests[i]);
        user.ekasa = ini.getBool(s, "ekasa", right);
        user.email = ini.getBool(s, "email", right);
        user.users = ini.getBool(s, "users", right);
        user.expert = ini.getBool(s, "expert", right);
        user.round = ini.getBool(s, "round", right);
        user.listener = ini.getBool(s, "listener", right);
        user.dph = ini.getBool(s, "dph", right);
        user.connection = ini.getBool(s, "connection", right);
        user.kv7100 = ini.getBool(s, "kv7100", right);
    }
}

void FileConfigStorage::loadPaths(Configuration& c) {
    c.pathsConfig.infoPath = ini.getString(d::kPaths, "infoPath", programFolder());
    c.pathsConfig.outPath = ini.getString(d::kPaths, "outPath", inFolder(programFolder(), d::kJournalFile));
    // Never read back: the debug and error files always live beside the program.
    c.pathsConfig.debugPath = programFolder();
    c.pathsConfig.errPath = programFolder();
}

void FileConfigStorage::loadPrinterSeq(Configuration& c) {
    const char* s = d::kPrinterSeq;
    PrinterSeqConfig& seq = c.printerSeqConfig;
    seq.drawer = ini.getString(s, "drawer", d::kDrawer);
    seq.init = ini.getString(s, "init", d::kInit);
    seq.highFont = ini.getString(s, "highFont", d::kHighFont);
    seq.normalFont = ini.getString(s, "normalFont", d::kNormalFont);
    seq.boldFont = ini.getString(s, "boldFont", d::kBoldFont);
}

void FileConfigStorage::loadListener(Configuration& c) {
    const char* s = d::kListener;
    TcpListenerConfig& tcp = c.tcpListenerConfig;
    c.listenerType = ini.getInt(s, "type", d::kListenerType);
    checkWhole(s, "type", 0, 1, "0 (bill file) or 1 (TCP)");
    checkWhole(s, "tcpPort", 1, 65535);
    checkWhole(s, "tcpDisconnectTime", 0, 86400, "0 (never) or seconds up to 86400");
    checkWhole(s, "tcpReadTimeout", 1, 600000, "milliseconds from 1 to 600000");
    checkWhole(s, "interval", 0, 60000, "milliseconds up to 60000");
    tcp.address = d::kLoadedTcpAddress;
    tcp.tcpPort = ini.getInt(s, "tcpPort", d::kTcpPort);
    if (!isPort(tcp.tcpPort)) tcp.tcpPort = d::kTcpPort;
    tcp.tcpFiltering = ini.getBool(s, "tcpFiltering", d::kTcpFiltering);
    tcp.tcpDisconnectTime = ini.getInt(s, "tcpDisconnectTime", d::kTcpDisconnectTime);
    tcp.tcpReadTimeout = ini.getInt(s, "tcpReadTimeout", d::kTcpReadTimeout);
    tcp.tcpWelcomeMsg = ini.getBool(s, "tcpWelcomeMsg", d::kTcpWelcomeMsg);
}

void FileConfigStorage::loadPeers(Configuration& c) {
    // Replaces the list, so a second load does not keep peers the file no longer names.
    TcpListenerConfig& tcp = c.tcpListenerConfig;
    tcp.peers().clear();
    // The list ends at the first missing or empty address.
    for (int n = 0;; ++n) {
        const std::string address = ini.getString(d::kTcpPeers, "Address" + std::to_string(n), "");
        if (address.empty()) break;
        tcp.addPeer(address, ini.getBool(d::kTcpPeers, "Allowed" + std::to_string(n), d::kPeerAllowed));
    }
}

void FileConfigStorage::loadTimer(Configuration& c) {
    c.timerListenerConfig.interval = ini.getInt(d::kListener, "interval", d::kInterval);
    c.timerListenerConfig.prefix = ini.getString(d::kListener, "prefix", "");
}

void FileConfigStorage::loadMessagesEmailVat(Configuration& c) {
    c.use = ini.getBool(d::kMessages, "use", d::kUse);
    c.idMessage = ini.getString(d::kMessages, "idMessage", d::kIdMessage);
    c.idApp = ini.getString(d::kMessages, "idApp", d::kIdApp);

    EmailConfig& mail = c.emailConfig;
    mail.host = ini.getString(d::kEmail, "host", "");
    mail.port = ini.getInt(d::kEmail, "port", d::kEmailPort);
    if (!isPort(mail.port)) mail.port = d::kEmailPort;
    mail.user = ini.getString(d::kEmail, "user", "");
    mail.pass = unscrambleValue(ini.getString(d::kEmail, "pass", ""));
    mail.timeout = ini.getInt(d::kEmail, "timeout", d::kEmailTimeout);

    checkWhole(d::kEmail, "port", 1, 65535);
    for (std::size_t i = 0; i < c.vatRates.size(); ++i) {
        checkWhole(d::kConfig, vatKey(i), 0, d::kMaxVatRate, "a percentage from 0 to 80");
        const std::uint16_t rate = ini.getUnsignedShort(d::kConfig, vatKey(i), d::kVatRates[i]);
        c.vatRates[i] = rate > d::kMaxVatRate ? d::kMaxVatRate : rate;
    }
}

void FileConfigStorage::checkWhole(const char* section, const std::string& key, long min, long max,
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
    if (!config.stage(path, ini.text(), kConfigMode, sync, follow)) return false;
    const std::string* texts[] = {&c.footer, &c.header, &c.identHeader};
    StagedFiles blocks[std::size(kTextBlocks)];
    bool staged[std::size(kTextBlocks)];
    for (std::size_t i = 0; i < std::size(kTextBlocks); ++i) {
        staged[i] =
            blocks[i].stage(textBlockPath(kTextBlocks[i]), *texts[i], {}, sync, follow);  // keeps the mode
    }
    if (config.commit() != 1) return false;
    restore.done = true;

    // A block that cannot be written keeps its old file, and the member its value in memory.
    bool all = true;
    for (std::size_t i = 0; i < std::size(kTextBlocks); ++i)
        all = staged[i] && blocks[i].commit() == 1 && all;
    return all;
}

bool FileConfigStorage::saveTextBlock(const std::string& key, const std::string& text) {
    if (std::find(std::begin(kTextBlocks), std::end(kTextBlocks), key) == std::end(kTextBlocks)) return false;
    StagedFiles block;
    return block.stage(textBlockPath(key), text, {}, StagedFiles::Sync::toDisk,
                       StagedFiles::Links::followOwn) &&
           block.commit() == 1;
}

void FileConfigStorage::fillIni(const Configuration& c) {
    saveGeneral(c);
    savePrinterSeq(c);
    saveEet(c);
    saveEkv7100(c);
    saveUsers(c);
    savePaths(c);
    saveListener(c);
    savePeers(c);
    saveTimer(c);
    ini.setString(d::kPaths, "inputPath", c.pathsConfig.inputPath);
    saveMessagesEmailVat(c);
}

void FileConfigStorage::saveGeneral(const Configuration& c) {
    const char* s = d::kGeneral;
    ini.setBool(s, "testMode", c.testMode);
    ini.setBool(s, "debug", c.debug);
    ini.setBool(s, "accessControl", c.accessControl);
    ini.setBool(s, "deleteControl", c.deleteControl);
    ini.setBool(s, "timeSynch", c.timeSynch);
    ini.setBool(s, "billCopy", c.billCopy);
    ini.setBool(s, "billDelete", c.billDelete);
    ini.setBool(s, "billRelease", c.billRelease);
    ini.setBool(s, "saveToJournal", c.saveToJournal);
    ini.setBool(s, "deleteInfo", c.deleteInfo);
    ini.setBool(s, "folder", c.folder);
    ini.setBool(s, "showErrors", c.showErrors);
    ini.setBool(s, "useFileLog", c.useFileLog);
    ini.setBool(s, "useDeas", c.useDeas);
    ini.setBool(s, "useSkuba", c.useSkuba);
    ini.setBool(s, "useMsg", c.useMsg);
    ini.setBool(s, "current", c.current);
    ini.setBool(s, "calcSum", c.calcSum);
    ini.setBool(s, "storeXml", c.storeXml);
    ini.setBool(s, "storeSales", c.storeSales);
    ini.setInt(s, "appDelay", c.appDelay);
    ini.setInt(s, "appPriority", c.appPriority);
    ini.setString(s, "lang", c.lang);
}

void FileConfigStorage::savePrinterSeq(const Configuration& c) {
    const char* s = d::kPrinterSeq;
    const PrinterSeqConfig& seq = c.printerSeqConfig;
    ini.setString(s, "drawer", seq.drawer);
    ini.setString(s, "init", seq.init);
    ini.setString(s, "highFont", seq.highFont);
    ini.setString(s, "normalFont", seq.normalFont);
    ini.setString(s, "boldFont", seq.boldFont);
}

void FileConfigStorage::saveEet(const Configuration& c) {
    // serverPath and serverTestPath are not written: the lines load found stay as they were.
    const char* s = d::kEet;
    ini.setInt(s, "responseTimeout", c.responseTimeout);
    ini.setBool(s, "exception", c.exception);
    ini.setBool(s, "offlineMessage", c.offlineMessage);
    ini.setBool(s, "test", c.test);
    ini.setString(s, "password", scramble(c.password));
}

void FileConfigStorage::saveEkv7100(const Configuration& c) {
    // header, footer and identHeader go to their own files, written with config.ini.
    const char* s = d::kEkv7100;
    ini.setString(s, "sumStr", c.sumStr);
    ini.setInt(s, "outWidth", c.outWidth);
    ini.setInt(s, "sumOutWidth", c.sumOutWidth);
    for (std::size_t i = 0; i < c.tenders.size(); ++i) ini.setString(s, tenderKey(i), c.tenders[i]);
}

void FileConfigStorage::saveUsers(const Configuration& c) {
    for (int i = 0; i < static_cast<int>(c.userAccounts.size()); ++i) {
        const std::string s = userSection(i);
        const UserAccount& user = c.userAccounts[i];
        ini.setString(s, "name", user.name);
        ini.setString(s, "pass", user.pass);
        ini.setBool(s, "ekasa", user.ekasa);
        ini.setBool(s, "email", user.email);
        ini.setBool(s, "users", user.users);
        ini.setBool(s, "expert", user.expert);
        ini.setBool(s, "round", user.round);
        ini.setBool(s, "listener", user.listener);
        ini.setBool(s, "dph", user.dph);
        ini.setBool(s, "connection", user.connection);
        ini.setBool(s, "kv7100", user.kv7100);
    }
}

void FileConfigStorage::savePaths(const Configuration& c) {
    const PathsConfig& paths = c.pathsConfig;
    ini.setString(d::kPaths, "infoPath", paths.infoPath);
    ini.setString(d::kPaths, "outPath", paths.outPath);
    ini.setString(d::kPaths, "debugPath", paths.debugPath);
    ini.setString(d::kPaths, "errPath", paths.errPath);
}

void FileConfigStorage::saveListener(const Configuration& c) {
    const char* s = d::kListener;
    const TcpListenerConfig& tcp = c.tcpListenerConfig;
    ini.setInt(s, "type", c.listenerType);
    ini.setInt(s, "tcpPort", tcp.tcpPort);
    ini.setBool(s, "tcpFiltering", tcp.tcpFiltering);
    ini.setInt(s, "tcpDisconnectTime", tcp.tcpDisconnectTime);
    ini.setInt(s, "tcpReadTimeout", tcp.tcpReadTimeout);
    ini.setBool(s, "tcpWelcomeMsg", tcp.tcpWelcomeMsg);
}

void FileConfigStorage::savePeers(const Configuration& c) {
    // Rebuilt whole and numbered densely in address order.
    ini.eraseSection(d::kTcpPeers);
    int n = 0;
    for (const auto& [address, allowed] : c.tcpListenerConfig.getPeers()) {
        if (isBlankAddress(address)) continue;  // would end the list for every peer after it
        ini.setString(d::kTcpPeers, "Address" + std::to_string(n), address);
        ini.setBool(d::kTcpPeers, "Allowed" + std::to_string(n), allowed);
        ++n;
    }
}

void FileConfigStorage::saveTimer(const Configuration& c) {
    ini.setInt(d::kListener, "interval", c.timerListenerConfig.interval);
    ini.setString(d::kListener, "prefix", c.timerListenerConfig.prefix);
}

void FileConfigStorage::saveMessagesEmailVat(const Configuration& c) {
    ini.setBool(d::kMessages, "use", c.use);
    ini.setString(d::kMessages, "idMessage", c.idMessage);
    ini.setString(d::kMessages, "idApp", c.idApp);

    const EmailConfig& mail = c.emailConfig;
    ini.setString(d::kEmail, "host", mail.host);
    ini.setInt(d::kEmail, "port", mail.port);
    ini.setString(d::kEmail, "user", mail.user);
    ini.setString(d::kEmail, "pass", scramble(mail.pass));
    ini.setInt(d::kEmail, "timeout", mail.timeout);

    for (std::size_t i = 0; i < c.vatRates.size(); ++i) {
        ini.setUnsignedShort(d::kConfig, vatKey(i), c.vatRates[i]);
    }
}

}  // namespace zelvo
