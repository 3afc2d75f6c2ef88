// The first surname filter as the operator waits for it, timed from outside the program on a real X server:
// the built program (bin/velt, or VELT_PROGRAM) started over the journal of VELT_BENCH_RECORDS records in a
// program folder of its own, logged in by its keys, its journal shown; F7, then in the filter window Tab, space
// ("По фамилии"), Tab and the surname typed, all by keys the X server sends (XTEST). Timed from Return sent by
// the X server to the last repaint the X server sees on any top-level window (DAMAGE): the last damage after
// which none comes for VELT_BENCH_SETTLE_MS (500 unless set). Beside the wall time: the program's processor time
// to that repaint, all threads (cpu_ms, shown as its cpu) and its main thread (main_cpu_ms), the same once
// settled (settled_cpu_ms, settled_main_cpu_ms), the damage rectangles (rects), the first of them (first_ms),
// and what the program read from files
// (read_mb: the first surname filter reads the journal through, which shows the keys made a surname filter).
//
// Run under scripts/xvfb-test.sh, with --wm for openbox (the benchmark's name ends in the window manager, or
// "none"). VELT_BENCH_TRACE=1 prints every damage rectangle after Return, with its time and window.
#include "bench/support/BenchMain.h"
#include "bench/support/OutsideProgram.h"
#include "fixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using benchfx::Clock;
using namespace std::chrono_literals;

// Keysyms of the keys pressed.
constexpr std::uint32_t kTab = 0xff09, kSpace = 0x20, kReturn = 0xff0d, kF7 = 0xffc4, kOne = 0x31;
// и в а н о: the surname ИВАНОВ typed in small letters, as the filter window takes them in capitals.
const std::vector<std::uint32_t> kSurname{0x6c9, 0x6d7, 0x6c1, 0x6ce, 0x6cf, 0x6d7};

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::chrono::milliseconds settleWindow()
{
    const char* env = std::getenv("VELT_BENCH_SETTLE_MS");
    const int ms = env ? std::atoi(env) : 0;
    return std::chrono::milliseconds(ms > 0 ? ms : 500);
}

// Waits for the program's window titled `title` to be shown with the keyboard on it; an operator would click a
// window that was not given the keyboard, which is what happens then (after two seconds). 0 when it never came.
std::uint32_t shownWindow(benchfx::XDisplay& x, benchfx::OutsideProgram& program, const QString& title,
                          std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    std::uint32_t w = 0;
    while (!(w && x.Viewable(w))) {
        if (Clock::now() > end || !program.Running())
            return 0;
        x.Pump(Clock::now() + 5ms);
        w = x.WindowOf(program.Pid(), title);
    }
    for (auto click = Clock::now() + 2s; !x.HasFocus(w);) {
        if (Clock::now() > end)
            return 0;
        if (Clock::now() > click) {
            x.Focus(w);
            click = end;
        }
        x.Pump(Clock::now() + 5ms);
    }
    return w;
}

void BM_ProgramFirstSurnameFilterFromTheKey(benchmark::State& state)
{
    benchfx::XDisplay x;
    if (!x.Ok()) {
        state.SkipWithError(qPrintable(x.Error()));
        return;
    }
    std::vector<std::uint32_t> keys{kTab, kSpace, kReturn, kF7, kOne};
    keys.insert(keys.end(), kSurname.begin(), kSurname.end());
    if (!x.MapKeysyms(keys)) {
        state.SkipWithError("no free key for the surname's letters");
        return;
    }
    const QString journal = benchfx::CachedJournal(benchfx::Records());
    const double journalMb = double(benchfx::DbfFile(journal).size()) / 1e6;
    const auto settle = settleWindow();
    const bool trace = std::getenv("VELT_BENCH_TRACE") != nullptr;
    for (auto _ : state) {
        benchfx::OutsideProgram program(benchfx::ProgramFile(), journal);
        std::uint32_t filter = 0;
        // Untimed: logged in, the journal shown, F7, and the filter window filled in.
        const char* failed = [&]() -> const char* {
            if (!program.Start())
                return "the program did not start";
            if (!shownWindow(x, program, QStringLiteral("Выбор оператора"), 60s))
                return "no login window with the keyboard";
            x.Settle(200ms, Clock::now() + 10s);
            x.Type({kOne, kOne, kOne, kOne, kReturn});
            if (!shownWindow(x, program, QStringLiteral("Журнал измерений"), 120s))
                return "no main window with the keyboard after the login";
            if (!x.Settle(settle, Clock::now() + 60s))
                return "the main window did not settle";
            x.Tap(kF7);
            if (!(filter = shownWindow(x, program, QStringLiteral("Фильтр отображения записей"), 30s)))
                return "F7 showed no filter window with the keyboard";
            x.Settle(300ms, Clock::now() + 10s);
            x.Type({kTab, kSpace, kTab});
            x.Type(kSurname);
            x.Settle(300ms, Clock::now() + 10s);
            return nullptr;
        }();
        if (failed) {
            state.SkipWithError(failed);
            break;
        }

        // Timed: from Return to the last repaint, the processor time taken as each rectangle comes.
        std::vector<benchfx::Damage> damage;
        benchfx::ProcessorTime atLast;
        const benchfx::ProcessorTime cpu0 = program.Cpu();
        const double read0 = program.ReadBytes();
        x.onDamage = [&](const benchfx::Damage& d) {
            damage.push_back(d);
            atLast = program.Cpu();
        };
        const auto t0 = Clock::now();
        x.Tap(kReturn);
        const bool settled = x.Settle(settle, t0 + 30s);
        x.onDamage = nullptr;
        const benchfx::ProcessorTime settledCpu = program.Cpu() - cpu0;
        const double readMb = (program.ReadBytes() - read0) / 1e6;
        if (!settled)
            failed = "the windows did not settle after Return";
        else if (damage.empty() || x.Viewable(filter))
            failed = "Return did not close the filter window";
        else if (x.WindowOf(program.Pid(), QStringLiteral("Предупреждение")))
            failed = "the filter window warned instead of filtering";
        else if (readMb < journalMb / 2)
            failed = "the journal was not read through: no surname filter was made";
        if (failed) {
            state.SkipWithError(failed);
            break;
        }
        const double wall = msBetween(t0, damage.back().at);
        state.SetIterationTime(wall / 1000);
        const benchfx::ProcessorTime used = atLast - cpu0;
        state.counters["cpu_ms"] = used.process;
        state.counters["main_cpu_ms"] = used.main;
        state.counters["settled_cpu_ms"] = settledCpu.process;
        state.counters["settled_main_cpu_ms"] = settledCpu.main;
        state.counters["rects"] = double(damage.size());
        state.counters["first_ms"] = msBetween(t0, damage.front().at);
        state.counters["read_mb"] = readMb;
        if (trace) {
            const std::uint32_t main = x.WindowOf(program.Pid(), QStringLiteral("Журнал измерений"));
            std::fprintf(stderr, "main window 0x%x (top level 0x%x), filter window 0x%x\n", main, x.TopLevelOf(main),
                         filter);
            for (const benchfx::Damage& d : damage)
                std::fprintf(stderr, "%8.2f ms  0x%-8x %4d,%-4d %4dx%d\n", msBetween(t0, d.at), d.window, d.x, d.y,
                             d.width, d.height);
        }
        program.End();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The benchmark drives the program's windows from outside: it needs no window of its own.
    const QByteArray manager = qgetenv("VELT_WINDOW_MANAGER");
    benchmark::RegisterBenchmark(("BM_ProgramFirstSurnameFilterFromTheKey/" + (manager.isEmpty() ? QByteArray("none") : manager)).constData(),
                                 BM_ProgramFirstSurnameFilterFromTheKey)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseManualTime();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return benchfx::RunBenchmarks(argc, argv);
}
