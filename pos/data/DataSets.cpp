#include "pos/data/DataSets.h"

namespace pos {

const char* state_name(DataSetState state) {
    static constexpr const char* kNames[] = {"Inactive",   "Browse",       "Edit",     "Insert",   "SetKey",
                                             "CalcFields", "Filter",       "NewValue", "OldValue", "CurValue",
                                             "BlockRead",  "InternalCalc", "Opening"};
    return kNames[static_cast<int>(state)];
}

void TDataSet::set_state(DataSetState state) {
    if (state_ == state) return;
    state_ = state;
    if (on_state_change) on_state_change(state);
}

void TDataSet::load() {
    tables::Rows rows = read();
    for (const auto& name : calculated) {
        rows.columns.push_back(name);
        for (auto& row : rows.values) row.emplace_back();
    }
    rows_ = std::move(rows);
    if (on_calc_fields) {
        for (cursor_ = 0; cursor_ < rows_.size(); ++cursor_) on_calc_fields(*this);
    }
    cursor_ = 0;
}

void TDataSet::open() {
    if (active()) return;
    try {
        load();
    } catch (...) {
        rows_ = {};
        throw;
    }
    set_state(DataSetState::browse);
    move_to(0);
}

void TDataSet::close() {
    rows_ = {};
    cursor_ = 0;
    set_state(DataSetState::inactive);
}

void TDataSet::refresh() {
    if (!active()) return;
    const std::size_t at = cursor_;
    load();
    move_to(rows_.empty() ? 0 : std::min(at, rows_.size() - 1));
}

void TDataSet::move_to(std::size_t index) {
    cursor_ = std::min(index, rows_.size());
    if (after_scroll && !eof()) after_scroll(*this);
}

const tables::Value& TDataSet::field(std::string_view name) const {
    if (eof()) throw tables::TableError(this->name + ": no current record");
    return rows_.at(cursor_, name);
}

void TDataSet::set_calculated(std::string_view name, tables::Value value) {
    const int column = rows_.column(name);
    if (column < 0 || eof()) throw tables::TableError(this->name + ": no field " + std::string(name));
    rows_.values[cursor_][static_cast<std::size_t>(column)] = std::move(value);
}

tables::Rows TQuery::read() {
    return tables::DataFolder(database, busy_timeout).select({sql, params, filter});
}

tables::Rows TTable::read() {
    auto table = tables::DataFolder(database, busy_timeout).open(table_name);
    return table.select({{"SELECT * FROM " + table_name}, {}, filtered ? filter : tables::Filter{}});
}

}  // namespace pos
