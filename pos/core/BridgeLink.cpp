// The file link to the bridge: the hand-over of a command or bill file, the answer files, and the
// document information read into a value.
#include "pos/core/BridgeLink.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/OwnFiles.h"
#include "platform/StagedFiles.h"
#include "pos/core/PosPaths.h"
#include "pos/core/TSLM7100.h"

using platform::StagedFiles;

namespace pos::core {

namespace {

constexpr char ESC = 0x1B;
const std::string kDocumentCommand = {ESC, 'I', ESC, 'e'};
// The first line of the bridge's status answer: no document in it.
constexpr std::int32_t kStatusAnswerCode = 9999;
// The bridge's code for a receipt whose outcome it cannot tell yet.
constexpr std::int32_t kOutcomeNotKnown = -1015;
// Spelt as the bridge writes it: another spelling is not the bridge's file.
constexpr std::string_view kInfoFile = "info.txt";
constexpr std::string_view kFmStsFile = "Fm_sts.bin";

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

}  // namespace

bool DocAnswer::registered_after(std::string_view unique_before) const {
    if (info.code != 1 || info.unique_number == unique_before) return false;
    // A refused bill's answer carries zeros.
    return info.unique_number.find_first_not_of('0') != std::string::npos;
}

bool BridgeLink::wait_until(std::int32_t ms, const std::function<bool()>& ready) {
    // The command file and the answers: what the link's waits look for.
    const std::string& command = main_.settings.kv_desk_path;
    link_watch_->watch(link_folder(), {command.substr(folder_part(command).size()), std::string(kInfoFile),
                                       std::string(kFmStsFile)});
    return waiter_or_steady(main_.waiter)
        .wait_until(std::chrono::milliseconds(std::max<std::int32_t>(ms, 0)), link_watch_->wake(), ready);
}

std::string BridgeLink::link_folder() const {
    const std::string folder = folder_part(main_.settings.kv_desk_path);
    return folder.empty() ? "./" : folder;
}

void BridgeLink::report_foreign(const std::string& path, const std::string& what) {
    if (!reported_foreign.insert(path).second) return;
    const std::string text = "'" + path + "' is " + what +
                             ", not the bridge's own file: it is not used. Remove it and keep the bridge's "
                             "folders private to the shop's user (mode 0700), so that no other user can "
                             "put files there.";
    std::fprintf(stderr, "kv_desk_7100: %s\n", text.c_str());
    main_.log_err(text);
    main_.show_box({text, "KV7100", BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true});
}

std::vector<std::string> BridgeLink::answer_paths(std::string_view name) {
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

void BridgeLink::delete_answer(std::string_view name) {
    // Stale answers of this user go in any spelling; what belongs to others is only reported.
    for (const auto& path : files_named(link_folder(), name)) {
        if (const std::string what = foreignEntry(path); what.empty()) {
            main_.delete_file(path);
        } else {
            report_foreign(path, what);
        }
    }
}

std::int32_t BridgeLink::lan_repeat() const { return std::max<std::int32_t>(main_.settings.lan_repeat, 1); }

bool BridgeLink::hand_over_command(const std::string& text, const CommandHandOver& how) {
    const std::string& path = main_.settings.kv_desk_path;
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
        main_.wait_ms(how.retry_pause_ms);
    }
    if (how.box_on_failure) {
        main_.show_box({path, "LAN - Err create file", BoxButtons::ok, BoxAnswer::ok, BoxIcon::warning, true,
                        BoxOwner::none});
    }
    return false;
}

bool BridgeLink::lan_send_command(const std::string& text, std::int32_t timeout_ms,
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

bool BridgeLink::poll_answer(std::string_view name, std::int32_t timeout_ms,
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

DocAnswer BridgeLink::lan_get_info(std::int32_t timeout_ms, bool reuse) {
    DocAnswer answer;
    answer.info = main_.doc_info;
    // "Not known yet" (the bridge restarted, the PPEKK's last document unreadable for a while) is no
    // answer yet: the bridge is asked again, LAN_REPEAT apart, while the time-out lasts, so that a receipt
    // registered meanwhile is not taken for the bridge's silence. Only then is it no answer.
    bool not_known = false;
    answer.read = doc_query(timeout_ms, reuse, answer, not_known);
    // Bounded twice: by the time-out on the clock, and by the pauses alone where waits are not the clock's.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (std::int32_t paused = lan_repeat();
         answer.read && not_known && paused <= timeout_ms &&
         std::chrono::steady_clock::now() + std::chrono::milliseconds(lan_repeat()) <= end;
         paused += lan_repeat()) {
        main_.wait_ms(lan_repeat());
        answer.read = doc_query(timeout_ms, false, answer, not_known);
    }
    // The main form shows the last document read; fields a failed answer wrote before its number stay.
    main_.doc_info = answer.info;
    if (answer.read) main_.show_doc_info();
    return answer;
}

DocAnswer BridgeLink::get_info() {
    if (main_.settings.demo) {
        main_.doc_info.number = 1;
        main_.doc_info.closing_number = 1;
        return {true, false, main_.doc_info};
    }
    return lan_get_info(main_.settings.lan_info, true);
}

bool BridgeLink::doc_query(std::int32_t timeout_ms, bool reuse, DocAnswer& answer, bool& not_known) {
    answer.document = false;
    not_known = false;
    std::int32_t lead = 0;  // the bridge's time for a query sent now
    const std::string& command = main_.settings.kv_desk_path;
    // An answer of ours already there, as the last look saw it.
    bool answered = reuse && !answer_paths(kInfoFile).empty();
    if (reuse && !answered && exists(command) && foreignEntry(command).empty()) {
        // A command of ours not yet answered: the bridge files its answer before it deletes the command.
        // Waiting for that answer saves deleting it on arrival and asking the bridge again; a command left
        // there would keep the query from going out all the same.
        if (!wait_until(timeout_ms, [&] {
                answered = !answer_paths(kInfoFile).empty();
                return answered || !exists(command);
            }))
            return false;
        // Gone without an answer seen: the answer may have come between the two looks.
        if (!answered) answered = !answer_paths(kInfoFile).empty();
    }
    if (!answered) {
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
        answer.document = true;
        answer.info.code = *code;
        for (int i = 0; i < 13; ++i) {
            const auto token = in.token();
            if (!token) return true;
            switch (i) {
                case 0:
                    answer.info.uid = cut(*token, DocInfo::kUidField);
                    break;
                case 1:
                    answer.info.okp = cut(*token, DocInfo::kOkpField);
                    break;
                case 2:
                    answer.info.unique_number = cut(*token, DocInfo::kUniqueNumberField);
                    break;
                case 3: {
                    const auto number = parse_integer(*token);
                    if (!number) {
                        numbered = false;
                        return true;
                    }
                    answer.info.number_read = answer.info.number = *number;
                    number_read = true;
                    break;
                }
                default:
                    answer.info.amounts[i - 4] = leading_number(*token);
            }
        }
        if (const auto date = in.token()) answer.info.date = cut(*date, DocInfo::kDateField);
        if (const auto time = in.token()) answer.info.time = cut(*time, DocInfo::kTimeField);
        return true;
    };
    const bool read = poll_answer(kInfoFile, timeout_ms, take, 0, lead);
    if (!read || !numbered) {
        answer.document = false;
        return false;
    }
    // An answer cut before its document number is no document answer: what DocInfo holds beyond its
    // code and texts is an earlier answer's.
    if (!number_read) answer.document = false;
    if (answer.document && answer.info.code == 1 &&
        answer.info.unique_number.find_first_not_of('0') != std::string::npos) {
        last_unique_number_ = answer.info.unique_number;
    }
    return true;
}

}  // namespace pos::core
