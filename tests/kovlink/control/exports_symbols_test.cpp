// The shared library exports exactly the link library's C interface: no name missing, misspelt or extra.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace control_test {
namespace {

// A std::set keeps the names sorted, which the comparison below relies on, and folds a name listed
// twice into one. The spellings are the symbols themselves, however odd they look: "correcting"
// seRawLogginOff here would report one missing export and one extra.
const std::set<std::string> kExports = {
    // Link, logs and result objects.
    "getVersion",
    "openFM",
    "openFMBaud",
    "openFMStopBit",
    "closeFM",
    "setTcpTimeout",
    "rawRead",
    "rawWrite",
    "createResultObject",
    "destroyResultObject",
    "getResultObjectLength",
    "getResultObjectString",
    "setLogginOff",
    "setLogginOn",
    "seRawLogginOff",
    "setRawLogginOn",
    // Read-outs.
    "getVariable",
    "getVariableResultObject",
    "getLastParagon",
    "getLastParagonResultObject",
    "getIntervalFPD",
    "getIntervalFPC",
    "getJournal",
    "getJournal_ResultObject",
    "getJournal_str_tofile",
    "getJournal_str_count",
    "getJournalStructD",
    "getJournalStructD_ResultObject",
    "getJournalStructD_str",
    "getJournalStructD_Str_ResultObject",
    "getJournalStructD_str_tofile",
    "getJournalStructD1",
    "getJournalStructD1_ResultObject",
    "getJournalStructD1_tofile",
    "getJournalStructZ",
    "getJournalStructZ_ResultObject",
    "getJournalStructZ_tofile",
    "getJournalStructZ1",
    "getJournalStructZ1_ResultObject",
    "getJournalStructZ1_tofile",
    "getJournalStructU",
    "getJournalStructU_ResultObject",
    "getJournalStructU_tofile",
    "saveJournalToFile",
    "saveJournalToFile_str",
    // Receipts.
    "paragonBegin",
    "paragonEnd",
    "sellingDayBegin",
    "itemSale",
    "itemSale_int",
    "itemSale_str",
    "itemNegative",
    "itemNegative_int",
    "itemNegative_str",
    "itemVoid",
    "itemVoid_int",
    "itemVoid_str",
    "itemReturn",
    "itemReturn_int",
    "itemReturn_str",
    "itemDiscount",
    "itemDiscount_int",
    "itemDiscount_str",
    "subTotalDiscount",
    "subTotalDiscount_int",
    "subTotalDiscount_str",
    "itemDiscount2",
    "itemDiscount2_int",
    "itemDiscount2_str",
    "subTotalDiscount2",
    "subTotalDiscount2_int",
    "subTotalDiscount2_str",
    "subTotal",
    "depositeInDrawer",
    "depositeInDrawer_int",
    "depositeInDrawer_str",
    "payment",
    "payment_int",
    "payment_str",
    "payment1",
    "payment1_int",
    "payment2",
    "payment2_int",
    "destroyParagon",
    "repeatParagon",
    // Till and device control.
    "setPaymentType",
    "setPaymentType_int",
    "setPaymentType2",
    "setPaymentType2_int",
    "setPassword",
    "setPrinterType",
    "initFP",
    "initFM",
    "inspectionEnabled",
    "initELJ",
    "defiscalizationFM",
    "printIntervalFPD",
    "printIntervalFPC",
    "printJobCancel",
    "confirmNote",
    "printAnnouncement",
    "printAnnouncementNF",
    "printDisplay",
    "clearDisplay",
    "setPreline",
    "setPostline",
    "setEscapeSequence",
    // Device programming and graphic headers.
    "fiscalization",
    "setDateTime",
    "setVAT",
    "setVAT_str",
    "setVAT_int",
    "setParameter",
    "setHeader",
    "setAdditionalHeader",
    "setAdditionalFooter",
    "setEuroExchangeRate",
    "setEuroExchangeRate_int",
    "prepareGraphicHeader",
    "loadGHMMC",
    "loadGHMMC1",
    "loadGHNV",
    // Reports and journals.
    "printReport",
    "printReport_str",
    "printJournal",
    "printJournal_str",
    "printJournalStructD",
    "printJournalStructD_str",
    "printJournalStructD1",
    "printJournalStructZ",
    "printJournalStructZ1",
    "printJournalStructU",
    "printYearlyClosure",
    "sendUnspecifiedData",
    // eKasa data.
    "setQRparm",
    "printQRCode",
    "setClientID",
    "printIssuedParagon",
    "setInvoiceNumber",
    "redeemVoucher",
    "redeemVoucher_str",
    "deductDownPayment",
    "deductDownPayment_str",
    "getParagonIDs",
    "getParagonIDs_str",
    "setTransactionID",
    "setV48",
    "setV48_str",
    "setLocationGPS",
    "setLocationAddress",
    "setLocationOther",
    "printUnsentSFSpackets",
    "sendUnsentSFSpacket",
    "setEmail",
    "setSMTP",
    "setAutKey",
    "setPCHDU",
    "setPCHDU_str",
    "setSubjectIDData",
    "Popis0DPH",
    "Popis0DPH_str",
    "setSellerID",
    "setSellerID_str",
    "opravaDokladu",
    // Service and maintenance.
    "printBC",
    "setBCparm",
    "setPRNcolumns",
    "setPParameter",
    "closeELJcard",
    "setPRNBd",
    "setDeltaSI",
    "setDispF",
    "inspectionE1",
    "verifyCRCELJ",
    "freeID",
    "swReset",
    "restoreBCKP",
    "testLumorFM",
    "getBCKP",
    "saveBCKP",
    "getRAMMP",
    "saveRAMMP",
    "setAutoTwoLineItem",
    "isAutoTwoLineItem",
};

#ifdef KOVLINK_SO_PATH
// Defined dynamic symbols of the library, without version suffixes.
std::set<std::string> definedSymbols(const std::string& library) {
    // The -D option reads the dynamic symbol table, which is what a program linking the library
    // sees, and --defined-only drops the symbols the library merely imports. The quotes keep a
    // path with spaces one argument for the shell.
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // A command that cannot be started gives an empty set. So does an nm that fails without
    // printing anything, as its exit status is not looked at; the caller treats the empty set as a
    // failure.
    if (!pipe) return {};
    std::string output;
    char chunk[4096];
    // The chunk has no terminator, so exactly the n bytes read are appended; the loop ends when
    // fread returns zero.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    ::pclose(pipe);

    std::set<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // A line such as "0000000000001130 T openFM" splits into address, type and name. Lines
        // with fewer than three words are skipped. The type letter is read but not judged, so an
        // exported variable counts as a symbol just like a function.
        std::istringstream words(line);
        std::string address, type, name;
        if (!(words >> address >> type >> name)) continue;
        // A versioned name such as "openFM@@V1" is cut to "openFM". Without an '@' find returns
        // npos, and substr then keeps the whole name.
        name = name.substr(0, name.find('@'));
        names.insert(name);
    }
    return names;
}

// Each name brings its own line break in front, so the list starts below the message and an empty
// set adds nothing to it.
std::string joined(const std::set<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += "\n  " + n;
    return s;
}
#endif

// The comparison with the library cannot notice a name dropped from both the list and the library;
// this count does. It counts distinct names, so a duplicate entry does not raise it. A new export
// needs its entry in the list and this number changed together.
TEST(ExportedSymbols, ListHoldsTheWholeInterface) { EXPECT_EQ(kExports.size(), 184u); }

TEST(ExportedSymbols, LibraryExportsExactlyTheInterface) {
#ifndef KOVLINK_SO_PATH
    // Without a library path there is nothing to compare, so the test reports itself as skipped
    // instead of passing silently.
    GTEST_SKIP() << "KOVLINK_SO_PATH is not defined for this test program";
#else
    const std::set<std::string> actual = definedSymbols(KOVLINK_SO_PATH);
    // Stops here when nothing was read; otherwise the whole interface would be listed as missing
    // and hide the real cause.
    ASSERT_FALSE(actual.empty()) << "no symbols read from " << KOVLINK_SO_PATH;

    std::set<std::string> missing, extra;
    // Both ranges must be sorted by the same order for set_difference, which two std::set of
    // strings give. The results come out ascending, so the end is the right insertion hint.
    std::set_difference(kExports.begin(), kExports.end(), actual.begin(), actual.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(actual.begin(), actual.end(), kExports.begin(), kExports.end(),
                        std::inserter(extra, extra.end()));
    // Both checks are EXPECT, so one run shows both lists. A misspelt export appears in each: its
    // right name as missing and its wrong one as extra.
    EXPECT_TRUE(missing.empty()) << missing.size() << " exports missing:" << joined(missing);
    EXPECT_TRUE(extra.empty()) << extra.size()
                               << " symbols exported that are not in the interface:" << joined(extra);
#endif
}

}  // namespace
}  // namespace control_test
