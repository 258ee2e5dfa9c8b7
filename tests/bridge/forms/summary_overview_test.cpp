// The summary overview form's presenter on a stand-in view, with the real model against the simulated
// PPEKK and a real sales.db: the filter's enabled states, the interval of each filter in two time zones,
// the refusals, the journal copy, the last document's number at each showing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/forms/SummaryOverviewPresenter.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/bridge/model/StoredSales.h"
#include "tests/bridge/forms/RoutedDeviceCalls.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/ScopedTimeZone.h"

using zelvo::core::Interval;

namespace {

using zelvo::forms::CalendarDate;
using zelvo::forms::SummaryOverviewPresenter;
using zelvo::forms::SummaryOverviewView;

// The variable exists only to make this call run during static initialization, before the tests
// start. GoogleTest owns the environment, sets it up before the first test and deletes it itself.
const auto* const busEnvironment = ::testing::AddGlobalTestEnvironment(new model_test::BusEnvironment);

constexpr unsigned char kJournalCopy = 0x59;
constexpr unsigned char kParagonBegin = 0x20;
// The messages are compared byte for byte in Windows-1250, including the CR LF between the two
// lines.
const std::string kNumbersInvalid =
    W1250("Zadané čísla dokladov nie sú platné\r\nZadajte čísla v tvare YYYYMMxxxxx").str();
const std::string kCopyInvalid =
    W1250("Zadané číslo dokladu nie je platné\r\nZadajte číslo v tvare YYYYMMxxxxx").str();
const std::string kDateFromEmpty = W1250("Začiatočný dátum je prázdny").str();

// The form's controls as plain values, starting as the form's design leaves them.
class FakeView final : public SummaryOverviewView {
  public:
    int filterIndex() const override { return index; }
    // The getters use at(), so a control name the form does not have throws instead of reading as
    // an empty value. The setters use [] and accept new names.
    std::optional<CalendarDate> date(const std::string& picker) const override { return dates.at(picker); }
    void setDate(const std::string& picker, std::optional<CalendarDate> date) override {
        dates[picker] = date;
    }
    std::string text(const std::string& name) const override { return texts.at(name); }
    void setText(const std::string& name, const std::string& text) override { texts[name] = text; }
    void setEnabled(const std::string& name, bool on) override { enabled[name] = on; }
    bool isChecked(const std::string& name) const override { return checked.at(name); }
    void setDigitsOnly(const std::string& name, bool on) override { digitsOnly[name] = on; }

    // The month filter is the one selected at the start, which is why only calendarFrom is enabled
    // after construction.
    int index = 2;
    std::map<std::string, std::optional<CalendarDate>> dates{{"calendarFrom", std::nullopt},
                                                             {"calendarTo", std::nullopt}};
    std::map<std::string, std::string> texts{{"editNumberFrom", ""},
                                             {"editNumberTo", "0"},
                                             {"editCopyNum", "0"},
                                             {"ToggleSwitchCopy", W1250("Číslo dokladu").str()}};
    // Starts empty, so a test can see exactly which controls the presenter has set and which it
    // has never touched.
    std::map<std::string, bool> enabled;
    std::map<std::string, bool> checked{{"ToggleSwitchCopy", true}};
    std::map<std::string, bool> digitsOnly;
};

// A fixed moment: 2026-03-29 14:30:00 UTC, the day Central Europe moves its clocks on.
constexpr std::time_t kNow = 1774794600;

using TimeZone = test_support::ScopedTimeZone;

// Presenters without a model.
class SummaryOverviewTest : public ::testing::Test {
  protected:
    zelvo::model::ZelvoModel* model = nullptr;
    FakeView view;
    test_support::RecordingBoxes boxes;
};

TEST_F(SummaryOverviewTest, RightAfterStart) {
    TimeZone zone("Europe/Bratislava");
    // In Bratislava this moment is 16:30 on the 29th, so the picker gets that day. The first
    // number is built from year and month followed by 00001.
    SummaryOverviewPresenter p(view, boxes, model, [] { return kNow; });
    EXPECT_EQ(view.dates["calendarFrom"], (CalendarDate{2026, 3, 29}));
    EXPECT_EQ(view.dates["calendarTo"], std::nullopt);
    EXPECT_EQ(view.texts["editNumberFrom"], "20260300001");
    // The whole map is compared: the constructor must have set these four controls, the disabled
    // ones too, and no others.
    EXPECT_EQ(view.enabled, (std::map<std::string, bool>{{"calendarFrom", true},
                                                         {"calendarTo", false},
                                                         {"editNumberFrom", false},
                                                         {"editNumberTo", false}}));
    // The first of a month in local time, still the previous month in UTC.
    TimeZone late("Pacific/Kiritimati");  // UTC+14
    // 14 hours ahead it is already 13:43 on 1 June, so the month in the number has to come from
    // local time; from UTC it would be 202605. The second presenter writes over the same view.
    SummaryOverviewPresenter q(view, boxes, model,
                               [] { return std::time_t{1780271000}; });  // 2026-05-31 23:43 UTC
    EXPECT_EQ(view.texts["editNumberFrom"], "20260600001");
}

TEST_F(SummaryOverviewTest, EnableMatrix) {
    SummaryOverviewPresenter p(view, boxes, model);
    struct Row {
        int index;
        bool numberFrom, numberTo, calendarFrom, calendarTo;
    };
    // One presenter goes through all rows, so each change has to switch off what the row before
    // left enabled. Index -1 means that no filter is selected and disables all four.
    const Row rows[] = {
        {0, false, false, true, true},
        {1, true, true, false, false},
        {2, false, false, true, false},
        {-1, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        view.index = r.index;
        p.cbFilterChange();
        EXPECT_EQ(view.enabled["editNumberFrom"], r.numberFrom);
        EXPECT_EQ(view.enabled["editNumberTo"], r.numberTo);
        EXPECT_EQ(view.enabled["calendarFrom"], r.calendarFrom);
        EXPECT_EQ(view.enabled["calendarTo"], r.calendarTo);
    }
}

TEST_F(SummaryOverviewTest, IntervalOfEachFilterInTwoTimeZones) {
    struct Zone {
        const char* name;
        std::time_t midnight29;  // 2026-03-29 00:00 local
        std::time_t midnight31;  // 2026-03-31 00:00 local
    };
    // Bratislava is UTC+1 at midnight on the 29th and UTC+2 from that night on.
    const Zone zones[] = {{"UTC", 1774742400, 1774915200}, {"Europe/Bratislava", 1774738800, 1774908000}};
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.name);
        TimeZone zone(z.name);
        FakeView v;
        // A fixed clock makes both the default date and the open end of the interval predictable.
        SummaryOverviewPresenter p(v, boxes, model, [] { return kNow; });

        v.index = 0;  // dates: the constructor's today, calendarTo empty
        Interval i = p.buildInterval();
        EXPECT_EQ(i.flags, Interval::kDateRange);
        EXPECT_EQ(i.dateFrom, z.midnight29);
        // An empty end date means up to the present moment, with its time of day, not up to a
        // midnight.
        EXPECT_EQ(i.dateTo, kNow);
        EXPECT_TRUE(i.numberFrom.empty() && i.numberTo.empty());

        v.dates["calendarTo"] = CalendarDate{2026, 3, 31};
        i = p.buildInterval();
        // A chosen end date gives the local midnight at which that day begins.
        EXPECT_EQ(i.dateTo, z.midnight31);

        v.index = 2;  // month: the day shown, not the first; calendarTo read though disabled
        i = p.buildInterval();
        EXPECT_EQ(i.flags, Interval::kMonth);
        EXPECT_EQ(i.dateFrom, z.midnight29);
        EXPECT_EQ(i.dateTo, z.midnight31);
    }

    // A new view and presenter, so that dates set in the loop cannot show up in the number
    // interval.
    FakeView v;
    SummaryOverviewPresenter p(v, boxes, model);
    v.index = 1;  // numbers: passed unchanged, the first may be the greater
    v.texts["editNumberFrom"] = "20261200099";
    v.texts["editNumberTo"] = "20261200001";
    Interval i = p.buildInterval();
    EXPECT_EQ(i.flags, Interval::kNumberRange);
    EXPECT_EQ(i.numberFrom, "20261200099");
    EXPECT_EQ(i.numberTo, "20261200001");
    // The constructor has put today into calendarFrom, yet the number filter must leave both dates
    // at zero.
    EXPECT_EQ(i.dateFrom, 0);
    EXPECT_EQ(i.dateTo, 0);

    v.index = -1;  // typed text: no restriction
    i = p.buildInterval();
    EXPECT_EQ(i.flags, 0);
    EXPECT_EQ(i.dateFrom, 0);
    EXPECT_TRUE(i.numberFrom.empty());
}

TEST_F(SummaryOverviewTest, ToggleKeepsTheTextAndSwitchesTheDigitsOnlyRestriction) {
    SummaryOverviewPresenter p(view, boxes, model);
    view.texts["editCopyNum"] = "O-ABC";
    view.checked["ToggleSwitchCopy"] = false;
    p.ToggleSwitchCopyClick();
    EXPECT_FALSE(view.digitsOnly["editCopyNum"]);
    EXPECT_EQ(view.texts["ToggleSwitchCopy"], "UID , OKP");
    view.checked["ToggleSwitchCopy"] = true;
    p.ToggleSwitchCopyClick();
    EXPECT_TRUE(view.digitsOnly["editCopyNum"]);
    EXPECT_EQ(view.texts["ToggleSwitchCopy"], W1250("Číslo dokladu").str());
    // The text from the other mode stays even though it breaks the digits-only restriction that
    // has just been switched on again.
    EXPECT_EQ(view.texts["editCopyNum"], "O-ABC");
}

// The real model on the simulated PPEKK.
class SummaryOverviewSimTest : public model_test::ModelSimTest {
  protected:
    // Declared first: made before the forms and gone after them.
    test_support::RoutedDeviceCalls routedDeviceCalls;
    // The settings and the simulator are prepared before makeModel(), so the model is made under
    // them. The presenter comes last, since it works on modelPointer.
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        settings.outWidth = 40;
        sim.readyForReceipts();
        model = makeModel();
        modelPointer = model.get();
        presenter.emplace(view, boxes, modelPointer, [] { return std::time(nullptr); });
    }
    // Taken down in the reverse order: the presenter first, then the pointer it reads, then the
    // model, and the base fixture with the simulator at the end.
    void TearDown() override {
        presenter.reset();
        modelPointer = nullptr;
        model.reset();
        ModelSimTest::TearDown();
    }
    // The journal copies the PPEKK was asked for, by their text.
    std::vector<std::string> copies() const {
        std::vector<std::string> out;
        // A command without fields is listed as an empty string. It still counts as a copy, and
        // fields[0] is not read from an empty list.
        for (const auto& c : sim.commands())
            if (c.code == kJournalCopy) out.push_back(c.fields.empty() ? "" : c.fields[0]);
        return out;
    }
    bool anyPrinted() const { return sent(kJournalCopy) + sent(kParagonBegin) > 0; }

    std::unique_ptr<zelvo::model::ZelvoModel> model;
    // The presenter follows this variable after its construction, so a test changes or removes the
    // model by assigning here. Ownership stays with `model`, and the pointer must not outlive what
    // it points at.
    zelvo::model::ZelvoModel* modelPointer = nullptr;
    FakeView view;
    test_support::RecordingBoxes boxes;
    std::optional<SummaryOverviewPresenter> presenter;
};

TEST_F(SummaryOverviewSimTest, RefusalsShowTheirTextAndPrintNothing) {
    // All cases work on one view and leave their values behind, so each `set` has to put in place
    // whatever its click depends on. The copy case relies on the switch still being on.
    struct Case {
        const char* name;
        std::function<void(FakeView&)> set;
        void (SummaryOverviewPresenter::*click)();
        std::string message;
    };
    const Case cases[] = {
        {"number from 10 long",
         [](FakeView& v) {
             // Ten characters where the YYYYMMxxxxx form needs eleven. The other number is valid,
             // so the refusal can only come from this one.
             v.index = 1, v.texts["editNumberFrom"] = "2026120001", v.texts["editNumberTo"] = "20261200002";
         },
         &SummaryOverviewPresenter::btnPrintClick, kNumbersInvalid},
        {"number to 10 long",
         [](FakeView& v) {
             v.index = 1, v.texts["editNumberFrom"] = "20261200001", v.texts["editNumberTo"] = "2026120002";
         },
         &SummaryOverviewPresenter::btnPrintClick, kNumbersInvalid},
        {"dates from empty", [](FakeView& v) { v.index = 0, v.dates["calendarFrom"] = std::nullopt; },
         &SummaryOverviewPresenter::btnPrintClick, kDateFromEmpty},
        {"month from empty", [](FakeView& v) { v.index = 2, v.dates["calendarFrom"] = std::nullopt; },
         &SummaryOverviewPresenter::btnPrintClick, kDateFromEmpty},
        {"copy number 0", [](FakeView& v) { v.texts["editCopyNum"] = "0"; },
         &SummaryOverviewPresenter::btnPrintCopyClick, kCopyInvalid},
    };
    // Opened so that a refusal cannot be mistaken for the silent return that a model without a
    // sales database gives.
    model->openSalesDatabase();
    // With the model and, the same, without one.
    for (auto* pointer : {modelPointer, static_cast<zelvo::model::ZelvoModel*>(nullptr)}) {
        // The second round runs with a null pointer: the input has to be checked, and its message
        // shown, before the model is needed.
        modelPointer = pointer;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pointer ? " with model" : " without model"));
            boxes.calls.clear();
            // Clears what the earlier steps sent, so the empty list below speaks for this click
            // alone.
            sim.clear();
            c.set(view);
            ((*presenter).*c.click)();
            // Comparing the full list also shows that one click brings up one message only.
            EXPECT_EQ(boxes.messages(), std::vector<std::string>{"message " + c.message});
            EXPECT_TRUE(sim.commands().empty());
        }
    }
}

TEST_F(SummaryOverviewSimTest, CopyWithTheSwitchOnAndOff) {
    const std::string number = ppekk::Sim::documentNumber(7);
    view.texts["editCopyNum"] = number;
    presenter->btnPrintCopyClick();
    view.checked["ToggleSwitchCopy"] = false;
    presenter->ToggleSwitchCopyClick();
    view.texts["editCopyNum"] = "";  // off: not checked at all
    presenter->btnPrintCopyClick();
    view.texts["editCopyNum"] = "OKP-3";
    presenter->btnPrintCopyClick();
    // With the switch on the number passes the check and goes out; with it off even the empty text
    // is sent, and the PPEKK has to judge it.
    EXPECT_EQ(copies(), (std::vector<std::string>{number, "", "OKP-3"}));
    EXPECT_TRUE(boxes.calls.empty());

    // A refused copy shows the device client's own text.
    sim.refuse(kJournalCopy, 30);
    presenter->btnPrintCopyClick();
    // Asserted, because the lines below index the first call.
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].kind, "message");
    EXPECT_FALSE(boxes.calls[0].text.empty());

    // Without a model nothing reaches the PPEKK.
    sim.clear();
    boxes.calls.clear();
    // The switch is still off, so the text is not checked and the click gets as far as the missing
    // model, where it ends without a message.
    modelPointer = nullptr;
    presenter->btnPrintCopyClick();
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(SummaryOverviewSimTest, IntervalSummaryIsPrintedFromTheSalesDatabase) {
    model->openSalesDatabase();
    ASSERT_TRUE(model->hasSalesDatabase());
    model_test::storeRegistered(*model, model_test::saleBill("Chlieb", "1NNN", "12.50"), "U-1");
    // Drops whatever storing the bill has sent, so the single paragon counted below belongs to the
    // summary.
    sim.clear();
    sim.readyForReceipts();
    view.index = 1;
    view.texts["editNumberFrom"] = "20261200001";
    view.texts["editNumberTo"] = "20261200099";
    presenter->btnPrintClick();
    // The streamed part is evaluated only when the check fails, and then there is at least one
    // message, so the index is in range.
    EXPECT_TRUE(boxes.calls.empty()) << boxes.messages()[0];
    EXPECT_EQ(sent(kParagonBegin), 1u);
    bool total = false;
    // The amount may stand anywhere in a printed line, so every field of every command is searched
    // for it.
    for (const auto& c : sim.commands())
        for (const auto& f : c.fields) total = total || f.find("12.50") != std::string::npos;
    EXPECT_TRUE(total);

    // Without an open sales database nothing prints, and nothing is said.
    modelPointer = nullptr;
    model.reset();
    model = makeModel();
    modelPointer = model.get();
    sim.clear();
    sim.readyForReceipts();
    presenter->btnPrintClick();
    EXPECT_FALSE(anyPrinted());
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(SummaryOverviewSimTest, ShowingPutsTheLastDocumentIntoBothEdits) {
    // The third part of the answer, after the second semicolon, is what must appear in both edits.
    sim.variable("E21", "E21;1;20261200042");
    presenter->FormShow();
    EXPECT_EQ(view.texts["editCopyNum"], "20261200042");
    EXPECT_EQ(view.texts["editNumberTo"], "20261200042");
    // Still the eleven characters the constructor has put there: six for year and month, five for
    // the number.
    EXPECT_EQ(view.texts["editNumberFrom"].size(), 11u);  // untouched
    EXPECT_TRUE(boxes.calls.empty());

    // A silent PPEKK: the link gives up, the texts stay, nothing is said.
    view.texts["editCopyNum"] = "kept";
    sim.silent(0x92);
    // Real time is measured here, on a clock that adjustments of the system time do not move. The
    // wide limit only tells giving up from hanging.
    const auto start = std::chrono::steady_clock::now();
    presenter->FormShow();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // Both edits keep what they held before this showing, so a failed query must not blank them.
    EXPECT_EQ(view.texts["editCopyNum"], "kept");
    EXPECT_EQ(view.texts["editNumberTo"], "20261200042");
    EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
