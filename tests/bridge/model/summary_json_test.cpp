// The ESC ! R document: exact text of the writer's rules, money in cents, and the document read back by
// a real JSON parser; the answer against a real sales.db and the simulated PPEKK.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "ModelTestSupport.h"
#include "StoredSales.h"
#include "bridge/model/SummaryJson.h"
#include "tests/support/Calendar.h"

using zelvo::core::SaleSummary;
using zelvo::core::VatAmount;

namespace Json = zelvo::core::Json;

namespace {

using zelvo::model::salesSummaryAnswer;
using zelvo::model::summaryToJson;
using zelvo::model::ZelvoModel;
using Leaves = std::map<std::string, std::string>;

const std::string ESC = "\x1B";

// The text for a summary with nothing set: empty lists instead of missing keys, zeros without
// decimals, and day 00 in both dates because they were never filled. The keys stand in
// alphabetical order, which other expectations here rely on.
const std::string kEmptyDocument =
    R"({"activities":[],"dateFrom":"1900-01-00T00:00:00","dateTo":"1900-01-00T00:00:00","invoiceAmount":0,)"
    R"("negative":{"amount":0,"count":0,"items":[]},"recap":{"amount":0,"base":0,"tax":0},)"
    R"("specialRegulations":[],"tenders":[],"vats":[]})";

// Python's json module reads the document (Windows-1250 text) and prints every leaf as "path=repr",
// so a number that lost digits on the way shows as a different repr.
Leaves parseBack(const std::string& json) {
    // mkstemp puts the real name in place of the X characters within this string, so from here on
    // it is the path. The descriptor is not needed, as the file is written by name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-json-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        ADD_FAILURE() << "no temporary file";
        // An empty map makes the callers' at() throw, so the test cannot pass without a parsed
        // document.
        return {};
    }
    ::close(fd);
    model_test::writeFile(pattern, json);
    // The same code page is used for reading and printing, so a byte such as \xE1 comes back
    // unchanged. Strings are printed bare, other values through repr. Empty lists and objects have
    // no leaves and leave no trace in the map.
    const std::string script =
        "import json,sys\n"
        "sys.stdout.reconfigure(encoding='cp1250')\n"
        "def walk(p, v):\n"
        "    if isinstance(v, dict):\n"
        "        [walk(p + [k], x) for k, x in v.items()]\n"
        "    elif isinstance(v, list):\n"
        "        [walk(p + [str(i)], x) for i, x in enumerate(v)]\n"
        "    else:\n"
        "        print('.'.join(p) + '=' + (v if isinstance(v, str) else repr(v)))\n"
        "walk([], json.load(open(sys.argv[1], encoding='cp1250')))\n";
    const std::string scriptPath = pattern + ".py";
    model_test::writeFile(scriptPath, script);
    // Error output is joined to the normal output, so a Python traceback appears in the message
    // when the exit status is not 0.
    const std::string command = "/usr/bin/python3 " + scriptPath + " " + pattern + " 2>&1";
    Leaves leaves;
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        EXPECT_EQ(::pclose(pipe), 0) << output;
    }
    std::filesystem::remove(pattern);
    std::filesystem::remove(scriptPath);
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        // Split at the first equals sign, so a value may contain more of them.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) leaves[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return leaves;
}

// A summary with several entries in each group. VAT entries hold amount and tax, activities and
// negative entries count and amount. Rates, activities and regulations are entered out of order,
// because the document must list them sorted by key.
SaleSummary fullSummary() {
    SaleSummary s;
    s.dateFrom = test_support::calendar(2026, 12, 1, 8, 5, 0);
    s.dateTo = test_support::calendar(2026, 12, 13, 18, 30, 59);
    s.vats[0.0] = {250.50, 0};
    s.vats[20.0] = {12345.67, 2057.61};
    s.vats[10.0] = {1000000.01, 90909.09};
    s.invoiceAmount = 10000.10;
    s.tenders[1] = 1234567.89;
    s.tenders[3] = 0.1 + 0.2;  // a sum read from the database with residue below a cent
    s.activities['b'] = {3, 12345.67};
    s.activities['B'] = {1, 10000.10};
    s.negative["Vratka"] = {2, -1234567.89};
    // The slash tests the escaping, \xE1 a letter outside ASCII, and -0.01 the smallest amount.
    s.negative["Z/lava \xE1"] = {1, -0.01};
    s.specialRegulations["PDP"] = 100.25;
    s.specialRegulations["CK"] = 50.00;
    return s;
}

TEST(SummaryJson, EmptySummaryIsTheFixedDocument) {
    EXPECT_EQ(Json::toString(summaryToJson(SaleSummary{})), kEmptyDocument);
}

TEST(SummaryJson, FullSummaryTextAndParsedBack) {
    // The recap follows from the input. Base is 250.5 + 909090.92 + 10288.06 = 919629.48 and tax
    // 90909.09 + 2057.61 = 92966.7. The amount adds the rates' 1012596.18 and the invoices'
    // 10000.1 to 1022596.28, so it exceeds base plus tax by the invoices. VO is what the
    // regulations leave of the zero rate: 250.5 - 50 - 100.25 = 100.25, equal to PDP by the choice
    // of numbers. B comes before b by character code.
    const std::string json = Json::toString(summaryToJson(fullSummary()));
    EXPECT_EQ(
        json,
        R"({"activities":[{"amount":10000.1,"count":1,"tag":"B"},{"amount":12345.67,"count":3,"tag":"b"}],)"
        R"("dateFrom":"2026-12-01T08:05:00","dateTo":"2026-12-13T18:30:59","invoiceAmount":10000.1,)"
        R"("negative":{"amount":-1234567.9,"count":3,"items":[{"amount":-1234567.89,"count":2,"type":"Vratka"},)"
        R"({"amount":-0.01,"count":1,"type":"Z\/lava )"
        "\xE1"
        R"("}]},"recap":{"amount":1022596.28,"base":919629.48,"tax":92966.7},)"
        R"("specialRegulations":[{"amount":50,"type":"CK"},{"amount":100.25,"type":"PDP"},)"
        R"({"amount":100.25,"type":"VO"}],"tenders":[{"amount":1234567.89,"tag":1},{"amount":0.3,"tag":3}],)"
        R"("vats":[{"amount":250.5,"base":250.5,"level":0,"tax":0},)"
        R"({"amount":1000000.01,"base":909090.92,"level":10,"tax":90909.09},)"
        R"({"amount":12345.67,"base":10288.06,"level":20,"tax":2057.61}]})");

    // Positions follow the sorted order: vats.2 is the rate of 20, entered second. The parser also
    // undoes the escaped slash, so the type reads as it was entered.
    const Leaves leaves = parseBack(json);
    EXPECT_EQ(leaves.at("vats.2.amount"), "12345.67");
    EXPECT_EQ(leaves.at("vats.1.amount"), "1000000.01");
    EXPECT_EQ(leaves.at("vats.1.base"), "909090.92");
    EXPECT_EQ(leaves.at("tenders.0.amount"), "1234567.89");
    EXPECT_EQ(leaves.at("tenders.1.amount"), "0.3");
    EXPECT_EQ(leaves.at("invoiceAmount"), "10000.1");
    EXPECT_EQ(leaves.at("negative.items.0.amount"), "-1234567.89");
    EXPECT_EQ(leaves.at("negative.items.1.type"), "Z/lava \xE1");
    EXPECT_EQ(leaves.at("activities.1.tag"), "b");
    EXPECT_EQ(leaves.at("activities.1.count"), "3");
    EXPECT_EQ(leaves.at("dateTo"), "2026-12-13T18:30:59");
    EXPECT_EQ(leaves.at("recap.amount"), "1022596.28");
}

// The sum -1234567.89 - 0.02 = -1234567.91 needs nine digits; single precision, whose steps at
// this size are 0.125, would lose the cents.
TEST(SummaryJson, NegativeTotalKeepsItsCents) {
    SaleSummary s;
    s.negative["A"] = {1, -1234567.89};
    s.negative["B"] = {4294967295u, -0.02};
    const Leaves leaves = parseBack(Json::toString(summaryToJson(s)));
    EXPECT_EQ(leaves.at("negative.amount"), "-1234567.91");
    EXPECT_EQ(leaves.at("negative.count"), "0");  // the count wraps as an unsigned 32-bit sum
}

// The remainder is rounded to cents before it is judged. 0.3 - 0.1 - 0.2 leaves a tiny binary
// residue, which counts as zero and gives no VO entry; 10.01 - 10 gives 0.01; 5 - 7.5 gives -2.5,
// as a negative remainder is listed too. Unless both regulations and a zero rate are present the
// list is empty, and the regulations themselves are left out with it.
TEST(SummaryJson, RemainderOfTheZeroRateInWholeCents) {
    struct Case {
        const char* name;
        std::map<double, VatAmount> vats;
        std::map<std::string, double> regulations;
        std::string expected;
    };
    const Case cases[] = {
        {"regulations add up, binary residue left",
         {{0.0, {0.3, 0}}},
         {{"A", 0.1}, {"B", 0.2}},
         R"([{"amount":0.1,"type":"A"},{"amount":0.2,"type":"B"}])"},
        {"one cent left",
         {{0.0, {10.01, 0}}},
         {{"A", 10.0}},
         R"([{"amount":10,"type":"A"},{"amount":0.01,"type":"VO"}])"},
        {"negative remainder",
         {{0.0, {5.0, 0}}},
         {{"A", 7.5}},
         R"([{"amount":7.5,"type":"A"},{"amount":-2.5,"type":"VO"}])"},
        {"zero rate without regulations", {{0.0, {5.0, 0}}}, {}, "[]"},
        {"regulations without a zero rate", {{20.0, {12.0, 2.0}}}, {{"A", 7.5}}, "[]"},
    };
    for (const Case& c : cases) {
        SaleSummary s;
        s.vats = c.vats;
        s.specialRegulations = c.regulations;
        const std::string json = Json::toString(summaryToJson(s));
        const std::string key = "\"specialRegulations\":";
        // Cuts out the list from behind its key up to and including the closing bracket. This
        // works because tenders is the key that follows in the sorted document.
        const std::size_t at = json.find(key) + key.size();
        EXPECT_EQ(json.substr(at, json.find("],\"tenders\"") + 1 - at), c.expected) << c.name;
    }
}

// ---- the answer of the model ----

class SummaryAnswerTest : public model_test::ModelSimTest {
  protected:
    // The model is built last, when the settings and the simulator's answers are in place. The
    // entry after the name in E31 is the serial number that a later test varies.
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.testMode = false;
        sim.variable("E31", "E31;CHDU-9;12345678;2020202020;88812345678901;SK2020202020");
        sim.variable("151", "151;0;0;0");
        model = makeModel();
    }
    // The model goes first, while the simulator and folders of the base fixture still exist.
    void TearDown() override {
        model.reset();
        ModelSimTest::TearDown();
    }
    std::unique_ptr<ZelvoModel> model;
};

// Without a database the answer is an empty string, which differs from the document with empty
// lists that an open database without sales gives.
TEST_F(SummaryAnswerTest, NoSalesDatabaseGivesTheEmptyAnswer) {
    ASSERT_FALSE(model->hasSalesDatabase());
    EXPECT_EQ(salesSummaryAnswer(*model), "");
}

TEST_F(SummaryAnswerTest, NullSerialGivesTheEmptyAnswer) {
    // With the database open, the serial alone can be the reason for the empty answer.
    model->openSalesDatabase();
    for (const char* serial : {"", "null", "0", "X"}) {
        sim.variable("E31",
                     std::string("E31;") + serial + ";12345678;2020202020;88812345678901;SK2020202020");
        EXPECT_EQ(salesSummaryAnswer(*model), "") << serial;
    }
}

TEST_F(SummaryAnswerTest, StoredSalesComeBackIntact) {
    model->openSalesDatabase();
    // Asked before anything is stored, so the amounts below come from the two bills alone.
    EXPECT_EQ(salesSummaryAnswer(*model), kEmptyDocument);

    model_test::storeRegistered(*model, model_test::saleBill("Chlieb", "1NNN", "12345.67"), "U-1");
    model_test::storeRegistered(
        *model,
        ESC + "b^DMlieko^k" + ESC + "2NNN 2.50\r\n" + ESC + "k 2.50\r\n" + ESC + "P3 2.50\r\n" + ESC + "e",
        "U-2");
    // Both bills fall under activity b: 12345.67 + 2.50 = 12348.17 with a count of 2. Their
    // payments stay apart as two tenders, because the second bill names its own with P3. The first
    // bill is at the rate of 20, and its tax is 12345.67 * 20 / 120 = 2057.61; it stands at vats.1
    // because the second bill's rate sorts before it.
    const Leaves leaves = parseBack(salesSummaryAnswer(*model));
    EXPECT_EQ(leaves.at("activities.0.tag"), "b");
    EXPECT_EQ(leaves.at("activities.0.count"), "2");
    EXPECT_EQ(leaves.at("activities.0.amount"), "12348.17");
    EXPECT_EQ(leaves.at("tenders.0.amount"), "12345.67");
    EXPECT_EQ(leaves.at("tenders.1.amount"), "2.5");
    EXPECT_EQ(leaves.at("vats.1.level"), "20");
    EXPECT_EQ(leaves.at("vats.1.amount"), "12345.67");
    EXPECT_EQ(leaves.at("vats.1.tax"), "2057.61");
    EXPECT_EQ(leaves.at("recap.amount"), "12348.17");

    // Reading the running summary closes nothing.
    EXPECT_EQ(parseBack(salesSummaryAnswer(*model)).at("activities.0.count"), "2");
}

}  // namespace
