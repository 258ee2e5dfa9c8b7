// The location registration form: its presenter on a scripted view (rules, texts, key filter, shown
// locations), with the real model against the simulated PPEKK (location bills read back from debug.txt),
// and its widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/NumberConversions.h"
#include "bridge/ui/LocationWindow.h"
#include "platform/Cp1250Literal.h"
#include "platform/qt/ToggleSwitch.h"
#include "tests/bridge/ui/OperatorFormFixtures.h"
#include "tests/support/RecordingUi.h"

using zelvo::core::ConversionError;
using zelvo::core::floatToStr;
namespace Lang = zelvo::core::Lang;

namespace {

using zelvo::forms::LocationPresenter;
using Texts = std::map<std::string, std::string>;

// Keeps the form's state in plain maps, so a test can seed the edits before a call and compare
// them as a whole afterwards. An edit that was not seeded reads as empty, which lets the cases
// below list just the filled ones.
class FakeLocationView final : public zelvo::forms::LocationView {
  public:
    void setText(const std::string& name, const std::string& text) override { texts[name] = text; }
    std::string text(const std::string& name) const override {
        auto it = texts.find(name);
        return it == texts.end() ? std::string() : it->second;
    }
    // Stored inverted, so that looking up a control the presenter did not touch yields false,
    // meaning enabled. An empty map therefore shows that setEnabled was not called at all.
    void setEnabled(const std::string& name, bool enabled) override { disabled[name] = !enabled; }
    void close() override { ++closes; }

    Texts texts;
    std::map<std::string, bool> disabled;
    int closes = 0;
};

const std::string kMissing = W1250("Nie su vyplnené potrebné údaje");
// The field is the name used inside the message, not the caption of an edit, and has to match the
// presenter's text byte for byte.
std::string tooLong(const char* field) {
    return W1250("Hodnota ").str() + field + W1250(" nie je podla wsdl šablóny").str();
}

// A location as one line: "gps x y", "address city|street|number|psc|prn", "other text".
std::string describe(const zelvo::bill::Location* location) {
    // A null location is how readLocation reports input it has refused.
    if (!location) return "none";
    // The full stop is fixed here, so the expected strings stay the same whichever separator the
    // form under test uses.
    if (const auto* gps = dynamic_cast<const zelvo::bill::Gps*>(location))
        return "gps " + floatToStr(gps->axisX(), '.') + " " + floatToStr(gps->axisY(), '.');
    if (const auto* a = dynamic_cast<const zelvo::bill::Address*>(location))
        return "address " + a->municipality() + "|" + a->streetName() + "|" + a->buildingNumber() + "|" +
               a->deliveryAddress() + "|" + a->propertyRegistrationNumber();
    // Whatever is neither Gps nor Address is taken to be Other, so a further kind of Location
    // needs its own branch above this line.
    return "other " + dynamic_cast<const zelvo::bill::Other*>(location)->text();
}

// The presenter is built on the view and the boxes, so both have to be declared before it: members
// are constructed in declaration order and destroyed in reverse.
struct Form {
    explicit Form(char separator = ',') : form(view, boxes, separator) {}
    // Replaces the whole set of texts and drops the recorded boxes, so one Form can serve several
    // reads and the messages found afterwards belong to the last read alone.
    std::string read(const Texts& texts) {
        view.texts = texts;
        boxes.calls.clear();
        return describe(form.readLocation().get());
    }
    FakeLocationView view;
    test_support::RecordingBoxes boxes;
    LocationPresenter form;
};

// The kinds are tried in the order GPS, address, description. GPS needs both coordinates and an
// address needs both city and street; a half-filled kind is passed over without a message, and the
// box appears when no kind is left.
TEST(LocationTest, RulesInOrder) {
    struct Case {
        const char* name;
        Texts texts;
        std::string location;  // "none" with the missing-data box
    };
    const Texts address{{"editCity", "Nitra"}, {"editStreet", "Dlha"}};
    // The map is taken by value, so the shared address stays unchanged. insert does not overwrite
    // a key that is already there, so this can add fields but not replace the city or street.
    auto with = [](Texts texts, const Texts& more) {
        texts.insert(more.begin(), more.end());
        return texts;
    };
    // A filled edit is one whose text is not empty, without trimming: a single blank in both
    // coordinates selects GPS and reads as 0 0, and a blank city still makes an address.
    const std::vector<Case> cases = {
        {"GPS wins over address and description",
         with(address, {{"editPosX", "48.5"}, {"editPosY", "17,25"}, {"editOther", "trh"}}),
         "gps 48.5 17.25"},
        {"a lone X is ignored", with(address, {{"editPosX", "48.5"}}), "address Nitra|Dlha|||"},
        {"a lone Y is ignored", {{"editPosY", "48.5"}, {"editOther", "trh"}}, "other trh"},
        {"address before description", with(address, {{"editOther", "trh"}}), "address Nitra|Dlha|||"},
        {"every address field",
         with(address, {{"editHouseNumber", "12"}, {"editPsc", "94901"}, {"editPrn", "3456"}}),
         "address Nitra|Dlha|12|94901|3456"},
        {"blanks count as filled", {{"editCity", " "}, {"editStreet", "Dlha"}}, "address  |Dlha|||"},
        {"blank coordinates read as 0", {{"editPosX", " "}, {"editPosY", " "}}, "gps 0 0"},
        {"the city alone", {{"editCity", "Nitra"}}, "none"},
        {"the street alone", {{"editStreet", "Dlha"}}, "none"},
        {"house number and PSC alone", {{"editHouseNumber", "12"}, {"editPsc", "94901"}}, "none"},
        {"nothing", {}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form f;
        EXPECT_EQ(f.read(c.texts), c.location);
        // The two outcomes exclude each other: a location comes without a box, and a refusal comes
        // with exactly one.
        EXPECT_EQ(f.boxes.messages(), c.location == "none" ? std::vector<std::string>{"message " + kMissing}
                                                           : std::vector<std::string>{});
    }
}

// Either separator character is understood under both settings. In "1.2.3" the first separator
// counts and the later one is dropped, giving 1.23. A minus counts only in front, so "5-3" gives
// 53, but letters before it do not matter: "x-7y" gives -7. A text with nothing usable, such as
// "abc", reads as 0.
TEST(LocationTest, CoordinateTextsUnderBothSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"-48,5", "-48.5"}, {"48.5", "48.5"}, {"1.2.3", "1.23"}, {"5-3", "53"},
        {"abc", "0"},       {"-0", "0"},      {",5", "0.5"},     {"x-7y", "-7"},
    };
    for (char separator : {',', '.'}) {
        for (const auto& [text, value] : cases) {
            SCOPED_TRACE(std::string(text) + " under " + separator);
            Form f(separator);
            // The text is tried in each coordinate with 1 in the other, so both edits are held to
            // the same rules.
            EXPECT_EQ(f.read({{"editPosX", text}, {"editPosY", "1"}}), std::string("gps ") + value + " 1");
            EXPECT_EQ(f.read({{"editPosX", "1"}, {"editPosY", text}}), std::string("gps 1 ") + value);
        }
    }
}

// Differs from "abc", which reads as 0: here a sign or a separator is left over without any digit.
// "a-b.c", for example, loses its letters and keeps "-.", which is no number.
TEST(LocationTest, TextsThatReduceToNoNumberAreAConversionError) {
    for (char separator : {',', '.'}) {
        for (const char* text : {"-", ",", ".", "-,", "-.", "a-b.c", "--,,"}) {
            SCOPED_TRACE(std::string(text) + " under " + separator);
            Form f(separator);
            // City and street are filled on purpose: a broken coordinate must not make the form
            // fall back to the address.
            f.view.texts = {
                {"editPosX", "48"}, {"editPosY", text}, {"editCity", "Nitra"}, {"editStreet", "Dlha"}};
            EXPECT_THROW(f.form.readLocation(), ConversionError);
            // The error leaves readLocation as an exception, so the presenter shows no box of its
            // own.
            EXPECT_TRUE(f.boxes.calls.empty());
        }
    }
}

// The limit is 255 bytes per field, inclusive. With several fields too long, just one message
// appears, and it names the field whose setter runs first.
TEST(LocationTest, TheFirstFailingSetterInSetterOrderIsReported) {
    const std::string long256(256, 'a'), long255(255, 'b');
    // Starts with five fields one byte over the limit. Each step below shortens one more of them,
    // so the reported field moves on to the next setter: city, street, PSC, PRN and last the house
    // number.
    const Texts all{{"editCity", long256},
                    {"editStreet", long256},
                    {"editPsc", long256},
                    {"editPrn", long256},
                    {"editHouseNumber", long256}};
    const std::pair<std::vector<const char*>, const char*> steps[] = {
        {{}, "Municipality"},
        {{"editCity"}, "StreetName"},
        {{"editCity", "editStreet"}, "DeliveryAddress"},
        {{"editCity", "editStreet", "editPsc"}, "PropertyRegistrationNumber"},
        {{"editCity", "editStreet", "editPsc", "editPrn"}, "BuldingNumber"},
    };
    for (const auto& [shortened, field] : steps) {
        SCOPED_TRACE(field);
        Texts texts = all;
        for (const char* edit : shortened) texts[edit] = long255;
        Form f;
        EXPECT_EQ(f.read(texts), "none");
        EXPECT_EQ(f.boxes.messages(), std::vector<std::string>{"message " + tooLong(field)});
    }
    Form f;
    // Exactly 255 bytes pass. The house number and PSC were left empty, hence the three bars in a
    // row before the PRN.
    EXPECT_EQ(f.read({{"editCity", long255}, {"editStreet", long255}, {"editPrn", long255}}),
              "address " + long255 + "|" + long255 + "||" + "|" + long255);
    EXPECT_EQ(f.read({{"editOther", long255}}), "other " + long255);
    EXPECT_EQ(f.read({{"editOther", long256}}), "none");
    // The description has a message of its own that names no field. One entry is expected because
    // read() cleared the boxes beforehand.
    EXPECT_EQ(f.boxes.messages(),
              std::vector<std::string>{"message " + W1250("Lokalizačný Text nezodpovedá xml šablóne").str()});
    // Bytes of the code page count: 255 letters with a diacritic are 255 bytes.
    std::string accented;
    // In UTF-8 the same letters would take 510 bytes and be refused, so this also shows that the
    // length is measured on the Windows-1250 text.
    for (int i = 0; i < 255; ++i) accented += W1250("č").str();
    EXPECT_EQ(f.read({{"editOther", accented}}), "other " + accented);
}

// The filter changes the key in place, and 0 means the key is swallowed. A typed full stop or
// comma first becomes the form's separator and is then refused if the edit already holds that
// separator.
TEST(LocationTest, KeyFilterUnderBothSeparators) {
    struct Case {
        const char* existing;
        char16_t typed;
        char16_t comma;  // what passes under a comma separator
        char16_t point;  // and under a full stop
    };
    // The search for a second separator looks at the active one alone. With "1,5" in the edit, a
    // full stop typed under a comma separator turns into a comma and is swallowed, while under a
    // full stop separator it passes, because the text holds no full stop yet.
    const Case cases[] = {
        {"", u'7', u'7', u'7'}, {"", u'.', u',', u'.'},    {"", u',', u',', u'.'}, {"1,5", u'.', 0, u'.'},
        {"1.5", u',', u',', 0}, {"1,5", u',', 0, u'.'},    {"", u'a', 0, 0},       {"", u'%', u'%', u'%'},
        {"", u'-', u'-', u'-'}, {"", u'\'', u'\'', u'\''}, {"", 8, 8, 8},          {"", 13, 13, 13},
        {"", 9, 9, 9},          {"", u' ', 0, 0},          {"", u'ž', 0, 0},
    };
    for (const auto& c : cases) {
        for (char separator : {',', '.'}) {
            SCOPED_TRACE(std::string(c.existing) + " + " + std::to_string(c.typed) + " under " + separator);
            Form f(separator);
            f.view.texts["editPosY"] = c.existing;
            char16_t key = c.typed;
            // The first argument names the edit whose text is searched for a separator. Passing
            // editPosY shows that this one handler serves both coordinates.
            f.form.editPosXKeyPress("editPosY", key);
            EXPECT_EQ(key, separator == ',' ? c.comma : c.point);
        }
    }
    // A sender that is no edit: the key passes unfiltered.
    Form f;
    char16_t key = u'a';
    f.form.editPosXKeyPress("", key);
    EXPECT_EQ(key, u'a');
}

TEST(LocationTest, ShowLocationForTheThreeKinds) {
    Form f;
    // Stale text in every edit proves that showing a location also clears the edits which do not
    // belong to its kind.
    for (const char* edit : LocationPresenter::kEdits) f.view.texts[edit] = "old";
    zelvo::bill::PhysicalAddress address;
    address.setMunicipality("Nitra");
    address.setStreetName("Dlha");
    address.setBuildingNumber("12");
    address.setDeliveryAddress("94901");
    address.setPropertyRegistrationNumber("3456");
    address.setCountry("SK");
    f.form.showLocation(address);
    // The comparison covers the whole map, so a write to any further name would fail too. The
    // country set above has no edit and must not turn up.
    EXPECT_EQ(f.view.texts, (Texts{{"editPosX", ""},
                                   {"editPosY", ""},
                                   {"editCity", "Nitra"},
                                   {"editStreet", "Dlha"},
                                   {"editHouseNumber", "12"},
                                   {"editPsc", "94901"},
                                   {"editPrn", "3456"},
                                   {"editOther", ""}}));

    // Coordinates are written with the form's own separator, so 48.5 appears as "48,5" under the
    // default comma.
    f.form.showLocation(zelvo::bill::Gps(48.5, 17.25));
    EXPECT_EQ(f.view.texts["editPosX"], "48,5");
    EXPECT_EQ(f.view.texts["editPosY"], "17,25");
    EXPECT_EQ(f.view.texts["editCity"], "");

    f.form.showLocation(zelvo::bill::Other("trh"));
    EXPECT_EQ(f.view.texts["editOther"], "trh");
    EXPECT_EQ(f.view.texts["editPosX"], "");

    Form point('.');
    point.form.showLocation(zelvo::bill::Gps(0.1, -17.123456789012345));
    EXPECT_EQ(point.view.texts["editPosX"], "0.1");
    // The text carries 15 significant digits: two before the point and 13 after it, so the last
    // two digits of the value passed in are cut.
    EXPECT_EQ(point.view.texts["editPosY"], "-17.1234567890123");
}

TEST(LocationTest, SensorOperations) {
    Form f;
    // The third argument goes to editPosY and the fourth to editPosX, each with ten decimals. The
    // first two arguments leave no trace in these edits.
    f.form.locationLocationChanged(1, 2, 48.5, 17.25);
    EXPECT_EQ(f.view.texts["editPosY"], "48,5000000000");
    EXPECT_EQ(f.view.texts["editPosX"], "17,2500000000");
    int chosen = 3;
    // The handler leaves the choice as it was and shows its first argument less one: 1 gives
    // "Ahoj0" and 0 gives "Ahoj-1".
    f.form.locationSensorChoosing(1, chosen);
    f.form.locationSensorChoosing(0, chosen);
    EXPECT_EQ(chosen, 3);
    EXPECT_EQ(f.boxes.messages(), (std::vector<std::string>{"message Ahoj0", "message Ahoj-1"}));
}

// The description is filled in, so the missing model is the sole reason why saving shows no box
// and leaves the button alone. Escape is taken out by setting the key to 0, while other keys keep
// their value.
TEST(LocationTest, NoModelDoesNothingAndEscapeCloses) {
    Form f;
    f.view.texts = {{"editOther", "trh"}};
    f.form.btnSaveClick();
    EXPECT_TRUE(f.boxes.calls.empty());
    EXPECT_TRUE(f.view.disabled.empty());

    int key = 'A';
    f.form.FormKeyDown(key);
    EXPECT_EQ(key, 'A');
    EXPECT_EQ(f.view.closes, 0);
    key = 27;
    f.form.FormKeyDown(key);
    EXPECT_EQ(key, 0);
    f.form.btnCancelClick();
    EXPECT_EQ(f.view.closes, 2);
}

// ---- with the real model ----

class LocationModelFormTest : public operator_forms::FormModelTest {
  protected:
    void SetUp() override {
        FormModelTest::SetUp();
        // The form receives a bare pointer; ownership stays with the fixture's model.
        f.form.attachModel(model.get());
    }
    // The click has to happen inside sendBill to reach the device; a bare btnSaveClick() while
    // intake is closed ends in the billNotAccepted message, as a later test shows.
    void save() {
        sendBill([this] { f.form.btnSaveClick(); });
    }

    Form f;
};

// In the bill, coordinates carry a full stop and ten decimals whatever separator was typed, so
// "17,1077" becomes 17.1077000000. Address fields left empty get no line.
TEST_F(LocationModelFormTest, LocationsReadBackFromTheDebugFile) {
    const std::pair<Texts, std::string> cases[] = {
        {{{"editPosX", "17,1077"}, {"editPosY", "48.1486"}}, "^GX17.1077000000^k\r\n^GY48.1486000000^k\r\n"},
        {{{"editCity", "Nitra"}, {"editStreet", W1250("Dlhá")}, {"editPsc", "94901"}},
         W1250("^AMNitra^k\r\n^ASDlhá^k\r\n^AP94901^k\r\n").str()},
        {{{"editOther", W1250("na trhu, stánok 4")}}, W1250("^Ona trhu, stánok 4^k\r\n").str()},
    };
    for (const auto& [texts, bill] : cases) {
        SCOPED_TRACE(bill);
        // Removed before each case, so that what is read back comes from this save and not from
        // the previous one.
        std::filesystem::remove(file("debug") + "/debug.txt");
        f.view.texts = texts;
        f.view.disabled.clear();
        save();
        // The last literal is split because a hex escape takes in as many hex digits as follow:
        // "\x1Be" would be read as one escape that includes the e. The G in the first literal is
        // no hex digit and needs no split.
        EXPECT_EQ(debugBill(), "\x1BG\r\n" + bill + "\x1B" + "e");
        EXPECT_TRUE(f.boxes.calls.empty());
        // A registered location disables Save but keeps the texts and leaves the window open.
        EXPECT_TRUE(f.view.disabled["btnSave"]);
        EXPECT_EQ(f.view.texts, texts);
        EXPECT_EQ(f.view.closes, 0);
    }
}

TEST_F(LocationModelFormTest, ADroppedBillAndARefusedTextLeaveTheButtonEnabled) {
    f.view.texts = {{"editOther", "trh"}};
    f.form.btnSaveClick();  // intake closed
    EXPECT_EQ(f.boxes.messages(),
              std::vector<std::string>{"message " +
                                       Lang::tr("billNotAccepted", W1250("Doklad nebol prijatý na tlač, "
                                                                         "skúste to znova"))});
    // The button stays enabled, so the operator can try again with the same texts.
    EXPECT_FALSE(f.view.disabled["btnSave"]);

    f.boxes.calls.clear();
    // The text holds the bill's own field markers: "^k" would end the description and "^AS" would
    // begin a street. It is refused with a message and no bill is written.
    f.view.texts = {{"editOther", "trh^k^ASinde"}};
    save();
    ASSERT_EQ(f.boxes.calls.size(), 1u);
    EXPECT_EQ(f.boxes.calls[0].kind, "message");
    EXPECT_FALSE(f.view.disabled["btnSave"]);
    EXPECT_EQ(debugBill(), "");

    // A text that reduces to no number registers nothing.
    f.view.texts = {{"editPosX", "-"}, {"editPosY", "48"}};
    // Intake is opened by hand here so that EXPECT_THROW can wrap the click alone. The worker is
    // joined before debug.txt is read, so a bill still under way could not be missed.
    model->acceptNextBill();
    EXPECT_THROW(f.form.btnSaveClick(), ConversionError);
    model->joinWorker();
    EXPECT_FALSE(f.view.disabled["btnSave"]);
    EXPECT_EQ(debugBill(), "");
}

TEST_F(LocationModelFormTest, TheModelsLocationCallbackShowsTheLocation) {
    // The test does not set the callback itself; attaching the model to the form in SetUp did.
    ASSERT_TRUE(model->locationCallback);
    model->locationCallback(zelvo::bill::Other("trh"));
    EXPECT_EQ(f.view.texts["editOther"], "trh");
}

// ---- the widgets ----

using LocationViewTest = operator_forms::FormWindowTest<zelvo::ui::LocationWindow, LocationPresenter>;

// The object names are a contract: the presenter addresses its controls by these strings, so
// renaming a widget cuts it off from the form's logic.
TEST_F(LocationViewTest, ControlsByObjectName) {
    EXPECT_EQ(window.objectName(), "formLocation");
    EXPECT_EQ(window.windowTitle(), "E-Kasa poloha");
    EXPECT_EQ(window.size(), QSize(368, 397));
    for (const char* edit : LocationPresenter::kEdits) EXPECT_NE(find<QLineEdit>(edit), nullptr) << edit;
    const std::pair<const char*, const char*> captions[] = {
        {"gboxGps", "GPS"}, {"gboxAddress", "Fyzická adresa"}, {"gboxOther", "Iné"}};
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(find<QGroupBox>(name)->title(), QString::fromUtf8(caption)) << name;
    EXPECT_EQ(find<QLabel>("Label1")->text(), QString::fromUtf8("Používať senzor"));
    EXPECT_FALSE(find<platform::qt::ToggleSwitch>("swUseGps")->isChecked());
    EXPECT_EQ(find<QPushButton>("btnSave")->text(), "Registruj");
    EXPECT_EQ(find<QPushButton>("btnCancel")->text(), QString::fromUtf8("Zrušiť"));
    EXPECT_NE(find("panelMain"), nullptr);
}

TEST_F(LocationViewTest, TabOrderKeyFilterEscapeAndTheMainWindowsEnable) {
    const bool closed = whileOpen([&] {
        const char* order[] = {"editPosX",   "editPosY",        "swUseGps", "editCity",
                               "editStreet", "editHouseNumber", "editPsc",  "editPrn",
                               "editOther",  "btnSave",         "btnCancel"};
        find(order[0])->setFocus();
        for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
            // The key goes to whichever widget holds the focus at that moment, so one wrong step
            // in the order also shifts the steps after it.
            key(window.focusWidget(), Qt::Key_Tab, "\t");
            EXPECT_EQ(window.focusWidget()->objectName(), order[i + 1]) << order[i];
        }

        auto* x = find<QLineEdit>("editPosX");
        x->setFocus();
        // Key by key: "4" passes, the full stop turns into a comma, "a" is swallowed, the comma is
        // swallowed as a second separator and "5" passes, which leaves "4,5".
        for (auto [k, text] : {std::pair{Qt::Key_4, "4"},
                               {Qt::Key_Period, "."},
                               {Qt::Key_A, "a"},
                               {Qt::Key_Comma, ","},
                               {Qt::Key_5, "5"}})
            key(x, k, text);
        EXPECT_EQ(x->text(), "4,5");

        // No model: nothing happens. The main window's end enables the button by its name.
        find<QPushButton>("btnSave")->click();
        EXPECT_TRUE(boxes.calls.empty());
        find("btnSave")->setEnabled(false);
        zelvo::ui::QtFormWindow(&window).setControlEnabled("btnSave", true);
        EXPECT_TRUE(find("btnSave")->isEnabled());

        // Sent to an edit and not to the window, so Escape has to close the form while a child has
        // the focus.
        key(find("editCity"), Qt::Key_Escape, "\x1b");
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(find<QLineEdit>("editPosX")->text(), "4,5");  // kept between openings
    EXPECT_TRUE(whileOpen([&] { find<QPushButton>("btnCancel")->click(); }));
}

}  // namespace
