// The sales screen's print: the open document as a receipt text for the bridge, its hand-over through
// the command file, and the registration of its rows once the bridge reports a new document.
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>

#include "platform/Cp1250Literal.h"
#include "platform/OwnFiles.h"
#include "platform/StagedFiles.h"
#include "pos/core/BridgeText.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "pos/forms/TenderRules.h"

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::clean_bridge_text;
using pos::core::kTenderCount;
using pos::core::TSLM7100;

namespace pos::forms {

namespace {

namespace tables = platform::tables;

constexpr char ESC = 0x1B;
constexpr std::int32_t kTotalLimitCents = 500000;
constexpr std::int32_t kStatusMask = 0x5DE1;
constexpr int kCommandWaits = 51;
constexpr int kCopyAttempts = 31;
constexpr const char* kInputError = "KV7100 chyba zadania...";

// The item-code characters by VAT index: sale, return, discount.
constexpr char kSaleCode[] = {'1', '2', '3', '7', '0'};
constexpr char kReturnCode[] = {'4', '5', '6', '8', '9'};
constexpr char kDiscountCode[] = {'4', '5', '6', '8', '9'};

// printf with "." as decimal point whatever the process's locale: the bridge reads no other.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    const locale_t c = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t before = c ? ::uselocale(c) : static_cast<locale_t>(nullptr);
    std::va_list args, again;
    va_start(args, pattern);
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    if (c) {
        ::uselocale(before);
        ::freelocale(c);
    }
    return text;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Replaces an existing file's content; never creates it.
void overwrite_existing(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// Whether the bridge knows an item code for the row: it refuses "0NNN", "9ANN" and 8 or 9 with "BNN".
bool has_item_code(std::int64_t idx, bool obal, double pocet, std::int64_t zlava_perc) {
    if (obal) return true;  // packaging is "7NNN" or "8ANN" whatever the VAT index
    if (idx < 0 || idx > 3) return false;
    return !(idx == 3 && pocet >= 0 && zlava_perc > 0);
}

}  // namespace

namespace {

// The column where a line's amount ends on the screen: a sale line's, as the bill's formats place it.
constexpr std::size_t kAmountEnd = 30;

// The text of part of a bill line as the cashier reads it: markers and escape sequences taken out.
std::string visible_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ESC && i + 1 < text.size()) {
            i += 2;  // start and end of the document
            continue;
        }
        if (c == '^' && i + 1 < text.size()) {
            const char marker = text[i + 1];
            // The paragon's numbers and a return's receipt are the bridge's business, not the cashier's.
            if (marker == 'P' || marker == 'R') {
                const std::size_t end = text.find("^k", i);
                i = end == std::string_view::npos ? text.size() : end + 2;
            } else if (text.substr(i, 13) == "^Q1^k ^M x^k ") {
                i += 13;  // the discount line's quantity and unit
            } else {
                if (marker == 'Q') out += "x";
                i += 2;
            }
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::string trimmed(std::string_view text) {
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string_view::npos) return {};
    return std::string(text.substr(from, text.find_last_not_of(" \t") - from + 1));
}

// A line with an amount: its label, the amount ending in the one column and the currency after it (the
// line's own, else the last one shown: tenders are written without it).
std::string amount_line(std::string label, std::string_view after, std::string& currency) {
    const std::string rest = visible_text(after);
    const std::size_t number = rest.find_first_of("-0123456789");
    if (number == std::string::npos) return label + rest;
    const std::size_t past = rest.find_first_not_of("-0123456789.,", number);
    const std::string amount = rest.substr(number, past == std::string::npos ? past : past - number);
    if (past != std::string::npos && !trimmed(rest.substr(past)).empty()) currency = trimmed(rest.substr(past));
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
    const std::size_t used = label.size() + amount.size();
    label.append(used < kAmountEnd ? kAmountEnd - used : 1, ' ');
    label += amount;
    if (!currency.empty()) label += " " + currency;
    return label;
}

}  // namespace

std::string receipt_as_read(std::string_view text, const std::array<std::string, kTenderCount>& tenders) {
    std::string out;
    std::string currency;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t to = text.find('\n', from);
        if (to == std::string_view::npos) to = text.size();
        std::string_view line = text.substr(from, to - from);
        from = to + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string shown;
        bool amount = false;
        for (std::size_t i = 0; i + 1 < line.size() && !amount; ++i) {
            if (line[i] != ESC) continue;
            const char what = line[i + 1];
            const std::string before = visible_text(line.substr(0, i));
            if (what == 'k') {
                shown = amount_line(before + "Spolu", line.substr(i + 2), currency);
                amount = true;
            } else if (what == 'P' && i + 2 < line.size() && line[i + 2] >= '1' && line[i + 2] <= '9') {
                std::size_t end = i + 2;
                while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
                const std::size_t slot = std::stoul(std::string(line.substr(i + 2, end - i - 2))) - 1;
                shown = amount_line(before + (slot < tenders.size() ? tenders[slot] : std::string()),
                                    line.substr(end), currency);
                amount = true;
            } else if (what >= '0' && what <= '9') {
                // An item code: a digit and three letters, then the line's amount.
                shown = amount_line(before, line.substr(std::min(line.size(), i + 5)), currency);
                amount = true;
            }
        }
        if (!amount) shown = visible_text(line);
        out += shown + "\r\n";
    }
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return out;
}

void SalesScreenPresenter::FileCloser::operator()(std::FILE* file) const {
    if (std::fflush(file) == 0) {
        const off_t end = ::ftello(file);
        if (end >= 0) (void)!::ftruncate(::fileno(file), end);
    }
    std::fclose(file);
}

bool SalesScreenPresenter::write_receipt_text(std::string_view chunk) {
    receipt_lines_.emplace_back(chunk);
    std::string all;
    for (const auto& line : receipt_lines_) all += line;
    view_.setRichText("RE_doklad", receipt_as_read(all, main_.settings.tender_names));
    if (main_.settings.demo) return true;
    if (!receipt_file_) return false;
    return std::fwrite(chunk.data(), 1, chunk.size(), receipt_file_.get()) == chunk.size();
}

bool SalesScreenPresenter::write_receipt_row() {
    const auto& row = dm_.Table_doklad;
    std::int64_t idx = 0, cena_int = 0, zlava_int = 0, zlava_perc = 0;
    double jc = 0, pocet = 0;
    bool obal = false;
    std::string nazov, nazov1, nazov2, mj;
    try {
        idx = tables::asInteger(row.field("IDX_DPH"));
        jc = tables::asNumber(row.field("JC"));
        pocet = tables::asNumber(row.field("POCET"));
        cena_int = tables::asInteger(row.field("CENA_INT"));
        obal = tables::asInteger(row.field("OBAL")) != 0;
        mj = clean_bridge_text(tables::asText(row.field("MJ")));
        zlava_int = tables::asInteger(row.field("ZLAVA_INT"));
        zlava_perc = tables::asInteger(row.field("ZLAVA_PERC"));
        nazov = clean_bridge_text(tables::asText(row.field("NAZOV")));
        nazov1 = clean_bridge_text(tables::asText(row.field("NAZOV1")));
        nazov2 = clean_bridge_text(tables::asText(row.field("NAZOV2")));
    } catch (const std::exception& e) {
        show_db_error(e.what());
        return false;
    }
    if (!has_item_code(idx, obal, pocet, zlava_perc)) return false;
    const double amount = static_cast<double>(cena_int + zlava_int) / 100;
    const double discount = static_cast<double>(zlava_int) / 100;
    const std::size_t code = obal ? 0 : static_cast<std::size_t>(idx);

    if (!receipt_started) {
        receipt_started = true;
        receipt_lines_.clear();
        view_.setRichText("RE_doklad", "");
        if (!main_.settings.demo) {
            const std::string path = program_dir + "/lan_bl.txt";
            // Written over from its start and cut at its end when closed: a file cut to nothing and
            // written again has its blocks written out by ext4 at the close, a wait on every print.
            const int fd = platform::openOwnFile(path, O_WRONLY | O_CREAT);
            if (fd >= 0) {
                receipt_file_.reset(::fdopen(fd, "wb"));
                if (!receipt_file_) ::close(fd);
            }
            if (!receipt_file_) {
                box(path, "LAN - Err create file 'lan_bl.txt'");
                return false;
            }
        }
        std::string header;
        if (view_.checked("CheckBox_paragon")) {
            const std::string paragon = format("^P%s%s%s^k", view_.text("MaskEdit_paragon_date").c_str(),
                                               view_.text("MaskEdit_paragon_time").c_str(),
                                               clean_bridge_text(view_.text("Edit_paragon")).c_str());
            header = format("%cb%s%s", ESC, "^t", paragon.c_str());
        } else {
            header = format("%cb%s", ESC, "^t");
        }
        if (!write_receipt_text(header)) return false;
    }

    if (!write_receipt_text(format("^D%s^k", nazov.c_str()) + "\r\n")) return false;
    for (const std::string* more : {&nazov1, &nazov2}) {
        if (!more->empty() && !write_receipt_text(format("%s\r\n", more->c_str()))) return false;
    }
    const std::string unit = mj.empty() ? std::string(" ") : mj.substr(0, 3);
    const char* currency = currency_text.c_str();
    if (pocet >= 0) {
        const std::string sale = obal ? format("^J%6.2f^k ^Q%7.2f^k ^M%3s^k  %c7NNN%9.2f %s", jc, pocet,
                                               unit.c_str(), ESC, amount, currency)
                                      : format("^J%6.2f^k ^Q%7.2f^k ^M%3s^k  %c%cNNN%9.2f %s", jc, pocet,
                                               unit.c_str(), ESC, kSaleCode[code], amount, currency);
        if (!obal && zlava_perc > 0) {
            if (!write_receipt_text(sale + "\r\n")) return false;
            // "ľ" of the label in Windows-1250.
            return write_receipt_text(format("^DZ\xBE"
                                             "ava %2d%%^k ^Q1^k ^M x^k %c%cBNN %6.2f %s",
                                             static_cast<int>(zlava_perc), ESC, kDiscountCode[code],
                                             -discount, currency) +
                                      "^N\r\n");
        }
        return write_receipt_text(sale + "^N\r\n");
    }
    const std::string sale =
        obal ? format("^J%6.2f^k  ^Q%7.2f^k ^M%-3s^k %c8ANN%9.2f %s", jc, pocet, unit.c_str(), ESC, amount,
                      currency)
             : format("^J%6.2f^k  ^Q%7.2f^k ^M%-3s^k ^R%s^k %c%cANN%9.2f %s", jc, pocet, unit.c_str(),
                      main_.doc_info.uid.c_str(), ESC, kReturnCode[code], amount, currency);
    return write_receipt_text(sale + "^N\r\n");
}

bool SalesScreenPresenter::print_allowed() {
    if (main_.settings.demo) return true;
    const std::int32_t status = main_.online_sts(1, 0);
    if (status < 1) {
        box(W1250("Nepodarilo sa zdetekovat pokladňu.\r\nDoklad nebol vytlačený."), msg(Msg::kAppTitle));
        return false;
    }
    if ((status & kStatusMask) > 1) {
        box(format("ON LINE status = %04X", static_cast<unsigned>(status & kStatusMask)),
            msg(Msg::kAppTitle));
        return false;
    }
    return true;
}

bool SalesScreenPresenter::rows_have_item_codes() {
    const auto& rows = dm_.Table_doklad.rows();
    for (std::size_t i = 0; i < rows.values.size(); ++i) {
        const std::int64_t idx = tables::asInteger(rows.at(i, "IDX_DPH"));
        if (has_item_code(idx, tables::asInteger(rows.at(i, "OBAL")) != 0,
                          tables::asNumber(rows.at(i, "POCET")),
                          tables::asInteger(rows.at(i, "ZLAVA_PERC")))) {
            continue;
        }
        box(W1250("Položka \"").str() + tables::asText(rows.at(i, "NAZOV")) +
                W1250("\" nemá v eKase kód pre sadzbu DPH č. ").str() + std::to_string(idx) +
                W1250(".\r\nDoklad nebol vytlačený.").str(),
            kInputError);
        return false;
    }
    return true;
}

bool SalesScreenPresenter::write_receipt(const Payment& payment) {
    auto& table = dm_.Table_doklad;
    const std::size_t n = table.record_count();
    table.first();
    show_receipt_view(true);
    if (main_.settings.demo) view_.setInFront("RE_doklad", true);
    for (std::size_t i = 0; i < n; ++i) {
        if (!write_receipt_row()) return false;
        table.next();
    }
    if (!receipt_started) return false;
    if (!write_receipt_text(format("%ck%12.2f %s\r\n", ESC, total_cents / 100.0, currency_text.c_str())))
        return false;
    for (int slot = 0; slot < kTenderCount; ++slot) {
        const double amount = payment.tenders[static_cast<std::size_t>(slot)];
        if (amount == 0) continue;
        if (!write_receipt_text(format("%cP%d%12.2f\r\n", ESC, slot + 1, amount))) return false;
    }
    std::vector<std::string> footer;
    if (take_footer_lines) footer = take_footer_lines();
    for (const auto& line : footer) {
        const std::string clean = clean_bridge_text(line);
        if (!clean.empty() && !write_receipt_text(clean + "\r\n")) return false;
    }
    const std::string end = format("%ce", ESC);
    if (demo_copy_) {
        std::vector<std::string> shown = receipt_lines_;
        shown.push_back(end);
        overwrite_existing(program_dir + "/demo_bl.tmp", joined(shown));
    }
    if (!write_receipt_text(end)) return false;
    if (!receipt_file_) return true;  // DEMO mode: nothing to hand over
    const bool closed = std::fflush(receipt_file_.get()) == 0;
    receipt_file_.reset();
    return closed;
}

bool SalesScreenPresenter::hand_over(const HandOverRecord& record) {
    core::BridgeLink::CommandHandOver how;
    how.wait_ms = kCommandWaits * 100;
    how.attempts = kCopyAttempts;
    how.retry_pause_ms = 300;
    how.box_on_failure = false;
    how.answers = {"info.txt"};
    // The record is on disk before the bill can appear, and goes when the bill did not.
    how.before_commit = [&] { return book_.begin(record); };
    how.not_committed = [&] { book_.cancel(); };
    // lan_bl.txt holds just these chunks: they go as written, not read back.
    std::string text;
    for (const auto& chunk : receipt_lines_) text += chunk;
    return main_.link.hand_over_command(text, how);
}

bool SalesScreenPresenter::rows_free() {
    if (main_.settings.demo || !book_.standing()) return true;
    // Rows handed over may be registered: they change only once that is known.
    settle_handover();
    return !book_.standing();
}

void SalesScreenPresenter::book_registered(const HandOverRecord& handed, const core::DocInfo& registered) {
    book_.book_registered(handed, registered);
    auto& table = dm_.Table_doklad;
    try {
        if (!table.active()) table.open();
    } catch (const std::exception& e) {
        show_db_error(e.what());
        return;
    }
    filter_open_document();
    recalc_total();
}

HandOverBook::Outcome SalesScreenPresenter::settle_handover() {
    if (main_.settings.demo) return HandOverBook::Outcome::none;
    const auto outcome = book_.settle();
    if (outcome == HandOverBook::Outcome::registered) {
        filter_open_document();
        recalc_total();
    }
    return outcome;
}

void SalesScreenPresenter::show_change(const Payment& payment) {
    const double change = total_cents / 100.0 - payment.paid_total;
    if (change > -0.001 && change < 0.001) {
        view_.setText("GroupBox_cena", msg(Msg::kPaid));
        view_.setText("L_celkom", "0.00");
    } else {
        view_.setText("GroupBox_cena", msg(Msg::kChange));
        view_.setText("L_celkom", format("%0.2f", change));
    }
}

HandOverRecord SalesScreenPresenter::receipt_record(std::time_t pressed) const {
    // The record names exactly the rows the text is written from, as just read.
    const auto& table = dm_.Table_doklad;
    HandOverRecord record;
    record.kind = HandOverRecord::Kind::receipt;
    record.unique_before = main_.link.last_unique_number();
    record.number_before = main_.doc_info.number;
    for (std::size_t i = 0; i < table.record_count(); ++i)
        record.rows.push_back(tables::asInteger(table.value_at(i, "ID_PRIMARY")));
    std::sort(record.rows.begin(), record.rows.end());
    record.total_cents = total_cents;
    record.moment = pressed;
    record.workstation = main_.settings.workstation;
    return record;
}

void SalesScreenPresenter::BitBtn_tlacClick() {
    const std::time_t pressed = clock_();
    // The moment of pressing is the rows' DATUM and CAS once registered.
    if (view_.checked("CheckBox_paragon") && clean_bridge_text(view_.text("Edit_paragon")).empty()) {
        box(W1250("Chyba pri zadaní čísla PARAGÓNU"), kInputError);
        view_.focus("Edit_paragon");
        return;
    }
    view_.setText("Edit_zlava", "0");
    if (!action_armed) return;
    auto& table = dm_.Table_doklad;
    const bool demo = main_.settings.demo != 0;
    // The record of the receipt is synced to disk while the bridge answers the status query: its rows
    // are read first. Every way out that hands nothing over empties it again.
    struct DropEarly {
        HandOverBook& book;
        ~DropEarly() { book.drop_early(); }
    } drop_early{book_};
    bool refreshed = false;
    if (!demo && total_cents <= kTotalLimitCents && !main_.link.last_unique_number().empty() &&
        table.active()) {
        try {
            table.refresh();
            refreshed = true;
            if (table.record_count() > 0) book_.begin_early(receipt_record(pressed));
        } catch (const std::exception&) {
            // Read again below, where a failure is shown.
        }
    }
    if (!print_allowed()) return;
    if (total_cents > kTotalLimitCents) {
        box(msg(Msg::kAmountUnusual), msg(Msg::kAmountUnusualTitle));
        return;
    }
    try {
        if (table.active() && !refreshed) table.refresh();
    } catch (const std::exception& e) {
        show_db_error(e.what());
        return;
    }
    if (!table.active() || table.record_count() == 0) {
        view_.focus("Edit_predaj");
        return;
    }
    if (!rows_have_item_codes()) return;
    if (!demo) {
        // A document handed over before and not settled comes first: it may hold these very rows.
        using Outcome = HandOverBook::Outcome;
        const Outcome settled = settle_handover();
        if (settled == Outcome::registered || settled == Outcome::silent || settled == Outcome::unbooked) {
            view_.focus("Edit_predaj");
            return;
        }
        // The bridge's last document is what its answer to this receipt is compared with.
        if (main_.link.last_unique_number().empty()) main_.link.lan_get_info(main_.settings.lan_info, false);
    }
    HandOverRecord record;
    try {
        record = receipt_record(pressed);
    } catch (const std::exception& e) {
        show_db_error(e.what());
        return;
    }
    demo_copy_ = exists(program_dir + "/demo_bl.tmp");
    main_.set_timer(false);
    doc_no_before = main_.doc_info.number;
    // The booking refreshed the open document's rows already.
    bool booked = false;
    // Registered, its booking left until the handler has returned: the answer that reported it.
    std::optional<core::DocInfo> to_book;
    // Each attempt writes the whole text and hands it over anew.
    for (;;) {
        Payment payment;
        if (main_.settings.show_payment == 1 && show_payment_form) {
            const std::optional<Payment> decided = show_payment_form();
            if (!decided) {
                demo_copy_ = false;
                return;
            }
            payment = *decided;
        } else {
            payment.tenders[0] = total_cents / 100.0;
        }
        bool handed_over = false;
        if (tenth_tender_used(payment.tenders)) {
            box(tenth_tender_box().text, tenth_tender_box().title);
        } else {
            handed_over = write_receipt(payment) && (demo || hand_over(record));
        }
        receipt_file_.reset();
        if (handed_over && demo) {
            try {
                sales_.delete_open_rows();
            } catch (const std::exception& e) {
                show_db_error(e.what());
                break;
            }
            view_.setStatusPanel(1, main_.doc_info.unique_number);
            view_.setStatusPanel(3, main_.doc_info.time);
            total_cents = 0;
            break;
        }
        if (handed_over) {
            show_change(payment);
            bool answered = false;
            // A fresh number tells that the bridge answered this receipt.
            main_.doc_info.number = -1;
            core::DocAnswer last;
            for (;;) {
                last = main_.link.get_info();
                answered = answered || last.document;
                if (last.read) break;
                main_.online_sts(1, 0);
                if (box(msg(Msg::kNoReceiptDataRetry), msg(Msg::kSaleTitle), BoxButtons::yesNo,
                        BoxAnswer::yes) != BoxAnswer::yes)
                    break;
            }
            // A document already known registered needs no second look.
            if (!main_.link.wait_until(500, [&] { return book_.registered_now(record, last); })) {
                last = main_.link.lan_get_info(main_.settings.lan_info, false);
                answered = answered || last.document;
            }
            // The marking's commit waits for the disk: the cashier need not wait for it.
            const auto outcome = book_.conclude(last, answered, static_cast<bool>(after_handler));
            if (outcome == HandOverBook::Outcome::toBook) to_book = last.info;
            if (outcome == HandOverBook::Outcome::registered || to_book) {
                booked = true;
                view_.setStatusPanel(1, last.info.unique_number);
                view_.setStatusPanel(3, last.info.time);
                total_cents = 0;
                break;
            }
            // Silent or unbooked: the record stands and the document may not go again.
            if (outcome != HandOverBook::Outcome::notRegistered) break;
        }
        if (box(msg(Msg::kRepeatReceipt), msg(Msg::kAppTitle), BoxButtons::yesNo, BoxAnswer::yes) !=
            BoxAnswer::yes)
            break;
        receipt_started = false;
    }
    if (to_book) {
        // None of the printed rows shows as open while their marking waits; the record stands for them.
        table.close();
        show_document();
        after_handler([this, record, registered = *to_book] { book_registered(record, registered); });
    } else if (booked && table.filtered && table.filter == sales_.own_open()) {
        show_document();
    } else {
        filter_open_document();
    }
    receipt_started = false;
    view_.setText("Edit_predaj", "");
    view_.setText("EditUID", main_.doc_info.uid);
    if (main_.view) main_.view->setText("EditUID", main_.doc_info.uid);
    view_.focus("Edit_predaj");
    demo_copy_ = false;
}

}  // namespace pos::forms
