// The model port over ZelvoModel and the device client.
#include "bridge/device/PpekkProcess.h"
#include "bridge/device/QorvClient.h"
#include "bridge/forms/ModelPort.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/DeviceWait.h"

using zelvo::core::FmException;
using zelvo::device::QorvClient;

namespace zelvo::forms {

namespace {

using platform::waitForDevice;
using zelvo::model::ZelvoModel;

// Each device call of the shell's handlers waits through the form layer, so that the windows keep
// answering while the PPEKK is slow; on the load thread the calls run in place.
class ZelvoModelPort final : public ModelPort {
  public:
    // Takes over the model but only borrows the client, which therefore has to outlive this port.
    ZelvoModelPort(std::unique_ptr<ZelvoModel> model, QorvClient& client)
        : model_(std::move(model)), client_(client) {}

    // Lends the pointer without giving up ownership; it is good only as long as the port lives.
    ZelvoModel* model() override { return model_.get(); }
    // Called directly, without the wait. A failure comes back as a std::exception_ptr, which the
    // caller has to look at.
    std::exception_ptr init() override { return model_->init(); }
    bool checkQorvState() override {
        return waitForDevice([this] { return model_->checkQorvState(); });
    }
    void connectQorv() override {
        waitForDevice([this] { model_->connectQorv(); });
    }
    bool testChduConnection() override {
        return waitForDevice([this] { return model_->testChduConnection(); });
    }
    bool isPrinterReady() override {
        return waitForDevice([this] { return model_->isPrinterReady(); });
    }
    // Makes no device claim of its own at this level, unlike tryGetFullInfo, and leaves that to
    // the model.
    FullInfo getFullInfo(bool force) override {
        return waitForDevice([this, force] { return model_->getFullInfo(force); });
    }
    FullInfo tryGetFullInfo(bool force) override {
        return waitForDevice([this, force] {
            // The named local holds the claim until the lambda returns, so it covers the whole
            // read. As an unnamed temporary it would end with its own statement, before
            // getFullInfo starts.
            const auto device = model_->tryDeviceUse();
            return model_->getFullInfo(force);
        });
    }
    FullInfo startStatus() override {
        return waitForDevice([this] { return model_->startStatus(); });
    }
    // Claims the device as tryGetFullInfo does, but then calls readFullInfo, which takes no force
    // flag.
    FullInfo tryReadStatus() override {
        return waitForDevice([this] {
            const auto device = model_->tryDeviceUse();
            return model_->readFullInfo();
        });
    }
    CertificateExpiry getCertificateExpiry() override {
        return waitForDevice([this] { return model_->getCertificateExpiry(); });
    }
    void openSalesDatabase() override {
        waitForDevice([this] { model_->openSalesDatabase(); });
    }
    void settleAtStart() override {
        waitForDevice([this] { model_->settleAtStart(); });
    }
    void setLocationCallback(std::function<void(const zelvo::bill::Location&)> callback) override {
        // A plain assignment on the calling thread: a second call replaces the earlier callback,
        // and an empty function clears it.
        model_->locationCallback = std::move(callback);
    }
    void setListening(bool on) override { model_->setListening(on); }
    void onBillError(const FmException& error) override { model_->onBillError(error); }
    // Runs in place and passes both references through, so changes the model makes to message and
    // handled are there when this returns.
    void handleWindowMessage(platform::WindowMessage& message, bool& handled) override {
        model_->handleWindowMessage(message, handled);
    }
    void printLastReceiptCopy() override {
        waitForDevice([this] { model_->printLastReceiptCopy(); });
    }
    void openDrawer() override {
        waitForDevice([this] { model_->openDrawer(); });
    }
    void printOfflineReceipts() override {
        waitForDevice([this] { model_->printOfflineReceipts(); });
    }
    std::array<std::string, 11> getChduInfo() override {
        return waitForDevice([this] { return model_->getChduInfo(); });
    }
    int getOfflineReceiptCount() override {
        return waitForDevice([this] { return model_->getOfflineReceiptCount(); });
    }
    void sendOfflineReceipts() override {
        waitForDevice([this] { model_->sendOfflineReceipts(); });
    }
    bool hasInvalidReceiptsPending() override {
        return waitForDevice([this] { return model_->hasInvalidReceiptsPending(); });
    }
    void synchronizeSales() override {
        waitForDevice([this] { model_->synchronizeSales(); });
    }
    void correctDocument(const std::string& text) override {
        // Text is captured by reference, which holds only because the caller's string stays alive
        // until the wait returns.
        waitForDevice([this, &text] { model_->correctDocument(text); });
    }
    void printDailyReport() override {
        waitForDevice([this] { model_->printDailyReport(); });
    }
    void printIntermediateReport() override {
        waitForDevice([this] { model_->printIntermediateReport(); });
    }
    void printMonthlyReport() override {
        waitForDevice([this] { model_->printMonthlyReport(); });
    }
    // Loaded from the client's settings at each call and not stored in the port, so the answer
    // follows later changes. No device call is made, hence no wait.
    bool qorvConfigured() override { return client_.settings().configured.load(); }
    bool qorvLocalhost() override { return client_.settings().localhost.load(); }
    // Not while a bill holds the device.
    void destroyParagon() override {
        // Claim and destruction share one lambda, so the claim is still held while the client
        // works. The call goes to the client directly; the model only supplies the claim.
        waitForDevice([this] {
            const auto device = model_->tryDeviceUse();
            client_.destroyParagon();
        });
    }
    void killPpekk() override {
        // Needs neither model nor client and takes no device claim, so unlike destroyParagon it
        // does not depend on the device being free.
        waitForDevice([] { zelvo::device::killPpekk(); });
    }

  private:
    // Destroyed with the port, so pointers handed out by model() end with it.
    std::unique_ptr<ZelvoModel> model_;
    QorvClient& client_;
};

}  // namespace

// The returned factory keeps a reference to the client, so the client must outlive the factory as
// well as the ports it makes. Each call builds a new model with its own settings and callback,
// while all of them share that one client.
ModelFactory zelvoModelFactory(QorvClient& client) {
    return [&client](const config::Configuration& settings,
                     std::function<void(const FullInfo&)> infoCallback) -> std::unique_ptr<ModelPort> {
        // Model and port get the same client, so qorvConfigured and destroyParagon concern the one
        // the model works with.
        return std::make_unique<ZelvoModelPort>(
            std::make_unique<ZelvoModel>(settings, client, std::move(infoCallback)), client);
    };
}

}  // namespace zelvo::forms
