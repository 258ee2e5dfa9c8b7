/*
 * Checks how the document identifier is chosen and how the status record behind info.txt lives,
 * without the device simulator. writeResult stores a code in the record, writes the file and then
 * reports to the callback; getFullInfo(false) writes the stored record out again and returns it. A
 * failed write therefore loses the file and the callback but not the record.
 */
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "bridge/core/BusinessEntities.h"

using zelvo::core::FmException;

namespace {

using zelvo::core::FullInfo;
using zelvo::core::toInfoText;
using zelvo::model::pickDocumentUid;

class StatusTest : public model_test::ModelDirTest {};

// Null forms are exactly an empty text, null, 0 and X; x and Null are ordinary values. With field
// two null, a field five that is not null gives OFFLINE, otherwise NONE.
TEST(PickDocumentUid, FieldTwoUnlessNullThenFieldFiveDecides) {
    struct Case {
        const char* field2;
        const char* field5;
        const char* expected;
    };
    const Case cases[] = {
        {"O-1234-ABCD", "", "O-1234-ABCD"},
        {"null", "O-77", "OFFLINE"},
        {"0", "0", "NONE"},
        {"", "X", "NONE"},
        {"X", "null", "NONE"},
        {"", "1", "OFFLINE"},
        {"x", "", "x"},
        {"Null", "", "Null"},
    };
    for (const auto& c : cases) {
        // Fields count from 1, so field two is index 1 and field five index 4.
        std::array<std::string, 6> b41{"11111111111", c.field2, "okp", "", c.field5, "tx"};
        EXPECT_EQ(pickDocumentUid(b41), c.expected) << c.field2 << " / " << c.field5;
    }
}

TEST_F(StatusTest, UnforcedReadWritesTheDefaultRecordWithoutTheDevice) {
    auto model = makeModel();
    const FullInfo info = model->getFullInfo(false);
    EXPECT_EQ(info.code, 1);
    EXPECT_EQ(info.uid, "NONE");
    EXPECT_EQ(info.connected, 0);
    const std::string text = infoText();
    ASSERT_EQ(text.size(), 109u);
    EXPECT_EQ(text, toInfoText(info));
    // The first 37 characters: code, two NONE lines, eleven zeros, five zeros and the start of the
    // connected line.
    EXPECT_EQ(text.substr(0, 37), "1\r\nNONE\r\nNONE\r\n00000000000\r\n00000\r\n0.");
    EXPECT_EQ(text.back(), '\x03');
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(StatusTest, WrittenResultStaysUntilAForcedRead) {
    auto model = makeModel();
    model->writeResult(-500);
    EXPECT_EQ(shown, std::vector<std::int16_t>{-500});
    EXPECT_EQ(infoText().substr(0, 6), "-500\r\n");
    const FullInfo again = model->getFullInfo(false);
    EXPECT_EQ(again.code, -500);
    EXPECT_EQ(infoText().substr(0, 6), "-500\r\n");
    EXPECT_EQ(again.uniqueNumber, "00000000000");
}

TEST_F(StatusTest, InfoFileThatCannotBeWrittenFailsWithoutTheCallback) {
    auto model = makeModel();
    model->settings().pathsConfig.infoPath = file("nowhere");
    try {
        model->writeResult(-553);
        FAIL() << "info.txt written into a missing folder";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -1105);
    }
    // The callback comes after the write, so a failed write must leave it uncalled.
    EXPECT_TRUE(shown.empty());
    // The record is kept: once the folder is there, an unforced read writes it.
    model->settings().pathsConfig.infoPath = file("info");
    EXPECT_EQ(model->getFullInfo(false).code, -553);
    EXPECT_EQ(infoText().substr(0, 6), "-553\r\n");
}

}  // namespace
