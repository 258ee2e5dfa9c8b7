// The tender rules that the payment form and the cash documents share: which slot a listed tender books
// to, the tenth tender the bridge cannot address, and change given from cash only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pos/core/MessageBoxes.h"
#include "pos/core/PosSettings.h"

namespace pos::forms {

using TenderAmounts = std::array<double, core::kTenderCount>;

// A sale's payment as the payment form decided it: each tender slot's amount, the change already taken out
// of cash, and the sum paid before that.
struct Payment {
    TenderAmounts tenders{};
    double paid_total = 0;
};

// The slot (0..9) of each non-empty name, in list order: a gap in the names must not move a tender
// onto the slot of another.
std::vector<int> listed_tender_slots(const std::array<std::string, core::kTenderCount>& names);

// The bridge reads one digit after ESC "P": money in the tenth slot would book to the first.
bool tenth_tender_used(const TenderAmounts& amounts);
core::BoxRequest tenth_tender_box();

// Takes the change (paid - due, in cents) back out of tender 1. False, and nothing changes, when tender 1
// holds less than the change: another tender over-pays, and that money cannot be handed back.
bool give_change_from_cash(TenderAmounts& amounts, std::int64_t paid_cents, std::int64_t due_cents);

}  // namespace pos::forms
