// The model port over ZelvoModel and the device client.
#include "bridge/device/PpekkProcess.h"
#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/model/ZelvoModel.h"
#include "bridge/ui/ModelPort.h"

namespace zelvo::ui {

namespace {

using zelvo::lm8200::bll::ZelvoModel;

// Owns the model and passes the calls of the port on to it. Four operations add something:
// tryGetFullInfo and destroyParagon first ask the model for the use of the device, and the two
// configuration queries read the shared QorvConfig instead of the model.
class ZelvoModelPort final : public ModelPort {
  public:
    explicit ZelvoModelPort(std::unique_ptr<ZelvoModel> model) : model_(std::move(model)) {}

    // The pointer stays owned by the port, so a caller must not delete it or keep it after the
    // port is gone.
    ZelvoModel* model() override { return model_.get(); }
    std::exception_ptr init() override { return model_->init(); }
    bool checkQorvState() override { return model_->checkQorvState(); }
    void connectQorv() override { model_->connectQorv(); }
    bool testChduConnection() override { return model_->testChduConnection(); }
    bool isPrinterReady() override { return model_->isPrinterReady(); }
    FullInfo getFullInfo(bool force) override { return model_->getFullInfo(force); }
    FullInfo tryGetFullInfo(bool force) override {
        // The result needs a name: a named local lives until the function returns, so it spans the
        // query below, while an unnamed temporary would be destroyed at the end of this line.
        const auto device = model_->tryDeviceUse();
        return model_->getFullInfo(force);
    }
    CertificateExpiry getCertificateExpiry() override {
        // Repacks the model's answer by position into the port's own type, so the order of the
        // fields in CertificateExpiry matters here.
        const auto expiry = model_->getCertificateExpiry();
        return {expiry.days, expiry.state};
    }
    void openSalesDatabase() override { model_->openSalesDatabase(); }
    void settleAtStart() override { model_->settleAtStart(); }
    void setLocationCallback(std::function<void(const EKasa::Location&)> callback) override {
        model_->locationCallback = std::move(callback);
    }
    void setListening(bool on) override { model_->setListening(on); }
    void onBillError(const FmException& error) override { model_->onBillError(error); }
    void handleWindowMessage(platform::WindowMessage& message, bool& handled) override {
        model_->handleWindowMessage(message, handled);
    }
    void printLastReceiptCopy() override { model_->printLastReceiptCopy(); }
    void openDrawer() override { model_->openDrawer(); }
    void printOfflineReceipts() override { model_->printOfflineReceipts(); }
    std::array<std::string, 11> getChduInfo() override { return model_->getChduInfo(); }
    int getOfflineReceiptCount() override { return model_->getOfflineReceiptCount(); }
    void sendOfflineReceipts() override { model_->sendOfflineReceipts(); }
    bool hasInvalidReceiptsPending() override { return model_->hasInvalidReceiptsPending(); }
    void synchronizeSales() override { model_->synchronizeSales(); }
    void correctDocument(const std::string& text) override { model_->correctDocument(text); }
    void printDailyReport() override { model_->printDailyReport(); }
    void printIntermediateReport() override { model_->printIntermediateReport(); }
    void printMonthlyReport() override { model_->printMonthlyReport(); }
    // Read afresh from the shared configuration on each call, so two calls can give different
    // answers.
    bool qorvConfigured() override { return QorvConfig::instance().configured.load(); }
    bool qorvLocalhost() override { return QorvConfig::instance().localhost.load(); }
    // Not while a bill holds the device.
    void destroyParagon() override {
        // Held across the call into the client singleton, which does not go through the model and
        // so would not see the model's claim on the device by itself.
        const auto device = model_->tryDeviceUse();
        QorvClient::instance().destroyParagon();
    }
    void killPpekk() override { Qorv::killPpekk(); }

  private:
    std::unique_ptr<ZelvoModel> model_;
};

}  // namespace

// Nothing is built until the returned function is called. Each call then makes a new model, moves
// the callback into it and hands the port, with the model inside, to the caller.
ModelFactory zelvoModelFactory() {
    return [](std::function<void(const FullInfo&)> infoCallback) -> std::unique_ptr<ModelPort> {
        return std::make_unique<ZelvoModelPort>(std::make_unique<ZelvoModel>(std::move(infoCallback)));
    };
}

}  // namespace zelvo::ui
