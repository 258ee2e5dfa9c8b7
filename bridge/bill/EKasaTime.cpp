/*
 * Writes local date-times with their UTC offset. creationStamp takes the offset from the
 * conversion of a moment, while formatEKasaDate has mktime find it for a given calendar date.
 */
#include "bridge/bill/EKasaTime.h"

#include <cstdio>
#include <cstdlib>

namespace zelvo::bill {

namespace {

// The sign is split off first so that hours and minutes divide as positive numbers: -12600 gives
// "-03:30".
std::string stamp(const std::tm& tm, long gmtOffset) {
    const char sign = gmtOffset < 0 ? '-' : '+';
    const long offset = std::labs(gmtOffset);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 3600,
                  offset % 3600 / 60);
    return text;
}

}  // namespace

std::tm localTime(const std::time_t& time) {
    std::tm result{};
    std::tm converted{};
    if (localtime_r(&time, &converted) != nullptr) result = converted;
    return result;
}

std::string creationStamp() { return creationStamp(std::time(nullptr)); }

std::string creationStamp(std::time_t now) {
    const std::tm local = localTime(now);
    std::string text = stamp(local, local.tm_gmtoff);
    // tm_mon counts from 0, so June is 5 and still refused. A failed conversion, all zeros, reads
    // as 1900 and is refused too.
    if (local.tm_year + 1900 < 2019 || (local.tm_year + 1900 == 2019 && local.tm_mon < 6)) {
        throw InvalidDateException("EKasa has not been implemented before " + text);
    }
    return text;
}

std::string formatEKasaDate(const std::tm& local) {
    std::tm probe{};
    probe.tm_year = local.tm_year;
    probe.tm_mon = local.tm_mon;
    probe.tm_mday = local.tm_mday;
    probe.tm_hour = local.tm_hour;
    probe.tm_min = local.tm_min;
    probe.tm_sec = local.tm_sec;
    probe.tm_isdst = -1;  // the daylight-saving state of that date-time, not of now
    // mktime rewrites its argument, so it gets a copy and the text keeps the date fields as given.
    // If it returns -1, the offset is written as +00:00.
    std::tm normalized = probe;
    const long offset = mktime(&normalized) == static_cast<std::time_t>(-1) ? 0 : normalized.tm_gmtoff;
    return stamp(probe, offset);
}

}  // namespace zelvo::bill
