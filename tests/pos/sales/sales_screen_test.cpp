/*
 * Drives the sales screen's presenter the way a cashier would and checks the outcome in three
 * places: the fake view, the message boxes and the rows in the sales table. A test usually creates
 * the price list, shows the screen, fills fields and sends keys or clicks. Expected box texts are
 * taken from the message table by number. Some tests change the table files directly, to make the
 * database fail or to see whether the screen reads a list again. Amounts are compared in cents as
 * well as in displayed text.
 */
#include <gtest/gtest.h>

#include "platform/Cp1250Literal.h"
#include "tests/pos/sales/SalesFixture.h"

using pos::core::BoxAnswer;

namespace {

// True for files and folders alike; a failing stat of whatever kind counts as absent.
bool exists_(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

using platform::tables::asInteger;
using platform::tables::asNumber;
using platform::tables::asText;
using pos::core::BoxAnswer;

// The NAZOV of the rows in the data set's own order, so comparing the result checks the sorting
// along with the contents.
std::vector<std::string> names(const pos::data::TDataSet& set) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < set.record_count(); ++i) out.push_back(asText(set.value_at(i, "NAZOV")));
    return out;
}

// Halves of a cent round away from zero: 3 x 0,125 is 37.5 cents and becomes 38, -12.5 becomes
// -13. The discount is rounded first and then taken off: 10 % of 597 is 59.7, so 60, which leaves
// 537.
TEST_F(SalesTest, RowAmountsAndDiscountsInCents) {
    struct Case {
        const char *price, *quantity, *percent;
        std::int64_t cena_int, zlava_int;
        double cena;
        const char* shownDiscount;
    };
    const Case cases[] = {
        {"0,125", "3", "0", 38, 0, 0.38, "0,00"},
        {"0,125", "-1", "0", -13, 0, -0.13, "0,00"},
        {"1,99", "3", "10", 537, 60, 5.37, "0,60"},
        {"1,99", "-3", "10", -597, 0, -5.97, "0,00"},  // a return carries no discount
        {"2,5", "2", "", 500, 0, 5.0, "0,00"},         // an empty percent reads as 0
    };
    // With an empty price list the rows below are free items, which is why their code is expected
    // to be X0000.
    addCards({});
    show();
    for (const auto& c : cases) {
        typeItem("Polozka", c.price, c.quantity, c.percent);
        // A negative row has its discount field reset to a plain "0", while the others show an
        // amount with two decimals.
        EXPECT_EQ(view.text("Edit_zlava_eur"),
                  std::string(c.shownDiscount) == "0,00" && c.cena_int < 0 ? "0" : c.shownDiscount)
            << c.price << " x " << c.quantity;
    }
    EXPECT_TRUE(boxes.shown.empty());
    const auto rows = salesRows();
    ASSERT_EQ(rows.size(), std::size(cases));
    // Rows come back in the order they were typed, so row i belongs to case i.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(asInteger(rows.at(i, "ID_PRIMARY")), std::int64_t(i + 1));
        EXPECT_EQ(asInteger(rows.at(i, "CENA_INT")), c.cena_int) << c.price << " x " << c.quantity;
        EXPECT_EQ(asInteger(rows.at(i, "ZLAVA_INT")), c.zlava_int) << c.price << " x " << c.quantity;
        EXPECT_DOUBLE_EQ(asNumber(rows.at(i, "CENA")), c.cena);
        EXPECT_EQ(asInteger(rows.at(i, "FISK")), 0);
        EXPECT_EQ(asText(rows.at(i, "KOD")), "X0000");
    }
    // Negative rows force the discount fields to 0.
    EXPECT_EQ(asInteger(rows.at(3, "ZLAVA_PERC")), 0);
    EXPECT_EQ(asInteger(rows.at(2, "ZLAVA_PERC")), 10);
    // 38 - 13 + 537 - 597 + 500 = 465, so the return lowers the total.
    EXPECT_EQ(screen.total_cents, 38 - 13 + 537 - 597 + 500);
    EXPECT_EQ(view.text("L_celkom"), "4,65");
}

TEST_F(SalesTest, RowCarriesTheDocumentAndTheChoices) {
    // The values differ from the defaults where it counts: packaging 1, VAT index 1 and group 7
    // must each arrive in their own column.
    addCards({{"A1", "Chlieb", "", 1.2, 0, 1, "ks", 1, 7}});
    main.vat_rates = {20, 10, 0, 0, 0};
    show();
    // The number of the last document; the row being entered belongs to the next one, 42.
    main.doc_info.number = 41;
    ASSERT_EQ(view.text("Edit_nazov"), "Chlieb");  // the price list's first row fills the entry
    EXPECT_EQ(view.text("Edit_jc"), "1,2");
    char enter = 13;
    screen.KeyPress("Edit_pocet", enter);
    // A key the screen has dealt with is set to 0, so the edit field does not process it as well.
    EXPECT_EQ(enter, 0);
    const auto rows = salesRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(asText(rows.at(0, "KOD")), "A1");
    EXPECT_EQ(asInteger(rows.at(0, "DOKLAD")), 42);
    EXPECT_EQ(asInteger(rows.at(0, "ID_DOKLAD")), 42);
    EXPECT_EQ(asInteger(rows.at(0, "DU")), 1);
    EXPECT_EQ(asInteger(rows.at(0, "DPH")), 10);  // rate index 1 of the bridge's 20, 10, 0, 0, 0
    EXPECT_EQ(asInteger(rows.at(0, "IDX_DPH")), 1);
    EXPECT_EQ(asInteger(rows.at(0, "SKLAD")), 7);
    EXPECT_EQ(asInteger(rows.at(0, "OBAL")), 1);
    EXPECT_EQ(asInteger(rows.at(0, "VER_DB")), 2);
    EXPECT_EQ(asText(rows.at(0, "DATUM")), "2026-06-15");
    EXPECT_EQ(asText(rows.at(0, "CAS")), "09:05:07");
    EXPECT_EQ(asText(rows.at(0, "MJ")), "ks");
    // After a stored row the screen is ready for the next search: the focus is back in the search
    // field and the entry is locked.
    EXPECT_EQ(view.focused, "Edit_predaj");
    EXPECT_FALSE(view.enabled("Edit_nazov"));
}

// Each limit is tried on both sides: a quantity of 1000 passes and 1000,01 asks; a price of 0
// asks; a name of two letters is refused whatever the user might answer.
TEST_F(SalesTest, ConfirmingAsksAndRefusesAsTheRulesSay) {
    addCards({});
    show();
    struct Case {
        const char *name, *price, *quantity;
        // Queued for the boxes in the order they appear; with an empty queue the box gives its
        // default.
        std::vector<BoxAnswer> answers;
        std::vector<int> asked;  // message numbers of the boxes' texts
        bool stored;
        const char* focus;
    };
    const Case cases[] = {
        {"Mlieko", "0,01", "1000", {}, {}, true, "Edit_predaj"},
        {"Mlieko", "0,01", "1000,01", {BoxAnswer::no}, {179}, false, "Edit_pocet"},
        {"Mlieko", "0,01", "1000,01", {BoxAnswer::yes}, {179}, true, "Edit_predaj"},
        {"Mlieko", "0", "1", {}, {178}, false, "Edit_jc"},  // No is the default
        {"Mlieko", "0", "1", {BoxAnswer::yes}, {178}, true, "Edit_predaj"},
        {"Ml", "1", "1", {}, {180}, false, "Edit_nazov"},
    };
    std::size_t stored = 0;
    for (const auto& c : cases) {
        boxes.shown.clear();
        // Replaces the queue, so an answer left unused by one case cannot serve the next.
        boxes.answers.assign(c.answers.begin(), c.answers.end());
        typeItem(c.name, c.price, c.quantity);
        std::vector<std::string> texts;
        for (const auto& b : boxes.shown) texts.push_back(b.text);
        std::vector<std::string> expected;
        // Cases name their messages by number; the texts are looked up in the loaded table.
        for (int n : c.asked) expected.push_back(main.msg_table[n]);
        EXPECT_EQ(texts, expected) << c.name << " " << c.price << " x " << c.quantity;
        // Rows of earlier cases stay in the table, so the expected size is a running count, 3 at
        // the end.
        if (c.stored) ++stored;
        EXPECT_EQ(salesRows().size(), stored) << c.name << " " << c.price << " x " << c.quantity;
        EXPECT_EQ(view.focused, c.focus) << c.name << " " << c.price << " x " << c.quantity;
    }
    // These are the boxes of the last case, the short name, since the loop clears them at the
    // start of each case.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[159]);
    // A refused item stays open for correction.
    EXPECT_TRUE(view.enabled("Edit_nazov"));
}

// A lone minus as the quantity or an empty price ends in a ConversionError before anything is
// stored.
TEST_F(SalesTest, ATextThatIsNoNumberAddsNoRow) {
    addCards({});
    show();
    EXPECT_THROW(typeItem("Mlieko", "1", "-"), pos::forms::ConversionError);
    EXPECT_THROW(typeItem("Mlieko", "", "1"), pos::forms::ConversionError);
    EXPECT_TRUE(salesRows().empty());
}

// The limit itself is free: 999,99 + 0,01 is exactly 100000 cents and raises no box, one more cent
// does. The warning does not hold the row back, so three rows are stored.
TEST_F(SalesTest, TotalWarningOnlyAboveAThousand) {
    addCards({});
    show();
    typeItem("Televizor", "999,99", "1");
    typeItem("Kabel", "0,01", "1");
    EXPECT_TRUE(boxes.shown.empty()) << "exactly 1000.00";
    typeItem("Kabel", "0,01", "1");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, main.msg_table[156]);
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[157]);
    EXPECT_EQ(salesRows().size(), 3u);
    EXPECT_EQ(screen.total_cents, 100001);
}

TEST_F(SalesTest, DocumentDiscountOverSeveralRows) {
    addCards({});
    show();
    typeItem("Jablko", "1,99", "3");
    typeItem("Hruska", "0,125", "3");
    typeItem("Vratenie", "0,125", "-1");
    // A stale value: applying the discount has to work the gross total out anew and not add to it.
    screen.gross_total = 99;
    ASSERT_TRUE(screen.apply_document_discount(10));
    // c = 5.97: Z = trunc((0.597 + 0.005) * 100) = 60, N = 597 - 60
    // c = 0.375: Z = trunc((0.0375 + 0.005) * 100) = 4, N = 38 - 4
    // c = -0.125: a return takes no discount (its receipt line has none), N = trunc((-0.125 - 0.005) * 100)
    const auto rows = salesRows();
    // What is expected of the three rows in turn: net amount, discount and percent.
    const std::int64_t cena[] = {537, 34, -13}, zlava[] = {60, 4, 0}, percent[] = {10, 10, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(asInteger(rows.at(i, "CENA_INT")), cena[i]) << i;
        EXPECT_EQ(asInteger(rows.at(i, "ZLAVA_INT")), zlava[i]) << i;
        EXPECT_EQ(asInteger(rows.at(i, "ZLAVA_PERC")), percent[i]) << i;
        EXPECT_DOUBLE_EQ(asNumber(rows.at(i, "CENA")), cena[i] / 100.0);
    }
    // The gross total adds up the unrounded amounts, 6.22 in all, while the totals below add the
    // rows' whole cents: 60 + 4 = 64 and 537 + 34 - 13 = 558.
    EXPECT_DOUBLE_EQ(screen.gross_total, 5.97 + 0.375 - 0.125);
    EXPECT_EQ(screen.discount_total_cents, 64);
    EXPECT_EQ(screen.total_cents, 558);
    EXPECT_DOUBLE_EQ(screen.net_total, 5.58);
    EXPECT_EQ(view.text("L_celkom"), "5,58");
    EXPECT_TRUE(boxes.shown.empty());
}

// Packaging prints no discount line, so it takes no row discount: its receipt line is its amount.
TEST_F(SalesTest, PackagingTakesNoRowDiscount) {
    // The card has packaging set to 1, and the stored row is expected to carry that as OBAL.
    addCards({{"1", "Flasa", "", 0.10, 0, 1}});
    show();
    typeItem("Flasa", "0,10", "10", "10");
    const auto rows = salesRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(asInteger(rows.at(0, "OBAL")), 1);
    // 10 x 0,10 stays at 100 cents although 10 % was typed, and the percent field goes back to
    // "0".
    EXPECT_EQ(asInteger(rows.at(0, "CENA_INT")), 100);
    EXPECT_EQ(asInteger(rows.at(0, "ZLAVA_INT")), 0);
    EXPECT_EQ(asInteger(rows.at(0, "ZLAVA_PERC")), 0);
    EXPECT_EQ(view.text("Edit_zlava"), "0");
}

// Amounts no till can print are refused before any conversion to cents, and never wrap the total.
TEST_F(SalesTest, AmountsBeyondTheLimitsAreRefused) {
    addCards({});
    show();
    struct Case {
        const char *price, *quantity;
    };
    // Covers a huge quantity, a huge price, a return of -7500 and 5000,01, which lies one cent
    // above the largest amount accepted further down.
    const Case cases[] = {{"1", "8586000123456"}, {"99999999999", "1"}, {"2500", "-3"}, {"5000,01", "1"}};
    for (const auto& c : cases) {
        boxes.shown.clear();
        // A quantity above 1000 is asked about first; the queued yes gets past that question so
        // that the limit itself is tested.
        boxes.answers.assign({BoxAnswer::yes});
        typeItem("Tovar", c.price, c.quantity);
        ASSERT_FALSE(boxes.shown.empty()) << c.price << " x " << c.quantity;
        // The refusal is the last box, as a question may have come before it.
        EXPECT_EQ(boxes.shown.back().text, main.msg_table[237]) << c.price << " x " << c.quantity;
        EXPECT_EQ(view.focused, "Edit_pocet");
    }
    EXPECT_TRUE(salesRows().empty());
    boxes.shown.clear();
    typeItem("Tovar", "5000", "1");
    typeItem("Tovar", "5000", "1");
    EXPECT_EQ(salesRows().size(), 2u);
    // 2 x 5000,00 is 1000000 cents: the limit holds for one row, while the sum may exceed it.
    EXPECT_EQ(screen.total_cents, 1000000);  // beyond the print limit, which refuses it, not wrapped
}

// A card whose VAT index is not in the device's list sells nothing: the previous row's VAT is never
// taken in its place.
TEST_F(SalesTest, ACardWithAnUnknownVatIndexIsNotSold) {
    // The fifth rate is 99, which counts as no rate: index 4 lies inside the list and must be
    // refused all the same.
    main.vat_rates = {20, 10, 0, 0, 99};
    // 7 lies past the end of the list, -1 before it, and 4 points at the 99.
    for (int idx : {7, -1, 4}) {
        SCOPED_TRACE(idx);
        // Adding 2 keeps the number in the code from being negative: -1 gives A1 and B1. The first
        // card is the preferred one, so it is listed first and sold first, leaving a valid VAT for
        // the second to pick up by mistake.
        addCards({{"A" + std::to_string(idx + 2), "Dobre", "", 1, 1, 0, "ks", 1, 0},
                  {"B" + std::to_string(idx + 2), "Zle", "", 1, 0, 0, "ks", idx, 0}});
        show();
        char enter = 13;
        screen.KeyPress("Edit_pocet", enter);  // the preferred card, VAT index 1
        ASSERT_EQ(salesRows().size(), 1u);
        screen.KeyDown("Edit_predaj", pos::forms::SalesKey::down);
        ASSERT_EQ(view.text("Edit_nazov"), "Zle");
        boxes.shown.clear();
        // The handler has set the variable to 0, so Enter has to be put in again.
        enter = 13;
        screen.KeyPress("Edit_pocet", enter);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, main.msg_table[236]);
        EXPECT_EQ(salesRows().size(), 1u);
        // Empties both tables and keeps their structure, so the next index starts with its own two
        // cards and no rows.
        rawExec(salesTable(), "DELETE FROM data");
        rawExec(data("kv7100_sklad.db"), "DELETE FROM data");
    }
}

// Figures left over from the previous document must not leak into a new one, yet they have to
// survive the later rows of the same document.
TEST_F(SalesTest, FirstRowOfANewDocumentClearsTheDiscountFigures) {
    addCards({});
    show();
    screen.doc_discount_percent = 5;
    screen.gross_total = 10;
    screen.discount_total_cents = 50;
    screen.net_total = 9.5;
    typeItem("Jablko", "1", "1");
    EXPECT_EQ(screen.doc_discount_percent, 0);
    EXPECT_EQ(screen.gross_total, 0);
    EXPECT_EQ(screen.discount_total_cents, 0);
    EXPECT_EQ(screen.net_total, 0);
    // Stands for a figure that belongs to the open document; the next row must leave it alone.
    screen.gross_total = 10;
    typeItem("Hruska", "1", "1");
    EXPECT_EQ(screen.gross_total, 10) << "a second row keeps them";
}

// A typed code is looked up through the code indexes: codes in either case that begin with it and
// barcodes equal to it in either case, as the scan with the typed wildcards finds them.
TEST_F(SalesTest, CodeSearchFindsCodesInEitherCase) {
    // The cards try one rule each: a code equal to the text, a longer one in lower case, a
    // neighbouring code, a barcode equal to it, a shorter code and a longer one in upper case.
    addCards({{"K0012", "Prvy", "", 1},
              {"k00123", "Druhy", "", 1},
              {"K0013", "Treti", "", 1},
              {"X1", "Stvrty", "k0012", 1},
              {"K001", "Piaty", "", 1},
              {"K0012Z", "Siesty", "", 1}});
    show();
    // Found rows are ordered by code, capitals before small letters: K0012, K0012Z, X1, k00123.
    // The card X1 is there because of its barcode.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"K0012", {"Prvy", "Siesty", "Stvrty", "Druhy"}},
        {"k0012", {"Prvy", "Siesty", "Stvrty", "Druhy"}},
        {"K0012z", {"Siesty"}},
        {"K00_2", {"Prvy", "Siesty", "Stvrty", "Druhy"}},  // a wildcard: the scan
        {"K0014", {}},
    };
    // The window is the number of rows read at a time. With 1 the result is put together across
    // many reads and must come out the same.
    for (const std::size_t window : {std::size_t{200}, std::size_t{1}}) {
        dm.Query_predaj.window = window;
        for (const auto& [typed, found] : cases) {
            view.texts["Edit_predaj"] = typed;
            // Column 1 is the code column; the click selects it and searches with the text in the
            // field.
            screen.TitleClick(1);
            EXPECT_EQ(names(dm.Query_predaj), found) << typed << " window " << window;
        }
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SalesTest, SearchModesAndOrder) {
    // The codes are compared as text, so "1000" sorts before "200" and "300". Chlieb and Kabat are
    // the preferred cards.
    addCards({{"300", "Rozok", "", 0.1, 0},
              {"100", "Chlieb", "8581234567890", 1.2, 1},
              {"200", "Ab'c ovocie", "", 2.5, 0},
              {"210", "Kabat", "", 50, 1},
              {"1000", "Babovka", "", 3, 0}});
    show();
    // A reference to the live data set, so the checks below see the result of the latest search.
    const auto& q = dm.Query_predaj;
    EXPECT_EQ(names(q), (std::vector<std::string>{"Chlieb", "Kabat", "Ab'c ovocie", "Babovka", "Rozok"}))
        << "preferred first";
    struct Case {
        int column;
        const char* typed;
        std::vector<std::string> found;
    };
    // With an empty text, columns 1 and 2 list the preferred cards first, ordered by code or price
    // within each part. In column 2 a text does not filter the list; it drops the preference,
    // leaving the plain price order 0,1 to 50.
    const Case cases[] = {
        {0, "ab", {"Ab'c ovocie", "Babovka", "Kabat"}},  // contains, by name, PREF ignored
        {0, "b'c", {"Ab'c ovocie"}},                     // an apostrophe is searched for
        {0, "b_v", {"Babovka"}},                         // LIKE's wildcards stay
        {0, "%", {"Ab'c ovocie", "Babovka", "Chlieb", "Kabat", "Rozok"}},
        {1, "", {"Chlieb", "Kabat", "Babovka", "Ab'c ovocie", "Rozok"}},
        {1, "10", {"Chlieb", "Babovka"}},  // codes that begin with it
        {1, "8581234567890", {"Chlieb"}},  // a barcode equal to it
        {1, "858123", {}},                 // barcodes only whole
        {2, "", {"Chlieb", "Kabat", "Rozok", "Ab'c ovocie", "Babovka"}},
        {2, "x", {"Rozok", "Chlieb", "Ab'c ovocie", "Babovka", "Kabat"}},
    };
    // Message numbers of the search field's caption, indexed by search column.
    const int labels[] = {169, 170, 171};
    // The same rows in the same order when the price list is read two rows at a time.
    for (const std::size_t window : {std::size_t{200}, std::size_t{2}}) {
        dm.Query_predaj.window = window;
        for (const auto& c : cases) {
            view.texts["Edit_predaj"] = c.typed;
            screen.TitleClick(c.column);
            EXPECT_EQ(screen.search_mode, c.column);
            EXPECT_EQ(view.searchColumn, c.column);
            EXPECT_EQ(view.text("Label_vloz"), main.msg_table[labels[c.column]]);
            EXPECT_EQ(names(q), c.found) << c.column << " '" << c.typed << "' window " << window;
        }
    }
    EXPECT_TRUE(boxes.shown.empty());
    screen.TitleClick(3);  // the unit column is not a search column
    // The column is still that of the last case, so the click was ignored.
    EXPECT_EQ(screen.search_column(), 2);
}

TEST_F(SalesTest, KeysMoveTheSearchColumnAndThePriceList) {
    // One card without a price and one with: the price decides where the focus goes once a card is
    // chosen.
    addCards({{"1", "Aaa", "", 0}, {"2", "Bbb", "", 2.5}});
    show();
    EXPECT_TRUE(screen.KeyDown("Edit_predaj", pos::forms::SalesKey::left));
    EXPECT_EQ(screen.search_column(), 0);
    EXPECT_TRUE(screen.KeyDown("SMDBGrid_sklad", pos::forms::SalesKey::right));
    EXPECT_TRUE(screen.KeyDown("Edit_predaj", pos::forms::SalesKey::right));
    EXPECT_TRUE(screen.KeyDown("Edit_predaj", pos::forms::SalesKey::right));
    EXPECT_EQ(screen.search_column(), 2);
    EXPECT_EQ(screen.search_mode, 2);
    // Sorts by name, which makes Aaa the current card.
    screen.TitleClick(0);
    EXPECT_EQ(view.text("Edit_nazov"), "Aaa");
    EXPECT_TRUE(screen.KeyDown("Edit_predaj", pos::forms::SalesKey::enter));
    EXPECT_EQ(view.focused, "Edit_jc") << "price 0";
    // Down in the search field moves the price list's current row and refills the entry, while the
    // typing stays where it is.
    EXPECT_TRUE(screen.KeyDown("Edit_predaj", pos::forms::SalesKey::down));
    EXPECT_EQ(view.text("Edit_nazov"), "Bbb");
    EXPECT_EQ(view.currentRows[pos::forms::SalesGrid::stock], 1u);
    // Bbb has a price, so the focus skips the price field and goes to the quantity.
    screen.StockDblClick();
    EXPECT_EQ(view.focused, "Edit_pocet");
    // Typing in the grid leads back to the search field. The key is reported as not handled, so it
    // can still be processed as usual.
    EXPECT_FALSE(screen.KeyDown("SMDBGrid_sklad", pos::forms::SalesKey::other));
    EXPECT_EQ(view.focused, "Edit_predaj");
    EXPECT_FALSE(screen.KeyDown("SMDBGrid_sklad", pos::forms::SalesKey::up)) << "the grid moves itself";
}

// KeyPress may let a character through, replace it or swallow it by setting it to 0. A point
// becomes the decimal comma, but a second separator is refused; a minus is accepted in an empty
// quantity and nowhere else here; the percent takes whole numbers.
TEST_F(SalesTest, EntryFieldsTakeTheirCharacters) {
    addCards({});
    show();
    struct Case {
        const char* control;
        const char* before;
        char typed;
        char result;
    };
    const Case cases[] = {
        {"Edit_jc", "1", '5', '5'},    {"Edit_jc", "1", '.', ','},     {"Edit_jc", "1,", '.', 0},
        {"Edit_jc", "1", ',', ','},    {"Edit_jc", "1", 'a', 0},       {"Edit_jc", "1", '-', 0},
        {"Edit_jc", "1", 8, 8},        {"Edit_pocet", "", '-', '-'},   {"Edit_pocet", "2-", '-', 0},
        {"Edit_pocet", "2", '.', ','}, {"Edit_pocet", "x", 'e', 0},    {"Edit_zlava", "", '7', '7'},
        {"Edit_zlava", "", ',', 0},    {"Edit_zlava_eur", "", 'x', 0},
    };
    for (const auto& c : cases) {
        // What the field already holds decides as well, for example whether a comma or a minus is
        // still allowed.
        view.texts[c.control] = c.before;
        char key = c.typed;
        screen.KeyPress(c.control, key);
        EXPECT_EQ(key, c.result) << c.control << " '" << c.before << "' + " << c.typed;
    }
    // Tab in the percent field leads to the quantity and is swallowed, so the focus does not move
    // a second time.
    char tab = 9;
    screen.KeyPress("Edit_zlava", tab);
    EXPECT_EQ(tab, 0);
    EXPECT_EQ(view.focused, "Edit_pocet");
}

TEST_F(SalesTest, DiscountAmountFollowsTheFields) {
    addCards({});
    show();
    struct Case {
        const char *price, *quantity, *percent, *amount, *percentAfter;
    };
    // 10 % of 5.97 is 0.597, shown as 0,60. A return or an empty percent sets the percent to 0,
    // while a price that cannot be read gives no amount but leaves the typed percent alone.
    const Case cases[] = {
        {"1,99", "3", "10", "0,60", "10"}, {"1,99", "-3", "10", "0,00", "0"}, {"1,99", "3", "", "0,00", "0"},
        {"", "", "50", "0,00", "50"},      {"abc", "3", "10", "0,00", "10"},
    };
    for (const auto& c : cases) {
        view.texts["Edit_jc"] = c.price;
        view.texts["Edit_pocet"] = c.quantity;
        view.texts["Edit_zlava"] = c.percent;
        screen.Change("Edit_zlava");
        EXPECT_EQ(view.text("Edit_zlava_eur"), c.amount)
            << c.price << " x " << c.quantity << " " << c.percent;
        EXPECT_EQ(view.text("Edit_zlava"), c.percentAfter);
    }
    view.texts["Edit_zlava_eur"] = "9,99";
    // A minus on its own is the start of a negative number, so the amount is left until there are
    // digits to work with.
    view.texts["Edit_pocet"] = "-";
    screen.Change("Edit_pocet");
    EXPECT_EQ(view.text("Edit_zlava_eur"), "9,99") << "a lone minus changes nothing";
}

TEST_F(SalesTest, DeleteKeepsTheRowNumber) {
    addCards({});
    show();
    // Deleting from an empty document has to pass quietly; the check for boxes at the end covers
    // it too.
    screen.delete_row();  // an empty document
    typeItem("Prvy", "1", "1");
    typeItem("Druhy", "2", "1");
    typeItem("Treti", "3", "1");
    // Row indexes start at 0, so this is Druhy, the second row.
    screen.DocumentRowChanged(1);
    EXPECT_TRUE(screen.KeyDown("SMDBGrid_doklad", pos::forms::SalesKey::del));
    EXPECT_EQ(names(dm.Table_doklad), (std::vector<std::string>{"Prvy", "Treti"}));
    // The position counts from 1 and stays at 2, where Treti has moved up. Deleting again
    // therefore removes Treti and not Prvy.
    EXPECT_EQ(dm.Table_doklad.rec_no(), 2u);
    EXPECT_EQ(screen.total_cents, 400);
    screen.delete_row();
    EXPECT_EQ(names(dm.Table_doklad), (std::vector<std::string>{"Prvy"}));
    EXPECT_EQ(view.text("L_celkom"), "1,00");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SalesTest, RegisteredRowsAreNotTheOpenDocument) {
    addCards({});
    show();
    typeItem("Stary", "5", "1");
    // Marks the stored row as registered behind the screen's back. It then belongs to no open
    // document, so the next item starts a list and a total of its own.
    rawExec(salesTable(), "UPDATE data SET FISK = 1");
    typeItem("Novy", "2", "1");
    EXPECT_EQ(names(dm.Table_doklad), (std::vector<std::string>{"Novy"}));
    EXPECT_EQ(screen.total_cents, 200);
    // Showing the screen again reads the rows from the table and must come to the same total.
    screen.FormShow();
    EXPECT_EQ(screen.total_cents, 200);
}

TEST_F(SalesTest, DatabaseFailuresShowTheirBoxes) {
    addCards({{"1", "Chlieb", "", 1}});
    show();
    const std::string m159 = main.msg_table[159];

    // The stock table unreadable: the search fails.
    rawExec(data("kv7100_sklad.db"), "ALTER TABLE data RENAME TO gone");
    view.texts["Edit_predaj"] = "x";
    EXPECT_FALSE(screen.search_stock());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, main.msg_table[168]);
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[161]);
    rawExec(data("kv7100_sklad.db"), "ALTER TABLE gone RENAME TO data");

    // The row refused by the table.
    boxes.shown.clear();
    // The trigger makes the database refuse inserts with a text of its own, which can then be
    // looked for in the box.
    rawExec(salesTable(),
            "CREATE TRIGGER refuse BEFORE INSERT ON data BEGIN SELECT RAISE(ABORT, 'refused'); END");
    typeItem("Mlieko", "1", "1");
    ASSERT_EQ(boxes.shown.size(), 2u);
    // rfind with position 0 tests for a prefix, as further details may follow the database's text.
    EXPECT_EQ(boxes.shown[0].text.rfind(main.msg_table[182] + "\r\nrefused", 0), 0u) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].title, m159);
    EXPECT_EQ(boxes.shown[1].text, main.msg_table[181]);
    EXPECT_EQ(view.text("Edit_nazov"), "Mlieko") << "the entry keeps its values";
    rawExec(salesTable(), "DROP TRIGGER refuse");

    // A discount refused: nothing changes.
    typeItem("Mlieko", "1", "1");
    boxes.shown.clear();
    rawExec(salesTable(),
            "CREATE TRIGGER refuse BEFORE UPDATE ON data BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_FALSE(screen.apply_document_discount(50));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind(main.msg_table[182] + "\r\nlocked", 0), 0u);
    // 50 % would have left 50 cents; the refused update leaves the full 100.
    EXPECT_EQ(asInteger(salesRows().at(0, "CENA_INT")), 100);
    rawExec(salesTable(), "DROP TRIGGER refuse");

    // The total cannot be read.
    boxes.shown.clear();
    // This cannot be undone, so the steps that need a complete sales table come before it. The
    // total falls back to 0,00 and no old figure stays on display.
    rawExec(salesTable(), "ALTER TABLE data DROP COLUMN CENA_INT");
    screen.recalc_total();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, m159);
    EXPECT_EQ(view.text("L_celkom"), "0,00");

    // The sales table gone: the key cannot be taken, and the box says that, not that the price list's
    // search failed.
    boxes.shown.clear();
    // Removes the whole file, hence the last step. The box has to name the file, which tells this
    // failure from that of a search.
    std::remove(salesTable().c_str());
    typeItem("Mlieko", "1", "1");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text.rfind(main.msg_table[243] + "\r\n", 0), 0u) << boxes.shown[0].text;
    EXPECT_NE(boxes.shown[0].text.find("predaj_2026.db"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].title, m159);
    EXPECT_EQ(boxes.shown[1].text, main.msg_table[181]);
}

TEST_F(SalesTest, ShowingReadsTheBridgeAndTheSettings) {
    // The closing 99 is no rate and must not appear in the VAT list, which gets four entries.
    peer.state().rates = {20, 10, 5, 0, 99};
    peer.state().statusWord = 0x0201;
    peer.state().cashRegisterCode = "88812345678900001";
    writePokladna("[CONFIG]\r\nVC=12345\r\nMODEL=4\r\n[SERVIS]\r\nNAZOV=Servis\r\nTEL=0900\r\n");
    // Units 2 and 3 come from here and follow two units the file does not mention. "balenie" is
    // cut to six letters, "baleni".
    ScratchDir::write(data("kv7100_sklad.ini"), "[SKLAD]\r\nMJ_2=kg\r\nMJ_3=balenie\r\n");
    // Reduced to plain text on display: the font table vanishes and a \par becomes a line break.
    ScratchDir::write(data("hlavicka.cfg"), "{\\rtf1{\\fonttbl{\\f0 Arial;}}Obchod\\par Hlavna 1\\par}");
    // Fetches the rates from the scripted peer before the screen builds its VAT list from them.
    main.read_vat_rates();
    addCards({});
    // Called directly because show() would clear the box that is checked below.
    screen.FormCreate();
    screen.FormShow();
    EXPECT_EQ(view.items["CB_dph"], (std::vector<std::string>{"20", "10", "5", "0"}));
    EXPECT_EQ(view.items["CB_mj"], (std::vector<std::string>{W1250("krát"), "ks", "kg", "baleni"}));
    EXPECT_EQ(view.text("CB_mj"), std::string(W1250("krát")));
    EXPECT_EQ(view.text("Label_dkp"), "88812345678900001");
    EXPECT_EQ(view.panels[2], "eKASA");
    EXPECT_EQ(view.panels[4], "7100-KV-12345/TMT88");
    EXPECT_EQ(view.panels[6], "Ver. 2.00");
    EXPECT_EQ(view.text("RE_hlavicka"), "Obchod\r\nHlavna 1\r\n");
    EXPECT_EQ(view.text("Form_predaj_medic"), main.msg_table[163]);
    // Date and time are filled in from the screen's clock, as digits without separators.
    EXPECT_EQ(view.text("MaskEdit_paragon_date"), "20260615");
    EXPECT_EQ(view.text("MaskEdit_paragon_time"), "090507");
    EXPECT_FALSE(view.enabled("CheckBox_email"));
    // Showing the screen creates this folder and the sales table when they are missing.
    EXPECT_TRUE(exists_(data("zaloha")));
    EXPECT_TRUE(exists_(salesTable()));
    EXPECT_EQ(view.focused, "Edit_predaj");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Servis\r\nTel: 0900\r\n\n" + main.msg_table[164]);
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[165]);
    EXPECT_TRUE(view.enabled("BitBtn_tlac"));
    EXPECT_EQ(view.place.left, 5);
}

TEST_F(SalesTest, ServiceFlagDisablesPrinting) {
    // With this status word printing is disabled, whereas 0x0201 in the test above leaves it
    // enabled.
    peer.state().statusWord = 0x0101;
    addCards({});
    show();
    EXPECT_FALSE(view.enabled("BitBtn_tlac"));
    // The key must return normally while printing is off; no more than that is checked.
    screen.F12_tlacExecute();
}

TEST_F(SalesTest, ShowingWithoutTheBridgeWarnsAndOpens) {
    // With no peer to answer, one warning appears, yet the document's table is open, so the screen
    // itself can be used.
    peer.withdraw();
    addCards({});
    screen.FormCreate();
    screen.FormShow();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              std::string(W1250("Nepodarilo sa zdetekovat pokladňu.\r\nDoklady nebude možno tlačiť.")));
    EXPECT_EQ(boxes.shown[0].title, main.msg_table[17]);
    EXPECT_EQ(view.text("Label_dkp"), "");
    EXPECT_TRUE(dm.Table_doklad.active());
}

TEST_F(SalesTest, DemoModeShowsItself) {
    main.settings.demo = 1;
    // Demo mode stands both in the settings already loaded and in the file.
    writePokladna("[CONFIG]\r\nDEMO=1\r\n");
    main.vat_rates = {20, 10, 0, 0, 0};
    // A leftover number, to show that demo mode starts counting from 0 again. The rates above are
    // likewise shown as five zeros.
    main.doc_info.number = 7;
    addCards({});
    show();
    EXPECT_EQ(view.text("Form_predaj_medic"), main.msg_table[162]);
    EXPECT_EQ(view.text("Label_dkp"), std::string(W1250("DEMO MÓD")));
    EXPECT_EQ(view.items["CB_dph"], (std::vector<std::string>{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(main.doc_info.number, 0);
}

// A button acts after a mouse press on it, after it receives the focus or after a key with Alt. A
// plain key takes this arming away, so a click that follows it does nothing.
TEST_F(SalesTest, ButtonsActOnlyWhenArmed) {
    addCards({});
    show();
    std::vector<std::string> calls;
    // Each hook leaves its own word, so a button wired to the wrong action shows up by name.
    screen.print_receipt = [&] { calls.push_back("tlac"); };
    screen.open_cash_deposit = [&] { calls.push_back("vklad"); };
    screen.open_cash_withdrawal = [&] { calls.push_back("vyber"); };
    screen.open_price_list = [&] { calls.push_back("cennik"); };
    screen.open_overview = [&] { calls.push_back("zostavy"); };
    const std::pair<const char*, const char*> buttons[] = {{"BitBtn_tlac", "tlac"},
                                                           {"BitBtn_vklad", "vklad"},
                                                           {"BitBtn_vyber", "vyber"},
                                                           {"BitBtn_cennik", "cennik"},
                                                           {"BitBtn_zostavy", "zostavy"}};
    for (const auto& [button, hook] : buttons) {
        calls.clear();
        screen.FormKeyDown(pos::forms::SalesKey::other, false);
        screen.ButtonClick(button);
        EXPECT_TRUE(calls.empty()) << button << " after a plain key";
        screen.ButtonMouseDown(button);
        screen.ButtonClick(button);
        EXPECT_EQ(calls, std::vector<std::string>{hook}) << button << " after a mouse press";
        screen.FormKeyDown(pos::forms::SalesKey::other, false);
        screen.Enter(button);
        screen.ButtonClick(button);
        // Calls add up within one button: the mouse press gave the first, the focus the second,
        // Alt gives the third.
        EXPECT_EQ(calls.size(), 2u) << button << " after getting the focus";
        screen.FormKeyDown(pos::forms::SalesKey::other, true);
        screen.ButtonClick(button);
        EXPECT_EQ(calls.size(), 3u) << button << " with Alt";
    }
    calls.clear();
    screen.FormKeyDown(pos::forms::SalesKey::f12, false);
    EXPECT_TRUE(screen.action_armed);
    screen.FormKeyDown(pos::forms::SalesKey::other, false);
    // The shortcut prints even though the plain key just before it took the arming away.
    screen.F12_tlacExecute();
    EXPECT_EQ(calls, std::vector<std::string>{"tlac"});
    // The touch panel's own buttons act unarmed; the screen's keys write the next numbers.
    screen.FormKeyDown(pos::forms::SalesKey::other, false);
    screen.ButtonClick("BitBtn1");
    EXPECT_FALSE(view.visibility["Panel_touch"]);
    // BitBtn1, which opens the touch panel, needs arming; BitBtn_krat closes the panel without it.
    screen.ButtonMouseDown("BitBtn1");
    screen.ButtonClick("BitBtn1");
    EXPECT_TRUE(view.visibility["Panel_touch"]);
    screen.FormKeyDown(pos::forms::SalesKey::other, false);
    screen.ButtonClick("BitBtn_krat");
    EXPECT_FALSE(view.visibility["Panel_touch"]);
    main.doc_info.number = 41;
    screen.FormKeyDown(pos::forms::SalesKey::other, false);
    // A plain key refreshes the status panels too: after document 41 the next number is 42.
    EXPECT_EQ(view.panels[1], main.msg_table[79] + "42");
    EXPECT_EQ(view.panels[0], main.msg_table[80] + "1");
}

TEST_F(SalesTest, InsStartsAFreeItem) {
    addCards({{"A1", "Chlieb", "", 1.2}});
    show();
    screen.FormKeyDown(pos::forms::SalesKey::other, false);
    // The free item is started by its action even though a plain key came just before. The entry
    // opens with price 0, quantity 1 and the first VAT rate, and its code is fixed.
    screen.Ins_NovaExecute();
    EXPECT_EQ(view.text("Edit_kod"), "X0000");
    EXPECT_FALSE(view.enabled("Edit_kod"));
    EXPECT_TRUE(view.enabled("Edit_nazov"));
    EXPECT_TRUE(view.enabled("CB_dph"));
    EXPECT_EQ(view.text("Edit_nazov"), "");
    EXPECT_EQ(view.text("Edit_jc"), "0");
    EXPECT_EQ(view.text("Edit_pocet"), "1");
    EXPECT_EQ(view.itemIndex("CB_dph"), 0);
    EXPECT_EQ(view.focused, "Edit_nazov");
}

TEST_F(SalesTest, ClosingHidesAndSavesOrEndsTheProgram) {
    addCards({});
    show();
    // Values unlike the defaults, as if the user had moved the window and dragged two columns.
    view.place = {30, 40, 900, 700};
    view.columns[pos::forms::SalesGrid::document][1].width = 222;
    view.columns[pos::forms::SalesGrid::stock][0].width = 180;
    screen.FormClose();
    EXPECT_TRUE(view.hidden);
    EXPECT_FALSE(dm.Table_doklad.active());
    const std::string ini = ScratchDir::read(dir.file("cennik/pokladna.ini"));
    for (const char* key :
         {"LEFT=30", "TOP=40", "HEIGHT=700", "COL_D_1=222", "COL_S_0=180", "COL_S_NAME_0=NAZOV"}) {
        // Looks for the entries anywhere in the file, so their order and the rest of its content
        // do not matter.
        EXPECT_NE(ini.find(key), std::string::npos) << key;
    }
    // Showing again has to bring the saved widths and position back.
    screen.FormShow();
    EXPECT_EQ(view.columns[pos::forms::SalesGrid::document][1].width, 222);
    EXPECT_EQ(view.place.left, 30);

    int ended = 0;
    screen.close_main_form = [&] { ++ended; };
    screen.receipt_started = true;
    // The end button needs arming like the others, hence the mouse press before the click.
    screen.ButtonMouseDown("BitBtn_koniec");
    screen.ButtonClick("BitBtn_koniec");
    EXPECT_TRUE(view.closed);
    screen.FormClose();
    // The main form is closed once, and the started receipt is forgotten.
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(screen.receipt_started);
}

TEST_F(SalesTest, CentresAndMinimises) {
    // Odd sizes show that each half is cut to a whole number before it is used: 100 + 400 - 150 =
    // 350, and 50 + 300 - 100 = 250.
    view.place = {100, 50, 801, 601};
    EXPECT_EQ(screen.center_left(301), 100 + 400 - 150);
    EXPECT_EQ(screen.center_top(201), 50 + 300 - 100);
    // A window left of and above the origin gives negative results, which are not pulled back to
    // 0.
    view.place = {-300, -200, 101, 51};
    EXPECT_EQ(screen.center_left(401), -300 + 50 - 200);
    EXPECT_EQ(screen.center_top(0), -200 + 25);
    // A command that is not handled returns false; 0xF020 is handled and minimises the
    // application.
    EXPECT_FALSE(screen.WMSysCommand(0xF120));
    EXPECT_TRUE(screen.WMSysCommand(0xF020));
    EXPECT_TRUE(view.minimized);
}

TEST_F(SalesTest, CreatingNeedsTheDataFolder) {
    // Neither folder of this path exists, so both levels have to be created.
    main.settings.data_dir = dir.path() + "/novy/data/";
    screen.FormCreate();
    EXPECT_TRUE(exists_(dir.path() + "/novy/data"));
    // A plain file in the place of a parent folder makes creating the folder impossible.
    ScratchDir::write(dir.file("subor"), "x");
    main.settings.data_dir = dir.path() + "/subor/data/";
    // Caught by hand because the message is compared as well as the type.
    try {
        screen.FormCreate();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), main.msg_table[65]);
    }
}

// The name search ignores case, the Slovak letters' too, and an ASCII text finds no accented letter.
TEST_F(SalesTest, NameSearchIgnoresTheCaseOfEveryLetter) {
    // Names are given in Windows-1250, where an accented letter is a single byte and ASCII rules
    // for upper and lower case do not cover it.
    addCards({{"1", W1250("Čaj zelený").str(), "", 1},
              {"2", W1250("čučoriedky").str(), "", 1},
              {"3", "Cajovna", "", 1},
              {"4", "kakao", "", 1}});
    show();
    // Upper and lower case match in both directions, but Č and C remain different letters: "caj"
    // finds Cajovna and not Čaj zelený.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {W1250("č").str(), {W1250("Čaj zelený").str(), W1250("čučoriedky").str()}},
        {W1250("ZELENÝ").str(), {W1250("Čaj zelený").str()}},
        {"caj", {"Cajovna"}},
        {"KA", {"kakao"}},
    };
    for (const auto& [typed, found] : cases) {
        view.texts["Edit_predaj"] = typed;
        screen.TitleClick(0);
        EXPECT_EQ(names(dm.Query_predaj), found) << typed;
    }
}

// A key reaches the screen before the text it changes, and the change searches: the key reads the price
// list only when the list shown was searched with another text.
TEST_F(SalesTest, AKeyReadsThePriceListOnlyForAnotherText) {
    addCards({{"1", "Chlieb", "", 1}});
    show();
    view.texts["Edit_predaj"] = "ch";
    screen.Change("Edit_predaj");
    EXPECT_EQ(names(dm.Query_predaj), std::vector<std::string>{"Chlieb"});
    // Added behind the screen's back: Chren matches "ch" too, so it would appear if the list were
    // read again.
    rawExec(data("kv7100_sklad.db"), "INSERT INTO data(KOD, NAZOV) VALUES('2', 'Chren')");
    screen.KeyDown("Edit_predaj", pos::forms::SalesKey::other);
    EXPECT_EQ(names(dm.Query_predaj), std::vector<std::string>{"Chlieb"}) << "the list of this text stays";
    // The text changes without a change event, so the key is what starts this search.
    view.texts["Edit_predaj"] = "chr";
    screen.KeyDown("Edit_predaj", pos::forms::SalesKey::other);
    EXPECT_EQ(names(dm.Query_predaj), std::vector<std::string>{"Chren"});
}

// The search field gets the focus back after every receipt, dialog and wait: the whole price list it shows
// already is not read again, unless the price list was written since or the list shown is of a text.
TEST_F(SalesTest, EnteringTheSearchFieldReadsThePriceListOnlyWhenTheListMayDiffer) {
    using pos::forms::SalesGrid;
    addCards({{"1", "Chlieb", "", 1}, {"2", "Mlieko", "", 1}});
    show();
    screen.Enter("Edit_predaj");
    ASSERT_EQ(names(dm.Query_predaj), (std::vector<std::string>{"Chlieb", "Mlieko"}));
    dm.Query_predaj.move_to(1);
    // Once this is cleared, the grid's key comes back only if the rows are shown again.
    view.shownRows.clear();
    screen.Enter("Edit_predaj");
    EXPECT_EQ(view.shownRows.count(SalesGrid::stock), 0u) << "the list shown is not read again";
    EXPECT_EQ(dm.Query_predaj.rec_no(), 1u) << "its first row is the current one";
    EXPECT_EQ(view.currentRows[SalesGrid::stock], 0u);

    // Cases build on one another: the card added by the first is renamed by the second and still
    // listed in the third.
    const struct {
        const char* name;
        std::function<void()> before;
        std::vector<std::string> listed;
    } cases[] = {
        {"a card added since",
         [&] { rawExec(data("kv7100_sklad.db"), "INSERT INTO data(KOD, NAZOV) VALUES('3', 'Chren')"); },
         {"Chlieb", "Chren", "Mlieko"}},
        {"a card renamed since, within the same moment",
         [&] { rawExec(data("kv7100_sklad.db"), "UPDATE data SET NAZOV = 'Chrup' WHERE KOD = '3'"); },
         {"Chlieb", "Chrup", "Mlieko"}},
        {"a text's list shown",
         [&] {
             view.texts["Edit_predaj"] = "ml";
             screen.Change("Edit_predaj");
         },
         {"Chlieb", "Chrup", "Mlieko"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // Cleared after the preparation, because the search in the last case shows rows itself.
        view.shownRows.clear();
        screen.Enter("Edit_predaj");
        EXPECT_EQ(view.shownRows.count(SalesGrid::stock), 1u);
        EXPECT_EQ(names(dm.Query_predaj), c.listed);
    }
}

TEST_F(SalesTest, HelpTogglesTheReceiptView) {
    addCards({});
    show();
    // Without the help file just the caption changes, and the help does not count as shown.
    screen.Image_helpClick();
    EXPECT_EQ(view.text("GroupBox_doklad"), main.msg_table[153]) << "no readme.rtf";
    EXPECT_FALSE(screen.help_shown);
    ScratchDir::write(data("readme.rtf"), "{\\rtf1 Pomoc\\par F2 hladanie}");
    screen.Image_helpClick();
    EXPECT_TRUE(screen.help_shown);
    EXPECT_EQ(view.text("RE_doklad"), "Pomoc\r\nF2 hladanie");
    EXPECT_TRUE(view.inFront["RE_doklad"]);
    EXPECT_EQ(view.text("GroupBox_doklad"), main.msg_table[152]);
    // A key in the search field puts the help away again and restores the document's caption.
    screen.KeyDown("Edit_predaj", pos::forms::SalesKey::other);
    EXPECT_FALSE(screen.help_shown);
    EXPECT_FALSE(view.visibility["RE_doklad"]);
    EXPECT_EQ(view.text("GroupBox_doklad"), main.msg_table[174]);
}

}  // namespace
