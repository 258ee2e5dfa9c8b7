// A broken-down time from its calendar fields, as the tests write dates.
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

}  // namespace test_support
