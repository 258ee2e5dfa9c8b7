#include "bridge/forms/ErrorUi.h"

#include <atomic>
#include <cstdint>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;
namespace code = zelvo::core::code;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

std::atomic<Boxes*> ownerBoxes{nullptr};
std::atomic<ErrorUiHost*> installedHost{nullptr};

std::int16_t narrow(int number) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(number)); }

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
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace zelvo::forms
