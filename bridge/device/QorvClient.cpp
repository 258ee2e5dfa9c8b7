#include "bridge/device/QorvClient.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "bridge/device/KovlinkTable.h"

using zelvo::core::BatError;
using zelvo::core::EKasaSpecificError;
using zelvo::core::InvalidResponseError;
using zelvo::core::InvalidStateError;
using zelvo::core::PPEKSpecificError;
using zelvo::core::TcpError;

namespace zelvo::device {

namespace {

bool isRead(const FunctionWrap& action) { return std::string_view(action.name) == "getVariableResultObj"; }

constexpr int kLinkClosed = KOVLINK_FAILED;
constexpr int kInvalidState = 52;
constexpr int kTcpFailure = KOVLINK_IO_FAILURE;
constexpr int kPpekError = 253;

}  // namespace

// Marks a recovery as under way until the attempt that follows it has ended, so that none of the
// commands it runs (nor the retry) starts the same recovery again.
class QorvClient::RecoveryMark {
  public:
    RecoveryMark(QorvClient& client, int code) : client_(client) {
        client_.runningRecoveries_.push_back(code);
    }
    ~RecoveryMark() { client_.runningRecoveries_.pop_back(); }
    RecoveryMark(const RecoveryMark&) = delete;
    RecoveryMark& operator=(const RecoveryMark&) = delete;

  private:
    QorvClient& client_;
};

namespace {

// Sets a flag for the length of a scope.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
    bool old_;
};

}  // namespace

QorvClient::QorvClient(QorvConfig& config, DeviceClock& clock) : config_(config), clock_(clock) {}

QorvClient::~QorvClient() {
    try {
        if (const auto& closeFM = kovlink().closeFM) closeFM();
    } catch (...) {
    }
    connected_ = false;
}

void QorvClient::open() {
    std::lock_guard guard(lock_);
    const std::string host = config_.host();
    Action action("openFM", kovlink().openFM, host.c_str());
    execute(action);
    connected_ = true;
}

void QorvClient::reconnect(const std::string& host, int timeoutMs) {
    std::lock_guard guard(lock_);
    kovlink().closeFM();
    connected_ = false;
    config_.connTimeout = timeoutMs;
    kovlink().setTcpTimeout(timeoutMs);
    config_.setHost(host);
    open();
}

bool QorvClient::recovering(int code) const {
    return std::find(runningRecoveries_.begin(), runningRecoveries_.end(), code) != runningRecoveries_.end();
}

void QorvClient::execute(FunctionWrap& action) {
    std::lock_guard guard(lock_);
    const int rc = action.call();
    if (rc == 0) return;
    const int prev = action.lastCode;
    action.lastCode = rc;
    const std::string text = describeAction(action);

    if (rc >= 144 && rc <= 181) throw EKasaSpecificError(text, rc);
    switch (rc) {
        case kLinkClosed: {
            if (prev == kLinkClosed || !config_.localhost || recovering(kLinkClosed)) {
                throw BatError("Can't open QORV PPEKK bat");
            }
            RecoveryMark mark(*this, kLinkClosed);
            startAndWait(action);
            return;
        }
        case kInvalidState: {
            // A state read that is refused cannot be answered by reading the state again.
            if (readingState_) throw InvalidResponseError(text, rc);
            if (prev == kInvalidState || recovering(kInvalidState))
                throw InvalidStateError(text, getPpekState());
            RecoveryMark mark(*this, kInvalidState);
            const int state = getPpekState();
            if (state == 0 || state == 1) throw InvalidStateError(text, getPpekState());
            if (!dropOpenDocument()) throw InvalidStateError(text, state);
            execute(action);
            return;
        }
        case kTcpFailure: {
            if (prev == kTcpFailure || recovering(kTcpFailure)) throw TcpError(text);
            RecoveryMark mark(*this, kTcpFailure);
            kovlink().closeFM();
            connected_ = false;
            open();
            // The PPEKK may have executed it: inside a document it would stand there twice.
            if (documentOpen_ && !isRead(action)) throw TcpError(text);
            execute(action);
            return;
        }
        case kPpekError:
            if (readingErrorCode_) throw InvalidResponseError(text, rc);
            throw PPEKSpecificError(text, getPpekErrorCode());
        default:
            throw InvalidResponseError(text, rc);
    }
}

void QorvClient::startAndWait(FunctionWrap& action) {
    startPpekk(clock_, startOptions);
    const auto deadline = clock_.now() + std::chrono::milliseconds(config_.startupDelay.load());
    for (;;) {
        // A failed open leaves the library without a session, so a probe alone would fail at once
        // with a link error: every try opens the link anew.
        const std::string host = config_.host();
        int rc = kovlink().openFM(host.c_str());
        if (rc == 0) rc = kovlink().clearDisplay(config_.devNum, 0, " ");
        if (rc != kLinkClosed) {
            execute(action);
            return;
        }
        if (clock_.now() > deadline) throw BatError("QORV PPEKK bat startup timed out");
        clock_.sleep(std::chrono::milliseconds(50));
    }
}

int QorvClient::getPpekState() {
    std::lock_guard guard(lock_);
    FlagScope reading(readingState_);
    return getVarWrapper().get<int>("F11", 5);
}

int QorvClient::getPpekErrorCode() {
    std::lock_guard guard(lock_);
    FlagScope reading(readingErrorCode_);
    return getVarWrapper().get<int>("B51", 1);
}

bool QorvClient::recoverState(const InvalidStateError& error) {
    if (error.state() == 0 || error.state() == 1) return false;
    std::lock_guard guard(lock_);
    return dropOpenDocument();
}

void QorvClient::setOpenDocumentResolver(std::function<bool()> resolver) {
    std::lock_guard guard(lock_);
    openDocumentResolver_ = std::move(resolver);
}

bool QorvClient::dropOpenDocument() {
    // The document may hold a sale the books have not resolved: only their gate may close it. What the
    // gate itself sends meets no second recovery of this kind.
    if (openDocumentResolver_) {
        if (resolvingOpenDocument_) return false;
        FlagScope resolving(resolvingOpenDocument_);
        return openDocumentResolver_();
    }
    destroyParagon();
    return true;
}

void QorvClient::destroyParagon() {
    Action action("destroyParagon", kovlink().destroyParagon, config_.devNum, config_.rowNum,
                  "Ukoncenie blocku");
    execute(action);
    documentOpen_ = false;
}

}  // namespace zelvo::device
