// A save of the service form as the stock form takes it: new name lists, and stock cards that keep
// their stored positions.
#include "pos/forms/ServiceSettingsPresenter.h"
#include "tests/pos/stock/StockFixture.h"

namespace {

using ServiceOverStockTest = StockFormTest;

TEST_F(ServiceOverStockTest, NewGroupListsFilterByPosition) {
    add({{"A1", "Jablka", 0}, {"M2", "Mrkva", 1}, {"S3", "Sol", 2}});
    form.FormShow();
    // "Zelenina" deleted from the middle: the third group moves into position 1.
    form.set_name_lists({W1250("Všetky skupiny"), "Ovocie", "Korenie"}, {"Ovocie", "Korenie"}, {"ks", "kg"});
    EXPECT_EQ(view.items["CB_clenenie_sklad"],
              (std::vector<std::string>{W1250("Všetky skupiny"), "Ovocie", "Korenie"}));
    EXPECT_EQ(view.itemIndex("CB_clenenie_sklad"), 0);
    EXPECT_EQ(view.items["CB_clenenie_karta"], (std::vector<std::string>{"Ovocie", "Korenie"}));
    EXPECT_EQ(view.itemIndex("CB_clenenie_karta"), 0);
    EXPECT_EQ(view.items["CB_mj"], (std::vector<std::string>{"ks", "kg"}));
    view.indexes["CB_clenenie_sklad"] = 2;
    form.group_filter_changed();
    // The card stored with position 1 now counts as "Korenie".
    EXPECT_EQ(listed(), (std::vector<std::string>{"M2"}));
}

}  // namespace
