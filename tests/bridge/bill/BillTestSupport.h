// Helpers shared by the bill parsing tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bridge/core/FmException.h"
#include "tests/support/ScopedTimeZone.h"

namespace billtest {

inline const std::string ESC = "\x1B";
inline const std::string CRLF = "\r\n";

template <typename Fn>
void expectFm(Fn&& fn, int code, const std::string& text) {
    try {
        fn();
        ADD_FAILURE() << "no exception, expected " << code << " " << text;
    } catch (const zelvo::core::FmException& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// Sets TZ for one test and puts the old value back.
using ZoneGuard = test_support::ScopedTimeZone;

inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace billtest
