// A stock table of another price list merged into ours: the backup, append-and-update by KOD with the
// replaced rows kept, the units and groups of its companion file, and the errors.
#include "platform/Cp1250Literal.h"
#include "pos/core/ScreenSettings.h"
#include "pos/forms/ServiceSettingsPresenter.h"
#include "tests/pos/import/ImportFixture.h"
#include "tests/pos/import/ParadoxWriter.h"
#include "tests/pos/service/FakeService.h"

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;

namespace {

using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::BoxRequest;

// Merges another price list's stock table into ours through the same button and checks what
// happens to every file involved. Our table starts with the codes A, B and C and the source with
// B, D and C, so a plain merge updates two rows and appends one. The tests then vary the source,
// its companion ini file or the backup folder, call merge, and compare the stock, the kept rows in
// zaloha.db, the dated backup, the units file and the boxes. The last test runs the merge from the
// service form, with ScreenTargets holding the screen's values.
class MergeTest : public ImportTest {
  protected:
    MergeTest() {
        fillStock({{"A", "Jablko", 1, 10, 0}, {"B", "Hruska", 2, 20, 1}, {"C", "Slivka", 3, 30, 2}});
        writeTable(source(),
                   {{"B", "Hruska nova", 2.5, 5, 1}, {"D", "Marhula", 4, 40, 0}, {"C", "Slivka", 3.3, 0, 2}});
        ScratchDir::write(data("kv7100_sklad.ini"), "[MJ]\r\nMJ_1=ks\r\n");
        // The list query is open before each merge, so a test can tell whether the merge opened it
        // again or left it closed.
        dm.Query_sklad.open();
    }
    std::string source() const { return data("import/dodavka.db"); }
    // Puts the three starting rows back for another round. fillStock only inserts, so the merged
    // rows have to be deleted first.
    void fillStockAgain() {
        rawExec(data("kv7100_sklad.db"), "DELETE FROM data");
        fillStock({{"A", "Jablko", 1, 10, 0}, {"B", "Hruska", 2, 20, 1}, {"C", "Slivka", 3, 30, 2}});
    }
    // A stock table as the Paradox program kept it: its 18 fields, KOD_IDX and VER_DB left empty.
    static std::string paradoxStock(const std::vector<StockRow>& rows,
                                    std::uint8_t version = pos::import::paradox::kLevel7) {
        namespace px = pos::import::paradox;
        // The values below are matched to these fields by position, and each must hold the type
        // its field is encoded from. A record adds up to 235 bytes, so a 1 KB block holds four
        // rows and a 2 KB block eight.
        const std::vector<px::Field> fields = {
            {"KOD", px::kAlpha, 20},      {"KOD_IDX", px::kLong, 4},   {"NAZOV", px::kAlpha, 41},
            {"Nazov1", px::kAlpha, 41},   {"Nazov2", px::kAlpha, 41},  {"BARCODE", px::kAlpha, 20},
            {"MJ", px::kAlpha, 10},       {"MJ_IDX", px::kLong, 4},    {"POCET", px::kNumber, 8},
            {"JC", px::kNumber, 8},       {"JC_1", px::kNumber, 8},    {"JC_2", px::kNumber, 8},
            {"JC_NAKUP", px::kNumber, 8}, {"DPH_IDX", px::kLong, 4},   {"PREF", px::kLogical, 1},
            {"OBAL", px::kLogical, 1},    {"SKLAD_IDX", px::kLong, 4}, {"VER_DB", px::kLong, 4}};
        std::vector<std::vector<px::Value>> values;
        for (const auto& r : rows) {
            values.push_back({r.kod,
                              {},
                              r.nazov,
                              {},
                              {},
                              {},
                              std::string("ks"),
                              std::int64_t{0},
                              r.pocet,
                              r.jc,
                              {},
                              {},
                              {},
                              r.dph,
                              std::int64_t{0},
                              std::int64_t{0},
                              std::int64_t{0},
                              {}});
        }
        // 1 KB blocks at level 5, so that the rows take several.
        return paradox_writer::write(fields, values,
                                     {version, std::uint8_t(version == px::kLevel5 ? 1 : 2), 1, false});
    }
    std::string companion() const { return data("import/dodavka.ini"); }
    // The fake dialog uses up one queued path per click, so a test can call this again for a
    // second merge.
    void merge() {
        view.files.push_back(source());
        import.BitBtn_nacitajClick();
    }
    // The information boxes belong to no form, unlike the warning that refuses a file.
    static BoxRequest info(const std::string& text, const std::string& title) {
        return {text, title, BoxButtons::ok, BoxAnswer::ok, BoxIcon::information, true, BoxOwner::none};
    }
};

// The full course of a merge. B and C take the source's values, even a quantity of 0 over 30, D is
// appended, and A, which the source lacks, is left alone.
TEST_F(MergeTest, RowsOfAKnownCodeAreUpdatedTheOthersAppendedAndTheReplacedOnesKept) {
    ScratchDir::write(companion(), "[MJ]\r\nMJ_1=kg\r\nMJ_2=l\r\n");
    merge();
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"A", "Jablko", 1, 10, 0},
                                              {"B", "Hruska nova", 2.5, 5, 1},
                                              {"C", "Slivka", 3.3, 0, 2},
                                              {"D", "Marhula", 4, 40, 0}}));
    // zaloha.db holds only the rows that were overwritten, with their old values; the backup
    // checked next is a copy of the whole table.
    EXPECT_EQ(rowsOf(data("zaloha.db")),
              (std::vector<StockRow>{{"B", "Hruska", 2, 20, 1}, {"C", "Slivka", 3, 30, 2}}));
    // The table as it was before the merge.
    EXPECT_EQ(rowsOf(backup()),
              (std::vector<StockRow>{
                  {"A", "Jablko", 1, 10, 0}, {"B", "Hruska", 2, 20, 1}, {"C", "Slivka", 3, 30, 2}}));
    // The companion file replaces our units file as a whole: the old ks entry is gone, and the
    // hook for a replaced file has run once.
    EXPECT_EQ(ScratchDir::read(data("kv7100_sklad.ini")), "[MJ]\r\nMJ_1=kg\r\nMJ_2=l\r\n");
    EXPECT_EQ(iniReplaced, 1);
    // The text is message 227, the count 3 and message 228; the count takes in both updated and
    // appended rows.
    EXPECT_EQ(boxes.shown, (std::vector<BoxRequest>{info("M2273M228", "M227")}));
    EXPECT_TRUE(dm.Query_sklad.active());
    EXPECT_EQ(dm.Query_sklad.record_count(), 4u);
}

TEST_F(MergeTest, ASecondMergeReplacesTheKeptRows) {
    ScratchDir::write(companion(), "");
    merge();
    // The source now has only A, which the first merge did not touch, so zaloha.db must lose B and
    // C and hold A with its old name and price.
    rawExec(source(), "DELETE FROM data; INSERT INTO data (KOD, NAZOV, JC) VALUES ('A', 'Jablko 2', 7)");
    merge();
    EXPECT_EQ(rowsOf(data("zaloha.db")), (std::vector<StockRow>{{"A", "Jablko", 1, 10, 0}}));
}

// A missing companion file does not stop the merge. A box names the expected path first, the box
// with the count follows, and the hook for a replaced units file does not run.
TEST_F(MergeTest, WithoutItsIniFileTheRowsMergeAndUnitsStay) {
    merge();
    EXPECT_EQ(stock().size(), 4u);
    EXPECT_EQ(ScratchDir::read(data("kv7100_sklad.ini")), "[MJ]\r\nMJ_1=ks\r\n");
    EXPECT_EQ(iniReplaced, 0);
    EXPECT_EQ(boxes.shown, (std::vector<BoxRequest>{info("M224" + companion() + " \r\nM225", "M226"),
                                                    info("M2273M228", "M227")}));
}

TEST_F(MergeTest, ARowTheTableRefusesIsLeftOutAndNotCounted) {
    ScratchDir::write(companion(), "");
    rawExec(source(), "INSERT INTO data (KOD, NAZOV) VALUES ('E', 'Ok')");
    // A file of another tool, with a row whose name is missing.
    rawExec(source(),
            "CREATE TABLE t AS SELECT * FROM data; DROP TABLE data; CREATE TABLE data AS SELECT * FROM t; "
            "DROP TABLE t; INSERT INTO data (KOD) VALUES ('F')");
    merge();
    // A, B, C, D and E are in the table. The count is 4 because A was not in the source and F was
    // left out.
    EXPECT_EQ(stock().size(), 5u);
    EXPECT_EQ(boxes.shown.back(), info("M2274M228", "M227"));
}

// Rows naming a VAT level the till lacks stay out, as rows the table refuses do; the chosen file is
// read as it stands, journal and all left alone.
TEST_F(MergeTest, RowsOfAnUnknownVatLevelAreLeftOutAndTheFileIsOnlyRead) {
    ScratchDir::write(companion(), "");
    // The source now has five rows, of which B, D and C are merged and counted.
    writeTable(source(), {{"E", "Zla", 1, 1, 7}, {"F", "Zaporna", 1, 1, -1}});
    // A journal beside it, as a program that crashed in a write leaves one: a read-write open would
    // roll it back into the file.
    ScratchDir::write(source() + "-journal", "not ours");
    merge();
    const auto rows = stock();
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) EXPECT_TRUE(row.kod != "E" && row.kod != "F") << row.kod;
    EXPECT_EQ(boxes.shown.back(), info("M2273M228", "M227"));
    EXPECT_EQ(ScratchDir::read(source() + "-journal"), "not ours");
}

// An error once the merge is under way shows a box with message 229 followed by the reason,
// changes no stock row, and leaves the list query closed, whereas a refused file leaves it open.
TEST_F(MergeTest, ADatabaseErrorLeavesTheTableAndTheListQueryClosed) {
    const struct {
        const char* what;
        std::function<void()> fault;
        bool backupTaken;
    } cases[] = {
        {"no backup folder",
         [this] {
             ::rmdir(data("zaloha").c_str());
             ScratchDir::write(data("zaloha"), "a file in the folder's place");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault();
        boxes.shown.clear();
        merge();
        ASSERT_EQ(boxes.shown.size(), 1u);
        // Checks only that the text begins with M229 and that something follows, since the reason
        // itself comes from the failing call.
        EXPECT_EQ(boxes.shown[0].text.rfind("M229", 0), 0u) << boxes.shown[0].text;
        EXPECT_GT(boxes.shown[0].text.size(), 4u);
        EXPECT_EQ(boxes.shown[0].title, "M230");
        EXPECT_EQ(boxes.shown[0].icon, BoxIcon::warning);
        EXPECT_FALSE(dm.Query_sklad.active());
        EXPECT_EQ(stock().size(), 3u);
        struct stat st {};
        EXPECT_EQ(::stat(backup().c_str(), &st) == 0, c.backupTaken);
        ::unlink(backup().c_str());
        // The merge left the query closed, and a further case has to start with it open.
        dm.Query_sklad.open();
    }
}

// A file that is no stock table is refused by its name and reason before anything is touched: no backup,
// no merge, the list query open again.
TEST_F(MergeTest, AFileThatIsNoStockTableIsRefusedBeforeAnyBackup) {
    // The order of the cases matters: the first changes the source with SQL and needs the
    // fixture's table, while the other two overwrite the file with something SQL cannot open.
    const struct {
        const char* what;
        std::function<void()> fault;
        std::string reason;
    } cases[] = {
        {"a source without codes",
         [this] { rawExec(source(), "DROP TABLE data; CREATE TABLE data (NAZOV TEXT)"); },
         W1250("tabuľka nemá pole KOD")},
        {"a source that is no table", [this] { ScratchDir::write(source(), "not a table at all"); },
         W1250("súbor nie je tabuľka Paradox ani cenník tohto programu")},
        {"a table cut short",
         [this] {
             // One row at level 7 makes a 2048-byte header and a 2048-byte block. Cutting 10 bytes
             // removes only unused space after the row, and the table must still be refused,
             // because its last block is not complete.
             const std::string whole = paradoxStock({{"B", "Hruska", 1, 1, 0}});
             ScratchDir::write(source(), whole.substr(0, whole.size() - 10));
         },
         W1250("tabuľka Paradox je neúplná (súbor je skrátený)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault();
        boxes.shown.clear();
        merge();
        ASSERT_EQ(boxes.shown.size(), 1u);
        // The box gives the file's name without its folder, then the reason on a line of its own,
        // and belongs to the form.
        EXPECT_EQ(boxes.shown[0],
                  (BoxRequest{"M246 dodavka.db\r\n" + c.reason + "\r\n\r\nM242", "M220", BoxButtons::ok,
                              BoxAnswer::ok, BoxIcon::warning, true, BoxOwner::form}));
        EXPECT_TRUE(dm.Query_sklad.active());
        EXPECT_EQ(stock().size(), 3u);
        struct stat st {};
        // stat must fail, as no backup was made before the refusal.
        EXPECT_NE(::stat(backup().c_str(), &st), 0);
    }
}

// A stock table kept as a Paradox table (level 7 and level 5, over several data blocks) merges as one of
// this program's: shared codes updated, the rest appended, empty values left at the table's defaults,
// and its units and groups taken from its companion file.
TEST_F(MergeTest, AParadoxStockTableMergesWithItsCompanionFile) {
    for (const auto version : {pos::import::paradox::kLevel7, pos::import::paradox::kLevel5}) {
        SCOPED_TRACE(int(version));
        fillStockAgain();
        std::vector<StockRow> rows = {{"B", W1250("Hruška žltá").str(), 2.5, 5, 1},
                                      {"D", "Marhula", 4, 40, 0}};
        // Eight rows with B and D: two blocks at level 5, where four rows fit in each, and a
        // single block at level 7.
        for (int i = 0; i < 6; ++i) rows.push_back({"E" + std::to_string(i), "Broskyna", 1.5, 0, 2});
        ScratchDir::write(source(), paradoxStock(rows, version));
        ScratchDir::write(companion(), "[SKLAD]\r\nMJ_0=kg\r\n");
        iniReplaced = 0;
        boxes.shown.clear();
        merge();
        // In KOD order B sits between A and C, and D with the six E rows comes after them. B is
        // updated and seven rows are appended, which makes the 8 in the box.
        std::vector<StockRow> expected = {{"A", "Jablko", 1, 10, 0}, rows[0], {"C", "Slivka", 3, 30, 2}};
        expected.insert(expected.end(), rows.begin() + 1, rows.end());
        EXPECT_EQ(stock(), expected);
        EXPECT_EQ(boxes.shown, (std::vector<BoxRequest>{info("M2278M228", "M227")}));
        EXPECT_EQ(ScratchDir::read(data("kv7100_sklad.ini")), "[SKLAD]\r\nMJ_0=kg\r\n");
        EXPECT_EQ(iniReplaced, 1);
        // The file's empty KOD_IDX comes in empty, not as -2147483648; its texts as the file holds them.
        platform::tables::Table table(data("kv7100_sklad.db"));
        // Through Table the rows are addressed by the file's name without its extension, while
        // rawExec reaches them as data.
        const auto d = table.select({{"SELECT KOD_IDX, MJ FROM kv7100_sklad WHERE KOD = 'D'"}, {}, {}});
        EXPECT_TRUE(platform::tables::isNull(d.at(0, "KOD_IDX")));
        EXPECT_EQ(platform::tables::asText(d.at(0, "MJ")), "ks");
    }
}

}  // namespace

namespace {

// The sales screen's names as its read of kv7100_sklad.ini leaves them.
class ScreenTargets final : public pos::forms::ServiceTargets {
  public:
    // Keeps a reference to main, which must outlive this object; the fixture's member does.
    explicit ScreenTargets(const pos::core::TSLM7100& main) : main_(main) {}
    pos::core::ScreenSettings screen_values() override { return values; }
    void store_screen_values(const pos::core::ScreenSettings& stored) override { values = stored; }
    // The setters with empty bodies drop what the form sends, as the test looks only at the stored
    // values and at the form's own view.
    void set_unit_lists(const std::vector<std::string>&) override {}
    void set_group_lists(const std::vector<std::string>&, const std::vector<std::string>&) override {}
    void set_sales_status(int, const std::string&) override {}
    void requery_stock() override {}
    // Runs the program's real reading of the units file into values, so the form gets what the
    // merge wrote to disk and not something the test prepared.
    void read_stock_ini() override { pos::core::read_stock_ini(main_, values); }
    pos::core::ScreenSettings values;

  private:
    const pos::core::TSLM7100& main_;
};

// Follows the units from the merged file to the lists on the service form: the merge replaces
// kv7100_sklad.ini, the values are read from it again, and the form's lists are filled anew.
TEST_F(MergeTest, TheServiceFormShowsTheUnitsAndGroupsOfTheMergedFile) {
    ScreenTargets targets(main);
    targets.values.units[0] = "ks";
    FakeServiceSettingsView ui;
    pos::forms::ServiceSettingsPresenter form(main, targets, ui, boxes);
    // Links the form to the fixture's import, so that its own button runs the merge with the same
    // fake dialog and boxes.
    form.attach_import(import);
    form.FormShow();
    // The starting state, before any merge: the list shows only the unit set by hand above and
    // leaves out the empty ones.
    ASSERT_EQ(ui.items["CB_mj"], std::vector<std::string>{"ks"});
    ScratchDir::write(companion(), "[SKLAD]\r\nMJ_0=kg\r\nMJ_1=\r\nMJ_2=l\r\nSKUP_0=Ovocie\r\n");
    view.files.push_back(source());
    form.BitBtn_nacitajClick();
    // MJ_1 is empty in the file and gets no line, so l moves up to second place in the list.
    EXPECT_EQ(ui.items["CB_mj"], (std::vector<std::string>{"kg", "l"}));
    EXPECT_EQ(ui.items["CB_skladskupiny"], std::vector<std::string>{"Ovocie"});
    // Both lists have their first line selected after they are refilled.
    EXPECT_EQ(ui.itemIndex("CB_mj"), 0);
    EXPECT_EQ(ui.itemIndex("CB_skladskupiny"), 0);
    // The rows were merged as well, so the button on this form does the whole import and not just
    // the units.
    EXPECT_EQ(stock().size(), 4u);
}

}  // namespace
