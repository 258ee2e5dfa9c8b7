// A receipt through the bridge (bill file in, info.txt out) against an instant simulated PPEKK, beside
// its device exchanges alone: the same KovlinkDLL calls the receipt makes, recorded once and replayed
// straight through the library against the same PPEKK. Each iteration times both, one after the other.
// Measured with the program folder (sales.db, info.txt) on a disk, where the replay also makes the three
// durable commits of the receipt's own rows by a bare SQLite program on the same disk, each where the
// bridge committed among the calls (and, for comparison, three one-row commits after it), and in memory
// (tmpfs), where only the bridge's own work is left. Then
// bills sent back to back through the TCP and the file intake, in bills a second, beside 1 / (one receipt's
// time in memory) measured on the same bridge in the same round. The bench drives the model as it is: it
// times what the bridge does and assumes nothing of its threads or waits.
//
// The disk folder is ZELVO_BENCH_DISK_DIR, else the system's temporary folder unless that is in memory,
// else the current folder; the memory folder is /dev/shm.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <linux/magic.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Rounds.h"
#include "Scratch.h"
#include "bridge/bill/BillLoader.h"
#include "bridge/config/Configuration.h"
#include "bridge/core/Locator.h"
#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"
#include "bridge/device/QorvConfig.h"
#include "bridge/intake/TcpBillListener.h"
#include "bridge/model/ApplicationWindow.h"
#include "bridge/model/ZelvoModel.h"
#include "bridge/store/SalesDatabase.h"
#include "kovlink/KovlinkDLL.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/MessageBus.h"
#include "platform/ProgramFolder.h"
#include "ppekk_sim.h"

using zelvo::bill::FileBillLoader;
using zelvo::device::QorvClient;
using zelvo::device::QorvConfig;

using zelvo::core::Log;
using zelvo::core::LogLocator;

using zelvo::model::ZelvoModel;
using Clock = std::chrono::steady_clock;

namespace {

// A sale of five items with a return, a discount, a seller id, a reverse-charge line and change, in
// Windows-1250 as a point-of-sale program writes it.
const std::string kBill =
    "POS 1.2 header\r\n"
    "\x1b"
    "bPredaj\xf2"
    "a \x8elt\xfd k\xf4\xf2\r\n"
    "^DChlieb tmav\xfd^k^J1,20^k^Q2,000^k^Mks^k\r\n"
    "\x1b"
    "1NNN 2,40\r\n"
    "^DMlieko^k^J0,89^k^Q-1^k^Ml^k^RO-E2A1B3C4D5E6F7A8B9C0D1E2F3A4B5C6D7E8F^k\r\n"
    "\x1b"
    "4ANN 0\r\n"
    "^DZ\xbe"
    "ava^k\x1b"
    "4BNN 0,20\r\n"
    "^DKniha^k^J10^k^Q1^k^Mks^k^S1SK2020123456^k\r\n"
    "\x1b"
    "2NNN 10,00\r\n"
    "^DSlu\x9e"
    "ba PDP^k^J5^k^Q1^k^Mh^k\x1b"
    "3NNP 5,00\r\n"
    "^B\xcf"
    "akujeme za n\xe1kup^N\r\n"
    "\x1b"
    "k 16,31 EUR\r\n"
    "\x1b"
    "P1 20,00\r\n"
    "\x1b"
    "P1 -3,69\r\n"
    "Dovidenia\r\n"
    "\x1b"
    "e";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the last line logged: the road logs only on failure.
class LastLineLog final : public Log {
  public:
    void log(std::int16_t code, const std::string& text) override {
        std::lock_guard lock(mutex_);
        last_ = std::to_string(code) + " " + text;
    }
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(last_, {});
    }

  private:
    std::mutex mutex_;
    std::string last_;
};

// ---- recording the receipt's library calls and replaying them ----

// What a replay needs beyond the recorded arguments: fresh result objects for the recorded ones, and
// room for answers written into a caller's buffer.
struct ReplayState {
    // The bare program's commit of the given number, where the bridge committed; none in memory.
    std::function<void(int)> commit;
    std::unordered_map<KovlinkResultObject, KovlinkResultObject> objects;
    std::vector<char> buffer = std::vector<char>(std::size_t{1} << 20);
    int mismatches = 0;  // results that differ from the recorded ones
    std::string firstMismatch;
};

// One argument as the replay passes it again.
template <typename T>
struct Kept {
    static_assert(std::is_arithmetic_v<T>, "an argument type the replay does not know");
    explicit Kept(T v) : value(v) {}
    T get(ReplayState&) const { return value; }
    T value;
};
template <>
struct Kept<const char*> {
    explicit Kept(const char* s) {
        if (s) text = s;
    }
    const char* get(ReplayState&) const { return text ? text->c_str() : nullptr; }
    std::optional<std::string> text;
};
template <>
struct Kept<char*> {  // an answer buffer: the size argument that follows it is far below the replay's
    explicit Kept(char*) {}
    char* get(ReplayState& state) const { return state.buffer.data(); }
};
template <>
struct Kept<KovlinkResultObject> {
    explicit Kept(KovlinkResultObject h) : handle(h) {}
    KovlinkResultObject get(ReplayState& state) const {
        const auto it = state.objects.find(handle);
        return it == state.objects.end() ? handle : it->second;
    }
    KovlinkResultObject handle;
};

using Step = std::function<void(ReplayState&)>;

struct Recording {
    std::vector<std::string> names;
    std::vector<Step> steps;
    int commits = 0;  // of the bridge's sales database, among the steps
};

// A table of the device client's exports that calls the library and, while on, keeps each call.
class Recorder {
  public:
    Recorder() {
#define RECORD_EXPORT(name) table_.name = wrap(#name, &::name);
        QORV_KOVLINK_EXPORTS(RECORD_EXPORT)
#undef RECORD_EXPORT
    }
    const zelvo::device::KovlinkTable& table() const { return table_; }
    Recording take() {
        std::lock_guard lock(mutex_);
        return std::exchange(recording_, {});
    }
    // A commit of the bridge's sales database between two calls.
    void commitMade() {
        std::lock_guard lock(mutex_);
        const int number = recording_.commits++;
        recording_.names.emplace_back("commit");
        recording_.steps.push_back([number](ReplayState& s) {
            if (s.commit) s.commit(number);
        });
    }

  private:
    template <typename R, typename... A>
    std::function<R(A...)> wrap(const char* name, R (*function)(A...)) {
        return [this, name, function](A... args) -> R {
            auto kept = std::make_tuple(Kept<A>(args)...);
            if constexpr (std::is_void_v<R>) {
                function(args...);
                keep(name, [function, kept](ReplayState& s) {
                    std::apply([&](const auto&... k) { function(k.get(s)...); }, kept);
                });
            } else {
                const R result = function(args...);
                keep(name, [name, function, kept, result](ReplayState& s) {
                    const R again = std::apply([&](const auto&... k) { return function(k.get(s)...); }, kept);
                    if constexpr (std::is_same_v<R, KovlinkResultObject>) {
                        s.objects[result] = again;
                    } else if constexpr (std::is_arithmetic_v<R>) {
                        // A text answer's length follows the document it names, which moves on.
                        if (again != result && std::string_view(name) != "getResultObjectLength") {
                            ++s.mismatches;
                            if (s.firstMismatch.empty()) {
                                s.firstMismatch = std::string(name) + " answered " + std::to_string(again) +
                                                  ", recorded " + std::to_string(result);
                            }
                        }
                    } else {
                        benchmark::DoNotOptimize(again);
                    }
                });
                return result;
            }
        };
    }
    void keep(const char* name, Step step) {
        std::lock_guard lock(mutex_);
        recording_.names.emplace_back(name);
        recording_.steps.push_back(std::move(step));
    }

    zelvo::device::KovlinkTable table_;
    std::mutex mutex_;
    Recording recording_;
};

// The recorder told of every commit of the bridge's sales database while it records: a hook on each
// connection to a file of that name, set as SQLite opens it.
std::atomic<Recorder*> commitRecorder{nullptr};

int onCommit(void*) {
    if (Recorder* r = commitRecorder.load()) r->commitMade();
    return 0;  // the commit goes on
}

int hookSalesDatabase(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    const char* name = sqlite3_db_filename(db, "main");
    const std::string_view file = name ? name : "";
    constexpr std::string_view kSales = "/Sales/sales.db";
    if (file.size() >= kSales.size() && file.substr(file.size() - kSales.size()) == kSales)
        sqlite3_commit_hook(db, onCommit, nullptr);
    return SQLITE_OK;
}

// ---- where the program folder lies ----

enum class Storage { disk, memory };

bool inMemory(const std::string& folder) {
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// The folder under which the scratch program folder is made; empty when there is none of the kind.
std::string storageRoot(Storage storage) {
    if (storage == Storage::memory) return inMemory("/dev/shm") ? "/dev/shm" : std::string();
    if (const char* chosen = std::getenv("ZELVO_BENCH_DISK_DIR")) return chosen;
    const std::string temporary = std::filesystem::temp_directory_path().string();
    return inMemory(temporary) ? std::filesystem::current_path().string() : temporary;
}

// ---- the bridge on a scratch program folder and the simulated PPEKK ----

using bench::ScratchFolder;

// How bills reach the model: handed to it by the bench, or through the listener of the settings.
enum class Intake { direct, tcp, file };

// The file listener's default polling interval.
constexpr int kFileInterval = 200;

class Bench {
  public:
    Bench(Storage storage, Intake intake)
        : storage_(storage),
          intake_(intake),
          dir_(storageRoot(storage)),
          // Direct bills need no timer: the file listener's timers never fall due then.
          dispatcher_(intake == Intake::direct ? platform::HeadlessDispatcher::Clock::manual
                                               : platform::HeadlessDispatcher::Clock::steady) {
        for (const char* sub : {"exe", "in", "listened", "direct"})
            std::filesystem::create_directory(file(sub));
        ::setenv(platform::kProgramDirVariable, file("exe").c_str(), 1);
        // The library's call log stays on, as in the running bridge, but in the scratch folder.
        setLogginOn(file("fmlog.txt").c_str());

        auto& c = settings_;
        c.pathsConfig.infoPath = file("exe");
        c.pathsConfig.debugPath = file("exe");
        c.pathsConfig.outPath = file("exe") + "/zurnal.txt";
        // Bills handed over directly are dropped where the file listener does not watch: its folder
        // watch would wake at each one and hurry the listener's timer, intake work a direct bill never has.
        c.pathsConfig.inputPath = intake == Intake::direct ? file("listened/blocek.txt") : billPath();
        c.idApp = "KV8200S";
        c.idMessage = "KV8200";
        c.use = false;
        c.listenerType = intake == Intake::tcp ? 1 : 0;
        c.timerListenerConfig.interval = kFileInterval;
        c.timerListenerConfig.prefix.clear();
        c.tcpListenerConfig = zelvo::config::TcpListenerConfig("0.0.0.0", 0, 0, false);
        c.tcpListenerConfig.tcpWelcomeMsg = false;
        c.appDelay = 0;
        c.accessControl = false;
        c.debug = false;
        c.deleteControl = false;
        c.billRelease = false;
        c.billDelete = false;
        c.calcSum = false;
        c.testMode = false;
        c.saveToJournal = true;
        c.billCopy = false;
        c.emailConfig = {};
        c.outWidth = 40;
        c.vatRates = {20, 10, 0, 0, 0};
        LogLocator::set(&log_);
        platform::setUiDispatcher(&dispatcher_);

        qorv_.load();
        qorv_.localhost = false;  // never start a PPEKK
        qorv_.readTimeout = 15000;
        sim_.onCommand([this](const ppekk::ReceivedCommand& command) {
            if (command.code != kParagonEnd) return;
            std::lock_guard lock(endsMutex_);
            ends_.push_back(Clock::now());
            // Only the close waited for wakes the waiter: woken at each bill, it would take a turn of the
            // bench's one CPU per bill from the bridge it times.
            if (ends_.size() == awaitedEnds_) endsChanged_.notify_all();
        });
        ready();
        client_.reconnect(sim_.address(), 2000);

        model_ = std::make_unique<ZelvoModel>(settings_, client_, [](const zelvo::core::FullInfo&) {});
        model_->openSalesDatabase();
        model_->setListening(true);
    }

    ~Bench() {
        model_.reset();
        try {
            // A closed port: the failed reopen leaves the client without a link to the simulator.
            client_.reconnect("127.0.0.1:1", 200);
        } catch (const std::exception&) {
        }
        dispatcher_.stop();
        platform::setUiDispatcher(nullptr);
        LogLocator::set(nullptr);
        setLogginOff();
    }

    Storage storage() const { return storage_; }
    Intake intake() const { return intake_; }
    const std::string& folder() const { return dir_.path(); }

    // A ready PPEKK with a CHDU that registers every receipt; forgets what it received.
    void ready() {
        sim_.clear();
        sim_.readyForReceipts();
        // The replayed exchanges open and close documents of their own beside the bridge's; only
        // their cost counts here, not the PPEKK's document rules.
        sim_.keepDocuments(false);
        sim_.answer(0x93, "POKLADNICNY DOKLAD\r\nPolozky podla bloku\r\nSPOLU EUR\r\n");
        std::lock_guard lock(endsMutex_);
        ends_.clear();
    }
    // Forgets what the PPEKK received and closed; its documents go on numbering, so that every receipt
    // gets a uid of its own (one already stored would send the sale down the duplicate-uid road).
    void forget() {
        sim_.forgetReceived();
        std::lock_guard lock(endsMutex_);
        ends_.clear();
    }

    // The point-of-sale program's part, not timed: the bill written beside its name and renamed. Bills
    // handed over directly lie where no file listener watches; dropListenedBill() writes the one the
    // settings' file listener takes.
    void dropBill() { drop(directPath()); }
    void dropListenedBill() { drop(billPath()); }
    bool billWaiting() const { return std::filesystem::exists(directPath()); }
    bool listenedBillWaiting() const { return std::filesystem::exists(billPath()); }
    std::string inFolder() const { return file("in"); }

    // The bridge's part: the listener's loader takes the file, the worker runs the bill road, and
    // the status is in info.txt when the worker ends.
    void runReceipt() {
        model_->onBill(std::make_unique<FileBillLoader>(directPath()));
        model_->joinWorker();
    }

    // Empty when the receipt went through: registered, status 1 in info.txt, the bill file gone.
    std::string failure() {
        const std::string info = readFile(file("exe") + "/info.txt");
        std::string why;
        if (info.rfind("1\r\n", 0) != 0) why = "info.txt: " + info.substr(0, info.find('\r'));
        if (billWaiting() || listenedBillWaiting()) why += " bill file left";
        const std::string logged = log_.take();
        if (!why.empty() && !logged.empty()) why += " (" + logged + ")";
        return why;
    }

    // The calls of one warm receipt (the tender names are cached after the first one).
    Recording record(Recorder& recorder) {
        zelvo::device::setKovlinkTable(&recorder.table());
        commitRecorder = &recorder;
        dropBill();
        runReceipt();
        commitRecorder = nullptr;
        zelvo::device::setKovlinkTable(nullptr);
        return recorder.take();
    }

    std::size_t commandsReceived() const { return sim_.commands().size(); }
    // The frames the simulator received from the `from`th on.
    std::vector<std::string> framesSince(std::size_t from) const {
        std::vector<std::string> frames;
        const auto commands = sim_.commands();
        for (std::size_t i = from; i < commands.size(); ++i) frames.push_back(commands[i].frame);
        return frames;
    }

    // When the PPEKK closed each receipt since ready() or forget(), once `count` are closed; empty when they
    // are not within `limit`.
    std::vector<Clock::time_point> waitForEnds(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(endsMutex_);
        awaitedEnds_ = count;
        const bool all = endsChanged_.wait_for(lock, limit, [&] { return ends_.size() >= count; });
        awaitedEnds_ = 0;
        if (!all) return {};
        return ends_;
    }

    // Waits until intake is open again after the last bill: the model takes the next bill then.
    bool waitUntilAccepting(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (!model_->isAccepting()) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    std::uint16_t tcpPort() const {
        const auto* listener = dynamic_cast<const zelvo::intake::TcpBillListener*>(model_->listener());
        if (!listener) throw std::runtime_error("the model has no TCP listener");
        return listener->port();
    }

  private:
    static constexpr unsigned char kParagonEnd = 0x22;

    std::string file(const std::string& name) const { return dir_.path() + "/" + name; }
    std::string billPath() const { return file("in/blocek.txt"); }
    // Where the bench hands bills to the model itself: beside the listened bill, except where the file
    // listener would take them first.
    std::string directPath() const {
        return intake_ == Intake::file ? file("direct/blocek.txt") : billPath();
    }
    static void drop(const std::string& path) {
        const std::string temporary = std::filesystem::path(path).parent_path() / ".blocek.tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << kBill;
        }
        std::filesystem::rename(temporary, path);
    }

    Storage storage_;
    Intake intake_;
    ScratchFolder dir_;
    LastLineLog log_;
    platform::HeadlessDispatcher dispatcher_;
    // Filled on the simulator's thread, so made before it and gone after it.
    std::mutex endsMutex_;
    std::condition_variable endsChanged_;
    std::vector<Clock::time_point> ends_;
    std::size_t awaitedEnds_ = 0;  // how many closes waitForEnds() waits for; none when 0
    ppekk::Sim sim_;
    zelvo::config::Configuration settings_;
    QorvConfig qorv_{file("exe") + "/qorvcfg.ini"};
    QorvClient client_{qorv_};
    std::unique_ptr<ZelvoModel> model_;
};

// One bridge at a time (the settings, the device client and the locators are the process's own);
// made again when a benchmark needs another kind.
std::unique_ptr<Bench> current;

Bench& bench(Storage storage, Intake intake) {
    if (!current || current->storage() != storage || current->intake() != intake) {
        current.reset();
        current = std::make_unique<Bench>(storage, intake);
    }
    return *current;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- the durable commits of a bare SQLite program ----

// A bare SQLite program in write-ahead-log mode with full sync: every commit waits for the disk once.
class BareSqlite {
  public:
    explicit BareSqlite(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail();
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    }
    ~BareSqlite() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    BareSqlite(const BareSqlite&) = delete;
    BareSqlite& operator=(const BareSqlite&) = delete;

  protected:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail();
        statements_.push_back(s);
        return s;
    }
    void run(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) fail();
        sqlite3_reset(s);
    }
    [[noreturn]] void fail() { throw std::runtime_error(std::string("bare SQLite: ") + sqlite3_errmsg(db_)); }

    sqlite3* db_ = nullptr;

  private:
    std::vector<sqlite3_stmt*> statements_;
};

// Three transactions of one row each in a small table, as many as a receipt commits.
class OneRowCommits : public BareSqlite {
  public:
    explicit OneRowCommits(const std::string& path) : BareSqlite(path) {
        exec("CREATE TABLE IF NOT EXISTS Sale(id INTEGER PRIMARY KEY, amount REAL, note TEXT)");
        insert_ = prepare("INSERT INTO Sale(amount, note) VALUES(?, ?)");
    }
    void commits() {
        for (int i = 0; i < 3; ++i) {
            exec("BEGIN IMMEDIATE");
            sqlite3_bind_double(insert_, 1, 16.31);
            sqlite3_bind_text(insert_, 2, "Predaj", -1, SQLITE_STATIC);
            run(insert_);
            exec("COMMIT");
        }
    }

  private:
    sqlite3_stmt* insert_ = nullptr;
};

// Values of one stored row, copied out of the file that holds them.
class StoredRow {
  public:
    StoredRow() = default;
    explicit StoredRow(sqlite3_stmt* row) {
        for (int i = 0; i < sqlite3_column_count(row); ++i)
            values_.push_back(sqlite3_value_dup(sqlite3_column_value(row, i)));
    }
    StoredRow(StoredRow&& other) noexcept : values_(std::exchange(other.values_, {})) {}
    StoredRow& operator=(StoredRow&& other) noexcept {
        std::swap(values_, other.values_);
        return *this;
    }
    ~StoredRow() {
        for (sqlite3_value* v : values_) sqlite3_value_free(v);
    }
    // Binds the values to the statement's parameters from `first` on.
    void bind(sqlite3_stmt* s, int first = 1) const {
        for (std::size_t i = 0; i < values_.size(); ++i)
            sqlite3_bind_value(s, first + static_cast<int>(i), values_[i]);
    }
    std::size_t size() const { return values_.size(); }

  private:
    std::vector<sqlite3_value*> values_;
};

// The receipt's own three commits by hand: its sale with the bill's identity, its tenders and items as
// pending, its mark once every item and payment was acknowledged (-1019), then its final status, the same
// rows in a file of the same tables and indexes. No receipt can commit less.
class ReceiptRowCommits : public BareSqlite {
  public:
    static constexpr const char* kPending =
        "chduId,type,amount,isParagon,okp,billDigest,billDevice,billInode,billSize,billModified";
    static constexpr const char* kStatus = "uid,uniqueNumber,number,errCode,okp,transactionId,date,settled";
    static constexpr const char* kTender = "tag,value";
    static constexpr const char* kItem = "escSeq,amount,vat,name,mj,quantity,negativeTypeId,specialRegId";

    // `path`'s tables are made as the bridge makes them; the rows are those of the last receipt in
    // `stored`.
    ReceiptRowCommits(const std::string& path, const std::string& stored) : BareSqlite(path) {
        zelvo::store::SalesDatabase{path};
        copyLastReceipt(stored);
        receipt_ = prepare(std::string("INSERT INTO Receipt(number,uniqueNumber,errCode,") + kPending +
                           ") VALUES(0,'',0,?,?,?,?,?,?,?,?,?,?)");
        tender_ = prepare(std::string("INSERT INTO Tender(receiptId,") + kTender + ") VALUES(?,?,?)");
        item_ = prepare(std::string("INSERT INTO Item(receiptId,") + kItem + ") VALUES(?,?,?,?,?,?,?,?,?)");
        status_ = prepare(
            "UPDATE Receipt SET "
            "uid=?,uniqueNumber=?,number=?,errCode=?,okp=?,transactionId=?,date=?,settled=? "
            "WHERE id=?");
    }
    std::size_t items() const { return items_.size(); }
    std::size_t tenders() const { return tenders_.size(); }

    static constexpr int kCommits = 3;

    // The receipt's commit of the given number.
    void commit(int number) {
        switch (number) {
            case 0: return pending();
            case 1: return mark();
            case 2: return status();
            default: throw std::logic_error("a receipt commits three times");
        }
    }

  private:
    void pending() {
        exec("BEGIN IMMEDIATE");
        pending_.bind(receipt_);
        run(receipt_);
        id_ = sqlite3_last_insert_rowid(db_);
        const sqlite3_int64 id = id_;
        for (const StoredRow& t : tenders_) {
            sqlite3_bind_int64(tender_, 1, id);
            t.bind(tender_, 2);
            run(tender_);
        }
        for (const StoredRow& i : items_) {
            sqlite3_bind_int64(item_, 1, id);
            i.bind(item_, 2);
            run(item_);
        }
        exec("COMMIT");
    }
    void mark() {
        const sqlite3_int64 id = id_;
        // The mark as the sale book writes it: the status statement with no document yet.
        exec("BEGIN IMMEDIATE");
        status_row_.bind(status_);
        sqlite3_bind_null(status_, 1);
        for (const int text : {2, 6}) sqlite3_bind_text(status_, text, "", 0, SQLITE_STATIC);
        sqlite3_bind_int(status_, 3, 0);
        sqlite3_bind_int(status_, 4, zelvo::core::kWholeDocumentOpen);
        sqlite3_bind_int(status_, 8, 0);
        sqlite3_bind_int64(status_, 9, id);
        run(status_);
        exec("COMMIT");
    }
    void status() {
        const sqlite3_int64 id = id_;
        exec("BEGIN IMMEDIATE");
        status_row_.bind(status_);
        // Every sale has a uid of its own.
        const std::string uid = "O-" + std::to_string(++count_) + "-" + std::to_string(id);
        sqlite3_bind_text(status_, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(status_, 9, id);
        run(status_);
        exec("COMMIT");
    }

    void copyLastReceipt(const std::string& stored) {
        sqlite3* from = nullptr;
        if (sqlite3_open_v2(stored.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("the bridge's sales.db cannot be read");
        const auto rows = [&](const std::string& sql, auto&& take) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(from, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(from));
            while (sqlite3_step(s) == SQLITE_ROW) take(s);
            sqlite3_finalize(s);
        };
        const std::string last = "(SELECT max(id) FROM Receipt)";
        rows(std::string("SELECT ") + kPending + " FROM Receipt WHERE id = " + last,
             [&](sqlite3_stmt* s) { pending_ = StoredRow(s); });
        rows(std::string("SELECT ") + kStatus + " FROM Receipt WHERE id = " + last,
             [&](sqlite3_stmt* s) { status_row_ = StoredRow(s); });
        rows(std::string("SELECT ") + kTender + " FROM Tender WHERE receiptId = " + last,
             [&](sqlite3_stmt* s) { tenders_.emplace_back(s); });
        rows(std::string("SELECT ") + kItem + " FROM Item WHERE receiptId = " + last + " ORDER BY id",
             [&](sqlite3_stmt* s) { items_.emplace_back(s); });
        sqlite3_close(from);
        if (pending_.size() == 0 || items_.empty()) throw std::runtime_error("no receipt stored to copy");
    }

    StoredRow pending_, status_row_;
    std::vector<StoredRow> tenders_, items_;
    sqlite3_stmt *receipt_ = nullptr, *tender_ = nullptr, *item_ = nullptr, *status_ = nullptr;
    sqlite3_int64 id_ = 0;  // the receipt the last pending commit stored
    int count_ = 0;
};

// ---- one receipt at a time ----

// Receipts beside their baselines in one round of the verdict on disk.
constexpr std::size_t kRoundPairs = 20;

// Replays a receipt's exchanges on a thread of its own, handed over and waited for as the bench hands a
// bill to the bridge's worker and waits for its end: a bill reaches the device from another thread
// than the one it came in on, and on a busy CPU each switch of threads may cost a neighbour's time
// slice, so that the baseline pays the same two switches as the receipt it stands beside.
class ReplayThread {
  public:
    ReplayThread() : thread_([this] { loop(); }) {}
    ~ReplayThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    ReplayThread(const ReplayThread&) = delete;
    ReplayThread& operator=(const ReplayThread&) = delete;

    void run(const std::vector<Step>& steps, ReplayState& state) {
        std::unique_lock lock(mutex_);
        steps_ = &steps;
        state_ = &state;
        lock.unlock();
        wake_.notify_one();
        lock.lock();
        done_.wait(lock, [this] { return steps_ == nullptr; });
    }

  private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return steps_ != nullptr || stopping_; });
            if (!steps_) return;
            lock.unlock();
            for (const Step& step : *steps_) step(*state_);
            lock.lock();
            steps_ = nullptr;
            // As the bridge's worker tells its end: with the lock free.
            lock.unlock();
            done_.notify_one();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::vector<Step>* steps_ = nullptr;
    ReplayState* state_ = nullptr;
    bool stopping_ = false;
    std::thread thread_;
};

// Per-iteration seconds of every run, for the summary after the benchmarks.
struct Samples {
    // On disk: the receipt's own rows in three commits of a bare program (made within the replay, timed
    // apart from its exchanges), and three one-row commits after it.
    std::vector<double> receipt, exchanges, commits, oneRowCommits;
};
Samples samples[2];  // by Storage

void BM_Receipt(benchmark::State& state, Storage storage) {
    if (storageRoot(storage).empty()) {
        state.SkipWithError("no folder in memory (/dev/shm)");
        return;
    }
    Bench* b = nullptr;
    try {
        b = &bench(storage, Intake::direct);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::optional<OneRowCommits> oneRow;
    if (storage == Storage::disk) oneRow.emplace(b->folder() + "/one-row.db");

    Recorder recorder;
    b->dropBill();
    b->runReceipt();  // warm: caches filled, sales.db open
    std::string why = b->failure();
    if (!why.empty()) {
        state.SkipWithError(("warm-up receipt failed: " + why).c_str());
        return;
    }
    const std::size_t before = b->commandsReceived();
    const Recording recording = b->record(recorder);
    const std::vector<std::string> frames = b->framesSince(before);
    if (!(why = b->failure()).empty()) {
        state.SkipWithError(("recorded receipt failed: " + why).c_str());
        return;
    }
    std::optional<ReceiptRowCommits> bare;
    if (storage == Storage::disk) {
        try {
            bare.emplace(b->folder() + "/bare.db", b->folder() + "/exe/Sales/sales.db");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    if (recording.commits != ReceiptRowCommits::kCommits) {
        state.SkipWithError(("the receipt committed " + std::to_string(recording.commits) +
                             " times, the bare program three times")
                                .c_str());
        return;
    }
    // The replay must put the very same frames on the wire. Its commits are timed apart as well.
    ReplayState replay;
    double commits = 0;
    if (bare) {
        replay.commit = [&](int number) {
            const auto t = Clock::now();
            bare->commit(number);
            commits += seconds(Clock::now() - t);
        };
    }
    const std::size_t replayFrom = b->commandsReceived();
    for (const Step& step : recording.steps) step(replay);
    if (replay.mismatches != 0 || b->framesSince(replayFrom) != frames) {
        state.SkipWithError("the replay does not repeat the receipt's exchanges");
        return;
    }

    Samples& kept = samples[static_cast<int>(storage)];
    ReplayThread replayer;
    double receiptTotal = 0, exchangeTotal = 0, commitTotal = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        // The baseline goes first every other time, so that a drift of the machine between the two halves
        // does not always fall on the same side.
        const bool baselineFirst = n % 2 == 1;
        Clock::time_point t0, t1, t2, t3;
        const auto baseline = [&] {
            commits = 0;
            t2 = Clock::now();
            replayer.run(recording.steps, replay);
            t3 = Clock::now();
            if (oneRow) {
                const auto t4 = Clock::now();
                oneRow->commits();
                kept.oneRowCommits.push_back(seconds(Clock::now() - t4));
            }
        };
        if (baselineFirst) baseline();
        b->dropBill();
        t0 = Clock::now();
        b->runReceipt();
        t1 = Clock::now();
        if (!(why = b->failure()).empty()) {
            state.SkipWithError(("receipt failed: " + why).c_str());
            break;
        }
        if (!baselineFirst) baseline();
        if (replay.mismatches != 0) {
            state.SkipWithError(
                ("a replayed call answered otherwise than in the receipt: " + replay.firstMismatch).c_str());
            break;
        }
        if (bare) {
            commitTotal += commits;
            kept.commits.push_back(commits);
        }
        const double receipt = seconds(t1 - t0), exchanges = seconds(t3 - t2) - commits;
        state.SetIterationTime(receipt);
        receiptTotal += receipt;
        exchangeTotal += exchanges;
        kept.receipt.push_back(receipt);
        kept.exchanges.push_back(exchanges);
        // The simulator keeps every frame: forget them now and then, outside the timed parts.
        if (++n % 500 == 0) b->forget();
    }
    using benchmark::Counter;
    state.counters["exchanges"] = Counter(exchangeTotal, Counter::kAvgIterations);
    state.counters["added"] = Counter(receiptTotal - exchangeTotal, Counter::kAvgIterations);
    state.counters["added/exch"] = exchangeTotal > 0 ? (receiptTotal - exchangeTotal) / exchangeTotal : 0;
    if (bare) {
        state.counters["commits"] = Counter(commitTotal, Counter::kAvgIterations);
        state.counters["rows"] = static_cast<double>(1 + bare->tenders() + bare->items());
    }
    state.counters["calls"] = static_cast<double>(recording.steps.size());
    state.counters["frames"] = static_cast<double>(frames.size());
}

// Short rounds (kRoundPairs receipts beside their baselines), many of them.
BENCHMARK_CAPTURE(BM_Receipt, disk, Storage::disk)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(240)
    ->Repetitions(10);
BENCHMARK_CAPTURE(BM_Receipt, memory, Storage::memory)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->Repetitions(5);

// ---- bills back to back ----

constexpr std::size_t kTcpBills = 60;
constexpr std::size_t kFileBills = 40;
constexpr auto kBillLimit = std::chrono::seconds(20);  // a bill not handled by then fails the run

// Each round's bills a second back to back, and one receipt's mean time handed over directly in the same
// round, by Intake.
struct PaceRound {
    double rate, oneReceipt;
};
std::vector<PaceRound> paces[3];

// Sends `count` bills on one connection at once, as a point-of-sale program that does not wait. The
// open connection, or -1 with `why` set; the listener reads the bills while it stays open.
int sendBills(std::uint16_t port, std::size_t count, std::string& why) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = "no socket";
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        why = "no connection to the TCP listener";
    }
    std::string bills;
    for (std::size_t i = 0; i < count; ++i) bills += kBill;
    for (std::size_t sent = 0; why.empty() && sent < bills.size();) {
        const ssize_t n = ::send(fd, bills.data() + sent, bills.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            why = "send failed";
        } else {
            sent += static_cast<std::size_t>(n);
        }
    }
    if (why.empty()) return fd;
    ::close(fd);
    return -1;
}

// Writes each bill when the bridge has taken and deleted the one before, as a point-of-sale program
// with one bill file does. It learns of the deletion from the folder's notifications: polling on the
// bench's one CPU would take time slices from the bridge it measures.
std::string dropBills(Bench& b, std::size_t count) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, b.inFolder().c_str(), IN_DELETE | IN_MOVED_FROM) < 0) {
        if (watch >= 0) ::close(watch);
        return "the bill folder cannot be watched";
    }
    std::string why;
    for (std::size_t i = 0; i < count && why.empty(); ++i) {
        b.dropListenedBill();
        const auto until = Clock::now() + kBillLimit;
        while (b.listenedBillWaiting()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                why = "bill " + std::to_string(i + 1) + " not taken";
                break;
            }
            pollfd ready{watch, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()));
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
    }
    ::close(watch);
    return why;
}

// Receipts one at a time, handed to the model directly as BM_Receipt times them: `count` of them, with
// the time of each added to `total`. Beside the file intake the writing of each bill file is timed too,
// as the point of sale's writing of the next file is within the pace back to back. Empty when they went
// through.
std::string timeOneAtATime(Bench& b, std::size_t count, double& total) {
    const bool writeTimed = b.intake() == Intake::file;
    std::string why;
    for (std::size_t i = 0; i < count && why.empty(); ++i) {
        if (!writeTimed) b.dropBill();
        const auto t0 = Clock::now();
        if (writeTimed) b.dropBill();
        b.runReceipt();
        total += seconds(Clock::now() - t0);
        why = b.failure();
    }
    return why;
}

// Each round times as many receipts one at a time as it sends back to back, half of them before the bills
// and half after, so that both halves of the round last about as long and a neighbour's load that comes
// or goes within the round falls on either alike. Both sides are means: the pace back to back is the time
// from the first receipt's close to the last's, per bill, without the start of the first one, so the
// receipts one at a time count every receipt too. (A median of receipts one at a time drops those a
// neighbour's time slice fell into while fewer than half are, which the pace back to back keeps: a
// process sharing the CPU for part of a round halved the ratio in some runs and not in others.)
void BM_BackToBack(benchmark::State& state, Intake intake) {
    if (storageRoot(Storage::memory).empty()) {
        state.SkipWithError("no folder in memory (/dev/shm)");
        return;
    }
    Bench* b = nullptr;
    try {
        b = &bench(Storage::memory, intake);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const std::size_t count = intake == Intake::tcp ? kTcpBills : kFileBills;
    for (auto _ : state) {
        double single = 0;
        std::string why = timeOneAtATime(*b, count / 2, single);
        if (!why.empty()) {
            state.SkipWithError(("receipt one at a time failed: " + why).c_str());
            break;
        }
        b->forget();
        int connection = -1;
        if (intake == Intake::tcp) {
            connection = sendBills(b->tcpPort(), count, why);
        } else {
            why = dropBills(*b, count);
        }
        std::vector<Clock::time_point> ends;
        if (why.empty()) ends = b->waitForEnds(count, kBillLimit * count);
        if (connection >= 0) ::close(connection);
        if (why.empty() && ends.size() < count) why = "not every bill was registered";
        if (why.empty() && !b->waitUntilAccepting(kBillLimit)) why = "intake stayed closed after the bills";
        if (why.empty() && !(why = b->failure()).empty()) why = "last bill failed: " + why;
        if (why.empty() && !(why = timeOneAtATime(*b, count - count / 2, single)).empty())
            why = "receipt one at a time failed: " + why;
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
        const double perBill = seconds(ends[count - 1] - ends[0]) / static_cast<double>(count - 1);
        const double oneReceipt = single / static_cast<double>(count);
        state.SetIterationTime(perBill);
        paces[static_cast<int>(intake)].push_back({1 / perBill, oneReceipt});
        state.counters["bills/s"] = 1 / perBill;
        state.counters["one/s"] = 1 / oneReceipt;
    }
    state.counters["bills"] = static_cast<double>(count);
}

BENCHMARK_CAPTURE(BM_BackToBack, tcp, Intake::tcp)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(31);
BENCHMARK_CAPTURE(BM_BackToBack, file, Intake::file)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(31);

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Per round of kRoundPairs receipts beside their baselines, the ratio of the two sides' medians. A
// neighbour's burst stretches single runs of either side, the longer side's more often; the median of
// each side drops the runs it hit, while fewer than half of a round's were.
std::vector<double> roundRatios(const std::vector<double>& ours, const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i + kRoundPairs <= ours.size() && i + kRoundPairs <= baseline.size();
         i += kRoundPairs) {
        const std::vector<double> a(ours.begin() + static_cast<std::ptrdiff_t>(i),
                                    ours.begin() + static_cast<std::ptrdiff_t>(i + kRoundPairs));
        const std::vector<double> b(baseline.begin() + static_cast<std::ptrdiff_t>(i),
                                    baseline.begin() + static_cast<std::ptrdiff_t>(i + kRoundPairs));
        ratios.push_back(bench::quantile(a, 0.5) / bench::quantile(b, 0.5));
    }
    return ratios;
}

void printSummary() {
    const Samples& disk = samples[static_cast<int>(Storage::disk)];
    const Samples& memory = samples[static_cast<int>(Storage::memory)];
    std::printf("\n");
    // Each round is one receipt beside its own replay (and, on disk, the bare commits within it).
    if (!disk.receipt.empty()) {
        // A round is kRoundPairs receipts, each beside its baseline in alternating order, and its ratio
        // that of the two sides' medians: a neighbour's burst (of the disk's syncs above all) stretches
        // single runs of either side, and a run's neighbours on the other side met the same load. The
        // verdict is the median round.
        std::vector<double> ratios;
        for (std::size_t i = 0; i + kRoundPairs <= disk.receipt.size(); i += kRoundPairs) {
            std::vector<double> receipts, baselines;
            for (std::size_t k = i; k < i + kRoundPairs; ++k) {
                receipts.push_back(disk.receipt[k]);
                baselines.push_back(disk.exchanges[k] + disk.commits[k]);
            }
            ratios.push_back(bench::quantile(receipts, 0.5) / bench::quantile(baselines, 0.5));
        }
        const bench::Spread s = bench::spreadOf(ratios);
        std::vector<double> oneRow(disk.receipt.size());
        for (std::size_t i = 0; i < oneRow.size(); ++i)
            oneRow[i] = disk.receipt[i] / (disk.exchanges[i] + disk.oneRowCommits[i]);
        std::printf(
            "disk (%s): receipt %.1f us; exchanges %.1f us + its rows in three durable commits of a bare "
            "program "
            "%.1f us\n",
            storageRoot(Storage::disk).c_str(), median(disk.receipt) * 1e6, median(disk.exchanges) * 1e6,
            median(disk.commits) * 1e6);
        std::printf("  beside three durable one-row commits (%.1f us) instead: %.2f\n",
                    median(disk.oneRowCommits) * 1e6, bench::spreadOf(oneRow).median);
        bench::verdict("receipt on disk / (its exchanges + three durable commits)", s, "", s.median <= 1.25,
                       "at most 1.25");
    }
    if (!memory.receipt.empty()) {
        // Ours over the baseline, as every ratio here: adding at most half the exchanges' time is a ratio
        // of at most 1.5. What the bridge adds, a difference of two times, is shown beside it.
        std::vector<double> pairs(memory.receipt.size()), added(memory.receipt.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            pairs[i] = memory.receipt[i] / memory.exchanges[i];
            added[i] = memory.receipt[i] - memory.exchanges[i];
        }
        const bench::Spread s = bench::spreadOf(roundRatios(memory.receipt, memory.exchanges));
        std::printf("memory: receipt %.1f us; exchanges %.1f us; the bridge adds %.1f us\n",
                    median(memory.receipt) * 1e6, median(memory.exchanges) * 1e6, median(added) * 1e6);
        std::printf("  the median of single receipts over their own exchanges instead: %.2f\n",
                    bench::spreadOf(pairs).median);
        bench::verdict("receipt in memory / its exchanges", s, "", s.median <= 1.5, "at most 1.50");
    }
    for (const Intake intake : {Intake::tcp, Intake::file}) {
        const auto& rounds = paces[static_cast<int>(intake)];
        if (rounds.empty()) continue;
        const char* name = intake == Intake::tcp ? "TCP" : "files";
        std::vector<double> rates, ones, ratios;
        for (const PaceRound& r : rounds) {
            rates.push_back(r.rate);
            ones.push_back(1 / r.oneReceipt);
            ratios.push_back(r.rate * r.oneReceipt);
        }
        std::printf(
            "bills back to back through %s (memory): %.1f a second; 1 / (one receipt's time) = %.1f\n", name,
            median(rates), median(ones));
        const bench::Spread s = bench::spreadOf(ratios);
        const std::string what = std::string("bills back to back through ") + name + " / one at a time";
        bench::verdict(what.c_str(), s, "", s.median >= 0.5, "at least 0.50");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Before any bridge opens its sales database, so that a recording sees where it commits.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(hookSalesDatabase));
    int rc = 0;
    std::optional<ScratchFolder> bus;
    try {
        // One bus folder for every bridge the bench makes, set before anything binds to the bus.
        bus.emplace(std::filesystem::temp_directory_path().string());
        ::setenv(platform::kBusDirVariable, (bus->path() + "/wm").c_str(), 1);
        benchmark::RunSpecifiedBenchmarks();
        current.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "receipt bench: %s\n", e.what());
        rc = 1;
    }
    current.reset();
    zelvo::model::ApplicationWindow::instance().stopReceiving();
    printSummary();
    benchmark::Shutdown();
    return rc;
}
