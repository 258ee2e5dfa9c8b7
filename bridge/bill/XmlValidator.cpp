/*
 * Checks a text value against a rule picked by name from a table of small predicates, which
 * validate looks up and runs.
 */
#include "bridge/bill/XmlValidator.h"

#include <stdexcept>

#include "bridge/core/Utils.h"

namespace zelvo::bill {

using zelvo::core::isAllDigits;

const std::unordered_map<std::string, XmlValidator::Check>& XmlValidator::validators() {
    // Built once, on the first call, and shared by reference afterwards.
    static const std::unordered_map<std::string, Check> table{
        {"String1To1024", [](const std::string& v) { return !v.empty() && v.size() <= 1024; }},
        {"String1To255", [](const std::string& v) { return !v.empty() && v.size() <= 255; }},
        {"CashRegisterCode",
         [](const std::string& v) { return isAllDigits(v) && (v.size() == 16 || v.size() == 17); }},
        {"CashRegisterType", [](const std::string& v) { return v == "STANDARD" || v == "PORTABLE"; }},
    };
    return table;
}

bool XmlValidator::validate(const std::string& name, const std::string& value) {
    const auto& table = validators();
    auto row = table.find(name);
    // An unknown rule name throws, so false always means that the value itself was refused.
    if (row == table.end()) throw std::runtime_error("Validator map does not contains " + name);
    return row->second(value);
}

}  // namespace zelvo::bill
