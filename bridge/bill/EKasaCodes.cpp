/*
 * Turns four-character item codes into an item type and a special regulation, and numeric receipt,
 * customer, VAT and seller values into texts. The item type map is written out by rule, the
 * regulation map is derived from its keys, and both are flattened into one array that the look-ups
 * index directly. Each table is built on first use and then stays unchanged. Look-ups take a code
 * as given, so its blanks must already be 'N'. An unknown code throws when its type is asked for,
 * but merely has no regulation when that alone is asked for.
 */
#include "bridge/bill/EKasaCodes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "bridge/core/FmException.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::bill {

using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace {

constexpr const char* kRegulationLetters = "NPKTUZ";  // OOD .. ZPS in SpecialRegulation order

std::unordered_map<std::string, std::int32_t> buildItemTypes() {
    std::unordered_map<std::string, std::int32_t> table;
    // emplace keeps the first type given for a code, so a later rule cannot override an earlier
    // one.
    auto add = [&table](const std::string& code, std::int32_t type) { table.emplace(code, type); };
    for (const char* code : {"1NNN", "2NNN", "3NNN", "7NNN", "8AON"}) add(code, K);
    for (const char* code : {"1NON", "2NON", "4ANN", "5ANN", "4ANR", "5ANR"}) add(code, V);
    for (const char* code : {"7NON", "8ANN"}) add(code, VO);
    for (const char* code : {"4BNN", "5BNN"}) add(code, Z);
    for (const char* code : {"4CNN", "5CNN"}) add(code, OZ);
    for (const char* code : {"4DNN", "5DNN"}) add(code, VP);
    for (char first : {'4', '5'}) {
        for (char x : {'A', 'B', 'C', 'D'}) add(std::string{first, x, 'O', 'N'}, K);
    }
    // 'N' is among these letters, so "3NNN" comes up a second time, with the same K as above.
    for (const char* y = kRegulationLetters; *y; ++y) {
        add(std::string{'3', 'N', 'N', *y}, K);
        add(std::string{'3', 'N', 'O', *y}, V);
        for (char x : {'A', 'B', 'C', 'D'}) add(std::string{'6', x, 'O', *y}, K);
        add(std::string{'6', 'A', 'N', *y}, V);
        add(std::string{'6', 'B', 'N', *y}, Z);
        add(std::string{'6', 'C', 'N', *y}, OZ);
        add(std::string{'6', 'D', 'N', *y}, VP);
    }
    return table;
}

std::unordered_map<std::string, std::int32_t> buildRegulations() {
    std::unordered_map<std::string, std::int32_t> table;
    for (const auto& [code, type] : itemTypeBySequence()) {
        // A fourth 'N' gives a regulation only in codes that start with 3 or 6; without this test
        // "4BNN" would get OOD.
        if (code[0] != '3' && code[0] != '6') continue;
        const char* y = std::strchr(kRegulationLetters, code[3]);
        // The letter's place is added to OOD: 'T' is at place 3, so "6BOT" gets OOD + 3. This
        // needs the regulations numbered without gaps in the order of the letters.
        if (y) table.emplace(code, static_cast<std::int32_t>(y - kRegulationLetters) + OOD);
    }
    return table;
}

// Every item code in the tables has a digit of 1 .. 8, then one letter of each of these sets; such a
// code has a row of its own in a plain array, looked up without hashing.
constexpr std::string_view kCodePlaces[] = {"12345678", "NABCD", "NO", "NRPKTUZ"};
// The product of the set lengths in kCodePlaces; a letter added there must be counted here too, or
// codeRow would give rows past the end of the table.
constexpr std::size_t kCodeRows = 8 * 5 * 2 * 7;

using PlaceIndexes = std::array<std::int8_t, 256>;

constexpr PlaceIndexes placeIndexes(std::string_view letters) {
    PlaceIndexes indexes{};
    // 0 is the place of a set's first letter, so a byte outside the set needs -1.
    indexes.fill(-1);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        indexes[static_cast<unsigned char>(letters[i])] = static_cast<std::int8_t>(i);
    }
    return indexes;
}

constexpr PlaceIndexes kPlaceIndexes[] = {placeIndexes(kCodePlaces[0]), placeIndexes(kCodePlaces[1]),
                                          placeIndexes(kCodePlaces[2]), placeIndexes(kCodePlaces[3])};

// The code's row, or -1 for a code of another shape.
int codeRow(std::string_view code) {
    if (code.size() != 4) return -1;
    int row = 0;
    for (std::size_t place = 0; place < 4; ++place) {
        // Where char is signed, a byte above 0x7F would index before the array without the cast.
        const int index = kPlaceIndexes[place][static_cast<unsigned char>(code[place])];
        if (index < 0) return -1;
        // Each place is a digit in a base of its set's length: "4BNN" has places 3, 2, 0, 0 and
        // gives 3, 17, 34, 238. The highest row, for "8DOZ", is 559.
        row = row * static_cast<int>(kCodePlaces[place].size()) + index;
    }
    return row;
}

struct CodeRow {
    // Item types must not be negative, as the look-ups take a negative one as a missing code.
    std::int32_t itemType = -1;  // -1: no such code
    std::int32_t regulation = NoRegulation;
};

std::array<CodeRow, kCodeRows> buildCodeRows() {
    std::array<CodeRow, kCodeRows> table{};
    for (const auto& [code, type] : itemTypeBySequence()) {
        if (const int row = codeRow(code); row >= 0) table[static_cast<std::size_t>(row)].itemType = type;
    }
    for (const auto& [code, regulation] : specialRegulationBySequence()) {
        if (const int row = codeRow(code); row >= 0) {
            table[static_cast<std::size_t>(row)].regulation = regulation;
        }
    }
    return table;
}

// Built once by buildCodeRows, so that the look-up of every item code stays a few instructions.
const std::array<CodeRow, kCodeRows>& codeRows() {
    // Building the rows calls both map functions, so neither map may be built through codeRows: a
    // static that needs itself while being initialised is undefined behaviour.
    static const auto rows = buildCodeRows();
    return rows;
}

}  // namespace

const CodeTable& receiptTypeCodes() {
    static const CodeTable table{{PD, "PD"}, {UF, "UF"}, {ND, "ND"}, {VY, "VY"}, {VK, "VK"}};
    return table;
}

const CodeTable& customerIdTypeCodes() {
    static const CodeTable table{
        {ICO, "ICO"}, {DIC, "DIC"}, {IC_DPH, "IC_DPH"}, {INE, "INE"}, {NoCustomerId, ""}};
    return table;
}

const CodeTable& itemTypeCodes() {
    static const CodeTable table{{K, "K"}, {VO, "VO"}, {V, "V"}, {O, "O"}, {Z, "Z"}, {OZ, "OZ"}, {VP, "VP"}};
    return table;
}

const CodeTable& vatRateTexts() {
    // Keys 0 and 3 share a text, as do 1 and 4, so a text does not lead back to a single key.
    static const CodeTable table{{0, "20.00"}, {1, "10.00"}, {2, "0.00"}, {3, "20.00"}, {4, "10.00"}};
    return table;
}

const CodeTable& specialRegulationCodes() {
    static const CodeTable table{{NoRegulation, ""}, {OOD, "OOD"}, {PDP, "PDP"}, {CK, "CK"},
                                 {PT, "PT"},         {UD, "UD"},   {ZPS, "ZPS"}};
    return table;
}

const CodeTable& sellerIdTypeCodes() {
    static const CodeTable table{{NoSellerId, ""}, {SellerDIC, "DIC"}, {SellerIC_DPH, "IC_DPH"}};
    return table;
}

std::string codeOf(const CodeTable& table, std::int32_t value) {
    auto row = table.find(value);
    // A value without a row takes the text of the table's first row instead of failing; only an
    // empty table gives an empty text.
    if (row == table.end()) row = table.begin();
    return row == table.end() ? std::string() : row->second;
}

const std::unordered_map<std::string, std::int32_t>& itemTypeBySequence() {
    static const auto table = buildItemTypes();
    return table;
}

const std::unordered_map<std::string, std::int32_t>& specialRegulationBySequence() {
    static const auto table = buildRegulations();
    return table;
}

std::string normalizeItemCode(std::string code) {
    // "4B  " becomes "4BNN"; a blank is in none of the letter sets, so the look-ups would not find
    // the code otherwise.
    std::replace(code.begin(), code.end(), ' ', 'N');
    return code;
}

std::int32_t itemTypeOf(std::string_view code) {
    if (const int row = codeRow(code); row >= 0) {
        // A well-shaped code may still be in no table: "1ANN" has a row, but its type stayed -1,
        // so it goes on to the throw.
        if (const std::int32_t type = codeRows()[static_cast<std::size_t>(row)].itemType; type >= 0)
            return type;
    } else if (const auto found = itemTypeBySequence().find(std::string(code));
               found != itemTypeBySequence().end()) {
        return found->second;
    }
    throw FmException(code::kUnknownSequence, W1250("Sekvencia: ").str() + std::string(code) +
                                                  W1250(" nie je v zozname sekvencií").str());
}

std::int32_t specialRegulationOf(std::string_view code) {
    if (const int row = codeRow(code); row >= 0) return codeRows()[static_cast<std::size_t>(row)].regulation;
    const auto found = specialRegulationBySequence().find(std::string(code));
    return found == specialRegulationBySequence().end() ? NoRegulation : found->second;
}

[[gnu::hot]] std::pair<std::int32_t, std::int32_t> itemTypeAndRegulationOf(std::string_view code) {
    if (const int row = codeRow(code); row >= 0) {
        const CodeRow& found = codeRows()[static_cast<std::size_t>(row)];
        if (found.itemType >= 0) return {found.itemType, found.regulation};
    }
    // The braces evaluate left to right, so itemTypeOf throws for an unknown code before its
    // regulation is looked up.
    return {itemTypeOf(code), specialRegulationOf(code)};
}

}  // namespace zelvo::bill
