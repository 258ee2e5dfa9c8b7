/*
 * Runs SQL against tables kept as one SQLite file apiece in a data folder, taking queries as lines
 * of text plus a structured filter. A query is composed with its filter into one statement with
 * named parameters, the table name in it is checked and swapped for the one inner table name, and
 * the result is prepared, bound and stepped. Program text is Windows-1250 while the files hold
 * UTF-8, so conversion happens at binding and at reading a column. Connections come from one
 * opening function, which installs the custom file layer, the accent-aware UPPER and the name
 * collation. Table owns a connection, WriteTransaction borrows one from a Table that must outlive
 * it, and Snapshot keeps its own open because its temporary copy lives there.
 */
#include "platform/tables/Tables.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Codec.h"
#include "platform/Cp1250Table.h"
#include "platform/OwnFiles.h"

namespace platform::tables {

namespace {

// Works byte by byte, so under the default C locale only A to Z change. File names that differ in
// the case of an accented letter therefore stay different.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The name must be longer than the suffix, so "Sales.DB" counts but a bare ".db" does not;
// withoutDb thus never cuts a name down to nothing.
bool endsWithDb(std::string_view name) {
    return name.size() > 3 && lower(name.substr(name.size() - 3)) == ".db";
}

std::string withoutDb(std::string_view name) {
    return std::string(endsWithDb(name) ? name.substr(0, name.size() - 3) : name);
}

std::string fileName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// No inner quote is doubled here: checkIdentifier has to throw for a name that could hold one.
// Identifiers cannot be bound as parameters, so field names reach the SQL text through this
// function.
std::string quoted(std::string_view identifier) {
    checkIdentifier(identifier);
    return "\"" + std::string(identifier) + "\"";
}

// Covers Latin-1 and Latin Extended-A, where cases mostly come in neighbouring pairs. In two
// stretches the capital is the even code, so 0x10D becomes 0x10C; in the other two it is the odd
// one, so 0x17E becomes 0x17D. 0xF7 is the division sign and has no capital, and the capital of
// 0xFF lies outside its block at 0x178. Other code points come back unchanged.
char32_t upperCodePoint(char32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
    if (cp == 0xFF) return 0x178;
    const bool odd = cp & 1;
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return odd ? cp - 1 : cp;
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return odd ? cp : cp - 1;
    return cp;
}

// The lead byte carries the length and the high bits, the following bytes six bits apiece. For
// 0x10C, 0x10C >> 6 is 4 and the low six bits are 0x0C, giving the bytes C4 8C.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Takes the place of SQLite's own upper(), which folds ASCII letters only. NULL stays NULL, as
// with the built-in, so a comparison on it does not match.
void upperFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its byte count: fetching may convert the value to UTF-8, and the
    // count must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const std::string upper = upperUtf8(std::string_view(text, sqlite3_value_bytes(args[0])));
    // SQLITE_TRANSIENT makes the engine take its own copy, since the local string is gone once
    // this function returns.
    sqlite3_result_text(context, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
}

// A prepared statement, finalized when it goes.
class Statement {
  public:
    // If preparing fails, the constructor throws and the destructor does not run; nothing leaks,
    // because SQLite leaves the statement pointer null on an error.
    Statement(sqlite3* db, const std::string& sql, const std::string& path) : db_(db), path_(path) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const std::vector<std::pair<std::string, Value>>& values) {
        // The count check catches a parameter left without a value, the lookup below a value
        // without a parameter. With distinct names in the list, both together mean that the
        // statement is fully bound. A name used twice in the SQL is one parameter and needs one
        // value.
        if (sqlite3_bind_parameter_count(stmt_) != static_cast<int>(values.size())) {
            throw TableError("the statement's parameters and values differ: " + path_);
        }
        for (const auto& [name, value] : values) {
            const int index = sqlite3_bind_parameter_index(stmt_, (":" + name).c_str());
            if (index == 0) throw TableError("no parameter :" + name + ": " + path_);
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::int64_t>(value)) {
                rc = sqlite3_bind_int64(stmt_, index, std::get<std::int64_t>(value));
            } else if (std::holds_alternative<double>(value)) {
                rc = sqlite3_bind_double(stmt_, index, std::get<double>(value));
            } else if (std::holds_alternative<std::string>(value)) {
                // The converted text lives just for this branch, hence SQLITE_TRANSIENT: the
                // engine reads the value later, when the statement is stepped.
                const std::string utf8 = platform::codec::windows1250ToUtf8(std::get<std::string>(value));
                rc = sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                                       SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(stmt_, index);
            }
            if (rc != SQLITE_OK) fail();
        }
    }

    // True means a row is ready for column(), false that the statement has finished. Other
    // results, a busy timeout among them, leave as a TableError, so a loop over step() cannot
    // mistake a failure for the end of the rows.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail();
    }

    Value column(int i) const {
        switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
            case SQLITE_FLOAT:
                return sqlite3_column_double(stmt_, i);
            case SQLITE_NULL:
                return {};
            default: {
                // Text and blobs both come this way, read as raw bytes so that no conversion is
                // applied to a blob. The pointer is null for a zero-length blob, which a
                // string_view with the length 0 then covers. The size is asked for after the
                // pointer, in the order SQLite requires.
                const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
                const std::string_view bytes(text ? text : "", sqlite3_column_bytes(stmt_, i));
                try {
                    return platform::codec::utf8ToWindows1250(bytes);
                } catch (const std::range_error&) {
                    return std::string(bytes);  // not UTF-8: handed over as stored
                }
            }
        }
    }

    sqlite3_stmt* get() const { return stmt_; }

    // The column names are filled in even when no row comes back, so an empty result can still be
    // asked for its fields. The whole result is held in memory; Snapshot is the way round that for
    // large ones.
    Rows all() {
        Rows rows;
        // The columns once the first step ran: a connection kept open prepares with the layout it read
        // last, and the engine prepares again at the step when another connection changed it since.
        bool more = step();
        const int count = sqlite3_column_count(stmt_);
        for (int i = 0; i < count; ++i) rows.columns.emplace_back(sqlite3_column_name(stmt_, i));
        for (; more; more = step()) {
            std::vector<Value> row;
            row.reserve(count);
            for (int i = 0; i < count; ++i) row.push_back(column(i));
            rows.values.push_back(std::move(row));
        }
        return rows;
    }

  private:
    // The low byte of an SQLite code is its primary code: a unique violation reported as 2067 is
    // 19 after the mask, which is SQLITE_CONSTRAINT. The flag lets a caller tell a broken
    // constraint from other failures without reading the message.
    [[noreturn]] void fail() const {
        throw TableError(std::string(sqlite3_errmsg(db_)) + ": " + path_,
                         (sqlite3_errcode(db_) & 0xFF) == SQLITE_CONSTRAINT);
    }

    sqlite3* db_;
    // A reference, not a copy: the string given to the constructor must outlive the statement, so
    // a Table must not be moved or destroyed while one of its statements is in use.
    const std::string& path_;
    sqlite3_stmt* stmt_ = nullptr;
};

using Binds = std::vector<std::pair<std::string, Value>>;

// The backslash is escaped as well, since it is the escape character named in the LIKE conditions:
// "5%_a" becomes "5\%\_a" and matches just those characters.
std::string escapeLike(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// UPPER(field) LIKE '%TEXT%' with the text's own wildcards escaped.
std::string containsCondition(const std::string& column, const std::string& text,
                              const std::function<std::string(Value)>& param) {
    // Both sides go through the same folding: the column in the engine by upperFunction, the text
    // here by upperWindows1250. The order is escape first, then add the outer percent signs, which
    // have to stay wildcards.
    return "UPPER(" + column + ") LIKE " + param("%" + escapeLike(upperWindows1250(text)) + "%") +
           " ESCAPE '\\'";
}

// The filter as a condition over named parameters :zf1, :zf2, ... appended to `binds`.
std::string renderFilter(const Filter& filter, Binds& binds) {
    // An empty filter gives an empty string, and callers then leave out WHERE altogether. The
    // conditions are joined by AND, so a row has to meet the whole filter.
    std::string out;
    auto param = [&binds](Value value) {
        // Numbers follow the size of the shared list, not a count of filter values: after two
        // parameters of the query the first one here is :zf3. As the list only grows while the
        // filter is rendered, no number comes twice.
        const std::string name = "zf" + std::to_string(binds.size() + 1);
        binds.emplace_back(name, std::move(value));
        return ":" + name;
    };
    for (const auto& p : filter) {
        const std::string column = quoted(p.field);
        std::string condition;
        switch (p.kind) {
            case Predicate::Kind::equal:
                // In SQL "= NULL" is true for no row, so a null value needs its own form.
                condition = isNull(p.value) ? column + " IS NULL" : column + " = " + param(p.value);
                break;
            case Predicate::Kind::prefix: {
                const std::string text = asText(p.value);
                if (p.ignoreCase) {
                    condition = "UPPER(" + column + ") LIKE " +
                                param(escapeLike(upperWindows1250(text)) + "%") + " ESCAPE '\\'";
                } else {
                    // The length is counted in bytes of Windows-1250, one per character, while
                    // substr counts characters of the stored UTF-8. "Čaj" is 3 here and 3 there,
                    // although it takes 4 bytes in the file; text held in a multi-byte encoding
                    // would break this. The length gets its parameter in a statement of its own,
                    // before the text, so the numbering does not hang on evaluation order.
                    const std::string length = param(static_cast<std::int64_t>(text.size()));
                    condition = "substr(" + column + ", 1, " + length + ") = " + param(text);
                }
                break;
            }
            // Both ends are inclusive, and a null end leaves that side open. With both open the
            // condition is the constant 1, which holds for rows where the field is NULL too; a
            // range with an end leaves those out.
            case Predicate::Kind::range:
                if (!isNull(p.value)) condition = column + " >= " + param(p.value);
                if (!isNull(p.upper)) {
                    if (!condition.empty()) condition += " AND ";
                    condition += column + " <= " + param(p.upper);
                }
                if (condition.empty()) condition = "1";
                break;
            case Predicate::Kind::contains:
                condition = containsCondition(column, asText(p.value), param);
                break;
        }
        if (!out.empty()) out += " AND ";
        // The parentheses keep a condition made of two parts whole when it is joined to its
        // neighbours.
        out += "(" + condition + ")";
    }
    return out;
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Spaces are cut at the front only and letters change one byte for one. Position k in the result
// is therefore position k plus the cut length in the original, which composeQuery relies on to
// insert into the untouched line.
std::string trimmedUpper(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
    std::string out(line.substr(start));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The query's lines with its filter added as WHERE (or AND) before the first ORDER BY or GROUP BY line.
std::string composeQuery(const Query& query, Binds& binds) {
    // The query's own parameters come first and the filter's are appended, so the list matches the
    // finished statement. Whatever the caller had in it is replaced.
    binds = query.params;
    std::vector<std::string> lines = query.lines;
    const std::string condition = renderFilter(query.filter, binds);
    if (!condition.empty()) {
        // Ends as the index of the first ORDER BY or GROUP BY line, or as the number of lines when
        // there is none. Those words are looked for at the start of a line, so a query must begin
        // such a clause on a line of its own for the filter to land before it.
        std::size_t at = 0;
        bool hasWhere = false;
        for (; at < lines.size(); ++at) {
            const std::string line = trimmedUpper(lines[at]);
            if (line.rfind("ORDER BY", 0) == 0 || line.rfind("GROUP BY", 0) == 0) break;
            if (hasWhere) continue;
            // The statement's own condition in parentheses: the filter narrows all of it, OR terms too.
            const std::size_t lead = lines[at].size() - (line.size());
            // Becomes the position just after the word WHERE. Given "WHERE a = 1 OR b = 2", " ("
            // goes in at 5 and the line reads "WHERE ( a = 1 OR b = 2)" once closed. The filter
            // follows as "AND (...)"; without the parentheses AND would bind to b = 2 alone.
            std::size_t where = std::string::npos;
            if (line.rfind("WHERE", 0) == 0 && (line.size() == 5 || !isWordCharacter(line[5]))) {
                where = lead + 5;
            } else if (const auto inside = line.find(" WHERE "); inside != std::string::npos) {
                where = lead + inside + 6;
            }
            if (where != std::string::npos) {
                lines[at].insert(where, " (");
                hasWhere = true;
            }
        }
        // The line before the insertion point ends the statement's own condition, which may run
        // over several lines. It exists whenever a WHERE was found, because that line was passed
        // before the loop stopped.
        if (hasWhere) lines[at - 1] += ")";
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                     (hasWhere ? "AND " : "WHERE ") + condition);
    }
    // Lines are joined by line breaks, not spaces, so a "--" comment ends with its own line and
    // does not swallow the next one.
    std::string sql;
    for (const auto& line : lines) {
        if (!sql.empty()) sql += '\n';
        sql += line;
    }
    return sql;
}

// Unlike isWordCharacter, takes '$' too: here it decides where a token of the statement ends,
// there whether WHERE is a whole word.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The position and length cover the name as written, quotes included, so that it can be replaced
// whole; the name is the text without quotes and with doubled quotes undone.
struct TableRef {
    std::size_t pos, length;
    std::string name;
};

// Every operand of FROM, INTO, UPDATE, JOIN and TABLE outside quotes and comments.
std::vector<TableRef> tableRefs(std::string_view sql) {
    std::vector<TableRef> refs;
    // Set by a keyword and used up by the next token. Blanks and "--" comments leave it standing,
    // so a name may follow on a later line.
    bool expectName = false;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A quoted text is skipped as one piece, so a FROM inside a string literal is not
            // taken for a keyword.
            const char close = c == '[' ? ']' : c;
            std::size_t j = i + 1;
            std::string content;
            while (j < n) {
                if (sql[j] == close) {
                    // A doubled quote stands for one quote inside the text: "a""b" gives a"b.
                    // Brackets have no such escape, so the first ']' closes.
                    if (close != ']' && j + 1 < n && sql[j + 1] == close) {
                        content += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                content += sql[j++];
            }
            // One past the closing quote, or the end of the statement when the quote is never
            // closed; the scan moves on in both cases.
            j = j < n ? j + 1 : n;
            if (expectName) refs.push_back({i, j - i, content});
            expectName = false;
            i = j;
        } else if (isWordChar(c)) {
            std::size_t j = i;
            while (j < n && (isWordChar(sql[j]) || sql[j] == '.')) ++j;
            // Dots belong to the word, so Sales.db is one name and not a name followed by
            // something else.
            const std::string word(sql.substr(i, j - i));
            if (expectName) {
                refs.push_back({i, j - i, word});
                expectName = false;
            } else {
                const std::string upper = trimmedUpper(word);
                expectName = upper == "FROM" || upper == "INTO" || upper == "UPDATE" || upper == "JOIN" ||
                             upper == "TABLE";
            }
            i = j;
        } else {
            // Punctuation cancels the wait for a name. In "FROM (SELECT * FROM sales)" the
            // parenthesis does so, and the inner FROM then finds sales.
            expectName = false;
            ++i;
        }
    }
    return refs;
}

// Names are joined to the folder's path, so a separator or ".." would lead outside it. A NUL is
// refused because the system calls would see the name end there.
void checkPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        throw TableError("not a table of the data folder: '" + std::string(name) + "'");
    }
}

// Atomic because it may be set while another thread's connection is sorting. Null means plain byte
// order.
std::atomic<TextCompare> nameCompare{nullptr};

// SQLite hands over lengths and texts that need not end in a NUL. The comparison is looked up at
// each call, so a new one also takes effect on connections already open.
int nameCollation(void*, int lengthA, const void* a, int lengthB, const void* b) {
    const std::string_view x(static_cast<const char*>(a), static_cast<std::size_t>(lengthA));
    const std::string_view y(static_cast<const char*>(b), static_cast<std::size_t>(lengthB));
    return compareNames(x, y);
}

// The name of user `uid`, or its number.
std::string userName(uid_t uid) {
    // Room for the strings that the passwd entry points into. A failed or empty lookup falls
    // through to the number, as this text is merely part of an error message.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

// A data folder may be shared by several tills of one user and writable by others: a table is only a
// regular file of this user, never a link (its target could be any file of the user's).
void checkOwnTable(const std::string& path) {
    // lstat looks at the link itself; stat would report the target and the link test below could
    // not succeed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;  // missing: made, or refused by the engine
    const std::string rule = "; tables are opened only as this user's own files";
    if (S_ISLNK(st.st_mode)) throw TableError("'" + path + "' is a symbolic link" + rule);
    if (!S_ISREG(st.st_mode)) throw TableError("'" + path + "' is not a regular file" + rule);
    if (st.st_uid != platform::effectiveUser()) {
        throw TableError("'" + path + "' belongs to user " + userName(st.st_uid) + rule);
    }
}

// The engine syncs the folder each time it opens a table's journal with leave to create it, so that a
// journal it has just made is found after a power cut. The journals stay beside their tables between
// transactions, so every commit waited for that sync of a name long on disk. This file layer syncs an
// existing journal's folder once in a run and then opens the journal as the file it is; a journal that
// is not there is made with the engine's own sync.
constexpr const char* kKeptJournalsVfs = "zelvo-kept-journals";

// Declared ahead because the two refer to each other: the layer points to openKeptJournal, which
// needs the layer to reach the base one.
sqlite3_vfs& keptJournalsVfs();
sqlite3_vfs* baseVfs() { return static_cast<sqlite3_vfs*>(keptJournalsVfs().pAppData); }

std::mutex syncedJournalsMutex;
// Journal paths whose folder has been synced in this process. Entries are not taken out, so a
// journal that has vanished since is dealt with when it is opened.
std::set<std::string> syncedJournals;

// "/d/a.db-journal" syncs "/d", "/a" syncs "/" and a bare name syncs the current folder.
bool syncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return platform::syncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

// Files other than a main journal opened with leave to create go straight to the base layer. The
// base pointer is passed on instead of the incoming one, because this layer's pAppData holds the
// base while the base may keep data of its own in that field.
int openKeptJournal(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* base = baseVfs();
    if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL) && (flags & SQLITE_OPEN_CREATE)) {
        const std::string path = name;
        bool synced = false;
        {
            // The lock covers the lookup alone, not the disk sync below. Two threads may then both
            // sync the same folder, which costs time but changes nothing, since the set takes a
            // path once.
            std::lock_guard lock(syncedJournalsMutex);
            synced = syncedJournals.count(path) != 0;
        }
        struct stat st {};
        // The path is remembered only after a sync that succeeded on an existing regular file.
        // Otherwise the open falls through with its create flag, and the engine does its own sync.
        if (!synced && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && syncFolderOf(path)) {
            std::lock_guard lock(syncedJournalsMutex);
            syncedJournals.insert(path);
            synced = true;
        }
        // Gone meanwhile (removed by hand, or by a workstation of another version): made anew below.
        if (synced && base->xOpen(base, name, file, flags & ~SQLITE_OPEN_CREATE, outFlags) == SQLITE_OK)
            return SQLITE_OK;
    }
    return base->xOpen(base, name, file, flags, outFlags);
}

// A copy of the default layer with one function replaced, so locking, reading and writing stay the
// engine's own. It is static because SQLite keeps the pointer after registration.
sqlite3_vfs& keptJournalsVfs() {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (!base) throw TableError("no file layer of the database engine");
        sqlite3_vfs kept = *base;
        kept.pNext = nullptr;
        kept.zName = kKeptJournalsVfs;
        kept.pAppData = base;
        kept.xOpen = openKeptJournal;
        return kept;
    }();
    static std::once_flag registered;
    // The 0 registers it without making it the default: connections get it by naming it in
    // openFile.
    std::call_once(registered, [] { sqlite3_vfs_register(&vfs, 0); });
    return vfs;
}

// `name` is the file's name or URI as the engine takes it; errors name `path` (the name when empty).
// A file of the data folder must be the user's own (checkOwnTable), and the engine follows no link; a
// file the operator chose to import from is opened by URI, read-only, whoever's it is.
sqlite3* openFile(const std::string& name, int flags, std::chrono::milliseconds busyTimeout,
                  const std::string& path = {}) {
    if (!(flags & SQLITE_OPEN_URI)) {
        checkOwnTable(path.empty() ? name : path);
        // checkOwnTable looks at the path before the engine opens it. This flag makes the engine
        // refuse a link as well, should one appear in between.
        flags |= SQLITE_OPEN_NOFOLLOW;
    }
    sqlite3* db = nullptr;
    // The tables hold sales and customers: a new file, and the journals SQLite makes with its bits,
    // are the user's alone.
    if ((flags & SQLITE_OPEN_CREATE) && !(flags & SQLITE_OPEN_URI))
        platform::createPrivateFile(path.empty() ? name : path);
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, keptJournalsVfs().zName);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message and must be closed;
        // it is null when there was no memory for one. Closing null does nothing.
        const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw TableError(text + ": " + (path.empty() ? name : path));
    }
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    // Functions and collations belong to a connection, so they are installed at each open. Without
    // the first, UPPER in the filters would leave accented letters as they are; without the
    // second, a statement or index naming the collation would fail.
    sqlite3_create_function_v2(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, upperFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, kNameCollation, SQLITE_UTF8, nullptr, nameCollation, nullptr);
    return db;
}

// A file: URI of a path, its bytes outside the plain set percent-encoded.
std::string fileUri(const std::string& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xF];
        }
    }
    return uri;
}

// Runs several statements in turn and stops at the first failure. A transaction the script began
// then stays open until it is rolled back or the connection closes. The message is copied before
// its buffer is freed.
void runOn(sqlite3* db, const char* sql, const std::string& path) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw TableError(text + ": " + path);
    }
}

std::string createScript(const TableDef& def) {
    std::string sql = std::string("CREATE TABLE ") + kInnerTable + " (";
    std::string primary;
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const auto& f = def.fields[i];
        if (i > 0) sql += ", ";
        sql += quoted(f.name) + " " + declaredType(f);
        if (f.required) sql += " NOT NULL";
        // Put in as written, so it must already be a complete SQL literal with its quotes.
        if (f.defaultValue) sql += " DEFAULT " + *f.defaultValue;
    }
    // NOCASE goes to text fields of a case-insensitive index and not to its other fields. SQLite's
    // NOCASE folds ASCII letters only, unlike the UPPER installed in openFile.
    auto fieldList = [&def](const IndexDef& index) {
        std::string list;
        for (const auto& name : index.fields) {
            if (!list.empty()) list += ", ";
            list += quoted(name);
            for (const auto& f : def.fields) {
                if (f.name == name && f.type == FieldType::alpha && index.caseInsensitive) {
                    list += " COLLATE NOCASE";
                }
            }
        }
        return list;
    };
    std::string indexes;
    for (const auto& index : def.indexes) {
        // An unnamed primary index becomes the table's PRIMARY KEY inside its parentheses, for
        // example "id" INTEGER NOT NULL, PRIMARY KEY ("id"). A named one becomes a UNIQUE INDEX of
        // its own after the table.
        if (index.primary && index.name.empty()) {
            sql += ", PRIMARY KEY (" + fieldList(index) + ")";
        } else {
            indexes += std::string("CREATE ") + (index.primary ? "UNIQUE " : "") + "INDEX " +
                       quoted(index.name) + " ON " + kInnerTable + " (" + fieldList(index) + ");\n";
        }
    }
    // One transaction, so the table appears with its indexes or not at all. The indexes follow the
    // table they name.
    return "BEGIN;\n" + sql + ");\n" + indexes + "COMMIT;";
}

}  // namespace

void setNameCollation(TextCompare compare) { nameCompare.store(compare); }

int compareNames(std::string_view a, std::string_view b) {
    // Loaded once into a local, so that a change between the test and the call cannot leave a null
    // pointer to call.
    if (const TextCompare compare = nameCompare.load()) return compare(a, b);
    return a.compare(b);
}

// ---- values

bool isNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Text is read up to the first
// character that does not fit: "12a" gives 12 and "a" gives 0, the same as null.
std::int64_t asInteger(const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(&value)) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double asNumber(const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* s = std::get_if<std::string>(&value)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

std::string asText(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    // Fifteen significant digits hide the rounding of binary fractions: 0.1 gives "0.1" and 2.0
    // gives "2". The longest such text, with sign and exponent, fits the 32 bytes.
    if (const auto* d = std::get_if<double>(&value)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", *d);
        return text;
    }
    return "";
}

std::string upperUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        // Moves pos past the character it decodes. On a bad sequence the position is set back to
        // one byte after the start, so the scan goes on from the next byte and loses nothing.
        const long cp = platform::codec::detail::decodeUtf8(utf8, utf8.size(), pos);
        if (cp < 0) {
            out += utf8[start];  // not UTF-8: the byte stays
            pos = start + 1;
            continue;
        }
        appendUtf8(out, upperCodePoint(static_cast<char32_t>(cp)));
    }
    return out;
}

// Goes through UTF-8 so that one table of capitals serves both a search text and the column it is
// compared with.
std::string upperWindows1250(std::string_view bytes) {
    return platform::codec::utf8ToWindows1250(upperUtf8(platform::codec::windows1250ToUtf8(bytes)));
}

// The first match wins when a result has two columns of the same name, and -1 means none. The
// sizes are compared first, which also keeps std::equal from reading past the end of the name.
int Rows::column(std::string_view name) const {
    // Called for every field a reader asks for: compared in place, without lower-case copies.
    const auto same = [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& column = columns[i];
        if (column.size() == name.size() && std::equal(column.begin(), column.end(), name.begin(), same))
            return static_cast<int>(i);
    }
    return -1;
}

// The reference points into this object and lasts as long as the rows are neither changed nor
// destroyed. A missing field is an error even when there are no rows.
const Value& Rows::at(std::size_t row, std::string_view name) const {
    const int i = column(name);
    if (i < 0) throw TableError("no field " + std::string(name));
    if (row >= values.size()) throw TableError("no row " + std::to_string(row));
    return values[row][static_cast<std::size_t>(i)];
}

// The first table named, as written in the statement, or an empty string when it names none.
std::string statementTable(std::string_view sql) {
    const auto refs = tableRefs(sql);
    return refs.empty() ? std::string() : refs.front().name;
}

// ---- Table

Table::Table(std::string path, std::chrono::milliseconds busyTimeout, Access access)
    : path_(std::move(path)), stem_(lower(withoutDb(fileName(path_)))) {
    // Taken before the file is opened: a file put in its place meanwhile is then told from this one.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
        owner_ = st.st_uid;
    }
    if (access == Access::readOnly) {
        // immutable: the engine neither locks the file nor looks for a journal beside it.
        db_ = openFile(fileUri(path_) + "?mode=ro&immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                       busyTimeout, path_);
    } else {
        // Opened without leave to create, so a missing table is an error and not a new empty file.
        db_ = openFile(path_, SQLITE_OPEN_READWRITE, busyTimeout);
    }
    // A constructor that throws does not run the destructor, so the connection is closed here. The
    // probe lives inside the block and is finalized first; sqlite3_close refuses a connection with
    // statements still open.
    try {
        Statement probe(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'data'",
                        path_);
        if (!probe.step() || asInteger(probe.column(0)) != 1)
            throw TableError("no table in the file: " + path_);
        // The rollback journal stays beside the table between transactions, its header zeroed and synced
        // at each commit: a commit then syncs data in place, where a journal created and deleted each time
        // also synced its size and the folder, several times the cost on a plain disk. Its size is capped
        // so that one large write (an import) leaves no large file behind.
        if (access == Access::readWrite) {
            run(("PRAGMA journal_mode = PERSIST; PRAGMA journal_size_limit = " +
                 std::to_string(kJournalSizeLimit) + "; PRAGMA synchronous = FULL;")
                    .c_str());
        }
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

// The source is left with a null connection, so its destructor closes nothing and the file has one
// owner.
Table::Table(Table&& other) noexcept
    : path_(std::move(other.path_)),
      stem_(std::move(other.stem_)),
      db_(std::exchange(other.db_, nullptr)),
      device_(other.device_),
      inode_(other.inode_),
      owner_(other.owner_),
      columnCache_(std::move(other.columnCache_)) {}

Table& Table::operator=(Table&& other) noexcept {
    if (this != &other) {
        sqlite3_close(db_);
        path_ = std::move(other.path_);
        stem_ = std::move(other.stem_);
        db_ = std::exchange(other.db_, nullptr);
        device_ = other.device_;
        inode_ = other.inode_;
        owner_ = other.owner_;
        columnCache_ = std::move(other.columnCache_);
    }
    return *this;
}

Table::~Table() { sqlite3_close(db_); }

// A file swapped in under the same name has another inode, and so does one deleted and restored
// from a copy while this connection holds the old file open. The connection would go on using the
// old file, which the path no longer leads to.
bool Table::stillInPlace() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_ &&
           st.st_ino == inode_ && st.st_uid == owner_;
}

void Table::run(const char* sql) { runOn(db_, sql, path_); }

// Compares lower-case names without the suffix, so Sales, SALES.DB and "sales.db" all lead to the
// table of sales.db. Naming another table throws, which rules out joins between files.
std::string Table::resolveTable(std::string_view sql) const {
    std::string out(sql);
    const auto refs = tableRefs(sql);
    // From last to first: replacing a name by one of another length shifts what follows it, and
    // the earlier positions have to stay valid. In "SELECT * FROM Sales.db" the piece at 14 of
    // length 8 is replaced.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        checkPlainName(it->name);
        if (lower(withoutDb(it->name)) != stem_) {
            throw TableError("the statement names " + it->name + ", not the table " + path_);
        }
        out.replace(it->pos, it->length, kInnerTable);
    }
    return out;
}

Rows Table::select(const Query& query) {
    Binds binds;
    const std::string sql = resolveTable(composeQuery(query, binds));
    Statement statement(db_, sql, path_);
    statement.bind(binds);
    return statement.all();
}

int Table::execute(const Query& query) {
    Binds binds;
    const std::string sql = resolveTable(composeQuery(query, binds));
    // The statement may alter the table's fields, so the remembered ones are dropped before it
    // runs, whatever its outcome.
    columnCache_.clear();
    Statement statement(db_, sql, path_);
    statement.bind(binds);
    while (statement.step()) {
    }
    // Counts the rows of the latest INSERT, UPDATE or DELETE on this connection. Other statements
    // leave the number as it was, so it has a meaning only after one of those three.
    return sqlite3_changes(db_);
}

int Table::alphaSizeOf(const std::string& column) {
    // Read again when the field is not known: another connection may have added it since.
    for (const bool again : {false, true}) {
        // The first pass uses the remembered fields, or reads them if there are none; the second
        // reads them afresh. A name missing from both is an error.
        if (columnCache_.empty() || again) columnCache_ = columns();
        for (const auto& c : columnCache_) {
            if (lower(c.name) == lower(column)) return alphaSize(c.type);
        }
    }
    throw TableError("no field " + column + ": " + path_);
}

namespace {

// Texts of Alpha fields cut to their size, bound as :zs1, :zs2, ...
std::vector<std::string> fieldBinds(const Fields& fields, Binds& binds,
                                    const std::function<int(const std::string&)>& sizeOf) {
    std::vector<std::string> names;
    for (const auto& [name, value] : fields) {
        const int size = sizeOf(name);
        // A copy, because the caller's fields are constant and the text may be cut below.
        Value bound = value;
        if (auto* text = std::get_if<std::string>(&bound);
            text && size > 0 && text->size() > std::size_t(size)) {
            // Cut by bytes, which are characters in Windows-1250: with a size of 3, "abcde" is
            // stored as "abc". A size of 0 means that the field has no limit of this kind. Texts
            // in a filter are not cut.
            text->resize(static_cast<std::size_t>(size));
        }
        const std::string param = "zs" + std::to_string(binds.size() + 1);
        binds.emplace_back(param, std::move(bound));
        // Column and parameter travel as one string, such as "code"|:zs1. A checked identifier
        // holds no bar, so insert and update can split at the first one.
        names.push_back(quoted(name) + "|:" + param);
    }
    return names;
}

}  // namespace

// Two fields give ("code", "name") VALUES (:zs1, :zs2). At least one field is needed, as the
// engine rejects empty lists. The result is the rowid of the new row on this connection.
std::int64_t Table::insert(const Fields& fields) {
    Binds binds;
    const auto pairs = fieldBinds(fields, binds, [this](const std::string& c) { return alphaSizeOf(c); });
    std::string columns, values;
    for (const auto& pair : pairs) {
        const auto bar = pair.find('|');
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += pair.substr(0, bar);
        values += pair.substr(bar + 1);
    }
    Statement statement(
        db_, std::string("INSERT INTO ") + kInnerTable + " (" + columns + ") VALUES (" + values + ")", path_);
    statement.bind(binds);
    statement.step();
    return sqlite3_last_insert_rowid(db_);
}

int Table::update(const Fields& fields, const Filter& filter) {
    Binds binds;
    const auto pairs = fieldBinds(fields, binds, [this](const std::string& c) { return alphaSizeOf(c); });
    std::string sets;
    for (const auto& pair : pairs) {
        const auto bar = pair.find('|');
        if (!sets.empty()) sets += ", ";
        sets += pair.substr(0, bar) + " = " + pair.substr(bar + 1);
    }
    // Rendered after the fields into the same list, so the numbers run on: with two fields the
    // filter starts at :zf3. An empty filter means no WHERE, and the update then touches the whole
    // table.
    const std::string condition = renderFilter(filter, binds);
    Statement statement(db_,
                        std::string("UPDATE ") + kInnerTable + " SET " + sets +
                            (condition.empty() ? "" : " WHERE " + condition),
                        path_);
    statement.bind(binds);
    statement.step();
    return sqlite3_changes(db_);
}

// An empty filter deletes every row; the caller has to tell "no condition" from "nothing to
// delete" before coming here.
int Table::remove(const Filter& filter) {
    Binds binds;
    const std::string condition = renderFilter(filter, binds);
    Statement statement(
        db_, std::string("DELETE FROM ") + kInnerTable + (condition.empty() ? "" : " WHERE " + condition),
        path_);
    statement.bind(binds);
    statement.step();
    return sqlite3_changes(db_);
}

// Read from the file at each call, unlike the remembered fields of alphaSizeOf. The engine numbers
// key columns from 1 in the pk column, so each part of a compound key tests as non-zero; a field
// without a default gives an empty text.
std::vector<ColumnInfo> Table::columns() {
    Statement statement(db_, std::string("PRAGMA table_info(") + kInnerTable + ")", path_);
    const Rows rows = statement.all();
    std::vector<ColumnInfo> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.push_back({asText(rows.at(i, "name")), asText(rows.at(i, "type")),
                       asInteger(rows.at(i, "notnull")) != 0, asText(rows.at(i, "dflt_value")),
                       asInteger(rows.at(i, "pk")) != 0});
    }
    return out;
}

bool Table::hasColumn(std::string_view name) {
    for (const auto& c : columns()) {
        if (lower(c.name) == lower(name)) return true;
    }
    return false;
}

std::vector<std::pair<std::string, std::vector<std::string>>> Table::indexes() {
    Statement list(db_, std::string("PRAGMA index_list(") + kInnerTable + ")", path_);
    const Rows rows = list.all();
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (std::size_t i = rows.size(); i-- > 0;) {  // index_list gives the newest first
        const std::string name = asText(rows.at(i, "name"));
        std::vector<std::string> fields;
        Statement info(db_, "SELECT name FROM pragma_index_info(:name) ORDER BY seqno", path_);
        info.bind({{"name", name}});
        while (info.step()) fields.push_back(asText(info.column(0)));
        out.emplace_back(name, std::move(fields));
    }
    return out;
}

void Table::copyTo(const std::string& destination) {
    struct stat before {};
    // Noted before the target is opened, since opening creates it. On failure a file made here is
    // removed, while one that was there before is left in place.
    const bool existed = ::stat(destination.c_str(), &before) == 0;
    try {
        sqlite3* target = openFile(destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kBusyTimeout);
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
        // Keeps its error value when the backup could not start, so that case is reported below
        // with the target's message.
        int rc = SQLITE_ERROR;
        if (backup) {
            do {
                // -1 asks for all the remaining pages in one step. A busy or locked database is
                // tried again after 10 ms with no limit on the number of tries, so this call can
                // wait as long as another connection holds its lock.
                rc = sqlite3_backup_step(backup, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(10);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(backup);
        }
        // Taken after the backup is finished, which leaves its error on the target, and before the
        // close, which ends the handle that holds the message.
        const std::string text = sqlite3_errmsg(target);
        sqlite3_close(target);
        if (rc != SQLITE_DONE) throw TableError(text + ": " + destination);
        // Opens the copy again through the usual constructor, so it also has to contain the
        // expected table before its pages are checked.
        Table copy(destination);
        Statement check(copy.db_, "PRAGMA quick_check", destination);
        if (!check.step() || asText(check.column(0)) != "ok") {
            throw TableError("the copy is damaged: " + destination);
        }
    } catch (...) {
        if (!existed) ::unlink(destination.c_str());
        throw;
    }
}

// ---- WriteTransaction

WriteTransaction::WriteTransaction(Table& table) : table_(table) { table_.run("BEGIN IMMEDIATE"); }

// Undoes a transaction that was not committed, as when an exception leaves the block. The result
// is ignored because a destructor must not throw.
WriteTransaction::~WriteTransaction() {
    if (open_) sqlite3_exec(table_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
    // If this throws, the flag below stays set and the destructor rolls back.
    table_.run("COMMIT");
    open_ = false;
}

// ---- DataFolder

DataFolder::DataFolder(std::string dir, std::chrono::milliseconds busyTimeout)
    : dir_(std::move(dir)), busyTimeout_(busyTimeout) {
    // An empty name means the current folder, and it also has to be replaced before back() is
    // called on it. With the closing slash in place, paths are made by plain joining.
    if (dir_.empty()) dir_ = "./";
    if (dir_.back() != '/') dir_ += '/';
    struct stat st {};
    if (::stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw TableError("no data folder: " + dir_);
}

std::string DataFolder::pathOf(std::string_view name) const {
    checkPlainName(name);
    const std::string file = endsWithDb(name) ? std::string(name) : std::string(name) + ".db";
    struct stat st {};
    // The exact spelling is tried first. The folder is searched without regard to case only when
    // that fails, and the first entry met wins. When nothing matches, the path is returned as
    // asked for, which is the name create then gives the new file.
    if (::stat((dir_ + file).c_str(), &st) == 0) return dir_ + file;
    if (DIR* d = ::opendir(dir_.c_str())) {
        const std::string wanted = lower(file);
        std::string found;
        while (const dirent* entry = ::readdir(d)) {
            if (lower(entry->d_name) == wanted) {
                found = entry->d_name;
                break;
            }
        }
        ::closedir(d);
        if (!found.empty()) return dir_ + found;
    }
    return dir_ + file;
}

bool DataFolder::exists(std::string_view name) const {
    struct stat st {};
    return ::stat(pathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Blank is a file of no bytes or a database with an empty schema. A missing file is not blank, and
// neither is one that cannot be read.
bool DataFolder::isBlank(std::string_view name) const {
    const std::string path = pathOf(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size == 0) return true;
    sqlite3* db = nullptr;
    try {
        db = openFile(path, SQLITE_OPEN_READONLY, busyTimeout_);
        bool blank = false;
        {
            // The inner block finalizes the probe before the connection is closed. When the
            // opening itself throws, db is still null and the close in the handler does nothing.
            Statement probe(db, "SELECT count(*) FROM sqlite_master", path);
            blank = probe.step() && asInteger(probe.column(0)) == 0;
        }
        sqlite3_close(db);
        return blank;
    } catch (const TableError&) {
        sqlite3_close(db);
        return false;  // not a database we can read: never ours to replace
    }
}

Table DataFolder::open(std::string_view name) const { return Table(pathOf(name), busyTimeout_); }

void DataFolder::create(std::string_view name, const TableDef& def) const {
    const std::string path = pathOf(name);
    const bool blank = isBlank(name);
    if (exists(name) && !blank) throw TableError("the table exists: " + path);
    // Built under a temporary name in the same folder, because link() cannot cross file systems.
    // The random ending keeps it from ending in ".db", so pathOf does not find it.
    std::string temp = dir_ + "." + fileName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw TableError(std::string(std::strerror(errno)) + ": " + path);
    // The mask can be read only by setting it, so it is put back at once; it belongs to the whole
    // process. mkstemp makes the file private, and the usual mode is then applied: a mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    try {
        sqlite3* db = openFile(temp, SQLITE_OPEN_READWRITE, busyTimeout_);
        try {
            // The journal is deleted after each transaction here. One kept beside the temporary
            // name would be left behind when that name goes.
            runOn(db, "PRAGMA journal_mode = DELETE", temp);
            runOn(db, createScript(def).c_str(), temp);
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        // Closed before the file gets its final name, so that other programs meet a finished
        // table.
        sqlite3_close(db);
        // A blank file goes only while it is still blank; link() never replaces a file another
        // workstation placed meanwhile.
        if (blank && isBlank(name)) ::unlink(path.c_str());
        // A name already taken counts as success: the table placed there first stays, and this one
        // is dropped with its temporary name. Callers cannot assume that the file has the fields
        // they passed.
        if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
            throw TableError(std::string(std::strerror(errno)) + ": " + path);
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    ::unlink(temp.c_str());
}

namespace {

// The table a query's statement names, opened in `folder`.
Table openNamed(const DataFolder& folder, const Query& query) {
    // The line breaks keep a "--" comment from running into the next line, as in composeQuery. The
    // name found still passes through pathOf, which refuses one that leads out of the folder.
    std::string sql;
    for (const auto& line : query.lines) sql += line + "\n";
    const std::string name = statementTable(sql);
    if (name.empty()) throw TableError("the statement names no table");
    return folder.open(name);
}

// In the connection's temporary database, so it is not written to the table's file, other
// connections do not see it, and it goes when the connection closes.
constexpr const char* kSnapshotTable = "temp.zelvo_snapshot";

}  // namespace

Rows DataFolder::select(const Query& query) const {
    Table table = openNamed(*this, query);
    return table.select(query);
}

std::size_t DataFolder::count(const Query& query) const {
    Table table = openNamed(*this, query);
    Binds binds;
    const std::string sql = table.resolveTable(composeQuery(query, binds));
    // The whole statement becomes a subquery, so its grouping or limit counts as written. The line
    // break before the parenthesis ends a "--" comment on the last line.
    Statement statement(table.db_, "SELECT COUNT(*) FROM (" + sql + "\n)", table.path_);
    statement.bind(binds);
    return statement.step() ? static_cast<std::size_t>(asInteger(statement.column(0))) : 0;
}

// Gives the zero-based place of the first row whose field equals the text exactly, in the
// statement's order, or -1. Rows are read one at a time and the scan stops at the match, so little
// is held in memory.
std::int64_t DataFolder::find(const Query& query, std::string_view column, std::string_view text) const {
    Table table = openNamed(*this, query);
    Binds binds;
    const std::string sql = table.resolveTable(composeQuery(query, binds));
    Statement statement(table.db_, sql, table.path_);
    statement.bind(binds);
    int at = -1;
    // The names are known once the statement is prepared, so an unknown field is reported before a
    // row is read. With two columns of the same name the last one counts.
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
        if (lower(sqlite3_column_name(statement.get(), i)) == lower(column)) at = i;
    if (at < 0) throw TableError("no field " + std::string(column) + ": " + table.path_);
    for (std::int64_t row = 0; statement.step(); ++row)
        if (asText(statement.column(at)) == text) return row;
    return -1;
}

// ---- Snapshot

Snapshot::Snapshot(const DataFolder& folder, const Query& query) : table_(openNamed(folder, query)) {
    Binds binds;
    const std::string sql = table_.resolveTable(composeQuery(query, binds));
    // On disk whatever the build's default, and a small cache, which also bounds the sorter's memory:
    // the copy is there so as not to be held in memory.
    table_.run("PRAGMA temp_store = FILE; PRAGMA cache_size = -512; PRAGMA temp.cache_size = -512");
    std::string columns;
    {
        // Prepared for its column names alone and not stepped, so its parameters need no values.
        // The block finalizes it before the next table is made.
        const Statement names(table_.db_, sql, table_.path_);
        const int count = sqlite3_column_count(names.get());
        for (int i = 0; i < count; ++i) {
            columns_.emplace_back(sqlite3_column_name(names.get(), i));
            // Positional, untyped columns: the values are kept as the statement gave them, and result
            // columns of the same name do not clash.
            columns += (i > 0 ? ",c" : "c") + std::to_string(i);
        }
    }
    table_.run(("CREATE TABLE " + std::string(kSnapshotTable) + " (" + columns + ")").c_str());
    // The rows go in the statement's order, so a row's number is its rowid less one.
    Statement copy(table_.db_, "INSERT INTO " + std::string(kSnapshotTable) + " " + sql, table_.path_);
    copy.bind(binds);
    while (copy.step()) {
    }
    // The rows just inserted. It is read directly after the copy, before another change on this
    // connection can replace the number.
    size_ = static_cast<std::size_t>(sqlite3_changes(table_.db_));
}

// Counts from zero: first 20 and count 10 select the rowids 21 to 30. A start past the end gives
// no rows but still the column names. Selecting by rowid finds the start directly, where an OFFSET
// would step over the earlier rows.
Rows Snapshot::rows(std::size_t first, std::size_t count) const {
    Statement read(table_.db_,
                   "SELECT * FROM " + std::string(kSnapshotTable) + " WHERE rowid > :zfirst ORDER BY rowid" +
                       " LIMIT :zcount",
                   table_.path_);
    read.bind({{"zfirst", static_cast<std::int64_t>(first)}, {"zcount", static_cast<std::int64_t>(count)}});
    Rows rows = read.all();
    // Puts the statement's own names in place of c0, c1 and so on, so that callers can ask for
    // fields by name.
    rows.columns = columns_;
    return rows;
}

}  // namespace platform::tables
