// The file link to the bridge: the hand-over of a command or bill file, the answer files and their
// polling, and the document information, which comes back to the caller as a value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pos/core/AnswerScanner.h"
#include "pos/core/LinkRecords.h"
#include "pos/core/LinkWatch.h"

namespace pos::core {

class TSLM7100;

// What one question for the document information gave.
struct DocAnswer {
    // An answer was read: a document answer, the status answer, or "not known" to the end. False when
    // none came within the time-out or its document number was no integer.
    bool read = false;
    // It was a document answer read up to its number: `info` holds the bridge's document.
    bool document = false;
    // The record as the answer left it: where it stopped, or told nothing, the fields are those it
    // started from (the main form's record before the question).
    DocInfo info;

    // The bridge registered a document other than `unique_before`: code 1, and not the zeros of a
    // refused bill.
    bool registered_after(std::string_view unique_before) const;
};

class BridgeLink {
  public:
    // `main` gives the settings, the waits, the boxes and the error file, and shows what was read.
    explicit BridgeLink(TSLM7100& main) : main_(main) {}
    BridgeLink(const BridgeLink&) = delete;
    BridgeLink& operator=(const BridgeLink&) = delete;

    // How a command file is handed over: the one step of the link's queries, the cash documents and the
    // receipt.
    struct CommandHandOver {
        std::int32_t wait_ms = 0;  // at most this long for the previous command to go
        int attempts = 1;          // writes of the command file, `retry_pause_ms` apart
        std::int32_t retry_pause_ms = 0;
        bool box_on_failure = true;  // "LAN - Err create file" when it cannot be written
        // Deleted once the previous command has gone, so an answer to it cannot be taken for this one's.
        std::vector<std::string> answers;
        // Runs once the command is staged and before it appears; false leaves it unsent.
        std::function<bool()> before_commit;
        // Runs when a staged command could not be put in place after before_commit.
        std::function<void()> not_committed;
    };
    // Writes `text` (up to its first zero byte) as the new command file once the previous one has gone;
    // a command the bridge has not taken is never replaced. True when it was put in place.
    bool hand_over_command(const std::string& text, const CommandHandOver& how);
    // The link's own hand-over: (timeout / 100 + 1) x 100 ms for the previous command, one write, a box
    // when it cannot be written.
    bool lan_send_command(const std::string& text, std::int32_t timeout_ms,
                          const std::vector<std::string>& answers = {},
                          const std::function<bool()>& before_commit = {},
                          const std::function<void()>& not_committed = {});

    // The document information: asked of the bridge (or, with `reuse`, the answer already there), asked
    // again while the bridge cannot tell yet and the time-out lasts. The main form's record takes the
    // answer and shows it once one was read.
    DocAnswer lan_get_info(std::int32_t timeout_ms, bool reuse);
    // The same with LAN_INFO, reusing an answer there; 1 and 1 in demonstration mode.
    DocAnswer get_info();
    // The unique number of the last document the bridge reported registered (code 1, not zeros): what
    // a hand-over compares the bridge's answer with. Empty until one was read.
    const std::string& last_unique_number() const { return last_unique_number_; }

    // Waits until `ready` holds, at most `ms`: it is looked at first and again whenever a file in the
    // link's folder is written or goes, and when the time is up. True when it held.
    bool wait_until(std::int32_t ms, const std::function<bool()>& ready);
    // The shared folder (the command file's, with its '/').
    std::string link_folder() const;
    // The paths there of an answer file's name: only the user's own regular file under the exact name;
    // anything else there is reported once.
    std::vector<std::string> answer_paths(std::string_view name);
    void delete_answer(std::string_view name);
    // At most timeout / LAN_REPEAT polls of LAN_REPEAT + `miss_wait` ms, the first `lead` ms longer; each
    // interval is a bound, as the answer is taken once it is there: `take` gets the content of the answer
    // file when it exists and says whether it held an answer. No poll at all when the division gives 0.
    bool poll_answer(std::string_view name, std::int32_t timeout_ms,
                     const std::function<bool(AnswerScanner&)>& take, std::int32_t miss_wait = 0,
                     std::int32_t lead = 0);
    // LAN_REPEAT, at least 1.
    std::int32_t lan_repeat() const;

    // The paths already told of as not the bridge's own, each told once.
    std::set<std::string> reported_foreign;

  private:
    // Tells once, on the console, in the error file and in a box, that `path` (what it is: whose, a
    // link) is not used, and what to do about it.
    void report_foreign(const std::string& path, const std::string& what);
    // One question read into `answer`; `not_known` when the bridge said it cannot tell yet.
    bool doc_query(std::int32_t timeout_ms, bool reuse, DocAnswer& answer, bool& not_known);

    TSLM7100& main_;
    std::string last_unique_number_;
    // Rings the link's waits when the folder changes.
    std::unique_ptr<LinkWatch> link_watch_ = std::make_unique<LinkWatch>();
};

}  // namespace pos::core
