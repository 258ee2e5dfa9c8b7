// QorvInputProcessor: turns one receipt or location into the PPEKK's command sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bridge/bill/EKasaItem.h"
#include "bridge/bill/EKasaReceipt.h"
#include "bridge/bill/Location.h"

namespace zelvo::device {
class QorvClient;
}  // namespace zelvo::device

namespace zelvo::model {

class QorvInputProcessor {
  public:
    // Issues no command; the client is not owned.
    QorvInputProcessor(zelvo::device::QorvClient* client, std::int16_t outWidth);

    // Registers and prints the receipt, framed by the header and footer texts. What the breakdown needs
    // is checked before the document opens (FmException -999); device errors pass unchanged and leave
    // the document open for the bill road to repair.
    void process(const zelvo::bill::EKasaReceipt& receipt, const std::string& header,
                 const std::string& footer);
    // True once every item and payment of the receipt was acknowledged: a document the PPEKK closes from
    // then on holds the whole sale.
    bool isSettled() const { return settled; }
    // Called once every item and payment was acknowledged, before the document's last lines and its end.
    void whenSettled(std::function<void()> call) { onSettled = std::move(call); }
    // The VAT-payer flag read for this receipt's sale record a moment before: process() sends no read of
    // its own then. Set per attempt, so a failed attempt's next one reads afresh.
    void useVatPayer(bool payer) { knownVatPayer = payer; }
    // Sends the one location command of the location's kind.
    void sendLocation(const zelvo::bill::Location& location);

  private:
    void checkBreakdown(const zelvo::bill::EKasaReceipt& receipt) const;
    void beginReceipt(const zelvo::bill::EKasaReceipt& receipt);
    void printLines(const std::string& text);
    void sendItem(const zelvo::bill::EKasaItem& item, bool vatPayer);
    void printPaymentBreakdown(const zelvo::bill::EKasaReceipt& receipt);
    void openIfClosed();

    zelvo::device::QorvClient* client;
    std::int32_t outWidth;
    bool settled = false;
    std::optional<bool> knownVatPayer;
    std::function<void()> onSettled;
};

// The VAT letter of a line: by VAT index for a VAT payer, 'C' for everyone else.
char vatLetter(std::int32_t vatRate, bool vatPayer);
// An item name as the device takes it: its first 40 bytes, control bytes, '"', '§' and '~' blanked.
std::string cleanItemName(const std::string& name);

}  // namespace zelvo::model
