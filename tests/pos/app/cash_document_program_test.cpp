// Cash documents made through the dialog's presenter against the real RX7100N program and the simulated
// PPEKK: the bridge registers the deposit and the withdrawal, and the dialog reads them as registered.
#include <stdlib.h>

#include "platform/MessageBus.h"
#include "pos/forms/CashDocumentsPresenter.h"
#include "tests/pos/app/LinkedProgramFixture.h"
#include "tests/pos/cash/FakeCashDocumentsView.h"

namespace {

class CashDocumentProgramTest : public app_test::LinkedProgramTest {
  protected:
    CashDocumentProgramTest() : LinkedProgramTest("KV-CASH-TEST") {}
    void SetUp() override {
        // The base must run first: it fills the settings and the folder that the lines below build
        // on.
        LinkedProgramTest::SetUp();
        main.path_info = dir;
        // The position in tender_names is the item number that print() selects: 0 is cash, 1 is
        // the card.
        main.settings.tender_names[0] = "Hotovost";
        main.settings.tender_names[1] = "Karta";
        main.boxes = &boxes;
    }
    // Types the amounts into the dialog as the operator does and prints.
    void print(int mode, const std::string& total, const std::vector<std::pair<int, std::string>>& tenders) {
        // Assigning a fresh value clears texts, lists and counters but keeps the object itself, so
        // the presenter still works on the same view. State in main carries over between calls.
        dialog = FakeCashDocumentsView{};
        // The mode is set before FormShow, so the form opens already knowing which document it
        // makes.
        form.mode = mode;
        form.FormShow();
        dialog.texts["Edit_celkom"] = total;
        form.Edit_celkomExit();
        dialog.texts["Edit_info"] = "Zmena ^B";
        for (const auto& [item, amount] : tenders) {
            // Each tender is chosen before its amount is typed, and Enter then enters that pair.
            dialog.setItemIndex("CB_platidlo", item);
            dialog.texts["Edit_hotovost"] = amount;
            form.enterPressed("Edit_hotovost");
        }
        form.BitBtn_okClick();
    }

    // Accepts the default button of every box and keeps title and text, so an unexpected box can
    // be named in the failure message.
    class Boxes final : public pos::core::MessageBoxes {
      public:
        pos::core::BoxAnswer show(const pos::core::BoxRequest& box) override {
            shown.push_back(box.title + ": " + box.text);
            return box.defaultButton;
        }
        std::vector<std::string> shown;
    } boxes;
    FakeCashDocumentsView dialog;
    pos::forms::SalesScreenHooks hooks;
    // Declared after dialog and hooks, because members are built in declaration order and this one
    // is given both.
    pos::forms::CashDocumentsPresenter form{main, dialog, hooks};
};

TEST_F(CashDocumentProgramTest, ADepositAndAWithdrawalAreRegistered) {
    ASSERT_TRUE(start()) << console();
    ASSERT_EQ(main.online_sts(0, 0), 1) << console();

    // The tenders add up to the total exactly: 100 + 20.50 = 120.50.
    print(pos::forms::CashDocumentsPresenter::kDeposit, "120.50", {{0, "100"}, {1, "20.50"}});
    // The streamed part is evaluated only when the check fails, and then the list has a front
    // element.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_EQ(main.doc_info.code, 1);
    // Copied now, because the next document replaces doc_info.
    const std::string deposit = main.doc_info.unique_number;

    // 40 in cash against a total of 30 leaves 30 - 40 = -10.00 in the change label.
    print(pos::forms::CashDocumentsPresenter::kWithdrawal, "30", {{0, "40"}});
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    // Change from the cash: the dialog stays open to show it.
    EXPECT_EQ(dialog.texts["Label_vydavok"], "-10.00");
    EXPECT_NE(main.doc_info.unique_number, deposit);

    // The database stores a withdrawal as a negative amount, and as the document's total of 30
    // rather than the 40 tendered.
    const auto rows =
        test_support::queryRows(file("Sales/sales.db"),
                                "SELECT type || '|' || amount || '|' || uniqueNumber FROM Receipt "
                                "WHERE errCode = 1 ORDER BY id");
    EXPECT_EQ(rows,
              (std::vector<std::string>{"V|120.5|" + deposit, "v|-30.0|" + main.doc_info.unique_number}))
        << console();
    // The answer starts with code 1 and carries the number of the latest document, the withdrawal.
    const std::string info = infoText();
    EXPECT_EQ(info.substr(0, 3), "1\r\n") << info;
    EXPECT_NE(info.find(main.doc_info.unique_number), std::string::npos) << info;
    EXPECT_FALSE(std::filesystem::exists(file("blocek.txt")));
}

}  // namespace
