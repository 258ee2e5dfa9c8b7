// The outer layer of a bill: its opening command, raw-data spans, '^' codes and the parsed result.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bill/EKasaReceipt.h"
#include "bridge/bill/Location.h"

namespace zelvo::bill {

inline const std::string ESC_G = "\x1BG";
inline const std::string ESC_b =
    "\x1B"
    "b";
inline const std::string ESC_B =
    "\x1B"
    "B";
inline const std::string ESC_V = "\x1BV";
inline const std::string ESC_v = "\x1Bv";
inline const std::string ESC_t = "\x1Bt";
inline const std::string ESC_n = "\x1Bn";
inline const std::string ESC_F =
    "\x1B"
    "F";
inline const std::string ESC_GT = "\x1B>";
inline const std::string ESC_o = "\x1Bo";
inline const std::string ESC_d =
    "\x1B"
    "d";
inline const std::string ESC_x = "\x1Bx";
inline const std::string ESC_m = "\x1Bm";
inline const std::string ESC_XS = "\x1BXS";
inline const std::string ESC_XD = "\x1BXD";
inline const std::string ESC_c =
    "\x1B"
    "c";
inline const std::string ESC_C =
    "\x1B"
    "C";
inline const std::string ESC_Q = "\x1BQ";
inline const std::string ESC_q = "\x1Bq";
inline const std::string ESC_U = "\x1BU";
inline const std::string ESC_I = "\x1BI";
inline const std::string ESC_i = "\x1Bi";
inline const std::string ESC_EXCL = "\x1B!";
inline const std::string ESC_DC1 = "\x1B\x11";
inline const std::string ESC_PLUS = "\x1B+";
inline const std::string ESC_g = "\x1Bg";
inline const std::string ESC_HASH = "\x1B#";

// The command that opens a bill: ESC and its letter (and the byte after '!' or 'X').
class BillCommand {
  public:
    BillCommand() = default;
    // Empty (unrecognised) unless the second byte is a command letter.
    explicit BillCommand(const std::string& bytes);

    std::string text() const { return text_; }
    bool isQuery() const { return query_; }
    bool isTextCommand() const { return textCommand_; }
    bool isActionCommand() const { return actionCommand_; }
    bool isDataQuery() const;
    bool isPlainDataQuery() const;

  private:
    std::string text_;
    bool query_ = false;
    bool textCommand_ = false;
    bool actionCommand_ = false;
};

// ESC 'X' constants match all three bytes, the others the first two.
bool commandEquals(const BillCommand& command, const std::string& constant);

// The '^' codes of bill text and what they stand for.
class PrinterSequences {
  public:
    PrinterSequences();

    void setB(std::string&& bytes) { set('B', std::move(bytes)); }
    void setH(std::string&& bytes) { set('H', std::move(bytes)); }
    void setN(std::string&& bytes) { set('N', std::move(bytes)); }
    void setZ(std::string&& bytes) { set('Z', std::move(bytes)); }
    // Null for a character that is no code.
    const std::string* find(char code) const {
        const auto index = static_cast<unsigned char>(code);
        return present_[index] ? &table_[index] : nullptr;
    }

  private:
    void set(char code, std::string&& bytes);

    // Indexed by the code byte: every bill byte after a caret is looked up.
    std::array<std::string, 256> table_;
    std::array<bool, 256> present_{};
};

enum class BillKind { Command = 0, Location = 1, Receipt = 2 };

struct ParsedBill {
    std::unique_ptr<zelvo::bill::Location> location;  // a location bill whose block could be read
    std::unique_ptr<EKasaReceipt> receipt;      // a receipt bill
    std::string text;                           // from the first ESC on, after the transformations
    BillCommand billCommand;

    const BillCommand& command() const { return billCommand; }
    bool hasCommand() const { return !billCommand.text().empty(); }
    bool isLocation() const;
    BillKind kind() const;
    // The text from its third byte to the last byte that is neither ESC nor 'e'.
    std::string payload() const;
    // Rewrites the amount between ESC 'k' and the next CR LF with two decimals.
    void setTotalAmount(double amount);
};

// Raw-data spans (ESC 'F' or ESC '>' up to ETX) removed; the ESC that opened each stays.
std::string stripRawSpans(std::string_view text);
// '^' codes replaced and ESC 'e' and ESC 'n' removed.
std::string substituteCodes(std::string_view text, const PrinterSequences& sequences);

// The bill's bytes parsed: -553 for ESC '#', -1001 without a recognised command; errors of the receipt
// scanner and of the location block pass through.
std::unique_ptr<ParsedBill> parseBill(const std::string& data, const PrinterSequences& sequences);

}  // namespace zelvo::bill
