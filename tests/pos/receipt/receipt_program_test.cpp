// A receipt printed from the sales screen's presenter, paid through the payment dialog's presenter,
// against the real RX7100N program and the simulated PPEKK: the bridge stores the sale, and the rows of
// the sales table are marked with the bridge's document number.
#include <stdlib.h>

#include "platform/Cp1250Literal.h"
#include "platform/MessageBus.h"
#include "pos/data/SalesTable.h"
#include "pos/forms/PaymentPresenter.h"
#include "tests/bridge/app/ProgramFixture.h"
#include "tests/pos/payment/FakePaymentView.h"
#include "tests/pos/sales/SalesFixture.h"

namespace {

constexpr char kEnter = 13;

// The till's presenters run in the test itself and meet the started bridge program in dir. The
// till's kv_desk_path is the bridge's inputPath, and its path_info is the bridge's infoPath, so
// the paths in SetUp have to change in pairs.
class ReceiptProgramTest : public app_test::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeSettings();
        app_test::writeFile(file("config.ini"), "[GENERAL]\r\nappDelay=0\r\n[PATHS]\r\ninfoPath=" + dir +
                                                    "\r\noutPath=" + file("zurnal.txt") +
                                                    "\r\ninputPath=" + file("blocek.txt") +
                                                    "\r\n[LISTENER]\r\ntype=0\r\ninterval=50\r\n"
                                                    "[MESSAGES]\r\nuse=0\r\nidApp=KV-RECEIPT-TEST\r\n");
        std::filesystem::create_directories(file("cennik"));
        // RXW repeats the idApp written into the bridge's config.ini above; the two strings belong
        // together and change together.
        app_test::writeFile(file("cennik/pokladna.ini"),
                            "[CONFIG]\r\nRXW=KV-RECEIPT-TEST\r\n[PLATBA]\r\nSHOW=1\r\n");
        ::setenv(platform::kBusDirVariable, file("bus").c_str(), 1);
        main.app_dir = dir;
        main.path_info = dir;
        auto& s = main.settings;
        s.kv_desk_path = file("blocek.txt");
        s.lan_info = s.lan_dc = 10000;
        s.lan_repeat = 20;
        s.data_dir = dir + "/cennik/";
        s.tender_names[0] = "Hotovost";
        s.tender_names[1] = "Karta";
        main.manager.err_file = 0;
        main.boxes = &boxes;
        dialog.form = &payment;
    }
    // The bus variable belongs to the whole process: left set, it would point later tests at this
    // test's folder.
    void TearDown() override {
        ::unsetenv(platform::kBusDirVariable);
        ProgramTest::TearDown();
    }

    // The operator picks the tender, types the amount and presses Enter.
    void pay(int item, const std::string& amount) {
        dialog.focus("CB_platidlo");
        dialog.setItemIndex("CB_platidlo", item);
        payment.CB_platidloClick();
        dialog.focus("Edit_hotovost");
        dialog.texts["Edit_hotovost"] = amount;
        payment.Edit_hotovostKeyPress(kEnter);
    }

    // Declaration order matters: screen is built from main, dm, view and boxes, and payment from
    // screen, dialog and hooks. Each must follow what it refers to, and is destroyed before it.
    RecordingBoxes boxes;
    pos::core::TSLM7100 main;
    pos::data::TDM dm{main};
    FakeSalesScreenView view;
    pos::forms::SalesScreenPresenter screen{main,  dm,  view,
                                            boxes, ',', [] { return localMoment(2026, 6, 15, 9, 5, 7); }};
    FakePaymentView dialog;
    pos::forms::SalesScreenHooks hooks;
    pos::forms::PaymentPresenter payment{main, screen, dialog, hooks};
};

TEST_F(ReceiptProgramTest, ATwoRowReceiptWithADiscountPaidWithTwoTendersIsRegistered) {
    ASSERT_TRUE(start()) << console();
    // The clock is fixed before DataModuleCreate because the sales table goes by the year; the
    // check at the end reads predaj_2026.db.
    dm.clock = [] { return localMoment(2026, 6, 15); };
    dm.DataModuleCreate();
    screen.FormCreate();
    screen.FormShow();
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().text << console();
    const std::string before = main.doc_info.unique_number;

    pos::data::SalesTable sales(dm, boxes);
    pos::data::SalesRow bread;
    bread.kod = "100";
    bread.nazov = "Chlieb";
    bread.mj = "ks";
    bread.pocet = 2;
    bread.jc = 1.20;
    bread.idx_dph = 0;
    bread.cena_int = 240;
    sales.add_row(bread);
    // Milk starts as a copy of the bread row. One piece at 0.90 less 10 % is 90 - 9 = 81 cents:
    // cena_int holds the price after the discount and zlava_int the 9 cents taken off, so the
    // document totals 240 + 81 = 321.
    pos::data::SalesRow milk = bread;
    milk.kod = "200";
    milk.nazov = "Mlieko";
    milk.pocet = 1;
    milk.jc = 0.90;
    milk.idx_dph = 1;
    milk.cena_int = 81;
    milk.zlava_int = 9;
    milk.zlava_perc = 10;
    sales.add_row(milk);
    screen.filter_open_document();
    screen.recalc_total();
    ASSERT_EQ(screen.total_cents, 321);

    // The print calls this hook in place of a dialog window. The two payments, 2.00 in cash and
    // 1.21 by card, cover the 3.21 exactly, so no change is due.
    screen.show_payment_form = [this] {
        payment.FormShow();
        pay(0, "2.00");
        pay(1, "1.21");
        dialog.texts["Memo_peta"] = "Dakujeme za nakup";
        payment.BitBtn_okClick();
        return payment.decided();
    };
    // The memo is emptied once its lines are taken, so that a following receipt would not carry
    // the same footer.
    screen.take_footer_lines = [this] {
        auto lines = payment.footer_lines();
        dialog.texts["Memo_peta"] = "";
        return lines;
    };
    // BitBtn_tlacClick prints nothing unless the action was armed first.
    screen.action_armed = true;
    screen.BitBtn_tlacClick();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text << console();
    EXPECT_NE(main.doc_info.unique_number, before);

    const std::string sold = file("Sales/sales.db");
    EXPECT_EQ(
        test_support::queryRows(sold, "SELECT amount || '|' || uniqueNumber FROM Receipt WHERE errCode = 1"),
        std::vector<std::string>{"3.21|" + main.doc_info.unique_number})
        << console();
    // The bridge stores the discount as an item of its own: milk stands at its full 0.90 and the
    // line after it at -0.09, which gives 2.40 + 0.90 - 0.09 = 3.21.
    EXPECT_EQ(
        test_support::queryRows(sold, "SELECT name || '|' || amount || '|' || escSeq FROM Item ORDER BY id"),
        (std::vector<std::string>{"Chlieb|2.4|1NNN", "Mlieko|0.9|2NNN",
                                  W1250("Zľava 10%").str() + "|-0.09|5BNN"}))
        << console();
    // Tender tags count from 1 while the combo box counts from 0, so item 0 is stored as tag 1 and
    // item 1 as tag 2.
    EXPECT_EQ(test_support::queryRows(sold, "SELECT tag || '|' || value FROM Tender ORDER BY tag"),
              (std::vector<std::string>{"1|2.0", "2|1.21"}));

    const auto rows =
        platform::tables::Table(dir + "/cennik/predaj_2026.db")
            .select({{"SELECT FISK, DOKLAD, ID_DOKLAD FROM predaj_2026", "ORDER BY ID_PRIMARY"}, {}, {}});
    ASSERT_EQ(rows.values.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(platform::tables::asInteger(rows.at(i, "FISK")), 1);
        EXPECT_EQ(platform::tables::asInteger(rows.at(i, "DOKLAD")), main.doc_info.number);
        EXPECT_EQ(platform::tables::asInteger(rows.at(i, "ID_DOKLAD")), main.doc_info.number);
    }
    // The document number is the tail of the unique number: the last five digits of 00000000043
    // are 00043, which std::stoi reads as 43.
    EXPECT_EQ(std::to_string(main.doc_info.number),
              std::to_string(
                  std::stoi(main.doc_info.unique_number.substr(main.doc_info.unique_number.size() - 5))));
    EXPECT_FALSE(std::filesystem::exists(file("blocek.txt")));
}

}  // namespace
