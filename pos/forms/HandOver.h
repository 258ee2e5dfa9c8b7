// The hand-over record: what this workstation gave the bridge and has not yet booked. It is written
// before the command file appears and stays until the bridge's answer is known and booked, so a crash,
// a restart or a silent bridge never leads to a document registered twice or registered and unbooked.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pos/core/MessageBoxes.h"
#include "pos/core/TSLM7100.h"
#include "pos/data/TDM.h"

namespace pos::forms {

// The record's file in the program folder.
inline constexpr const char* kHandOverFile = "odovzdanie.rec";

struct HandOverRecord {
    enum class Kind { receipt, deposit, withdrawal };
    Kind kind = Kind::receipt;
    // The bridge's last registered document before the hand-over.
    std::string unique_before;
    std::int32_t number_before = 0;
    std::vector<std::int64_t> rows;  // ID_PRIMARY of the printed rows (receipt)
    std::int64_t total_cents = 0;    // receipt total, or the cash document's amount
    std::time_t moment = 0;          // the print button pressed: the rows' DATUM and CAS
    std::string workstation;
    // The sales table of the hand-over ("predaj_<year>.db"): a program restarted in a new year books the
    // record where its rows are. Empty in a record of an earlier version: the table of this run.
    std::string table;
    // Set once the bridge reported the document registered while the books were not yet written.
    bool registered = false;
    std::string unique_number;
    std::int32_t number = 0;
};

std::string record_text(const HandOverRecord& record);
// Nothing when the text is not a whole record.
std::optional<HandOverRecord> parse_record(std::string_view text);

class HandOverBook {
  public:
    HandOverBook(core::TSLM7100& main, data::TDM& dm, core::MessageBoxes& boxes)
        : main_(main), dm_(dm), boxes_(boxes) {}
    ~HandOverBook();
    HandOverBook(const HandOverBook&) = delete;
    HandOverBook& operator=(const HandOverBook&) = delete;

    std::string path() const;
    bool standing() const;
    // Written to disk, with the sales table of this run, before it returns; false (after a box) when it
    // cannot be.
    bool begin(const HandOverRecord& record);
    // The hand-over did not happen: the record goes.
    void cancel();
    // Where no record stands, writes `record` to disk as begin() would, on a thread of its own, so that
    // its sync runs while the bridge answers what comes before the hand-over; begin() with the same
    // record then only waits for it. drop_early() empties it when no begin() took it.
    void begin_early(const HandOverRecord& record);
    void drop_early();

    enum class Outcome {
        none,           // no record stood
        registered,     // registered and booked; the cashier was told with its number
        notRegistered,  // the document stays open and may be handed over again
        silent,         // the bridge did not answer: the record stands, no new hand-over
        unbooked,       // registered, the books refused: the record stands, no new hand-over
        toBook,         // registered, its booking left to book_registered: the record stands until then
    };
    // A standing record settled by asking the bridge for its last document (or, once known registered,
    // by booking it again). `announce` tells the cashier of a document found registered.
    Outcome settle(bool announce = true);
    // After the hand-over's own reading of the answer: `last` is the last answer read, `answered`
    // whether any of its readings gave a document answer. With `book_later` a registered document is
    // not booked here (toBook): the caller runs book_registered once its wait is over.
    Outcome conclude(const core::DocAnswer& last, bool answered, bool book_later = false);
    // Books the standing record as the document `registered` (the answer that reported it) when it is
    // still the hand-over `handed`; a box asks whether to try again when the books refuse.
    Outcome book_registered(const HandOverRecord& handed, const core::DocInfo& registered);

    // Whether the answer reports the record's document registered.
    bool registered_now(const HandOverRecord& record, const core::DocAnswer& answer) const;

  private:
    std::optional<HandOverRecord> load() const;
    bool store(const HandOverRecord& record);
    // Marks the rows or records the cash document as `registered` (the bridge's answer) numbers it;
    // retried while the cashier asks to; true when booked and the record gone.
    bool book(HandOverRecord& record, const core::DocInfo& registered);
    // The receipt's rows take the closing after `closing_number`.
    void write_books(const HandOverRecord& record, std::int32_t closing_number);
    void silent_box();
    // The record itself, as begin() writes it: with the sales table of this run.
    HandOverRecord as_written(const HandOverRecord& given) const;

    struct EarlyWrite {
        std::string text;     // the record written
        bool stored = false;  // on disk, synced
        std::thread thread;
    };
    // The record's write begun early; its thread is joined before anything else reads or writes the file.
    std::unique_ptr<EarlyWrite> early_;
    core::TSLM7100& main_;
    data::TDM& dm_;
    core::MessageBoxes& boxes_;
};

}  // namespace pos::forms
