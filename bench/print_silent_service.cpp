// A print service that takes every connection and never answers (tests/common/SilentService.h), met with
// the program's own limit of silence: how long a submission to it holds the print (the main thread's print
// step), how long letting go of a job watch whose request it holds takes, and how long the program's close
// spends letting go of three jobs followed on it. Then the main thread's longest hold from each place that
// asks the service for its printers, the service found silent afresh in every run: the first printer list
// (what the journal's print command and the act's "Печать." meet as their report is built), the print dialog of
// "печать" (its printer and the dialog made), the designer's report options shown, a report printed to a PDF
// file. The same places again with a service that answers the program's check and then stalls (it answers its
// first one or two connections, the check's and the toolkit's first, and nothing after), the preview's "Печать"
// among them, and the toolkit's printer list alone on such a service. Each run is a hold of its own: the event
// loop waits for events between two runs, as the program's does between two commands. Each figure is the
// slowest of the runs (min_ms and median_ms beside it, with the processor time). Last, how long a termination
// signal takes to end the wait of the toolkit's printer list on a stalled service, and of the program's own
// check of a silent one (from the signal sent to the call's return).
#include "bench/support/BenchMain.h"
#include "fixture.h"
#include "platform/system/PrintJobWatch.h"
#include "platform/system/PrintService.h"
#include "platform/controls/MessageBox.h"
#include "platform/system/TerminationSignals.h"
#include "report/designer/rpDocOptForm.h"
#include "report/rpPrintForm.h"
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
#include <csignal>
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
// forgotten), or one that answers its first `answered` connections and then stalls; boxes it opens are answered
// at once.
void holdOnASilentService(benchmark::State& state, const std::function<void()>& hold, int answered = 0)
{
    ctl::TScriptedMessageBoxPort boxes;
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        for (int run = 0; run < 3; ++run) {
            testutil::SilentService silent(answered);
            sys::TPrintServiceGate::SetMemory(std::chrono::minutes(1));
            testutil::BackToTheEventLoop();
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

// The places again, on a service that answers the program's check and then stalls; the argument is how many
// connections it answers (the check's, then the toolkit's first request; the second stalls on the list's second
// request).
void BM_FirstPrinterListFromAStallingService(benchmark::State& state)
{
    holdOnASilentService(
        state,
        [] {
            TrpPrinter printer;
            printer.TakeInstalledPrinters();
        },
        int(state.range(0)));
}
BENCHMARK(BM_FirstPrinterListFromAStallingService)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_PrintDialogFromAStallingService(benchmark::State& state)
{
    TrpReport report;
    report.Title = QStringLiteral("Journal");
    report.PrintPort = &rpPrintPort(ctl::TLanguage::Russian);
    holdOnASilentService(
        state,
        [&] {
            const std::unique_ptr<QPrinter> printer = rpNewPrintDialogPrinter(report);
            TrpSystemPrintDialog dialog(printer.get(), *report.PrintPort);
        },
        int(state.range(0)));
}
BENCHMARK(BM_PrintDialogFromAStallingService)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The preview's "Печать": the service asked, then the engine's print window made.
void BM_PreviewPrintFromAStallingService(benchmark::State& state)
{
    TrpReport report;
    report.PrintPort = &rpPrintPort(ctl::TLanguage::English);
    holdOnASilentService(
        state,
        [&] {
            rpPassPrintServiceGate(rpPrintPortOf(report));
            TrpPrintForm form;
        },
        int(state.range(0)));
}
BENCHMARK(BM_PreviewPrintFromAStallingService)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_ReportOptionsFromAStallingService(benchmark::State& state)
{
    holdOnASilentService(
        state,
        [] {
            TrpDocOptForm form;
            form.show();
            form.hide();
        },
        int(state.range(0)));
}
BENCHMARK(BM_ReportOptionsFromAStallingService)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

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

// From a termination signal sent once the service holds the wait's request (`requests` received on it) to the
// call's return; the service's limit is two minutes, so only the signal ends it.
void signalDuring(benchmark::State& state, int answered, int requests, const std::function<void()>& wait)
{
    using Clock = std::chrono::steady_clock;
    const testutil::PrintServiceTimeout limit(std::chrono::minutes(2));
    for (auto _ : state) {
        std::vector<double> wall, cpu;
        for (int run = 0; run < 3; ++run) {
            testutil::SilentService silent(answered);
            sys::TPrintServiceGate::SetMemory(std::chrono::minutes(1));
            testutil::BackToTheEventLoop();
            sys::TTerminationSignals endings([](int) {});
            std::atomic<Clock::rep> sentAt{0};
            std::atomic<double> cpuAt{0};
            std::thread sender([&] {
                const auto until = Clock::now() + std::chrono::minutes(1);
                while (silent.Requests() < requests && Clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                cpuAt = benchfx::Stopwatch::ProcessCpuMs();
                sentAt = Clock::now().time_since_epoch().count();
                ::kill(::getpid(), SIGTERM);
            });
            wait();
            const Clock::time_point returned = Clock::now();
            const double cpuReturned = benchfx::Stopwatch::ProcessCpuMs();
            sender.join();
            wall.push_back(std::chrono::duration<double, std::milli>(returned - Clock::time_point(Clock::duration(sentAt.load()))).count());
            cpu.push_back(cpuReturned - cpuAt.load());
            // The signal's own call on the event loop.
            QCoreApplication::processEvents();
        }
        report(state, wall, cpu);
    }
}

void BM_SignalDuringTheToolkitsPrinterListOnAStalledService(benchmark::State& state)
{
    // The check's request, then the toolkit's first.
    signalDuring(state, 1, 2, [] {
        if (sys::TPrintServiceGate::Pass() == sys::TPrintServiceFault::None)
            QPrinterInfo::availablePrinterNames();
    });
}
BENCHMARK(BM_SignalDuringTheToolkitsPrinterListOnAStalledService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_SignalDuringTheChecksWaitOnASilentService(benchmark::State& state)
{
    signalDuring(state, 0, 1, [] { sys::TPrintServiceGate::Pass(); });
}
BENCHMARK(BM_SignalDuringTheChecksWaitOnASilentService)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
