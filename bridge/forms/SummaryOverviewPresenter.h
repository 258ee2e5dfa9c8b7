// The summary overview form without its widgets: the filter's enabled states, the interval of a summary
// slip, the copy of one journal document, and the last document's number at each showing.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "bridge/core/SaleRecords.h"
#include "bridge/forms/Services.h"

namespace zelvo::model {
class ZelvoModel;
}

namespace zelvo::forms {

// A day a calendar picker shows; month 1 to 12.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

// The form's controls by object name, Windows-1250 texts.
class SummaryOverviewView {
  public:
    virtual ~SummaryOverviewView() = default;
    // The selected item of cbFilter; -1 while typed text names none.
    virtual int filterIndex() const = 0;
    // Nothing while the picker is empty.
    virtual std::optional<CalendarDate> date(const std::string& picker) const = 0;
    virtual void setDate(const std::string& picker, std::optional<CalendarDate> date) = 0;
    virtual std::string text(const std::string& name) const = 0;
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual void setEnabled(const std::string& name, bool enabled) = 0;
    virtual bool isChecked(const std::string& name) const = 0;
    // Whether the edit takes digits only; its text stays as it is.
    virtual void setDigitsOnly(const std::string& name, bool digitsOnly) = 0;
};

class SummaryOverviewPresenter {
  public:
    using Clock = std::function<std::time_t()>;

    // Sets the filter's enabled states, calendarFrom to today and editNumberFrom to the first document
    // of this month. `model` is the form's model pointer, read at each action (null: no model); `now`
    // is the clock of "today" and of an empty calendarTo.
    SummaryOverviewPresenter(
        SummaryOverviewView& view, Boxes& boxes, zelvo::model::ZelvoModel* const& model,
        Clock now = [] { return std::time(nullptr); });

    void FormShow();
    void cbFilterChange();
    void btnPrintClick();
    void btnPrintCopyClick();
    // After the switch changed: its caption, and editCopyNum digits-only while it is on.
    void ToggleSwitchCopyClick();

    // The filter read from the controls; std::invalid_argument with the operator's text.
    core::Interval buildInterval() const;

    // Local midnight of the day.
    static std::time_t localMidnight(const CalendarDate& date);

  private:
    SummaryOverviewView& view_;
    Boxes& boxes_;
    zelvo::model::ZelvoModel* const& model_;
    Clock now_;
};

}  // namespace zelvo::forms
