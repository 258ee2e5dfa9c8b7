/*
 * Sets up the datasets of the program and carries their events to the forms. The constructor fixes
 * fields, row windows and handlers; DataModuleCreate then works out the paths and gives the
 * datasets their folder and lock timeout, which has to happen before they are opened. When a query
 * moves to another record, its handler copies the fields into the target bound by the form, or
 * does nothing while no form is bound. The refresh methods re-read what is open after a write. The
 * functions at the end turn amounts into text and whole cents for those handlers.
 */
#include "pos/data/TDM.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "pos/core/PosPaths.h"

using pos::core::folder_part;
using pos::core::TSLM7100;

namespace pos::data {

namespace {

// The shop's locale (Slovak): decimal comma, space between thousands.
constexpr char kDecimalSeparator = ',';
constexpr char kThousandSeparator = ' ';

// Both queries select the same table, so they share one field list and differ in display only. The
// stock cards (price_list false) format the quantity and the further prices as well; the price
// list formats JC alone and aligns the code to the right.
std::vector<FieldSpec> stock_fields(bool price_list) {
    std::vector<FieldSpec> f;
    for (const char* name :
         {"KOD", "KOD_IDX", "NAZOV", "Nazov1", "Nazov2", "BARCODE", "MJ", "MJ_IDX", "POCET", "JC", "JC_1",
          "JC_2", "JC_NAKUP", "DPH_IDX", "PREF", "OBAL", "SKLAD_IDX", "VER_DB"}) {
        f.push_back({name, "", "", false});
    }
    for (auto& field : f) {
        if (field.name == "POCET" && !price_list) field.display_format = "#0.000";
        if (field.name == "JC") field.display_format = "#0.00";
        if (!price_list && (field.name == "JC_1" || field.name == "JC_2" || field.name == "JC_NAKUP")) {
            field.display_format = "#0.00";
        }
        if (price_list && field.name == "KOD") field.right_aligned = true;
    }
    return f;
}

std::string text_of(const TDataSet& set, const char* name) { return tables::asText(set.field(name)); }
int int_of(const TDataSet& set, const char* name) {
    return static_cast<int>(tables::asInteger(set.field(name)));
}

}  // namespace

// The handlers capture this, which is why the class cannot be copied. They test the target
// pointers when the event fires, so a form may bind itself later, but it must set its pointer back
// to null before its target goes away.
TDM::TDM(TSLM7100& main_form) : main(main_form) {
    Query_sklad.live = Query_predaj.live = Query_polozky.live = true;
    Query_sklad.fields = stock_fields(false);
    Query_predaj.fields = stock_fields(true);
    // A year-end shop's price list: the sales screen and the stock cards hold the rows around the ones
    // they show.
    Query_predaj.window = 200;
    Query_sklad.window = 200;
    // A year's items list: copied once as it opens, then held and printed a window of rows at a time.
    Query_polozky.window = 500;
    Query_polozky.snapshot = true;
    // The sales table's version probe reads its first row, not the year.
    Query_verzia.window = 1;
    Query_kod.fields = {{"KOD"}};
    Query_verzia.fields = {{"VER_DB"}};
    Query_maxidx.fields = {{"MAX_DU"}, {"MAX_ID"}};
    Query_polozky.fields = {{"DU"},
                            {"DATUM"},
                            {"KOD"},
                            {"NAZOV"},
                            {"MJ"},
                            {"JC", "#0.00"},
                            {"DPH"},
                            {"SUM_POCET", "#0.00", "POCET"},
                            {"SUM_CENA", "#0.00", "SPOLU"},
                            {"ID_DOKLAD"},
                            {"ZLAVA", "0.00"}};
    // No statement supplies this field's value: Query_polozkyCalcFields fills it for each record
    // through on_calc_fields.
    Query_polozky.calculated = {"ZLAVA"};
    Query_sum.fields = {{"SUM_CENA"}, {"COUNT_POL"}, {"DU"}, {"ID_DOKLAD"}};
    Query_doklad.fields = {{"DU"}, {"DOKLAD"}, {"ID_DOKLAD"}, {"DATUM"}, {"SUM_CENA", "0.00"}};
    Query_pol_dokladu.fields = {{"NAZOV"}, {"MJ"}, {"POCET"}, {"JC"}, {"DOKLAD"},
                                {"CENA"},  {"DU"}, {"KOD"},   {"CAS"}};
    Query_sum_prehlad.fields = {
        {"DU"}, {"DOKLAD"}, {"KOD"}, {"SUM_CENA", "#0.00", "Cena spolu"}, {"SUM_POCET", "#0.000", "Pocet"}};
    Query_sum_show_prehlad.fields = {{"SUM_CENA"}, {"KOD"}};

    Query_sklad.after_scroll = [this](TDataSet&) {
        if (stock_form) Query_skladAfterScroll(*this, *stock_form);
    };
    Table_sklad.on_state_change = [this](DataSetState state) {
        if (stock_form) DataSource_tableStateChange(state, *stock_form);
    };
    Query_predaj.after_scroll = [this](TDataSet&) {
        if (sales_entry) Query_predajAfterScroll(*this, *sales_entry);
    };
    Query_polozky.on_calc_fields = [this](TDataSet& set) {
        // Without an overview the results go into this throwaway target. Its summing flag is
        // false, so the discount is still calculated while no footer is added up.
        OverviewTarget none;
        OverviewTarget& target = overview ? *overview : none;
        target.decimal_separator = main.decimal_separator;
        Query_polozkyCalcFields(set, target);
    };
}

// The names and paths are set even when the switch is off; the datasets then get no folder and
// db_ready stays 0.
void TDM::DataModuleCreate() {
    std::tm now{};
    const std::time_t t = clock();
    localtime_r(&t, &now);
    // tm_year counts from 1900, so 124 gives predaj_2024.db.
    sales_table_name = "predaj_" + std::to_string(now.tm_year + 1900) + ".db";
    stock_dir = folder_part(main.settings.data_dir);
    stock_table_name = "kv7100_sklad.db";
    // Plain joining works because the folder already ends with its separator.
    stock_table_path = stock_dir + stock_table_name;
    sales_dir = stock_dir;
    sales_table_path = sales_dir + sales_table_name;

    main.db_ready = 0;
    if (main.manager.bde == 0) return;
    try {
        database_sklad_connected = database_predaj_connected = false;
        // Connecting a database is finding its folder; sharing it is the table layer's locking.
        tables::DataFolder folder(stock_dir, busy_timeout);
        database_sklad_connected = true;
        database_predaj_connected = true;
        Query_kod.close();
        Query_verzia.close();
        // The overview's queries are left out, since the overview sets their folder itself. The
        // timeout below goes to every dataset of the module.
        for (TDataSet* set :
             std::initializer_list<TDataSet*>{&Query_kod, &Query_sklad, &Query_maxidx, &Query_verzia,
                                              &Query_predaj, &Table_sklad, &Table_doklad}) {
            set->database = stock_dir;
        }
        for (TDataSet* set : std::initializer_list<TDataSet*>{
                 &Table_sklad, &Table_import_sklad, &Table_doklad, &Query_sklad, &Query_kod, &Query_predaj,
                 &Query_verzia, &Query_maxidx, &Query_polozky, &Query_sum, &Query_doklad, &Query_pol_dokladu,
                 &Query_pom, &Query_sum_prehlad, &Query_sum_show_prehlad}) {
            set->busy_timeout = busy_timeout;
        }
        main.db_ready = 1;
    } catch (...) {
        // One failure withdraws both flags, so the two databases count as connected together or
        // not at all.
        database_sklad_connected = database_predaj_connected = false;
        main.db_ready = 0;
    }
}

// Closed datasets are skipped, so a refresh does not open anything.
void TDM::refresh_live() {
    for (TDataSet* set : std::initializer_list<TDataSet*>{&Query_sklad, &Query_predaj, &Query_polozky}) {
        if (set->active()) set->refresh();
    }
    // Tables refresh automatically.
    for (TDataSet* set : std::initializer_list<TDataSet*>{&Table_sklad, &Table_doklad}) {
        if (set->active()) set->refresh();
    }
}

void TDM::refresh_sales_views() {
    for (TDataSet* set : std::initializer_list<TDataSet*>{&Query_polozky, &Table_doklad}) {
        if (set->active()) set->refresh();
    }
}

// Shows the current stock record on the card and narrows Table_sklad to the same code, so that an
// edit through the table meets the row chosen in the list.
void Query_skladAfterScroll(TDM& dm, StockFormTarget& form) {
    // While the operator is in the code field, a moving list must not overwrite the card.
    if (form.code_focused) return;
    const TDataSet& q = dm.Query_sklad;
    // The code is bound, so any character in it (an apostrophe too) selects the row.
    dm.Table_sklad.filter = {tables::Predicate::equal("KOD", q.field("KOD"))};
    dm.Table_sklad.filtered = true;
    // On a closed table the filter is only stored.
    if (dm.Table_sklad.active()) dm.Table_sklad.refresh();
    form.mj_idx = int_of(q, "MJ_IDX");
    form.dph_idx = int_of(q, "DPH_IDX");
    form.sklad_idx = int_of(q, "SKLAD_IDX");
    form.pref = tables::asInteger(q.field("PREF")) != 0;
    form.kod = text_of(q, "KOD");
    form.barcode = text_of(q, "BARCODE");
    form.nazov = text_of(q, "NAZOV");
    form.nazov1 = text_of(q, "Nazov1");
    form.nazov2 = text_of(q, "Nazov2");
    form.jc = float_to_text(tables::asNumber(q.field("JC")));
    form.pocet = float_to_text(tables::asNumber(q.field("POCET")));
    form.obal = tables::asInteger(q.field("OBAL")) != 0;
}

void DataSource_tableStateChange(DataSetState state, StockFormTarget& form) {
    form.status_panel0 = state_name(state);
    // Called before browse_enabled changes, so the callback still sees the old value of that flag.
    if (form.enable_card_edit) form.enable_card_edit();
    // The list and its buttons are locked during edit and insert; moving to another row then would
    // replace the card being typed.
    form.browse_enabled = state != DataSetState::edit && state != DataSetState::insert;
}

// Fills the entry fields from the chosen price list row. The quantity goes back to 1 with each
// scroll, so a quantity typed for one item does not carry over to the next.
void Query_predajAfterScroll(TDM& dm, SalesEntryTarget& screen) {
    const TDataSet& q = dm.Query_predaj;
    screen.edit_nazov = text_of(q, "NAZOV");
    screen.edit_nazov1 = text_of(q, "Nazov1");
    screen.edit_nazov2 = text_of(q, "Nazov2");
    screen.edit_kod = text_of(q, "KOD");
    screen.edit_jc = float_to_text(tables::asNumber(q.field("JC")));
    screen.stock_group = tables::asInteger(q.field("SKLAD_IDX"));
    screen.cb_mj_text = text_of(q, "MJ");
    screen.cb_dph_index = int_of(q, "DPH_IDX");
    screen.edit_pocet = std::string(1, '1');  // built, not assigned: GCC 12 warns falsely on a literal here
}

// The footer is a running total over successive calls. It is right only when the records are
// calculated in order from the first, once each, while summing is set.
void Query_polozkyCalcFields(TDataSet& query, OverviewTarget& overview) {
    const double sum_cena = tables::asNumber(query.field("SUM_CENA"));
    const double sum_pocet = tables::asNumber(query.field("SUM_POCET"));
    const double jc = tables::asNumber(query.field("JC"));
    // The difference between the amount charged and the list price: 3 pieces at 2.00 sold for 5.40
    // give 5.40 - 6.00 = -0.60. Set before the summing test, so it is there without a footer too.
    query.set_calculated("ZLAVA", sum_cena - sum_pocet * jc);
    if (!overview.summing) return;
    // The first record starts a new total; otherwise a second pass would add to the sum of the one
    // before.
    if (query.rec_no() == 1) overview.footer_cents = 0;
    overview.footer_column = overview.column_index ? overview.column_index("SUM_CENA") : -1;
    // With no column to stand under, the amount is neither added nor shown.
    if (overview.footer_column < 0) return;
    // Summed in whole cents: a float total loses cents on a year's sales.
    overview.footer_cents += to_cents(sum_cena);
    overview.footer_text = money_text(overview.footer_cents, overview.decimal_separator);
}

std::string float_to_text(double value) {
    char text[40];
    // Fifteen significant digits drop binary noise and trailing zeros: 0.1 + 0.2 comes out as 0,3
    // and 12.50 as 12,5. Values from 1e15 up switch to exponent form.
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string out = text;
    for (char& c : out) {
        if (c == '.') c = kDecimalSeparator;
    }
    return out;
}

std::string money_text(std::int64_t cents, char separator) {
    const bool negative = cents < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart and
    // negating it as signed would overflow.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : cents;
    const std::string whole = std::to_string(magnitude / 100);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A space goes in wherever a multiple of three digits remains. For -123456 cents the whole
        // part is 1234: at i = 1 three digits remain, which gives -1 234,56.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += kThousandSeparator;
        grouped += whole[i];
    }
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(magnitude % 100));
    return (negative ? "-" : "") + grouped + separator + fraction;
}

std::int64_t to_cents(double amount) {
    // The half cent absorbs binary error before the cut: 2.50 becomes 250.5 and then 250, 1.999
    // becomes about 200.4 and then 200. Negative amounts mirror this, so -2.50 gives -250.
    const double cents = (amount >= 0 ? amount + 0.005 : amount - 0.005) * 100;
    // Checked before the conversion, which is undefined outside the 64-bit range.
    if (std::isnan(cents)) return 0;
    // The two limits differ because 2^63 itself does not fit in 64 signed bits while -2^63 does.
    // Amounts outside stop at the nearest limit.
    if (cents >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (cents < -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(cents);
}

}  // namespace pos::data
