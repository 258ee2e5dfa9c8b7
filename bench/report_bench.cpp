// The printed sales overview of a year's shop (up to 200,000 sale rows): the PDF written page by page and
// the preview opened, with the process's peak memory beside each. The small overview is the baseline:
// the year's peak must stay within 1.2 times its peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "bench/Rounds.h"
#include "platform/report/Render.h"
#include "platform/report/ReportPreview.h"
#include "platform/tables/Tables.h"
#include "pos/core/TSLM7100.h"
#include "pos/data/SalesTable.h"
#include "pos/data/TDM.h"
#include "pos/ui/PrintedReports.h"

namespace {

namespace tables = platform::tables;

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A data folder with a yearly sales table of `rows` sold items (distinct documents, so the overview by
// documents has a line for each), and the overview's items query over it.
class YearOfSales {
  public:
    explicit YearOfSales(std::int64_t rows) {
        const std::string dir = folder_.path().toStdString() + "/";
        tables::DataFolder data(dir);
        data.create("predaj_2026", pos::data::sales_table_def());
        tables::Table table(dir + "predaj_2026.db");
        tables::WriteTransaction write(table);
        for (std::int64_t i = 0; i < rows; ++i) {
            table.insert({{"ID_PRIMARY", i + 1},
                          {"DU", std::int64_t{1}},
                          {"ID_DOKLAD", i / 3 + 1},
                          {"DOKLAD", i / 3 + 1},
                          {"DATUM", std::string("2026-06-15")},
                          {"KOD", std::string("K").append(std::to_string(i % 5000))},
                          {"NAZOV", "Polozka cislo " + std::to_string(i % 5000)},
                          {"MJ", std::string("ks")},
                          {"JC", 1.25},
                          {"POCET", 2.0},
                          {"CENA", 2.5},
                          {"CENA_INT", std::int64_t{250}},
                          {"DPH", std::int64_t{20}},
                          {"FISK", std::int64_t{1}}});
        }
        write.commit();
        main_.settings.data_dir = dir;
        dm_.DataModuleCreate();
        auto& q = dm_.Query_polozky;
        q.database = dir;
        q.calculated = {"ZLAVA"};
        q.sql = {
            "SELECT DU,ID_DOKLAD,DATUM,KOD,NAZOV,MJ,JC,DPH, SUM(CENA) AS SUM_CENA, SUM(POCET) AS SUM_POCET",
            "FROM predaj_2026.db", "WHERE DU>=1 AND DU<=1", "GROUP BY DU,ID_DOKLAD,DATUM,KOD,NAZOV,MJ,JC,DPH",
            "ORDER BY DU ASC"};
        q.open();
    }

    platform::report::Report report() const { return print_.QuickRep1(dm_.Query_polozky); }
    std::size_t rows() const { return dm_.Query_polozky.record_count(); }
    QString pdf() const { return folder_.filePath(QStringLiteral("prehlad.pdf")); }

  private:
    QTemporaryDir folder_;
    pos::core::TSLM7100 main_;
    pos::data::TDM dm_{main_};
    pos::ui::TForm_tlac_prehlad print_;
};

// Pages and peak memory of each print, by its rows.
struct Printed {
    std::size_t pages = 0;
    double peak = 0;
};
std::map<std::int64_t, Printed>& printed() {
    static std::map<std::int64_t, Printed> figures;
    return figures;
}

void BM_OverviewToPdf(benchmark::State& state) {
    YearOfSales year(state.range(0));
    std::size_t pages = 0;
    for (auto _ : state) {
        const auto document = platform::report::paginate(year.report());
        pages = document.pageCount();
        QString error;
        if (!platform::report::writePdf(document, year.pdf(), &error))
            state.SkipWithError(error.toUtf8().data());
    }
    state.counters["rows"] = static_cast<double>(year.rows());
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["peak_MB"] = peakMegabytes();
    printed()[state.range(0)] = {pages, peakMegabytes()};
}
// The 2,000 rows first: their peak is the baseline the year's is compared with.
BENCHMARK(BM_OverviewToPdf)->Arg(2000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OverviewPreviewOpens(benchmark::State& state) {
    YearOfSales year(state.range(0));
    for (auto _ : state) {
        platform::report::ReportPreview preview(platform::report::paginate(year.report()));
        preview.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(preview.pagesRendered());
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_OverviewPreviewOpens)->Arg(2000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // One print each: memory does not swing with the machine's load as time does.
    const auto small = printed().find(2000), year = printed().find(200000);
    std::size_t pages = 0, basePages = 0;
    if (small != printed().end() && year != printed().end() && small->second.peak > 0) {
        bench::keep("overview print memory", year->second.peak / small->second.peak);
        pages = year->second.pages;
        basePages = small->second.pages;
        std::printf("\noverview print: peak %.1f MB at %zu pages, %.1f MB at %zu pages\n", year->second.peak,
                    pages, small->second.peak, basePages);
    }
    char what[128];
    std::snprintf(what, sizeof what, "overview print: peak memory at %zu pages / at %zu pages", pages,
                  basePages);
    bench::atMost(what, "overview print memory", 1.20);
    return 0;
}
