// Command actions: the text every device-client error carries, and calls that read current values.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/device/QorvAction.h"

namespace {

using zelvo::device::Action;
using zelvo::device::describeAction;
using zelvo::device::Secret;

// Checks how an Action joins a command name and its arguments into the text name(arg,arg), and how
// call() passes those arguments to the function it was given. The table cases build an action and
// only describe it, while the ActionCall tests mostly run it too and compare the text or the
// values received. Both use the atomics below, which outlive a single test. An action reads them
// again on each call instead of keeping the value they had when it was built.
std::atomic<std::int16_t> devNum{1};
std::atomic<std::int16_t> rowNum{40};

// The action is built inside describe, so it is made when the test body runs, after SetUp has
// reset the atomics, and not while the table is set up. That lets a case change devNum for itself.
struct TextCase {
    const char* name;
    std::function<std::string()> describe;
    const char* expected;
};

// GoogleTest finds this overload by argument type and prints the case name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ActionText : public ::testing::TestWithParam<TextCase> {
  protected:
    // NegativeKeepsSign leaves devNum at -1, so without this reset a later case in the same
    // process would print -1 where it expects 1.
    void SetUp() override {
        devNum = 1;
        rowNum = 40;
    }
};

TEST_P(ActionText, Describe) { EXPECT_EQ(GetParam().describe(), GetParam().expected); }

// The table cases describe their actions without calling them, so the value these return plays no
// part; only the parameter lists must fit the arguments.
std::function<int(int)> one = [](int) { return 0; };
std::function<int(int, int, int)> three = [](int, int, int) { return 0; };

INSTANTIATE_TEST_SUITE_P(
    Cases, ActionText,
    ::testing::Values(TextCase{"ParagonEnd",
                               [] {
                                   Action action("paragonEnd", three, devNum, rowNum, 0);
                                   return describeAction(action);
                               },
                               "paragonEnd(1,40,0)"},
                      TextCase{"OneArgumentNoComma",
                               [] {
                                   Action action("repeatParagon", one, devNum);
                                   return describeAction(action);
                               },
                               "repeatParagon(1)"},
                      TextCase{"CharIsWrittenAsCharacter",
                               [] {
                                   // The char must come out as the letter Z, not as its number 90,
                                   // while the int 4 next to it stays a number.
                                   std::function<int(int, char, int)> f = [](int, char, int) { return 0; };
                                   Action action("printReport", f, devNum, 'Z', 4);
                                   return describeAction(action);
                               },
                               "printReport(1,Z,4)"},
                      TextCase{"NegativeKeepsSign",
                               [] {
                                   devNum = -1;
                                   Action action("repeatParagon", one, devNum);
                                   return describeAction(action);
                               },
                               "repeatParagon(-1)"},
                      TextCase{"PasswordIsMasked",
                               [] {
                                   std::function<int(int, const char*, char)> f = [](int, const char*, char) {
                                       return 0;
                                   };
                                   const std::string pass = "Hulin382";
                                   bool flag = true;
                                   // The mask is five asterisks whatever the length of the text,
                                   // so it does not give the length away. The bool prints as 1
                                   // although the function takes a char: the text follows the
                                   // argument as passed, not the parameter type.
                                   Action action("setV48", f, devNum, Secret{pass.c_str()}, flag);
                                   return describeAction(action);
                               },
                               "setV48(1,*****,1)"},
                      TextCase{"DoublesInDefaultForm",
                               [] {
                                   std::function<int(int, double, double, double)> f =
                                       [](int, double, double, double) { return 0; };
                                   // Six significant digits are kept, as a stream does by default,
                                   // so 1234567.0 becomes 1.23457e+06.
                                   Action action("numbers", f, devNum, 12.5, 0.01, 1234567.0);
                                   return describeAction(action);
                               },
                               "numbers(1,12.5,0.01,1.23457e+06)"},
                      TextCase{"TextsAndEmptyText",
                               [] {
                                   std::function<int(int, const char*, const char*)> f =
                                       [](int, const char*, const char*) { return 0; };
                                   // An empty text still keeps its place, which gives two commas
                                   // in a row.
                                   const std::string code;
                                   Action action("opravaDokladu", f, devNum, code.c_str(), "Poukaz");
                                   return describeAction(action);
                               },
                               "opravaDokladu(1,,Poukaz)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActionCall, OutputBufferShowsWhatItHoldsWhenTheTextIsMade) {
    char buffer[8] = {};
    std::function<int(int, char*)> f = [](int, char* out) {
        out[0] = 'O';
        out[1] = 'K';
        return 0;
    };
    devNum = 1;
    // Adding 0 turns the array into a plain char pointer. The action holds that pointer and not a
    // copy of the text, so the zeroed buffer reads as empty before the call and as OK after it.
    Action action("read", f, devNum, buffer + 0);
    EXPECT_EQ(describeAction(action), "read(1,)");
    EXPECT_EQ(action.call(), 0);
    EXPECT_EQ(describeAction(action), "read(1,OK)");
}

// An address would make every log line of the same call differ, so that none is ever taken as a repeat.
TEST(ActionCall, PointerIsNamedWithoutItsAddress) {
    std::function<int(int, void*)> f = [](int, void*) { return 0; };
    int target = 0;
    void* handle = &target;
    Action action("getLastParagon", f, devNum, handle);
    EXPECT_EQ(describeAction(action), "getLastParagon(1,out)");
}

TEST(ActionCall, RepeatedCallReadsCurrentDeviceNumberButKeepsTextPointer) {
    std::vector<std::string> seen;
    std::function<int(int, const char*)> f = [&seen](int device, const char* text) {
        seen.push_back(std::to_string(device) + ":" + text);
        return 7;
    };
    std::string text = "abc";
    const char* kept = text.c_str();
    devNum = 1;
    // The action is handed only the pointer, so text has to outlive both calls. The device number
    // is read anew each time: 1 for the first call, 5 for the second.
    Action action("setEmail", f, devNum, kept);
    EXPECT_EQ(action.lastCode, 0);
    EXPECT_EQ(action.call(), 7);
    devNum = 5;
    EXPECT_EQ(action.call(), 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"1:abc", "5:abc"}));
    EXPECT_EQ(action.lastCode, 0);  // only the execute step sets it
}

TEST(ActionCall, ValuesAreConvertedToTheExportsTypes) {
    double gotRate = 0;
    double gotConstant = 0;
    std::function<int(int, const char*, char, double, double)> f = [&](int, const char*, char, double rate,
                                                                       double constant) {
        gotRate = rate;
        gotConstant = constant;
        return 0;
    };
    devNum = 1;
    std::uint16_t rate = 20;
    int constant = 3;
    char letter = 'A';
    const std::string pass = "x";
    // The uint16 20 and the int 3 reach the function as the doubles 20.0 and 3.0.
    Action action("setVat", f, devNum, Secret{pass.c_str()}, letter, rate, constant);
    action.call();
    EXPECT_EQ(gotRate, 20.0);
    EXPECT_EQ(gotConstant, 3.0);
    EXPECT_EQ(describeAction(action), "setVat(1,*****,A,20,3)");
}

TEST(ActionCall, MissingExportThrowsBadFunctionCall) {
    std::function<int(int)> none;
    // An action can be built around an empty function; only calling it throws.
    Action action("repeatParagon", none, devNum);
    EXPECT_THROW(action.call(), std::bad_function_call);
}

}  // namespace
