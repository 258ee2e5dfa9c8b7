#include "bridge/model/BillText.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "bridge/bill/BillEscape.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::kEsc;

namespace zelvo::model {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kBillEnd =
    "\x1B"
    "e";
constexpr const char* kRule = "----------------------------------------\r\n";
// The invoice line is padded to this many bytes, CR LF included.
constexpr std::size_t kInvoiceLineBytes = 44;
// Letters that the receipt scanner reads as a command after '^' once the '^' codes are replaced.
constexpr std::string_view kAttributeLetters = "DIJMPQcet";
// Far beyond any amount the bill road takes; keeps the conversion to cents exact.
constexpr double kAmountLimit = 1e12;

// An operator's text as plain text of a bill: control bytes go (CR LF pairs stay when `lineEnds`), a
// '^' is doubled so that no '^' code comes of it, and a '^' that would still open a command (before
// one of `unsafe` or at the end, where the next text follows) is dropped.
std::string operatorText(const std::string& in, bool lineEnds, std::string_view unsafe) {
    std::string clean;
    clean.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (lineEnds && c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
            clean += kLineEnd;
            ++i;
        } else if (c >= 0x20) {
            clean += static_cast<char>(c);
        }
    }
    // From the end, so that a dropped '^' lets the one before it meet the letter after it.
    std::string reversed;
    char next = 0;  // the next byte kept, 0 at the end
    for (auto it = clean.rbegin(); it != clean.rend(); ++it) {
        if (*it == '^') {
            if (next == 0 || unsafe.find(next) != std::string_view::npos) continue;
            reversed += "^^";
        } else {
            reversed += *it;
        }
        next = *it;
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

std::int64_t cents(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) > kAmountLimit) {
        throw std::invalid_argument("Amount is not valid");
    }
    return std::llround(amount * 100.0);
}

// Fixed notation with two decimals, '.' and no grouping.
std::string money(std::int64_t value) {
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    std::string out = value < 0 ? "-" : "";
    out += std::to_string(magnitude / 100);
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    out += static_cast<char>('0' + fraction % 10);
    return out;
}

// Right-aligned in at least `width` characters; longer text stays whole.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A bill reads one digit after ESC 'P': "10" would pay tender 1 with a leading 0 in the amount.
void checkTenders(const TenderAmounts& tenders) {
    for (double amount : tenders) cents(amount);
    if (tenders[9] != 0.0) throw std::invalid_argument("Tender 10 cannot be written in a bill");
}

std::string localTime(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &tm);
    return std::string(buffer, length);
}

}  // namespace

BillTextBuilder::BillTextBuilder(ZelvoModel&) : BillTextBuilder(Clock{}) {}

BillTextBuilder::BillTextBuilder(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::time(nullptr); };
}

void BillTextBuilder::invoicePayment(const InvoicePaymentRecord& record) {
    text.str("");
    const double sign = record.storno ? -1.0 : 1.0;
    checkTenders(record.tenders);
    const std::string amount = padded(money(cents(sign * record.amount)), 8);

    std::string bill =
        "\x1B"
        "B^t\r\n";
    bill += operatorText(record.description, true, kAttributeLetters);
    bill += operatorText(record.paymentForm, false, kAttributeLetters);
    bill += kLineEnd;

    std::string line = W1250("č. ^I").str();
    // The number ends at the first "^k" the scanner meets.
    line += operatorText(record.invoiceNumber, false, "k");
    line += "^k ";
    line += kEsc;
    line += record.storno ? "9ANN" : "0NNN";
    line += amount + " EUR" + kLineEnd;
    while (line.size() < kInvoiceLineBytes) line.insert(line.find(kEsc), 1, ' ');
    bill += line;

    bill +=
        "\x1B"
        "k " +
        amount + kLineEnd;
    for (std::size_t i = 0; i < record.tenders.size(); ++i) {
        if (record.tenders[i] == 0.0) continue;
        bill +=
            "\x1B"
            "P" +
            std::to_string(i + 1) + " " + padded(money(cents(sign * record.tenders[i])), 8) + " EUR" +
            kLineEnd;
    }
    bill += operatorText(record.issuedBy, true, kAttributeLetters);
    bill += kLineEnd;
    bill += kBillEnd;
    text.str(bill);
}

void BillTextBuilder::cashOperation(const TenderAmounts& tenders, const std::string& description,
                                    const std::string& issuedBy, bool isWithdrawal) {
    text.str("");
    checkTenders(tenders);
    const int sign = isWithdrawal ? -1 : 1;

    std::string bill = isWithdrawal ? "\x1Bv^t" : "\x1BV^t";
    bill += operatorText(description, true, kAttributeLetters);
    bill += operatorText(issuedBy, true, kAttributeLetters);
    // Summed in cents, so the total is the sum of the amounts as written.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < tenders.size(); ++i) {
        if (tenders[i] == 0.0) continue;
        const std::int64_t amount = sign * cents(tenders[i]);
        total += amount;
        bill +=
            "\x1B"
            "P" +
            std::to_string(i + 1) + " " + money(amount) + " EUR" + kLineEnd;
    }
    bill +=
        "\x1B"
        "k " +
        money(total) + kLineEnd;
    bill += kBillEnd;
    text.str(bill);
}

void BillTextBuilder::coinCount(const CoinCounts& euroCounts, const CoinCounts& centCounts) {
    text.str("");
    std::string bill =
        "\x1B"
        "n\r\n";
    bill += kRule;
    bill += "MINCOVKA             " + localTime(clock_()) + kLineEnd;
    bill += kRule;
    // 64-bit products: a large count must not wrap into a wrong sum.
    std::int64_t total = 0;  // cents
    for (const auto& [value, count] : euroCounts) {
        if (count <= 0) continue;
        const std::int64_t sum = static_cast<std::int64_t>(value) * count;
        total += sum * 100;
        bill += padded(std::to_string(value), 6) + " EUR  x  " + padded(std::to_string(count), 7) +
                " ks = " + padded(std::to_string(sum), 8) + " EUR" + kLineEnd;
    }
    for (const auto& [value, count] : centCounts) {
        if (count <= 0) continue;
        const std::int64_t sum = static_cast<std::int64_t>(value) * count;
        total += sum;
        bill += padded(std::to_string(value), 6) + " CENT x  " + padded(std::to_string(count), 7) +
                " ks = " + padded(money(sum), 8) + " EUR" + kLineEnd;
    }
    bill += kRule;
    bill += "Celkom                      " + padded(money(total), 8) + " EUR" + kLineEnd;
    bill += kRule;
    bill += "\x1Bp";
    bill += kBillEnd;
    text.str(bill);
}

}  // namespace zelvo::model
