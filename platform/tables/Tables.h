// The table layer of kv_desk_7100: one SQLite file per table in a data folder, named as the Paradox
// table files were, handing text over as Windows-1250.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/tables/TableDef.h"

struct sqlite3;

namespace platform::tables {

// Every failure of the layer; the text is the engine's, with the file it concerns.
class TableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    TableError(const std::string& text, bool constraint)
        : std::runtime_error(text), constraint_(constraint) {}

    // The table refused a row by its keys or required fields; the other rows may go on.
    bool constraint() const { return constraint_; }

  private:
    bool constraint_ = false;
};

// NULL, an integer (Long Integer, Logical), a number, or a text in Windows-1250 (Date and Time as ISO
// text).
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

bool isNull(const Value& value);
// Conversions as a field's AsInteger, AsFloat and AsString read them; NULL gives 0 or "".
std::int64_t asInteger(const Value& value);
double asNumber(const Value& value);
std::string asText(const Value& value);

// A filter condition on one field; the value is always bound, never put into the statement's text.
struct Predicate {
    enum class Kind { equal, prefix, range, contains };
    Kind kind = Kind::equal;
    std::string field;
    Value value;  // equal: the value (NULL matches NULL); prefix, contains: the text; range: the lower bound
    Value upper;  // range: the upper bound; NULL leaves that side open
    bool ignoreCase = false;  // prefix: compared after the layer's UPPER

    static Predicate equal(std::string field, Value value) {
        return {Kind::equal, std::move(field), std::move(value), {}, false};
    }
    static Predicate prefix(std::string field, std::string text, bool ignoreCase) {
        return {Kind::prefix, std::move(field), std::move(text), {}, ignoreCase};
    }
    static Predicate range(std::string field, Value low, Value high) {
        return {Kind::range, std::move(field), std::move(low), std::move(high), false};
    }
    // The text anywhere in the field, both sides in the layer's upper case.
    static Predicate contains(std::string field, std::string text) {
        return {Kind::contains, std::move(field), std::move(text), {}, true};
    }
    bool operator==(const Predicate&) const = default;
};
using Filter = std::vector<Predicate>;

// A statement kept as lines, naming its table by file name ("SELECT * FROM KV7100_SKLAD"), with
// named parameters (":DOKLAD") and a filter the layer adds as a WHERE condition before an ORDER BY or
// GROUP BY line.
struct Query {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, Value>> params;  // names without the ':'
    Filter filter;
};

// The rows of a statement, copied.
class Rows {
  public:
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> values;

    std::size_t size() const { return values.size(); }
    bool empty() const { return values.empty(); }
    // The column's position, found without regard to case; -1 when there is none.
    int column(std::string_view name) const;
    // Throws TableError when the column is missing or the row is out of range.
    const Value& at(std::size_t row, std::string_view name) const;
};

// Fields of a written row in the order given; texts of Alpha fields are cut to their size.
using Fields = std::vector<std::pair<std::string, Value>>;

struct ColumnInfo {
    std::string name;
    std::string type;
    bool notNull = false;
    std::string defaultValue;
    bool primaryKey = false;
};

// How long a statement waits for another workstation's lock before it fails.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};
// The most a table's rollback journal keeps on disk between transactions.
inline constexpr std::int64_t kJournalSizeLimit = 1 << 20;

// The one table inside every table file, whatever the file is called.
inline constexpr const char* kInnerTable = "data";

// An UPPER that knows the Slovak letters (and the rest of Latin-1 and Latin Extended-A), over UTF-8.
std::string upperUtf8(std::string_view utf8);
// The same over Windows-1250 bytes.
std::string upperWindows1250(std::string_view bytes);

// The collation that name columns sort by: "ORDER BY NAZOV COLLATE SLOVAK". It compares UTF-8 texts with
// the comparison given to setNameCollation (negative, zero or positive), by bytes until one is given.
inline constexpr const char* kNameCollation = "SLOVAK";
using TextCompare = int (*)(std::string_view a, std::string_view b);
// Once at program start; every open table compares with it from then on.
void setNameCollation(TextCompare compare);
// Two names compared as the collation compares them.
int compareNames(std::string_view a, std::string_view b);

// One open table file. A statement names its table by the file's name, with or without ".db".
class Table {
  public:
    // readOnly: a file of another program, read as it stands: no lock, no journal, nothing written.
    enum class Access { readWrite, readOnly };

    // Opens an existing file; throws TableError when it cannot be opened or holds no table.
    explicit Table(std::string path, std::chrono::milliseconds busyTimeout = kBusyTimeout,
                   Access access = Access::readWrite);
    Table(Table&& other) noexcept;
    Table& operator=(Table&& other) noexcept;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table();

    const std::string& path() const { return path_; }
    // Whether its path still names the file it opened, as a regular file of the same owner: false once
    // that file was removed or given away, or another one (a table rebuilt and linked or renamed into
    // place, a link) took its name.
    bool stillInPlace() const;

    Rows select(const Query& query);
    // Runs a statement without values (schema changes); returns the rows changed.
    int execute(const Query& query);
    // Appends a row; returns its row id.
    std::int64_t insert(const Fields& fields);
    // Changes the rows the filter selects (every row for an empty one); returns their number.
    int update(const Fields& fields, const Filter& filter);
    int remove(const Filter& filter);

    std::vector<ColumnInfo> columns();
    bool hasColumn(std::string_view name);
    // Index names with their fields, as index_list and index_info give them.
    std::vector<std::pair<std::string, std::vector<std::string>>> indexes();

    // A consistent copy of the table at `destination` by the online backup, verified by opening the copy
    // and checking it; a failure removes the copy and throws.
    void copyTo(const std::string& destination);

    sqlite3* handle() const { return db_; }

  private:
    friend class WriteTransaction;
    friend class Snapshot;
    friend class DataFolder;
    void run(const char* sql);
    std::string resolveTable(std::string_view sql) const;
    int alphaSizeOf(const std::string& column);

    std::string path_;
    std::string stem_;  // the file name without ".db", which statements use
    sqlite3* db_ = nullptr;
    // The file at the path when it was opened.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    uid_t owner_ = 0;
    std::vector<ColumnInfo> columnCache_;
};

// BEGIN IMMEDIATE: the write lock is taken (or waited for) first, so no other workstation writes in
// between; a scope left without commit() rolls back.
class WriteTransaction {
  public:
    explicit WriteTransaction(Table& table);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

  private:
    Table& table_;
    bool open_ = true;
};

// The folder the tables lie in. Workstations sharing it wait for each other's locks (rollback journal,
// POSIX locks), so the folder needs a file system with working locks.
class DataFolder {
  public:
    // Throws TableError when `dir` is not a folder.
    explicit DataFolder(std::string dir, std::chrono::milliseconds busyTimeout = kBusyTimeout);

    const std::string& dir() const { return dir_; }
    // The file of a table name (".db" added when missing) in this folder, an existing file matched
    // without regard to case. Throws TableError for a name that is not a plain file name.
    std::string pathOf(std::string_view name) const;
    bool exists(std::string_view name) const;
    // A file there that holds no table at all: empty, or a database without tables.
    bool isBlank(std::string_view name) const;
    Table open(std::string_view name) const;
    // Creates a table file that does not exist yet, or in place of a blank one; others see the whole
    // file or none.
    void create(std::string_view name, const TableDef& def) const;
    // Runs a query on the table its statement names.
    Rows select(const Query& query) const;
    // The number of rows the query gives, its filter included.
    std::size_t count(const Query& query) const;
    // The number (0-based) of the first row whose `column` has the text `text`, its rows read in turn
    // and none kept; -1 when there is none.
    std::int64_t find(const Query& query, std::string_view column, std::string_view text) const;

  private:
    std::string dir_;  // ends with '/'
    std::chrono::milliseconds busyTimeout_;
};

// The rows of a statement copied once into a temporary file of its own (deleted when it closes), read
// back by row number: a large result that is costly to run again is then neither held in memory nor run
// again for each part read. The table file is read, and locked, only while the copy is made.
class Snapshot {
  public:
    // Runs the query on the table its statement names; throws TableError as a select does.
    Snapshot(const DataFolder& folder, const Query& query);

    std::size_t size() const { return size_; }
    // Up to `count` rows from row `first` (0-based), in the statement's order.
    Rows rows(std::size_t first, std::size_t count) const;

  private:
    Table table_;
    std::vector<std::string> columns_;
    std::size_t size_ = 0;
};

// The table name a statement names (its first FROM, INTO, UPDATE, JOIN or TABLE operand); empty when
// there is none.
std::string statementTable(std::string_view sql);

}  // namespace platform::tables
