/*
 * Checks how the program's settings are read from its ini files, defaulted, cut to length and
 * written back, with each folder test working on files of its own scratch folder. A test writes
 * the files first and then calls load_ini, which fills the settings, the manager values, the users
 * and the paths of the shared main object in one go. Screen and stock values come from separate
 * readers that take the loaded object, because the stock file is found through its data folder.
 * Requests for a process priority are recorded in a list, so a test can see what was asked for.
 */
#include <gtest/gtest.h>

#include "platform/Cp1250Literal.h"
#include "pos/core/PosPaths.h"
#include "pos/core/ScreenSettings.h"
#include "tests/pos/PosFixture.h"
#include "tests/support/Unprivileged.h"

using pos::core::apply_star_rule;
using pos::core::folder_part;
using pos::core::kDefaultServiceName;
using pos::core::kTenderCount;
using pos::core::kUserCount;
using pos::core::read_screen_settings;
using pos::core::read_stock_ini;
using pos::core::save_layout;
using pos::core::ScreenLayout;
using pos::core::ScreenSettings;
using pos::core::set_priority_class;
using pos::core::stock_ini_path;
using pos::core::TSLM7100;
using pos::core::write_settings;

using namespace pos;

namespace {

// With no file present each value has to come from the loader itself. Paths are built from the
// program folder, and the data folder ends with a separator because file names are appended to it
// directly.
TEST_F(PosFolder, NoSettingsFilesGiveTheDefaults) {
    main.load_ini();
    const std::string app = dir.path();
    const auto& s = main.settings;
    EXPECT_EQ(s.kv_desk_path, app + "/blocek.txt");
    EXPECT_EQ(s.rxw, "KV8200S");
    EXPECT_EQ(s.ppekk, "PPEKKQORV");
    EXPECT_EQ(s.data_dir, app + "/cennik/");
    EXPECT_EQ(s.show_payment, 1);
    EXPECT_EQ(s.lan, 1);
    EXPECT_EQ(s.lan_info, 8000);
    EXPECT_EQ(s.lan_dc, 8000);
    EXPECT_EQ(s.lan_repeat, 400);
    EXPECT_EQ(s.workstation, pos::core::host_name());  // two tills set up alike still differ
    EXPECT_FALSE(s.workstation.empty());
    // Five tenders have default names; the other five stay empty.
    const std::string tenders[] = {W1250("Hotovosť:"),
                                   W1250("Platobná karta:"),
                                   W1250("Stravné lístky:"),
                                   W1250("Šeky:"),
                                   W1250("Slovenská koruna:"),
                                   "",
                                   "",
                                   "",
                                   "",
                                   ""};
    for (int i = 0; i < kTenderCount; ++i) EXPECT_EQ(s.tender_names[i], tenders[i]) << i;
    for (const auto& name : s.cashier_names) EXPECT_EQ(name, "");

    EXPECT_EQ(main.ini_path, app + "/lm7100_cfg.ini");
    EXPECT_EQ(main.path_in, app + "/blocek.txt");
    EXPECT_EQ(main.path_out, app + "/zurnal.txt");
    EXPECT_EQ(main.path_info, app);
    EXPECT_EQ(main.path_err, app + "/fm_err.txt");
    EXPECT_EQ(main.path_debug, app + "/debug.txt");
    const auto& m = main.manager;
    EXPECT_EQ(m.err_file, 1);
    EXPECT_EQ(m.prava, 1);
    EXPECT_EQ(m.opozdenie, 2000);
    EXPECT_EQ(m.delay_file, 300);
    EXPECT_EQ(m.bde, 1);
    EXPECT_EQ(m.displej, 1);
    EXPECT_EQ(m.delete_leftover, 0);
    EXPECT_EQ(m.folder, 0);
    EXPECT_FLOAT_EQ(m.auto_vklad, 0);
    EXPECT_EQ(main.port, -1);
    EXPECT_EQ(main.end_on_close, 1);
    EXPECT_EQ(priorities, std::vector<std::int32_t>{32});
    // Users are numbered from 0 in their default names, and each right starts granted.
    for (int u = 0; u < kUserCount; ++u) {
        EXPECT_EQ(main.users[u].name, "user" + std::to_string(u));
        for (auto right : main.users[u].rights) EXPECT_EQ(right, 1);
    }
}

// Covers values the loader takes from the files next to values it overrides whatever the files
// say: LAN=0 still gives lan 1, port=3 still gives -1, and spravy ends at 0 although two sections
// set it to 1.
TEST_F(PosFolder, LoaderForcesLinkModeAndReadsTheFiles) {
    writePokladna(
        "[CONFIG]\r\nLAN=0\r\nDEMO=1\r\nPOKL_START=1\r\nLAN_INFO=5000\r\nLAN_PATH=/data/shop/"
        "\r\nRXW=KV8200T\r\nSTANICA=Pokladna 2\r\n"
        "[PLATBA]\r\nSHOW=0\r\nplat_10=Iné\r\nPLAT_2=Karta\r\n[POKLADNIK]\r\nPOKL_3=Jana\r\n");
    // Each section shows a rule of its own: a number that cannot be parsed falls back to its
    // default, an amount may use a decimal comma, and a user section changes only the rights it
    // names.
    writeManager(
        "[CONFIG]\r\nport=3\r\nspravy=1\r\ndelete=1\r\nfolder=1\r\nprava=0\r\napl_priority=128\r\n"
        "EKASASOCKET=1\r\nopozdenie=abc\r\npath_err=/var/err.txt\r\n"
        "[SPRAVY]\r\nspravy=1\r\n[POKL]\r\nauto_vklad=12,5\r\n"
        "[USER1]\r\nNAME=Peter\r\nPWD=secret\r\nCOPY=0\r\n");
    // Set beforehand so that the 0 expected below proves the load resets it.
    main.spravy = 1;
    main.load_ini();
    const auto& s = main.settings;
    EXPECT_EQ(s.lan, 1);
    EXPECT_EQ(s.demo, 1);
    EXPECT_EQ(s.pokl_start, 1);
    EXPECT_EQ(s.lan_info, 5000);
    EXPECT_EQ(s.data_dir, "/data/shop/");
    EXPECT_EQ(s.rxw, "KV8200T");
    EXPECT_EQ(s.workstation, "Pokladna 2");
    EXPECT_EQ(s.show_payment, 0);
    EXPECT_EQ(s.tender_names[9], "Iné");  // plat_10 and PLAT_10 are one key
    EXPECT_EQ(s.tender_names[1], "Karta");
    EXPECT_EQ(s.cashier_names[2], "Jana");
    EXPECT_EQ(main.port, -1);
    EXPECT_EQ(main.spravy, 0);
    EXPECT_EQ(main.manager.delete_leftover, 1);
    EXPECT_EQ(main.manager.folder, 1);
    EXPECT_EQ(main.manager.prava, 0);
    EXPECT_EQ(main.manager.ekasa_socket, 1);
    EXPECT_EQ(main.manager.opozdenie, 2000);  // not a number
    EXPECT_EQ(main.path_err, "/var/err.txt");
    // The comma of "12,5" is read as the decimal point.
    EXPECT_FLOAT_EQ(main.manager.auto_vklad, 12.5f);
    EXPECT_EQ(main.users[1].name, "Peter");
    // COPY=0 takes away the right at index 3, while rights without a key in the section stay
    // granted.
    EXPECT_EQ(main.users[1].rights[3], 0);
    EXPECT_EQ(main.users[1].rights[0], 1);
    EXPECT_EQ(priorities, std::vector<std::int32_t>{128});
}

// Files saved by an editor in UTF-8 with a byte-order mark: the mark is no part of the first section,
// and the UTF-8 texts reach the program in its own code page.
TEST_F(PosFolder, ByteOrderMarkKeepsTheFirstSection) {
    // If the three bytes of the mark were taken as part of the first line, [CONFIG] would not be
    // recognised and both of its values would fall back to their defaults.
    writePokladna(
        "\xEF\xBB\xBF[CONFIG]\r\nKV_DESK=/shared/blocek.txt\r\nRXW=KV8200T\r\n"
        "[PLATBA]\r\nPLAT_1=Hotovosť:\r\n");
    writeManager("\xEF\xBB\xBF[CONFIG]\r\npath_err=/var/err.txt\r\n");
    main.load_ini();
    EXPECT_EQ(main.settings.kv_desk_path, "/shared/blocek.txt");
    EXPECT_EQ(main.settings.rxw, "KV8200T");
    // The text is expected in code page 1250, unlike the file without a mark in the test above,
    // whose "Iné" is expected just as it was written.
    EXPECT_EQ(main.settings.tender_names[0], W1250("Hotovosť:").str());
    EXPECT_EQ(main.path_err, "/var/err.txt");
}

TEST_F(PosFolder, CommandLinePathsAreNotRead) {
    writeManager("[CONFIG]\r\npath_in=/ini/in.txt\r\npath_out=/ini/out.txt\r\npath_info=/ini\r\n");
    // Set before load_ini, as the command line would do. A path that already has a value is kept,
    // and the output path, still empty here, is taken from the file.
    main.path_in = "/cmd/in.txt";
    main.path_info = "/cmd";
    main.load_ini();
    EXPECT_EQ(main.path_in, "/cmd/in.txt");
    EXPECT_EQ(main.path_info, "/cmd");
    EXPECT_EQ(main.path_out, "/ini/out.txt");
}

TEST_F(PosFolder, IniSwitchNamesTheManagerFile) {
    ScratchDir::write(dir.file("other.ini"),
                      "[CONFIG]\r\nerr_file=0\r\n[LANGUAGE]\r\ndefault=2\r\nMSG2=en.msg\r\n");
    // The name has to be replaced before the load. The language section is read by a call of its
    // own, which uses the same file.
    main.ini_path = dir.file("other.ini");
    main.load_ini();
    main.read_language_ini();
    EXPECT_EQ(main.manager.err_file, 0);
    EXPECT_EQ(main.lang_slot, 2);
    EXPECT_EQ(main.lang_files.msg[2], "en.msg");
    // Slot 2 has only a message file in the ini, so its language file stays empty, while slot 0
    // keeps its built-in names.
    EXPECT_EQ(main.lang_files.lng[2], "");
    EXPECT_EQ(main.lang_files.lng[0], "kv7100_sk.lng");
    EXPECT_EQ(main.lang_files.msg[0], "kv7100_sk.msg");
}

TEST(PosPaths, StarRuleAndFolderPart) {
    const struct {
        const char* value;
        const char* result;
    } stars[] = {
        {"C:\\x\\bl*.txt", "C:\\x\\bl.txt"}, {"C:\\x\\*.txt", "C:\\x\\.txt"},        {"/srv/bl*", "/srv/bl"},
        {"/srv/bl*x.y*z", "/srv/bl.y*z"},    {"/srv/blocek.txt", "/srv/blocek.txt"}, {"/a.b/bl*", "/a.b/bl"},
    };
    for (const auto& c : stars) EXPECT_EQ(apply_star_rule(c.value), c.result) << c.value;
    // The folder is everything up to and including the last separator, whichever of the two kinds
    // it is. A name without a separator has an empty folder part.
    EXPECT_EQ(folder_part("C:\\shop\\cennik\\"), "C:\\shop\\cennik\\");
    EXPECT_EQ(folder_part("/shop/cennik"), "/shop/");
    EXPECT_EQ(folder_part("C:\\shop/cennik\\x"), "C:\\shop/cennik\\");
    EXPECT_EQ(folder_part("cennik"), "");
}

TEST_F(PosFolder, StarRuleAppliesToKvDesk) {
    writePokladna("[CONFIG]\r\nKV_DESK=/srv/link/bl*.txt\r\n");
    main.load_ini();
    EXPECT_EQ(main.settings.kv_desk_path, "/srv/link/bl.txt");
}

// The file name is appended to LAN_PATH as it stands, so "/data" and "kv7100_sklad.ini" give a
// file "datakv7100_sklad.ini" beside the folder, not one inside it.
TEST_F(PosFolder, LanPathWithoutSeparatorGluesTheStockFileName) {
    writePokladna("[CONFIG]\r\nLAN_PATH=" + dir.path() + "/data\r\n");
    ScratchDir::write(dir.file("datakv7100_sklad.ini"), "[SKLAD]\r\nMJ_2=kg\r\n");
    main.load_ini();
    EXPECT_EQ(stock_ini_path(main), dir.path() + "/datakv7100_sklad.ini");
    ScreenSettings screen;
    read_stock_ini(main, screen);
    // Unit keys count from 0, so MJ_2 fills index 2, while the tender and cashier keys count from
    // 1. Units without a key keep their defaults.
    EXPECT_EQ(screen.units[0], W1250("krát").str());
    EXPECT_EQ(screen.units[1], "ks");
    EXPECT_EQ(screen.units[2], "kg");
}

TEST_F(PosFolder, OverlongNamesAreCutToTheirFields) {
    // Longer than the widest field under test, 99 characters, so each value has to be cut.
    const std::string long120(120, 'n');
    writePokladna("[CONFIG]\r\nSTANICA=" + long120 + "\r\n[PLATBA]\r\nPLAT_1=" + long120 +
                  "\r\n[POKLADNIK]\r\nPOKL_1=" + long120 + "\r\n");
    writeManager("[USER0]\r\nNAME=" + long120 + "\r\n");
    // No LAN_PATH is set, so the stock file is looked for in the default folder cennik.
    ScratchDir::write(dir.file("cennik/kv7100_sklad.ini"),
                      "[SKLAD]\r\nMJ_0=" + long120 + "\r\nSKUP_0=" + long120 + "\r\n");
    main.load_ini();
    ScreenSettings screen;
    read_stock_ini(main, screen);
    EXPECT_EQ(main.settings.tender_names[0], std::string(31, 'n'));
    EXPECT_EQ(main.settings.cashier_names[0], std::string(39, 'n'));
    EXPECT_EQ(main.settings.workstation, std::string(40, 'n'));  // the sales table's STANICA
    EXPECT_EQ(main.users[0].name, std::string(19, 'n'));
    EXPECT_EQ(screen.units[0], std::string(6, 'n'));
    EXPECT_EQ(screen.groups[0], std::string(99, 'n'));
}

// The loader asks once for the priority, ignores the refusal and goes on to the sections after it,
// as the user's name shows.
TEST_F(PosFolder, RefusedPriorityLeavesTheLoadGoing) {
    writeManager("[CONFIG]\r\napl_priority=128\r\n[USER2]\r\nNAME=Eva\r\n");
    refusePriority = true;
    main.load_ini();
    EXPECT_EQ(priorities, std::vector<std::int32_t>{128});
    EXPECT_EQ(main.users[2].name, "Eva");
    EXPECT_EQ(main.spravy, 0);
    // Unknown priority classes are refused by the real setter too.
    EXPECT_FALSE(set_priority_class(77));
}

// Loads, changes, saves and loads again through a second object, so that what is compared at the
// end has gone through the files.
TEST_F(PosFolder, WritersRoundTripAndKeepForeignSections) {
    writePokladna("[CONFIG]\r\nLAN=0\r\nCUSTOM=kept\r\n[FOREIGN]\r\nA=1\r\n; note\r\n");
    main.load_ini();
    ScreenSettings screen;
    ScreenLayout layout;
    // The widths are sized before the read because their lengths tell the reader how many columns
    // to fetch: three document columns give three defaults of 50. The stock field names are not
    // sized here, yet come back with two entries, one for each stock width.
    layout.document_widths.resize(3);
    layout.stock_widths.resize(2);
    layout.stock_form_widths.resize(1);
    layout.overview_widths.resize(2);
    layout.overview_bill_widths.resize(1);
    read_screen_settings(main, screen, layout);
    read_stock_ini(main, screen);
    EXPECT_EQ(layout.document_widths, (std::vector<std::int32_t>{50, 50, 50}));
    EXPECT_EQ(layout.stock_fields, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(screen.servis_nazov, kDefaultServiceName);
    EXPECT_EQ(screen.vc, "xxxxx");

    // The last index of the tender array, so the key expected in the file below is PLAT_10.
    main.settings.tender_names[9] = "Kupón";
    main.settings.cashier_names[0] = W1250("Ján").str();
    main.settings.show_payment = 0;
    screen.vc = "A12";
    screen.model = 2;
    screen.servis_tel = "02/123";
    screen.units[5] = "bal";
    screen.groups[14] = W1250("Nápoje").str();
    ASSERT_TRUE(write_settings(main, screen));
    layout.sales = {10, 20, 300};
    layout.stock = {1, 2, 3};
    layout.document_widths = {11, 12, 13};
    layout.stock_widths = {21, 22};
    layout.stock_fields = {"NAZOV", "KOD"};
    layout.stock_form_widths = {31};
    layout.overview_widths = {41, 42};
    layout.overview_bill_widths = {51};
    ASSERT_TRUE(save_layout(main, layout));

    const std::string pokladna = ScratchDir::read(dir.file("cennik/pokladna.ini"));
    // The forced lan value replaces LAN=0 on its own line, while the unknown key after it, the
    // foreign section and its note line keep their text and order.
    EXPECT_NE(pokladna.find("LAN=1\r\nCUSTOM=kept\r\n"), std::string::npos) << pokladna;
    EXPECT_NE(pokladna.find("[FOREIGN]\r\nA=1\r\n; note\r\n"), std::string::npos) << pokladna;
    EXPECT_NE(pokladna.find("PLAT_10=Kupón\r\n"), std::string::npos) << pokladna;

    TSLM7100 again;
    again.app_dir = main.app_dir;
    again.priority_setter = nullptr;
    again.load_ini();
    ScreenSettings screen2;
    ScreenLayout layout2;
    // These sizes have to match the saved layout, since the layouts are compared as a whole and a
    // vector of another length would differ.
    layout2.document_widths.resize(3);
    layout2.stock_widths.resize(2);
    layout2.stock_form_widths.resize(1);
    layout2.overview_widths.resize(2);
    layout2.overview_bill_widths.resize(1);
    read_screen_settings(again, screen2, layout2);
    read_stock_ini(again, screen2);
    EXPECT_EQ(layout2, layout);
    EXPECT_EQ(screen2.vc, "A12");
    EXPECT_EQ(screen2.model, 2);
    EXPECT_EQ(screen2.servis_tel, "02/123");
    EXPECT_EQ(screen2.units, screen.units);
    EXPECT_EQ(screen2.groups, screen.groups);
    EXPECT_EQ(again.settings.tender_names, main.settings.tender_names);
    EXPECT_EQ(again.settings.cashier_names, main.settings.cashier_names);
    EXPECT_EQ(again.settings.show_payment, 0);
    EXPECT_EQ(again.settings.data_dir, main.settings.data_dir);
}

TEST_F(PosFolder, FailedWritesReturnFalse) {
    writePokladna("[CONFIG]\r\nVC=old\r\n");
    // The file itself stays writable for everybody and only its folder is closed, so the failure
    // has to come from the folder. The scratch folder is opened for passing through, or the
    // unprivileged user could not reach either of them.
    ASSERT_EQ(::chmod(dir.file("cennik/pokladna.ini").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.file("cennik").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    main.load_ini();
    // Run without privileges because root is not held back by mode bits.
    const bool written = test_support::asUnprivileged([&] {
        ScreenSettings screen;
        ScreenLayout layout;
        // The layout is saved only if the first write returns false, and a success of either one
        // makes the result true. False therefore means that both calls ran and both reported
        // failure.
        return write_settings(main, screen) || save_layout(main, layout);
    });
    EXPECT_FALSE(written);
    // A failed save must leave the old file whole, not emptied or half written.
    EXPECT_EQ(ScratchDir::read(dir.file("cennik/pokladna.ini")), "[CONFIG]\r\nVC=old\r\n");
    ::chmod(dir.file("cennik").c_str(), 0755);
}

}  // namespace
