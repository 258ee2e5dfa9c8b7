#include "bridge/store/WalGathering.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zelvo::store {

namespace {

// Writes kept beyond this go to the file first (a transaction larger than its cache spills pages): the
// default layer writes at most 128 KiB at once, and fails a longer write as a full disk.
constexpr sqlite3_int64 kMostKept = 64 * 1024;

// Our file object: the default layer's own follows it in the same allocation.
struct Gathered {
    sqlite3_file base;
    sqlite3_file* real;
    Gathered* log;       // of a database: its open log
    Gathered* database;  // of a log: its database
    bool isLog;
    bool commitPage;  // the log's next write is the page of a commit frame
    char* kept;  // the log's writes not yet handed on, from `from` on
    sqlite3_int64 from;
    sqlite3_int64 length;
    sqlite3_int64 capacity;
};

constexpr int kHeader = static_cast<int>((sizeof(Gathered) + 7) & ~std::size_t{7});

sqlite3_vfs* base() {
    static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

Gathered* self(sqlite3_file* file) { return reinterpret_cast<Gathered*>(file); }

int flush(Gathered* f) {
    if (f == nullptr || f->length == 0) return SQLITE_OK;
    const sqlite3_int64 length = f->length;
    f->length = 0;
    return f->real->pMethods->xWrite(f->real, f->kept, static_cast<int>(length), f->from);
}

// What another connection, or SQLite's own reading, could learn of a log goes to the file first.
int flushLog(Gathered* database) { return flush(database->log); }

int xClose(sqlite3_file* file) {
    Gathered* f = self(file);
    int rc = flush(f);
    if (f->isLog && f->database) f->database->log = nullptr;
    if (!f->isLog && f->log) f->log->database = nullptr;
    std::free(f->kept);
    f->kept = nullptr;
    const int closed = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    return rc != SQLITE_OK ? rc : closed;
}

int xRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    Gathered* f = self(file);
    if (const int rc = flush(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

// A log frame's header; its bytes 4-7 hold the database's size after the commit on a commit frame, and
// zero on any other.
constexpr int kFrameHeader = 24;

bool namesCommit(const void* header) {
    const auto* bytes = static_cast<const unsigned char*>(header);
    return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

// Keeps a log write, or hands it on where it cannot be kept.
int keep(Gathered* f, const void* data, int amount, sqlite3_int64 offset) {
    if (f->length > 0 && (offset != f->from + f->length || f->length + amount > kMostKept)) {
        if (const int rc = flush(f); rc != SQLITE_OK) return rc;
    }
    if (amount > kMostKept) return f->real->pMethods->xWrite(f->real, data, amount, offset);
    if (f->length == 0) f->from = offset;
    if (f->length + amount > f->capacity) {
        sqlite3_int64 capacity = f->capacity > 0 ? f->capacity : 16 * 1024;
        while (capacity < f->length + amount) capacity *= 2;
        char* grown = static_cast<char*>(std::realloc(f->kept, static_cast<std::size_t>(capacity)));
        if (grown == nullptr) {
            if (const int rc = flush(f); rc != SQLITE_OK) return rc;
            return f->real->pMethods->xWrite(f->real, data, amount, offset);
        }
        f->kept = grown;
        f->capacity = capacity;
    }
    std::memcpy(f->kept + f->length, data, static_cast<std::size_t>(amount));
    f->length += amount;
    return SQLITE_OK;
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    Gathered* f = self(file);
    if (!f->isLog) return f->real->pMethods->xWrite(f->real, data, amount, offset);
    const bool endsCommit = f->commitPage;
    f->commitPage = amount == kFrameHeader && namesCommit(data);
    const int rc = keep(f, data, amount, offset);
    // A commit's frames reach the file with its last write, at every sync level: a write that fails then
    // fails the commit, before SQLite publishes it in the shared index.
    return rc == SQLITE_OK && endsCommit ? flush(f) : rc;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    Gathered* f = self(file);
    if (const int rc = flush(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xTruncate(f->real, size);
}

int xSync(sqlite3_file* file, int flags) {
    Gathered* f = self(file);
    if (const int rc = flush(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xSync(f->real, flags);
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    Gathered* f = self(file);
    if (const int rc = flush(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xFileSize(f->real, size);
}

int xLock(sqlite3_file* file, int level) {
    Gathered* f = self(file);
    return f->real->pMethods->xLock(f->real, level);
}

int xUnlock(sqlite3_file* file, int level) {
    Gathered* f = self(file);
    if (const int rc = flushLog(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xUnlock(f->real, level);
}

int xCheckReservedLock(sqlite3_file* file, int* out) {
    Gathered* f = self(file);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int xFileControl(sqlite3_file* file, int op, void* argument) {
    Gathered* f = self(file);
    if (const int rc = flush(f); rc != SQLITE_OK) return rc;
    if (const int rc = flushLog(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xFileControl(f->real, op, argument);
}

int xSectorSize(sqlite3_file* file) {
    Gathered* f = self(file);
    return f->real->pMethods->xSectorSize(f->real);
}

int xDeviceCharacteristics(sqlite3_file* file) {
    Gathered* f = self(file);
    return f->real->pMethods->xDeviceCharacteristics(f->real);
}

int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** map) {
    Gathered* f = self(file);
    if (const int rc = flushLog(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xShmMap(f->real, region, size, extend, map);
}

int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
    Gathered* f = self(file);
    if (const int rc = flushLog(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}

// The log's index header is published after a barrier: the frames it names are in the file by then,
// whatever the sync level.
void xShmBarrier(sqlite3_file* file) {
    Gathered* f = self(file);
    flushLog(f);
    f->real->pMethods->xShmBarrier(f->real);
}

int xShmUnmap(sqlite3_file* file, int deleteFlag) {
    Gathered* f = self(file);
    if (const int rc = flushLog(f); rc != SQLITE_OK) return rc;
    return f->real->pMethods->xShmUnmap(f->real, deleteFlag);
}

int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
    Gathered* f = self(file);
    return f->real->pMethods->xFetch(f->real, offset, amount, page);
}

int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    Gathered* f = self(file);
    return f->real->pMethods->xUnfetch(f->real, offset, page);
}

// The methods up to the version the default layer's file offers.
const sqlite3_io_methods* methodsFor(int version) {
    static const sqlite3_io_methods all[3] = {
        {1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock,
         xFileControl, xSectorSize, xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr},
        {2, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock,
         xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap,
         nullptr, nullptr},
        {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock,
         xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch,
         xUnfetch},
    };
    return &all[version >= 3 ? 2 : version <= 1 ? 0 : 1];
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    Gathered* f = self(file);
    std::memset(f, 0, sizeof(Gathered));
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeader);
    const int rc = base()->xOpen(base(), name, f->real, flags, outFlags);
    if (f->real->pMethods == nullptr) return rc;
    f->base.pMethods = methodsFor(f->real->pMethods->iVersion);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) && name != nullptr) {
        f->isLog = true;
        // The database is opened through this layer before its log.
        sqlite3_file* database = sqlite3_database_file_object(name);
        if (database && database->pMethods && database->pMethods->xClose == xClose) {
            f->database = self(database);
            f->database->log = f;
        }
        // A log whose database is not known cannot be told of its barriers: written as it comes.
        if (!f->database) f->isLog = false;
    }
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return base()->xDelete(base(), name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return base()->xAccess(base(), name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return base()->xFullPathname(base(), name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return base()->xDlOpen(base(), name); }
void xDlError(sqlite3_vfs*, int size, char* out) { base()->xDlError(base(), size, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return base()->xDlSym(base(), handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) { base()->xDlClose(base(), handle); }
int xRandomness(sqlite3_vfs*, int size, char* out) { return base()->xRandomness(base(), size, out); }
int xSleep(sqlite3_vfs*, int microseconds) { return base()->xSleep(base(), microseconds); }
int xCurrentTime(sqlite3_vfs*, double* now) { return base()->xCurrentTime(base(), now); }
int xGetLastError(sqlite3_vfs*, int size, char* out) { return base()->xGetLastError(base(), size, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return base()->xCurrentTimeInt64 ? base()->xCurrentTimeInt64(base(), now) : SQLITE_ERROR;
}

constexpr const char* kName = "zelvo-wal-gathering";

}  // namespace

const char* walGatheringVfs() {
    static std::once_flag registered;
    static sqlite3_vfs vfs{};
    std::call_once(registered, [] {
        // Before SQLite starts, as this is the first thing of it the bridge uses: no count of its memory,
        // which nothing here reads and which takes a process-wide lock at every allocation. A process
        // that started SQLite before keeps its count (the call is refused then).
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_vfs* under = base();
        vfs.iVersion = 2;
        vfs.szOsFile = kHeader + under->szOsFile;
        vfs.mxPathname = under->mxPathname;
        vfs.zName = kName;
        vfs.xOpen = xOpen;
        vfs.xDelete = xDelete;
        vfs.xAccess = xAccess;
        vfs.xFullPathname = xFullPathname;
        vfs.xDlOpen = xDlOpen;
        vfs.xDlError = xDlError;
        vfs.xDlSym = xDlSym;
        vfs.xDlClose = xDlClose;
        vfs.xRandomness = xRandomness;
        vfs.xSleep = xSleep;
        vfs.xCurrentTime = xCurrentTime;
        vfs.xGetLastError = xGetLastError;
        vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        sqlite3_vfs_register(&vfs, 0);
    });
    return kName;
}

}  // namespace zelvo::store
