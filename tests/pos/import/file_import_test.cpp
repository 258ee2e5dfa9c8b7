// The price-list button: the file dialog, the extension rule and the old version's records.
#include <cmath>
#include <limits>

#include "platform/Cp1250Literal.h"
#include "tests/pos/import/ImportFixture.h"

using pos::core::BoxIcon;

namespace {

using pos::core::BoxIcon;

// Drives the price-list button with files of the old version's fixed-size records and checks the
// stock table, the boxes and the focus afterwards. A test builds records with oldRecord, saves
// them with writeOld and passes the path to importFile, which queues it for the fake file dialog
// and presses the button. The fixture's message table gives M and the number for each message, so
// an expected M222 means that message 222 was shown. Rows and boxes pile up within a test, so
// loops clear what they count again.
class FileImportTest : public ImportTest {
  protected:
    std::string writeOld(const std::string& name, const std::string& bytes) {
        const std::string path = data("import/" + name);
        ScratchDir::write(path, bytes);
        return path;
    }
    void importFile(const std::string& path) {
        view.files.push_back(path);
        import.BitBtn_nacitajClick();
    }
};

// With no file queued the fake dialog returns nothing, as if the operator had cancelled, but it
// still records what it was offered.
TEST_F(FileImportTest, TheDialogProposesTheStockTableInTheImportFolder) {
    import.BitBtn_nacitajClick();  // cancelled
    ASSERT_EQ(view.choices.size(), 1u);
    EXPECT_EQ(view.choices[0].title, "M220");
    EXPECT_EQ(view.choices[0].filter, "M221");
    EXPECT_EQ(view.choices[0].folder, data("import"));
    EXPECT_EQ(view.choices[0].file_name, "kv7100_sklad.db");
    EXPECT_TRUE(boxes.shown.empty());
}

// The path comes back from the dialog although nothing is there: one warning box, and the focus
// goes back to the button.
TEST_F(FileImportTest, AMissingFileIsReportedAndImportsNothing) {
    importFile(data("import/gone.bin"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (pos::core::BoxRequest{"M222", "M223", pos::core::BoxButtons::ok, pos::core::BoxAnswer::ok,
                                     BoxIcon::warning, true, pos::core::BoxOwner::form}));
    EXPECT_EQ(view.focused, std::vector<std::string>{"BitBtn_nacitaj"});
    EXPECT_TRUE(stock().empty());
}

// Only the text after the last dot counts, so d.bin.txt is not taken, nor is bin, which has no dot
// at all.
TEST_F(FileImportTest, TheExtensionDecidesWithoutRegardToCase) {
    const std::string record = oldRecord("Chlieb", "C1", 1.5, 2, 1);
    const struct {
        const char* name;
        bool imported;
    } cases[] = {{"a.bin", true}, {"b.BiN", true}, {"c.txt", false}, {"bin", false}, {"d.bin.txt", false}};
    for (const auto& c : cases) {
        // Every case uses the code C1. Without this the second accepted file would find C1 taken,
        // and the row count would no longer tell whether the file was imported.
        rawExec(data("kv7100_sklad.db"), "DELETE FROM data");
        importFile(writeOld(c.name, record));
        EXPECT_EQ(stock().size(), c.imported ? 1u : 0u) << c.name;
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FileImportTest, RecordsAreReadFieldByFieldAndAShortLastRecordIsLeftOut) {
    // 200 bytes: two records and 24 bytes of a third.
    const std::string name = W1250("Mäkký syr ťažký").str();
    const std::string bytes = oldRecord(name, "S-17", 2.35, 1.5, 1) + oldRecord("Voda", "", 0.6, 12, 2) +
                              oldRecord("Zvysok", "Z", 9, 9, 0).substr(0, 24);
    ASSERT_EQ(bytes.size(), 200u);
    importFile(writeOld("old.bin", bytes));
    // The rows come back ordered by KOD, not in file order. Voda had no code and received I_0001,
    // which sorts before S-17; the name keeps its 1250 bytes.
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"I_0001", "Voda", 0.6, 12, 2}, {"S-17", name, 2.35, 1.5, 1}}));
    EXPECT_TRUE(boxes.shown.empty());
}

// A VAT level the till does not have would sell with another row's VAT: the record ends the import
// with its box, the records before it stay.
TEST_F(FileImportTest, AVatLevelOutsideTheTillsEndsTheImport) {
    // The good records get the codes D5, D9 and D1, so they do not clash although the table is not
    // emptied between rounds; that leaves the three rows counted at the end.
    for (std::int8_t vat : {3, 7, -1}) {
        SCOPED_TRACE(int(vat));
        boxes.shown.clear();
        importFile(writeOld("old.bin", oldRecord("Dobre", "D" + std::to_string(vat + 2), 1, 1, 0) +
                                           oldRecord("Zle", "Z", 1, 1, vat)));
        ASSERT_EQ(boxTexts(), std::vector<std::string>{"M91"});
        for (const auto& row : stock()) EXPECT_NE(row.kod, "Z");
    }
    EXPECT_EQ(stock().size(), 3u);
}

TEST_F(FileImportTest, ATextWithoutItsZeroByteStaysWithinItsField) {
    const std::string longName(40, 'N');
    // The name takes all 40 bytes and the code starts right after it, so a read up to the next
    // zero byte would run on into the code.
    std::string record = oldRecord(longName, "K123456789ABCDEF", 1, 1, 0);  // both fields full
    importFile(writeOld("full.bin", record));
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"K123456789ABCDEF", longName, 1, 1, 0}}));
}

// A takes I_0001, I_0002 is already in the table, so B moves on to I_0003 and C to I_0004.
TEST_F(FileImportTest, GeneratedCodesSkipThoseInTheTable) {
    fillStock({{"I_0002", "Stary", 1, 1, 0}});
    importFile(writeOld("codes.bin", oldRecord("A", "", 1, 1, 0) + oldRecord("B", "", 2, 1, 0) +
                                         oldRecord("C", "", 3, 1, 0)));
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"I_0001", "A", 1, 1, 0},
                                              {"I_0002", "Stary", 1, 1, 0},
                                              {"I_0003", "B", 2, 1, 0},
                                              {"I_0004", "C", 3, 1, 0}}));
}

// Unlike a merged stock table, an old file does not update a row with the same code: X7 stays as
// it was and the new record is added as I_0001.
TEST_F(FileImportTest, AnExistingCodeGivesTheRecordAGeneratedOne) {
    fillStock({{"X7", "Povodny", 5, 5, 2}});
    importFile(writeOld("dup.bin", oldRecord("Novy", "X7", 1, 2, 0)));
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"I_0001", "Novy", 1, 2, 0}, {"X7", "Povodny", 5, 5, 2}}));
}

TEST_F(FileImportTest, ANumberThatIsNotFiniteEndsTheImportWithItsBox) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        rawExec(data("kv7100_sklad.db"), "DELETE FROM data");
        boxes.shown.clear();
        // The second record has the bad price and the third a bad quantity. A single box and the
        // one row D1 show that the import stopped at the second.
        importFile(writeOld("nan.bin", oldRecord("Dobry", "D1", 1, 1, 0) + oldRecord("Zly", "Z1", bad, 1, 0) +
                                           oldRecord("Dalsi", "D2", 1, bad, 0)));
        EXPECT_EQ(stock(), (std::vector<StockRow>{{"D1", "Dobry", 1, 1, 0}})) << bad;
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0],
                  (pos::core::BoxRequest{"M91", "M217", pos::core::BoxButtons::ok, pos::core::BoxAnswer::ok,
                                         BoxIcon::warning, true, pos::core::BoxOwner::form}));
    }
    // The refused record must not leave the table in the middle of an insert or edit.
    EXPECT_EQ(dm.Table_sklad.state(), pos::data::DataSetState::browse);
}

// Calls the record import directly, without the button, so the box for a missing file does not
// appear.
TEST_F(FileImportTest, AFileThatCannotBeOpenedImportsNothingSilently) {
    import.import_old_version(data("import/none.bin"));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(stock().empty());
}

}  // namespace
