// A stock table of another price list merged into ours: the backup, append-and-update by KOD with the
// replaced rows kept, the units and groups of its companion file, and the errors.
#include "pos/core/ScreenSettings.h"
#include "pos/forms/ServiceSettingsPresenter.h"
#include "tests/pos/import/ImportFixture.h"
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

class MergeTest : public ImportTest {
  protected:
    MergeTest() {
        fillStock({{"A", "Jablko", 1, 10, 0}, {"B", "Hruska", 2, 20, 1}, {"C", "Slivka", 3, 30, 2}});
        writeTable(source(),
                   {{"B", "Hruska nova", 2.5, 5, 1}, {"D", "Marhula", 4, 40, 0}, {"C", "Slivka", 3.3, 0, 2}});
        ScratchDir::write(data("kv7100_sklad.ini"), "[MJ]\r\nMJ_1=ks\r\n");
        dm.Query_sklad.open();
    }
    std::string source() const { return data("import/dodavka.db"); }
    std::string companion() const { return data("import/dodavka.ini"); }
    void merge() {
        view.files.push_back(source());
        import.BitBtn_nacitajClick();
    }
    static BoxRequest info(const std::string& text, const std::string& title) {
        return {text, title, BoxButtons::ok, BoxAnswer::ok, BoxIcon::information, true, BoxOwner::none};
    }
};

TEST_F(MergeTest, RowsOfAKnownCodeAreUpdatedTheOthersAppendedAndTheReplacedOnesKept) {
    ScratchDir::write(companion(), "[MJ]\r\nMJ_1=kg\r\nMJ_2=l\r\n");
    merge();
    EXPECT_EQ(stock(), (std::vector<StockRow>{{"A", "Jablko", 1, 10, 0},
                                              {"B", "Hruska nova", 2.5, 5, 1},
                                              {"C", "Slivka", 3.3, 0, 2},
                                              {"D", "Marhula", 4, 40, 0}}));
    EXPECT_EQ(rowsOf(data("zaloha.db")),
              (std::vector<StockRow>{{"B", "Hruska", 2, 20, 1}, {"C", "Slivka", 3, 30, 2}}));
    // The table as it was before the merge.
    EXPECT_EQ(rowsOf(backup()),
              (std::vector<StockRow>{
                  {"A", "Jablko", 1, 10, 0}, {"B", "Hruska", 2, 20, 1}, {"C", "Slivka", 3, 30, 2}}));
    EXPECT_EQ(ScratchDir::read(data("kv7100_sklad.ini")), "[MJ]\r\nMJ_1=kg\r\nMJ_2=l\r\n");
    EXPECT_EQ(iniReplaced, 1);
    EXPECT_EQ(boxes.shown, (std::vector<BoxRequest>{info("M2273M228", "M227")}));
    EXPECT_TRUE(dm.Query_sklad.active());
    EXPECT_EQ(dm.Query_sklad.record_count(), 4u);
}

TEST_F(MergeTest, ASecondMergeReplacesTheKeptRows) {
    ScratchDir::write(companion(), "");
    merge();
    rawExec(source(), "DELETE FROM data; INSERT INTO data (KOD, NAZOV, JC) VALUES ('A', 'Jablko 2', 7)");
    merge();
    EXPECT_EQ(rowsOf(data("zaloha.db")), (std::vector<StockRow>{{"A", "Jablko", 1, 10, 0}}));
}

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
    EXPECT_EQ(stock().size(), 5u);
    EXPECT_EQ(boxes.shown.back(), info("M2274M228", "M227"));
}

// Rows naming a VAT level the till lacks stay out, as rows the table refuses do; the chosen file is
// read as it stands, journal and all left alone.
TEST_F(MergeTest, RowsOfAnUnknownVatLevelAreLeftOutAndTheFileIsOnlyRead) {
    ScratchDir::write(companion(), "");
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

TEST_F(MergeTest, ADatabaseErrorLeavesTheTableAndTheListQueryClosed) {
    const struct {
        const char* what;
        std::function<void()> fault;
        bool backupTaken;
    } cases[] = {
        {"a source without codes",
         [this] { rawExec(source(), "DROP TABLE data; CREATE TABLE data (NAZOV TEXT)"); }, true},
        {"a source that is no table", [this] { ScratchDir::write(source(), "not a table at all"); }, true},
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
        EXPECT_EQ(boxes.shown[0].text.rfind("M229", 0), 0u) << boxes.shown[0].text;
        EXPECT_GT(boxes.shown[0].text.size(), 4u);
        EXPECT_EQ(boxes.shown[0].title, "M230");
        EXPECT_EQ(boxes.shown[0].icon, BoxIcon::warning);
        EXPECT_FALSE(dm.Query_sklad.active());
        EXPECT_EQ(stock().size(), 3u);
        struct stat st {};
        EXPECT_EQ(::stat(backup().c_str(), &st) == 0, c.backupTaken);
        ::unlink(backup().c_str());
        dm.Query_sklad.open();
    }
}

}  // namespace

namespace {

// The sales screen's names as its read of kv7100_sklad.ini leaves them.
class ScreenTargets final : public pos::forms::ServiceTargets {
  public:
    explicit ScreenTargets(const pos::core::TSLM7100& main) : main_(main) {}
    pos::core::ScreenSettings screen_values() override { return values; }
    void store_screen_values(const pos::core::ScreenSettings& stored) override { values = stored; }
    void set_unit_lists(const std::vector<std::string>&) override {}
    void set_group_lists(const std::vector<std::string>&, const std::vector<std::string>&) override {}
    void set_sales_status(int, const std::string&) override {}
    void requery_stock() override {}
    void read_stock_ini() override { pos::core::read_stock_ini(main_, values); }
    pos::core::ScreenSettings values;

  private:
    const pos::core::TSLM7100& main_;
};

TEST_F(MergeTest, TheServiceFormShowsTheUnitsAndGroupsOfTheMergedFile) {
    ScreenTargets targets(main);
    targets.values.units[0] = "ks";
    FakeServiceSettingsView ui;
    pos::forms::ServiceSettingsPresenter form(main, targets, ui, boxes);
    form.attach_import(import);
    form.FormShow();
    ASSERT_EQ(ui.items["CB_mj"], std::vector<std::string>{"ks"});
    ScratchDir::write(companion(), "[SKLAD]\r\nMJ_0=kg\r\nMJ_1=\r\nMJ_2=l\r\nSKUP_0=Ovocie\r\n");
    view.files.push_back(source());
    form.BitBtn_nacitajClick();
    EXPECT_EQ(ui.items["CB_mj"], (std::vector<std::string>{"kg", "l"}));
    EXPECT_EQ(ui.items["CB_skladskupiny"], std::vector<std::string>{"Ovocie"});
    EXPECT_EQ(ui.itemIndex("CB_mj"), 0);
    EXPECT_EQ(ui.itemIndex("CB_skladskupiny"), 0);
    EXPECT_EQ(stock().size(), 4u);
}

}  // namespace
