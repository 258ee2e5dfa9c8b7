// config.ini's VAT rates against the PPEKK's: info.txt's VAT amounts and sales.db are worked out at
// config.ini's, while the PPEKK registers at its own.
#pragma once

#include <string>

namespace zelvo::model {

class ZelvoModel;

// The warning naming both sets when they differ, or config.ini's with the reason when the PPEKK cannot
// tell its rates; empty when they agree.
std::string vatRatesWarning(ZelvoModel& model);

}  // namespace zelvo::model
