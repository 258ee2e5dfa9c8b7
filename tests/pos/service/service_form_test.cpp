/*
 * Drives the service form as an operator would, with typed text, Enter, button clicks and the
 * closing question, then checks where a save lands: the two ini files and the header file, the
 * running settings in `main`, and the sales screen behind `targets`. The fixture has already run
 * FormCreate; a test calls show() first and edits afterwards, because showing fills the fields
 * anew. Closing runs from the button through the fake view's close() into the presenter's
 * FormClose, so the answer to the save question must be queued before the click. Tables of cases
 * share one fixture, so they reset recorded boxes and settings on each round.
 */
#include <fstream>

#include "platform/Cp1250Literal.h"
#include "platform/RichText.h"
#include "tests/pos/service/ServiceFixture.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;

namespace {

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;

// Numbers start at one while list positions start at zero: names("m", 5) gives m1 to m5, and
// position 2 holds m3.
std::vector<std::string> names(const char* prefix, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

TEST_F(ServiceTest, ShowFillsTheFieldsFromMemory) {
    main.settings.tender_names[9] = "Karta";
    main.settings.cashier_names[0] = "Jana";
    main.settings.lan_info = 5000;
    main.settings.lan_dc = 7000;
    main.settings.lan_repeat = 0;
    main.settings.kv_desk_path = "/srv/link/blocek.txt";
    targets.values.model = 4;
    targets.values.vc = "12345";
    // Starts on another tab, so the 0 expected below can only come from showing the form.
    ui.tab = 3;
    // Empty slots are left out of the lists, so "kg" from slot 2 becomes entry 1 and "Drogeria"
    // from slot 1 becomes entry 0.
    show({"ks", "", "kg"}, {"", "Drogeria"});

    EXPECT_EQ(ui.tab, 0);
    EXPECT_EQ(ui.items["CB_mj"], (std::vector<std::string>{"ks", "kg"}));
    EXPECT_EQ(ui.text("CB_mj"), "ks");
    EXPECT_EQ(ui.items["CB_skladskupiny"], (std::vector<std::string>{"Drogeria"}));
    EXPECT_EQ(ui.text("CB_tlaciaren"), "TMT88");
    EXPECT_EQ(ui.text("Edit_vc"), "12345");
    EXPECT_EQ(ui.text("Edit_plat9"), "Karta");
    EXPECT_EQ(ui.text("Edit_pokl0"), "Jana");
    EXPECT_EQ(ui.text("Edit_time_info"), "5000");
    EXPECT_EQ(ui.text("Edit_time_dc"), "7000");
    // A zero is a real value here and has to appear as "0", not as an empty field, which a save
    // would refuse.
    EXPECT_EQ(ui.text("Edit_time_dc_repeat"), "0");
    EXPECT_EQ(ui.text("Edit_lancennik"), dataDir());
    EXPECT_EQ(ui.text("Edit_kvdesk"), "/srv/link/blocek.txt");
    EXPECT_TRUE(ui.checked("CheckBox_lancennik"));
    EXPECT_TRUE(ui.enabling["BitBtn_kvdesk"]);
    EXPECT_FALSE(ui.enabling["CheckBox_lancennik"]);
    EXPECT_FALSE(ui.enabling["BitBtn_uloz"]);
    // No hlavicka.cfg: the editor keeps its own text.
    EXPECT_EQ(ui.header, pos::forms::ServiceSettingsPresenter::builtin_header());

    // A model the list does not hold leaves it without a choice.
    targets.values.model = 15;
    form.FormShow();
    EXPECT_EQ(ui.itemIndex("CB_tlaciaren"), -1);
}

// Fifteen names fit; the sixteenth is refused with a warning by every way of adding one.
TEST_F(ServiceTest, ListsHoldFifteenNames) {
    const std::string unitsFull = W1250("Prekročili ste maximálny možný počet\r\nmerných jednotiek.");
    const std::string groupsFull = W1250("Prekročili ste maximálny možný počet\r\nskladových skupín.");
    struct Case {
        const char* control;
        const char* typed_into;  // where the name is typed
        bool units;
        std::string warning;
    };
    // In the last two cases Enter is pressed in one field while the new group's name is taken from
    // another, Edit_skladskupiny.
    const Case cases[] = {
        {"Edit_mj", "Edit_mj", true, unitsFull},
        {"CB_mj", "CB_mj", true, unitsFull},
        {"Edit_skladskupiny", "Edit_skladskupiny", false, groupsFull},
        {"CB_skladskupiny", "CB_skladskupiny", false, groupsFull},
        {"EditNamePPEKK", "Edit_skladskupiny", false, groupsFull},
        {"Edit_kvdesk", "Edit_skladskupiny", false, groupsFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        boxes.shown.clear();
        // Fourteen names leave room for exactly one more, so the same round sees the fifteenth
        // accepted and the sixteenth refused.
        show(c.units ? names("u", 14) : std::vector<std::string>{},
             c.units ? std::vector<std::string>{} : names("g", 14));
        const char* list = c.units ? "CB_mj" : "CB_skladskupiny";
        // Enter in a list with an entry chosen renames that entry, so the choice is dropped to
        // make it add one. This comes before the typing because setItemIndex also empties the
        // list's text.
        ui.setItemIndex(list, -1);
        ui.setText(c.typed_into, "n15");
        char key = '\r';
        form.KeyPress(c.control, key);
        EXPECT_EQ(key, 0);
        const auto& held = c.units ? form.units() : form.groups();
        ASSERT_EQ(held.size(), 15u);
        EXPECT_EQ(held.back(), "n15");
        EXPECT_TRUE(boxes.shown.empty());

        // The choice is dropped again, or Enter in the list could rename an entry and never reach
        // the limit.
        ui.setItemIndex(list, -1);
        ui.setText(c.typed_into, "n16");
        key = '\r';
        form.KeyPress(c.control, key);
        // A refused name still consumes Enter; only the warning and the unchanged count tell it
        // from an accepted one.
        EXPECT_EQ(key, 0);
        EXPECT_EQ(held.size(), 15u);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.warning);
        EXPECT_EQ(boxes.shown[0].title, "Servis");
        EXPECT_EQ(boxes.shown[0].icon, BoxIcon::warning);
    }
}

TEST_F(ServiceTest, EnterInTheEditBoxAddsAndClears) {
    show({"ks"});
    // An empty name consumes Enter as well but adds nothing.
    EXPECT_TRUE(enter("Edit_mj", ""));
    EXPECT_EQ(form.units().size(), 1u);
    EXPECT_TRUE(enter("Edit_mj", "bal"));
    EXPECT_EQ(form.units(), (std::vector<std::string>{"ks", "bal"}));
    EXPECT_EQ(ui.text("CB_mj"), "bal");
    EXPECT_EQ(ui.text("Edit_mj"), "");
    // Enter in the list renames the chosen entry.
    ui.setItemIndex("CB_mj", 0);
    // Typing changes the text and leaves index 0 chosen, which is how the form knows that "kus"
    // replaces "ks" and is not a new entry.
    EXPECT_TRUE(enter("CB_mj", "kus"));
    EXPECT_EQ(form.units(), (std::vector<std::string>{"kus", "bal"}));
    EXPECT_EQ(ui.itemIndex("CB_mj"), 0);
}

// A deleted name lets the later ones move up a slot; the choice stays at its position.
TEST_F(ServiceTest, DeletingANameAsksAndMovesTheRestUp) {
    struct Case {
        int chosen;
        BoxAnswer answer;
        std::vector<std::string> left;
        int chosenAfter;
    };
    // Deleting position 2 removes m3, and m4 moves into its place, so the choice stays 2. Deleting
    // position 4, the last, leaves four entries, so the choice falls back to 3. Answering no
    // leaves both list and choice alone.
    const Case cases[] = {
        {2, BoxAnswer::yes, {"m1", "m2", "m4", "m5"}, 2},
        {4, BoxAnswer::yes, {"m1", "m2", "m3", "m4"}, 3},
        {2, BoxAnswer::no, {"m1", "m2", "m3", "m4", "m5"}, 2},
    };
    for (const auto& c : cases) {
        show(names("m", 5));
        boxes.shown.clear();
        boxes.answers = {c.answer};
        ui.setItemIndex("CB_mj", c.chosen);
        form.BitBtn_mjvymazClick();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  W1250("Vymazať mernú jednotku 'm").str() + std::to_string(c.chosen + 1) + "'?");
        EXPECT_EQ(boxes.shown[0].title, "KV7100 servis.");
        // No is the default button, so the question cannot delete a name by a mere Enter.
        EXPECT_EQ(boxes.shown[0].defaultButton, BoxAnswer::no);
        EXPECT_EQ(form.units(), c.left);
        EXPECT_EQ(ui.itemIndex("CB_mj"), c.chosenAfter);
    }
    // The saved slots follow the list.
    show(names("m", 5));
    boxes.answers = {BoxAnswer::yes, BoxAnswer::yes};
    ui.setItemIndex("CB_mj", 2);
    form.BitBtn_mjvymazClick();
    closeAnswering(BoxAnswer::yes);
    const platform::WinIniFile ini(stockIni());
    // With m3 gone, m4 is saved under MJ_2 and m5 under MJ_3. MJ_4 must be written empty: a key
    // left out would read back as the default "?", and a key left as it was would bring m5 back
    // twice.
    EXPECT_EQ(ini.readString("SKLAD", "MJ_2", "?"), "m4");
    EXPECT_EQ(ini.readString("SKLAD", "MJ_3", "?"), "m5");
    EXPECT_EQ(ini.readString("SKLAD", "MJ_4", "?"), "");

    // Groups ask their own question; an empty list text asks nothing.
    show({}, {"A", "B"});
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::yes};
    ui.setItemIndex("CB_skladskupiny", 1);
    form.BitBtn_vymazskupinuClick();
    EXPECT_EQ(boxes.shown.at(0).text, W1250("Vymazať skladovú skupinu ?\r\nB").str());
    EXPECT_EQ(form.groups(), (std::vector<std::string>{"A"}));
    ui.setText("CB_skladskupiny", "");
    form.BitBtn_vymazskupinuClick();
    // The count is still one from the first deletion, so the second click raised no question.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// A save that a field refuses warns, puts the focus there, keeps the form open and applies nothing.
TEST_F(ServiceTest, ABadFieldAppliesNothing) {
    struct Case {
        const char* field;
        std::string value;
        std::string warning;
    };
    // An empty time is not taken as zero, trailing letters are not cut off, and 99999999999 is
    // refused because it exceeds the 32-bit limit of 2147483647.
    const Case cases[] = {
        {"Edit_vc", "", "Serial number!"},
        {"Edit_time_info", "", "'' is not a valid integer value"},
        {"Edit_time_dc", "12a", "'12a' is not a valid integer value"},
        {"Edit_time_dc_repeat", "99999999999", "'99999999999' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        main.settings.rxw = kTitle;
        show();
        boxes.shown.clear();
        // Valid edits to a unit and a title accompany the bad field, so a save that applied values
        // while still checking others would be caught by the expectations below.
        enter("Edit_mj", "bal");
        ui.setText("EditNameRXW", "OTHER");
        ui.setText(c.field, c.value);
        closeAnswering(BoxAnswer::yes);
        EXPECT_EQ(ui.closes, 0);
        EXPECT_EQ(ui.focused, c.field);
        // The first box is the save question and the second the warning.
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, c.warning);
        EXPECT_EQ(boxes.shown[1].title, "Servis");
        EXPECT_FALSE(fileThere(pokladna()));
        EXPECT_FALSE(fileThere(stockIni()));
        EXPECT_FALSE(fileThere(dataDir() + "hlavicka.cfg"));
        EXPECT_EQ(main.settings.rxw, kTitle);
        // show() fills slots 0 and 1 with "ks" and "kg", so "bal" would have landed in slot 2.
        EXPECT_EQ(targets.values.units[2], "");
        EXPECT_TRUE(targets.units.empty());
        EXPECT_EQ(targets.requeries, 0);
    }
    // No model chosen refuses the save too.
    show();
    ui.setItemIndex("CB_tlaciaren", -1);
    closeAnswering(BoxAnswer::yes);
    EXPECT_EQ(ui.closes, 0);
    EXPECT_EQ(ui.focused, "CB_tlaciaren");
    EXPECT_FALSE(fileThere(pokladna()));
}

// A settings file that cannot be written: the operator is told, and neither the files nor the running
// program take the new values.
TEST_F(ServiceTest, AFailedWriteIsShownAndChangesNothing) {
    main.settings.rxw = kTitle;
    // The stock file exists beforehand with an old unit, so its bytes can be compared after the
    // failed save.
    ScratchDir::write(stockIni(), "[SKLAD]\r\nMJ_0=old\r\n");
    const std::string stockBefore = ScratchDir::read(stockIni());
    ::mkdir(dir.file("cennik").c_str(), 0755);
    ::mkdir(pokladna().c_str(), 0755);  // a folder where the file belongs: no write can replace it
    show();
    boxes.shown.clear();
    enter("Edit_mj", "bal");
    ui.setText("EditNameRXW", "OTHER");
    closeAnswering(BoxAnswer::yes);
    EXPECT_EQ(ui.closes, 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    // Only the start of the message is compared, the program's text and the path of the file;
    // whatever follows is left open.
    EXPECT_EQ(boxes.shown[1].text.rfind(main.msg_table[244] + "\r\n" + pokladna(), 0), 0u)
        << boxes.shown[1].text;
    EXPECT_EQ(boxes.shown[1].icon, BoxIcon::warning);
    EXPECT_EQ(main.settings.rxw, kTitle);
    EXPECT_TRUE(targets.units.empty());
    EXPECT_EQ(targets.values.units[2], "");
    // Only pokladna.ini is blocked, yet the stock file must stay byte for byte the same: one
    // failed write means that neither file changes.
    EXPECT_EQ(ScratchDir::read(stockIni()), stockBefore);
    EXPECT_FALSE(fileThere(dataDir() + "hlavicka.cfg"));
}

// Declining the save still closes the form, and the stock is queried again although nothing was
// stored.
TEST_F(ServiceTest, NoWritesNothingAndStillRequeries) {
    show();
    enter("Edit_mj", "bal");
    closeAnswering(BoxAnswer::no);
    EXPECT_EQ(ui.closes, 1);
    EXPECT_EQ(targets.requeries, 1);
    EXPECT_FALSE(fileThere(pokladna()));
    EXPECT_FALSE(fileThere(stockIni()));
    EXPECT_EQ(targets.values.units[2], "");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (pos::core::BoxRequest{"Save?", "Servis", BoxButtons::yesNo, BoxAnswer::yes,
                                                     BoxIcon::question, true, pos::core::BoxOwner::form}));
}

// Every value lands in its key; keys the form does not own stay as they were.
TEST_F(ServiceTest, SaveWritesBothFilesKeyByKey) {
    // Both files start with keys to be overwritten, VC and MJ_0, and with keys that must survive,
    // so a save that rebuilt a file from scratch would fail here.
    ScratchDir::write(pokladna(), "[CONFIG]\r\nFOREIGN=keep me\r\nVC=old\r\n[POKL]\r\nLEFT=77\r\n");
    ScratchDir::write(stockIni(), "[SKLAD]\r\nMJ_0=old\r\nOWN=kept\r\n");
    show({"ks", "kg"}, {"Potraviny", "Drogeria"});
    ui.setItemIndex("CB_tlaciaren", 4);
    ui.setText("Edit_vc", "A77");
    ui.setText("Edit_servis", "Servis s.r.o.");
    ui.setText("Edit_telefon", "0900 123 456");
    ui.setChecked("ChBox_pokladna", true);
    ui.setChecked("ChBox_platidla", false);
    ui.setText("Edit_lancennik", dataDir());
    ui.setText("Edit_kvdesk", "/srv/kv/blocek.txt");
    ui.setText("Edit_time_info", "9000");
    ui.setText("Edit_time_dc", "0");
    ui.setText("Edit_time_dc_repeat", "250");
    ui.setText("EditNamePPEKK", "PPEKKX");
    ui.setText("EditNameRXW", "RXWX");
    ui.setText("Edit_plat0", W1250("Hotovosť"));
    ui.setText("Edit_pokl9", "Peter");
    ui.setChecked("CB_pokladnik", true);
    form.CB_pokladnikClick();
    closeAnswering(BoxAnswer::yes);
    EXPECT_EQ(ui.closes, 1);
    EXPECT_EQ(targets.requeries, 1);

    const platform::WinIniFile ini(pokladna());
    const std::pair<const char*, const char*> config[] = {
        {"FOREIGN", "keep me"},
        {"VC", "A77"},
        {"MODEL", "4"},
        {"POKL_START", "1"},
        {"DEMO", "1"},
        {"LAN", "1"},
        {"LAN_INFO", "9000"},
        {"LAN_DC", "0"},
        {"LAN_REPEAT", "250"},
        {"POKLADNIK", "1"},
        {"PPEKK", "PPEKKX"},
        {"RXW", "RXWX"},
        {"KV_DESK", "/srv/kv/blocek.txt"},
    };
    // A missing key reads as "?", which none of the expected values equals, so this also proves
    // that every listed key is present.
    for (const auto& [key, value] : config) EXPECT_EQ(ini.readString("CONFIG", key, "?"), value) << key;
    EXPECT_EQ(ini.readString("CONFIG", "LAN_PATH", "?"), dataDir());
    EXPECT_EQ(ini.readString("POKL", "LEFT", "?"), "77");
    EXPECT_EQ(ini.readString("PLATBA", "SHOW", "?"), "0");
    // Tender and cashier keys count from one while their fields count from zero: Edit_plat0 goes
    // to PLAT_1 and Edit_pokl9 to POKL_10. The unit and group keys below count from zero, so the
    // second group is SKUP_1.
    EXPECT_EQ(ini.readString("PLATBA", "PLAT_1", "?"), W1250("Hotovosť").str());
    EXPECT_EQ(ini.readString("POKLADNIK", "POKL_10", "?"), "Peter");
    EXPECT_EQ(ini.readString("SERVIS", "NAZOV", "?"), "Servis s.r.o.");
    EXPECT_EQ(ini.readString("SERVIS", "TEL", "?"), "0900 123 456");
    const platform::WinIniFile stock(stockIni());
    EXPECT_EQ(stock.readString("SKLAD", "OWN", "?"), "kept");
    EXPECT_EQ(stock.readString("SKLAD", "MJ_0", "?"), "ks");
    EXPECT_EQ(stock.readString("SKLAD", "MJ_1", "?"), "kg");
    // Only two units are in use, and the unused slot is written as an empty key.
    EXPECT_EQ(stock.readString("SKLAD", "MJ_2", "?"), "");
    EXPECT_EQ(stock.readString("SKLAD", "SKUP_1", "?"), "Drogeria");

    // The running program has the new values and the other forms' lists follow.
    EXPECT_EQ(main.settings.lan_dc, 0);
    EXPECT_EQ(main.settings.kv_desk_path, "/srv/kv/blocek.txt");
    EXPECT_EQ(targets.units, (std::vector<std::string>{"ks", "kg"}));
    // The filter list has an extra first entry for all groups, so a group stands one position
    // later there than in the plain list: "Potraviny" is 1 here and 0 below.
    EXPECT_EQ(targets.filter, (std::vector<std::string>{W1250("Všetky skupiny"), "Potraviny", "Drogeria"}));
    EXPECT_EQ(targets.groups, (std::vector<std::string>{"Potraviny", "Drogeria"}));
    // The panel joins the saved serial number and the name of the chosen model, entry 4.
    EXPECT_EQ(targets.panels[4], "7100-KV-A77/TMT88");
    // Demonstration mode: no detection.
    EXPECT_EQ(view.last("Label_stav"), "");
}

TEST_F(ServiceTest, SaveOutsideDemonstrationDetectsTheBridge) {
    show();
    // The fixture turns demonstration mode on, so it is unticked here; the save has to apply the
    // new mode before it decides whether to detect.
    ui.setChecked("CheckBox_demo", false);
    closeAnswering(BoxAnswer::yes);
    EXPECT_EQ(ui.closes, 1);
    EXPECT_EQ(main.settings.demo, 0);
    EXPECT_EQ(view.last("Label_stav"), "eKASA");
    EXPECT_EQ(targets.requeries, 1);
}

TEST_F(ServiceTest, TimeFieldsTakeOnlyDigitsAndEditingKeys) {
    // Enter passes through unconsumed in these fields, unlike in the unit and group fields, where
    // it adds a name and is set to zero.
    const std::string passed = "0123456789\b\t\r";
    // '%', the apostrophe, '-' and '.' have the same codes as the virtual keys Left, Right, Insert
    // and Delete, but they arrive here as characters and must be dropped.
    const std::string dropped = "a%'-. Z+";
    for (const char* field : {"Edit_time_info", "Edit_time_dc", "Edit_time_dc_repeat"}) {
        for (char c : passed) {
            char key = c;
            form.KeyPress(field, key);
            EXPECT_EQ(key, c) << field << " " << int(c);
        }
        for (char c : dropped) {
            // KeyPress changes its argument, so each call gets a fresh copy and `c` stays intact
            // for the failure message.
            char key = c;
            form.KeyPress(field, key);
            EXPECT_EQ(key, 0) << field << " " << c;
        }
    }
    // Other fields take every key.
    char key = '%';
    form.KeyPress("Edit_vc", key);
    EXPECT_EQ(key, '%');
}

TEST_F(ServiceTest, EscapeClosesThroughTheSaveQuestion) {
    show();
    // False stands for a key other than Escape: it is reported as not handled. No answer is queued
    // yet, as no question is expected.
    EXPECT_FALSE(form.FormKeyDown(false));
    boxes.answers = {BoxAnswer::no};
    EXPECT_TRUE(form.FormKeyDown(true));
    EXPECT_EQ(ui.closes, 1);
}

// The header comes from the bridge's answer file, whole, and a save keeps it as rich text.
TEST_F(ServiceTest, HeaderFetchedFromTheBridgeIsSavedAsRichText) {
    peer.state().header = std::string(W1250("Obchod U Želvy\r\nHlavná 12\r\nBratislava"));
    show();
    form.BitBtn_hlavickaClick();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ui.header, peer.state().header);
    closeAnswering(BoxAnswer::yes);
    // Opened in binary mode so that the bytes are compared as they were written, without line-end
    // translation.
    std::ifstream in(dataDir() + "hlavicka.cfg", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(platform::isRichText(saved));
    EXPECT_EQ(platform::richTextToPlain(saved), peer.state().header);
    // An open sales screen shows the saved header at once.
    EXPECT_EQ(targets.header, peer.state().header);

    // The next showing reads the file back into the editor.
    ui.header = "changed";
    form.FormShow();
    EXPECT_EQ(ui.header, peer.state().header);
}

TEST_F(ServiceTest, HeaderFetchWithoutAnAnswerWarns) {
    show();
    // The scripted answer is empty, which the form must treat as a failed fetch and not as an
    // empty header.
    peer.script(bridge_peer::Reply::raw("Fm_sts.bin", ""));
    form.BitBtn_hlavickaClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, W1250("Hlavičku sa nepodarilo vyčítať").str());
    EXPECT_EQ(boxes.shown[0].title, "Servis");
    EXPECT_EQ(ui.header, pos::forms::ServiceSettingsPresenter::builtin_header());
}

TEST_F(ServiceTest, PathsArePickedThroughTheFileDialog) {
    main.settings.kv_desk_path = "/srv/link/blocek.txt";
    show();
    ui.chosen = "/mnt/data/cennik/kv7100_sklad.db";
    form.BitBtn_lanfileClick();
    // The price list field keeps only the folder, with its closing slash, while Edit_kvdesk below
    // keeps the whole path of the same chosen file.
    EXPECT_EQ(ui.text("Edit_lancennik"), "/mnt/data/cennik/");
    form.BitBtn_kvdeskClick();
    EXPECT_EQ(ui.text("Edit_kvdesk"), "/mnt/data/cennik/kv7100_sklad.db");
    // Each dialog starts in the folder its own field pointed to before the choice: the data
    // folder, then the folder part of /srv/link/blocek.txt.
    EXPECT_EQ(ui.dialogFolders, (std::vector<std::string>{dataDir(), "/srv/link/"}));
    // A cancelled dialog changes nothing.
    ui.chosen.reset();
    form.BitBtn_kvdeskClick();
    EXPECT_EQ(ui.text("Edit_kvdesk"), "/mnt/data/cennik/kv7100_sklad.db");

    ui.setChecked("CheckBox_lancennik", false);
    form.CheckBox_lancennikClick();
    EXPECT_FALSE(ui.enabling["Edit_kvdesk"]);
    // Unticking puts the data folder back in place of the /mnt path picked above; that path was
    // never saved, so the settings still hold the old one.
    EXPECT_EQ(ui.text("Edit_lancennik"), dataDir());
}

}  // namespace
