// The main form's file link to the bridge: command hand-over, answer files, status, document
// information, dumps and VAT rates.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/MessageBus.h"
#include "platform/OwnFiles.h"
#include "platform/StagedFiles.h"
#include "pos/core/PosPaths.h"
#include "pos/core/TSLM7100.h"

using platform::StagedFiles;

namespace pos::core {

namespace {

constexpr char ESC = 0x1B;
// The queries' command texts.
const std::string kStatusCommand = {ESC, 0x11, ESC, 'e'};
const std::string kDocumentCommand = {ESC, 'I', ESC, 'e'};
const std::string kVatRatesCommand = {ESC, '!', 'd'};  // no closing ESC "e", as the bridge expects
std::string statusDumpCommand(char letter) { return {ESC, '!', letter, ESC, 'e'}; }
// The first line of the bridge's status answer: no document in it.
constexpr std::int32_t kStatusAnswerCode = 9999;
// The status record's markers: the bridge answered ("F", "S", 0xAA), or not.
constexpr std::array<std::uint8_t, 3> kAnsweredMarkers = {0x46, 0x53, 0xAA};
constexpr std::array<std::uint8_t, 3> kSilentMarkers = {'X', 'X', 'X'};
// The bridge's code for a receipt whose outcome it cannot tell yet.
constexpr std::int32_t kOutcomeNotKnown = -1015;
// Spelt as the bridge writes them: another spelling is not the bridge's file.
constexpr std::string_view kInfoFile = "info.txt";
constexpr std::string_view kFmStsFile = "Fm_sts.bin";
constexpr int kDeleteTries = 50;
constexpr std::int32_t kDeletePause = 20;

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Read only as a regular file of this user, never through a link (swapped in after a look or not).
std::optional<std::string> readWhole(const std::string& path) {
    const int fd = platform::openOwnFile(path, O_RDONLY);
    if (fd < 0) return std::nullopt;
    std::string content;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

// What is at `path` when it is not a regular file of this user: "" when it is one (or nothing is there).
std::string foreignEntry(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) return {};
    std::string owner = std::to_string(info.st_uid);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        owner = found->pw_name;
    }
    const char* kind = S_ISLNK(info.st_mode)    ? "a symbolic link"
                       : !S_ISREG(info.st_mode) ? "not a regular file"
                                                : "a file";
    return std::string(kind) + " of user " + owner;
}

std::string cut(std::string text, std::size_t field) {
    if (text.size() > field - 1) text.resize(field - 1);
    return text;
}

// Fixed notation with two decimals after rounding to 10 significant digits.
std::string amountText(double value, char separator) {
    char rounded[64];
    std::snprintf(rounded, sizeof rounded, "%.9e", value);
    char text[64];
    if (std::fabs(value) >= 1e10) {
        std::snprintf(text, sizeof text, "%.9E", value);
    } else {
        std::snprintf(text, sizeof text, "%.2f", std::strtod(rounded, nullptr));
    }
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', separator);
    return out;
}

struct BitWarning {
    int bit;
    int text;
    int title;  // 0: the fixed title "KV7100"
    bool onlyWhenWarned;
};
constexpr BitWarning kBitWarnings[] = {{10, Msg::kDeviceStateToSolve, Msg::kTillStateTitle, false},
                                       {14, Msg::kDeviceWarns, Msg::kWarningTitle, false},
                                       {13, Msg::kDeviceFault, 0, true},
                                       {12, Msg::kFiscalPartNotReady, Msg::kWarningTitle, false},
                                       {7, Msg::kNoFiscalMemory, Msg::kDeviceErrorTitle, false},
                                       {6, Msg::kNoDisplay, Msg::kDeviceErrorTitle, false},
                                       {5, Msg::kNoPrinter, Msg::kDeviceErrorTitle, false}};

}  // namespace

BoxAnswer TSLM7100::show_box(const BoxRequest& box) { return boxes ? boxes->show(box) : box.defaultButton; }

void TSLM7100::delete_file(const std::string& path) {
    if (manager.mazanie == 1) {
        delete_until_gone(path);
    } else {
        ::unlink(path.c_str());
    }
}

bool TSLM7100::delete_until_gone(const std::string& path) {
    // A file that cannot go would hold the program for ever.
    for (int tries = 1;; ++tries) {
        ::unlink(path.c_str());
        if (!exists(path)) return true;
        if (tries == kDeleteTries) break;
        wait_ms(kDeletePause);
    }
    log_err("File not deleted: " + path);
    return false;
}

void TSLM7100::log_err(std::string_view text) {
    if (manager.err_file != 1) return;
    const auto now = clock();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    char head[128];
    std::snprintf(head, sizeof head, "> (%s %d:%02d:%02d,%03d Ver:%s %s) ", date, local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis), program_version.c_str(), "");
    const std::string line = head + std::string(text) + " \r\n";
    std::FILE* file = platform::openOwnStream(path_err, true);
    if (!file) {
        show_box({path_err, std::string(text), BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true});
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

namespace {
Waiter& waiterOr(Waiter* waiter) {
    static SteadyWaiter steady;
    return waiter ? *waiter : steady;
}
}  // namespace

void TSLM7100::wait_ms(std::int32_t ms) {
    if (ms <= 0) return;
    waiterOr(waiter).wait(std::chrono::milliseconds(ms));
}

bool TSLM7100::wait_until(std::int32_t ms, const std::function<bool()>& ready) {
    link_watch->watch(link_folder());
    return waiterOr(waiter).wait_until(std::chrono::milliseconds(std::max<std::int32_t>(ms, 0)),
                                       link_watch->wake(), ready);
}

bool TSLM7100::bridge_present() {
    try {
        const platform::MessageBus bus;
        return bus.findWindow(settings.rxw) != 0;
    } catch (const std::exception&) {
        return false;  // no usable bus: no bridge to be found
    }
}

std::string TSLM7100::link_folder() const {
    const std::string folder = folder_part(settings.kv_desk_path);
    return folder.empty() ? "./" : folder;
}

void TSLM7100::report_foreign(const std::string& path, const std::string& what) {
    if (!reported_foreign.insert(path).second) return;
    const std::string text = "'" + path + "' is " + what +
                             ", not the bridge's own file: it is not used. Remove it and keep the bridge's "
                             "folders private to the shop's user (mode 0700), so that no other user can "
                             "put files there.";
    std::fprintf(stderr, "kv_desk_7100: %s\n", text.c_str());
    log_err(text);
    show_box({text, "KV7100", BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true});
}

std::vector<std::string> TSLM7100::answer_paths(std::string_view name) {
    // The answer is the user's own regular file under the exact name; another spelling, another
    // user's file or a link at the name is reported once and never read.
    const std::string folder = link_folder();
    std::vector<std::string> found;
    for (const auto& path : files_named(folder, name)) {
        const std::string what = foreignEntry(path);
        if (!what.empty()) {
            report_foreign(path, what);
        } else if (path.compare(folder.size(), std::string::npos, name) == 0) {
            found.push_back(path);
        } else {
            report_foreign(path, "another spelling of " + std::string(name));
        }
    }
    return found;
}

void TSLM7100::delete_answer(std::string_view name) {
    // Stale answers of this user go in any spelling; what belongs to others is only reported.
    for (const auto& path : files_named(link_folder(), name)) {
        if (const std::string what = foreignEntry(path); what.empty()) {
            delete_file(path);
        } else {
            report_foreign(path, what);
        }
    }
}

std::int32_t TSLM7100::lan_repeat() const { return std::max<std::int32_t>(settings.lan_repeat, 1); }

bool TSLM7100::hand_over_command(const std::string& text, const CommandHandOver& how) {
    const std::string& path = settings.kv_desk_path;
    // Another user's file or a link at the bill path: the bridge never takes it and the rename below
    // cannot replace it in a sticky folder, so every hand-over would wait in vain.
    if (const std::string what = foreignEntry(path); !what.empty()) {
        report_foreign(path, what);
        return false;
    }
    // The bridge deletes the previous command once it has answered it; the folder's watch tells at once.
    // A command it has not taken is never replaced: it would be lost, and its answer taken for ours.
    if (!wait_until(std::max<std::int32_t>(how.wait_ms, 0), [&] { return !exists(path); })) return false;
    // The bridge answers before it deletes the command it answers: only now can no late answer to the
    // previous command come.
    for (const auto& answer : how.answers) delete_answer(answer);
    const std::string bytes = text.substr(0, text.find('\0'));
    for (int attempt = 1;; ++attempt) {
        // Written beside the command file and renamed onto it, so the bridge never reads half a command.
        StagedFiles staged;
        if (staged.stage(path, bytes, std::nullopt, StagedFiles::Sync::none)) {
            // What must be on disk before the command can appear.
            if (how.before_commit && !how.before_commit()) return false;
            if (staged.commit() == 1) return true;
            if (how.not_committed) how.not_committed();
        }
        if (attempt >= how.attempts) break;
        wait_ms(how.retry_pause_ms);
    }
    if (how.box_on_failure) {
        show_box({path, "LAN - Err create file", BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true,
                  BoxOwner::none});
    }
    return false;
}

bool TSLM7100::lan_send_command(const std::string& text, std::int32_t timeout_ms,
                                const std::vector<std::string>& answers,
                                const std::function<bool()>& before_commit,
                                const std::function<void()>& not_committed) {
    CommandHandOver how;
    how.wait_ms = (std::max<std::int32_t>(timeout_ms, 0) / 100 + 1) * 100;
    how.answers = answers;
    how.before_commit = before_commit;
    how.not_committed = not_committed;
    return hand_over_command(text, how);
}

bool TSLM7100::poll_answer(std::string_view name, std::int32_t timeout_ms,
                           const std::function<bool(AnswerScanner&)>& take, std::int32_t miss_wait,
                           std::int32_t lead) {
    const std::int32_t polls = timeout_ms > 0 ? timeout_ms / lan_repeat() : 0;
    const auto answered = [&] {
        const auto paths = answer_paths(name);
        if (paths.empty()) return false;
        std::optional<std::string> content = readWhole(paths.front());
        if (!content) return false;
        AnswerScanner in(std::move(*content));
        return take(in);
    };
    // The polls' intervals bound the wait; the answer is taken as soon as it is there.
    for (std::int32_t i = 0; i < polls; ++i) {
        if (wait_until((i == 0 ? lead : 0) + lan_repeat() + miss_wait, answered)) return true;
    }
    return false;
}

bool TSLM7100::lan_online_sts(std::int32_t timeout_ms) {
    status.word = 0;
    delete_answer(kInfoFile);
    if (!bridge_present()) return false;
    if (!lan_send_command(kStatusCommand, timeout_ms, {std::string(kInfoFile)})) return false;
    return poll_answer(kInfoFile, timeout_ms, [this](AnswerScanner& in) {
        if (!in.integer(true)) return false;  // not written yet
        if (const auto word = in.integer()) status.word = *word;
        if (status.word == 0) wait_ms(50);
        return true;
    });
}

std::int32_t TSLM7100::online_sts(std::uint8_t show, std::uint8_t warn) {
    status.word = 0;
    if (settings.demo) {
        status.word = 1;
        return 1;
    }
    const bool answered = bridge_present() && lan_online_sts(settings.lan_dc);
    status.markers = answered ? kAnsweredMarkers : kSilentMarkers;
    if (status.word == 0) wait_ms(10);
    if (manager.filelog) log_err("online_sts():zac");
    if (status.markers != kAnsweredMarkers) {
        status.word = 0;
        return 0;
    }
    device_ready = 1;
    status.flags.fill(0);
    if (manager.displej == 0) status.word &= ~0x0800;
    for (int bit = 15; bit >= 3; --bit) status.flags[15 - bit] = (status.word >> bit) & 1;
    if (show == 1) {
        for (const auto& w : kBitWarnings) {
            if (!status.flag(w.bit) || (w.onlyWhenWarned && warn != 1)) continue;
            show_box({msg_table[w.text], w.title ? msg_table[w.title] : std::string("KV7100"), BoxButtons::ok,
                      BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::application});
        }
    }
    if (manager.filelog) log_err("online_sts():end");
    set_tray_icon(status.word == 0 ? 1 : 0);
    return status.word;
}

bool TSLM7100::lan_get_info(std::int32_t timeout_ms, bool reuse) {
    // "Not known yet" (the bridge restarted, the PPEKK's last document unreadable for a while) is no
    // answer yet: the bridge is asked again, LAN_REPEAT apart, while the time-out lasts, so that a receipt
    // registered meanwhile is not taken for the bridge's silence. Only then is it no answer.
    bool not_known = false;
    bool read = doc_query(timeout_ms, reuse, not_known);
    // Bounded twice: by the time-out on the clock, and by the pauses alone where waits are not the clock's.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (std::int32_t paused = lan_repeat();
         read && not_known && paused <= timeout_ms &&
         std::chrono::steady_clock::now() + std::chrono::milliseconds(lan_repeat()) <= end;
         paused += lan_repeat()) {
        wait_ms(lan_repeat());
        read = doc_query(timeout_ms, false, not_known);
    }
    if (!read) return false;
    show_doc_info();
    return true;
}

bool TSLM7100::doc_query(std::int32_t timeout_ms, bool reuse, bool& not_known) {
    doc_answer_read = false;
    not_known = false;
    std::int32_t lead = 0;  // the bridge's time for a query sent now
    if (!reuse || answer_paths(kInfoFile).empty()) {
        delete_answer(kInfoFile);
        if (!lan_send_command(kDocumentCommand, timeout_ms, {std::string(kInfoFile)})) return false;
        lead = 2 * lan_repeat();
    }
    bool numbered = true, number_read = false;
    const auto take = [&](AnswerScanner& in) {
        const auto code = in.integer(true);
        if (!code) return false;                      // not written yet
        if (*code == kStatusAnswerCode) return true;  // nothing for the document record
        // The bridge cannot tell yet whether its last receipt was registered: no answer for the record.
        if (*code == kOutcomeNotKnown) return not_known = true;
        doc_answer_read = true;
        doc_info.code = *code;
        for (int i = 0; i < 13; ++i) {
            const auto token = in.token();
            if (!token) return true;
            switch (i) {
                case 0:
                    doc_info.uid = cut(*token, DocInfo::kUidField);
                    break;
                case 1:
                    doc_info.okp = cut(*token, DocInfo::kOkpField);
                    break;
                case 2:
                    doc_info.unique_number = cut(*token, DocInfo::kUniqueNumberField);
                    break;
                case 3: {
                    const auto number = parse_integer(*token);
                    if (!number) {
                        numbered = false;
                        return true;
                    }
                    doc_info.number_read = doc_info.number = *number;
                    number_read = true;
                    break;
                }
                default:
                    doc_info.amounts[i - 4] = leading_number(*token);
            }
        }
        if (const auto date = in.token()) doc_info.date = cut(*date, DocInfo::kDateField);
        if (const auto time = in.token()) doc_info.time = cut(*time, DocInfo::kTimeField);
        return true;
    };
    const bool read = poll_answer(kInfoFile, timeout_ms, take, 0, lead);
    if (!read || !numbered) {
        doc_answer_read = false;
        return false;
    }
    // An answer cut before its document number is no document answer: what DocInfo holds beyond its
    // code and texts is an earlier answer's.
    if (!number_read) doc_answer_read = false;
    if (doc_answer_read && doc_info.code == 1 &&
        doc_info.unique_number.find_first_not_of('0') != std::string::npos) {
        last_unique_number = doc_info.unique_number;
    }
    return true;
}

void TSLM7100::show_doc_info() {
    if (!view) return;
    view->setTrayHint("eKASA->" + std::to_string(doc_info.number));
    view->setText("L_dokl", doc_info.unique_number);
    view->setText("L_datum", doc_info.date);
    view->setText("L_cas", doc_info.time);
    view->setText("EditUID", doc_info.uid);
    static constexpr const char* kAmountLabels[] = {"LabelZvyseny", "LabelZnizeny", "LabelOslobodeny",
                                                    "LabelObaly", "LabelFaktura"};
    for (int i = 0; i < 5; ++i)
        view->setText(kAmountLabels[i], amountText(doc_info.amounts[i], decimal_separator));
    view->setStatusPanel(3, makers_line);
}

std::size_t TSLM7100::read_status_dump(char letter) {
    if (online_sts(0, 0) == 0) return 0;
    delete_answer(kFmStsFile);
    if (!lan_send_command(statusDumpCommand(letter), settings.lan_info, {std::string(kFmStsFile)})) return 0;
    std::size_t length = 0;
    const auto take = [&](AnswerScanner& in) {
        const auto first = in.byte();
        if (!first) return false;  // not written yet
        std::string text(1, *first);
        while (text.size() <= 1000) {
            const auto token = in.token(50);
            if (!token) break;
            text += *token + "\r\n";
        }
        status_dump = text;
        length = text.size();
        return true;
    };
    poll_answer(kFmStsFile, settings.lan_info, take, 0, lan_repeat());
    return length;
}

bool TSLM7100::lan_read_vat_rates(std::int32_t timeout_ms) {
    delete_answer(kFmStsFile);
    if (!lan_send_command(kVatRatesCommand, timeout_ms, {std::string(kFmStsFile)})) return false;
    return poll_answer(
        kFmStsFile, timeout_ms,
        [this](AnswerScanner& in) {
            const auto first = in.integer(true);
            if (!first) return false;  // not written yet
            vat_rates[0] = static_cast<std::uint8_t>(*first);
            for (std::size_t i = 1; i < vat_rates.size(); ++i) {
                const auto rate = in.integer();
                if (!rate) break;
                vat_rates[i] = static_cast<std::uint8_t>(*rate);
            }
            return true;
        },
        100, lan_repeat());
}

bool TSLM7100::read_vat_rates() { return lan_read_vat_rates(settings.lan_info); }

std::int32_t TSLM7100::read_build_and_vat() {
    if (!build_pending) return 0;
    read_status_dump('v');
    read_vat_rates();
    build_pending = 0;
    return 1;
}

void TSLM7100::set_tray_icon(int image) {
    if (view) view->setTrayIcon(image);
}

void TSLM7100::show_link_mode() {
    if (!view) return;
    if (settings.demo) {
        view->setText("Label_stav", "DEMO");
        return;
    }
    view->setStatusPanel(1, "eKASA");
    view->setStatusPanel(2, "");
}

}  // namespace pos::core
