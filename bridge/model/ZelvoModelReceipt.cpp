// The receipt bill road: test-mode rule, pending-sale settlement, storing, registering through the
// PPEKK with the repair of its open document, e-mail, final status, journal and copy.
#include "bridge/intake/Streams.h"
#include "bridge/model/QorvInputProcessor.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"

namespace zelvo::lm8200::bll {

namespace {

// A PPEKK that keeps failing the same receipt while its repairs succeed would otherwise hold the
// worker for ever.
constexpr int kMaxReceiptAttempts = 2;
// PPEKK error: nothing to repair although a repair was asked for.
constexpr int kNothingToRepair = 46;
// Ours: the PPEKK's last document did not move past the one before the receipt.
constexpr std::int16_t kNotRegistered = -1012;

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

ZelvoModel::LastDocument ZelvoModel::readLastDocument() {
    const std::array<std::string, 6> b41 = guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        return client->getB41Fields();
    });
    return {b41[0], b41[2]};
}

void ZelvoModel::registerReceipt(EKasaReceipt& receipt) {
    if (configuration->testMode) {
        if (receipt.type() == 0) {
            receipt.setType(2);
        } else if (receipt.type() != 2) {
            throw FmException(-504, W1250("Tento typ bločku nie je možné tlačiť v TEST móde").str());
        }
    }
    // A test document is neither stored nor checked against the PPEKK's documents.
    const bool checked = !configuration->testMode;
    std::int32_t pendingId = isLastSalePending();
    std::int32_t saleId = 0;
    LastDocument before;
    for (int attempt = 1;; ++attempt) {
        if (pendingId > 0) {
            const FullInfo status = readFullInfo();
            if (getSaleOkp(pendingId) != status.okp) storeStatus(pendingId, status);
            // Settled or deleted, the earlier sale no longer asks for the pending-sale repairs.
            pendingId = isLastSalePending();
            before = {status.uniqueNumber, status.okp};
        } else if (checked) {
            before = readLastDocument();
        }
        saleId = storeSale(before.okp);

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
        int number = 0;
        try {
            correctDocument("");
            if (pendingId > 0) {
                secondRepair = true;
                correctDocument("");
            }
        } catch (const Qorv::InvalidResponseError&) {
            repairFailed = true;
            number = client->getPpekErrorCode();
        }
        // The PPEKK may have registered the receipt before its answer was lost, or on the repair: then
        // it is never sent again and its sale is kept for the final status.
        if (checked && readLastDocument() != before) break;
        if (!repairFailed && !secondRepair) break;  // repaired, nothing pending: the final status decides

        if (!secondRepair) {
            if (number == kNothingToRepair || pendingId != 0) {
                deleteSale(saleId);
            } else {
                FullInfo status = readFullInfo();
                status.code = static_cast<std::int16_t>(responseCode(failure));
                if (status.code != 1) status.uid.clear();
                storeStatus(saleId, status);
            }
            std::rethrow_exception(failure);
        }
        // Not registered: sent again below, the abandoned attempt's sale must not stay beside the new one.
        deleteSale(saleId);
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
    // Decided before info.txt is written: a receipt the PPEKK did not register never shows 1 there.
    FullInfo status = readFullInfo();
    if (checked && LastDocument{status.uniqueNumber, status.okp} == before) {
        // The PPEKK's last document is still the one before the receipt; the sale stays pending.
        throw FmException(kNotRegistered, W1250("Doklad nebol zaregistrovaný v PPEKK").str());
    }
    storeStatus(saleId, status);
    status = publishInfo(std::move(status));
    if (configuration->saveToJournal) {
        auto journal = dal::Streams::openJournalFile();
        journal << getLastReceiptText();
        journal.close();
    }
    if (configuration->billCopy) printLastReceiptCopy();
    if (infoCallback) infoCallback(status);
}

}  // namespace zelvo::lm8200::bll
