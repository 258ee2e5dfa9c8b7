/*
 * Turns exceptions into translated texts and shows them in an error box through the UI dispatcher.
 * Setting an owner also installs the error reporter, which sends each exception through
 * exceptionText to show; once the dispatcher has stopped, the text goes to the log instead. The
 * owner is a plain shared pointer, so it has to outlive its use here.
 */
#include "bridge/ui/ErrorUi.h"

#include <atomic>
#include <cstdint>

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/Locator.h"
#include "bridge/core/QorvException.h"
#include "bridge/ui/QtServices.h"
#include "platform/qt/Guarded.h"

namespace zelvo::ui {

namespace {

std::atomic<Boxes*> ownerBoxes{nullptr};

// Keeps the low 16 bits and reads them as signed: 65535 becomes -1 and 40000 becomes -25536.
std::int16_t narrow(int number) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(number)); }

}  // namespace

void ErrorUi::setOwner(Boxes* owner) {
    ownerBoxes.store(owner);
    if (!owner) {
        platform::qt::setErrorReporter({});
        return;
    }
    // Captures no owner: showException reads the current one at each error.
    platform::qt::setErrorReporter([](std::exception_ptr error) {
        try {
            showException(error);
        } catch (...) {
            // Nothing to show: a foreign exception without an "ERR" -999 text.
            LogLocator::get().log(code::kOther, "unknown exception");
        }
    });
}

Boxes* ErrorUi::owner() { return ownerBoxes.load(); }

void ErrorUi::show(Boxes* owner, const std::string& text) {
    // The text is captured by reference, so it has to stay alive until the box is closed.
    auto showBox = [owner, &text] {
        if (owner) {
            owner->error(kTitle, text);
        } else {
            QtBoxes boxes;
            boxes.error(kTitle, text);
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
        // Rethrown so that the handlers choose the text group by type. The first match wins, so
        // std::exception has to come after the specific types; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const Qorv::EKasaSpecificError& e) {
        text = Lang::trError(narrow(e.code()), "ERR_QORV_EKS");
    } catch (const Qorv::PPEKSpecificError& e) {
        text = Lang::trError(narrow(e.ppekCode()), "ERR_QORV_FD");
    } catch (const Qorv::InvalidResponseError& e) {
        text = Lang::trError(narrow(e.code()), "ERR_QORV");
    } catch (const FmException& e) {
        text = Lang::trError(e.code(), "ERR");
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = Lang::trError(code::kOther, "ERR");
    }
    // With no translated text, a std::exception gives its own message and anything else is thrown
    // on to the caller.
    if (!text.empty()) return text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace zelvo::ui
