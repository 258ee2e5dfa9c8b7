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
    if (!calculated.empty()) {
        // Exactly the room needed: a row vector that doubles would hold twice a year's rows.
        for (auto& row : rows.values) row.reserve(row.size() + calculated.size());
        for (const auto& name : calculated) {
            rows.columns.push_back(name);
            for (auto& row : rows.values) row.emplace_back();
        }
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

void TTable::edit() {
    if (state() == DataSetState::edit || state() == DataSetState::insert) return;
    if (!active()) throw tables::TableError(name + ": cannot perform this operation on a closed dataset");
    if (eof()) {
        append();
        return;
    }
    set_state(DataSetState::edit);
}

void TTable::append() {
    if (state() == DataSetState::insert) return;
    if (!active()) throw tables::TableError(name + ": cannot perform this operation on a closed dataset");
    set_state(DataSetState::insert);
}

void TTable::post(const tables::Fields& fields, const std::string& key) {
    const DataSetState was = state();
    if (was != DataSetState::edit && was != DataSetState::insert) return;
    auto table = tables::DataFolder(database, busy_timeout).open(table_name);
    if (was == DataSetState::insert) {
        table.insert(fields);
    } else if (table.update(fields, {tables::Predicate::equal(key, field(key))}) == 0) {
        // Another workstation removed the row or changed its key meanwhile: nothing was written.
        throw tables::TableError("the row " + key + "='" + tables::asText(field(key)) +
                                 "' is no longer in the table: " + table_name);
    }
    refresh();
    set_state(DataSetState::browse);
}

void TTable::cancel() {
    if (state() == DataSetState::edit || state() == DataSetState::insert) set_state(DataSetState::browse);
}

void TTable::delete_current(const std::string& key) {
    if (state() == DataSetState::insert) {
        cancel();
        return;
    }
    if (!active() || eof())
        throw tables::TableError(name + ": cannot perform this operation on an empty dataset");
    auto table = tables::DataFolder(database, busy_timeout).open(table_name);
    table.remove({tables::Predicate::equal(key, field(key))});
    refresh();
    set_state(DataSetState::browse);
}

tables::Rows TTable::read() {
    auto table = tables::DataFolder(database, busy_timeout).open(table_name);
    return table.select({{"SELECT * FROM " + table_name}, {}, filtered ? filter : tables::Filter{}});
}

}  // namespace pos
