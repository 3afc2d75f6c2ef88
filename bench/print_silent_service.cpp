// A print service that takes every connection and never answers (tests/common/SilentService.h), met with
// the program's own limit of silence: how long a submission to it holds the print (the main thread's print
// step), how long letting go of a job watch whose request it holds takes, and how long the program's close
// spends letting go of three jobs followed on it. Then the main thread's longest hold from each place that
// asks the service for its printers, the service found silent afresh in every run: the first printer list
// (what the journal's print command meets as its report is built), the print dialog of "печать" (its printer
// and the dialog made), the designer's report options shown, a report printed to a PDF file; and the toolkit's
// printer list on a service that answered the gate and stalled after. Each figure is the slowest of the runs
// (min_ms and median_ms beside it, with the processor time).
#include "bench/support/BenchMain.h"
#include "fixture.h"
#include "platform/system/PrintJobWatch.h"
#include "platform/system/PrintService.h"
#include "platform/controls/MessageBox.h"
#include "report/designer/rpDocOptForm.h"
#include "report/rpPrintJobs.h"
#include "report/rpPrintOutput.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"
#include "tests/common/SilentService.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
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

// Times `hold` on the main thread against a silent service found afresh in each run (what was found before is
// forgotten); boxes it opens are answered at once.
void holdOnASilentService(benchmark::State& state, const std::function<void()>& hold, int answered = 0)
{
    ctl::TScriptedMessageBoxPort boxes;
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        for (int run = 0; run < 3; ++run) {
            testutil::SilentService silent(answered);
            sys::TPrintServiceGate::SetMemory(std::chrono::minutes(1));
            const benchfx::Stopwatch held;
            hold();
            wall.push_back(held.WallMs());
            cpu.push_back(held.CpuMs());
            state.counters["connections"] = silent.Accepted();
        }
        report(state, wall, cpu);
    }
}

void BM_FirstPrinterListFromASilentService(benchmark::State& state)
{
    holdOnASilentService(state, [] {
        TrpPrinter printer;
        printer.TakeInstalledPrinters();
    });
}
BENCHMARK(BM_FirstPrinterListFromASilentService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_PrintDialogFromASilentService(benchmark::State& state)
{
    TrpReport report;
    report.Title = QStringLiteral("Journal");
    report.PrintPort = &rpPrintPort(ctl::TLanguage::Russian);
    holdOnASilentService(state, [&] {
        const std::unique_ptr<QPrinter> printer = rpNewPrintDialogPrinter(report);
        TrpSystemPrintDialog dialog(printer.get(), *report.PrintPort);
    });
}
BENCHMARK(BM_PrintDialogFromASilentService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_ReportOptionsFromASilentService(benchmark::State& state)
{
    holdOnASilentService(state, [] {
        TrpDocOptForm form;
        form.show();
        form.hide();
    });
}
BENCHMARK(BM_ReportOptionsFromASilentService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_PdfOutputWithASilentService(benchmark::State& state)
{
    QTemporaryDir dir;
    holdOnASilentService(state, [&] {
        const std::unique_ptr<QPdfWriter> writer = Prn().NewPdfWriter(dir.filePath("page.pdf"));
        QPainter painter(writer.get());
        painter.drawText(100, 100, QStringLiteral("Journal"));
    });
}
BENCHMARK(BM_PdfOutputWithASilentService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_ToolkitPrinterListOnAServiceThatStallsAfterAnswering(benchmark::State& state)
{
    holdOnASilentService(
        state,
        [] {
            if (sys::TPrintServiceGate::Pass() == sys::TPrintServiceFault::None)
                QPrinterInfo::availablePrinterNames();
        },
        1);
}
BENCHMARK(BM_ToolkitPrinterListOnAServiceThatStallsAfterAnswering)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
