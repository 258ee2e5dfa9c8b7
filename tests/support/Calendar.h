// Times from their calendar fields, as the tests write dates.
#pragma once

#include <ctime>

namespace test_support {

inline std::tm calendar(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

// The moment of a calendar time in UTC.
inline std::time_t utcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm = calendar(year, month, day, hour, minute, second);
    return timegm(&tm);
}

// The moment of a calendar time in the local zone, summer time or not as the zone has it that day.
inline std::time_t localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm = calendar(year, month, day, hour, minute, second);
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace test_support
