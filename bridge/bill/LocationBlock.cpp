/*
 * Turns the text of a location bill into an Other, Address or Gps object. The stream overload
 * copies the whole stream into a string and hands it to the cursor overload, which does the
 * parsing. That one skips to the first caret followed by O, A or G, and this selector decides how
 * the rest of the text is read.
 */
#include "bridge/bill/LocationBlock.h"

#include <iterator>
#include <string>

#include "bridge/bill/BillReaders.h"

namespace zelvo::bill {

std::unique_ptr<zelvo::bill::Location> parseLocationBlock(std::istream& in) {
    if (in.fail()) return nullptr;
    // Only the end-of-file flag can still be set here, so a stream already read to its end is
    // parsed again from the start.
    in.clear();
    in.seekg(0);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    BillCursor cursor(text);
    return parseLocationBlock(cursor);
}

std::unique_ptr<zelvo::bill::Location> parseLocationBlock(BillCursor& in) {
    if (in.failed()) return nullptr;
    in.clear();
    in.seek(0);
    char c = 0;
    char selector = 0;
    // Other caret pairs are skipped: in "^kab^A" the k is no selector, so the scan goes on to the
    // A.
    for (;;) {
        do {
            if (!in.get(c)) return nullptr;
        } while (c != '^');
        if (!in.get(selector)) return nullptr;
        if (selector == 'O' || selector == 'A' || selector == 'G') break;
    }
    if (selector == 'O') return std::make_unique<zelvo::bill::Other>(readUntil(in, "^k"));
    if (selector == 'A') {
        auto address = std::make_unique<zelvo::bill::Address>();
        // Fields may come in any order, and bytes between them that are no field letter are
        // ignored. The loop ends with the text, so an address without any field is still returned,
        // not null.
        while (in.get(c)) {
            switch (c) {
                case 'S':
                    address->setStreetName(readUntil(in, "^k"));
                    break;
                case 'B':
                    address->setBuildingNumber(readUntil(in, "^k"));
                    break;
                case 'P':
                    address->setDeliveryAddress(readUntil(in, "^k"));
                    break;
                case 'M':
                    address->setMunicipality(readUntil(in, "^k"));
                    break;
                case 'N':
                    address->setPropertyRegistrationNumber(readUntil(in, "^k"));
                    break;
                default:
                    break;
            }
        }
        return address;
    }
    // A coordinate whose letter never appears stays at -1.0; if a letter is repeated, its last
    // number wins.
    double x = -1.0;
    double y = -1.0;
    while (in.get(c)) {
        if (c == 'X') x = readNumber(in).value;
        if (c == 'Y') y = readNumber(in).value;
    }
    return std::make_unique<zelvo::bill::Gps>(x, y);
}

}  // namespace zelvo::bill
