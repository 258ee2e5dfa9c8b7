// The device client's variable reads and the records built from them.
#include <exception>

#include "bridge/core/Codes.h"
#include "bridge/core/Locator.h"
#include "bridge/device/QorvClient.h"

using zelvo::core::Error;

using zelvo::core::LogLocator;
namespace code = zelvo::core::code;

namespace zelvo::device {

namespace {

// Element k is field k (from 1); missing fields leave empty texts.
template <std::size_t N>
std::array<std::string, N> record(const std::vector<std::string>& fields) {
    std::array<std::string, N> out;
    // Field 0 is skipped and surplus fields are dropped. With N = 5 and four fields (0 to 3),
    // out[0] to out[2] are filled and the last two stay empty; an empty answer fills nothing.
    for (std::size_t k = 1; k <= N && k < fields.size(); ++k) out[k - 1] = fields[k];
    return out;
}

}  // namespace

// The device number is loaded anew for each wrapper, so a read uses the number in force when it
// starts.
GetVarWrapper QorvClient::getVarWrapper() { return GetVarWrapper(config_.devNum.load(), this); }

std::array<std::string, 11> QorvClient::getChduInfo() {
    return record<11>(getVarWrapper().getVariable("B11"));
}

std::string QorvClient::getE21Field2() { return getVarWrapper().get<std::string>("E21", 2); }

std::string QorvClient::getF11Field7() { return getVarWrapper().get<std::string>("F11", 7); }

std::string QorvClient::getB31Field1() { return getVarWrapper().get<std::string>("B31", 1); }

// Inverted on purpose of the caller's view: the result is true when field 3 of the variable reads
// as false.
bool QorvClient::getVar151Flag() { return !getVarWrapper().get<bool>("151", 3); }

std::array<bool, 6> QorvClient::getStatusFlags() {
    // Returned after any failed read, which is logged and not thrown, so a caller cannot tell it
    // from a real answer. A short answer is no failure: with fields 0 to 3 present, the last three
    // flags are false.
    static constexpr std::array<bool, 6> fallback = {true, true, true, false, true, true};
    std::string failure;
    try {
        const std::vector<std::string> fields = getVarWrapper().getVariable("F92");
        std::array<bool, 6> flags{};  // a field the answer lacks reads as false
        for (std::size_t i = 1; i <= flags.size() && i < fields.size(); ++i)
            flags[i - 1] = fieldToBool(fields[i]);
        return flags;
    } catch (const Error& e) {
        failure = e.what();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown error reading F92";
    }
    // A log that throws must not keep the fallback from being returned.
    try {
        LogLocator::get().log(code::kOther, failure);
    } catch (...) {
    }
    return fallback;
}

FmInfo QorvClient::getFmInfo() {
    // record always yields five elements, so the indexes below hold even for a short answer.
    const auto texts = record<5>(getVarWrapper().getVariable("E31"));
    return FmInfo{texts[0], texts[1], texts[2], texts[3], texts[4]};
}

std::array<std::string, 6> QorvClient::getB41Fields() {
    return record<6>(getVarWrapper().getVariable("B41"));
}

}  // namespace zelvo::device
