#include "bridge/model/VatRatesWarning.h"

#include <exception>

#include "bridge/config/Configuration.h"
#include "bridge/model/ZelvoModel.h"

namespace zelvo::model {

namespace {

std::string listed(const zelvo::config::VatRates& rates) {
    std::string text;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        text += (i ? ", DPH" : "DPH") + std::to_string(i + 1) + "=" + std::to_string(rates[i]);
    }
    return text;
}

}  // namespace

std::string vatRatesWarning(ZelvoModel& model) {
    zelvo::config::VatRates device{};
    try {
        device = model.getVatRates();
    } catch (const std::exception&) {
        return {};
    }
    const zelvo::config::VatRates& own = zelvo::config::configuration.vatRates;
    if (device == own) return {};
    return "config.ini [CONFIG] " + listed(own) + " differ from the PPEKK's VAT rates " + listed(device) +
           ": the PPEKK registers each receipt at its own rates, while info.txt's VAT amounts and sales.db "
           "are worked out at config.ini's; set DPH1..DPH5 to the PPEKK's";
}

}  // namespace zelvo::model
