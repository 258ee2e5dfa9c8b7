// Plain-text documents of the PPEKK and the bridge's summary slips.
#include <algorithm>
#include <memory>
#include <string>

#include "bridge/model/BillRoad.h"

using zelvo::bill::BufferBillLoader;
using zelvo::bill::ESC_n;
using zelvo::bill::IBillLoader;
using zelvo::bill::ParsedBill;

using zelvo::config::Configuration;

using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

// Sale type and comm type of a non-fiscal document.
constexpr int kTextSaleType = 3;
constexpr int kTextCommType = 1;

// CR LF and GS 'V' 66 1 (feed and cut) in the printer's tilde notation; the PPEKK sends the bytes.
constexpr const char* kSlipLineFeed = "~0D~0A";
constexpr const char* kSlipPaperCut = "~1D~56~42~01";

// The slip's bill; without `closed`, only its lines up to the end of `text`.
std::string slipBill(const Configuration& settings, const std::string& text, bool closed = true) {
    std::string bill = ESC_n;
    bill += settings.identHeader;
    bill += "\r\n";
    bill += settings.header;
    bill += text;
    if (closed) {
        bill += settings.footer;
        bill += kSlipLineFeed;
        bill += kSlipPaperCut;
    }
    bill +=
        "\x1B"
        "e";
    return bill;
}

}  // namespace

void BillRoad::printText(const std::string& text, bool settleFirst, const char* kind, Bill* bill,
                         const zelvo::core::BillIdentity& recordedAs, const std::function<void()>& whole,
                         std::size_t wholeAfter) {
    auto hold = host.sharedDeviceLock().tryAcquire();
    bool ended = false;
    const auto print = [&] {
        // A failed connect leaves unlogged; only the begin goes through the recovery ladder.
        if (!client()->isConnected()) client()->open();
        if (bill) bill->reachedPpekk = true;
        guardDeviceCall([this] { client()->paragonBegin(kTextSaleType, kTextCommType); });
        // Lines end at LF; a CR stays with its line (the device client drops control bytes) and a last
        // line without LF counts only when it holds something.
        std::string::size_type start = 0;
        std::size_t printed = 0;
        bool marked = false;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            const std::string line =
                end == std::string::npos ? text.substr(start) : text.substr(start, end - start);
            client()->printTextLine(line, settings().outWidth, false);
            if (whole && !marked && ++printed >= wholeAfter) {
                whole();
                marked = true;
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (whole && !marked) whole();
        ended = true;
        client()->paragonEnd();
    };
    // The daily closing's slip is recorded by its closing.
    if (!settleFirst) {
        print();
        return;
    }
    gate.pass();
    book.closeDocument(kind, recordedAs, print, &ended);
}

void BillRoad::printSlip(const std::string& text, bool settleFirst, Bill* bill,
                         const std::function<void()>& whole) {
    std::string slip = slipBill(settings(), text);
    try {
        std::unique_ptr<IBillLoader> loader = std::make_unique<BufferBillLoader>(std::move(slip));
        const std::unique_ptr<ParsedBill> parsed = loader->parse(host.getPrinterSequences());
        // The slip shows what it sums once its lines up to the summary's end were acknowledged; the
        // footer and the paper cut after them add nothing to count.
        std::size_t wholeAfter = static_cast<std::size_t>(-1);
        if (whole) {
            const std::unique_ptr<ParsedBill> counts =
                BufferBillLoader(slipBill(settings(), text, false)).parse(host.getPrinterSequences());
            wholeAfter = static_cast<std::size_t>(std::count(counts->text.begin(), counts->text.end(), '\n'));
        }
        // A report's bill file read again after a stop is answered from its slip's record.
        printText(parsed->text, settleFirst, "slip", bill,
                  bill && settleFirst ? bill->identity() : zelvo::core::BillIdentity{}, whole, wholeAfter);
    } catch (const std::exception& e) {
        LogLocator::get().log(code::kOther, e.what());
        throw;
    }
}

}  // namespace zelvo::model
