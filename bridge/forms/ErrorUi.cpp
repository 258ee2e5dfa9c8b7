#include "bridge/forms/ErrorUi.h"

#include <atomic>
#include <cstdint>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

std::atomic<Boxes*> ownerBoxes{nullptr};
std::atomic<ErrorUiHost*> installedHost{nullptr};

std::int16_t narrow(int number) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(number)); }

// A bridge error's code that came from the device: the device client's codes and the PPEKK's numbers,
// or the link library's failures, passed through.
bool isDeviceCode(int code) { return (code >= 1 && code <= 255) || (code >= -10202 && code <= -10000); }

// A device's failure that has no text of its own: in Slovak named with its code, the technical message
// (English, as the link library and the PPEKK give it) under it; in any other language the message alone.
std::string deviceFailureText(int code, const std::string& message) {
    if (Lang::language() != "SK") return message;
    return W1250("Chyba zariadenia PPEKK, kód ").str() + std::to_string(code) + "\r\n" + message;
}

}  // namespace

void ErrorUi::setOwner(Boxes* owner) {
    ownerBoxes.store(owner);
    if (ErrorUiHost* host = installedHost.load()) host->routeHandlerErrors(owner != nullptr);
}

void ErrorUi::setHost(ErrorUiHost* host) {
    installedHost.store(host);
    if (host && owner()) host->routeHandlerErrors(true);
}

Boxes* ErrorUi::owner() { return ownerBoxes.load(); }

void ErrorUi::show(Boxes* owner, const std::string& text) {
    auto showBox = [owner, &text] {
        if (owner) {
            owner->error(kTitle, text);
        } else if (ErrorUiHost* host = installedHost.load()) {
            host->showUnowned(kTitle, text);
        } else {
            LogLocator::get().log(code::kOther, text);
        }
    };
    try {
        platform::uiDispatcher().invoke(showBox);
    } catch (const platform::DispatcherStopped&) {
        // The window is gone; the worker must not wait for a box that never comes.
        LogLocator::get().log(code::kOther, text);
    }
}

void ErrorUi::showException(std::exception_ptr error) {
    Boxes* const boxes = owner();
    const std::string text = exceptionText(error);
    show(boxes, text);
}

std::string ErrorUi::exceptionText(std::exception_ptr error) {
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const zelvo::core::EKasaSpecificError& e) {
        text = Lang::trError(narrow(e.code()), "ERR_QORV_EKS");
    } catch (const zelvo::core::PPEKSpecificError& e) {
        text = Lang::trError(narrow(e.ppekCode()), "ERR_QORV_FD");
    } catch (const zelvo::core::InvalidResponseError& e) {
        text = Lang::trError(narrow(e.code()), "ERR_QORV");
    } catch (const FmException& e) {
        text = Lang::trError(e.code(), "ERR");
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = Lang::trError(code::kOther, "ERR");
    }
    if (!text.empty()) return text;
    try {
        std::rethrow_exception(error);
    } catch (const zelvo::core::PPEKSpecificError& e) {
        return deviceFailureText(narrow(e.ppekCode()), e.what());
    } catch (const zelvo::core::InvalidResponseError& e) {
        return deviceFailureText(narrow(e.code()), e.what());
    } catch (const FmException& e) {
        return isDeviceCode(e.code()) ? deviceFailureText(e.code(), e.what()) : e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace zelvo::forms
