// eKasa date-time texts (local time with its UTC offset) and a thread-safe local-time conversion.
#pragma once

#include <ctime>
#include <string>

#include "bridge/core/FmException.h"

namespace zelvo::bill {

// The clock shows a time before eKasa began (1 July 2019): code -506.
class InvalidDateException : public zelvo::core::FmException {
  public:
    explicit InvalidDateException(const std::string& text)
        : zelvo::core::FmException(zelvo::core::code::kDateBeforeEKasa, text) {}
};

// Broken-down local time; all zeros when the time cannot be converted.
std::tm localTime(const std::time_t& time);

// "2021-03-05T14:07:09+01:00" for the moment given (the current time without argument), with the offset
// of the same local-time conversion. InvalidDateException for a date before 1 July 2019.
std::string creationStamp();
std::string creationStamp(std::time_t now);

// The eKasa text of a local calendar date-time (year, month, day, hour, minute, second are read), with
// the UTC offset valid at that date-time.
std::string formatEKasaDate(const std::tm& local);

}  // namespace zelvo::bill
