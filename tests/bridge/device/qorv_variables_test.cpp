// Variable reads: fields, typed conversions and their errors, records and the status flags' fallback.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/bridge/device/ClientTestSupport.h"

namespace {

using device_test::ClientTest;
using Strings = std::vector<std::string>;

// One row of the conversion table: a field's text, the reader to try it with, and either the value
// or the exact error text that must come out. When error is set, expected is not looked at, so
// those rows carry 0.
struct ConversionCase {
    const char* field;
    bool asInt;         // else read as a flag
    int expected;       // value when no error
    const char* error;  // nullptr: converts
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// ConversionCase. Without it a failing case would be listed as raw bytes instead of, say, int
// '12.50'.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << (c.asInt ? "int '" : "bool '") << c.field << "'";
}

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, Field) {
    const ConversionCase& c = GetParam();
    if (c.error) {
        try {
            if (c.asInt) {
                zelvo::device::fieldToInt(c.field);
            } else {
                zelvo::device::fieldToBool(c.field);
            }
            // Reached when the conversion returned normally. An exception of another type passes
            // the catch below, and GoogleTest reports that as a failure too.
            ADD_FAILURE() << "no error";
        } catch (const zelvo::device::GetVarWrapper::ConversionError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    } else if (c.asInt) {
        EXPECT_EQ(zelvo::device::fieldToInt(c.field), c.expected);
    } else {
        // Flags share the int column of the table: 1 means true and 0 means false.
        EXPECT_EQ(zelvo::device::fieldToBool(c.field), c.expected != 0);
    }
}

// Integers are read after leading blanks and one optional sign, up to the first character that is
// no digit: '12.50' gives 12. No digit there, or a value outside int, is an error, while
// lower-case 'null' counts as 0. For flags, '1' and '0' must be the whole field, so ' 1' and '01'
// fail, yet ' truex' and 'false1' pass by how they begin. The lowest int is written -2147483647 -
// 1 because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    ::testing::Values(ConversionCase{"null", true, 0, nullptr}, ConversionCase{"12.50", true, 12, nullptr},
                      ConversionCase{"007", true, 7, nullptr}, ConversionCase{" 42abc", true, 42, nullptr},
                      ConversionCase{"-7", true, -7, nullptr},
                      ConversionCase{"", true, 0, "Cannot convert '' to '$i'"},
                      ConversionCase{"abc", true, 0, "Cannot convert 'abc' to '$i'"},
                      ConversionCase{"NULL", true, 0, "Cannot convert 'NULL' to '$i'"},
                      ConversionCase{"99999999999", true, 0, "Cannot convert '99999999999' to '$i'"},
                      ConversionCase{"+5", true, 5, nullptr},
                      ConversionCase{"\t-2147483648", true, -2147483647 - 1, nullptr},
                      ConversionCase{"2147483648", true, 0, "Cannot convert '2147483648' to '$i'"},
                      ConversionCase{"+-1", true, 0, "Cannot convert '+-1' to '$i'"},
                      ConversionCase{"- 5", true, 0, "Cannot convert '- 5' to '$i'"},
                      ConversionCase{"1", false, 1, nullptr}, ConversionCase{"0", false, 0, nullptr},
                      ConversionCase{"true", false, 1, nullptr}, ConversionCase{"false", false, 0, nullptr},
                      ConversionCase{" truex", false, 1, nullptr}, ConversionCase{"false1", false, 0, nullptr},
                      ConversionCase{"tru", false, 0, "Cannot convert 'tru' to '$o'"},
                      ConversionCase{" 1", false, 0, "Cannot convert ' 1' to '$o'"},
                      ConversionCase{"TRUE", false, 0, "Cannot convert 'TRUE' to '$o'"},
                      ConversionCase{"null", false, 0, "Cannot convert 'null' to '$o'"},
                      ConversionCase{"2", false, 0, "Cannot convert '2' to '$o'"},
                      ConversionCase{"01", false, 0, "Cannot convert '01' to '$o'"},
                      ConversionCase{"", false, 0, "Cannot convert '' to '$o'"}));

class VariableTest : public ClientTest {};

TEST_F(VariableTest, FieldsKeepEmptyOnesAtBothEnds) {
    fake.setVariable("X1", "a;;b;");
    // Three separators make four fields: neither the empty one after a nor the one behind the last
    // separator is dropped.
    EXPECT_EQ(client->getVarWrapper().getVariable("X1"), (Strings{"a", "", "b", ""}));
    fake.setVariable("X2", "");
    // An empty answer still has one field, the empty one, so index 0 can be read without a
    // RangeError.
    EXPECT_EQ(client->getVarWrapper().getVariable("X2"), Strings{""});
    EXPECT_EQ(client->getVarWrapper().get<std::string>("X2", 0), "");
    // The result objects made for the three reads have been released again.
    EXPECT_EQ(fake.liveObjects(), 0u);
}

// A device answer with line breaks or other control characters in a field: the fields come without
// them, so that they cannot shift the lines of info.txt or forge a log line.
TEST_F(VariableTest, FieldsComeWithoutControlCharacters) {
    // The length is given because a zero byte stands before the last character; without it the
    // string would end there and lose the c.
    fake.setVariable("X1", std::string("O-1\r\n9999\r\n;\x1b[2Jok\x7f;a\tb\0c", 25));
    // Removing a character joins what stood on its two sides, so 1, CR, LF, 9999 reads as 19999.
    // The printable rest of an escape sequence, here [2J, stays.
    EXPECT_EQ(client->getVarWrapper().getVariable("X1"), (Strings{"O-19999", "[2Jok", "abc"}));
    EXPECT_EQ(client->getVarWrapper().get<std::string>("X1", 0), "O-19999");
}

// A single field is cut out of the answer without the whole list: it must read as the list's.
TEST_F(VariableTest, OneFieldReadsAsInTheWholeList) {
    for (const std::string& answer : {std::string("a;;b;"), std::string(";"), std::string("x"),
                                      std::string("F11;\r1\n;;\x1b;7\x7f", 13)}) {
        fake.setVariable("X1", answer);
        const Strings fields = client->getVarWrapper().getVariable("X1");
        // For 'a;;b;' this compares indexes 0 to 3, and index 4 must then throw, so both ways
        // agree on the number of fields as well as on their text.
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(client->getVarWrapper().get<std::string>("X1", static_cast<int>(i)), fields[i]) << i;
        EXPECT_THROW(client->getVarWrapper().get<std::string>("X1", static_cast<int>(fields.size())),
                     zelvo::device::RangeError);
    }
}

TEST_F(VariableTest, AnswerTextKeepsItsZeroBytes) {
    fake.setVariable("X1", std::string("a\0b", 3));
    // The undivided answer comes unfiltered, whereas the split fields lose their zero bytes.
    EXPECT_EQ(client->getVarWrapper().getVariableResultObj("X1"), std::string("a\0b", 3));
}

TEST_F(VariableTest, MissingFieldIsARangeError) {
    // Seven fields, so indexes 0 to 6 exist and 7 is the first past the end. A negative index must
    // be refused in the same way.
    fake.setVariable("F11", "F11;1;2;3;4;5;6");
    for (const auto& [index, text] :
         std::vector<std::pair<int, std::string>>{{7, "Function F11 did not return anything at index 7"},
                                                  {-1, "Function F11 did not return anything at index -1"}}) {
        try {
            client->getVarWrapper().get<std::string>("F11", index);
            ADD_FAILURE() << index;
        } catch (const zelvo::device::RangeError& e) {
            // One side is a std::string, so this compares the characters and not two pointers.
            EXPECT_EQ(e.what(), text);
        }
    }
}

TEST_F(VariableTest, EachTypedReadAsksTheDevice) {
    // The name is field 0, which puts 34 at index 5 and 115 at index 7. Their neighbours differ,
    // so a read at a wrong index shows.
    fake.setVariable("F11", "F11;1;2;3;4;34;6;115");
    EXPECT_EQ(client->getPpekState(), 34);
    EXPECT_EQ(client->getF11Field7(), "115");
    // Two calls for the same variable: the second read does not reuse the first one's answer.
    EXPECT_EQ(fake.takeCalls(),
              (Strings{"getVariableResultObject(1,F11,obj)", "getVariableResultObject(1,F11,obj)"}));
}

TEST_F(VariableTest, ReaderKeepsTheDeviceNumberItWasMadeWith) {
    fake.setVariable("B31", "B31;31122026");
    zelvo::device::GetVarWrapper reader = client->getVarWrapper();
    // The reader made above goes on asking device 1, while the client's next read builds on the
    // changed number and asks device 3.
    config->devNum = 3;
    EXPECT_EQ(reader.get<std::string>("B31", 1), "31122026");
    EXPECT_EQ(client->getB31Field1(), "31122026");
    EXPECT_EQ(fake.takeCalls(),
              (Strings{"getVariableResultObject(1,B31,obj)", "getVariableResultObject(3,B31,obj)"}));
}

TEST_F(VariableTest, RecordsTakeTheFieldsThereAre) {
    // Two fields follow the name; the members whose fields are absent must come out empty instead
    // of raising a RangeError.
    fake.setVariable("E31", "E31;SN1;12345678");
    const zelvo::device::FmInfo info = client->getFmInfo();
    EXPECT_EQ(info.chduSerialNumber, "SN1");
    EXPECT_EQ(info.ico, "12345678");
    EXPECT_EQ(info.dic, "");
    EXPECT_EQ(info.icDph, "");

    fake.setVariable("B41", "B41;u;null;okp;x;1;T7;extra");
    // The name in front and the surplus eighth field are left out. The text null is kept as it is,
    // unlike in an integer read, where it becomes 0.
    EXPECT_EQ(client->getB41Fields(), (std::array<std::string, 6>{"u", "null", "okp", "x", "1", "T7"}));
    fake.setVariable("B11", "B11;X");
    EXPECT_EQ(client->getChduInfo()[0], "X");
    EXPECT_EQ(client->getChduInfo()[10], "");
    fake.setVariable("E21", "E21;1;O-123-45678");
    EXPECT_EQ(client->getE21Field2(), "O-123-45678");
}

TEST_F(VariableTest, VatPayerIsTheNegationOfField3) {
    fake.setVariable("151", "151;a;b;1");
    EXPECT_FALSE(client->getVar151Flag());
    fake.setVariable("151", "151;a;b;0");
    EXPECT_TRUE(client->getVar151Flag());
}

TEST_F(VariableTest, StatusFlags) {
    fake.setVariable("F92", "F92;1;0;true;1;0;0");
    EXPECT_EQ(client->getStatusFlags(), (std::array<bool, 6>{true, false, true, true, false, false}));
    fake.setVariable("F92", "F92;1;1");  // missing flags read as false
    EXPECT_EQ(client->getStatusFlags(), (std::array<bool, 6>{true, true, false, false, false, false}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(VariableTest, StatusFlagsFallBackAndLogOnAnyError) {
    const std::array<bool, 6> fallback{true, true, true, false, true, true};
    // One unreadable flag discards the whole answer: the readable 1 values around x are not merged
    // into the fallback.
    fake.setVariable("F92", "F92;1;x;1;1;1;1");
    EXPECT_EQ(client->getStatusFlags(), fallback);
    // The device call itself fails this time, and the caller gets the same fallback without an
    // exception.
    fake.script("getVariableResultObject", {-10202});
    EXPECT_EQ(client->getStatusFlags(), fallback);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], (std::pair<int, std::string>{-999, "Cannot convert 'x' to '$o'"}));
    EXPECT_EQ(log.lines[1].first, -999);
    // Only the beginning is compared, since the logged request goes on after the variable's name.
    EXPECT_EQ(log.lines[1].second.rfind(
                  "KovlinkDLL invalid response code: -10202 on request: getVariableResultObj(1,F92,", 0),
              0u);
}

TEST_F(VariableTest, NoResultObjectIsAnError) {
    fake.table.createResultObject = []() -> void* { return nullptr; };
    EXPECT_THROW(client->getPpekState(), zelvo::core::Error);
    // The read gives up before the device is asked, as there is no object to take the answer.
    EXPECT_TRUE(fake.takeCalls().empty());
}

}  // namespace
