/*
 * Turns the state of the form's controls into an interval for a summary slip or a number for a
 * journal copy, and hands it to the model through waitForDevice. The constructor fills the
 * starting values; after that each handler reads the controls again, so no filter state is kept
 * here between events. The model pointer is tested before each device call. A std::exception
 * becomes a message box after a print click and is dropped when the form is shown.
 */
#include "bridge/forms/SummaryOverviewPresenter.h"

#include <stdexcept>

#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"
#include "platform/DeviceWait.h"

using zelvo::core::Interval;

namespace zelvo::forms {

namespace {

constexpr auto kNumbersInvalid =
    W1250("Zadané čísla dokladov nie sú platné\r\nZadajte čísla v tvare YYYYMMxxxxx");
constexpr auto kCopyNumberInvalid =
    W1250("Zadané číslo dokladu nie je platné\r\nZadajte číslo v tvare YYYYMMxxxxx");
constexpr auto kDateFromEmpty = W1250("Začiatočný dátum je prázdny");
constexpr auto kSwitchOn = W1250("Číslo dokladu");
constexpr const char* kSwitchOff = "UID , OKP";
constexpr std::size_t kDocumentNumberLength = 11;

std::tm localParts(std::time_t t) {
    std::tm parts{};
    ::localtime_r(&t, &parts);
    return parts;
}

}  // namespace

SummaryOverviewPresenter::SummaryOverviewPresenter(SummaryOverviewView& view, Boxes& boxes,
                                                   zelvo::model::ZelvoModel* const& model, Clock now)
    : view_(view), boxes_(boxes), model_(model), now_(std::move(now)) {
    // The view must already answer here: the enabled states follow from its current filter index,
    // not from a fixed default.
    cbFilterChange();
    const std::tm today = localParts(now_());
    view_.setDate("calendarFrom", CalendarDate{today.tm_year + 1900, today.tm_mon + 1, today.tm_mday});
    // In March 2024 this gives "202403", so editNumberFrom starts at "20240300001", the eleven
    // characters buildInterval asks for.
    char month[16];
    std::strftime(month, sizeof month, "%Y%m", &today);
    view_.setText("editNumberFrom", std::string(month) + "00001");
}

std::time_t SummaryOverviewPresenter::localMidnight(const CalendarDate& date) {
    std::tm parts{};
    parts.tm_year = date.year - 1900;
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    // A fixed 0 would make mktime read a summer date as standard time and land an hour off
    // midnight where clocks change.
    parts.tm_isdst = -1;  // whatever holds on that day
    return std::mktime(&parts);
}

void SummaryOverviewPresenter::cbFilterChange() {
    const int index = view_.filterIndex();
    const bool numbers = index == 1;
    view_.setEnabled("editNumberFrom", numbers);
    view_.setEnabled("editNumberTo", numbers);
    view_.setEnabled("calendarFrom", index == 0 || index == 2);
    view_.setEnabled("calendarTo", index == 0);
}

// Index 0 is a date range, 1 a number range, 2 a month; another index, such as -1, gives a default
// Interval.
Interval SummaryOverviewPresenter::buildInterval() const {
    const int index = view_.filterIndex();
    if (index == 1) {
        const std::string from = view_.text("editNumberFrom");
        const std::string to = view_.text("editNumberTo");
        // Only the length is tested here: six characters of YYYYMM and five of the serial.
        if (from.size() != kDocumentNumberLength || to.size() != kDocumentNumberLength)
            throw std::invalid_argument(kNumbersInvalid.str());
        return Interval::numberRange(from, to);
    }
    Interval interval;
    if (index != 0 && index != 2) return interval;
    const auto from = view_.date("calendarFrom");
    if (!from) throw std::invalid_argument(kDateFromEmpty.str());
    interval.dateFrom = localMidnight(*from);
    // The month filter reads calendarTo too, though it is disabled and the summary ignores it.
    const auto to = view_.date("calendarTo");
    // An empty picker ends the interval at the current moment, not at midnight.
    interval.dateTo = to ? localMidnight(*to) : now_();
    interval.flags = index == 0 ? Interval::kDateRange : Interval::kMonth;
    return interval;
}

void SummaryOverviewPresenter::btnPrintClick() {
    try {
        // Built inside the try and before the model test, so a bad filter is reported even without
        // a model.
        const Interval interval = buildInterval();
        if (!model_) return;
        // The lambda borrows interval from this frame, so the wait must not return before the call
        // has ended.
        platform::waitForDevice([this, &interval] { model_->printReport(interval); });
    } catch (const std::exception& e) {
        boxes_.message(e.what());
    }
}

void SummaryOverviewPresenter::btnPrintCopyClick() {
    const std::string text = view_.text("editCopyNum");
    // With the switch off the text goes to the model at whatever length it has.
    if (view_.isChecked("ToggleSwitchCopy") && text.size() != kDocumentNumberLength) {
        boxes_.message(kCopyNumberInvalid.str());
        return;
    }
    if (!model_) return;
    try {
        platform::waitForDevice([this, &text] { model_->printJournalCopy(text); });
    } catch (const std::exception& e) {
        boxes_.message(e.what());
    }
}

void SummaryOverviewPresenter::ToggleSwitchCopyClick() {
    const bool on = view_.isChecked("ToggleSwitchCopy");
    view_.setText("ToggleSwitchCopy", on ? kSwitchOn.str() : std::string(kSwitchOff));
    view_.setDigitsOnly("editCopyNum", on);
}

void SummaryOverviewPresenter::FormShow() {
    if (!model_) return;
    try {
        const auto info = platform::waitForDevice([this] { return model_->getFullInfo(true); });
        // Reached only after the device has answered, so a failed read changes neither edit.
        view_.setText("editCopyNum", info.uniqueNumber);
        view_.setText("editNumberTo", view_.text("editCopyNum"));
    } catch (const std::exception&) {
        // The status stays unknown; the edits keep what they showed.
    }
}

}  // namespace zelvo::forms
