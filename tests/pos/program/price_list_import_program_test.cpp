// The price-list import of kv_desk_7100 end to end, as its own process on the offscreen platform
// beside the scripted bridge peer: the service form reached from the sales screen and the stock cards,
// a workbook and a Paradox stock table imported, a web page without a table and a file that is no table
// refused with their boxes, the price list left as it was.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "BridgePeer.h"
#include "platform/Cp1250Literal.h"
#include "platform/tables/Tables.h"
#include "tests/pos/ProcessFixture.h"
#include "tests/pos/import/ParadoxWriter.h"

namespace {

using namespace std::chrono_literals;

using test_support::waitUntil;

namespace px = pos::import::paradox;

class PriceListImportProgramTest : public pos_process::ProcessTest {
  protected:
    PriceListImportProgramTest() {
        ::mkdir(dir.file("shared").c_str(), 0755);
        ::mkdir(dir.file("cennik/zaloha").c_str(), 0755);
        for (const char* name : {"kv7100_sk.msg", "kv7100_sk.lng"}) copyProgramFile(name);
        ScratchDir::write(dir.file("cennik/pokladna.ini"),
                          "[CONFIG]\r\nKV_DESK=" + dir.file("shared/blocek.txt") +
                              "\r\nLAN_DC=5000\r\nLAN_INFO=5000\r\nLAN_REPEAT=20\r\n");
        ScratchDir::write(dir.file("lm7100_cfg.ini"),
                          "[CONFIG]\r\nopozdenie=0\r\npath_err=" + dir.file("fm_err.txt") + "\r\n");
        peer.publish(dir.file("bus"), "KV8200S");
        peer.start(10ms);
    }
    ~PriceListImportProgramTest() override { peer.stop(); }

    bool traced(const std::string& line) {
        return waitUntil([&] { return trace(1).find(line) != std::string::npos; }, 60s);
    }
    // Appends a script line; its number.
    int script(const std::string& line) {
        const std::string path = dir.file("script.txt");
        ScratchDir::write(path, ScratchDir::read(path) + line + "\n");
        return ++lines_;
    }
    void answer(const std::string& line) {
        const std::string path = dir.file("answers1.txt");
        ScratchDir::write(path, ScratchDir::read(path) + line + "\n");
    }
    bool done(int line) { return traced("script\t" + std::to_string(line) + "\tok"); }

    // Codes and prices of the price list, by code.
    std::vector<std::pair<std::string, double>> priceList() {
        platform::tables::Table table(dir.file("cennik/kv7100_sklad.db"));
        const auto rows = table.select({{"SELECT KOD, JC FROM kv7100_sklad ORDER BY KOD"}, {}, {}});
        std::vector<std::pair<std::string, double>> out;
        for (std::size_t i = 0; i < rows.size(); ++i)
            out.emplace_back(platform::tables::asText(rows.at(i, "KOD")),
                             platform::tables::asNumber(rows.at(i, "JC")));
        return out;
    }
    std::size_t backups() {
        std::size_t n = 0;
        if (DIR* d = ::opendir(dir.file("cennik/zaloha").c_str())) {
            while (const dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') ++n;
            ::closedir(d);
        }
        return n;
    }

    bridge_peer::Peer peer{dir.file("shared")};
    int lines_ = 0;
};

TEST_F(PriceListImportProgramTest, AWorkbookAndAParadoxTableComeInAndFilesWithoutATableAreRefused) {
    const std::string workbook = std::string(ZELVO_TESTS_ROOT) + "/pos/import/fixtures/cennik.xlsx";
    // A Paradox stock table of another till: its 18 fields, one code shared with the workbook.
    const std::vector<px::Field> fields = {
        {"KOD", px::kAlpha, 20},      {"KOD_IDX", px::kLong, 4},   {"NAZOV", px::kAlpha, 41},
        {"Nazov1", px::kAlpha, 41},   {"Nazov2", px::kAlpha, 41},  {"BARCODE", px::kAlpha, 20},
        {"MJ", px::kAlpha, 10},       {"MJ_IDX", px::kLong, 4},    {"POCET", px::kNumber, 8},
        {"JC", px::kNumber, 8},       {"JC_1", px::kNumber, 8},    {"JC_2", px::kNumber, 8},
        {"JC_NAKUP", px::kNumber, 8}, {"DPH_IDX", px::kLong, 4},   {"PREF", px::kLogical, 1},
        {"OBAL", px::kLogical, 1},    {"SKLAD_IDX", px::kLong, 4}, {"VER_DB", px::kLong, 4}};
    auto card = [](const char* code, const std::string& name, double price) {
        return std::vector<px::Value>{std::string(code),
                                      {},
                                      name,
                                      {},
                                      {},
                                      {},
                                      std::string("ks"),
                                      std::int64_t{0},
                                      1.0,
                                      price,
                                      {},
                                      {},
                                      {},
                                      std::int64_t{1},
                                      std::int64_t{0},
                                      std::int64_t{0},
                                      std::int64_t{0},
                                      std::int64_t{1}};
    };
    ScratchDir::write(
        dir.file("dodavka.db"),
        paradox_writer::write(fields, {card("C1", "Chlieb tmavy", 1.35), card("K9", W1250("Káva"), 4.2)},
                              {px::kLevel7, 2, 1, false}));
    ScratchDir::write(dir.file("dodavka.ini"), "[SKLAD]\r\nMJ_0=ks\r\n");
    ScratchDir::write(dir.file("stranka.html"), "<html><body><p>Cennik bude coskoro.</p></body></html>");
    std::string binary;
    for (int i = 0; i < 4000; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
    ScratchDir::write(dir.file("obrazok.db"), binary);

    ScratchDir::write(dir.file("script.txt"), "");
    startRun(KV_DESK_PATH, 1, "", {"ZELVO_UI_SCRIPT=" + dir.file("script.txt")});
    ASSERT_TRUE(traced("tray\t1\t0") && traced("text\tSLM7100\tL_dokl\t")) << trace(1);
    ASSERT_TRUE(done(script("click\tSLM7100\tpop_pokladna"))) << trace(1);
    ASSERT_TRUE(traced("window\tForm_predaj_medic\tnormal")) << trace(1);
    ASSERT_TRUE(done(script("key\tForm_predaj_medic\tForm_predaj_medic\tAlt+A"))) << trace(1);
    script("click\tForm_predaj_medic\tBitBtn_cennik");
    ASSERT_TRUE(traced("window\tForm_skladm\tnormal")) << trace(1);
    script("click\tForm_skladm\tBitBtn_servis");
    ASSERT_TRUE(traced("window\tForm_cennik_servis\tnormal")) << trace(1);
    ASSERT_TRUE(done(script("select\tForm_cennik_servis\tPageControl1\tImport/Export"))) << trace(1);

    // The workbook through the import dialog: five cards, the sixth row told by its number and code.
    answer("yes");
    answer(workbook);
    answer("yes");
    const int importing = script("click\tForm_cennik_servis\tBitBtn_nacitaj_ostatne");
    ASSERT_TRUE(traced("window\tSMIWizardDlg1\tnormal")) << trace(1);
    ASSERT_TRUE(done(script("click\tSMIWizardDlg1\tBitBtn_subor"))) << trace(1);
    script("click\tSMIWizardDlg1\tBitBtn_import");
    ASSERT_TRUE(done(importing)) << trace(1);
    EXPECT_NE(trace(1).find("Riadok 6, kód F6: 'drahé' nie je číslo"), std::string::npos) << trace(1);
    ASSERT_TRUE(traced("Cenník bol nahradený importovanými položkami.")) << trace(1);
    const std::vector<std::pair<std::string, double>> imported = {
        {"C1", 1.2}, {"M2", 0.89}, {"S4", 0.45}, {"V3", 0.6}, {"Z5", 2.5}};
    EXPECT_EQ(priceList(), imported);
    EXPECT_EQ(backups(), 0u);  // the price list was empty

    // The Paradox table merged: its shared code updated, the other appended, a backup taken.
    answer(dir.file("dodavka.db"));
    ASSERT_TRUE(done(script("click\tForm_cennik_servis\tBitBtn_nacitaj"))) << trace(1);
    EXPECT_NE(trace(1).find("Načítané položky cenníka: 2."), std::string::npos) << trace(1);
    std::vector<std::pair<std::string, double>> merged = {{"C1", 1.35}, {"K9", 4.2}, {"M2", 0.89},
                                                          {"S4", 0.45}, {"V3", 0.6}, {"Z5", 2.5}};
    EXPECT_EQ(priceList(), merged);
    EXPECT_EQ(backups(), 1u);

    // A page without a table in the dialog, and a file that is no table at the merge: each refused by
    // name and reason, the price list as it was and no further backup.
    answer("yes");
    answer(dir.file("stranka.html"));
    const int refusing = script("click\tForm_cennik_servis\tBitBtn_nacitaj_ostatne");
    ASSERT_TRUE(done(script("click\tSMIWizardDlg1\tBitBtn_subor"))) << trace(1);
    ASSERT_TRUE(traced("Súbor sa nedá načítať: stranka.html\\r\\nstránka HTML neobsahuje tabuľku"))
        << trace(1);
    script("read\tSMIWizardDlg1\tBitBtn_import");
    ASSERT_TRUE(traced("script\t" + std::to_string(lines_) + "\tok\t&Importuj\t0")) << trace(1);  // no source
    script("close\tSMIWizardDlg1");
    ASSERT_TRUE(done(refusing)) << trace(1);
    answer(dir.file("obrazok.db"));
    ASSERT_TRUE(done(script("click\tForm_cennik_servis\tBitBtn_nacitaj"))) << trace(1);
    EXPECT_NE(trace(1).find("Súbor sa nedá načítať: obrazok.db\\r\\nsúbor nie je tabuľka Paradox"),
              std::string::npos)
        << trace(1);
    EXPECT_EQ(priceList(), merged);
    EXPECT_EQ(backups(), 1u);
}

}  // namespace
