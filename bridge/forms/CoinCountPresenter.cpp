/*
 * Adds up typed counts of euro notes and coins and turns them into a printed slip. One table of
 * edits drives the running total, the clearing at each showing and the collection for the slip, so
 * its order matters. The total is computed afresh from the view's texts and no count is stored
 * here. The model is needed only for printing and may still be null when the form is used.
 */
#include "bridge/forms/CoinCountPresenter.h"

#include "bridge/core/Languages.h"
#include "bridge/core/NumberConversions.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::floatToStrF;
using zelvo::core::strToFloat;
using zelvo::core::strToInt;
using zelvo::core::userSeparatorByte;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

using zelvo::model::BillTextBuilder;
using zelvo::model::CoinCounts;

constexpr char16_t kEnter = 13;
constexpr char16_t kEscape = 27;
// The slip's denominations: all eight in euros, the first six in cents.
constexpr std::array<int, 8> kValues{1, 2, 5, 10, 20, 50, 100, 200};

}  // namespace

// The order is part of the contract with Button1Click: entries 0 to 7 are euros in the order of
// kValues, entries 8 to 13 are cents in the order of its first six. Index 5 pairs editEuro50 with
// 50, and index 10 pairs editCent5 with kValues[2] = 5.
const std::array<CoinCountPresenter::Denomination, 14> CoinCountPresenter::kEdits{{
    {"editEuro1", 100},
    {"editEuro2", 200},
    {"editEuro5", 500},
    {"editEuro10", 1000},
    {"editEuro20", 2000},
    {"editEuro50", 5000},
    {"editEuro100", 10000},
    {"editEuro200", 20000},
    {"editCent1", 1},
    {"editCent2", 2},
    {"editCent5", 5},
    {"editCent10", 10},
    {"editCent20", 20},
    {"editCent50", 50},
}};

CoinCountPresenter::CoinCountPresenter(CoinCountView& view, Boxes& boxes, char separator,
                                       BillTextBuilder::Clock clock)
    : view_(view), boxes_(boxes), separator_(separator), clock_(std::move(clock)) {}

CoinCountPresenter::CoinCountPresenter(CoinCountView& view, Boxes& boxes)
    : CoinCountPresenter(view, boxes, userSeparatorByte()) {}

long double CoinCountPresenter::total() const {
    double sum = 0;
    for (const auto& [edit, tag] : kEdits) {
        const std::string text = view_.text(edit);
        if (text.empty()) continue;
        // The tag is in cents, so three pieces in editEuro5 add 3 * 500 / 100 = 15.00 and four in
        // editCent20 add 0.80, together 15.80.
        sum = static_cast<double>(sum + strToFloat(text, separator_) * (tag / 100.0L));
    }
    return sum;
}

void CoinCountPresenter::editCent1Change() {
    view_.setText("labelAmount", floatToStrF(static_cast<double>(total()), 10, 2, separator_));
}

void CoinCountPresenter::editEuro1KeyPress(char16_t& key) {
    if (key != kEnter) return;
    key = 0;
    view_.focusNext();
}

void CoinCountPresenter::FormKeyPress(char16_t& key) {
    if (key != kEscape) return;
    key = 0;
    view_.close();
}

void CoinCountPresenter::FormShow() {
    for (const auto& denomination : kEdits) {
        if (view_.text(denomination.edit).empty()) continue;
        view_.setText(denomination.edit, "");
        // Setting a text from code runs no change handler, so the label is brought up to date
        // here. When all edits are already empty, the label is not touched.
        editCent1Change();
    }
    view_.focus("editEuro1");
}

void CoinCountPresenter::Button1Click() {
    CoinCounts euros, cents;
    for (std::size_t i = 0; i < kEdits.size(); ++i) {
        const std::string text = view_.text(kEdits[i].edit);
        // An empty edit contributes no pair, while a typed 0 goes along with the count 0.
        if (text.empty()) continue;
        const std::int32_t count = strToInt(text);
        if (i < 8)
            euros.emplace_back(kValues[i], count);
        else
            cents.emplace_back(kValues[i - 8], count);
    }
    if (!model) {
        boxes_.message(W1250("Aplikácia nie je inicializovaná"));
        return;
    }
    // A clock given to the constructor replaces the model as the builder's source; without one the
    // builder is made from the model.
    BillTextBuilder builder = clock_ ? BillTextBuilder(clock_) : BillTextBuilder(*model);
    builder.coinCount(euros, cents);
    // Neither outcome clears the edits, so the same count can be submitted again after a refusal.
    if (!model->submitTextBill(builder.text.str()))
        boxes_.message(Lang::tr("billNotAccepted", W1250("Doklad nebol prijatý na tlač, skúste to znova")));
}

void CoinCountPresenter::Button1MouseUp() { view_.clearFocus(); }

}  // namespace zelvo::forms
