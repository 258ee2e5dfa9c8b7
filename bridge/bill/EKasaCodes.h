// eKasa code tables: receipt, buyer, item, VAT, special-regulation and seller codes, and the item codes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zelvo::bill {

enum ReceiptType : std::int32_t {
    PD = 0,
    UF = 1,
    ND = 2,
    VY = 3,
    VK = 4,
    ParagonPD = 5,  // a sale receipt registered from a paragon; no eKasa code of its own
    ParagonUF = 6,  // an invoice payment registered from a paragon
};

enum CustomerIdType : std::int32_t { ICO = 0, DIC = 1, IC_DPH = 2, INE = 3, NoCustomerId = 4 };

enum ItemType : std::int32_t {
    NoItemType = 0,  // text lines
    K = 1,
    VO = 2,
    V = 3,
    O = 4,
    Z = 5,
    OZ = 6,
    VP = 7,
};

enum SpecialRegulation : std::int32_t { NoRegulation = 0, OOD = 1, PDP = 2, CK = 3, PT = 4, UD = 5, ZPS = 6 };

enum SellerIdType : std::int32_t { NoSellerId = 0, SellerDIC = 1, SellerIC_DPH = 2 };

inline constexpr int kVatIndexCount = 5;

using CodeTable = std::map<std::int32_t, std::string>;

const CodeTable& receiptTypeCodes();
const CodeTable& customerIdTypeCodes();
const CodeTable& itemTypeCodes();
const CodeTable& vatRateTexts();  // rate text by VAT index
const CodeTable& specialRegulationCodes();
const CodeTable& sellerIdTypeCodes();

// The code of a value; a value without a row is named by the table's first row.
std::string codeOf(const CodeTable& table, std::int32_t value);

// Item code (four upper-case characters) to ItemType and to SpecialRegulation.
const std::unordered_map<std::string, std::int32_t>& itemTypeBySequence();
const std::unordered_map<std::string, std::int32_t>& specialRegulationBySequence();

// The item code as looked up: every blank becomes 'N'.
std::string normalizeItemCode(std::string code);
// ItemType of an item code; FmException -553 for a code without a row.
std::int32_t itemTypeOf(std::string_view code);
// SpecialRegulation of an item code, NoRegulation when it has none.
std::int32_t specialRegulationOf(std::string_view code);
// Both at once, as the two give them (the item parser reads every code so).
std::pair<std::int32_t, std::int32_t> itemTypeAndRegulationOf(std::string_view code);
// VAT index 0 .. 4 by the code's first character, "4ANR" and "5ANR" having indexes of their own. Inline,
// as every item code is read through it.
inline std::int32_t vatIndexOf(std::string_view code) {
    if (code.size() == 4 && code[1] == 'A' && code[2] == 'N' && code[3] == 'R') {  // "4ANR" and "5ANR"
        if (code[0] == '4') return 3;
        if (code[0] == '5') return 4;
    }
    switch (code.empty() ? '\0' : code[0]) {
        case '1':
        case '4':
            return 0;
        case '2':
        case '5':
            return 1;
        default:
            return 2;
    }
}
// Negative codes: 'N' then 'O', or a letter other than 'N' then one other than 'O'.
inline bool isNegativeItemCode(std::string_view code) {
    if (code.size() < 3) return false;
    return (code[1] == 'N') == (code[2] == 'O');
}

// Texts of the bill protocol kept beside the tables.
inline constexpr const char* kItemAttributeLetters = "QMJDRVS";
inline constexpr const char* kReceiptCommandLetters = "bBvVn";

}  // namespace zelvo::bill
