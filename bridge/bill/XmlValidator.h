// Named length and value checks of eKasa text fields.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace zelvo::bill {

class XmlValidator {
  public:
    using Check = std::function<bool(const std::string&)>;

    static const std::unordered_map<std::string, Check>& validators();
    // The check's answer; std::runtime_error for a name without a check. Lengths count bytes.
    static bool validate(const std::string& name, const std::string& value);
};

}  // namespace zelvo::bill
