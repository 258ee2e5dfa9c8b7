/*
 * Fills the main object's msg_table with numbered message texts and sets captions, hints and item
 * texts on the forms. load_messages presets the table, reads the whole message file and hands its
 * bytes to scan_messages, which cuts them into numbered entries. apply_texts walks a list of rows
 * instead and copies one ini value per row into one control. Both pick their file through slot(),
 * so messages and form texts come from the same language slot as long as lang_slot does not change
 * between the calls. Neither needs the other to have run first.
 */
#include "pos/core/Tlang.h"

#include <sys/stat.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/WinIniFile.h"

namespace pos::core {

namespace {

// Eight digits reach at most 99999999, which fits a 32-bit int, so std::stoi in scan_messages
// cannot throw out_of_range. With a limit above nine, a damaged header could end the load with an
// exception.
constexpr std::size_t kMaxNumberDigits = 8;

}  // namespace

// Hands out one list, built on the first call and kept until the program ends, so a Tlang made
// with the default argument may hold a mere reference to it. The row Form_platba, Label1, caption,
// TXT, TXT90 makes apply_texts read key TXT90 of section TXT and set it as the caption of Label1.
// An empty object name addresses the form itself. Rows with TextProperty::item carry an index from
// 0 up; the other rows carry -1.
const std::vector<TextRow>& language_text_rows() {
    // Several keys serve more than one control, so a changed text shows up in each of them: TXT165
    // titles NAZOV, item 1 of SMDBGrid_doklad and item 0 of SMDBGrid_sklad. The two grids take
    // their first two titles in opposite order, TXT166 then TXT165 in the first and TXT165 then
    // TXT166 in the second, so check the index when copying rows between them. Rows are applied
    // from top to bottom, so of two rows for the same property the later one is set last.
    static const std::vector<TextRow> rows = {
        {true, "SLM7100", "Konfiguracia1", TextProperty::caption, -1, "TXT", "TXT66"},
        {true, "SLM7100", "Spusteniecasovaca1", TextProperty::caption, -1, "TXT", "TXT67"},
        {true, "SLM7100", "pop_pokladna", TextProperty::caption, -1, "TXT", "TXT68"},
        {true, "SLM7100", "Label8", TextProperty::caption, -1, "TXT", "TXT72"},
        {true, "SLM7100", "Label10", TextProperty::caption, -1, "TXT", "TXT73"},
        {false, "Form_platba", "", TextProperty::caption, -1, "TXT", "TXT89"},
        {false, "Form_platba", "Label1", TextProperty::caption, -1, "TXT", "TXT90"},
        {false, "Form_platba", "Label2", TextProperty::caption, -1, "TXT", "TXT91"},
        {false, "Form_platba", "Label3", TextProperty::caption, -1, "TXT", "TXT95"},
        {false, "Form_platba", "Label_uhradit", TextProperty::caption, -1, "TXT", "TXT123"},
        {false, "Form_platba", "Label5", TextProperty::caption, -1, "TXT", "TXT150"},
        {false, "Form_platba", "Memo_peta", TextProperty::hint, -1, "TXT", "TXT151"},
        {false, "Form_platba", "BitBtn_ok", TextProperty::caption, -1, "BTN", "BTN16"},
        {false, "Form_platba", "Edit_hotovost", TextProperty::hint, -1, "HINT", "HINT76"},
        // The sales screen; NAZOV, KOD, JC and MJ are its stored titles of the price list's fields.
        {false, "Form_predaj_medic", "Form_predaj_medic", TextProperty::caption, -1, "TXT", "TXT94"},
        {false, "Form_predaj_medic", "GroupBox_cena", TextProperty::caption, -1, "TXT", "TXT95"},
        {false, "Form_predaj_medic", "GroupBox_doklad", TextProperty::caption, -1, "TXT", "TXT96"},
        {false, "Form_predaj_medic", "GroupBox_polozka", TextProperty::caption, -1, "TXT", "TXT97"},
        {false, "Form_predaj_medic", "Label_vloz", TextProperty::caption, -1, "TXT", "TXT98"},
        {false, "Form_predaj_medic", "GroupBox_kod", TextProperty::caption, -1, "TXT", "TXT99"},
        {false, "Form_predaj_medic", "GroupBox_dph", TextProperty::caption, -1, "TXT", "TXT100"},
        {false, "Form_predaj_medic", "GroupBox_jc", TextProperty::caption, -1, "TXT", "TXT101"},
        {false, "Form_predaj_medic", "GroupBox_pocet", TextProperty::caption, -1, "TXT", "TXT102"},
        {false, "Form_predaj_medic", "GroupBox_mj", TextProperty::caption, -1, "TXT", "TXT103"},
        {false, "Form_predaj_medic", "SB_predaj", TextProperty::item, 5, "TXT", "TXT104"},
        {false, "Form_predaj_medic", "NAZOV", TextProperty::caption, -1, "TXT", "TXT165"},
        {false, "Form_predaj_medic", "KOD", TextProperty::caption, -1, "TXT", "TXT166"},
        {false, "Form_predaj_medic", "JC", TextProperty::caption, -1, "TXT", "TXT170"},
        {false, "Form_predaj_medic", "MJ", TextProperty::caption, -1, "TXT", "TXT168"},
        {false, "Form_predaj_medic", "SMDBGrid_doklad", TextProperty::item, 0, "TXT", "TXT166"},
        {false, "Form_predaj_medic", "SMDBGrid_doklad", TextProperty::item, 1, "TXT", "TXT165"},
        {false, "Form_predaj_medic", "SMDBGrid_doklad", TextProperty::item, 2, "TXT", "TXT167"},
        {false, "Form_predaj_medic", "SMDBGrid_doklad", TextProperty::item, 3, "TXT", "TXT168"},
        {false, "Form_predaj_medic", "SMDBGrid_doklad", TextProperty::item, 4, "TXT", "TXT170"},
        {false, "Form_predaj_medic", "BitBtn_novy", TextProperty::caption, -1, "BTN", "BTN17"},
        {false, "Form_predaj_medic", "BitBtn_vymaz", TextProperty::caption, -1, "BTN", "BTN18"},
        {false, "Form_predaj_medic", "BitBtn_tlac", TextProperty::caption, -1, "BTN", "BTN13"},
        {false, "Form_predaj_medic", "BitBtn_vyber", TextProperty::caption, -1, "BTN", "BTN19"},
        {false, "Form_predaj_medic", "BitBtn_zostavy", TextProperty::caption, -1, "BTN", "BTN20"},
        {false, "Form_predaj_medic", "BitBtn_koniec", TextProperty::caption, -1, "BTN", "BTN3"},
        {false, "Form_predaj_medic", "BitBtn_cennik", TextProperty::caption, -1, "BTN", "BTN21"},
        {false, "Form_predaj_medic", "BitBtn_vklad", TextProperty::caption, -1, "BTN", "BTN22"},
        {false, "Form_predaj_medic", "Edit_predaj", TextProperty::hint, -1, "HINT", "HINT56"},
        {false, "Form_predaj_medic", "Image_help", TextProperty::hint, -1, "HINT", "HINT57"},
        {false, "Form_predaj_medic", "BitBtn_novy", TextProperty::hint, -1, "HINT", "HINT58"},
        {false, "Form_predaj_medic", "BitBtn_vymaz", TextProperty::hint, -1, "HINT", "HINT59"},
        {false, "Form_predaj_medic", "BitBtn_tlac", TextProperty::hint, -1, "HINT", "HINT60"},
        {false, "Form_predaj_medic", "BitBtn_vklad", TextProperty::hint, -1, "HINT", "HINT61"},
        {false, "Form_predaj_medic", "BitBtn_vyber", TextProperty::hint, -1, "HINT", "HINT62"},
        {false, "Form_predaj_medic", "BitBtn_zostavy", TextProperty::hint, -1, "HINT", "HINT63"},
        {false, "Form_predaj_medic", "BitBtn_koniec", TextProperty::hint, -1, "HINT", "HINT64"},
        {false, "Form_financie", "", TextProperty::caption, -1, "TXT", "TXT117"},
        {false, "Form_financie", "Label4", TextProperty::caption, -1, "TXT", "TXT118"},
        {false, "Form_financie", "Label1", TextProperty::caption, -1, "TXT", "TXT119"},
        {false, "Form_financie", "Label3", TextProperty::caption, -1, "TXT", "TXT120"},
        {false, "Form_financie", "Label2", TextProperty::caption, -1, "TXT", "TXT121"},
        {false, "Form_financie", "Label5", TextProperty::caption, -1, "TXT", "TXT122"},
        {false, "Form_financie", "Label6", TextProperty::caption, -1, "TXT", "TXT123"},
        {false, "Form_financie", "GB_faktury", TextProperty::caption, -1, "TXT", "TXT124"},
        {false, "Form_financie", "Edit_celkom", TextProperty::hint, -1, "HINT", "HINT71"},
        {false, "Form_financie", "Edit_info", TextProperty::hint, -1, "HINT", "HINT72"},
        {false, "Form_financie", "Edit_faktura", TextProperty::hint, -1, "HINT", "HINT73"},
        {false, "Form_financie", "Edit_cislofa", TextProperty::hint, -1, "HINT", "HINT74"},
        {false, "Form_financie", "CB_platidlo", TextProperty::hint, -1, "HINT", "HINT75"},
        {false, "Form_financie", "Edit_hotovost", TextProperty::hint, -1, "HINT", "HINT76"},
        {false, "Form_financie", "BitBtn_ok", TextProperty::hint, -1, "HINT", "HINT77"},
        // The stock-card form.
        {false, "Form_skladm", "", TextProperty::caption, -1, "TXT", "TXT163"},
        {false, "Form_skladm", "Label_filter", TextProperty::caption, -1, "TXT", "TXT152"},
        {false, "Form_skladm", "DBChBox_preferovana", TextProperty::caption, -1, "TXT", "TXT154"},
        {false, "Form_skladm", "Label8", TextProperty::caption, -1, "TXT", "TXT155"},
        {false, "Form_skladm", "Label1", TextProperty::caption, -1, "TXT", "TXT156"},
        {false, "Form_skladm", "Label7", TextProperty::caption, -1, "TXT", "TXT157"},
        {false, "Form_skladm", "CheckBox_obal", TextProperty::caption, -1, "TXT", "TXT158"},
        {false, "Form_skladm", "Label3", TextProperty::caption, -1, "TXT", "TXT159"},
        {false, "Form_skladm", "Label5", TextProperty::caption, -1, "TXT", "TXT160"},
        {false, "Form_skladm", "Label6", TextProperty::caption, -1, "TXT", "TXT161"},
        {false, "Form_skladm", "Label4", TextProperty::caption, -1, "TXT", "TXT162"},
        {false, "Form_skladm", "StatusBar_sklad", TextProperty::item, 2, "TXT", "TXT164"},
        {false, "Form_skladm", "SMDBGrid_sklad", TextProperty::item, 0, "TXT", "TXT165"},
        {false, "Form_skladm", "SMDBGrid_sklad", TextProperty::item, 1, "TXT", "TXT166"},
        {false, "Form_skladm", "SMDBGrid_sklad", TextProperty::item, 2, "TXT", "TXT167"},
        {false, "Form_skladm", "SMDBGrid_sklad", TextProperty::item, 3, "TXT", "TXT168"},
        {false, "Form_skladm", "SMDBGrid_sklad", TextProperty::item, 4, "TXT", "TXT170"},
        {false, "Form_skladm", "BitBtn_oprav", TextProperty::caption, -1, "BTN", "BTN31"},
        {false, "Form_skladm", "BitBtn_copy", TextProperty::caption, -1, "BTN", "BTN32"},
        {false, "Form_skladm", "BitBtn_vymaz", TextProperty::caption, -1, "BTN", "BTN18"},
        {false, "Form_skladm", "BitBtn_tlac", TextProperty::caption, -1, "BTN", "BTN13"},
        {false, "Form_skladm", "BitBtn_servis", TextProperty::caption, -1, "BTN", "BTN33"},
        {false, "Form_skladm", "BitBtn_koniec", TextProperty::caption, -1, "BTN", "BTN28"},
        {false, "Form_skladm", "BitBtn_novy", TextProperty::caption, -1, "BTN", "BTN17"},
        {false, "Form_skladm", "BitBtn_zrus", TextProperty::caption, -1, "BTN", "BTN34"},
        {false, "Form_skladm", "BitBtn_uloz_kartu", TextProperty::caption, -1, "BTN", "BTN35"},
        {false, "Form_skladm", "BitBtn_oprav", TextProperty::hint, -1, "HINT", "HINT6"},
        {false, "Form_skladm", "BitBtn_copy", TextProperty::hint, -1, "HINT", "HINT9"},
        {false, "Form_skladm", "BitBtn_vymaz", TextProperty::hint, -1, "HINT", "HINT11"},
        {false, "Form_skladm", "BitBtn_tlac", TextProperty::hint, -1, "HINT", "HINT13"},
        {false, "Form_skladm", "BitBtn_servis", TextProperty::hint, -1, "HINT", "HINT112"},
        {false, "Form_skladm", "BitBtn_koniec", TextProperty::hint, -1, "HINT", "HINT55"},
        {false, "Form_skladm", "BitBtn_novy", TextProperty::hint, -1, "HINT", "HINT113"},
        {false, "Form_skladm", "BitBtn_zrus", TextProperty::hint, -1, "HINT", "HINT114"},
        {false, "Form_skladm", "BitBtn_uloz_kartu", TextProperty::hint, -1, "HINT", "HINT115"},
        // The service settings form.
        {false, "Form_cennik_servis", "Tab_info", TextProperty::caption, -1, "TXT", "TXT171"},
        {false, "Form_cennik_servis", "Tab_sklad", TextProperty::caption, -1, "TXT", "TXT173"},
        {false, "Form_cennik_servis", "Tab_import", TextProperty::caption, -1, "TXT", "TXT174"},
        {false, "Form_cennik_servis", "GroupBox6", TextProperty::caption, -1, "TXT", "TXT175"},
        {false, "Form_cennik_servis", "GroupBox4", TextProperty::caption, -1, "TXT", "TXT176"},
        {false, "Form_cennik_servis", "Label3", TextProperty::caption, -1, "TXT", "TXT177"},
        {false, "Form_cennik_servis", "Label4", TextProperty::caption, -1, "TXT", "TXT178"},
        {false, "Form_cennik_servis", "GroupBox2", TextProperty::caption, -1, "TXT", "TXT179"},
        {false, "Form_cennik_servis", "GroupBox3", TextProperty::caption, -1, "TXT", "TXT180"},
        {false, "Form_cennik_servis", "Label1", TextProperty::caption, -1, "TXT", "TXT181"},
        {false, "Form_cennik_servis", "Label2", TextProperty::caption, -1, "TXT", "TXT182"},
        {false, "Form_cennik_servis", "ChBox_platidla", TextProperty::caption, -1, "TXT", "TXT183"},
        {false, "Form_cennik_servis", "GroupBox5", TextProperty::caption, -1, "TXT", "TXT184"},
        {false, "Form_cennik_servis", "Label5", TextProperty::caption, -1, "TXT", "TXT185"},
        {false, "Form_cennik_servis", "Label7", TextProperty::caption, -1, "TXT", "TXT186"},
        {false, "Form_cennik_servis", "ChBox_pokladna", TextProperty::caption, -1, "TXT", "TXT187"},
        {false, "Form_cennik_servis", "CheckBox_demo", TextProperty::caption, -1, "TXT", "TXT188"},
        {false, "Form_cennik_servis", "BitBtn_hlavicka", TextProperty::caption, -1, "BTN", "BTN36"},
        {false, "Form_cennik_servis", "BitBtn_koniec", TextProperty::caption, -1, "BTN", "BTN3"},
        {false, "Form_cennik_servis", "BitBtn_mjvymaz", TextProperty::caption, -1, "BTN", "BTN37"},
        {false, "Form_cennik_servis", "BitBtn_vymazskupinu", TextProperty::caption, -1, "BTN", "BTN18"},
        {false, "Form_cennik_servis", "BitBtn_nacitaj", TextProperty::caption, -1, "BTN", "BTN38"},
        {false, "Form_cennik_servis", "BitBtn_nacitaj_ostatne", TextProperty::caption, -1, "BTN", "BTN39"},
        {false, "Form_cennik_servis", "Edit_servis", TextProperty::hint, -1, "HINT", "HINT116"},
        {false, "Form_cennik_servis", "Edit_telefon", TextProperty::hint, -1, "HINT", "HINT117"},
        {false, "Form_cennik_servis", "BitBtn_hlavicka", TextProperty::hint, -1, "HINT", "HINT118"},
        {false, "Form_cennik_servis", "BitBtn_koniec", TextProperty::hint, -1, "HINT", "HINT119"},
        {false, "Form_cennik_servis", "ChBox_platidla", TextProperty::hint, -1, "HINT", "HINT120"},
        {false, "Form_cennik_servis", "GroupBox5", TextProperty::hint, -1, "HINT", "HINT121"},
        {false, "Form_cennik_servis", "Edit_skladskupiny", TextProperty::hint, -1, "HINT", "HINT122"},
        {false, "Form_cennik_servis", "CB_skladskupiny", TextProperty::hint, -1, "HINT", "HINT123"},
        {false, "Form_cennik_servis", "Edit_mj", TextProperty::hint, -1, "HINT", "HINT124"},
        {false, "Form_cennik_servis", "CB_mj", TextProperty::hint, -1, "HINT", "HINT125"},
        {false, "Form_cennik_servis", "BitBtn_mjvymaz", TextProperty::hint, -1, "HINT", "HINT126"},
        {false, "Form_cennik_servis", "BitBtn_vymazskupinu", TextProperty::hint, -1, "HINT", "HINT127"},
        {false, "Form_cennik_servis", "ChBox_pokladna", TextProperty::hint, -1, "HINT", "HINT128"},
        {false, "Form_cennik_servis", "CheckBox_demo", TextProperty::hint, -1, "HINT", "HINT129"},
        {false, "Form_cennik_servis", "BitBtn_nacitaj", TextProperty::hint, -1, "HINT", "HINT130"},
        {false, "Form_cennik_servis", "BitBtn_nacitaj_ostatne", TextProperty::hint, -1, "HINT", "HINT131"},
    };
    return rows;
}

// Splits the bytes at each '[': the header runs to the line feed, and what follows up to the next
// '[' is the text. From "[MSG_12]\r\nHello\r\n" entry 12 gets "Hello". A '[' inside a text starts
// a new header, so message texts cannot contain one. Entries the bytes do not mention are not
// touched, which is why the caller presets the table first. When a number occurs twice, both texts
// are passed to set in file order.
void scan_messages(std::string_view bytes, MessageTable& table) {
    constexpr auto npos = std::string_view::npos;
    std::size_t pos = bytes.find('[');  // bytes before the first header are skipped
    while (pos != npos) {
        const std::size_t lf = bytes.find('\n', pos);
        if (lf == npos) return;  // a header without its line end carries no text
        // Gathers the digits after the last underscore of the header line; other characters
        // between them are passed over, and the closing ']' is not looked for. [ERR2_MSG_15] first
        // collects 2, drops it at the first underscore and ends with 15.
        std::string digits;
        for (std::size_t i = pos + 1; i < lf; ++i) {
            if (bytes[i] == '_') {
                digits.clear();
            } else if (bytes[i] >= '0' && bytes[i] <= '9') {
                digits += bytes[i];
            }
        }
        // When the header is the last line, lf + 1 equals the size of bytes: find then gives npos
        // and substr an empty view, and neither is an error.
        const std::size_t next = bytes.find('[', lf + 1);
        const std::string_view text = bytes.substr(lf + 1, next == npos ? npos : next - (lf + 1));
        // A header without digits counts as number 0. More than eight digits, leading zeros
        // included, are swapped for "-1", which the range check below rejects, so stoi is not
        // given a value too big for an int.
        const int number = digits.empty() ? 0 : std::stoi(digits.size() > kMaxNumberDigits ? "-1" : digits);
        // An empty text skips the set, so the entry keeps its preset instead of becoming blank.
        if (number >= 0 && number < MessageTable::kCount && !text.empty()) {
            // At most 249 bytes are stored, and the last two (the line end) are cut from what was stored.
            const std::size_t stored = std::min(text.size(), MessageTable::kEntryBytes - 1);
            // A text of 7 bytes, Hello with CR and LF, passes on 5; one of 300 bytes is first held
            // to 249 and passes on 247. The test for 2 keeps a text of a single byte from wrapping
            // the unsigned subtraction; that entry is set to an empty text.
            table.set(number, text.substr(0, stored >= 2 ? stored - 2 : 0));
        }
        // Moves on even when the entry was skipped, so one bad number does not stop the rest; npos
        // ends the loop.
        pos = next;
    }
}

// Reads lang_slot afresh at each call, so a changed choice takes effect with the next load or
// apply. The result indexes both lang_files.msg and lang_files.lng, and the range test holds it
// below kLanguageSlots: 3 gives 3, while -1 and 10 give 0.
int Tlang::slot() const {
    return main_.lang_slot >= 0 && main_.lang_slot < kLanguageSlots ? main_.lang_slot : 0;
}

// Works in a fixed order: preset, file check, reading, scanning. A return before the scan leaves
// msg_table as preset() made it.
int Tlang::load_messages() {
    // Has to come before the scan, which sets only the entries found in the file; run afterwards,
    // it would replace the loaded texts.
    main_.msg_table.preset();
    const std::string path = main_.app_dir + "/" + main_.lang_files.msg[slot()];
    struct stat info {};
    std::ifstream in;
    // A slot without a file name names the folder, which cannot be read as a message file.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) in.open(path, std::ios::binary);
    // Covers a path that does not exist, a folder or other special file, and a regular file that
    // would not open, for instance for lack of rights. All of them end in the same box and the
    // result 0.
    if (!in.is_open()) {
        boxes_.show({path, "KV7100 language file doesn't exists", BoxButtons::ok, BoxAnswer::ok,
                     BoxIcon::warning, true, BoxOwner::none});
        return 0;
    }
    // Binary mode and the raw buffer iterator keep each byte, blanks and line ends included;
    // scan_messages cuts the line end by count and so needs it unconverted.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        boxes_.show({"Can't perform one of the following file operations: Open, Seek, Read, Close.",
                     "File Error", BoxButtons::okCancel, BoxAnswer::ok, BoxIcon::none, false,
                     BoxOwner::none});
        return 1;
    }
    scan_messages(bytes, main_.msg_table);
    return 1;
}

// Each argument switches its group on only with the exact value 1; another value, 0 or 2 alike,
// leaves that group's controls as they are. With main = 1 and forms = 0 only the five SLM7100 rows
// are applied. The result does not tell whether the texts were found or a control refused one.
int Tlang::apply_texts(std::uint8_t main, std::uint8_t forms) {
    const platform::WinIniFile ini(main_.app_dir + "/" + main_.lang_files.lng[slot()]);
    // The try encloses the whole loop and not a single row, so the first exception leaves all
    // later rows unapplied; the order of the list decides which controls still get their text.
    try {
        for (const auto& row : rows_) {
            if ((row.main_group ? main : forms) != 1) continue;
            target_.setText(row.form, row.object, row.property, row.index,
                            ini.readString(row.section, row.key, row.key));
        }
    } catch (const std::exception&) {
        // The texts set so far stay; the rest of this run is dropped, as a failure ends it silently.
    }
    return 1;
}

}  // namespace pos::core
