// One bill on its road, from its hand-over to its answer: what it is and what became of it. Made for each
// bill handed over and passed down the road by reference, so that nothing of one bill reaches the next.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bridge/bill/BillLoader.h"
#include "bridge/bill/ParsedBill.h"
#include "bridge/core/SaleRecords.h"

namespace zelvo::model {

class Bill {
  public:
    explicit Bill(std::unique_ptr<bill::IBillLoader> loader = nullptr);

    // The bytes as they came; null for a bill made up in a test.
    const bill::IBillLoader* loader() const { return loader_.get(); }
    // Set once it is parsed.
    std::unique_ptr<bill::ParsedBill> parsed;

    // The bill as the sales store recognises it again: the digest of its bytes and, for a bill file, the
    // file's identity. Worked out once: a receipt asks before it looks itself up and for each attempt.
    const zelvo::core::BillIdentity& identity();
    // The document query (ESC I).
    bool isDocumentQuery() const;
    // Deletes its file once (a bill file only); later calls do nothing.
    void release(bool verify);
    bool released() const { return released_; }
    // A failure of the bill leaves the record of the last document as it is: a query's, one before any
    // command of the bill itself reached the PPEKK, or one after its receipt was registered.
    bool keepsRecord() const { return isQuery || registered || !reachedPpekk; }

    // A query (set once it is parsed).
    bool isQuery = false;
    // A command of the bill itself went to the PPEKK (settlement's reads and the reads before a receipt
    // do not count): only a failure after that can tell anything of the last document.
    bool reachedPpekk = false;
    // The PPEKK registered its receipt: a later step's failure is reported, but the record of the last
    // document stays the registered one.
    bool registered = false;
    // A receipt printed as a test document (test mode, or its file handed over as one): no sale of it.
    bool testReceipt = false;
    // The sale stored or found for it; 0 for none.
    std::int32_t saleId = 0;
    // That sale is known again only by the bill's bytes (no file identity): only then does its answer
    // having been given decide a match, and only then is it marked, at the cost of a commit.
    bool saleByBytes = false;
    // A command bill known by its bytes alone and answered at its end (one the bridge composed or a
    // window handed over): once it is, no document record answers its bytes (or another's not sent
    // again first) any more.
    bool recordByBytes = false;
    // Its answer for the channel it came by, sent once the device lock is released.
    std::optional<std::string> channelAnswer;

  private:
    std::unique_ptr<bill::IBillLoader> loader_;
    bill::FileBillLoader* file_ = nullptr;
    std::optional<zelvo::core::BillIdentity> identity_;
    bool released_ = false;
};

}  // namespace zelvo::model
