// Status snapshot of the last fiscal document; its text form is the content of info.txt.
#pragma once

#include <cstdint>
#include <string>

#include "bridge/core/SaleRecords.h"  // the other records of the business entities

namespace zelvo::core {

struct FullInfo {
    std::int16_t code = 1;  // 1 success, otherwise the code that ended the bill
    std::string uniqueNumber = "00000000000";
    std::string number = "00000";
    std::string uid = "NONE";
    std::string okp = "NONE";
    double turnoverBasic = 0;
    double turnoverReduced = 0;
    double turnoverZero = 0;
    double returnables = 0;
    double invoicePayments = 0;
    double vatBasic = 0;
    double vatReduced = 0;
    std::string amountText1 = "0.00";
    std::string amountText2 = "0.00";
    std::string date;  // "%d.%m.%Y" at construction
    std::string time;  // "%R" at construction
    std::string transactionId = "0";
    std::int32_t connected = 0;

    FullInfo();

    // True unless the code is 1 and uid, uniqueNumber, number, date, time and okp are all empty.
    bool hasData() const;
};

// Whole days left until the identity certificate's end date and how urgent that is (state 0 to 3).
struct CertificateExpiry {
    int days = 0;
    int state = 0;
};

// Sixteen values, each followed by CR LF, then ETX (0x03).
std::string toInfoText(const FullInfo& info);

}  // namespace zelvo::core
