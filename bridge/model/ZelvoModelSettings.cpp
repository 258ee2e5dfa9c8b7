// Device settings, identity import and login operations of the model; the device steps run under the
// device-call guard, the identity import under its own failure handling.
#include <algorithm>
#include <chrono>

#include "bridge/identity/IdentityHeader.h"
#include "bridge/identity/OpenSSLv2.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"

using zelvo::identity::IdentityData;
using zelvo::identity::identityHeaderText;
namespace OpenSSL = zelvo::identity::OpenSSL;

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

namespace {

// Upper limit that setVatRates puts on each rate: 99 becomes 80, while 20 passes unchanged.
constexpr std::uint16_t kMaxVatRate = 80;
constexpr std::int16_t kImportFailedCode = code::kIdentityImportFailed;
constexpr std::int16_t kIdentityFormatCode = code::kIdentityFormat;
// The CHDU takes the identification data only a moment after the authentication data.
constexpr std::chrono::milliseconds kAuthSettle{500};

}  // namespace

// The device operations here share one shape: `hold` is a local, so it lasts until the method
// returns and its scope covers the whole guarded call.
zelvo::config::VatRates ZelvoModel::getVatRates() {
    auto hold = deviceLock.tryAcquire();
    return guardDeviceCall([this] {
        // Connects on demand. The open runs inside the guard, so a failure to connect is handled
        // like a failure of the call itself.
        if (!client->isConnected()) client->open();
        return client->getVatRates();
    });
}

int ZelvoModel::getOfflineReceiptCount() {
    auto hold = deviceLock.tryAcquire();
    return guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        return client->getB21Field1();
    });
}

zelvo::config::TenderNames ZelvoModel::getTenderNames() {
    auto hold = deviceLock.tryAcquire();
    return guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        return client->getTenderNames();
    });
}

void ZelvoModel::setTenderNames(const zelvo::config::TenderNames& names) {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this, &names] {
        if (!client->isConnected()) client->open();
        client->setTenderNames(names);
    });
}

// Takes the rates by value, so the limit changes only this copy; the device and the configuration
// then get the same limited rates, not the caller's.
void ZelvoModel::setVatRates(zelvo::config::VatRates rates) {
    for (auto& rate : rates) rate = std::min(rate, kMaxVatRate);
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this, &rates] {
        if (!client->isConnected()) client->open();
        client->setVatRates(rates);
    });
    // Stored only after the device call has returned: an exception leaving that call skips this
    // step, and the old rates stay. Taking the mutex this late also keeps settingsCopy from
    // waiting on device traffic.
    std::lock_guard lock(settingsMutex);
    configuration->vatRates = rates;
}

// The copy is complete before the lock is released, so the caller can read it without the mutex,
// but later changes do not show in it.
config::Configuration ZelvoModel::settingsCopy() const {
    std::lock_guard lock(settingsMutex);
    return *configuration;
}

void ZelvoModel::setPrinterType(int printer) {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this, printer] {
        if (!client->isConnected()) client->open();
        client->setPrinterType(printer);
    });
}

void ZelvoModel::sendOfflineReceipts() {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        client->sendUnsentSFPacket();
    });
}

void ZelvoModel::printOfflineReceipts() {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        client->printUnsentSFPacket();
    });
}

void ZelvoModel::reconnect(const std::string& host, int connTimeout, bool localhost) {
    auto hold = deviceLock.tryAcquire();
    // Set before the reconnect, so that the new value is in place when the client connects.
    client->settings().localhost = localhost;
    guardDeviceCall([this, &host, connTimeout] { client->reconnect(host, connTimeout); });
}

void ZelvoModel::setSmtp() {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this] {
        if (!client->isConnected()) client->open();
        client->setSMTP();
    });
}

void ZelvoModel::setChduInterface(const std::string& port, int baud) {
    auto hold = deviceLock.tryAcquire();
    guardDeviceCall([this, &port, baud] {
        if (!client->isConnected()) client->open();
        client->setPCHDU(port, static_cast<std::uint32_t>(baud));
    });
}

// Digests the Windows-1250 bytes of the password. login checks the same bytes, so the two
// conversions must stay alike or stored digests stop matching.
std::optional<std::string> ZelvoModel::passwordDigest(std::u16string_view password) {
    const std::string bytes = platform::codec::utf16ToWindows1250(password);
    // A character the code page lacks would turn into '?': any other such password, or "?" itself,
    // would then give the same digest.
    if (platform::codec::windows1250ToUtf16(bytes) != password) return std::nullopt;
    return OpenSSL::passwordDigest(bytes);
}

// Returns a pointer into the configuration's own account list, valid only while that entry stays
// in place. An unknown name, a wrong password and a password outside the code page all give
// nullptr, so the caller cannot tell them apart.
zelvo::config::UserAccount* ZelvoModel::login(std::u16string_view name, std::u16string_view password) {
    const std::string bytes = platform::codec::utf16ToWindows1250(password);
    if (platform::codec::windows1250ToUtf16(bytes) != password) return nullptr;
    const std::string typed = platform::codec::utf16ToWindows1250(name);
    for (auto& user : configuration->userAccounts) {
        // Only the first user of a name counts.
        if (user.name != typed) continue;
        const OpenSSL::PasswordMatch match = OpenSSL::checkPassword(bytes, user.pass);
        if (match == OpenSSL::PasswordMatch::no) return nullptr;
        if (match == OpenSSL::PasswordMatch::old) {
            // The unsalted digest of earlier versions gives way to the salted one at its first use.
            user.pass = OpenSSL::passwordDigest(bytes);
            // A failed save does not refuse the login: the account in memory already holds the
            // salted digest.
            if (!configuration->save()) LogLocator::get().log(code::kOther, "config.ini was not saved");
        }
        return &user;
    }
    return nullptr;
}

// Returns the client's verdict on whether the state was repaired. When the recovery itself fails,
// the exception thrown here leaves importAuthData too, because the handlers beside the one that
// called this do not catch it.
bool ZelvoModel::recoverImport(const zelvo::core::InvalidStateError& error) {
    try {
        return client->recoverState(error);
    } catch (const zelvo::core::Error& e) {
        LogLocator::get().log(code::kOther, e.what());
        throw FmException(kImportFailedCode, e.what());
    }
}

void ZelvoModel::importAuthData(const std::string& authPath, const std::string& identityPath,
                                const zelvo::identity::Auth& auth) {
    auto hold = deviceLock.tryAcquire();
    // Has no end condition: each pass returns, throws, or continues after a repair. That makes at
    // most kImportRestarts + 1 attempts, each starting again from the identity and sending the
    // authentication data anew.
    for (int restarts = 0;; ++restarts) {
        try {
            const std::unique_ptr<IdentityData> identity = auth.identityData();
            // Checked before the client is touched, so a document that yields no identity sends
            // nothing to the device in this pass.
            if (!identity)
                throw FmException(kIdentityFormatCode, W1250("Xml dokument nie je v správnom formáte").str());
            if (!client->isConnected()) client->open();
            client->setAuth(authPath, auth.password());
            authPause(kAuthSettle);
            client->setIdent(identityPath);
            client->setVatPayer(identity->isVatPayer());
            {
                // Reached only when all device steps have passed, so a failed import leaves the
                // previous header in the configuration.
                std::lock_guard lock(settingsMutex);
                configuration->identHeader = identityHeaderText(*identity);
            }
            return;
        } catch (const zelvo::core::InvalidStateError& e) {
            // A repaired state allows one more import; otherwise the failure must reach the operator, who
            // would else take the identity for written.
            if (restarts < kImportRestarts && recoverImport(e)) continue;
            // Reached when the restarts are used up, in which case no further recovery is tried,
            // or when recoverImport returned false.
            LogLocator::get().log(code::kOther, e.what());
            throw FmException(kImportFailedCode, e.what());
        } catch (const zelvo::core::Error& e) {
            LogLocator::get().log(code::kOther, e.what());
            throw FmException(kImportFailedCode, e.what());
        }
    }
}

// Depends on the order of getChduInfo's result: the version must stay at index 1.
std::string ZelvoModel::getChduVersion() { return getChduInfo()[1]; }

}  // namespace zelvo::model
