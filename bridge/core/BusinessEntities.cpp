/*
 * Builds a status snapshot and renders it as text. A new snapshot takes its date and time from the
 * clock, while the other fields keep their defaults from the class. The text has no labels, so the
 * order of the lines is the format and an empty value still takes up its line.
 */
#include "bridge/core/BusinessEntities.h"

#include <ctime>

#include "bridge/core/Utils.h"

namespace zelvo::core {

namespace {

std::string formatTm(const char* pattern, const std::tm& tm) {
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
    return std::string(buffer, n);
}

}  // namespace

FullInfo::FullInfo() {
    // One clock read for both texts, so date and time always belong to the same minute.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // If the conversion fails, date and time both stay empty.
    if (localtime_r(&now, &tm) != nullptr) {
        date = formatTm("%d.%m.%Y", tm);
        time = formatTm("%R", tm);
    }
}

bool FullInfo::hasData() const {
    // Any code but 1 counts as data by itself. The default "NONE" texts and zero numbers count
    // too, since only emptiness is tested.
    if (code != 1) return true;
    return !uid.empty() || !uniqueNumber.empty() || !number.empty() || !date.empty() || !time.empty() ||
           !okp.empty();
}

std::string toInfoText(const FullInfo& info) {
    static constexpr const char* kEol = "\r\n";
    std::string out;
    auto line = [&out](const std::string& value) { out += value + kEol; };
    auto amount = [&line](double value) { line(doubleToString(value, 2)); };
    line(std::to_string(info.code));
    line(info.uid.empty() ? "NONE" : info.uid);
    line(info.okp.empty() ? "NONE" : info.okp);
    line(info.uniqueNumber);
    line(info.number);
    amount(info.turnoverBasic);
    amount(info.turnoverReduced);
    amount(info.turnoverZero);
    amount(info.returnables);
    amount(info.invoicePayments);
    amount(info.vatBasic);
    amount(info.vatReduced);
    line(info.amountText1);
    line(info.amountText2);
    line(info.date);
    line(info.time);
    out += '\x03';
    return out;
}

}  // namespace zelvo::core
