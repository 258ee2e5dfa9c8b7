// QorvClient: the bridge's one road to the PPEKK; runs every device command through one execute step.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/bill/BillNumber.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/QorvException.h"
#include "bridge/device/DeviceClock.h"
#include "bridge/device/GetVarWrapper.h"
#include "bridge/device/PpekkProcess.h"
#include "bridge/device/QorvAction.h"
#include "bridge/device/QorvConfig.h"

namespace zelvo::device {

// The texts an item command sends after the name: total, VAT letter, quantity, unit price, unit.
using ItemTexts = std::array<std::string, 5>;
// The texts of a subtotal discount: value, VAT letter.
using DiscountTexts = std::array<std::string, 2>;

ItemTexts makeItemTexts(const zelvo::bill::BillNumber& total, char vat,
                        const zelvo::bill::BillNumber& quantity, const zelvo::bill::BillNumber& unitPrice,
                        const std::string& unit);
DiscountTexts makeDiscountTexts(const zelvo::bill::BillNumber& value, char vat);
// Control characters removed, cut to `limit` plus three for each '~' escape.
std::string fitAnnouncementLine(const std::string& text, std::uint32_t limit);
// The device's code for a printer type of the settings dialog.
int printerCode(int printerType);

class QorvClient {
  public:
    explicit QorvClient(QorvConfig& config, DeviceClock& clock = DeviceClock::system());
    // Closes the link (also when it never opened).
    ~QorvClient();
    QorvClient(const QorvClient&) = delete;
    QorvClient& operator=(const QorvClient&) = delete;

    // The settings the client runs on; whoever holds the client reads and changes them through it.
    QorvConfig& settings() const { return config_; }

    bool isConnected() const { return connected_.load(); }
    // From the paragon begin until the PPEKK acknowledged its end, a cancel or a repair: a command of the
    // document whose answer was lost is then never sent again (reads still are).
    bool isDocumentOpen() const { return documentOpen_.load(); }
    // Opens the link to the settings' host; an error leaves the state as it was.
    void open();
    // Closes the link, takes the new host and time-out (not saved here) and opens again.
    void reconnect(const std::string& host, int timeoutMs);
    // The tender names stay cached for the life of the process (a reconnect keeps them); a caller that
    // starts over against another PPEKK in the same process empties the cache first.
    void forgetTenderNames();

    // Runs the action; maps a nonzero result to a recovery and one more attempt, or to an error.
    void execute(FunctionWrap& action);

    int getPpekState();
    int getPpekErrorCode();
    // Recovers from a document the PPEKK holds open unless the error's state is 0 or 1; true when it did.
    // With a resolver set, the resolver alone decides; without one the open receipt is cancelled.
    bool recoverState(const zelvo::core::InvalidStateError& error);
    // Decides about a document the PPEKK holds open that a command met (the books' gate): true once it
    // closed it, so that the command may run again. While one is set, the execute step's state recovery
    // never cancels or closes a document itself. Empty to unset.
    void setOpenDocumentResolver(std::function<bool()> resolver);
    void destroyParagon();

    // Variable reads.
    GetVarWrapper getVarWrapper();
    std::array<std::string, 11> getChduInfo();
    std::string getE21Field2();
    std::string getF11Field7();
    std::string getB31Field1();
    bool getVar151Flag();
    // Never throws: on any error it logs and returns true, true, true, false, true, true.
    std::array<bool, 6> getStatusFlags();
    FmInfo getFmInfo();
    std::array<std::string, 6> getB41Fields();

    // Receipt header, location and device settings.
    void setClientID(const std::string& id, int type);
    void setSellerId(const std::string& id, char type);
    void setV48(bool flag);
    void opravaDokladu(const std::string& errCode);
    void setInvoiceNumber(const std::string& number);
    void setLocationGps(double x, double y);
    void setLocationAddress(const std::string& municipality, const std::string& street,
                            const std::string& number, const std::string& subNumber, const std::string& zip);
    void setLocationOther(const std::string& description);
    void setEscSeq(const std::string& sequence);
    void setParameter(int number, int value);
    void printIssuedParagon(unsigned int orderNumber, const std::tm& issued);
    void printUnsentSFPacket();
    void sendUnsentSFPacket();

    // Receipt commands. Amounts go out without sign.
    void setEmail(const std::string& address);
    void setBCparm(int textPosition, int textFont, int height, int width);
    // Sends the barcode parameters first, then opens the receipt.
    void paragonBegin(int saleType, int commType);
    void itemSale(const std::string& name, const zelvo::bill::BillNumber& total, char vat,
                  const zelvo::bill::BillNumber& quantity, const zelvo::bill::BillNumber& unitPrice,
                  const std::string& unit);
    void itemNegative(const std::string& name, const zelvo::bill::BillNumber& total, char vat,
                      const zelvo::bill::BillNumber& quantity, const zelvo::bill::BillNumber& unitPrice,
                      const std::string& unit);
    void itemReturn(const std::string& name, const zelvo::bill::BillNumber& total, char vat,
                    const zelvo::bill::BillNumber& quantity, const zelvo::bill::BillNumber& unitPrice,
                    const std::string& receiptNumber, const std::string& unit);
    // Note the order: quantity second, total fourth.
    void itemFix(const std::string& name, const zelvo::bill::BillNumber& quantity, char vat,
                 const zelvo::bill::BillNumber& total, const zelvo::bill::BillNumber& unitPrice,
                 const std::string& receiptNumber, const std::string& unit);
    void subTotalDiscount(const std::string& description, const zelvo::bill::BillNumber& value, char vat);
    void deductDownPayment(const std::string& title, const zelvo::bill::BillNumber& quantity, char vat,
                           const zelvo::bill::BillNumber& total);
    void redeemVoucher(const std::string& voucherNumber, const zelvo::bill::BillNumber& quantity, char vat,
                       const zelvo::bill::BillNumber& total);
    // Tender numbers count from 1; the description is the tender's name.
    void payment(int tenderNumber, double paidAmount, double total);
    void paragonEnd();

    // Text, barcode and printer commands.
    void printAnnouncement(const std::string& text, int width);
    void printAnnouncementNF(const std::string& text, int width);
    void printBC(int codeType, const std::string& code);
    // A barcode line ("^b", type digit, code, "^k"), else a non-fiscal or fiscal text line by the PPEK state.
    void printTextLine(const std::string& text, int width, bool nonFiscal);
    void setPrinterType(int printerType);
    void setPCHDU(const std::string& port, std::uint32_t baud);

    // Reports, journals and receipt queries.
    std::string getLastParagon();
    void printZReport();
    void printXReport();
    void printZReportAfterSummary();
    void repeatParagon();
    void printJournalStructU(const std::string& serial);
    std::string getJournalStructU(const std::string& serial);
    // The last field of the answer; "OFFLINE" for "nu" or "null"; "" for no answer.
    std::string getParagonIDs(std::string id);
    int getB21Field1();

    // Money, VAT, tenders and identity.
    void deposit(int tenderNumber, double amount);
    void withdraw(int tenderNumber, double amount);
    void setVat(char letter, std::uint16_t rate, int reverseConstant);
    // The name is cached once the PPEKK has accepted it.
    void setPayment(const std::string& name, int tenderNumber);
    void setAuth(const std::string& path, const std::string& password);
    // Removes what stands before the file's first '<' (a rewrite through a temporary file), then sends the
    // path; a failed rewrite is an error and sends nothing.
    void setIdent(const std::string& path);
    // Index from 0; cached, else field 1 of the tender's variable (index clamped to 0..15).
    std::string getTenderName(int index);
    zelvo::config::TenderNames getTenderNames();
    zelvo::config::VatRates getVatRates();
    void setVatRates(const zelvo::config::VatRates& rates);
    // Skips "" and "X"; always sends tender 16 "Uhradené".
    void setTenderNames(const zelvo::config::TenderNames& names);
    void setVatPayer(bool payer);

    // Where the PPEKK leaves receipt pictures; throws when the spool folder cannot be had.
    void setSMTP();

    // How a local PPEKK is started (tests shorten the waits).
    PpekkStartOptions startOptions;

  private:
    class RecoveryMark;
    bool recovering(int code) const;
    // The state recovery's way with a document the PPEKK holds open; true once it is closed.
    bool dropOpenDocument();
    void startAndWait(FunctionWrap& action);

    QorvConfig& config_;
    DeviceClock& clock_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> documentOpen_{false};
    // Held by the execute step, its recoveries and the tender-name cache; recursive because the
    // recoveries run commands of their own.
    std::recursive_mutex lock_;
    std::vector<int> runningRecoveries_;  // codes whose recovery is under way on the lock's holder
    bool readingState_ = false;
    bool readingErrorCode_ = false;
    std::function<bool()> openDocumentResolver_;
    bool resolvingOpenDocument_ = false;
    std::unordered_map<unsigned char, std::string> tenderNameCache_;
};

}  // namespace zelvo::device
