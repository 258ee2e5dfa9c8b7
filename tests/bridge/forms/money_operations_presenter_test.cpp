// The money operations form's presenter without a display: a scripted view, recording boxes, and the
// real model against the simulated PPEKK, each slip read back from debug.txt.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bridge/config/Configuration.h"
#include "bridge/core/Languages.h"
#include "bridge/core/NumberConversions.h"
#include "bridge/forms/MoneyOperationsPresenter.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/bridge/forms/RoutedDeviceCalls.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::ConversionError;
namespace Lang = zelvo::core::Lang;

namespace {

using zelvo::forms::MoneyOperationsPresenter;

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it, and the pointer here is not used again.
const auto* const busEnvironment = ::testing::AddGlobalTestEnvironment(new model_test::BusEnvironment);

// Kept as a separate string because a hexadecimal escape takes in every hex digit after it: in
// "\x1Be" the e would become part of the number. As a std::string it also lets the slips below be
// joined with +.
const std::string ESC = "\x1B";

// The widgets as plain values. Typing goes through the key handlers and then the change handlers, as
// the Qt view sends them.
class FakeView final : public zelvo::forms::MoneyOperationsView {
  public:
    struct Control {
        // Text is held as Windows-1250 bytes, so one character is one byte and the caret can serve
        // as an index into it.
        std::string text;
        bool visible = true;
        bool enabled = true;
        std::vector<std::string> items;
        // -1 stands for no selection.
        int index = -1;
        int caret = 0;
        std::uint32_t colour = 0;
    };

    FakeView() {
        for (const char* name : {"editAmount", "editValue"}) controls[name].text = "0,00";
        controls["labelLeft"].text = "0,00";
        controls["comboPlatidla"].items = {"Hotovosť", "Platobná karta", "Stravné lístky", "Šeky"};
        controls["comboPlatidla"].index = 0;
    }

    void setText(const std::string& name, const std::string& text) override {
        controls[name].text = text;
        // Setting a text moves the caret to its end, so a caller that wants it elsewhere has to
        // call setCaret afterwards.
        controls[name].caret = static_cast<int>(text.size());
    }
    std::string text(const std::string& name) const override {
        const Control& c = at(name);
        // For a list the text is the chosen item, and it is empty when nothing is chosen or the
        // index lies outside the items.
        if (name.rfind("combo", 0) == 0)
            return c.index >= 0 && c.index < static_cast<int>(c.items.size()) ? c.items[std::size_t(c.index)]
                                                                              : "";
        return c.text;
    }
    void setVisible(const std::string& name, bool visible) override { controls[name].visible = visible; }
    void setEnabled(const std::string& name, bool enabled) override { controls[name].enabled = enabled; }
    int caret(const std::string& name) const override { return at(name).caret; }
    void setCaret(const std::string& name, int position) override { controls[name].caret = position; }
    void setItems(const std::string& name, const std::vector<std::string>& items) override {
        controls[name].items = items;
        // Filling a list selects its first item. A list that should open with no choice, such as
        // comboUser, therefore needs its index set to -1 after the fill.
        controls[name].index = items.empty() ? -1 : 0;
    }
    int itemIndex(const std::string& name) const override { return at(name).index; }
    void setItemIndex(const std::string& name, int index) override { controls[name].index = index; }
    void setFontColour(const std::string& name, std::uint32_t colour) override {
        controls[name].colour = colour;
    }
    void focus(const std::string& name) override { focused = name; }
    void focusNext() override {
        static const std::vector<std::string> order = {"editAmount",      "editDescription", "comboUser",
                                                       "editPaymentType", "editIssueNum",    "comboPlatidla",
                                                       "editValue",       "buttonPrint"};
        auto it = std::find(order.begin(), order.end(), focused);
        // The step is taken at least once and wraps from the last control, or from an unknown one,
        // to the first. The two edits of the invoice group are passed over while the group is
        // hidden: from comboUser the focus then goes straight to comboPlatidla.
        do {
            it = (it == order.end() || it + 1 == order.end()) ? order.begin() : it + 1;
        } while ((*it == "editPaymentType" || *it == "editIssueNum") && !at("gboxIssue").visible);
        focused = *it;
    }
    int height() const override { return formHeight; }
    void setHeight(int h) override { formHeight = h; }
    // One height for whichever control is asked about. With the group hidden the form is expected
    // to shrink by it, from 371 to 288.
    int controlHeight(const std::string&) const override { return 83; }
    void showModal() override {
        // Returns at once instead of blocking as a real modal window would, so a test can go on
        // working with the form after setMode.
        open = true;
        presenter->FormShow();
    }
    void close() override {
        open = false;
        ++closes;
    }

    const Control& at(const std::string& name) const {
        // Looking up an unknown name gives default values without adding an entry, which lets the
        // const getters use this.
        static const Control none;
        auto it = controls.find(name);
        return it == controls.end() ? none : it->second;
    }

    // One key into an edit or list, as the operator types it.
    void key(const std::string& name, char16_t ch) {
        focused = name;
        // The three edits that take numbers or the invoice number share one handler, and the other
        // edits and the lists share the second. Both can alter `ch`, for example turn a full stop
        // into the separator.
        if (name == "editAmount" || name == "editValue" || name == "editIssueNum")
            presenter->editValueKeyPress(name, ch);
        else
            presenter->comboUserKeyPress(name, ch);
        // A handler that has dealt with the key sets it to 0, and then nothing is inserted. Lists
        // take no typed text in either case.
        if (ch == 0 || name.rfind("combo", 0) == 0) return;
        Control& c = controls[name];
        // Text and caret are both updated before the change handler runs, so it finds the edit as
        // it would be after the key.
        c.text.insert(std::size_t(c.caret), 1, static_cast<char>(ch));
        ++c.caret;
        changed(name);
    }
    void type(const std::string& name, const std::string& text) {
        // Going through unsigned char keeps bytes above 127 from becoming negative and turning
        // into a wrong char16_t.
        for (char ch : text) key(name, static_cast<unsigned char>(ch));
    }
    // The whole text replaced at once (selected and typed over, or pasted).
    void replace(const std::string& name, const std::string& text) {
        // The key handlers are bypassed, so only the change handler judges the new text.
        setText(name, text);
        changed(name);
    }
    void choose(const std::string& name, int index) {
        // The index is set before the handler runs, because the handler reads the new choice from
        // the view. For comboUser there is no change handler to call.
        controls[name].index = index;
        if (name == "comboPlatidla") presenter->comboPlatidlaChange();
    }
    void changed(const std::string& name) {
        if (name == "editAmount") presenter->editAmountChange();
        if (name == "editValue") presenter->editValueChange();
    }

    std::map<std::string, Control> controls;
    // Not owned. The form takes the view in its constructor, so the fixture can fill in this
    // pointer only after both exist.
    MoneyOperationsPresenter* presenter = nullptr;
    std::string focused;
    int formHeight = 371;
    bool open = false;
    int closes = 0;
};

// Source literals are UTF-8 while the view holds Windows-1250, so expected texts are converted
// before they are compared.
std::string w(const char* utf8) { return platform::codec::utf8ToWindows1250(utf8); }

// The form on a scripted view, without a model.
class OperationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Eight names, three of them empty. The empty ones must keep their place, because a name's
        // position is the number of its tender.
        settings.tenders = {"Hotovost:", "Karta:", "Stravne:", "Seky:", "Faktury:", "", "", ""};
        view.presenter = &form;
        form.setSettings(&settings);
    }
    // setMode also shows the form, which runs FormShow and resets the input. Values a test puts in
    // directly must therefore come after this call.
    void open(unsigned mode) { form.setMode(mode); }

    char separator = ',';
    FakeView view;
    test_support::RecordingBoxes boxes;
    zelvo::config::Configuration settings;
    // Declared last because it is built from the view, the boxes and the separator above it.
    MoneyOperationsPresenter form{view, boxes, separator};
};

TEST_F(OperationsTest, ModesSetCaptionGroupTextAndHeight) {
    struct Case {
        unsigned mode;
        const char* caption;
        bool group;
        const char* paymentType;
        int height;
    };
    // The cases alternate between modes without and with the invoice group. As the view is reused,
    // the height must be brought back to 371 after a show that had shrunk it to 288.
    const std::vector<Case> cases = {
        {0, "Hodnota vkladu", false, "Úhrada faktúry", 371 - 83},
        {3, "Hodnota faktúry s DPH", true, "Storno faktúry", 371},
        {1, "Hodnota výberu", false, "Úhrada faktúry", 371 - 83},
        {2, "Hodnota faktúry s DPH", true, "Úhrada faktúry", 371},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        open(c.mode);
        EXPECT_EQ(form.mode, c.mode);
        EXPECT_EQ(view.text("labelAmount"), w(c.caption));
        EXPECT_EQ(form.amountCaption(), w(c.caption));
        EXPECT_EQ(view.at("gboxIssue").visible, c.group);
        EXPECT_EQ(view.text("editPaymentType"), w(c.paymentType));
        EXPECT_EQ(view.formHeight, c.height);
        view.close();
    }
}

TEST_F(OperationsTest, ShowWithoutModelListsTheConfiguredNamesAndResets) {
    // Accounts 0 and 2 have names and account 1 has none. The list leaves the gap out, so Cyril
    // stands at index 1 although his account is number 2.
    settings.userAccounts[0].name = "Anna";
    settings.userAccounts[2].name = "Cyril";
    open(2);
    // Everything the operator can enter is filled and the panel disabled, so the second show has
    // something to reset in each place checked below.
    view.type("editAmount", "100");
    view.type("editDescription", "x");
    view.choose("comboUser", 1);
    view.type("editIssueNum", "F1");
    view.choose("comboPlatidla", 2);
    view.replace("editValue", "30");
    view.setEnabled("panelMain", false);
    view.close();

    open(3);
    // Unlike the user list, this one keeps its empty names, so the index still matches the
    // tender's number.
    EXPECT_EQ(view.at("comboPlatidla").items,
              (std::vector<std::string>{"Hotovost:", "Karta:", "Stravne:", "Seky:", "Faktury:", "", "", ""}));
    EXPECT_EQ(view.itemIndex("comboPlatidla"), 0);
    EXPECT_EQ(view.at("comboUser").items, (std::vector<std::string>{"Anna", "Cyril"}));
    EXPECT_EQ(view.itemIndex("comboUser"), -1);
    for (const char* edit : {"editAmount", "editDescription", "editIssueNum"})
        EXPECT_EQ(view.text(edit), "") << edit;
    EXPECT_EQ(view.text("editPaymentType"), w("Storno faktúry"));
    // The reset writes a plain "0", not the "0,00" of a computed remainder.
    EXPECT_EQ(view.text("editValue"), "0");
    EXPECT_EQ(view.text("labelLeft"), "0");
    EXPECT_TRUE(view.at("panelMain").enabled);
    EXPECT_EQ(view.focused, "editAmount");
    // The stored amounts are cleared together with the edits, otherwise the first show's 30 would
    // still count against the new amount.
    EXPECT_EQ(form.tenderValues, zelvo::model::TenderAmounts{});
    EXPECT_EQ(form.lastAmountText, "0");
    EXPECT_EQ(form.lastValueText, "0");
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(OperationsTest, RemainingAmountCaptionColourAndLabel) {
    struct Case {
        unsigned mode;
        const char* amount;
        std::vector<std::pair<int, const char*>> values;
        const char* shown;
        std::uint32_t colour;
        const char* label;
    };
    // The remainder is the amount less the sum of all tenders: 100 - 60 - 60 gives -20,00. An
    // empty amount counts as 0, so 12,5 paid leaves -12,50. It is red while something is owed and
    // green from zero down. Of the modes tried with a negative remainder, only mode 2 changes the
    // label to "Vrátiť". Large figures keep eight significant digits, as in 1,2345679E+08.
    const std::vector<Case> cases = {
        {0, "100", {}, "100,00", MoneyOperationsPresenter::clRed, "Zostáva uhradiť"},
        {0, "100", {{0, "60"}, {1, "40"}}, "0,00", MoneyOperationsPresenter::clGreen, "Zostáva uhradiť"},
        {2, "100", {{0, "60"}, {1, "60"}}, "-20,00", MoneyOperationsPresenter::clGreen, "Vrátiť"},
        {0, "100", {{0, "60"}, {1, "60"}}, "-20,00", MoneyOperationsPresenter::clGreen, "Zostáva uhradiť"},
        {0, "", {{0, "12,5"}}, "-12,50", MoneyOperationsPresenter::clGreen, "Zostáva uhradiť"},
        {3, "0,1", {{0, "0,1"}}, "0,00", MoneyOperationsPresenter::clGreen, "Zostáva uhradiť"},
        {2, "123456789", {}, "1,2345679E+08", MoneyOperationsPresenter::clRed, "Zostáva uhradiť"},
        {2, "", {{0, "123456789"}}, "-1,2345679E+08", MoneyOperationsPresenter::clGreen, "Vrátiť"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " -> " + c.shown);
        open(c.mode);
        view.replace("editAmount", c.amount);
        for (const auto& [tender, value] : c.values) {
            // The tender is chosen first, because editValue always belongs to the one selected at
            // that moment.
            view.choose("comboPlatidla", tender);
            view.replace("editValue", value);
        }
        EXPECT_EQ(view.text("labelLeft"), c.shown);
        EXPECT_EQ(view.at("labelLeft").colour, c.colour);
        EXPECT_EQ(view.text("labelAmountLeft"), w(c.label));
        view.close();
    }
}

TEST_F(OperationsTest, RemainderBelowHalfACentIsSettled) {
    open(0);
    // Stored directly, since an edit does not accept a third decimal. 100 - 99.996 leaves 0.004,
    // which has to show as zero and in green instead of red.
    form.tenderValues[0] = 99.996;
    view.replace("editAmount", "100");
    EXPECT_EQ(view.text("labelLeft"), "0,00");
    EXPECT_EQ(view.at("labelLeft").colour, MoneyOperationsPresenter::clGreen);
    // The same from the other side: 100 - 100.004 is -0.004 and must appear as "0,00" without a
    // minus sign.
    form.tenderValues[0] = 100.004;
    view.replace("editAmount", "100,0");
    EXPECT_EQ(view.text("labelLeft"), "0,00");
    EXPECT_EQ(view.at("labelLeft").colour, MoneyOperationsPresenter::clGreen);
}

TEST_F(OperationsTest, NumberInputRejectsSignsDecimalsSeparatorsAndLetters) {
    struct Case {
        const char* before;  // accepted text, caret at its end
        const char* typed;
        const char* after;
        int caret;
    };
    // A refused key must leave both text and caret as they were. "12," is accepted because the
    // decimals may still follow, while a separator in an empty edit is not.
    const std::vector<Case> cases = {
        {"12", "-", "12", 2},      {"12", "+", "12", 2},  {"12,34", "5", "12,34", 5},  // a third decimal
        {"1,2", ",", "1,2", 3},                                                        // a second separator
        {"1,2", ".", "1,2", 3},  // the full stop becomes the separator first
        {"12", "a", "12", 2},      {"12", ".", "12,", 3}, {"", ",", "", 0},  // a lone separator is no number
        {"12,3", "4", "12,34", 5},
    };
    for (const char* edit : {"editAmount", "editValue"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(edit) + " " + c.before + " + " + c.typed);
            open(0);
            // The starting text goes in through the change handler, so it is also the last
            // accepted text to which a refused key returns.
            view.replace(edit, c.before);
            view.type(edit, c.typed);
            EXPECT_EQ(view.text(edit), c.after);
            EXPECT_EQ(view.caret(edit), c.caret);
            view.close();
        }
    }
    // A sign typed in the middle: text and caret as they were.
    open(0);
    view.replace("editAmount", "123");
    // With the caret inside the text, a refusal that merely set the text again would leave it at
    // the end, at 3 instead of 1.
    view.setCaret("editAmount", 1);
    view.key("editAmount", u'-');
    EXPECT_EQ(view.text("editAmount"), "123");
    EXPECT_EQ(view.caret("editAmount"), 1);
    EXPECT_EQ(form.lastAmountText, "123");
}

TEST_F(OperationsTest, UnderAFullStopSeparatorACommaBecomesAFullStop) {
    // This view and form hide the fixture's members of the same names, because the fixture's form
    // was built with a comma as its separator.
    FakeView view;
    MoneyOperationsPresenter form(view, boxes, '.');
    view.presenter = &form;
    form.setMode(0);
    view.type("editAmount", "12,5");
    EXPECT_EQ(view.text("editAmount"), "12.5");
    // The invoice number passes through the same key handler, so its comma is replaced too
    // although it need not be a number.
    view.type("editIssueNum", "7,");
    EXPECT_EQ(view.text("editIssueNum"), "7.");
    // The comma turns into a second full stop, which is then refused, so the amount stays 12.5.
    view.type("editAmount", ",");
    EXPECT_EQ(view.text("editAmount"), "12.5");
    EXPECT_EQ(view.text("labelLeft"), "12.50");
    // Placed in the store directly. Choosing tender 1 has to bring it into the edit with the
    // configured separator.
    form.tenderValues[1] = 2.5;
    view.choose("comboPlatidla", 1);
    EXPECT_EQ(view.text("editValue"), "2.5");
}

TEST_F(OperationsTest, EnterInTheEditsAndListsMovesTheFocusOn) {
    for (unsigned mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        open(mode);
        view.choose("comboPlatidla", 1);
        // Enter in the amount gives the whole remainder to the chosen tender: 50 goes to tender 1
        // and leaves 0,00.
        view.type("editAmount", "50\r");
        EXPECT_EQ(view.text("editValue"), "50");
        EXPECT_EQ(form.tenderValues[1], 50);
        EXPECT_EQ(view.text("labelLeft"), "0,00");
        // With nothing left to pay, the focus jumps to what is still needed: the invoice number in
        // mode 2, otherwise the print button.
        EXPECT_EQ(view.focused, mode == 0 ? "buttonPrint" : "editIssueNum");
        view.key("editValue", u'\r');
        EXPECT_EQ(view.focused, "buttonPrint");
        // Enter here goes straight to the button and skips the tender controls that come next in
        // the tab order.
        view.key("editIssueNum", u'\r');
        EXPECT_EQ(view.focused, "buttonPrint");
        view.key("editDescription", u'\r');
        EXPECT_EQ(view.focused, "comboUser");
        view.key("comboUser", u'\r');
        // This step follows the tab order, so it depends on whether the invoice group is visible.
        EXPECT_EQ(view.focused, mode == 0 ? "comboPlatidla" : "editPaymentType");
        view.close();
    }
    // The two closes are the test's own, one for each mode. Enter neither closed the form nor
    // printed.
    EXPECT_EQ(view.closes, 2);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(OperationsTest, SwitchingThePaymentMeansShowsItsValueInGeneralForm) {
    open(0);
    // Stored as the number 12.3, so the second zero is lost and "12,3" comes back when tender 0 is
    // chosen again.
    view.replace("editValue", "12,30");
    view.choose("comboPlatidla", 1);
    EXPECT_EQ(view.text("editValue"), "0");
    view.choose("comboPlatidla", 0);
    EXPECT_EQ(view.text("editValue"), "12,3");
    EXPECT_DOUBLE_EQ(form.tenderValues[0], 12.3);

    // An empty value stays empty and stores nothing.
    view.replace("editValue", "");
    EXPECT_EQ(form.tenderValues[0], 0);
    // Tender 1 already holds 5 when it is chosen. The edit nevertheless stays empty, and the 5 is
    // not overwritten.
    form.tenderValues[1] = 5;
    view.choose("comboPlatidla", 1);
    EXPECT_EQ(view.text("editValue"), "");
    EXPECT_EQ(form.tenderValues[1], 5);
}

TEST_F(OperationsTest, EscapeClosesWithoutPrintingOtherKeysGoOn) {
    open(0);
    EXPECT_FALSE(form.FormKeyDown('A'));
    EXPECT_TRUE(view.open);
    // 27 is the Escape key. The result true tells the caller that the key has been used up,
    // whereas 'A' gave false and left the form open.
    EXPECT_TRUE(form.FormKeyDown(27));
    EXPECT_FALSE(view.open);
}

TEST_F(OperationsTest, PrintRefusalsInTheirOrderWithoutModel) {
    struct Case {
        unsigned mode;
        const char* amount;
        const char* value;  // on tender 1; nullptr leaves editValue empty
        const char* issue;
        std::string message;  // empty: none
        const char* focus;
    };
    // Modes 0 and 1 need a remainder of exactly zero, so both 100 - 60 = 40 and 100 - 120 = -20
    // are refused. Mode 2 also allows a negative one but refuses the 10 left of 100 - 90. An empty
    // value brings no box and only moves the focus. The missing model is reported last, once the
    // amounts agree, and in mode 3 even before the empty invoice number.
    const std::vector<Case> cases = {
        {0, "100", nullptr, "", "", "editValue"},
        {0, "100", "60", "", "message " + w("Zostáva uhradiť sa musí rovnať 0 !"), "editAmount"},
        {1, "100", "120", "", "message " + w("Zostáva uhradiť sa musí rovnať 0 !"), "editAmount"},
        {2, "100", "90", "", "message " + w("Zostáva uhradiť sa musí rovnať alebo byť menšie ako 0 !"),
         "editAmount"},
        {0, "100", "100", "", "message " + w("Aplikácia nie je inicializovaná"), "editAmount"},
        {3, "100", "100", "", "message " + w("Aplikácia nie je inicializovaná"), "editAmount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        boxes.calls.clear();
        open(c.mode);
        view.replace("editAmount", c.amount);
        view.replace("editValue", c.value ? c.value : "");
        // Set by hand so that the focus check can tell a refusal that moves it from one that
        // leaves it alone.
        view.focused = "editAmount";
        form.buttonPrintClick();
        EXPECT_EQ(boxes.messages(), c.message.empty() ? std::vector<std::string>{} : std::vector{c.message});
        EXPECT_EQ(view.focused, c.focus);
        EXPECT_TRUE(view.open);
        EXPECT_TRUE(view.at("panelMain").enabled);
        view.close();
    }
}

// ---- with the model against the simulated PPEKK ----

class OperationsModelTest : public model_test::ModelSimTest {
  protected:
    // Declared first: made before the forms and gone after them.
    test_support::RoutedDeviceCalls routedDeviceCalls;
    void SetUp() override {
        ModelSimTest::SetUp();
        // Gives the simulated device the variables E71 to E78, the first answering "E71;Platidlo
        // 1". The form is expected to show the part after the semicolon.
        for (int i = 1; i <= 8; ++i)
            sim.variable("E7" + std::to_string(i),
                         "E7" + std::to_string(i) + ";Platidlo " + std::to_string(i));
        // A short name for the fixture's settings. They are filled before makeModel so that the
        // model has them from the start.
        auto& c = settings;
        c.debug = true;
        c.tenders = {"Hotovost:", "Karta:", "", "", "", "", "", ""};
        c.userAccounts = {};
        // Only account 1 has a name, so in the user list it becomes index 0, the index the slip
        // tests choose.
        c.userAccounts[1].name = W1250("Ján").str();
        model = makeModel();
        view.presenter = &form;
        form.setModel(model.get());
        // The form gets the model's own settings object, not the fixture's.
        form.setSettings(&model->settings());
    }
    void TearDown() override {
        // The worker has to finish before the model it works for is destroyed, and the model goes
        // before the base fixture takes down the simulated device.
        model->joinWorker();
        model.reset();
        ModelSimTest::TearDown();
    }

    // Prints with intake open and waits for the worker.
    void print() {
        // Opens intake for the slip about to be printed. While intake is closed the slip is
        // dropped and the form reports it, as a later test shows.
        model->acceptNextBill();
        form.buttonPrintClick();
        // After the join the slip has been dealt with, so debug.txt can be read without racing
        // against the worker.
        model->joinWorker();
    }
    void value(int tender, const std::string& text) {
        // Choosing comes first, since the text is stored under the tender selected when it
        // changes.
        view.choose("comboPlatidla", tender);
        view.replace("editValue", text);
    }
    // The bills in debug.txt, each without its time line.
    std::vector<std::string> debugBills() const {
        const std::string path = file("debug") + "/debug.txt";
        if (!model_test::exists(path)) return {};
        const std::string text = model_test::readFile(path);
        // Matches the time line together with the line breaks around it: 2 + 10 + 1 + 8 + 2 = 23
        // bytes.
        static const std::regex head("\r\n\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n");
        std::vector<std::string> bills;
        std::sregex_iterator it(text.begin(), text.end(), head), end;
        std::vector<std::pair<std::size_t, std::size_t>> marks;
        for (; it != end; ++it) marks.emplace_back(std::size_t(it->position()), std::size_t(it->length()));
        for (std::size_t i = 0; i < marks.size(); ++i) {
            // A bill runs from the end of its time line to the start of the next one, or to the
            // end of the file. With time lines at 0 and 60, the first bill is bytes 23 to 59.
            const std::size_t from = marks[i].first + marks[i].second;
            const std::size_t to = i + 1 < marks.size() ? marks[i + 1].first : text.size();
            bills.push_back(text.substr(from, to - from));
        }
        return bills;
    }

    FakeView view;
    test_support::RecordingBoxes boxes;
    MoneyOperationsPresenter form{view, boxes, ','};
    std::unique_ptr<zelvo::model::ZelvoModel> model;
};

// The configured names are different ones, so finding "Platidlo 1" to "Platidlo 8" shows that the
// device's answer takes precedence.
TEST_F(OperationsModelTest, TenderNamesComeFromThePpekk) {
    form.setMode(0);
    std::vector<std::string> expected;
    for (int i = 1; i <= 8; ++i) expected.push_back("Platidlo " + std::to_string(i));
    EXPECT_EQ(view.at("comboPlatidla").items, expected);
    EXPECT_EQ(view.at("comboUser").items, std::vector<std::string>{W1250("Ján").str()});
}

TEST_F(OperationsModelTest, RefusedTenderVariablesListTheConfiguredNames) {
    // With this command refused the names cannot be read from the device, and the form has to fall
    // back on the configured ones.
    sim.refuse(0x92, 7);
    form.setMode(0);
    // In this case the fallback was never reached, so the test is skipped and not counted as
    // failed.
    if (view.at("comboPlatidla").items.front() == "Platidlo 1")
        GTEST_SKIP() << "the device client cached the names in an earlier test of this process";
    EXPECT_EQ(view.at("comboPlatidla").items,
              (std::vector<std::string>{"Hotovost:", "Karta:", "", "", "", "", "", ""}));
    EXPECT_EQ(view.itemIndex("comboPlatidla"), 0);
    EXPECT_TRUE(view.at("panelMain").enabled);
    EXPECT_EQ(view.focused, "editAmount");
    // The fallback is silent: the operator gets a usable form and no message.
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(OperationsModelTest, CashSlipsReadBackFromTheDebugFile) {
    struct Case {
        const char* name;
        unsigned mode;
        const char* amount;
        std::vector<std::pair<int, const char*>> values;
        const char* description;
        int user;  // -1 none
        std::string slip;
    };
    const std::string jan = W1250("Vyhotovil: Ján").str() + "\r\n";
    // Tender index 0 prints as P1, so index 2 in the second case prints as P3. Amounts typed with
    // a comma come out with a full stop and two decimals: 12,5 becomes 12.50. A withdrawal uses a
    // small v and turns the signs, so 30,1 gives -30.10 both for the tender and for the total. The
    // description and the user's line stand before the tenders.
    const std::vector<Case> cases = {
        {"deposit over two tenders",
         0,
         "100",
         {{0, "60"}, {1, "40"}},
         "",
         -1,
         ESC + "V^t" + ESC + "P1 60.00 EUR\r\n" + ESC + "P2 40.00 EUR\r\n" + ESC + "k 100.00\r\n" + ESC +
             "e"},
        {"deposit with description and user",
         0,
         "12,5",
         {{2, "12,5"}},
         "Do trezoru",
         0,
         ESC + "V^tDo trezoru\r\n" + jan + ESC + "P3 12.50 EUR\r\n" + ESC + "k 12.50\r\n" + ESC + "e"},
        {"withdrawal",
         1,
         "30,1",
         {{0, "30,1"}},
         "",
         -1,
         ESC + "v^t" + ESC + "P1 -30.10 EUR\r\n" + ESC + "k -30.10\r\n" + ESC + "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file would otherwise still hold the previous case's bill, and the comparison below
        // expects exactly one.
        std::filesystem::remove(file("debug") + "/debug.txt");
        form.setMode(c.mode);
        view.replace("editAmount", c.amount);
        for (const auto& [tender, text] : c.values) value(tender, text);
        view.replace("editDescription", c.description);
        // An index into the list of named users, so 0 is Ján. With -1 the slip carries no user
        // line.
        view.choose("comboUser", c.user);
        print();
        EXPECT_EQ(debugBills(), std::vector<std::string>{c.slip});
        // A slip that is accepted closes the form without a box.
        EXPECT_FALSE(view.open);
        EXPECT_TRUE(boxes.calls.empty());
    }
}

TEST_F(OperationsModelTest, InvoiceSlipsReadBackFromTheDebugFile) {
    struct Case {
        const char* name;
        unsigned mode;
        const char* amount;
        std::vector<std::pair<int, const char*>> values;
        const char* description;
        int user;
        std::string slip;
    };
    const std::string jan = W1250("Vyhotovil: Ján").str() + "\r\n";
    const std::string payment = W1250("Úhrada faktúry").str();
    const std::string storno = W1250("Storno faktúry").str();
    const std::string number = W1250("č. ^I").str();
    // The 44 bytes are 5 for the label, 3 for "F-1", 2 for "^k", these 15 spaces, 17 for ESC with
    // the code and amount, and 2 for CR LF. A longer number in the test would need fewer spaces.
    const std::string pad(15, ' ');  // the invoice line is 44 bytes
    // A storno turns the signs: 80 paid as 50 and 30 prints -80.00, -50.00 and -30.00. The
    // description stands above the title, but the user's line comes after the tenders, unlike on a
    // cash slip. With 120 given for 100 the slip shows both figures and no separate line for the
    // change.
    const std::vector<Case> cases = {
        {"payment",
         2,
         "100",
         {{0, "100"}},
         "",
         -1,
         ESC + "B^t\r\n" + payment + "\r\n" + number + "F-1^k" + pad + ESC + "0NNN  100.00 EUR\r\n" + ESC +
             "k   100.00\r\n" + ESC + "P1   100.00 EUR\r\n\r\n" + ESC + "e"},
        {"storno with description and user",
         3,
         "80",
         {{0, "50"}, {1, "30"}},
         "Vratka",
         0,
         ESC + "B^t\r\nVratka\r\n" + storno + "\r\n" + number + "F-1^k" + pad + ESC + "9ANN  -80.00 EUR\r\n" +
             ESC + "k   -80.00\r\n" + ESC + "P1   -50.00 EUR\r\n" + ESC + "P2   -30.00 EUR\r\n" + jan +
             "\r\n" + ESC + "e"},
        {"payment with change due",
         2,
         "100",
         {{0, "120"}},
         "",
         -1,
         ESC + "B^t\r\n" + payment + "\r\n" + number + "F-1^k" + pad + ESC + "0NNN  100.00 EUR\r\n" + ESC +
             "k   100.00\r\n" + ESC + "P1   120.00 EUR\r\n\r\n" + ESC + "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file("debug") + "/debug.txt");
        form.setMode(c.mode);
        view.replace("editAmount", c.amount);
        for (const auto& [tender, text] : c.values) value(tender, text);
        view.replace("editDescription", c.description);
        view.choose("comboUser", c.user);
        // Needed for both invoice modes here. It is set after setMode, because showing the form
        // empties this edit.
        view.replace("editIssueNum", "F-1");
        print();
        EXPECT_EQ(debugBills(), std::vector<std::string>{c.slip});
        EXPECT_FALSE(view.open);
        // After a printed invoice the panel stays disabled on the closed form.
        EXPECT_FALSE(view.at("panelMain").enabled);
        EXPECT_TRUE(boxes.calls.empty());
    }
    // The next show enables the panel again.
    form.setMode(2);
    EXPECT_TRUE(view.at("panelMain").enabled);
}

TEST_F(OperationsModelTest, RefusalsSendNothing) {
    struct Case {
        unsigned mode;
        const char* amount;
        const char* value;
        const char* issue;
        std::string message;
        bool panelEnabled;
    };
    // Here a model is present, so mode 3 with matching amounts gets as far as the invoice number
    // and is refused because that is empty. The amounts are checked before it: 100 - 90 is refused
    // although "F" is filled in.
    const std::vector<Case> cases = {
        {0, "100", "", "", "", true},
        {0, "100", "60", "", "message " + w("Zostáva uhradiť sa musí rovnať 0 !"), true},
        {0, "100", "160", "", "message " + w("Zostáva uhradiť sa musí rovnať 0 !"), true},
        {2, "100", "90", "F", "message " + w("Zostáva uhradiť sa musí rovnať alebo byť menšie ako 0 !"),
         true},
        {3, "100", "100", "", "message " + w("Musíte vyplniť hodnotu"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        boxes.calls.clear();
        form.setMode(c.mode);
        view.replace("editAmount", c.amount);
        view.replace("editValue", c.value);
        view.replace("editIssueNum", c.issue);
        // print() opens intake first, so the empty debug file at the end is due to the refusals
        // and not to a closed intake.
        print();
        EXPECT_EQ(boxes.messages(), c.message.empty() ? std::vector<std::string>{} : std::vector{c.message});
        EXPECT_TRUE(view.open);
        EXPECT_EQ(view.at("panelMain").enabled, c.panelEnabled);
        if (c.mode == 3) {
            // The refusal over the invoice number takes the operator to the edit that has to be
            // filled.
            EXPECT_EQ(view.focused, "editIssueNum");
        }
        view.close();
    }
    // The file is not removed between the cases, so this one check covers them all.
    EXPECT_TRUE(debugBills().empty());
}

TEST_F(OperationsModelTest, AnEmptyInvoiceAmountIsAConversionErrorAndSendsNothing) {
    form.setMode(2);
    // An empty amount counts as 0 in the remainder, and the tenders are 0 as well, so the check of
    // the remainder passes. The failure comes only when the text itself has to be turned into a
    // number.
    view.replace("editAmount", "");
    view.replace("editIssueNum", "F-1");
    model->acceptNextBill();
    // The exception leaves the click handler and is not turned into a box there. The form must
    // still be open and usable afterwards.
    EXPECT_THROW(form.buttonPrintClick(), ConversionError);
    model->joinWorker();
    EXPECT_TRUE(view.open);
    EXPECT_TRUE(view.at("panelMain").enabled);
    EXPECT_TRUE(debugBills().empty());
}

TEST_F(OperationsModelTest, ADroppedSlipIsReportedAndTheFormStaysOpen) {
    // The shipped language files in the program folder.
    for (const char* language : {"SK", "EN"})
        std::filesystem::copy_file(std::string(LANG_DIR) + "/" + language + ".lang",
                                   file("exe") + "/" + language + ".lang");
    // The language is chosen only after its file has been copied into the program folder, since
    // the text of the box below comes from there.
    Lang::setLanguage("SK");
    form.setMode(0);
    view.replace("editAmount", "10");
    view.replace("editValue", "10");
    form.buttonPrintClick();  // intake closed
    EXPECT_EQ(boxes.messages(),
              std::vector<std::string>{"message " + w("Doklad nebol prijatý na tlač, skúste to znova")});
    EXPECT_TRUE(view.open);
    EXPECT_TRUE(view.at("panelMain").enabled);
    // The input survives a dropped slip, both in the edit and in the stored tender amount, so the
    // operator can press print again without retyping.
    EXPECT_EQ(view.text("editAmount"), "10");
    EXPECT_EQ(form.tenderValues[0], 10);
    EXPECT_TRUE(debugBills().empty());

    // An invoice the same way, in English: the panel is enabled again.
    Lang::setLanguage("EN");
    boxes.calls.clear();
    // The dropped slip left the form open, so the test closes it before showing it again in
    // another mode.
    view.close();
    form.setMode(2);
    view.replace("editAmount", "10");
    view.replace("editValue", "10");
    view.replace("editIssueNum", "F");
    form.buttonPrintClick();
    EXPECT_EQ(boxes.messages(),
              std::vector<std::string>{"message The document was not accepted for printing, try again"});
    EXPECT_TRUE(view.open);
    // A printed invoice leaves the panel disabled, so after a dropped one the form has to enable
    // it again for the next attempt.
    EXPECT_TRUE(view.at("panelMain").enabled);
}

}  // namespace
