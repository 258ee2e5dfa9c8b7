// libFuzzer target: any bytes through the bill tokenizer, the receipt scanner and the location block.
// Refusals are FmException; anything else escaping, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "bridge/bill/EscAttributesLoader.h"
#include "bridge/bill/LocationBlock.h"
#include "bridge/bill/ParsedBill.h"
#include "bridge/core/FmException.h"

using zelvo::bill::parseBill;
using zelvo::bill::parseLocationBlock;
using zelvo::bill::PrinterSequences;

using zelvo::core::FmException;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static const PrinterSequences sequences = [] {
        PrinterSequences s;
        s.setB("~1B~45~01");
        s.setZ("^E");
        return s;
    }();
    try {
        auto bill = parseBill(bytes, sequences);
        bill->payload();
        bill->setTotalAmount(12.5);
        if (bill->receipt) bill->receipt->sumDifference();
        if (bill->location) {
            std::ostringstream out;
            bill->location->print(out);
        }
    } catch (const FmException&) {
    }
    try {
        zelvo::bill::EscAttributesLoader loader(bytes);
        loader.load();
    } catch (const FmException&) {
    }
    try {
        std::istringstream in(bytes);
        parseLocationBlock(in);
    } catch (const FmException&) {
    }
    return 0;
}
