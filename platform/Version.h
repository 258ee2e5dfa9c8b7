// The suite's version, as every program's --version prints it.
#pragma once

namespace platform {

inline constexpr const char* kSuiteVersion = "1.2.2";

}  // namespace platform
