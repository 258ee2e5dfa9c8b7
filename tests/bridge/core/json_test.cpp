/*
 * Pins down the text the JSON writer produces for objects, arrays, strings, numbers and calendar
 * times. Most tests build a Json::Object through chained add calls and compare the result of
 * toString byte for byte, with one() as the short way to test a single value. One test prints to a
 * stream with a foreign locale, and the last hands the output to a real JSON reader through a
 * temporary file and a pipe.
 */
#include "bridge/core/Json.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/support/Calendar.h"

namespace Json = zelvo::core::Json;

namespace {

// The value keeps its own type on the way to add, so float, short, char and string each take their
// own path there. The result has the form {"v":...}.
template <typename V>
std::string one(const V& value) {
    return Json::toString(Json::Object().add("v", value));
}

TEST(JsonWriter, WorkedExample) {
    // Members go in as type, amount, count and so on, but come out sorted by name, so amount leads
    // and type closes the expected text. The inner list keeps its own order.
    Json::Object root;
    std::vector<Json::Object> list(2);
    list[0].add("n", 1u);
    list[1].add("n", 2u);
    root.add("type", std::string("VO"))
        .add("amount", 1234.5)
        .add("count", 3u)
        .add("tag", 'P')
        .add("level", static_cast<short>(20))
        .add("sum", 0.25f)
        .add("from", test_support::calendar(2024, 1, 31, 8, 5, 0))
        .add("note", "a/b")
        .add("inner", Json::Object().add("x", 1.0))
        .add("list", list);
    EXPECT_EQ(Json::toString(root),
              R"({"amount":1234.5,"count":3,"from":"2024-01-31T08:05:00","inner":{"x":1},"level":20,)"
              R"("list":[{"n":1},{"n":2}],"note":"a\/b","sum":0.25,"tag":"P","type":"VO"})");
}

TEST(JsonWriter, ContainersAndOrder) {
    EXPECT_EQ(Json::toString(Json::Object()), "{}");
    EXPECT_EQ(Json::toString(Json::Array<Json::Object>({})), "[]");
    EXPECT_EQ(one(1u), R"({"v":1})");
    // Names compare byte by byte: B (0x42) comes before a (0x61).
    EXPECT_EQ(Json::toString(Json::Object().add("b", 1u).add("a", 2u).add("B", 3u)),
              R"({"B":3,"a":2,"b":1})");
    // A name that is the beginning of another sorts first.
    EXPECT_EQ(Json::toString(Json::Object().add("ab", 1u).add("a", 2u)), R"({"a":2,"ab":1})");
    // Adding a name again replaces the earlier value, even one of a different type, so a name
    // appears once in the output.
    EXPECT_EQ(Json::toString(Json::Object().add("a", 1u).add("a", std::string("x"))), R"({"a":"x"})");
}

TEST(JsonWriter, AddedObjectIsASnapshot) {
    Json::Object inner;
    inner.add("x", 1u);
    Json::Object outer;
    outer.add("inner", inner);
    std::vector<Json::Object> list{inner};
    outer.add("list", list);
    // Both the object and the list were copied by add, so these later changes to the originals
    // must not show in outer.
    inner.add("y", 2u);
    list.push_back(inner);
    EXPECT_EQ(Json::toString(outer), R"({"inner":{"x":1},"list":[{"x":1}]})");
}

TEST(JsonWriter, StringEscapes) {
    // The value is a std::string rather than a char pointer so that the case with a zero byte
    // keeps its full five bytes.
    struct Case {
        std::string value;
        const char* json;
    } cases[] = {
        {"say \"hi\"", R"({"v":"say \"hi\""})"},
        {"C:\\dir/file", R"({"v":"C:\\dir\/file"})"},
        {"a\nb\r\tc", R"({"v":"a\u000Ab\u000D\u0009c"})"},
        {std::string("nul\0x", 5), R"({"v":"nul\u0000x"})"},
        {"\x1F\x7F", "{\"v\":\"\\u001F\x7F\"}"},
        {"\xE8\xFF\x80", "{\"v\":\"\xE8\xFF\x80\"}"},  // Windows-1250 bytes pass unchanged
        {"", R"({"v":""})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(c.value), c.json);
    }
    // A char is written as a text of one character and goes through the same escaping.
    EXPECT_EQ(one('"'), R"({"v":"\""})");
    EXPECT_EQ(one('\n'), R"({"v":"\u000A"})");
    // Names are escaped like values.
    EXPECT_EQ(Json::toString(Json::Object().add("a\"b", 1u)), R"({"a\"b":1})");
}

TEST(JsonWriter, NumbersKeepEveryDigit) {
    // Finite values get as few digits as will read back to the same double: 12345.67 stays short,
    // while 0.1 + 0.2 needs seventeen digits. The exponent form appears for 0.00001 and for
    // 1.5e17, but not yet for 0.0001 or 1e16. JSON has no infinity or NaN, so both become null.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {20.0, "20"},
        {12.5, "12.5"},
        {12345.67, "12345.67"},
        {123456.78, "123456.78"},
        {1234567, "1234567"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-3.75, "-3.75"},
        {-0.0, "-0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {99999999.99, "99999999.99"},
        {1e16, "10000000000000000"},
        {1.5e17, "1.5e+17"},
        {-1.25e-7, "-1.25e-07"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(c.value), std::string(R"({"v":)") + c.text + "}") << c.text;
    }
    // The digits are chosen for the float itself. Widened to double first, 0.1f would come out as
    // 0.10000000149011612.
    EXPECT_EQ(one(0.1f), R"({"v":0.1})");
    EXPECT_EQ(one(1234.56f), R"({"v":1234.56})");
    EXPECT_EQ(one(std::numeric_limits<unsigned int>::max()), R"({"v":4294967295})");
    EXPECT_EQ(one(std::numeric_limits<short>::min()), R"({"v":-32768})");
}

TEST(JsonWriter, CalendarTime) {
    EXPECT_EQ(one(test_support::calendar(2024, 3, 5, 14, 7, 9)), R"({"v":"2024-03-05T14:07:09"})");
    // Month, day and time are padded to two digits, but a year below 1000 is not padded to four.
    EXPECT_EQ(one(test_support::calendar(999, 12, 1, 0, 0, 0)), R"({"v":"999-12-01T00:00:00"})");
}

// A comma decimal point with grouping of thousands, as a regional locale would have it.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return ' '; }
    // The characters of a grouping text count as numbers, so this is the byte 3, not the digit.
    // With it a stream would print 1234567 as 1 234 567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(JsonWriter, FullStopWhateverTheStreamLocale) {
    std::ostringstream os;
    // The locale takes over the facet made by new and deletes it with its last user, so no delete
    // is needed here.
    os.imbue(std::locale(std::locale::classic(), new CommaPunct));
    os << Json::Object().add("a", 1234567.5).add("b", 1234567u).add("c", static_cast<short>(-12345));
    EXPECT_EQ(os.str(), R"({"a":1234567.5,"b":1234567,"c":-12345})");
    // Printing leaves its mark on the stream: afterwards it holds a locale with a full stop and no
    // grouping instead of the one set above.
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(os.getloc()).decimal_point(), '.');
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(os.getloc()).grouping(), "");
}

// Feeds the text to Python's JSON reader and returns what it prints (one repr per member, by name).
std::string readBackWithPython(const std::string& json) {
    // mkdtemp replaces the six X in place, so this must be a writable array, and dir points into
    // it.
    char pattern[] = "/tmp/json_test_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) return "mkdtemp failed";
    const std::string file = std::string(dir) + "/answer.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(file, std::ios::binary) << json;
    // The writer passes high bytes through, so the reader has to decode them as code page 1250
    // first. ascii() keeps the printed values free of non-ASCII characters, and 2>&1 brings error
    // messages back through the same pipe.
    const std::string command =
        "/usr/bin/python3 -c 'import json,sys; d=json.loads(sys.stdin.buffer.read().decode(\"cp1250\")); "
        "print(\";\".join(k+\"=\"+ascii(d[k]) for k in sorted(d)))' < " +
        file + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        // The exit status is known only after the pipe is closed; a value other than 0 means
        // Python did not get through, and its message is already in out.
        const int status = pclose(pipe);
        if (status != 0) out = "python failed: " + out;
    }
    std::filesystem::remove_all(dir);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(JsonWriter, RealReaderAcceptsTheOutput) {
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    std::vector<Json::Object> list(2);
    list[0].add("tag", static_cast<short>(-1)).add("value", 0.1f);
    list[1].add("tag", '"');
    const Json::Object root = Json::Object()
                                  .add("amount", 12345.67)
                                  .add("sum", 0.1 + 0.2)
                                  .add("small", 0.00001)
                                  .add("negzero", -0.0)
                                  .add("text", std::string("a\"b\\c/d\n\te\x01 \xE8"))
                                  .add("from", test_support::calendar(2024, 1, 31, 8, 5, 0))
                                  .add("list", list)
                                  .add("empty", Json::Object())
                                  .add("count", 4294967295u)
                                  .add("inf", std::numeric_limits<double>::infinity())
                                  .add("key\nwith/odd\"bytes", 'x');
    // Python reads -0 as an integer, hence negzero=0, and null as None. The byte 0xE8 is U+010D in
    // code page 1250. The name holding a line feed appears raw, because the command passes only
    // values through ascii().
    EXPECT_EQ(readBackWithPython(Json::toString(root)),
              "amount=12345.67;count=4294967295;empty={};from='2024-01-31T08:05:00';inf=None;"
              "key\nwith/odd\"bytes='x';list=[{'tag': -1, 'value': 0.1}, {'tag': '\"'}];negzero=0;"
              "small=1e-05;sum=0.30000000000000004;text='a\"b\\\\c/d\\n\\te\\x01 \\u010d'");
}

}  // namespace
