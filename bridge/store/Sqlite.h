// Thin layer over libsqlite3 through which the sales store reaches its database.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvo::store {

class SQLite3Error : public std::runtime_error {
  public:
    explicit SQLite3Error(const std::string& message, int resultCode = 0)
        : std::runtime_error(message), resultCode_(resultCode) {}
    // Another connection held the lock past the busy time-out: the same call may succeed later.
    bool isBusy() const {
        return (resultCode_ & 0xff) == SQLITE_BUSY || (resultCode_ & 0xff) == SQLITE_LOCKED;
    }

  private:
    int resultCode_;
};

class ColumnNotFound : public SQLite3Error {
  public:
    explicit ColumnNotFound(const std::string& name)
        : SQLite3Error("There is no column by name: '" + name + "' in current resultset") {}
};

// Column name to value text; NULL is the empty text, and of two equal names the first one is kept.
using SqliteRow = std::unordered_map<std::string, std::string>;

// Every row of a query, copied, with a cursor that starts on the first row.
class SqliteResult {
  public:
    bool hasRow() const { return cursor_ < rows_.size(); }
    // Moves to the next row; false once past the last one.
    bool next();

    // The named column of the current row read as T (std::string, char, std::int16_t, std::int32_t,
    // std::uint32_t, std::int64_t, double or std::tm); an unreadable value gives T's zero value.
    template <typename T>
    T get(const std::string& column) const;

    std::size_t size() const { return rows_.size(); }
    void append(SqliteRow row) { rows_.push_back(std::move(row)); }

  private:
    std::vector<SqliteRow> rows_;
    std::size_t cursor_ = 0;
};

template <>
std::string SqliteResult::get<std::string>(const std::string& column) const;
template <>
char SqliteResult::get<char>(const std::string& column) const;
template <>
std::int16_t SqliteResult::get<std::int16_t>(const std::string& column) const;
template <>
std::int32_t SqliteResult::get<std::int32_t>(const std::string& column) const;
template <>
std::uint32_t SqliteResult::get<std::uint32_t>(const std::string& column) const;
template <>
std::int64_t SqliteResult::get<std::int64_t>(const std::string& column) const;
template <>
double SqliteResult::get<double>(const std::string& column) const;
template <>
std::tm SqliteResult::get<std::tm>(const std::string& column) const;

// The SQL NULL as a bind argument.
struct SqlNull {};
// Bytes bound as a BLOB (copied).
struct SqlBlob {
    std::string_view bytes;
};

// A prepared statement; arguments bind to its parameters 1 to N, and every bind is checked.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    template <typename... Args>
    SqliteStatement(sqlite3* db, std::string_view sql, const Args&... args) : SqliteStatement(db, sql) {
        bind(args...);
    }
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Binds exactly as many arguments as the statement has parameters. Texts are copied.
    template <typename... Args>
    SqliteStatement& bind(const Args&... args) {
        checkCount(sizeof...(Args));
        int index = 0;
        (bindOne(++index, args), ...);
        return *this;
    }
    // Binds texts to parameters 1 to N.
    SqliteStatement& bindTexts(const std::vector<std::string>& texts);

    // Runs the statement to its end, dropping rows; throws unless it ends with SQLITE_DONE.
    SqliteStatement& execute();
    // Clears the bindings and rewinds the statement.
    SqliteStatement& reset();
    // Runs the statement and collects its rows; a step failure throws, never a partial result.
    SqliteResult fetch();
    // One step: true with a row to read through column*, false at the end; a failure throws.
    bool step();
    std::int64_t columnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }
    double columnDouble(int column) const { return sqlite3_column_double(stmt_, column); }
    bool columnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

    int parameterCount() const { return paramCount_; }
    sqlite3_stmt* handle() const { return stmt_; }

  private:
    void checkCount(std::size_t given) const;
    void check(int rc);
    void bindOne(int index, std::int32_t value);
    void bindOne(int index, std::int16_t value) { bindOne(index, static_cast<std::int32_t>(value)); }
    void bindOne(int index, std::uint16_t value) { bindOne(index, static_cast<std::int32_t>(value)); }
    void bindOne(int index, bool value) { bindOne(index, static_cast<std::int32_t>(value ? 1 : 0)); }
    void bindOne(int index, std::int64_t value);
    void bindOne(int index, double value);
    void bindOne(int index, float value) { bindOne(index, static_cast<double>(value)); }
    void bindOne(int index, char value);
    void bindOne(int index, std::string_view value);
    void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, const char* value);  // null binds NULL
    void bindOne(int index, SqlNull);
    void bindOne(int index, SqlBlob value);
    template <typename T>
    void bindOne(int index, const std::optional<T>& value) {
        if (value) {
            bindOne(index, *value);
        } else {
            bindOne(index, SqlNull{});
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int resultCode_ = 0;
    int paramCount_ = 0;
};

// How long a statement waits for another connection's lock (another process's included) before it fails
// with "database is locked".
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// One open database file, used by one thread at a time: its owner serialises every use (the sale book
// holds its lock around each), so SQLite takes no lock of its own at each call.
class SqliteDatabase {
  public:
    // One use of a kept statement: rewound, its bindings cleared, when the use ends, so that it holds
    // no lock between uses.
    class StatementUse {
      public:
        explicit StatementUse(SqliteStatement& statement) : statement_(statement) {}
        ~StatementUse() { statement_.reset(); }
        StatementUse(const StatementUse&) = delete;
        StatementUse& operator=(const StatementUse&) = delete;
        SqliteStatement* operator->() const { return &statement_; }
        SqliteStatement& operator*() const { return statement_; }

      private:
        SqliteStatement& statement_;
    };

    // Opens (creating when missing) the file and runs the script when one is given; every statement
    // waits up to `busyTimeout` for another connection's lock.
    SqliteDatabase(const char* path, const char* script,
                   std::chrono::milliseconds busyTimeout = kBusyTimeout);
    // Checkpoints a write-ahead log as far as other connections' reads allow, then closes.
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // The statement of `sql`, prepared on its first use and kept while the database is open: the
    // statements of every sale need not be compiled again for each one. A statement is not used
    // twice at once.
    StatementUse statement(std::string_view sql);

    // Runs the SQL text, dropping any rows.
    void exec(const char* sql);
    // Runs the SQL text and collects every row of every statement in it.
    SqliteResult query(const char* sql);
    void beginTransaction();
    // Compiles the statements that begin and end transactions now rather than at the first use of each.
    void prepareTransactions();
    // BEGIN IMMEDIATE: the write lock is taken (or waited for) before the first statement.
    void beginWriteTransaction();
    void endTransaction();
    void rollbackTransaction();
    std::int64_t lastInsertRowId() const;
    int changes() const;

    sqlite3* handle() const { return handle_; }
    int resultCode() const { return resultCode_; }
    // From now on a wait for another connection's lock gives up at once (busy), as the program ends; any
    // thread may call it.
    void stopWaiting() { stopWaiting_ = true; }

  private:
    static int waitWhileBusy(void* self, int attempt);
    void run(const char* sql, int (*callback)(void*, int, char**, char**), void* argument);

    sqlite3* handle_ = nullptr;
    char* errorText_ = nullptr;
    int resultCode_ = 0;
    bool isOpen_ = false;
    std::chrono::milliseconds busyTimeout_{0};
    std::atomic<bool> stopWaiting_{false};
    std::chrono::steady_clock::time_point waitStart_{};
    // Looked up by the SQL text as given, without a copy of it for each use.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Finalized before the handle closes.
    std::unordered_map<std::string, SqliteStatement, TextHash, std::equal_to<>> statements_;
};

// A unit of work: BEGIN at construction; commit() ends it and throws when the commit fails; a scope left
// without a commit (a failure on the way) rolls everything back.
class Transaction {
  public:
    // A write transaction takes the write lock at its start, waiting for another connection's as any
    // statement does. A read transaction that writes later would instead fail at once, without waiting,
    // when another connection wrote since its first read.
    enum Kind { Read, Write };
    explicit Transaction(SqliteDatabase& db, Kind kind = Read);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    SqliteDatabase& db_;
    bool open_ = true;
};

// "%Y-%m-%d" and "%Y-%m" of a broken-down local time.
std::string dayKey(const std::tm& time);
std::string monthKey(const std::tm& time);
// "%Y-%m-%d %H:%M:%S" of a broken-down local time.
std::string dateTimeText(const std::tm& time);
// The local broken-down time of a calendar time.
std::tm localTime(std::time_t time);

}  // namespace zelvo::store
