/*
 * Answers a request for the sales summary as JSON text. salesSummaryAnswer reads an intermediate
 * summary from the sale book for the CHDU serial, and summaryToJson turns it into the document,
 * working out the tax bases, the special regulations' rest and the totals on the way. Amounts are
 * rounded to whole cents as they are written. An empty answer means there was no serial or no open
 * database.
 */
#include "bridge/model/SummaryJson.h"

#include <cmath>
#include <vector>

#include "bridge/core/QorvException.h"
#include "bridge/model/ZelvoModel.h"

using zelvo::core::isNullValue;
using zelvo::core::ReportKind;
using zelvo::core::SaleSummary;

namespace Json = zelvo::core::Json;

namespace zelvo::model {

namespace {

// Whole cents of an amount; sums of stored amounts carry binary residue below a cent.
double cents(double amount) { return std::isfinite(amount) ? std::round(amount * 100.0) : amount; }

// The amount as its nearest whole-cent value, which the writer prints as the short decimal.
double money(double amount) { return std::isfinite(amount) ? cents(amount) / 100.0 : amount; }

}  // namespace

Json::Object summaryToJson(const SaleSummary& summary) {
    std::vector<Json::Object> tenders;
    for (const auto& [tag, amount] : summary.tenders) {
        tenders.push_back(Json::Object().add("amount", money(amount)).add("tag", static_cast<short>(tag)));
    }

    std::vector<Json::Object> vats;
    std::vector<Json::Object> specialRegulations;
    // These sums stay unrounded until the recap, so it can differ by a cent from the rows: two
    // bases of 10.004 show as 10.00 each, their recap base as 20.01.
    double baseSum = 0;
    double taxSum = 0;
    for (const auto& [level, vat] : summary.vats) {
        // The stored amount includes the tax: 120.00 with a tax of 20.00 has a base of 100.00.
        const double base = vat.amount - vat.tax;
        baseSum += base;
        taxSum += vat.tax;
        vats.push_back(Json::Object()
                           .add("level", level)
                           .add("amount", money(vat.amount))
                           .add("tax", money(vat.tax))
                           .add("base", money(base)));
        // The zero level's amount is split among the special regulations, and what they leave goes
        // out as type "VO". With 100.00 at level 0 and regulations of 60.00 and 30.00, 10000 -
        // 6000 - 3000 leaves 1000 cents, so "VO" gets 10.00. Without regulations the list stays
        // empty and no "VO" row is made.
        if (level == 0.0 && !summary.specialRegulations.empty()) {
            double remainder = cents(vat.amount);
            for (const auto& [name, amount] : summary.specialRegulations) {
                specialRegulations.push_back(Json::Object().add("type", name).add("amount", money(amount)));
                remainder -= cents(amount);
            }
            // The exact comparison works because both sides are whole cents, which a double holds
            // without residue. Regulations above the level's amount give a negative "VO".
            if (remainder != 0.0) {
                specialRegulations.push_back(
                    Json::Object().add("type", "VO").add("amount", remainder / 100.0));
            }
        }
    }

    std::vector<Json::Object> activities;
    for (const auto& [tag, counted] : summary.activities) {
        activities.push_back(
            Json::Object().add("tag", tag).add("count", counted.count).add("amount", money(counted.amount)));
    }

    // Money is never summed in single precision: the total is kept in cents.
    std::vector<Json::Object> items;
    std::uint32_t negativeCount = 0;
    double negativeCents = 0;
    for (const auto& [type, counted] : summary.negative) {
        items.push_back(Json::Object()
                            .add("type", type)
                            .add("count", counted.count)
                            .add("amount", money(counted.amount)));
        negativeCount += counted.count;
        negativeCents += cents(counted.amount);
    }
    // The total adds the rounded rows, so it matches them: 0.10 and 0.20 are 10 + 20 cents,
    // written as 0.30. An amount that is not finite passes through undivided.
    const double negativeAmount = std::isfinite(negativeCents) ? negativeCents / 100.0 : negativeCents;

    // The recap amount also counts the invoices, which are in neither base nor tax: base 100.00,
    // tax 20.00 and invoices of 30.00 give 150.00.
    Json::Object document;
    document
        .add("negative",
             Json::Object().add("count", negativeCount).add("amount", negativeAmount).add("items", items))
        .add("dateFrom", summary.dateFrom)
        .add("dateTo", summary.dateTo)
        .add("invoiceAmount", money(summary.invoiceAmount))
        .add("tenders", tenders)
        .add("vats", vats)
        .add("activities", activities)
        .add("specialRegulations", specialRegulations)
        .add("recap", Json::Object()
                          .add("base", money(baseSum))
                          .add("tax", money(taxSum))
                          .add("amount", money(baseSum + taxSum + summary.invoiceAmount)));
    return document;
}

std::string salesSummaryAnswer(ZelvoModel& model) {
    return salesSummaryAnswer(model.getFmInfo(), model.sales());
}

std::string salesSummaryAnswer(const zelvo::device::FmInfo& info, SaleBook& book) {
    if (isNullValue(info.chduSerialNumber)) return {};
    // Opening the database failed at load and at every save since: nothing to read.
    if (!book.isOpen()) return {};
    // summaryRequest only makes the reading function; the second pair of parentheses runs it at
    // once, while `info` still holds the serial the pointer leads to.
    const auto reading = book.summaryRequest(ReportKind::Intermediate)(info.chduSerialNumber.c_str());
    return Json::toString(summaryToJson(reading.summary));
}

}  // namespace zelvo::model
