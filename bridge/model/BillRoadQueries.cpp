// Query bills: the answer of each query, the journal, copy and test-mode queries, and the answer files
// that point-of-sale programs read.
#include <algorithm>

#include "bridge/core/BusinessEntities.h"
#include "bridge/model/BillRoad.h"
#include "bridge/model/SummaryJson.h"
#include "bridge/outputs/Streams.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::BillCommand;
using zelvo::bill::commandEquals;
using zelvo::bill::ESC_C;
using zelvo::bill::ESC_DC1;
using zelvo::bill::ESC_EXCL;
using zelvo::bill::ESC_I;
using zelvo::bill::ESC_i;
using zelvo::bill::ESC_PLUS;
using zelvo::bill::ESC_Q;
using zelvo::bill::ESC_q;
using zelvo::bill::ESC_U;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

constexpr const char* kProgramVersion = "1.2.2";
constexpr const char* kDeviceType = "LM710090";
constexpr const char* kNotSupported = "NOT SUPPORTED";
// Status bytes of ESC DC1; the third byte tells whether the printer is connected.
const std::string kStatusConnected("FS\x00\x01\xAA", 5);
const std::string kStatusDisconnected("FS\x10\x01\xAA", 5);
// The first line of an answer file that holds no status record.
constexpr const char* kNoStatusRecord = "9999\r\n";
constexpr char kNak = '\x15';
constexpr std::int16_t kReceiptNumberCode = code::kNumberNotFound;

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The version's digits, filled with '0' to four characters: 1.2.2 gives 1220.
std::string versionDigits() {
    std::string digits;
    for (const char* c = kProgramVersion; *c; ++c) {
        if (*c >= '0' && *c <= '9') digits += *c;
    }
    while (digits.size() < 4) digits += '0';
    return digits;
}

// Right-aligned in `width` with '0' on the left; a sign is padded over like any character (-3 gives 000-3).
std::string zeroPadded(long long value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// DDMMYYYY becomes YYYYMMDD; a text of another length stays as it is.
std::string yearFirst(const std::string& date) {
    if (date.size() != 8) return date;
    return date.substr(4, 4) + date.substr(2, 2) + date.substr(0, 2);
}

std::string vatLines(const zelvo::config::VatRates& rates) {
    std::string lines;
    for (const std::uint16_t rate : rates) lines += zeroPadded(rate, 2) + "\r\n";
    return lines;
}

// The third byte high, the fourth low; 0 becomes 1; 0 for an answer shorter than five bytes.
unsigned statusWord(const std::string& answer) {
    if (answer.size() < 5) return 0;
    const unsigned word =
        static_cast<unsigned char>(answer[2]) * 256u + static_cast<unsigned char>(answer[3]);
    return word == 0 ? 1 : word;
}

void logDeviceError(const zelvo::core::InvalidResponseError& e) {
    LogLocator::get().log(static_cast<std::int16_t>(e.code()), e.what());
}

// Writes `bytes` as the file's whole content; a write that did not reach the file is the opener's
// error, so a point-of-sale program never takes the old answer for the new one.
void writeWhole(outputs::OutputFile file, const std::string& bytes, std::int16_t code, const char* what) {
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    if (!file || !file.close()) {
        throw FmException(code, std::string(what) + " file: '" + file.path() + "' is not accessible");
    }
}

void writeFmStatus(const config::PathsConfig& paths, const std::string& bytes) {
    writeWhole(outputs::Streams::openFmStatusFile(paths), bytes, code::kStatusNotWritten, "FmSts");
}

}  // namespace

std::string BillRoad::answerQuery(const Bill& bill) {
    const BillCommand& command = bill.parsed->command();
    const std::string payload = bill.parsed->payload();
    // The bill's argument up to its last digit (the receipt number of a query).
    const auto commandDigits = [&] { return digitsOf(payload); };
    try {
        if (commandEquals(command, ESC_DC1)) {
            auto hold = host.sharedDeviceLock().tryAcquire();
            if (!client()->isConnected()) client()->open();
            return client()->getStatusFlags()[3] ? kStatusConnected : kStatusDisconnected;
        }
        if (commandEquals(command, ESC_EXCL)) {
            const std::string text = command.text();
            if (text.size() < 3) return {};
            switch (text[2]) {
                case 'v':
                    return versionDigits();
                case 'C':
                    return kNotSupported;
                case 'D':
                    return host.getFmInfo().kp;
                case 'O':
                    return zeroPadded(host.getOfflineReceiptCount(), 5);
                case 'R':
                    return salesSummaryAnswer(host.getFmInfo(), book);
                case 'T':
                    return settings().testMode ? "1" : "0";
                case 'c':
                    return yearFirst(host.getCertificateValidity());
                case 'd':
                    return vatLines(host.getVatRates());
                case 'h':
                    return settings().identHeader;
                default:
                    return {};
            }
        }
        if (commandEquals(command, ESC_i)) return kDeviceType;
        if (commandEquals(command, ESC_I)) {
            // A pending sale's outcome is not known: it passes the gate first (its document the PPEKK
            // still holds open resolved as before any document), so that the books and the answer agree,
            // and the answer is that sale's as the books hold it, never the document before it. While the
            // gate cannot resolve it, the answer is -1015.
            if (const std::int32_t pending = book.lastPendingSale(); outcomeUnknown() || pending > 0) {
                FullInfo info;
                info.code = static_cast<std::int16_t>(zelvo::core::kOutcomeUnknown);
                try {
                    gate.pass();
                } catch (const FmException& e) {
                    if (e.code() != zelvo::core::kOutcomeUnknown) throw;
                    return zelvo::core::toInfoText(info);
                }
                if (pending == 0 && testOkpBefore && bookPort.state() <= 1 &&
                    readLastDocument().okp == *testOkpBefore) {
                    // The test receipt's document was dropped (by the gate or a reconnect's recovery).
                    info.code = code::kNotRegistered;
                    return zelvo::core::toInfoText(publishInfo(std::move(info)));
                }
                if (const auto sale = pending > 0 ? book.sale(pending) : std::nullopt) {
                    if (sale->errCode == 1) {
                        info = registeredAnswer(*sale);
                    } else if (sale->errCode != 0 && sale->errCode != zelvo::core::kWholeDocumentOpen) {
                        info.code = static_cast<std::int16_t>(sale->errCode);
                    }
                    return zelvo::core::toInfoText(info.code == zelvo::core::kOutcomeUnknown
                                                       ? info
                                                       : publishInfo(std::move(info)));
                }
                if (pending == 0 && bookPort.state() > 1) {
                    // Held open for no record, once the books are resolved: the last bill's own (a test
                    // receipt's). Dropped, it was not registered; repaired, the PPEKK's last document is it.
                    try {
                        bookPort.cancelDocument();
                        info.code = code::kNotRegistered;
                        return zelvo::core::toInfoText(publishInfo(std::move(info)));
                    } catch (const zelvo::core::InvalidResponseError&) {
                        bookPort.repairDocument();
                    }
                }
                return zelvo::core::toInfoText(publishInfo(lastSaleAnswer(readFullInfo())));
            }
            // A record that names no document (nothing read since the start) is asked afresh. Decided
            // before info.txt is written: a point of sale may read it at once.
            std::optional<FullInfo> recorded;
            if (documentRecorded()) {
                std::lock_guard lock(infoMutex);
                recorded = cachedInfo;
            }
            FullInfo answer = lastSaleAnswer(recorded ? *recorded : readFullInfo());
            return zelvo::core::toInfoText(publishInfo(std::move(answer)));
        }
        if (commandEquals(command, ESC_Q)) return host.getLastReceiptText();
        if (commandEquals(command, ESC_q)) return host.getJournalText(commandDigits());
        if (commandEquals(command, ESC_C)) {
            host.printJournalCopy(commandDigits());
            return "TRUE";
        }
        if (commandEquals(command, ESC_U)) {
            // Its own ladder inside this handler: a repaired PPEK state gets one more read.
            auto hold = host.sharedDeviceLock().tryAcquire();
            return guardDeviceCall([this, &commandDigits] {
                if (!client()->isConnected()) client()->open();
                return client()->getParagonIDs(commandDigits());
            });
        }
        if (commandEquals(command, ESC_PLUS)) {
            // Memory only: config.ini gets it when the settings are next saved as a whole.
            if (payload == "T0") setTestMode(false);
            if (payload == "T1") setTestMode(true);
            return {};
        }
        return {};
    } catch (const zelvo::core::InvalidResponseError& e) {
        logDeviceError(e);
        if (commandEquals(command, ESC_I)) {
            // Still not known: said so, as an empty answer would only make the point of sale wait.
            if (auto notKnown = queryNotKnownText()) return *notKnown;
        }
        return {};
    } catch (const zelvo::core::BatError&) {
        // No PPEKK to ask at all: the bill fails, and the link is made anew.
        throw;
    } catch (const zelvo::core::Error&) {
        // The link answered but the value is not there or not readable (a variable the PPEKK lacks):
        // already logged by the device guard; the empty answer tells the point of sale, and intake
        // stays open, as a failing bill would close it and reconnect a link that works.
        if (commandEquals(command, ESC_I)) {
            if (auto notKnown = queryNotKnownText()) return *notKnown;
        }
        return {};
    }
}

std::string BillRoad::digitsOf(const std::string& payload) {
    const auto last = std::find_if(payload.rbegin(), payload.rend(), isAsciiDigit);
    const std::string digits(payload.begin(), last.base());
    // The number goes into device command fields: line breaks and other control bytes must not.
    if (std::any_of(digits.begin(), digits.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        throw FmException(kReceiptNumberCode, W1250("Číslo dokladu obsahuje riadiace znaky").str());
    }
    return digits;
}

FullInfo BillRoad::lastSaleAnswer(FullInfo info) {
    if (info.code != 1 || !hasSalesDatabase()) return info;
    const std::optional<store::BilledSale> sale = book.newestSale();
    bool notSent = false;
    {
        std::lock_guard lock(infoMutex);
        notSent = receiptNotSent;
    }
    // The last receipt never reached the PPEKK: a document no sale holds is not its.
    if (notSent && (!sale || sale->errCode != 1 || sale->okp != info.okp)) {
        std::lock_guard lock(infoMutex);
        // Its sender, if told -1015, learns its failure now.
        receiptNotSentTold = receiptNotSent;
        FullInfo answer;
        answer.code = code::kNotRegistered;
        return answer;
    }
    // A sale still pending or marked whole is the gate's to decide; a registered one names its own.
    if (!sale || sale->errCode == 1 || sale->errCode == 0 ||
        sale->errCode == zelvo::core::kWholeDocumentOpen || sale->okp.empty() || sale->okp != info.okp) {
        return info;
    }
    FullInfo answer;
    answer.code = static_cast<std::int16_t>(sale->errCode);
    return answer;
}

void BillRoad::writeQueryAnswer(const BillCommand& command, const std::string& answer) {
    if (commandEquals(command, ESC_DC1)) {
        writeStatusWordAnswer(answer);
    } else if (commandEquals(command, ESC_EXCL) || commandEquals(command, ESC_Q) ||
               commandEquals(command, ESC_q) || commandEquals(command, ESC_U)) {
        writeFmStatus(settings().pathsConfig, answer);
    } else if (commandEquals(command, ESC_i)) {
        writeWhole(outputs::Streams::openInfoFileOnce(settings().pathsConfig), answer,
                   code::kInfoNotWrittenOnce, "Info");
    } else if (commandEquals(command, ESC_I)) {
        writeWhole(outputs::Streams::openInfoFile(settings().pathsConfig), answer, code::kInfoNotWritten,
                   "Info");
    } else if (commandEquals(command, ESC_C) || commandEquals(command, ESC_PLUS)) {
        writeBooleanAnswer(answer);
    }
}

void BillRoad::writeStatusWordAnswer(const std::string& answer) {
    writeWhole(outputs::Streams::openInfoFileOnce(settings().pathsConfig),
               kNoStatusRecord + std::to_string(statusWord(answer)), code::kInfoNotWrittenOnce, "Info");
}

void BillRoad::writeBooleanAnswer(const std::string& answer) {
    // Opened before the answer is looked at, as a point-of-sale program expects the file either way.
    auto file = outputs::Streams::openFmStatusFile(settings().pathsConfig);
    const bool answered = !answer.empty() && answer != std::string(1, kNak);
    writeWhole(std::move(file), answered ? "TRUE" : "FALSE", code::kStatusNotWritten, "FmSts");
}

}  // namespace zelvo::model
