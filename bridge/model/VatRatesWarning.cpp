/*
 * Sets the configured VAT rates against those the PPEKK reports and returns the outcome as text,
 * turning a failed read into a warning too.
 */
#include "bridge/model/VatRatesWarning.h"

#include <exception>

#include "bridge/config/Configuration.h"
#include "bridge/model/ZelvoModel.h"

namespace zelvo::model {

namespace {

std::string listed(const zelvo::config::VatRates& rates) {
    std::string text;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        // The position counts from one in the text: i = 0 gives "DPH1=", i = 1 gives ", DPH2=".
        text += (i ? ", DPH" : "DPH") + std::to_string(i + 1) + "=" + std::to_string(rates[i]);
    }
    return text;
}

}  // namespace

std::string vatRatesWarning(ZelvoModel& model) {
    const zelvo::config::VatRates& own = model.settings().vatRates;
    zelvo::config::VatRates device{};
    try {
        // Only failures derived from std::exception become warning text; anything else thrown
        // passes on to the caller.
        device = model.getVatRates();
    } catch (const std::exception& e) {
        // Unchecked rates are as likely wrong as differing ones.
        return std::string("The PPEKK's VAT rates cannot be read (") + e.what() +
               "): info.txt's VAT amounts and sales.db are worked out at config.ini [CONFIG] " + listed(own) +
               "; check that they are the PPEKK's";
    }
    // Whole sets are compared, so one differing rate, or equal rates in another order, is enough
    // to warn.
    if (device == own) return {};
    return "config.ini [CONFIG] " + listed(own) + " differ from the PPEKK's VAT rates " + listed(device) +
           ": the PPEKK registers each receipt at its own rates, while info.txt's VAT amounts and sales.db "
           "are worked out at config.ini's; set DPH1..DPH5 to the PPEKK's";
}

}  // namespace zelvo::model
