// Reads one receipt item's text (attributes, item code and amount) into an ItemDraft.
#pragma once

#include <memory>
#include <string>

#include "bridge/bill/BillCursor.h"
#include "bridge/bill/EKasaItem.h"

class ItemParser {
  public:
    // Parses at once; every failure is an FmException.
    explicit ItemParser(const std::string& text);

    ItemDraft& draft() { return *draft_; }

  private:
    void parse();
    void readAttribute(char letter);
    void readCode(const std::string& code);
    void finish();

    BillCursor in_;     // over the caller's text; read only while the constructor parses
    int seen_[7] = {};  // per attribute letter of "DJMQRSV"
    bool negate_ = false;
    std::unique_ptr<ItemDraft> draft_;
};
