// Reads one receipt item's text (attributes, item code and amount) into an ItemDraft.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bridge/bill/BillCursor.h"
#include "bridge/bill/EKasaItem.h"

namespace zelvo::bill {

class ItemParser {
  public:
    // Parses at once; every failure is an FmException.
    explicit ItemParser(std::string_view text);
    // Parses the item's values straight into `target` (a line of a receipt's list, say), with no draft of
    // its own: given() tells which values the bill gave.
    ItemParser(std::string_view text, EKasaItem& target);

    ItemParser(const ItemParser&) = delete;
    ItemParser& operator=(const ItemParser&) = delete;

    // The values read, for a parser made without a target.
    ItemDraft& draft() { return *ownDraft_; }
    // Which values the bill gave, for EKasaItem::validate.
    const ItemGiven& given() const { return given_; }
    // For an item that no valid code typed: up to four characters after the last ESC and digit, as
    // written, up to a control character, to name the code by. Empty when the text has none, and for an
    // item with a type.
    const std::string& writtenCode() const { return writtenCode_; }

  private:
    void parse();
    void readAttribute(char letter);
    // Where a view of the text starts in it.
    std::size_t offsetOf(std::string_view value) const;
    // The attribute value up to "^k" into `out`.
    void assignAttribute(std::string& out);
    void readCode(std::string_view code);
    void finish();

    BillCursor in_;      // over the caller's text; read only while the constructor parses
    unsigned seen_ = 0;  // a bit per attribute letter of "DJMQRSV" read already
    bool negate_ = false;
    std::int32_t typeGiven_ = 0;  // the item code's type, as an item's before its code
    std::string writtenCode_;
    ItemGiven given_;
    std::unique_ptr<ItemDraft> ownDraft_;  // without a target only: a draft is a large record
    EKasaItem& item_;                      // where the values go: *ownDraft_ or the caller's target
};

}  // namespace zelvo::bill
