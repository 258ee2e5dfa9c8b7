// Reads the body of a receipt bill (attributes, commands, items and text lines) into an eKasa receipt.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "bridge/bill/BillCursor.h"
#include "bridge/bill/EKasaReceipt.h"

namespace zelvo::bill {

class AttributesLoader {
  public:
    virtual ~AttributesLoader() = default;
    virtual std::unique_ptr<EKasaReceipt> load() = 0;
    virtual void rewind() = 0;
};

class EscAttributesLoader : public AttributesLoader {
  public:
    // The bill text after the tokenizer's substitutions.
    explicit EscAttributesLoader(const std::string& text);
    // The same, the text taken over rather than copied.
    explicit EscAttributesLoader(std::string&& text);

    // The text back from a loader that is done with it.
    std::string releaseText() && { return std::move(text_); }

    // The validated receipt; every failure is an FmException. A second load needs rewind (-1100).
    std::unique_ptr<EKasaReceipt> load() override;
    void rewind() override;

  private:
    void scan();
    void endLine(std::string& line, bool isTender);
    void runAttribute(char letter);
    void runCommand(char letter);
    void readItem();
    void readParagon();
    void readInvoiceNumber();
    void readCustomer();
    void readTender();
    void readTotal();
    void skipPast(char end);

    std::unique_ptr<ReceiptDraft> pending_;
    std::string itemScratch_;  // an item's text where readItemBlock leaves a '-' out, its room kept
    std::string text_;         // a copy of the bill text; all reading goes through the cursor
    BillCursor stream_;
    bool paragonSeen_ = false;
    bool totalSeen_ = false;
    bool customerSeen_ = false;
};

}  // namespace zelvo::bill
