// The receipt bill road: test-mode rule, pending-sale settlement, storing, registering through the
// PPEKK with the repair of its open document, e-mail, final status, journal and copy.
#include "bridge/core/Cp1250Literal.h"
#include "bridge/intake/Streams.h"
#include "bridge/model/QorvInputProcessor.h"
#include "bridge/model/ZelvoModel.h"

namespace zelvo::lm8200::bll {

namespace {

// A PPEKK that keeps failing the same receipt while its repairs succeed would otherwise hold the
// worker for ever.
constexpr int kMaxReceiptAttempts = 2;
// PPEKK error: nothing to repair although a repair was asked for.
constexpr int kNothingToRepair = 46;

int responseCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Qorv::InvalidResponseError& e) {
        return e.code();
    }
}

}  // namespace

std::int16_t deviceFailureCode(const Qorv::Error& error) {
    if (const auto* ppek = dynamic_cast<const Qorv::PPEKSpecificError*>(&error)) {
        return static_cast<std::int16_t>(ppek->ppekCode());
    }
    if (const auto* response = dynamic_cast<const Qorv::InvalidResponseError*>(&error)) {
        return static_cast<std::int16_t>(response->code());
    }
    return -999;
}

[[noreturn]] void translateDeviceFailure() {
    try {
        throw;
    } catch (const Qorv::Error& e) {
        const auto* response = dynamic_cast<const Qorv::InvalidResponseError*>(&e);
        LogLocator::get().log(response ? static_cast<std::int16_t>(response->code()) : -999, e.what());
        throw FmException(deviceFailureCode(e), e.what());
    }
}

void ZelvoModel::processReceiptBill() {
    EKasaReceipt* receipt = parsedBill ? parsedBill->receipt.get() : nullptr;
    if (receipt == nullptr) return;
    try {
        registerReceipt(*receipt);
    } catch (const Qorv::Error&) {
        translateDeviceFailure();
    }
}

void ZelvoModel::registerReceipt(EKasaReceipt& receipt) {
    if (configuration->testMode) {
        if (receipt.type() == 0) {
            receipt.setType(2);
        } else if (receipt.type() != 2) {
            throw FmException(-504, W1250("Tento typ bločku nie je možné tlačiť v TEST móde").str());
        }
    }
    const int pendingId = isLastSalePending();
    int saleId = 0;
    for (int attempt = 1;; ++attempt) {
        if (pendingId > 0) {
            const FullInfo status = getFullInfo(true);
            if (getSaleOkp(pendingId) != status.okp) storeStatus(pendingId, status);
        }
        saleId = storeSale();

        std::exception_ptr failure;
        try {
            QorvInputProcessor processor(client, configuration->outWidth);
            processor.process(receipt, configuration->header, configuration->footer);
        } catch (const Qorv::InvalidResponseError&) {
            failure = std::current_exception();
        } catch (const Qorv::Error&) {
            deleteSale(saleId);
            throw;
        }
        if (!failure) break;

        // The PPEKK's document is left open: have it repaired.
        bool secondRepair = false;
        bool repairFailed = false;
        try {
            correctDocument("");
            if (pendingId > 0) {
                secondRepair = true;
                correctDocument("");
            }
        } catch (const Qorv::InvalidResponseError&) {
            repairFailed = true;
        }
        if (!repairFailed && !secondRepair) break;  // repaired, nothing pending: the receipt stands

        if (repairFailed) {
            const int number = client->getPpekErrorCode();
            if (number == kNothingToRepair || pendingId != 0) {
                deleteSale(saleId);
            } else {
                FullInfo status = getFullInfo(true);
                status.code = static_cast<std::int16_t>(responseCode(failure));
                if (status.code != 1) status.uid.clear();
                storeStatus(saleId, status);
            }
            if (!secondRepair) std::rethrow_exception(failure);
        } else {
            // Sent again below: the abandoned attempt's sale must not count beside the new one.
            deleteSale(saleId);
        }
        if (attempt >= kMaxReceiptAttempts) std::rethrow_exception(failure);
    }

    if (!receipt.email().empty()) {
        const Qorv::EmailImage image = Qorv::listEmailImages();
        if (mailer->isConfigured() && !image.recipient.empty()) {
            emailFiscalDocument(image);
        } else if (!image.path.empty()) {
            Qorv::moveToEmailFail(image.path);
        }
    }
    const FullInfo status = getFullInfo(true);
    storeStatus(saleId, status);
    if (configuration->saveToJournal) {
        auto journal = dal::Streams::openJournalFile();
        journal << getLastReceiptText();
        journal.close();
    }
    if (configuration->billCopy) printLastReceiptCopy();
    if (infoCallback) infoCallback(status);
}

}  // namespace zelvo::lm8200::bll
