/*
 * Runs SQL through libsqlite3 and turns its result codes into exceptions. A database opens its
 * file, installs its lock wait and runs an optional script; after that, SQL goes either through
 * sqlite3_exec as plain text or through statements compiled once and kept by their text. A kept
 * statement is bound, stepped and rewound when its use ends, and transactions go the same way.
 * Rows are copied out as text, and the typed getters parse that text only when a column is read.
 * Kept statements have to be gone before the connection closes.
 */
#include "bridge/store/Sqlite.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string_view>
#include <thread>

#include "bridge/store/WalGathering.h"
#include "platform/OwnFiles.h"

namespace zelvo::store {

namespace {

// Because of this a NULL and an empty text look the same once they are in a row.
const char* orEmpty(const char* text) { return text ? text : ""; }

// Leading white space and an optional sign, then decimal digits, as a stream would read them.
std::optional<long long> readInteger(const std::string& text) {
    // Text after the digits is ignored, so "12abc" gives 12 and "3.7" gives 3.
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    // strtoll returns 0 when it finds no digits, which could not be told from a real zero.
    if (*p < '0' || *p > '9') return std::nullopt;
    // strtoll leaves errno alone on success, so an old ERANGE would make a good number look out of
    // range.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(start, &end, 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

// Called by sqlite3_exec for each row; the argument is the result that query() passed in. Any
// return value but 0 would abort the remaining rows and statements.
int collectRow(void* argument, int count, char** values, char** names) {
    SqliteRow row;
    for (int i = 0; i < count; ++i) row.emplace(orEmpty(names[i]), orEmpty(values[i]));
    static_cast<SqliteResult*>(argument)->append(std::move(row));
    return 0;
}

int dropRow(void*, int, char**, char**) { return 0; }

}  // namespace

// ---- SqliteResult

bool SqliteResult::next() {
    // The cursor stops at the row count, so further calls stay false. With two rows the first call
    // moves 0 to 1 and returns true, the second moves 1 to 2 and returns false. The first row is
    // read before any call.
    if (cursor_ >= rows_.size()) return false;
    ++cursor_;
    return cursor_ < rows_.size();
}

namespace {

// A cursor past the last row, or an empty result, throws std::out_of_range from at(), and an
// unknown column throws ColumnNotFound. Only a value that is present but unreadable becomes zero
// in the getters.
const std::string& cell(const std::vector<SqliteRow>& rows, std::size_t cursor, const std::string& column) {
    const SqliteRow& row = rows.at(cursor);
    auto it = row.find(column);
    if (it == row.end()) throw ColumnNotFound(column);
    return it->second;
}

}  // namespace

template <>
std::string SqliteResult::get<std::string>(const std::string& column) const {
    const std::string& text = cell(rows_, cursor_, column);
    // Only the first line is returned; without a line break find() gives npos and the whole text
    // is taken.
    return text.substr(0, text.find('\n'));
}

template <>
char SqliteResult::get<char>(const std::string& column) const {
    for (char c : cell(rows_, cursor_, column)) {
        // isspace is undefined for negative values, which a signed char holds for bytes above 127.
        if (!std::isspace(static_cast<unsigned char>(c))) return c;
    }
    return 0;
}

template <>
std::int16_t SqliteResult::get<std::int16_t>(const std::string& column) const {
    const auto value = readInteger(cell(rows_, cursor_, column));
    // A value that does not fit becomes 0 instead of wrapping: 40000 gives 0, not -25536.
    if (!value || *value < INT16_MIN || *value > INT16_MAX) return 0;
    return static_cast<std::int16_t>(*value);
}

template <>
std::int32_t SqliteResult::get<std::int32_t>(const std::string& column) const {
    const auto value = readInteger(cell(rows_, cursor_, column));
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return 0;
    return static_cast<std::int32_t>(*value);
}

template <>
std::uint32_t SqliteResult::get<std::uint32_t>(const std::string& column) const {
    const auto value = readInteger(cell(rows_, cursor_, column));
    // The comparison is made in 64 bits, so "-1" gives 0 and not 4294967295.
    if (!value || *value < 0 || *value > UINT32_MAX) return 0;
    return static_cast<std::uint32_t>(*value);
}

template <>
std::int64_t SqliteResult::get<std::int64_t>(const std::string& column) const {
    return readInteger(cell(rows_, cursor_, column)).value_or(0);
}

template <>
double SqliteResult::get<double>(const std::string& column) const {
    const std::string& text = cell(rows_, cursor_, column);
    std::istringstream in(text);
    // Keeps the point as decimal separator whatever the global locale; under one with a decimal
    // comma, "12.50" could stop at 12.
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value)) return 0;
    return value;
}

template <>
std::tm SqliteResult::get<std::tm>(const std::string& column) const {
    const std::string& text = cell(rows_, cursor_, column);
    std::tm tm{};
    int field[6] = {};
    // The count of fields read decides which members are set, so a shorter text fills only its
    // leading ones. "2024-03-05" gives tm_year 124, tm_mon 2 and tm_mday 5 with the time at zero;
    // an empty text leaves everything zero.
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &field[0], &field[1], &field[2],
                                 &field[3], &field[4], &field[5]);
    if (read >= 1) tm.tm_year = field[0] - 1900;
    if (read >= 2) tm.tm_mon = field[1] - 1;
    if (read >= 3) tm.tm_mday = field[2];
    if (read >= 4) tm.tm_hour = field[3];
    if (read >= 5) tm.tm_min = field[4];
    if (read >= 6) tm.tm_sec = field[5];
    return tm;
}

// ---- SqliteStatement

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // The length is passed, so the view needs no terminating zero. Only the first statement in the
    // text is compiled.
    resultCode_ = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), 0, &stmt_, nullptr);
    if (resultCode_ != SQLITE_OK) {
        // The destructor does not run when this constructor throws, so cleanup happens here.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw SQLite3Error(sqlite3_errmsg(db_), resultCode_);
    }
    paramCount_ = sqlite3_bind_parameter_count(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), resultCode_(other.resultCode_), paramCount_(other.paramCount_) {
    // The emptied source finalizes nothing when it is destroyed, so exactly one object owns the
    // statement. Storing a new statement in the database's map relies on this move.
    other.db_ = nullptr;
    other.stmt_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this test, assigning an object to itself would finalize its own statement.
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        resultCode_ = other.resultCode_;
        paramCount_ = other.paramCount_;
        other.db_ = nullptr;
        other.stmt_ = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

void SqliteStatement::checkCount(std::size_t given) const {
    // Checked before the first bind: a parameter left unbound would silently count as NULL.
    if (given != static_cast<std::size_t>(paramCount_)) {
        throw SQLite3Error("Count of arguments does not equal count of questionmarks");
    }
}

// SQLite refuses a bind on a statement that has been stepped and not yet reset, and that surfaces
// here. The error carries no result code, so isBusy() is false for it.
void SqliteStatement::check(int rc) {
    resultCode_ = rc;
    if (rc != SQLITE_OK) throw SQLite3Error(sqlite3_errmsg(db_));
}

void SqliteStatement::bindOne(int index, std::int32_t value) { check(sqlite3_bind_int(stmt_, index, value)); }

void SqliteStatement::bindOne(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
}

void SqliteStatement::bindOne(int index, double value) { check(sqlite3_bind_double(stmt_, index, value)); }

void SqliteStatement::bindOne(int index, char value) {
    // The address is that of a parameter that ends with this call, so SQLite has to take its own
    // copy.
    check(sqlite3_bind_text(stmt_, index, &value, 1, SQLITE_TRANSIENT));
}

void SqliteStatement::bindOne(int index, std::string_view value) {
    check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bindOne(int index, const char* value) {
    if (!value) {
        bindOne(index, SqlNull{});
        return;
    }
    check(sqlite3_bind_text(stmt_, index, value, -1, SQLITE_TRANSIENT));
}

void SqliteStatement::bindOne(int index, SqlNull) { check(sqlite3_bind_null(stmt_, index)); }

void SqliteStatement::bindOne(int index, SqlBlob value) {
    // A null pointer would bind NULL: no bytes are an empty BLOB.
    static const char none = 0;
    check(sqlite3_bind_blob(stmt_, index, value.bytes.empty() ? &none : value.bytes.data(),
                            static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT));
}

SqliteStatement& SqliteStatement::bindTexts(const std::vector<std::string>& texts) {
    checkCount(texts.size());
    int index = 0;
    // SQLite numbers parameters from 1, hence the increment before use.
    for (const std::string& text : texts) bindOne(++index, text);
    return *this;
}

bool SqliteStatement::step() {
    resultCode_ = sqlite3_step(stmt_);
    if (resultCode_ == SQLITE_ROW) return true;
    if (resultCode_ == SQLITE_DONE) return false;
    // The code travels with the error, so a caller can ask isBusy() and try again later.
    throw SQLite3Error(sqlite3_errmsg(db_), resultCode_);
}

SqliteStatement& SqliteStatement::execute() {
    while (step()) {
    }
    return *this;
}

SqliteStatement& SqliteStatement::reset() {
    // A plain reset keeps the bindings, so they are cleared separately.
    sqlite3_clear_bindings(stmt_);
    // sqlite3_reset repeats the error of the last failed step. It is stored and not thrown,
    // because ~StatementUse calls this and an exception leaving a destructor would end the
    // program.
    resultCode_ = sqlite3_reset(stmt_);
    return *this;
}

SqliteResult SqliteStatement::fetch() {
    SqliteResult result;
    while (step()) {
        SqliteRow row;
        const int count = sqlite3_column_count(stmt_);
        for (int i = 0; i < count; ++i) {
            // The text is asked for before its length: this call may convert a number to text, and
            // the byte count then belongs to the converted form.
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            const int bytes = sqlite3_column_bytes(stmt_, i);
            row.emplace(orEmpty(sqlite3_column_name(stmt_, i)),
                        value ? std::string(value, static_cast<std::size_t>(bytes)) : std::string());
        }
        result.append(std::move(row));
    }
    return result;
}

// ---- SqliteDatabase

// The busy time-out, given up as soon as the program ends.
int SqliteDatabase::waitWhileBusy(void* self, int attempt) {
    auto& db = *static_cast<SqliteDatabase*>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts the attempts for one lock from 0, so each new wait restarts the clock.
    if (attempt == 0) db.waitStart_ = now;
    // Returning 0 makes the blocked call fail as busy; returning 1 makes SQLite try the lock
    // again.
    if (db.stopWaiting_ || now - db.waitStart_ >= db.busyTimeout_) return 0;
    // The short sleep bounds how long stopWaiting() goes unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
}

// Each stage runs only while the result is SQLITE_OK, and any failure ends in the one cleanup
// block below, since the destructor will not run.
SqliteDatabase::SqliteDatabase(const char* path, const char* script, std::chrono::milliseconds busyTimeout) {
    // Sales are customer data: the file, and the journals SQLite makes with its bits, are the user's
    // alone.
    if (path && *path && std::string_view(path) != ":memory:" && std::strncmp(path, "file:", 5) != 0) {
        // Done before the open, which would otherwise create a missing file itself with default
        // permissions.
        platform::createPrivateFile(path);
    }
    // A commit's log frames reach the file in one write, not two a page.
    resultCode_ = sqlite3_open_v2(orEmpty(path), &handle_,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                  walGatheringVfs());
    isOpen_ = resultCode_ == SQLITE_OK;
    busyTimeout_ = busyTimeout;
    // Installed before the script, so that the script's statements wait for locks too.
    if (isOpen_) resultCode_ = sqlite3_busy_handler(handle_, &SqliteDatabase::waitWhileBusy, this);
    if (resultCode_ == SQLITE_OK && script) {
        resultCode_ = sqlite3_exec(handle_, script, dropRow, nullptr, &errorText_);
    }
    if (resultCode_ != SQLITE_OK) {
        // Copied into a string first, because freeing the error text and closing the handle
        // invalidate the sources. Without a handle only the generic text of the code is available.
        std::string detail =
            errorText_ ? errorText_ : (handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(resultCode_));
        std::string message =
            "Database can't be initialized: \nResult: " + std::to_string(resultCode_) + "\t" + detail;
        sqlite3_free(errorText_);
        errorText_ = nullptr;
        // sqlite3_open hands out a handle even when it fails; it must be closed all the same.
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw SQLite3Error(message, resultCode_);
    }
}

SqliteDatabase::~SqliteDatabase() {
    // sqlite3_close refuses to close while statements exist, and members are destroyed only after
    // this body has run.
    statements_.clear();
    sqlite3_free(errorText_);
    if (!isOpen_) return;
    // Another process holding the file open keeps SQLite's own checkpoint at close from running; a passive
    // one copies what no reader still needs and never waits.
    sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close(handle_);
}

// The exact text is the key, so two spellings of one query are kept as two statements, and values
// belong in parameters. When compiling throws, nothing is stored.
SqliteDatabase::StatementUse SqliteDatabase::statement(std::string_view sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        it = statements_.emplace(std::string(sql), SqliteStatement(handle_, sql)).first;
    }
    // References into an unordered_map survive later insertions, so this use stays valid while
    // other statements are added.
    return StatementUse(it->second);
}

void SqliteDatabase::run(const char* sql, int (*callback)(void*, int, char**, char**), void* argument) {
    // The message of the last failure belongs to this object until the next run or the destructor.
    sqlite3_free(errorText_);
    errorText_ = nullptr;
    // Execution stops at the first failing statement; earlier ones keep their effect unless a
    // transaction encloses them.
    resultCode_ = sqlite3_exec(handle_, sql, callback, argument, &errorText_);
    if (resultCode_ != SQLITE_OK) {
        throw SQLite3Error(errorText_ ? errorText_ : sqlite3_errstr(resultCode_), resultCode_);
    }
}

void SqliteDatabase::exec(const char* sql) {
    if (!sql) throw SQLite3Error("No sql parameter");
    run(sql, dropRow, nullptr);
}

SqliteResult SqliteDatabase::query(const char* sql) {
    if (!sql) throw SQLite3Error("No sql parameter");
    SqliteResult result;
    // When this throws, the rows gathered so far are discarded with the local result.
    run(sql, collectRow, &result);
    return result;
}

namespace {
// Shared by the calls below and prepareTransactions(), which helps only if both look up the same
// text.
constexpr const char* kBegin = "BEGIN TRANSACTION";
constexpr const char* kBeginWrite = "BEGIN IMMEDIATE TRANSACTION";
constexpr const char* kEnd = "END TRANSACTION";
constexpr const char* kRollback = "ROLLBACK TRANSACTION";
}  // namespace

// The temporary use lives to the end of the full expression, so the statement is rewound right
// after it has run.
void SqliteDatabase::beginTransaction() { statement(kBegin)->execute(); }
void SqliteDatabase::beginWriteTransaction() { statement(kBeginWrite)->execute(); }
void SqliteDatabase::endTransaction() { statement(kEnd)->execute(); }
void SqliteDatabase::rollbackTransaction() { statement(kRollback)->execute(); }

void SqliteDatabase::prepareTransactions() {
    // Looking a statement up is enough to compile and keep it; nothing is executed.
    for (const char* sql : {kBegin, kBeginWrite, kEnd, kRollback}) statement(sql);
}

// This belongs to the connection, not to a statement, so read it before another insert runs.
std::int64_t SqliteDatabase::lastInsertRowId() const {
    return isOpen_ ? sqlite3_last_insert_rowid(handle_) : -1;
}

int SqliteDatabase::changes() const { return isOpen_ ? sqlite3_changes(handle_) : 0; }

// ---- Transaction

Transaction::Transaction(SqliteDatabase& db, Kind kind) : db_(db) {
    // If BEGIN throws, the destructor does not run, so no rollback is tried for a transaction that
    // never started.
    if (kind == Write) {
        db_.beginWriteTransaction();
    } else {
        db_.beginTransaction();
    }
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        db_.rollbackTransaction();
    } catch (const SQLite3Error&) {
        // SQLite may already have rolled back on its own (an I/O failure); nothing is left open then.
    }
}

void Transaction::commit() {
    // Cleared first, so that the destructor does not roll back again after a failed commit has
    // been handled here.
    open_ = false;
    try {
        db_.endTransaction();
    } catch (const SQLite3Error&) {
        // A failed commit (a busy or full disk) keeps the transaction open: undo it, then report.
        if (!sqlite3_get_autocommit(db_.handle())) {
            // A second failure is swallowed so that the caller gets the commit's own error.
            try {
                db_.rollbackTransaction();
            } catch (const SQLite3Error&) {
            }
        }
        throw;
    }
}

// ---- Date keys

namespace {

// Numbers only, the same in every locale: no stream is needed for them.
std::string formatTime(const std::tm& time, const char* pattern) {
    // The longest pattern used gives 19 characters, as in "2024-03-05 14:07:09", well within the
    // buffer.
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, pattern, &time);
    return std::string(text, length);
}

}  // namespace

// Zero padding makes text order equal date order for four-digit years, and the month key is the
// first seven characters of the day key.
std::string dayKey(const std::tm& time) { return formatTime(time, "%Y-%m-%d"); }
std::string monthKey(const std::tm& time) { return formatTime(time, "%Y-%m"); }
std::string dateTimeText(const std::tm& time) { return formatTime(time, "%Y-%m-%d %H:%M:%S"); }

std::tm localTime(std::time_t time) {
    std::tm tm{};
    // Fills the caller's structure, where localtime would share one static buffer between threads.
    localtime_r(&time, &tm);
    return tm;
}

}  // namespace zelvo::store
