// Closing the journal while its first surname filter still has the surname index being made aside: the close
// does not wait for the making, which stops at its next block. Each run opens the journal (fixture.h;
// VELT_BENCH_RECORDS records), shows its whole view, runs the surname filter that starts the index aside and
// closes at once; the close alone is timed. The figure is the slowest close of the runs (min_ms and
// median_ms beside it, with the close's processor time); made_ms is how long a query that needs the index
// waits for the rest of the same making, which is what a close that waited for it would have taken.
#include "bench/support/BenchMain.h"
#include "fixture.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

struct Copy {
    QTemporaryDir dir;
    QString connectionString;
    Copy()
    {
        benchfx::CopyJournal(benchfx::CachedJournal(benchfx::Records()), dir.path());
        connectionString = "FILE NAME=" + dir.filePath("connect.udl");
    }
};

Copy& journal()
{
    static Copy c;
    return c;
}

void show(TADOQuery& view, const QString& sql)
{
    view.Close();
    view.SetSQL(sql);
    view.Open();
    view.Last();
}

const char* kWholeView = "SELECT * FROM Base ORDER BY DATA_IZM";
const char* kSurnameFilter = "SELECT * FROM Base WHERE OBSL_FAM LIKE 'ИВАНОВ%' ORDER BY DATA_IZM";
const char* kBySurname = "SELECT * FROM Base WHERE OBSL_FAM LIKE 'ПЕТРОВ%' ORDER BY OBSL_FAM";

void BM_CloseWhileTheSurnameIndexIsMade(benchmark::State& state)
{
    journal();
    constexpr int kRuns = 5;
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        for (int run = 0; run < kRuns; ++run) {
            auto conn = std::make_unique<TADOConnection>();
            conn->SetConnectionString(journal().connectionString);
            auto view = std::make_unique<TADOQuery>(conn.get());
            show(*view, QString::fromLatin1(kWholeView));
            show(*view, QString::fromUtf8(kSurnameFilter));
            const benchfx::Stopwatch close;
            view.reset();
            conn.reset();
            wall.push_back(close.WallMs());
            cpu.push_back(close.CpuMs());
        }
        std::sort(wall.begin(), wall.end());
        state.SetIterationTime(wall.back() / 1e3);
        state.counters["min_ms"] = wall.front();
        state.counters["median_ms"] = wall[wall.size() / 2];
        state.counters["close_cpu_ms"] = *std::max_element(cpu.begin(), cpu.end());
        // The same making left to end: the next query ordered by surname waits for it.
        TADOConnection conn;
        conn.SetConnectionString(journal().connectionString);
        TADOQuery view(&conn);
        show(view, QString::fromLatin1(kWholeView));
        show(view, QString::fromUtf8(kSurnameFilter));
        const benchfx::Stopwatch made;
        show(view, QString::fromUtf8(kBySurname));
        state.counters["made_ms"] = made.WallMs();
    }
}
BENCHMARK(BM_CloseWhileTheSurnameIndexIsMade)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
