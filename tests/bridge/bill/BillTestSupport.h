// Helpers shared by the bill parsing tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bridge/core/FmException.h"

namespace billtest {

inline const std::string ESC = "\x1B";
inline const std::string CRLF = "\r\n";

template <typename Fn>
void expectFm(Fn&& fn, int code, const std::string& text) {
    try {
        fn();
        ADD_FAILURE() << "no exception, expected " << code << " " << text;
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// Sets TZ for one test and puts the old value back.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            had_ = true;
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace billtest
