#include "bridge/model/DocumentGate.h"

#include "bridge/core/QorvException.h"
#include "bridge/model/DeviceFailure.h"

namespace zelvo::model {

bool DocumentGate::pass(std::optional<std::array<std::string, 6>>* lastDocument,
                        const zelvo::core::BillIdentity* bill, std::optional<SaleBook::BillLook>* look) {
    const bool nonePending = book.settle(lastDocument, bill, look);
    if (nonePending || !book.isOpen()) return nonePending;
    // Left pending: the newest sale, whose document the PPEKK still holds open.
    if (lastDocument) lastDocument->reset();
    try {
        if (const std::int32_t held = book.lastPendingSale(); held > 0) book.settleOpenDocument(held);
    } catch (const zelvo::core::InvalidResponseError& e) {
        // Neither cancelled nor repaired: the PPEKK holds the sale's document open still.
        throwOutcomeUnknown(e);
    }
    // Whatever the cancel or the repair left is settled now, or nothing begins.
    if (!book.settle()) {
        throwOutcomeUnknown(std::runtime_error("A document of the books is still unresolved"));
    }
    return true;
}

bool DocumentGate::resolveOpenDocument() {
    if (device.state() <= 1) return true;
    try {
        device.cancelDocument();
        return true;
    } catch (const zelvo::core::InvalidResponseError&) {
        // Refused: only a repair closes it.
    }
    device.repairDocument();
    return true;
}

}  // namespace zelvo::model
