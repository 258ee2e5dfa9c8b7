// The import's messages in the shipped message file.
#include <gtest/gtest.h>

#include "pos/core/Tlang.h"
#include "tests/pos/PosFixture.h"

namespace {

TEST(ImportMessages, TheShippedFileHoldsEveryMessageTheImportShows) {
    pos::core::TSLM7100 main;
    main.app_dir = KV_DESK_PROGRAM_DIR;
    main.priority_setter = nullptr;
    main.read_language_ini();
    RecordingBoxes boxes;
    RecordingTarget target;
    pos::core::Tlang lang(main, boxes, target);
    ASSERT_EQ(lang.load_messages(), 1);
    for (int n : {91,  220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230,
                  231, 232, 233, 234, 235, 238, 239, 240, 241, 242, 245, 246}) {
        EXPECT_NE(main.msg_table[n], "[MSG_" + std::to_string(n) + "]") << n;
        EXPECT_FALSE(main.msg_table[n].empty()) << n;
    }
    // The file dialog's filter: pairs of description and patterns.
    EXPECT_NE(main.msg_table[221].find("|*.db;"), std::string::npos);
}

}  // namespace
