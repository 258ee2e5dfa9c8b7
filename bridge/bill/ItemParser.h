// Reads one receipt item's text (attributes, item code and amount) into an ItemDraft.
#pragma once

#include <string>
#include <string_view>

#include "bridge/bill/BillCursor.h"
#include "bridge/bill/EKasaItem.h"

class ItemParser {
  public:
    // Parses at once; every failure is an FmException.
    explicit ItemParser(std::string_view text);
    // Parses the item's values straight into `target` (a line of a receipt's list, say); draft() then tells
    // only which values the bill gave, for EKasaItem::validate.
    ItemParser(std::string_view text, EKasaItem& target);

    ItemParser(const ItemParser&) = delete;
    ItemParser& operator=(const ItemParser&) = delete;

    ItemDraft& draft() { return draft_; }
    // For an item that no valid code typed: up to four characters after the last ESC and digit, as
    // written, up to a control character, to name the code by. Empty when the text has none, and for an
    // item with a type.
    const std::string& writtenCode() const { return writtenCode_; }

  private:
    void parse();
    void readAttribute(char letter);
    void readCode(std::string_view code);
    void finish();

    BillCursor in_;      // over the caller's text; read only while the constructor parses
    unsigned seen_ = 0;  // a bit per attribute letter of "DJMQRSV" read already
    bool negate_ = false;
    std::string writtenCode_;
    ItemDraft draft_;
    EKasaItem& item_;  // where the values go: draft_ or the caller's target
};
