// The KovlinkDLL exports the device client calls, as one replaceable table of functions.
#pragma once

#include <functional>

#include "kovlink/KovlinkDLL.h"

namespace zelvo::device {

// Every export the client uses; X(name) once per export.
#define QORV_KOVLINK_EXPORTS(X)       \
    X(openFM)                         \
    X(closeFM)                        \
    X(setTcpTimeout)                  \
    X(clearDisplay)                   \
    X(createResultObject)             \
    X(destroyResultObject)            \
    X(getResultObjectLength)          \
    X(getResultObjectString)          \
    X(getVariableResultObject)        \
    X(getLastParagonResultObject)     \
    X(getJournalStructU_ResultObject) \
    X(getParagonIDs)                  \
    X(paragonBegin)                   \
    X(paragonEnd)                     \
    X(destroyParagon)                 \
    X(setBCparm)                      \
    X(setEmail)                       \
    X(itemSale_str)                   \
    X(itemNegative_str)               \
    X(itemReturn_str)                 \
    X(itemVoid_str)                   \
    X(subTotalDiscount_str)           \
    X(deductDownPayment)              \
    X(redeemVoucher)                  \
    X(payment)                        \
    X(printAnnouncement)              \
    X(printAnnouncementNF)            \
    X(printBC)                        \
    X(setPrinterType)                 \
    X(setPCHDU)                       \
    X(setClientID)                    \
    X(setSellerID)                    \
    X(setInvoiceNumber)               \
    X(printIssuedParagon)             \
    X(setLocationGPS)                 \
    X(setLocationAddress)             \
    X(setLocationOther)               \
    X(setV48)                         \
    X(opravaDokladu)                  \
    X(setEscapeSequence)              \
    X(setParameter)                   \
    X(printUnsentSFSpackets)          \
    X(sendUnsentSFSpacket)            \
    X(printReport)                    \
    X(repeatParagon)                  \
    X(printJournalStructU)            \
    X(depositeInDrawer)               \
    X(setVAT)                         \
    X(setPaymentType2)                \
    X(setAutKey)                      \
    X(setSubjectIDData)               \
    X(setSMTP)

// One member per export, with the export's own signature.
struct KovlinkTable {
#define QORV_KOVLINK_MEMBER(name) std::function<decltype(::name)> name;
    QORV_KOVLINK_EXPORTS(QORV_KOVLINK_MEMBER)
#undef QORV_KOVLINK_MEMBER
};

// The table bound to the shared library.
const KovlinkTable& libraryKovlinkTable();

// The table the device client calls now: the library's, unless a test installed its own.
const KovlinkTable& kovlink();
// Installs `table` (which must outlive its use); nullptr puts the library's table back.
void setKovlinkTable(const KovlinkTable* table);

}  // namespace zelvo::device
