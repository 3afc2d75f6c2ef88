// A print service that takes every connection and never answers (tests/common/SilentService.h), met with
// the program's own limit of silence: how long a submission to it holds the print (the main thread's print
// step), how long letting go of a job watch whose request it holds takes, and how long the program's close
// spends letting go of three jobs followed on it. Each figure is the slowest of the runs (min_ms and
// median_ms beside it, with the processor time).
#include "bench/support/BenchMain.h"
#include "fixture.h"
#include "platform/system/PrintJobWatch.h"
#include "platform/system/PrintService.h"
#include "report/rpPrintJobs.h"
#include "tests/common/SilentService.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

namespace {

// Waits, running the event loop, until done() holds or a minute has passed.
bool waitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::yield();
    }
    return true;
}

void report(benchmark::State& state, std::vector<double> wall, const std::vector<double>& cpu)
{
    std::sort(wall.begin(), wall.end());
    state.SetIterationTime(wall.back() / 1e3);
    state.counters["min_ms"] = wall.front();
    state.counters["median_ms"] = wall[wall.size() / 2];
    state.counters["cpu_ms"] = *std::max_element(cpu.begin(), cpu.end());
}

void BM_SubmitToASilentService(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");
    QFile file(pdf);
    file.open(QIODevice::WriteOnly);
    file.write("%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    file.close();
    testutil::SilentService silent;
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        for (int run = 0; run < 3; ++run) {
            QString reason;
            const benchfx::Stopwatch submit;
            if (sys::SubmitPrintJob("Office", pdf, "Journal", &reason) != 0)
                state.SkipWithError("a silent service took the job");
            wall.push_back(submit.WallMs());
            cpu.push_back(submit.CpuMs());
        }
        report(state, wall, cpu);
    }
}
BENCHMARK(BM_SubmitToASilentService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_ReleaseAWatchASilentServiceHolds(benchmark::State& state)
{
    testutil::SilentService silent;
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        for (int run = 0; run < 5; ++run) {
            const int before = silent.Accepted();
            auto watch = std::make_unique<sys::TPrintJobWatch>(7, std::chrono::minutes(5), [](const auto&) {});
            if (!waitFor([&] { return silent.Accepted() > before; }))
                state.SkipWithError("the watch never asked the service");
            const benchfx::Stopwatch release;
            watch.reset();
            wall.push_back(release.WallMs());
            cpu.push_back(release.CpuMs());
        }
        report(state, wall, cpu);
    }
}
BENCHMARK(BM_ReleaseAWatchASilentServiceHolds)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_CloseWithThreeJobsFollowedOnASilentService(benchmark::State& state)
{
    testutil::SilentService silent;
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        for (int run = 0; run < 5; ++run) {
            const int before = silent.Accepted();
            for (int id : {11, 12, 13})
                FollowPrintJob({"Office", id, "Journal"}, nullptr);
            if (!waitFor([&] { return silent.Accepted() >= before + 3; }))
                state.SkipWithError("the jobs were never asked about");
            const benchfx::Stopwatch close;
            LetGoOfPrintJobs();
            wall.push_back(close.WallMs());
            cpu.push_back(close.CpuMs());
        }
        report(state, wall, cpu);
    }
}
BENCHMARK(BM_CloseWithThreeJobsFollowedOnASilentService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
