// The data module's datasets over the table layer: queries kept as SQL lines, tables with a filter,
// and data sources, with the events the forms rely on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tables/Tables.h"

namespace pos::data {

namespace tables = platform::tables;

enum class DataSetState {
    inactive,
    browse,
    edit,
    insert,
    setKey,
    calcFields,
    filter,
    newValue,
    oldValue,
    curValue,
    blockRead,
    internalCalc,
    opening
};

// "Inactive", "Browse", ... as the stock form's status bar shows them.
const char* state_name(DataSetState state);

// A field of a dataset with its display settings.
struct FieldSpec {
    FieldSpec(std::string name, std::string display_format = {}, std::string label = {},
              bool right_aligned = false)
        : name(std::move(name)),
          display_format(std::move(display_format)),
          label(std::move(label)),
          right_aligned(right_aligned) {}

    std::string name;
    std::string display_format;  // "#0.00", ...; empty for none
    std::string label;           // empty: the field name
    bool right_aligned = false;
};

// The rows a dataset read when it opened, with a cursor on one of them. With `window` set, only that
// many rows around the one asked for are held, read again as the cursor or a reader moves away.
class TDataSet {
  public:
    explicit TDataSet(std::string name) : name(std::move(name)) {}
    virtual ~TDataSet() = default;

    std::string name;
    std::string database;  // the folder of its tables, set at run time
    std::vector<FieldSpec> fields;
    std::vector<std::string> calculated;  // fields the OnCalcFields handler fills
    bool live = false;                    // re-read after the module's writes
    std::chrono::milliseconds busy_timeout = tables::kBusyTimeout;
    // Rows held at a time; 0 holds every row. Only datasets that can read a part of their rows use it.
    // Calculated fields are filled for each window as it is read, and once for every row on opening.
    std::size_t window = 0;

    std::function<void(TDataSet&)> after_scroll;
    std::function<void(TDataSet&)> on_calc_fields;
    std::function<void(DataSetState)> on_state_change;

    // Reads the rows and stands on the first; throws tables::TableError and stays closed on failure.
    void open();
    void close();
    // Reads the rows again, keeping the record number when it still exists.
    void refresh();

    bool active() const { return state_ != DataSetState::inactive; }
    DataSetState state() const { return state_; }
    std::size_t record_count() const { return count_; }
    // 1 for the first row; 0 when there is none.
    std::size_t rec_no() const { return count_ == 0 ? 0 : cursor_ + 1; }
    bool eof() const { return cursor_ >= count_; }
    void first() { move_to(0); }
    void next() { move_to(cursor_ + 1); }
    // Stands on row `index` (0-based), or past the last one, and runs after_scroll.
    void move_to(std::size_t index);

    // The field of the current row; throws tables::TableError for a missing field or no current row.
    const tables::Value& field(std::string_view name) const;
    // The field of row `index` (0-based), its window read when it is not held; throws
    // tables::TableError for a missing field or row.
    const tables::Value& value_at(std::size_t index, std::string_view name) const;
    // Sets a calculated field of the current row (OnCalcFields).
    void set_calculated(std::string_view name, tables::Value value);
    // The rows held: every row, or the window around the last row asked for.
    const tables::Rows& rows() const { return rows_; }

  protected:
    virtual tables::Rows read() = 0;
    // The number of rows, and `count` rows from row `first`, of a dataset that reads by windows.
    virtual std::size_t read_count() { return 0; }
    virtual tables::Rows read_window(std::size_t, std::size_t) const { return {}; }
    // Lets go of what the last reading kept besides its rows.
    virtual void release() {}
    void set_state(DataSetState state);

  private:
    void load();
    void load_windows();
    // Reads the window holding row `index` when it is not held.
    void hold(std::size_t index) const;
    // The window read from row `first`, its calculated fields added and filled.
    void take_window(tables::Rows rows, std::size_t first) const;

    DataSetState state_ = DataSetState::inactive;
    mutable tables::Rows rows_;
    mutable std::size_t first_ = 0;  // the row number of rows_'s first row
    std::size_t count_ = 0;
    // Mutable: the calculation handler of a window read on demand stands on each of its rows in turn.
    mutable std::size_t cursor_ = 0;
};

// A statement on the tables of its database folder; a filter, when set, is bound, never text.
class TQuery : public TDataSet {
  public:
    TQuery(std::string name, std::vector<std::string> sql) : TDataSet(std::move(name)), sql(std::move(sql)) {}

    std::vector<std::string> sql;
    std::vector<std::pair<std::string, tables::Value>> params;
    tables::Filter filter;
    // With a window: the result is copied once, when the dataset opens, into a temporary file, and the
    // windows are read from that copy. For a result that is costly to run again (a year's sales grouped
    // and sorted), which the windows would otherwise run once each.
    bool snapshot = false;

    // The number (0-based) of the first row whose `field` has the text `text`, found without holding
    // the rows; -1 when there is none or the dataset is closed.
    std::int64_t find_row(const std::string& field, const std::string& text) const;
    // The same statement on the same folder with the same fields, not yet open, its result to be copied
    // aside as it opens: for a reader that goes through every row in turn (a print), which would
    // otherwise run the statement again for each window.
    std::unique_ptr<TQuery> copied() const;

  protected:
    tables::Rows read() override;
    std::size_t read_count() override;
    tables::Rows read_window(std::size_t first, std::size_t count) const override;
    void release() override { copy_.reset(); }

  private:
    mutable std::unique_ptr<tables::Snapshot> copy_;
};

// Every row of one table file, or the rows its filter selects while `filtered` is on.
class TTable : public TDataSet {
  public:
    using TDataSet::TDataSet;

    std::string table_name;
    tables::Filter filter;
    bool filtered = false;

    // Editing, as the class library's table does it. edit() changes the current row (an empty table
    // appends instead); append() starts a new row that exists only in memory until post(). post()
    // writes `fields` (an update of the row whose `key` field holds the edited row's value, or an
    // insert), re-reads the rows and returns to Browse; a refused write throws tables::TableError and
    // keeps the state. cancel() drops the change. delete_current() removes the current row by its key.
    void edit();
    void append();
    void post(const tables::Fields& fields, const std::string& key);
    void cancel();
    void delete_current(const std::string& key);

  protected:
    tables::Rows read() override;

  private:
    // The connection its reads and writes go through, kept from one to the next: a new one reads the
    // table's layout again each time. Opened anew once the file at the table's name is another one (a
    // table rebuilt and put in its place) or the name or folder changed.
    tables::Table& connection();
    std::optional<tables::Table> kept_;
    std::chrono::milliseconds kept_timeout_{};
};

struct TDataSource {
    TDataSet* dataset = nullptr;
    bool enabled = true;
    bool auto_edit = true;
};

}  // namespace pos::data
