// The point of sale's data paths at a year-end shop (100,000 stock cards, 200,000 sales rows), each run
// by the program's own code and, in the same round, as the bare SQLite statement that code sends (the
// statement and its values taken from the dataset after the program's run): a keystroke of the name
// search (contains), of the code search (prefix), the sales screen and the stock cards opened with the
// memory each holds, a row added to the open document, and the overview of the year opened. The targets: a
// keystroke and a row each at most 2.5 times its bare statements (on a connection opened for them, as the
// program's data layer opens one) in the same round, the screen opened under a second.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PosShop.h"
#include "Rounds.h"
#include "pos/core/MessageBoxes.h"
#include "pos/core/TSLM7100.h"
#include "pos/data/SalesTable.h"
#include "pos/data/StockTable.h"
#include "pos/data/TDM.h"
#include "pos/forms/SalesOverviewPresenter.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "pos/ui/SalesScreenWindow.h"
#include "pos/ui/SlovakCollation.h"
#include "pos/ui/StockCardsWindow.h"

namespace {

namespace tables = platform::tables;

// ZELVO_BENCH_CARDS sets another number of cards, to see what grows with the price list.
const int kCards = [] {
    const char* cards = std::getenv("ZELVO_BENCH_CARDS");
    return cards && std::atoi(cards) > 0 ? std::atoi(cards) : 100000;
}();
constexpr int kSalesRows = 200000;

using bench::compareNames;
using bench::exec;
using bench::QuietView;
using bench::SilentBoxes;

// A program folder with a data folder holding the year-end shop.
class Shop {
  public:
    Shop() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-pos-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        dir_ = pattern;
        std::filesystem::create_directory(dir_ + "/cennik");
        main.app_dir = dir_;
        main.settings.data_dir = dir_ + "/cennik/";
        dm.clock = [] { return std::time_t{1797000000}; };  // in 2026
        dm.DataModuleCreate();
        if (pos::data::create_stock_table(dm, boxes) != 1) throw std::runtime_error("no stock table");
        sales.open_sales_table();
        bench::fillShop(dm, kCards, kSalesRows, 2026);
        dm.Query_predaj.close();
    }
    const std::string& dir() const { return dir_; }
    ~Shop() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    pos::core::TSLM7100 main;
    SilentBoxes boxes;
    pos::data::TDM dm{main};
    pos::data::SalesTable sales{dm, boxes};

  private:
    std::string dir_;
};

Shop& shop() {
    static Shop made;
    return made;
}

// The dataset's last statement run bare on its table file: every row stepped, every column read.
class Bare {
  public:
    using Connection = std::shared_ptr<sqlite3>;

    Bare(const std::string& file, const pos::data::TQuery& query, const std::string& tableName)
        : Bare(open(file), query.sql, query.params, tableName) {}
    // On `db`, which statements of the same round may share.
    Bare(Connection db, const std::vector<std::string>& lines,
         const std::vector<std::pair<std::string, tables::Value>>& params, const std::string& tableName)
        : db_(std::move(db)) {
        std::string sql;
        for (const auto& line : lines) sql += line + "\n";
        // The layer names the one table inside by the file's name, in any case.
        std::string stem = tableName.substr(0, tableName.rfind(".db"));
        std::string upper = sql;
        for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (std::size_t at = upper.rfind(stem); at != std::string::npos;
             at = at == 0 ? std::string::npos : upper.rfind(stem, at - 1)) {
            const bool suffix = upper.compare(at + stem.size(), 3, ".DB") == 0;
            sql.replace(at, stem.size() + (suffix ? 3 : 0), "data");
        }
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bare prepare: ") + sqlite3_errmsg(db_.get()));
        for (const auto& [name, value] : params) {
            const int index = sqlite3_bind_parameter_index(statement_, (":" + name).c_str());
            if (const auto* text = std::get_if<std::string>(&value)) {
                sqlite3_bind_text(statement_, index, text->c_str(), -1, SQLITE_TRANSIENT);
            } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
                sqlite3_bind_int64(statement_, index, *number);
            } else if (const auto* real = std::get_if<double>(&value)) {
                sqlite3_bind_double(statement_, index, *real);
            }
        }
    }
    ~Bare() { sqlite3_finalize(statement_); }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;

    static Connection open(const std::string& file) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("bare open");
        }
        // The program's name order, as the program's own connections compare.
        sqlite3_create_collation_v2(db, tables::kNameCollation, SQLITE_UTF8, nullptr, compareNames, nullptr);
        return Connection(db, sqlite3_close);
    }

    const Connection& connection() const { return db_; }
    std::size_t run() {
        std::size_t rows = 0, bytes = 0;
        const int columns = sqlite3_column_count(statement_);
        while (sqlite3_step(statement_) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement_, c) == SQLITE_TEXT) {
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement_, c));
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_double(statement_, c));
                }
            }
        }
        sqlite3_reset(statement_);
        benchmark::DoNotOptimize(bytes);
        return rows;
    }

  private:
    Connection db_;
    sqlite3_stmt* statement_ = nullptr;
};

// What a windowed query sends: its rows counted, and the first window of them, on one connection.
struct BareWindow {
    BareWindow(const std::string& file, const pos::data::TQuery& query, const std::string& tableName)
        : count(Bare::open(file), countLines(query.sql), query.params, tableName),
          window(count.connection(), windowLines(query.sql), windowParams(query), tableName) {}
    std::size_t run() {
        count.run();
        return window.run();
    }
    static std::vector<std::string> countLines(const std::vector<std::string>& sql) {
        std::vector<std::string> lines = {"SELECT COUNT(*) FROM ("};
        for (const auto& line : sql) {
            if (line.rfind("ORDER BY", 0) == 0) break;
            lines.push_back(line);
        }
        lines.push_back(")");
        return lines;
    }
    static std::vector<std::string> windowLines(std::vector<std::string> sql) {
        sql.push_back("LIMIT :zw_count OFFSET 0");
        return sql;
    }
    static std::vector<std::pair<std::string, tables::Value>> windowParams(const pos::data::TQuery& query) {
        auto params = query.params;
        params.emplace_back("zw_count", static_cast<std::int64_t>(query.window));
        return params;
    }
    Bare count, window;
};

// Keystrokes beside their bare queries in one round of the verdict.
constexpr std::size_t kKeystrokesPerRound = 5;

// One keystroke of the price-list search in `mode` (0 name, 1 code) as the window delivers it: the key
// with the text before it, then the change to `typed`; beside the bare statements of the list of `typed`.
void BM_Keystroke(benchmark::State& state, int mode, const char* typed, const char* name) {
    Shop& s = shop();
    QuietView view;
    pos::forms::SalesScreenPresenter screen(s.main, s.dm, view, s.boxes);
    screen.search_mode = static_cast<std::uint8_t>(mode);
    view.texts["Edit_predaj"] = typed;
    if (!screen.search_stock()) {
        state.SkipWithError("the search failed");
        return;
    }
    const std::string before = std::string(typed).substr(0, std::string(typed).size() - 1);
    std::size_t shown = 0;
    std::vector<double> ours(kKeystrokesPerRound), baseline(kKeystrokesPerRound);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kKeystrokesPerRound; ++i) {
            bench::inTurn(
                i,
                [&] {
                    view.texts["Edit_predaj"] = before;
                    screen.search_stock();
                    ours[i] = bench::timed([&] {
                        screen.KeyDown("Edit_predaj", pos::forms::SalesKey::other);
                        view.texts["Edit_predaj"] = typed;
                        screen.Change("Edit_predaj");
                    });
                },
                // On a connection opened for it, as the data layer opens one for each statement: with one
                // kept open, SQLite's pages stayed cached on the bare side and were read and allocated
                // afresh on ours, and the ratio moved by a third with what the CPU's neighbours did.
                [&] {
                    baseline[i] = bench::timed([&] {
                        BareWindow bare(s.dm.stock_table_path, s.dm.Query_predaj, s.dm.stock_table_name);
                        shown = bare.run();
                    });
                });
            bench::keep(std::string(name) + " ms", ours[i] * 1e3);
        }
        // The round's ratio is that of the two sides' medians: a neighbour's burst stretches a single
        // keystroke or bare query, and the median drops it, where a ratio of single runs would carry it.
        const double median = bench::quantile(ours, 0.5);
        state.SetIterationTime(median);
        bench::keep(name, median / bench::quantile(baseline, 0.5));
    }
    state.counters["rows"] = static_cast<double>(s.dm.Query_predaj.record_count());
    state.counters["held"] = static_cast<double>(shown);
    s.dm.Query_predaj.close();
}

std::size_t rssKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %zu", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// The sales screen's window shown and its price list listed as it opens (the search field entered
// with no text), beside the bare statements of that list; then the memory the open screen holds.
void BM_ScreenOpened(benchmark::State& state) {
    Shop& s = shop();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(s.dir() + "/qt"));
    const std::size_t before = rssKb();
    std::size_t opened = 0;
    {
        pos::ui::SalesScreenWindow window(',');
        pos::forms::SalesScreenPresenter screen(s.main, s.dm, window, s.boxes);
        window.setPresenter(&screen);
        screen.read_screen_settings();
        std::size_t shown = 0;
        for (auto _ : state) {
            const double ours = bench::timed([&] {
                window.show();
                screen.Enter("Edit_predaj");
                QCoreApplication::processEvents();
            });
            BareWindow bare(s.dm.stock_table_path, s.dm.Query_predaj, s.dm.stock_table_name);
            const double baseline = bench::timed([&] { shown = bare.run(); });
            opened = rssKb();
            window.hide();
            s.dm.Query_predaj.close();
            QCoreApplication::processEvents();
            state.SetIterationTime(ours);
            bench::keep("opened", ours / baseline);
            bench::keep("opened ms", ours * 1e3);
        }
        state.counters["held"] = static_cast<double>(shown);
    }
    bench::keep("opened MB", (static_cast<double>(opened) - static_cast<double>(before)) / 1024.0);
}

// A keystroke as the cashier meets it on the sales screen's window: the key sent to the search field, the
// window's whole handling of it (the presenter's search, the grid's new rows) and the paint that follows,
// beside the bare statements of the list of the text typed.
void BM_KeystrokeOnScreen(benchmark::State& state) {
    Shop& s = shop();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(s.dir() + "/qt"));
    pos::ui::SalesScreenWindow window(',');
    pos::forms::SalesScreenPresenter screen(s.main, s.dm, window, s.boxes);
    window.setPresenter(&screen);
    screen.read_screen_settings();
    window.show();
    screen.Enter("Edit_predaj");
    QCoreApplication::processEvents();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("Edit_predaj"));
    if (!field) {
        state.SkipWithError("no search field");
        return;
    }
    field->setFocus();
    std::vector<double> ours(kKeystrokesPerRound), baseline(kKeystrokesPerRound);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kKeystrokesPerRound; ++i) {
            bench::inTurn(
                i,
                [&] {
                    field->clear();
                    screen.Change("Edit_predaj");
                    QCoreApplication::processEvents();
                    ours[i] = bench::timed([&] {
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, QStringLiteral("M"));
                        QApplication::sendEvent(field, &press);
                        QKeyEvent release(QEvent::KeyRelease, Qt::Key_M, Qt::NoModifier, QStringLiteral("M"));
                        QApplication::sendEvent(field, &release);
                        QCoreApplication::processEvents();
                    });
                },
                [&] {
                    baseline[i] = bench::timed([&] {
                        BareWindow bare(s.dm.stock_table_path, s.dm.Query_predaj, s.dm.stock_table_name);
                        bare.run();
                    });
                });
            bench::keep("screen key ms", ours[i] * 1e3);
        }
        const double median = bench::quantile(ours, 0.5);
        state.SetIterationTime(median);
        bench::keep("screen key", median / bench::quantile(baseline, 0.5));
    }
    if (field->text() != QStringLiteral("M")) state.SkipWithError("the key did not reach the search field");
    window.hide();
    s.dm.Query_predaj.close();
    QCoreApplication::processEvents();
}

// The sales screen as the stock cards see it: its settings and place, nothing more.
class StillScreen final : public pos::forms::SalesScreenPort {
  public:
    pos::core::ScreenSettings& screen_settings() override { return settings; }
    pos::core::ScreenLayout& screen_layout() override { return layout; }
    pos::forms::WindowRect screen_rect() const override { return {0, 0, 1024, 700}; }
    void focus_search_field() override {}

    pos::core::ScreenSettings settings;
    pos::core::ScreenLayout layout;
};

// The stock cards' window shown over the whole price list (no search, every group), beside the bare
// statements of its list; then the memory the open form holds.
void BM_StockFormOpened(benchmark::State& state) {
    Shop& s = shop();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(s.dir() + "/qt"));
    StillScreen screen;
    screen.settings.units = {"ks", "kg"};
    const std::size_t before = rssKb();
    std::size_t opened = 0;
    {
        pos::ui::StockCardsForm form(s.dm, screen);
        std::size_t shown = 0;
        for (auto _ : state) {
            const double ours = bench::timed([&] {
                form.window.show();
                QCoreApplication::processEvents();
            });
            BareWindow bare(s.dm.stock_table_path, s.dm.Query_sklad, s.dm.stock_table_name);
            const double baseline = bench::timed([&] { shown = bare.run(); });
            opened = rssKb();
            form.window.done(QDialog::Rejected);
            s.dm.Query_sklad.close();
            QCoreApplication::processEvents();
            state.SetIterationTime(ours);
            bench::keep("stock", ours / baseline);
            bench::keep("stock ms", ours * 1e3);
        }
        state.counters["held"] = static_cast<double>(shown);
    }
    bench::keep("stock MB", (static_cast<double>(opened) - static_cast<double>(before)) / 1024.0);
}

// Rows added beside their bare statements in one round of the verdict.
constexpr std::size_t kRowsPerRound = 5;

// A row added to the open document (a free item typed and confirmed), beside the bare write of the same
// row and the read of the open document it is shown with.
void BM_RowAdded(benchmark::State& state) {
    Shop& s = shop();
    QuietView view;
    pos::forms::SalesScreenPresenter screen(s.main, s.dm, view, s.boxes);
    // The open document as the shown screen has it: the sales table's rows not yet registered.
    s.dm.Table_doklad.filter = {tables::Predicate::equal("FISK", std::int64_t{0})};
    s.dm.Table_doklad.filtered = true;
    s.dm.Table_doklad.open();
    view.texts = {{"Edit_jc", "1,20"},     {"Edit_pocet", "1"},    {"Edit_nazov", "MLIEKO"},
                  {"Edit_kod", "K000001"}, {"CB_dph", "20"},       {"CB_mj", "ks"},
                  {"Edit_zlava", "0"},     {"Edit_zlava_eur", "0"}};
    const std::string path = s.dm.sales_dir + s.dm.sales_table_name;
    // The bare write and read on a connection opened for them, as with the keystrokes, committing through
    // the journal kept beside the table as the till's own connections do: a journal deleted at each bare
    // commit would make the next row of ours create it anew and sync the folder, which no till pays.
    const std::string journal = "PRAGMA journal_mode = PERSIST; PRAGMA journal_size_limit = " +
                                std::to_string(platform::tables::kJournalSizeLimit) +
                                "; PRAGMA synchronous = FULL;";
    const auto bareRow = [&] {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        exec(db, journal);
        sqlite3_stmt *insert = nullptr, *open = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO data(ID_PRIMARY,KOD,NAZOV,MJ,POCET,JC,DPH,IDX_DPH,DU,DOKLAD,ID_DOKLAD,DATUM,"
            "CAS,CENA,CENA_INT,FISK) SELECT IFNULL(MAX(ID_PRIMARY),0)+1,'K000001','MLIEKO','ks',1,1.2,"
            "20,1,1,1,1,'2026-12-14','10:00:00',1.2,120,0 FROM data",
            -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "SELECT * FROM data WHERE FISK = 0", -1, &open, nullptr);
        exec(db, "BEGIN IMMEDIATE");
        sqlite3_step(insert);
        exec(db, "COMMIT");
        while (sqlite3_step(open) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(open, 0));
        sqlite3_finalize(insert);
        sqlite3_finalize(open);
        sqlite3_close(db);
    };
    int n = 0;
    std::vector<double> ours(kRowsPerRound), baseline(kRowsPerRound);
    for (auto _ : state) {
        bool added = true;
        for (std::size_t i = 0; i < kRowsPerRound && added; ++i) {
            bench::inTurn(
                i, [&] { ours[i] = bench::timed([&] { added = screen.add_row(); }); },
                [&] { baseline[i] = bench::timed(bareRow); });
            bench::keep("row ms", ours[i] * 1e3);
            // A document of a few dozen rows at most, as at the till.
            if (++n % 20 == 0) s.sales.delete_open_rows();
        }
        if (!added) {
            state.SkipWithError("the row was not added");
            break;
        }
        // As with the keystrokes, the round's ratio is that of the two sides' medians: a neighbour's
        // sync that stretches a single commit is dropped.
        const double median = bench::quantile(ours, 0.5);
        state.SetIterationTime(median);
        bench::keep("row", median / bench::quantile(baseline, 0.5));
    }
    s.sales.delete_open_rows();
}

// The overview of the whole year opened, item by item.
void BM_OverviewOpened(benchmark::State& state) {
    Shop& s = shop();
    pos::forms::SalesOverviewPresenter overview(s.dm, s.boxes);
    overview.FormCreate();
    overview.FormShow();
    overview.du_from = 0;
    overview.du_to = 1000000;
    if (!overview.query_items()) {
        state.SkipWithError("the overview did not open");
        return;
    }
    Bare bare(s.dm.sales_dir + s.dm.sales_table_name, s.dm.Query_polozky, s.dm.sales_table_name);
    std::size_t shown = 0;
    for (auto _ : state) {
        const double ours = bench::timed([&] { overview.query_items(); });
        const double baseline = bench::timed([&] { shown = bare.run(); });
        state.SetIterationTime(ours);
        bench::keep("overview", ours / baseline);
        bench::keep("overview ms", ours * 1e3);
    }
    state.counters["rows"] = static_cast<double>(shown);
    s.dm.Query_polozky.close();
}

// Once, at the first showing after an upgrade: the search indexes added to a price list without them.
double indexesAddedMs() {
    Shop& s = shop();
    sqlite3* db = nullptr;
    sqlite3_open(s.dm.stock_table_path.c_str(), &db);
    exec(db, "DROP INDEX IDXNAZOV_SK; DROP INDEX IDXPREF_SK; DROP INDEX IDXKOD_NC");
    sqlite3_close(db);
    return bench::timed([&] { pos::data::add_search_indexes(s.dm); }) * 1e3;
}

BENCHMARK_CAPTURE(BM_Keystroke, name_first_letter, 0, "M", "name M")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(51);
BENCHMARK_CAPTURE(BM_Keystroke, name_word, 0, "MLIEKO S", "name MLIEKO S")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(51);
BENCHMARK_CAPTURE(BM_Keystroke, code_prefix, 1, "K0012", "code K0012")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41);
BENCHMARK(BM_KeystrokeOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(41);
BENCHMARK(BM_ScreenOpened)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StockFormOpened)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RowAdded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(41);
BENCHMARK(BM_OverviewOpened)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A keystroke's or a row's own work beside the statements it sends: at 100,000 cards about 2 to 3.5
// times, where 50 ms was the old absolute target.
// The bare statements open their connection as ours do; over statements on a connection kept open, which
// ran in half the time or less, the target was 5.
constexpr double kOverBareQuery = 2.5;

void report(const char* what, const std::string& name, bool timeTarget) {
    const bench::Spread ratio = bench::keptSpread(name);
    const bench::Spread ms = bench::keptSpread(name + " ms");
    if (!ratio.count) return;
    std::printf("%-44s %8.1f ms ± %.1f; %.2f ± %.2f times the bare query\n", what, ms.median, ms.half(),
                ratio.median, ratio.half());
    if (timeTarget) {
        // Beside the bare query of the same round, so that a neighbour's load slows both sides.
        const std::string line = std::string("point of sale: ") + what + " over the bare query";
        bench::atMost(line.c_str(), name, kOverBareQuery);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    pos::ui::installSlovakCollation();
    try {
        shop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pos bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    const double indexes = indexesAddedMs();
    std::printf("\n%d stock cards, %d sales rows; per round:\n", kCards, kSalesRows);
    report("keystroke, name contains \"M\"", "name M", true);
    report("keystroke, name contains \"MLIEKO S\"", "name MLIEKO S", true);
    report("keystroke, code starts \"K0012\"", "code K0012", true);
    report("row added to the open document", "row", true);
    report("keystroke on the screen's window, name \"M\"", "screen key", true);
    const bench::Spread opened = bench::keptSpread("opened ms");
    if (opened.count) {
        std::printf("%-44s %8.1f ms ± %.1f; %.2f ± %.2f times the bare query\n", "sales screen opened",
                    opened.median, opened.half(), bench::keptSpread("opened").median,
                    bench::keptSpread("opened").half());
        bench::verdict("point of sale: sales screen opened", opened, " ms", opened.median < 1000,
                       "under 1 s");
        std::printf("memory the open screen holds: %.1f MB (resident, over the process before it)\n",
                    bench::keptSpread("opened MB").median);
    }
    const bench::Spread stock = bench::keptSpread("stock ms");
    if (stock.count) {
        std::printf("%-44s %8.1f ms ± %.1f; %.2f ± %.2f times the bare query\n", "stock cards opened",
                    stock.median, stock.half(), bench::keptSpread("stock").median,
                    bench::keptSpread("stock").half());
        std::printf("memory the open stock cards hold: %.1f MB (resident, over the process before it)\n",
                    bench::keptSpread("stock MB").median);
    }
    report("overview of the year opened", "overview", false);
    std::printf("search indexes added to the price list (once, after an upgrade): %.0f ms\n", indexes);
    benchmark::Shutdown();
    return 0;
}
