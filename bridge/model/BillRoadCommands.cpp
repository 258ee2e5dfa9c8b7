// Command bills: the one action a command names, then the answer of a query, filed and handed to the
// channel that brought the bill.
#include <ctime>
#include <string_view>

#include "bridge/core/Base64.h"
#include "bridge/model/BillRoad.h"

using zelvo::core::Interval;

using zelvo::bill::BillCommand;
using zelvo::bill::commandEquals;
using zelvo::bill::ESC_c;
using zelvo::bill::ESC_d;
using zelvo::bill::ESC_F;
using zelvo::bill::ESC_m;
using zelvo::bill::ESC_n;
using zelvo::bill::ESC_o;
using zelvo::bill::ESC_x;
using zelvo::bill::ESC_XD;
using zelvo::bill::ESC_XS;
using zelvo::bill::ParsedBill;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
using zelvo::core::toTildeHex;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

constexpr std::int16_t kBadIntervalCode = code::kBadInterval;
constexpr const char* kBadIntervalText = "Invalid summary intervals inserted";
constexpr char kAck = '\x06';
constexpr char kNak = '\x15';
constexpr std::size_t kMaxFramedAnswer = 0xFFFF;

[[noreturn]] void badInterval() { throw FmException(kBadIntervalCode, kBadIntervalText); }

bool allDigits(std::string_view field) {
    for (const char c : field) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The two CR-ended fields after the three command bytes, each `width` digits; -520 otherwise.
std::pair<std::string, std::string> intervalFields(const std::string& text, std::size_t width) {
    const std::size_t first = text.find('\r');
    if (first == std::string::npos || first < 3) badInterval();
    std::size_t second = text.find('\r', first + 1);
    if (second == std::string::npos) second = text.size();
    std::string from = text.substr(3, first - 3);
    std::string to = text.substr(first + 1, second - first - 1);
    if (from.size() != width || to.size() != width) badInterval();
    if (!allDigits(from) || !allDigits(to)) badInterval();
    return {std::move(from), std::move(to)};
}

// Local midnight of YYYYMMDD; days and months past their end roll over as mktime does, and a date it
// cannot represent gives -1.
std::int64_t localMidnight(const std::string& date) {
    std::tm tm{};
    tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(date.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(date.substr(6, 2));
    tm.tm_isdst = 0;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace

std::string BillRoad::frameAnswer(const std::string& answer) {
    // A length the two bytes cannot carry would make the client misread every byte after it.
    if (answer.empty() || answer.size() > kMaxFramedAnswer) return std::string(1, kNak);
    std::string frame;
    frame.reserve(answer.size() + 3);
    frame += kAck;
    frame += static_cast<char>((answer.size() >> 8) & 0xFF);
    frame += static_cast<char>(answer.size() & 0xFF);
    frame += answer;
    return frame;
}

Interval BillRoad::commandInterval(const std::string& text) {
    Interval interval;
    if (text.compare(0, ESC_XS.size(), ESC_XS) == 0) {
        auto [from, to] = intervalFields(text, 11);
        interval.numberFrom = std::move(from);
        interval.numberTo = std::move(to);
        interval.flags = Interval::kNumberRange;
    } else {
        const auto [from, to] = intervalFields(text, 8);
        interval.dateFrom = localMidnight(from);
        interval.dateTo = localMidnight(to);
        interval.flags = Interval::kDateRange;
    }
    return interval;
}

void BillRoad::processCommandBill(Bill& bill) {
    const ParsedBill& parsedBill = *bill.parsed;
    const BillCommand& command = parsedBill.command();
    // A client that learns it is done from the query after it has it answered by that query's answer.
    bill.recordByBytes = !command.isQuery() && !bill.identity().fromFile && !bill.identity().digest.empty() &&
                         !(bill.loader() && bill.loader()->learnsByQuery());

    if (commandEquals(command, ESC_n)) {
        printText(parsedBill.text, true, "text", &bill, bill.identity());
    } else if (commandEquals(command, ESC_F)) {
        auto hold = host.sharedDeviceLock().tryAcquire();
        if (!client()->isConnected()) client()->open();
        client()->setEscSeq(toTildeHex(parsedBill.payload()));
    } else if (commandEquals(command, ESC_o)) {
        host.openDrawer();
    } else if (commandEquals(command, ESC_d)) {
        printDailyReport(&bill);
    } else if (commandEquals(command, ESC_x)) {
        printIntermediateReport(&bill);
    } else if (commandEquals(command, ESC_m)) {
        printMonthlyReport(&bill);
    } else if (commandEquals(command, ESC_XS) || commandEquals(command, ESC_XD)) {
        printReport(commandInterval(parsedBill.text), &bill);
    } else if (commandEquals(command, ESC_c)) {
        host.printLastReceiptCopy();
    }
    if (bill.reachedPpekk) {
        // This bill's document printed: an earlier bill's failure no longer stands for the last document,
        // and the document query asked to learn that this one is done would read it as its own.
        std::lock_guard lock(infoMutex);
        if (cachedInfo.code != 1 && cachedInfo.code != zelvo::core::kOutcomeUnknown) cachedInfo = FullInfo{};
    }

    if (!command.isQuery()) return;
    const std::string answer = answerQuery(bill);
    writeQueryAnswer(command, answer);
    const bool framed = command.isDataQuery() && !command.isPlainDataQuery();
    if (framed && answer.size() > kMaxFramedAnswer) {
        LogLocator::get().log(code::kOther, "Answer of " + std::to_string(answer.size()) +
                                                " bytes does not fit a TCP reply frame; the reply is a NAK");
    }
    // Sent by the worker after it lets the device go: a slow client must not hold the device.
    bill.channelAnswer = framed ? frameAnswer(answer) : answer;
}

}  // namespace zelvo::model
