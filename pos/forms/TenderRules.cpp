/*
 * Decides from the tender amounts which slots are offered, whether the tenth holds money and how
 * change comes out of the first, comparing whole cents so that fractions of a double cannot tip
 * the result.
 */
#include "pos/forms/TenderRules.h"

#include "platform/Cp1250Literal.h"
#include "pos/data/TDM.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;
using pos::core::kTenderCount;

using pos::data::to_cents;

namespace pos::forms {

namespace {
constexpr int kTenthTender = 9;
}

std::vector<int> listed_tender_slots(const std::array<std::string, kTenderCount>& names) {
    std::vector<int> slots;
    for (int i = 0; i < kTenderCount; ++i) {
        if (!names[i].empty()) slots.push_back(i);
    }
    return slots;
}

bool tenth_tender_used(const TenderAmounts& amounts) { return to_cents(amounts[kTenthTender]) != 0; }

BoxRequest tenth_tender_box() {
    return {W1250("! Desiate platidlo nie je možné použiť !"),
            "KV7100 chyba zadania",
            BoxButtons::ok,
            BoxAnswer::ok,
            BoxIcon::warning,
            true,
            BoxOwner::none};
}

bool give_change_from_cash(TenderAmounts& amounts, std::int64_t paid_cents, std::int64_t due_cents) {
    if (paid_cents <= due_cents) return true;
    const std::int64_t cash = to_cents(amounts[0]);
    if (cash < paid_cents - due_cents) return false;
    // Dividing by 100.0 turns cents back into the array's unit: paid 2000, due 1750 and 10.00 in
    // slot 0 give 1000 - 250 = 750, stored as 7.50.
    amounts[0] = static_cast<double>(cash - (paid_cents - due_cents)) / 100.0;
    return true;
}

}  // namespace pos::forms
