#include "pos/forms/HandOver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <mutex>
#include <set>

#include "platform/OwnFiles.h"
#include "platform/ReadFile.h"
#include "platform/StagedFiles.h"
#include "platform/tables/Tables.h"
#include "pos/data/CashBook.h"
#include "pos/data/SalesTable.h"

using platform::StagedFiles;

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;

using pos::data::CashDocument;
using pos::data::record_cash_document;
using pos::data::SalesTable;

namespace pos::forms {

namespace {

constexpr int kRegisteredText = Msg::kHandOverRegistered;
constexpr int kTitle = Msg::kHandOverTitle;
constexpr int kSilentText = Msg::kHandOverNoAnswer;
constexpr int kUnbookedText = Msg::kHandOverNotMarked;
constexpr int kUnbookedQuestion = Msg::kHandOverMarkAgain;
constexpr int kNotWrittenText = Msg::kHandOverNotWritten;

const char* kind_name(HandOverRecord::Kind kind) {
    switch (kind) {
        case HandOverRecord::Kind::deposit:
            return "vklad";
        case HandOverRecord::Kind::withdrawal:
            return "vyber";
        default:
            return "blocek";
    }
}

template <typename T>
bool read_number(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Only a yearly sales table's name: it goes into the statements that book the record.
bool sales_table_name(std::string_view name) {
    constexpr std::string_view prefix = "predaj_", suffix = ".db";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return false;
    }
    const auto year = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return year.size() <= 6 && year.find_first_not_of("0123456789") == std::string_view::npos;
}

// Program folders whose record's name this run has synced.
std::mutex syncedFoldersMutex;
std::set<std::string> syncedFolders;

// An emptied record's file: no record stands.
bool emptied(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_size == 0; }

}  // namespace

std::string record_text(const HandOverRecord& r) {
    std::string rows;
    for (std::size_t i = 0; i < r.rows.size(); ++i) rows += (i ? "," : "") + std::to_string(r.rows[i]);
    std::string text = std::string("DRUH=") + kind_name(r.kind) + "\r\n" + "UNIKAT_PRED=" + r.unique_before +
                       "\r\n" + "CISLO_PRED=" + std::to_string(r.number_before) + "\r\n" + "RIADKY=" + rows +
                       "\r\n" + "SUMA=" + std::to_string(r.total_cents) + "\r\n" +
                       "CAS=" + std::to_string(static_cast<long long>(r.moment)) + "\r\n" +
                       "STANICA=" + r.workstation + "\r\n";
    if (!r.table.empty()) text += "TABULKA=" + r.table + "\r\n";
    if (r.registered) {
        text += "UNIKAT=" + r.unique_number + "\r\nCISLO=" + std::to_string(r.number) + "\r\n";
    }
    return text + "KONIEC=1\r\n";
}

std::optional<HandOverRecord> parse_record(std::string_view text) {
    HandOverRecord r;
    bool kind = false, end = false;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        long long moment = 0;
        if (key == "DRUH") {
            kind = true;
            if (value == "blocek") {
                r.kind = HandOverRecord::Kind::receipt;
            } else if (value == "vklad") {
                r.kind = HandOverRecord::Kind::deposit;
            } else if (value == "vyber") {
                r.kind = HandOverRecord::Kind::withdrawal;
            } else {
                return std::nullopt;
            }
        } else if (key == "UNIKAT_PRED") {
            r.unique_before = value;
        } else if (key == "CISLO_PRED") {
            if (!read_number(value, r.number_before)) return std::nullopt;
        } else if (key == "RIADKY") {
            while (!value.empty()) {
                const auto comma = value.find(',');
                std::int64_t id = 0;
                if (!read_number(value.substr(0, comma), id)) return std::nullopt;
                r.rows.push_back(id);
                value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
            }
        } else if (key == "SUMA") {
            if (!read_number(value, r.total_cents)) return std::nullopt;
        } else if (key == "CAS") {
            if (!read_number(value, moment)) return std::nullopt;
            r.moment = static_cast<std::time_t>(moment);
        } else if (key == "STANICA") {
            r.workstation = value;
        } else if (key == "TABULKA") {
            if (!sales_table_name(value)) return std::nullopt;
            r.table = value;
        } else if (key == "UNIKAT") {
            r.registered = true;
            r.unique_number = value;
        } else if (key == "CISLO") {
            if (!read_number(value, r.number)) return std::nullopt;
        } else if (key == "KONIEC") {
            end = true;
        }
    }
    if (!kind || !end) return std::nullopt;
    return r;
}

std::string HandOverBook::path() const { return main_.app_dir + "/" + kHandOverFile; }

bool HandOverBook::standing() const {
    // A record written early stands for no hand-over until begin() takes it.
    if (early_) return false;
    // The record's file stays for the run; emptied, it holds no record.
    struct stat st {};
    return ::lstat(path().c_str(), &st) == 0 && !emptied(st);
}

std::optional<HandOverRecord> HandOverBook::load() const {
    const auto text = platform::readWholeFile(path());
    if (!text) return std::nullopt;
    return parse_record(*text);
}

bool HandOverBook::store(const HandOverRecord& record) {
    const std::string text = record_text(record);
    struct stat st {};
    const bool found = ::lstat(path().c_str(), &st) == 0;
    if (found && !emptied(st)) {
        // A standing record is replaced whole, so that a crash leaves the old one or the new one.
        StagedFiles staged;
        return staged.stage(path(), text, std::nullopt, StagedFiles::Sync::toDisk) && staged.commit() == 1;
    }
    // An empty file is written in place: after a crash it is found empty or whole (its size goes to disk
    // with its data), and the one sync of its data is all a hand-over waits for once its name is on disk.
    const int fd = platform::openOwnFile(path(), O_WRONLY | O_CREAT);
    if (fd < 0) return false;
    bool written = platform::writeAllAt(fd, text, 0) && ::fdatasync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) return false;
    // The name, made now or left by an earlier run, is synced once a run; a file made anew since (its
    // name removed meanwhile) is synced again.
    std::lock_guard lock(syncedFoldersMutex);
    if (found && syncedFolders.count(main_.app_dir) != 0) return true;
    if (!platform::syncFolder(main_.app_dir)) return false;
    syncedFolders.insert(main_.app_dir);
    return true;
}

HandOverBook::~HandOverBook() {
    if (early_) early_->thread.join();
}

HandOverRecord HandOverBook::as_written(const HandOverRecord& given) const {
    HandOverRecord record = given;
    if (record.table.empty()) record.table = dm_.sales_table_name;
    return record;
}

void HandOverBook::begin_early(const HandOverRecord& given) {
    drop_early();
    if (standing()) return;  // a standing record is settled first, and replaced whole
    auto early = std::make_unique<EarlyWrite>();
    const HandOverRecord record = as_written(given);
    early->text = record_text(record);
    EarlyWrite& write = *early;
    write.thread = std::thread([this, &write, record] { write.stored = store(record); });
    early_ = std::move(early);
}

void HandOverBook::drop_early() {
    if (!early_) return;
    early_->thread.join();
    const bool stored = early_->stored;
    early_.reset();
    if (stored) cancel();
}

bool HandOverBook::begin(const HandOverRecord& given) {
    const HandOverRecord record = as_written(given);
    if (early_) {
        early_->thread.join();
        const bool taken = early_->stored && early_->text == record_text(record);
        early_.reset();
        if (taken) return true;
    }
    if (store(record)) return true;
    boxes_.show({main_.msg_table[kNotWrittenText] + "\r\n" + path(), main_.msg_table[kTitle], BoxButtons::ok,
                 BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::form});
    return false;
}

void HandOverBook::cancel() {
    // Emptied without a sync: a record that comes back after a crash settles as it would have before.
    platform::FileRefusal why = platform::FileRefusal::none;
    const int fd = platform::openOwnFile(path(), O_WRONLY | O_TRUNC, 0600, &why);
    if (fd >= 0) {
        ::close(fd);
    } else if (why != platform::FileRefusal::missing) {
        ::unlink(path().c_str());  // not a file of ours to empty
    }
}

bool HandOverBook::registered_now(const HandOverRecord& record, const core::DocAnswer& answer) const {
    // An answer that did not read whole leaves fields of an earlier one, or none of its own number.
    return answer.document && answer.registered_after(record.unique_before);
}

void HandOverBook::write_books(const HandOverRecord& record, std::int32_t closing_number) {
    if (record.kind == HandOverRecord::Kind::receipt) {
        SalesTable(dm_, boxes_)
            .mark_registered(record.rows, closing_number + 1, record.number, record.moment, record.table);
        return;
    }
    CashDocument document;
    document.kind = record.kind == HandOverRecord::Kind::deposit ? 2 : 3;
    document.amount_cents = record.total_cents;
    document.doklad = record.number;
    document.unique_number = record.unique_number;
    document.moment = record.moment;
    document.workstation = record.workstation;
    record_cash_document(dm_, document, record.table);
}

bool HandOverBook::book(HandOverRecord& record, const core::DocInfo& registered) {
    bool stored = record.registered;
    if (!record.registered) {
        record.registered = true;
        record.unique_number = registered.unique_number;
        record.number = registered.number;
    }
    for (;;) {
        try {
            // The books' transaction is durable before the record goes; until then the record on disk
            // stands for the document, and a restart books it by asking the bridge again.
            write_books(record, registered.closing_number);
            cancel();
            return true;
        } catch (const std::exception& e) {
            // Kept with the number, so a later booking needs no answer of the bridge.
            if (!stored) stored = store(record);
            const std::string text = main_.msg_table[kUnbookedText] + " " + record.unique_number + "\r\n" +
                                     e.what() + "\r\n\r\n" + main_.msg_table[kUnbookedQuestion];
            if (boxes_.show({text, main_.msg_table[kTitle], BoxButtons::yesNo, BoxAnswer::no,
                             BoxIcon::warning, true, BoxOwner::form}) != BoxAnswer::yes) {
                return false;
            }
        }
    }
}

void HandOverBook::silent_box() {
    boxes_.show({main_.msg_table[kSilentText], main_.msg_table[kTitle], BoxButtons::ok, BoxAnswer::ok,
                 BoxIcon::warning, true, BoxOwner::form});
}

HandOverBook::Outcome HandOverBook::conclude(const core::DocAnswer& last, bool answered, bool book_later) {
    auto record = load();
    if (!record) return Outcome::none;
    if (registered_now(*record, last)) {
        if (book_later) return Outcome::toBook;
        return book(*record, last.info) ? Outcome::registered : Outcome::unbooked;
    }
    if (!answered) {
        silent_box();
        return Outcome::silent;
    }
    cancel();
    return Outcome::notRegistered;
}

HandOverBook::Outcome HandOverBook::book_registered(const HandOverRecord& handed,
                                                   const core::DocInfo& registered) {
    auto record = load();
    // Settled meanwhile, and maybe another handed over since: that one is not this answer's document.
    if (!record || record->kind != handed.kind || record->rows != handed.rows || record->moment != handed.moment ||
        record->unique_before != handed.unique_before || record->number_before != handed.number_before)
        return Outcome::none;
    return book(*record, registered) ? Outcome::registered : Outcome::unbooked;
}

HandOverBook::Outcome HandOverBook::settle(bool announce) {
    if (!standing()) return Outcome::none;
    auto record = load();
    if (!record) {
        // A record no one can read: the bridge's answer cannot be matched to rows; keep it for the
        // service to look at.
        silent_box();
        return Outcome::silent;
    }
    // A record known registered books with the number it keeps; the closing is the one the form shows.
    core::DocInfo registered = main_.doc_info;
    if (!record->registered) {
        const core::DocAnswer answer = main_.link.lan_get_info(main_.settings.lan_info, false);
        if (!answer.read || !answer.document) {
            silent_box();
            return Outcome::silent;
        }
        if (!registered_now(*record, answer)) {
            cancel();
            return Outcome::notRegistered;
        }
        registered = answer.info;
    }
    if (!book(*record, registered)) return Outcome::unbooked;
    if (announce) {
        boxes_.show({main_.msg_table[kRegisteredText] + " " + record->unique_number, main_.msg_table[kTitle],
                     BoxButtons::ok, BoxAnswer::ok, BoxIcon::information, true, BoxOwner::form});
    }
    return Outcome::registered;
}

}  // namespace pos::forms
