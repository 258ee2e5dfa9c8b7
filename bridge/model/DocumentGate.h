// The one gate every road passes before it begins a document in the PPEKK.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "bridge/model/SaleBook.h"

namespace zelvo::model {

// Receipts (test receipts, deposits and withdrawals among them), text bills, slips, reports and the
// operator's documents each begin a document of the PPEKK only through `pass`; a document the PPEKK holds
// open that a command meets is closed only through `resolveOpenDocument`. So no road's document ever
// takes the place of one the books have not resolved.
class DocumentGate {
  public:
    DocumentGate(SaleBook& book, BookDevice& device) : book(book), device(device) {}

    // Resolves every open record of the book, oldest first (pending sales, a pending closing, open
    // document records), and the document the PPEKK still holds open for one of them: cancelled, or
    // repaired and booked by what the PPEKK registered. While one stays unresolved nothing is begun: the
    // road ends with -1015. True when the book was read and nothing is left pending (false without a
    // database). `lastDocument`, `bill` and `look` as for SaleBook::settle; the look at the last document
    // is handed back only when nothing moved the PPEKK after it.
    bool pass(std::optional<std::array<std::string, 6>>* lastDocument = nullptr,
              const zelvo::core::BillIdentity* bill = nullptr,
              std::optional<SaleBook::BillLook>* look = nullptr);

    // A command met a document the PPEKK holds open after the road passed the gate: no record of the
    // books holds it (a test receipt's, or one from before the books could see it), so nothing is booked
    // on it. It is cancelled, or closed by a repair when the PPEKK refuses the cancel; true once closed.
    // A refused repair passes on.
    bool resolveOpenDocument();

  private:
    SaleBook& book;
    BookDevice& device;
};

}  // namespace zelvo::model
