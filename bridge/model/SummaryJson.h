// The running sales summary as the JSON document of the ESC ! R query.
#pragma once

#include <string>

#include "bridge/core/Json.h"
#include "bridge/core/SaleRecords.h"
#include "bridge/device/GetVarWrapper.h"

namespace zelvo::model {

class SaleBook;
class ZelvoModel;

// The document of a summary. Money is rounded to whole cents; the "VO" remainder of the zero-rate
// turnover is found in cents, so a rounding residue never becomes an element.
core::Json::Object summaryToJson(const core::SaleSummary& summary);

// The answer of ESC ! R: the intermediate summary of the CHDU in use as one line of JSON. Empty when the
// CHDU serial number reads as nothing or no sales database is open. Device failures pass on; a database
// failure as FmException -999 with its text.
std::string salesSummaryAnswer(ZelvoModel& model);
// The same from the device information `info` already read and the books.
std::string salesSummaryAnswer(const zelvo::device::FmInfo& info, SaleBook& book);

}  // namespace zelvo::model
