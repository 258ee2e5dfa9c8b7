// The main form's queries over the bridge link: the device status and its warnings, the status dumps,
// the VAT rates, and what the form shows of them and of the document information.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/MessageBus.h"
#include "pos/core/TSLM7100.h"

namespace pos::core {

namespace {

constexpr char ESC = 0x1B;
// The queries' command texts.
const std::string kStatusCommand = {ESC, 0x11, ESC, 'e'};
const std::string kVatRatesCommand = {ESC, '!', 'd'};  // no closing ESC "e", as the bridge expects
// The letter 'v' gives the five bytes ESC "!" "v" ESC "e".
std::string statusDumpCommand(char letter) { return {ESC, '!', letter, ESC, 'e'}; }
// The status record's markers: the bridge answered ("F", "S", 0xAA), or not.
constexpr std::array<std::uint8_t, 3> kAnsweredMarkers = {0x46, 0x53, 0xAA};
constexpr std::array<std::uint8_t, 3> kSilentMarkers = {'X', 'X', 'X'};
// Spelt as the bridge writes them: another spelling is not the bridge's file.
constexpr std::string_view kInfoFile = "info.txt";
constexpr std::string_view kFmStsFile = "Fm_sts.bin";

// Fixed notation with two decimals after rounding to 10 significant digits.
std::string amountText(double value, char separator) {
    // The first rounding removes the traces of binary sums: 0.37499999999999 becomes 0.375 and
    // prints as 0.38, where direct printing would give 0.37.
    char rounded[64];
    std::snprintf(rounded, sizeof rounded, "%.9e", value);
    char text[64];
    // From 1e10 on, ten digits no longer reach the decimals, so the exponent form is used:
    // 12345678901 gives "1.234567890E+10".
    if (std::fabs(value) >= 1e10) {
        std::snprintf(text, sizeof text, "%.9E", value);
    } else {
        std::snprintf(text, sizeof text, "%.2f", std::strtod(rounded, nullptr));
    }
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', separator);
    return out;
}

// One row per warning box of online_sts; a row with onlyWhenWarned set is skipped unless the
// caller passes warn as 1.
struct BitWarning {
    int bit;
    int text;
    int title;  // 0: the fixed title "KV7100"
    bool onlyWhenWarned;
};
// The rows' order is the order of the boxes, and several can follow one another for a single
// status.
constexpr BitWarning kBitWarnings[] = {{10, Msg::kDeviceStateToSolve, Msg::kTillStateTitle, false},
                                       {14, Msg::kDeviceWarns, Msg::kWarningTitle, false},
                                       {13, Msg::kDeviceFault, 0, true},
                                       {12, Msg::kFiscalPartNotReady, Msg::kWarningTitle, false},
                                       {7, Msg::kNoFiscalMemory, Msg::kDeviceErrorTitle, false},
                                       {6, Msg::kNoDisplay, Msg::kDeviceErrorTitle, false},
                                       {5, Msg::kNoPrinter, Msg::kDeviceErrorTitle, false}};

}  // namespace

bool TSLM7100::bridge_present() {
    try {
        const platform::MessageBus bus;
        // The window found last time, while it is still there under the title, saves reading the folder.
        if (bus.isWindow(bridge_window, settings.rxw)) return true;
        // A failed search stores 0, so the handle of a closed bridge is not kept.
        bridge_window = bus.findWindow(settings.rxw);
        return bridge_window != 0;
    } catch (const std::exception&) {
        return false;  // no usable bus: no bridge to be found
    }
}

// Asks for the status through files: remove the old answer, send the command, wait for the new
// one. True means that an answer came, though its word may be 0. A caller that has just found the
// bridge passes present as true to save a second search.
bool TSLM7100::lan_online_sts(std::int32_t timeout_ms, bool present) {
    status.word = 0;
    // Must come before the command, or the poll could take the previous info.txt for the new
    // answer.
    link.delete_answer(kInfoFile);
    if (!present && !bridge_present()) return false;
    if (!link.lan_send_command(kStatusCommand, timeout_ms, {std::string(kInfoFile)})) return false;
    return link.poll_answer(kInfoFile, timeout_ms, [this](AnswerScanner& in) {
        // The first number only proves that the answer is there; the second is the status word. An
        // answer without a second number leaves the word at 0.
        if (!in.integer(true)) return false;  // not written yet
        if (const auto word = in.integer()) status.word = *word;
        if (status.word == 0) wait_ms(50);
        return true;
    });
}

// Refreshes the status and returns its word, where 0 means no answer or an empty status. Demo mode
// reports 1 and leaves markers and flags as they were.
std::int32_t TSLM7100::online_sts(std::uint8_t show, std::uint8_t warn) {
    status.word = 0;
    if (settings.demo) {
        status.word = 1;
        return 1;
    }
    const bool answered = bridge_present() && lan_online_sts(settings.lan_dc, true);
    status.markers = answered ? kAnsweredMarkers : kSilentMarkers;
    if (status.word == 0) wait_ms(10);
    if (manager.filelog) log_err("online_sts():zac");
    if (status.markers != kAnsweredMarkers) {
        status.word = 0;
        return 0;
    }
    device_ready = 1;
    status.flags.fill(0);
    // 0x0800 is bit 11; it is cleared before the flags are split, so neither they nor the returned
    // word show it.
    if (manager.displej == 0) status.word &= ~0x0800;
    // The highest bit comes first: a word of 0x8008 sets flags[0] for bit 15 and flags[12] for bit
    // 3. Bits 2 to 0 stay in the word alone.
    for (int bit = 15; bit >= 3; --bit) status.flags[15 - bit] = (status.word >> bit) & 1;
    if (show == 1) {
        for (const auto& w : kBitWarnings) {
            if (!status.flag(w.bit) || (w.onlyWhenWarned && warn != 1)) continue;
            show_box({msg_table[w.text], w.title ? msg_table[w.title] : std::string("KV7100"), BoxButtons::ok,
                      BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::application});
        }
    }
    if (manager.filelog) log_err("online_sts():end");
    // Tested after the masking, so a word with nothing but bit 11 counts as 0 when displej is 0.
    set_tray_icon(status.word == 0 ? 1 : 0);
    return status.word;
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

// Returns the length of the new dump, or 0 when the bridge gave none, in which case status_dump
// keeps its earlier text.
std::size_t TSLM7100::read_status_dump(char letter) {
    if (online_sts(0, 0) == 0) return 0;
    link.delete_answer(kFmStsFile);
    if (!link.lan_send_command(statusDumpCommand(letter), settings.lan_info, {std::string(kFmStsFile)}))
        return 0;
    std::size_t length = 0;
    const auto take = [&](AnswerScanner& in) {
        // Taken by itself to tell an empty file from a written one, then put back at the front of
        // the text.
        const auto first = in.byte();
        if (!first) return false;  // not written yet
        std::string text(1, *first);
        // The length is tested before a token is added, so the last token may carry the text past
        // 1000 bytes.
        while (text.size() <= 1000) {
            const auto token = in.token(50);
            if (!token) break;
            text += *token + "\r\n";
        }
        status_dump = text;
        length = text.size();
        return true;
    };
    link.poll_answer(kFmStsFile, settings.lan_info, take, 0, link.lan_repeat());
    return length;
}

bool TSLM7100::lan_read_vat_rates(std::int32_t timeout_ms) {
    // The status dump uses the same answer file, so the two queries must follow one another, and
    // each clears the other's remains first.
    link.delete_answer(kFmStsFile);
    if (!link.lan_send_command(kVatRatesCommand, timeout_ms, {std::string(kFmStsFile)})) return false;
    return link.poll_answer(
        kFmStsFile, timeout_ms,
        [this](AnswerScanner& in) {
            const auto first = in.integer(true);
            if (!first) return false;  // not written yet
            vat_rates[0] = static_cast<std::uint8_t>(*first);
            for (std::size_t i = 1; i < vat_rates.size(); ++i) {
                const auto rate = in.integer();
                // A short answer ends the reading, and the remaining rates keep their earlier
                // values.
                if (!rate) break;
                vat_rates[i] = static_cast<std::uint8_t>(*rate);
            }
            return true;
        },
        100, link.lan_repeat());
}

bool TSLM7100::read_vat_rates() { return lan_read_vat_rates(settings.lan_info); }

// The dump and the rates are asked for once after each FormCreate. 1 means that the queries were
// made by this call, not that they were answered.
std::int32_t TSLM7100::read_build_and_vat() {
    if (!build_pending) return 0;
    read_status_dump('v');
    read_vat_rates();
    build_pending = 0;
    return 1;
}

// The callers here pass 0 for a working link and 1 for a missing bridge or an empty status.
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
