/*
 * Exercises the two language files through Tlang: load_messages fills main.msg_table from the
 * message file, and apply_texts sends the interface texts to a recording target. The first group
 * of tests writes small files into a scratch folder to pin down parsing, missing files, row order
 * and failures. The second group loads the shipped files and checks their encoding and
 * completeness. For the completeness check, the program's sources are searched with regular
 * expressions for the messages they look up, and the numbers found are compared with the loaded
 * table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "tests/pos/PosFixture.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;
using pos::core::language_text_rows;
using pos::core::MessageTable;
using pos::core::TextProperty;
using pos::core::TextRow;
using pos::core::Tlang;
using pos::core::TSLM7100;

using namespace pos;

namespace {

// The language settings are read in the constructor, so a test can still change main.lang_slot or
// main.lang_files before it calls load(). Files have to be written before that call too.
class Language : public PosFolder {
  protected:
    Language() { main.read_language_ini(); }
    void writeMsg(const std::string& bytes) { ScratchDir::write(dir.file("kv7100_sk.msg"), bytes); }
    // Each call uses a new Tlang; the texts stay behind in main.msg_table, which is where the
    // tests look for them.
    int load() { return Tlang(main, boxes, target).load_messages(); }

    RecordingBoxes boxes;
    RecordingTarget target;
};

TEST_F(Language, MessageFileIsScannedAsBytes) {
    const std::string slovak = W1250("Chyba prístupu k súboru").str();
    // The number is what follows the last underscore, whatever the prefix: "[X_3]" fills entry 3,
    // "[MSG_4_5]" entry 5, and "[none]", having no number, entry 0.
    writeMsg(
        "junk before\r\n"
        "[MSG_7]\r\nfirst\r\n"
        "[MSG_007]\r\nseven\r\n"  // same number: the later one wins
        "[MSG_1]\r\none\r\ntwo\r\nthree\r\n"
        "[MSG_600]\r\nskipped\r\n"
        "[MSG_123456789]\r\nnine digits\r\n"
        "[MSG_2]\r\n"
        "[X_3]\r\n" +
        slovak +
        "\r\n"
        "[MSG_4_5]\r\nlast underscore\r\n"
        "[none]\r\nno digits\r\n"
        "[MSG_8]\r\n" +
        std::string(300, 'a') +
        "\r\n"
        "[MSG_9]\r\nno line end at the end");
    EXPECT_EQ(load(), 1);
    const auto& t = main.msg_table;
    EXPECT_EQ(t[7], "seven");
    // Line breaks inside a text are kept; only the final CR LF is dropped.
    EXPECT_EQ(t[1], "one\r\ntwo\r\nthree");
    EXPECT_EQ(t[2], "[MSG_2]");  // directly followed by the next header
    EXPECT_EQ(t[3], slovak);     // no code-page conversion
    EXPECT_EQ(t[5], "last underscore");
    EXPECT_EQ(t[0], "no digits");
    // A text of 300 bytes is cut to 247.
    EXPECT_EQ(t[8], std::string(247, 'a'));
    // With no CR LF to drop, the two bytes lost are the "nd" of "end".
    EXPECT_EQ(t[9], "no line end at the e");  // the last text loses two bytes as the others do
    // Headers with unusable numbers leave the presets alone: 600 does not spill into the end of
    // the table, and 123456789 is not shortened to 123.
    EXPECT_EQ(t[499], "[MSG_499]");
    EXPECT_EQ(t[123], "[MSG_123]");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Language, MissingMessageFileShowsTheBoxAndKeepsThePresets) {
    // Entry 156 is filled first, so finding its preset after the failed load proves that the table
    // was reset and not just left unfilled.
    writeMsg("[MSG_156]\r\nloaded once\r\n");
    EXPECT_EQ(load(), 1);
    main.lang_files.msg[0] = "missing.msg";
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(main.msg_table[156], "[MSG_156]");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (BoxRequest{dir.file("missing.msg"), "KV7100 language file doesn't exists", BoxButtons::ok,
                          BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::none}));
}

TEST_F(Language, EmptySlotAndSlotOutOfRange) {
    writeMsg("[MSG_1]\r\nslot zero\r\n");
    main.lang_slot = 12;  // counts as slot 0
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(main.msg_table[1], "slot zero");
    main.lang_slot = 3;  // no file names: the box names the program folder
    EXPECT_EQ(load(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, dir.path() + "/");
    // Without a row list Tlang falls back on its own rows, and with no file name for the slot each
    // text is its key.
    Tlang(main, boxes, target).apply_texts(1, 1);
    EXPECT_EQ(target.shown("SLM7100", "Label8"), "TXT72");
}

// The leading flag puts a row in the group switched by the first argument of apply_texts (true) or
// by the second (false). HINT76 serves two forms, and Label3 appears twice so that the order of
// application shows.
const std::vector<TextRow> kRows = {
    {true, "SLM7100", "Label8", TextProperty::caption, -1, "TXT", "TXT72"},
    {false, "Form_platba", "", TextProperty::caption, -1, "TXT", "TXT89"},
    {false, "Form_platba", "BitBtn_ok", TextProperty::caption, -1, "BTN", "BTN16"},
    {false, "Form_platba", "Edit_hotovost", TextProperty::hint, -1, "HINT", "HINT76"},
    {false, "Form_financie", "Edit_hotovost", TextProperty::hint, -1, "HINT", "HINT76"},
    {false, "Form_platba", "Label3", TextProperty::caption, -1, "TXT", "TXT91"},
    {false, "Form_platba", "Label3", TextProperty::caption, -1, "TXT", "TXT95"},
};

TEST_F(Language, MissingLanguageFileShowsTheKeys) {
    Tlang lang(main, boxes, target, kRows);
    // No .lng file has been written, yet the run still returns 1: a missing file is not treated as
    // an error.
    EXPECT_EQ(lang.apply_texts(1, 1), 1);
    EXPECT_EQ(target.shown("Form_platba", ""), "TXT89");
    EXPECT_EQ(target.shown("Form_platba", "BitBtn_ok"), "BTN16");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Language, KeysAreAppliedInTheTablesOrder) {
    // TXT72 is written with blanks and quotes around its value, and both are gone from the text
    // shown.
    ScratchDir::write(dir.file("kv7100_sk.lng"),
                      "[TXT]\r\nTXT72= \"Číslo\" \r\nTXT89=Platba\r\nTXT91=earlier\r\nTXT95=later\r\n"
                      "[HINT]\r\nHINT76=Hotovosť\r\n");
    Tlang lang(main, boxes, target, kRows);
    EXPECT_EQ(lang.apply_texts(1, 1), 1);
    EXPECT_EQ(target.shown("SLM7100", "Label8"), "Číslo");
    EXPECT_EQ(target.shown("Form_platba", ""), "Platba");
    EXPECT_EQ(target.shown("Form_platba", "BitBtn_ok"), "BTN16");  // missing section
    // Both rows for Label3 are applied, TXT91 first and TXT95 after it, so the second text stays.
    EXPECT_EQ(target.shown("Form_platba", "Label3"), "later");
    EXPECT_EQ(target.shown("Form_platba", "Edit_hotovost"), "Hotovosť");
    EXPECT_EQ(target.shown("Form_financie", "Edit_hotovost"), "Hotovosť");
    // One call per row, the repeated Label3 included. The size is asserted first because sets[3],
    // the first hint row, is indexed next.
    ASSERT_EQ(target.sets.size(), kRows.size());
    EXPECT_EQ(target.sets[3].property, TextProperty::hint);

    // Only a flag of 1 applies its group.
    target.sets.clear();
    lang.apply_texts(0, 1);
    EXPECT_EQ(target.shown("SLM7100", "Label8"), "");
    target.sets.clear();
    // A flag of 2 does not switch its group on, which leaves just the single SLM7100 row out of
    // seven.
    lang.apply_texts(1, 2);
    EXPECT_EQ(target.sets.size(), 1u);
}

TEST_F(Language, FailureEndsTheRunKeepingWhatWasSet) {
    // BitBtn_ok is the third row, so the two rows before it stay set and the rest are not tried;
    // the result is still 1.
    target.failOn = "BitBtn_ok";
    EXPECT_EQ(Tlang(main, boxes, target, kRows).apply_texts(1, 1), 1);
    ASSERT_EQ(target.sets.size(), 2u);
    EXPECT_EQ(target.sets[1].text, "TXT89");
}

// The shipped files as the build places them next to the program, read as the program reads them.
class ShippedLanguageFiles : public ::testing::Test {
  protected:
    ShippedLanguageFiles() {
        main.app_dir = KV_DESK_PROGRAM_DIR;
        main.priority_setter = nullptr;
        main.read_language_ini();
    }

    TSLM7100 main;
    RecordingBoxes boxes;
    RecordingTarget target;
};

// Windows-1250 with CR LF, every main-form key present.
TEST_F(ShippedLanguageFiles, LoadAsTheProgramLoadsThem) {
    Tlang lang(main, boxes, target);
    EXPECT_EQ(lang.load_messages(), 1);
    EXPECT_EQ(lang.apply_texts(1, 1), 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(main.msg_table[187], W1250("Chyba prístupu k súboru").str());
    // A text that is not found shows up as its key, so a shown text equal to the key means the
    // shipped file lacks it.
    for (const auto& row : language_text_rows()) {
        EXPECT_NE(target.shown(row.form, row.object), row.key) << row.key;
    }
    for (const char* name : {"kv7100_sk.lng", "kv7100_sk.msg"}) {
        const std::string bytes = ScratchDir::read(std::string(KV_DESK_PROGRAM_DIR) + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // The i > 0 test keeps a line feed at the very start from reading the byte before the
            // string.
            if (bytes[i] == '\n') {
                EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << " at " << i;
            }
        }
        // Valid UTF-8 would mean the file was not converted.
        EXPECT_THROW(platform::codec::utf8ToWindows1250(bytes), std::range_error) << name;
    }
}

// The named messages: name to number.
const std::map<std::string, int>& named_messages() {
// POS_MESSAGES applies this macro to each of its rows; #name turns the identifier into the string
// key, so the map follows the list without being kept by hand.
#define POS_MESSAGE_ROW(name, number) {#name, number},
    static const std::map<std::string, int> names = {POS_MESSAGES(POS_MESSAGE_ROW)};
#undef POS_MESSAGE_ROW
    return names;
}

// Every message number the program's code looks up, read from its sources: a name of Msg, or a constant
// of the same file set to one, inside a look-up, and the names in the status-bit warning table. A look-up
// by a bare number fails the test.
std::set<int> message_numbers_in_code() {
    namespace fs = std::filesystem;
    // Captures what stands between the opening bracket and the next closing one, so
    // "msg_table[Msg::kName]" gives "Msg::kName". A plain msg[ counts only without a dot or word
    // character before it, which leaves out lang_files.msg[0].
    static const std::regex lookup(R"((?:\bmsg\(|msg_table\[|(?:^|[^.\w])msg\[)([^\]\)]*))");
    static const std::regex number(R"(\b\d+\b)");
    static const std::regex constant(R"(\b(k[A-Z]\w*)\s*=\s*Msg::(k\w+)\b)");
    // Group 1 tells a direct Msg:: name from a bare constant, which has to be resolved through the
    // constants of its file.
    static const std::regex name(R"((Msg::)?\b(k[A-Z]\w*)\b)");
    const auto& messages = named_messages();
    std::set<int> numbers;
    // An unknown name fails the test but does not stop the walk, so one run reports all of them.
    const auto note = [&](const std::string& message, const fs::path& where) {
        const auto known = messages.find(message);
        EXPECT_NE(known, messages.end()) << "Msg::" << message << " in " << where;
        if (known != messages.end()) numbers.insert(known->second);
    };
    for (const auto& entry : fs::recursive_directory_iterator(std::string(ZELVO_TESTS_ROOT) + "/../pos")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = ScratchDir::read(entry.path().string());
        // Started afresh for each file, so equally named constants in two files cannot be mixed
        // up.
        std::map<std::string, std::string> constants;
        for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
            constants[(*it)[1]] = (*it)[2];
        }
        for (std::sregex_iterator it(text.begin(), text.end(), lookup), end; it != end; ++it) {
            std::string argument = (*it)[1];
            // A choice: only its outcomes name messages.
            if (const auto choice = argument.find('?'); choice != std::string::npos)
                argument.erase(0, choice);
            if (argument == "int n" || argument == "n" || argument == "i") continue;  // the look-up helpers
            bool found = false;
            // The word boundaries keep digits inside an identifier, as in kName2, from counting as
            // a bare number.
            for (std::sregex_iterator n(argument.begin(), argument.end(), number); n != end; ++n) {
                ADD_FAILURE() << "message looked up by number: " << argument << " in " << entry.path();
            }
            for (std::sregex_iterator n(argument.begin(), argument.end(), name); n != end; ++n) {
                if ((*n)[1].matched) {
                    note((*n)[2], entry.path());
                    found = true;
                } else if (const auto local = constants.find((*n)[2]); local != constants.end()) {
                    note(local->second, entry.path());
                    found = true;
                }
            }
            // A look-up through a field of w names no message itself; its numbers are collected
            // from the table's rows below.
            if (text.find("kBitWarnings") != std::string::npos && argument.find("w.") == 0) found = true;
            EXPECT_TRUE(found) << "message look-up without a name: " << argument << " in " << entry.path();
        }
        // Takes the text from the table's name up to the next semicolon, which covers its rows,
        // and notes the Msg:: names in it.
        if (const auto table = text.find("kBitWarnings[]"); table != std::string::npos) {
            const std::string rows = text.substr(table, text.find(';', table) - table);
            for (std::sregex_iterator it(rows.begin(), rows.end(), name), end; it != end; ++it) {
                if ((*it)[1].matched) note((*it)[2], entry.path());
            }
        }
    }
    return numbers;
}

TEST_F(ShippedLanguageFiles, HoldATextForEveryMessageTheCodeUses) {
    const std::set<int> numbers = message_numbers_in_code();
    // Guards against a walk or pattern that matches nothing: with an empty set the loop below
    // would pass without checking a thing.
    ASSERT_GT(numbers.size(), 100u);
    for (int n : {25, 68, 158, 160, 187, 234}) EXPECT_TRUE(numbers.count(n)) << n;  // the walk sees them all
    ASSERT_EQ(Tlang(main, boxes, target).load_messages(), 1);
    for (int n : numbers) {
        ASSERT_LT(n, MessageTable::kCount);
        // An entry still equal to its own header was either absent from the file or had no text
        // before the next header.
        EXPECT_NE(main.msg_table[n], "[MSG_" + std::to_string(n) + "]") << "message " << n << " has no text";
        EXPECT_FALSE(main.msg_table[n].empty()) << n;
    }
}

// Each name stands for its own message, and the message file holds a text for it.
TEST_F(ShippedLanguageFiles, HoldATextForEveryNamedMessage) {
    ASSERT_EQ(Tlang(main, boxes, target).load_messages(), 1);
    std::map<int, std::string> byNumber;
    for (const auto& [name, n] : named_messages()) {
        // emplace refuses a number already taken, and byNumber[n] then gives the name that took it
        // first.
        EXPECT_TRUE(byNumber.emplace(n, name).second) << name << " and " << byNumber[n] << " are both " << n;
        // Entry 0 is excluded because headers without a number end up there.
        ASSERT_GT(n, 0) << name;
        ASSERT_LT(n, MessageTable::kCount) << name;
        EXPECT_NE(main.msg_table[n], "[MSG_" + std::to_string(n) + "]")
            << name << " (" << n << ") has no text";
        EXPECT_FALSE(main.msg_table[n].empty()) << name;
    }
}

}  // namespace
