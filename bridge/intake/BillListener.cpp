/*
 * Rethrows a stored exception to learn its type, so one place can log either its own code or
 * kOther, whatever was thrown.
 */
#include "bridge/intake/BillListener.h"

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"

using zelvo::core::FmException;
using zelvo::core::LogLocator;
using zelvo::core::UiLocator;
namespace code = zelvo::core::code;

namespace zelvo::intake {

// The pointer must hold an exception, as rethrowing a null one is undefined.
void reportListenerError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FmException& e) {
        LogLocator::get().log(e.code(), e.what());
    } catch (const std::exception& e) {
        LogLocator::get().log(code::kOther, e.what());
    } catch (...) {
        LogLocator::get().log(code::kOther, "unknown error");
    }
    UiLocator::get().error(error);
}

}  // namespace zelvo::intake
