/*
 * Keeps the rows of a query or table in memory behind a cursor and writes edited rows of a table
 * back. open runs load, which reads either all rows or, with window above 0, one stretch of them;
 * value_at then calls hold to swap in the stretch that contains the wanted row. cursor_ and the
 * indexes count over the whole result, while rows_ begins at row first_, so an access to rows_
 * subtracts first_. TTable moves between browse, edit and insert, and its post and delete_current
 * read the rows again after writing.
 */
#include "pos/data/DataSets.h"

#include <cctype>

namespace pos::data {

// The names stand in the order of DataSetState's values, since the value is the index; a state
// added or moved there has to be matched here.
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
    release();
    if (window > 0) {
        load_windows();
        return;
    }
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
    first_ = 0;
    count_ = rows_.size();
    if (on_calc_fields) {
        // cursor_ itself walks the rows because the handler works on the current record; rows_,
        // first_ and count_ must be set by now for field and set_calculated to find it.
        for (cursor_ = 0; cursor_ < rows_.size(); ++cursor_) on_calc_fields(*this);
    }
    cursor_ = 0;
}

void TDataSet::load_windows() {
    rows_ = {};
    first_ = count_ = cursor_ = 0;
    tables::Rows rows = read_window(0, window);
    // A first window that is not full holds every row: nothing left to count.
    count_ = rows.size() < window ? rows.size() : read_count();
    // count_ has to be known before this call, as the handler run in it reads fields through the
    // check against count_.
    take_window(std::move(rows), 0);
    // The handler sees every row once, in order, as over rows read at once (the overview's footer sums
    // them); the windows after the first are let go again, the first kept as calculated.
    if (on_calc_fields && count_ > window) {
        tables::Rows head = rows_;
        // With 1200 rows and a window of 500 the first window is already done; this loop takes 500
        // to 999 and 1000 to 1199.
        for (std::size_t first = window; first < count_; first += window)
            take_window(read_window(first, window), first);
        rows_ = std::move(head);
        first_ = 0;
    }
    cursor_ = 0;
}

void TDataSet::take_window(tables::Rows rows, std::size_t first) const {
    for (const auto& name : calculated) {
        rows.columns.push_back(name);
        for (auto& row : rows.values) row.emplace_back();
    }
    rows_ = std::move(rows);
    first_ = first;
    if (!on_calc_fields) return;
    // A window may be swapped in while the caller reads a row away from the cursor, so the cursor
    // is put back once the handler has used it.
    const std::size_t at = cursor_;
    auto& self = const_cast<TDataSet&>(*this);  // the handler writes the calculated fields of these rows
    for (cursor_ = first; cursor_ < first + rows_.size(); ++cursor_) on_calc_fields(self);
    cursor_ = at;
}

void TDataSet::hold(std::size_t index) const {
    if (index >= first_ && index < first_ + rows_.size()) return;
    std::size_t start = 0;
    if (!rows_.empty() && index == first_ + rows_.size()) {
        start = index;  // reading on forwards (a print): the next window
    } else if (index + 1 == first_) {
        // With window 500 and first_ 1000, row 999 gives start 500, which holds 500 to 999.
        start = index + 1 > window ? index + 1 - window : 0;  // reading on backwards
    } else {
        // The window centred on the row: a reader going either way finds its neighbours held.
        start = index > window / 2 ? index - window / 2 : 0;
    }
    take_window(read_window(start, window), start);
}

void TDataSet::open() {
    if (active()) return;
    try {
        load();
    } catch (...) {
        // A failed load leaves no half-read rows behind, and the state has not been changed yet,
        // so open can be called again.
        release();
        rows_ = {};
        first_ = count_ = cursor_ = 0;
        throw;
    }
    set_state(DataSetState::browse);
    move_to(0);
}

void TDataSet::close() {
    release();
    rows_ = {};
    first_ = count_ = cursor_ = 0;
    set_state(DataSetState::inactive);
}

void TDataSet::refresh() {
    if (!active()) return;
    const std::size_t at = cursor_;
    load();
    // If the last of 5 rows is gone, cursor 4 becomes 3; an empty result puts it at 0.
    move_to(count_ == 0 ? 0 : std::min(at, count_ - 1));
}

void TDataSet::move_to(std::size_t index) {
    cursor_ = std::min(index, count_);
    if (after_scroll && !eof()) after_scroll(*this);
}

const tables::Value& TDataSet::field(std::string_view name) const {
    if (eof()) throw tables::TableError(this->name + ": no current record");
    return value_at(cursor_, name);
}

const tables::Value& TDataSet::value_at(std::size_t index, std::string_view name) const {
    if (index >= count_) throw tables::TableError(this->name + ": no row " + std::to_string(index));
    hold(index);
    // The reference points into the held window; a later read that swaps the window ends it, so
    // copy a value that must last longer.
    return rows_.at(index - first_, name);
}

void TDataSet::set_calculated(std::string_view name, tables::Value value) {
    const int column = rows_.column(name);
    if (column < 0 || eof()) throw tables::TableError(this->name + ": no field " + std::string(name));
    rows_.values.at(cursor_ - first_)[static_cast<std::size_t>(column)] = std::move(value);
}

tables::Rows TQuery::read() {
    return tables::DataFolder(database, busy_timeout).select({sql, params, filter});
}

std::size_t TQuery::read_count() {
    // load_windows reads the first window before it counts, and read_window has made copy_ by
    // then.
    if (snapshot) return copy_ ? copy_->size() : 0;
    // The statement without its order, counted; the filter narrows the counted rows as it would the
    // statement's.
    std::vector<std::string> lines;
    // Drops everything from the line that begins with ORDER BY, so that clause must start a line
    // of its own and nothing the count needs may follow it.
    for (const auto& line : sql) {
        std::string upper;
        for (char c : line) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find_first_not_of(' ') != std::string::npos &&
            upper.compare(upper.find_first_not_of(' '), 8, "ORDER BY") == 0)
            break;
        lines.push_back(line);
    }
    return tables::DataFolder(database, busy_timeout).count({lines, params, filter});
}

std::int64_t TQuery::find_row(const std::string& field, const std::string& text) const {
    if (!active()) return -1;
    // With all rows in memory or in a snapshot, the rows are compared here in order and the first
    // match wins; otherwise the search is left to the data folder.
    if (window == 0 || snapshot) {
        if (rows().column(field) < 0) return -1;
        for (std::size_t i = 0; i < record_count(); ++i)
            if (tables::asText(value_at(i, field)) == text) return static_cast<std::int64_t>(i);
        return -1;
    }
    return tables::DataFolder(database, busy_timeout).find({sql, params, filter}, field, text);
}

std::unique_ptr<TQuery> TQuery::copied() const {
    auto copy = std::make_unique<TQuery>(name, sql);
    copy->database = database;
    copy->fields = fields;
    copy->busy_timeout = busy_timeout;
    copy->params = params;
    copy->filter = filter;
    copy->window = window > 0 ? window : 500;
    copy->snapshot = true;
    return copy;
}

tables::Rows TQuery::read_window(std::size_t first, std::size_t count) const {
    if (snapshot) {
        if (!copy_)
            copy_ = std::make_unique<tables::Snapshot>(tables::DataFolder(database, busy_timeout),
                                                       tables::Query{sql, params, filter});
        return copy_->rows(first, count);
    }
    std::vector<std::string> lines = sql;
    // Comes after the statement's own ORDER BY, since SQL wants LIMIT last, so sql must not end in
    // a LIMIT of its own. The names zw_count and zw_first are taken and must not occur in params.
    lines.push_back("LIMIT :zw_count OFFSET :zw_first");
    auto values = params;
    values.emplace_back("zw_count", static_cast<std::int64_t>(count));
    values.emplace_back("zw_first", static_cast<std::int64_t>(first));
    return tables::DataFolder(database, busy_timeout).select({lines, values, filter});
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
    // No blank row is added to rows_; the new row exists only once post has inserted it.
    set_state(DataSetState::insert);
}

void TTable::post(const tables::Fields& fields, const std::string& key) {
    const DataSetState was = state();
    if (was != DataSetState::edit && was != DataSetState::insert) return;
    auto& table = connection();
    // The update finds its row by the key value read earlier, not by the one in fields, so an edit
    // may change the key itself.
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
    auto& table = connection();
    table.remove({tables::Predicate::equal(key, field(key))});
    refresh();
    set_state(DataSetState::browse);
}

tables::Table& TTable::connection() {
    const std::string path = tables::DataFolder(database, busy_timeout).pathOf(table_name);
    // The connection is kept between calls and made anew when the path or timeout changed or the
    // table is no longer in place. A reference from an earlier call ends then, so fetch it afresh
    // for each operation.
    if (!kept_ || kept_->path() != path || kept_timeout_ != busy_timeout || !kept_->stillInPlace()) {
        kept_.reset();
        kept_.emplace(path, busy_timeout);
        kept_timeout_ = busy_timeout;
    }
    return *kept_;
}

tables::Rows TTable::read() {
    auto& table = connection();
    return table.select({{"SELECT * FROM " + table_name}, {}, filtered ? filter : tables::Filter{}});
}

}  // namespace pos::data
