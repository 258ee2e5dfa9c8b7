// The receipt bill road: test-mode rule, pending-sale settlement, storing, registering through the
// PPEKK with the repair of its open document, e-mail, final status, journal and copy.
#include <optional>

#include "bridge/model/BillRoad.h"
#include "bridge/model/QorvInputProcessor.h"
#include "bridge/outputs/Streams.h"
#include "platform/Cp1250Literal.h"

using zelvo::bill::EKasaReceipt;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

// A PPEKK that keeps failing the same receipt while its repairs succeed would otherwise hold the
// worker for ever.
constexpr int kMaxReceiptAttempts = 2;
// PPEKK error: nothing to repair although a repair was asked for.
constexpr int kNothingToRepair = 46;
// Ours: the PPEKK's last document did not move past the one before the receipt.
constexpr std::int16_t kNotRegistered = code::kNotRegistered;
// Ours: the PPEKK closed the receipt's document before all its items and payments were acknowledged.
constexpr std::int16_t kIncomplete = static_cast<std::int16_t>(zelvo::core::kIncompleteDocument);

// A step after the PPEKK registered the receipt: its failure is logged and the receipt stays answered
// as registered, so that the point of sale never prints it again.
template <typename Step>
void afterRegistration(const char* what, Step&& step) {
    try {
        step();
    } catch (const FmException& e) {
        LogLocator::get().log(e.code(), std::string(what) + ": " + e.what());
    } catch (const zelvo::core::InvalidResponseError& e) {
        LogLocator::get().log(static_cast<std::int16_t>(e.code()), std::string(what) + ": " + e.what());
    } catch (const std::exception& e) {
        LogLocator::get().log(code::kOther, std::string(what) + ": " + e.what());
    }
}

int responseCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const zelvo::core::InvalidResponseError& e) {
        return e.code();
    }
}

}  // namespace

FullInfo BillRoad::registeredAnswer(const store::BilledSale& sale) {
    FullInfo info;
    info.code = 1;
    info.connected = 1;
    info.uid = sale.uid;
    info.okp = sale.okp;
    info.uniqueNumber = sale.uniqueNumber;
    if (sale.uniqueNumber.size() >= 5) info.number = sale.uniqueNumber.substr(sale.uniqueNumber.size() - 5);
    info.transactionId = sale.transactionId;
    return info;
}

bool BillRoad::journalShowsPayment(const LastDocument& document) {
    return book.journalSays({document.uniqueNumber, {}, document.okp, {}, {}, {}}, journalShowsSettled)
        .value_or(false);
}

void BillRoad::processReceiptBill(Bill& bill) {
    EKasaReceipt* receipt = bill.parsed ? bill.parsed->receipt.get() : nullptr;
    if (receipt == nullptr) return;
    try {
        registerReceipt(bill, *receipt);
    } catch (const zelvo::core::Error&) {
        translateDeviceFailure();
    }
}

BillRoad::LastDocument BillRoad::readLastDocument() {
    const std::array<std::string, 6> b41 = bookPort.lastDocument();
    return {b41[0], b41[2]};
}

bool BillRoad::answeredFromRecord(Bill& bill, const EKasaReceipt& receipt,
                                  const std::optional<store::BilledSale>* found) {
    if (!found && !hasSalesDatabase()) return false;
    const zelvo::core::BillIdentity& identity = bill.identity();
    const std::optional<store::BilledSale> sale = found ? *found : book.findBillSale(identity);
    if (!sale) return false;
    if (sale->errCode == zelvo::core::kIncompleteDocument) {
        bill.saleId = sale->id;
        bill.saleByBytes = !identity.fromFile;
        // The record of the last document is this sale's, as the document query answers a sale booked so:
        // kept as it was, the query would answer the PPEKK's last document, the incomplete one, with 1.
        FullInfo info;
        info.code = kIncomplete;
        publishInfo(std::move(info));
        throw FmException(kIncomplete,
                          W1250("PPEKK uzavrelo neúplný doklad, bloček skontrolujte v PPEKK").str());
    }
    // Settled as not registered: this is the bill's first registration.
    if (sale->errCode != 1) return false;
    bill.saleId = sale->id;
    bill.saleByBytes = !identity.fromFile;
    FullInfo info = registeredAnswer(*sale);
    fillReceiptAmounts(info, receipt, settings().vatRates);
    info = publishInfo(std::move(info));
    LogLocator::get().log(1, "Bill answered from its registered sale " + std::to_string(sale->id));
    if (const auto& infoCallback = host.infoListener()) infoCallback(info);
    return true;
}

void BillRoad::registerReceipt(Bill& bill, EKasaReceipt& receipt) {
    // A bill file handed over as a test receipt stays one when a restart out of test mode reads it again.
    const bool testMode = settings().testMode || book.testBill(bill.identity());
    bill.testReceipt = testMode;
    if (testMode) {
        if (receipt.type() == 0) {
            receipt.setType(2);
        } else if (receipt.type() != 2) {
            throw FmException(code::kNotInTestMode,
                              W1250("Tento typ bločku nie je možné tlačiť v TEST móde").str());
        }
    }
    // A test document is neither stored nor checked against the PPEKK's documents.
    const bool checked = !testMode;
    // No other document may be taken for a pending sale: they are all settled before this one moves the
    // PPEKK's last document.
    // The settlement's look at the last document serves as the first attempt's look before it, as long
    // as nothing moved the PPEKK since: a document left open, dropped or repaired below, drops it, and
    // so does the first attempt, so that a later one looks again.
    std::optional<std::array<std::string, 6>> looked;
    // The bill's own look at the book comes with the settlement's reads when that settles nothing.
    std::optional<SaleBook::BillLook> look;
    // A document left open belongs to the sale that opened it, never to this bill: the gate resolves it.
    const bool nonePending = gate.pass(&looked, checked ? &bill.identity() : nullptr, &look);
    // A test receipt is no sale: its document is recorded under its bill file, so that the file read
    // again after a stop, in test mode or not, prints nothing new and is answered with the PPEKK's last
    // document.
    if (bill.identity().fromFile && (look ? look->documentPrinted : book.closedByBill(bill.identity()))) {
        LogLocator::get().log(1, "Bill answered from its printed test document");
        FullInfo status = publishInfo(readFullInfo());
        if (const auto& infoCallback = host.infoListener()) infoCallback(status);
        return;
    }
    std::int64_t testRecord = 0;
    testOkpBefore.reset();
    if (!checked) {
        testOkpBefore = looked ? (*looked)[2] : readLastDocument().okp;
        if (bill.identity().fromFile && book.isOpen())
            testRecord = book.recordDocument("test", bill.identity(), *testOkpBefore);
    }
    // A bill registered before is answered from its sale, never registered a second time.
    if (checked && answeredFromRecord(bill, receipt, look ? &look->sale : nullptr)) return;
    // A bill of another content: the sales whose answers never reached their client are not resent now.
    if (checked && (!look || look->othersUnanswered)) book.retireUnanswered(bill.identity().digest);
    // Only a database opened since the settlement can hold a pending sale now.
    std::int32_t pendingId = nonePending ? 0 : book.lastPendingSale();
    std::int32_t saleId = 0;
    LastDocument before;
    for (int attempt = 1;; ++attempt) {
        if (checked) before = looked ? LastDocument{(*looked)[0], (*looked)[2]} : readLastDocument();
        looked.reset();
        // The sale record's read of the VAT-payer flag serves the receipt's commands too; a failed
        // attempt drops it with its scope and the next one reads it again.
        std::optional<bool> vatPayer;
        saleId = checked ? storeSale(bill, before.okp, &vatPayer) : 0;

        std::exception_ptr failure;
        QorvInputProcessor processor(client(), settings().outWidth);
        if (vatPayer) processor.useVatPayer(*vatPayer);
        if (saleId > 0) processor.whenSettled([&] { book.markWholeDocument(saleId, before.okp); });
        bill.reachedPpekk = true;
        try {
            processor.process(receipt, settings().header, settings().footer);
        } catch (const zelvo::core::InvalidResponseError&) {
            failure = std::current_exception();
        } catch (const zelvo::core::Error& e) {
            // The link is gone (the PPEKK went away) and the PPEKK may have closed the document before:
            // the sale stays pending for the next road, or the next start, to settle.
            throwOutcomeUnknown(e);
        }
        if (!failure) break;

        // The PPEKK closed a document that does not hold the whole sale: kept as such, never counted.
        const auto closedIncomplete = [&] {
            FullInfo status = readFullInfo();
            status.code = kIncomplete;
            book.storeStatus(saleId, status, true);
            throw FmException(kIncomplete,
                              W1250("PPEKK uzavrelo neúplný doklad, bloček skontrolujte v PPEKK").str());
        };
        // A document still missing items or payments is cancelled, so that no part of the sale is ever
        // registered; it is repaired only when it cannot be cancelled.
        if (!processor.isSettled() && client()->isDocumentOpen()) {
            bool cancelled = true;
            try {
                bookPort.cancelDocument();
            } catch (const zelvo::core::InvalidResponseError&) {
                cancelled = false;
            }
            if (cancelled) {
                if (checked && readLastDocument() != before) closedIncomplete();
                book.deleteSale(saleId);
                std::rethrow_exception(failure);
            }
        }

        // The PPEKK's document is left open: have it repaired.
        bool secondRepair = false;
        bool repairFailed = false;
        int number = 0;
        try {
            host.repairOpenDocument("");
            if (pendingId > 0) {
                secondRepair = true;
                host.repairOpenDocument("");
            }
        } catch (const zelvo::core::InvalidResponseError&) {
            repairFailed = true;
            try {
                number = client()->getPpekErrorCode();
            } catch (const zelvo::core::Error& e) {
                // The link is down again: the end or the repair may have registered the receipt.
                throwOutcomeUnknown(e);
            }
        } catch (const zelvo::core::Error& e) {
            // The repair went out but its answer did not come back: it may have registered the receipt.
            throwOutcomeUnknown(e);
        }
        // The PPEKK may have registered the receipt before its answer was lost, or on the repair: then
        // it is never sent again. It is the sale only when every item and payment was acknowledged. A
        // repair may have closed the document, so a look that fails leaves the outcome not known.
        // A test receipt is looked at too: its document is no sale, but an end the PPEKK executed printed it.
        LastDocument after = before;
        bool moved = false;
        if (checked || testOkpBefore) {
            try {
                after = readLastDocument();
            } catch (const zelvo::core::Error& e) {
                throwOutcomeUnknown(e);
            }
            moved = checked ? after != before : after.okp != *testOkpBefore;
        }
        if (moved) {
            if (processor.isSettled() || journalShowsPayment(after)) break;
            closedIncomplete();
        }
        if (!repairFailed && !secondRepair) break;  // repaired, nothing pending: the final status decides

        if (!secondRepair) {
            if (number == kNothingToRepair || pendingId != 0) {
                book.deleteSale(saleId);
            } else {
                FullInfo status = readFullInfo();
                status.code = static_cast<std::int16_t>(responseCode(failure));
                if (status.code != 1) status.uid.clear();
                book.storeStatus(saleId, status);
            }
            std::rethrow_exception(failure);
        }
        // Not registered: sent again below, the abandoned attempt's sale must not stay beside the new one.
        book.deleteSale(saleId);
        if (attempt >= kMaxReceiptAttempts) std::rethrow_exception(failure);
    }

    if (!receipt.email().empty()) {
        afterRegistration("E-mail", [&] {
            const zelvo::device::EmailImage image = zelvo::device::listEmailImages();
            if (host.emailSender().isConfigured() && !image.recipient.empty()) {
                emailFiscalDocument(image);
            } else if (!image.path.empty()) {
                zelvo::device::moveToEmailFail(image.path);
            }
        });
    }
    // Decided before info.txt is written: a receipt the PPEKK did not register never shows 1 there.
    FullInfo status;
    try {
        status = readFullInfo();
    } catch (const zelvo::core::Error& e) {
        // The end went out: whether the PPEKK registered the receipt is known only once it can be asked.
        throwOutcomeUnknown(e);
    }
    if (checked && LastDocument{status.uniqueNumber, status.okp} == before) {
        // The PPEKK's last document is still the one before the receipt; the sale stays pending.
        throw FmException(kNotRegistered, W1250("Doklad nebol zaregistrovaný v PPEKK").str());
    }
    book.storeRegistered(saleId, status);
    if (testRecord != 0) book.documentPrinted(testRecord, status);
    testOkpBefore.reset();
    // From here on the PPEKK holds the receipt, whatever fails next (info.txt itself included).
    bill.registered = true;
    status = publishInfo(std::move(status));
    if (settings().saveToJournal) {
        afterRegistration("Journal", [&] {
            const std::string text = host.getLastReceiptText();
            auto journal = outputs::Streams::openJournalFile(settings().pathsConfig);
            journal << text;
            journal.close();
        });
    }
    if (settings().billCopy) afterRegistration("Copy", [&] { host.printLastReceiptCopy(); });
    if (const auto& infoCallback = host.infoListener()) infoCallback(status);
}

}  // namespace zelvo::model
