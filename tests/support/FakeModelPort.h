// A scripted stand-in for the model port: records each call by name, answers from its fields and throws
// what `fault` throws for an operation's name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/forms/ModelPort.h"

namespace test_support {

// Overrides pass their name to call() first and then return or change a field, so a call is
// recorded even when `fault` makes it throw, and a throwing one changes no other field here. With
// untouched fields the port looks ready: connected, configured, with no offline or invalid
// receipts. model() alone is neither recorded nor open to faults, and gives null.
class FakeModelPort final : public zelvo::forms::ModelPort {
  public:
    using FullInfo = zelvo::core::FullInfo;

    std::vector<std::string> calls;
    // Gets exactly the text that goes into `calls`, arguments included, such as
    // "getFullInfo(force)" or "setListening(off)", so a test must compare with that. Left empty,
    // it makes no operation fail.
    std::function<void(const std::string& operation)> fault;  // may throw
    // Handed back by init() as its return value, not thrown; the default is a null pointer. To
    // have init() itself throw, a test uses `fault` with "init".
    std::exception_ptr initResult;
    bool qorvState = true, chduConnected = true, printerReady = true, configured = true, localhost = true;
    bool invalidReceiptsPending = false;
    FullInfo info;
    CertificateExpiry expiry{100, 0};
    std::array<std::string, 11> chduInfo{};
    int offlineCount = 0;
    std::function<void(const zelvo::bill::Location&)> locationCallback;
    // Holds the switches in order, so {true, false} means on and then off.
    std::vector<bool> listening;

    zelvo::model::ZelvoModel* model() override { return nullptr; }
    // The comma operator runs call() to its end before the field is read, so `fault` can also
    // change the value that this very call returns.
    std::exception_ptr init() override { return call("init"), initResult; }
    bool checkQorvState() override { return call("checkQorvState"), qorvState; }
    void connectQorv() override { call("connectQorv"); }
    bool testChduConnection() override { return call("testChduConnection"), chduConnected; }
    bool isPrinterReady() override { return call("isPrinterReady"), printerReady; }
    FullInfo getFullInfo(bool force) override {
        return call(force ? "getFullInfo(force)" : "getFullInfo"), info;
    }
    FullInfo tryGetFullInfo(bool force) override {
        return call(force ? "tryGetFullInfo(force)" : "tryGetFullInfo"), info;
    }
    CertificateExpiry getCertificateExpiry() override { return call("getCertificateExpiry"), expiry; }
    void openSalesDatabase() override { call("openSalesDatabase"); }
    void settleAtStart() override { call("settleAtStart"); }
    void setLocationCallback(std::function<void(const zelvo::bill::Location&)> callback) override {
        call("setLocationCallback");
        // Kept so that a test can invoke it with a location of its own; a fault thrown above
        // leaves the earlier callback in place.
        locationCallback = std::move(callback);
    }
    void setListening(bool on) override {
        call(on ? "setListening(on)" : "setListening(off)");
        listening.push_back(on);
    }
    void onBillError(const zelvo::core::FmException& error) override {
        call("onBillError " + std::to_string(error.code()));
    }
    void handleWindowMessage(platform::WindowMessage& message, bool& handled) override {
        call("handleWindowMessage " + std::to_string(message.message));
        // Reports the message as not handled, whatever the caller passed in.
        handled = false;
    }
    void printLastReceiptCopy() override { call("printLastReceiptCopy"); }
    void openDrawer() override { call("openDrawer"); }
    void printOfflineReceipts() override { call("printOfflineReceipts"); }
    std::array<std::string, 11> getChduInfo() override { return call("getChduInfo"), chduInfo; }
    int getOfflineReceiptCount() override { return call("getOfflineReceiptCount"), offlineCount; }
    void sendOfflineReceipts() override { call("sendOfflineReceipts"); }
    bool hasInvalidReceiptsPending() override {
        return call("hasInvalidReceiptsPending"), invalidReceiptsPending;
    }
    void synchronizeSales() override { call("synchronizeSales"); }
    void correctDocument(const std::string& text) override { call("correctDocument " + text); }
    void printDailyReport() override { call("printDailyReport"); }
    void printIntermediateReport() override { call("printIntermediateReport"); }
    void printMonthlyReport() override { call("printMonthlyReport"); }
    bool qorvConfigured() override { return call("qorvConfigured"), configured; }
    bool qorvLocalhost() override { return call("qorvLocalhost"), localhost; }
    void destroyParagon() override { call("destroyParagon"); }
    void killPpekk() override { call("killPpekk"); }

  private:
    void call(const std::string& operation) {
        calls.push_back(operation);
        if (fault) fault(operation);
    }
};

}  // namespace test_support
