// The program's own start over the shared journal (VELT_BENCH_RECORDS records, a private copy): the main
// window made, its connection opened and the journal checked as start-up does before the login; then, timed,
// what start-up does from "Инициализация БД" on: the journal facade and its controller bound to the window's
// grid and queries, the settings read, the controls given, the view's count handler installed (init_ms, the
// span the log shows, with its processor time init_cpu_ms), and the window shown with its grid painted: the
// first view.
//
// Disk-cold: the page cache dropped before the open (as root; disk_cold 0 says it could not be), beside a
// sequential read of the same file, cold too, with read_ms and ratio (goal: at most 1.5 times that read).
// And, after the start, the first measurement filed as the instruments' manager delivers it, and the first
// surname filter as the operator makes it in the filter window, to the grid repainted. Last, the start over
// the journal once a download has filed older measurements after the newest (its dates out of file order).
// Every figure's processor time counts all the program's threads.
#include "Devices/Manager.h"
#include "app/Interface.h"
#include "app/MainForm.h"
#include "bench/support/BenchMain.h"
#include "bench/support/Repaint.h"
#include "core/Measurement.h"
#include "db/DBInfoPribors.h"
#include "fixture.h"
#include "grid/DBGridEx.h"
#include "journal/views/Default_MP_Filter.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/Synchronize.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/DbfTable.h"
#include "platform/data/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The program folder: MyDocuments beside the program, holding a copy of the shared journal and the settings
// an installation delivers.
struct Installation {
    QTemporaryDir dir;
    QString work;

    Installation()
    {
        work = dir.filePath(QStringLiteral("MyDocuments"));
        benchfx::CopyJournal(benchfx::CachedJournal(benchfx::Records()), work);
        QFile ini(work + QStringLiteral("/VELT.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Methods]\r\nAppType=default_mp\r\nVideo=0\r\nJpegQuality=75\r\nProgUseOnlyForAlkozamok=0\r\n\r\n"
                      "[SizeTable]\r\nDATA_IZM=125\r\nFIO=560\r\nIZM=100\r\nIZM_AIR=110\r\nPRIBOR=50\r\n\r\n"
                      // A measurement source whose instrument type is not chosen yet: the manager starts
                      // without asking, and no driver reads a port beside the benchmarks.
                      "[Device_000]\r\nTypeDev=\r\n");
        ::sync(); // the copy written out: its write-back would share the disk with the timed reads
    }
    QString table() const { return benchfx::DbfFile(work).absoluteFilePath(); }
};

// One installation for the process: each benchmark starts the program over it anew (a copy of a million
// records a benchmark would only wear the disk). The first filing adds one record to its journal.
Installation& installation()
{
    static Installation inst;
    return inst;
}

// Whether the page cache could be dropped (root only).
bool dropPageCache()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return done;
}

// The program as start-up leaves it before the login: the window, the connection over the work folder, the
// journal file checked (opened) and its generation read; the instruments' table made.
struct Program {
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<rtl::TIniFile> ini;
    double initMs = 0, initCpuMs = 0;

    explicit Program(const Installation& inst)
    {
        main = std::make_unique<TfmMain>(inst.dir.path(), TfmMain::Options());
        main->ADOConnection->SetConnectionString("FILE NAME=" + main->WorkDir + "/connect.udl");
        main->ADOConnection->Open();
        benchmark::DoNotOptimize(main->ADOConnection->openTable(QStringLiteral("Base"))->columns().size());
        main->DBInfoPribors = std::make_unique<TDBInfoPribors>(main->WorkDir);
        main->Interface = std::make_unique<TInterface>(TInterface::DefaultMP, TInterface::DefaultFactory());
        main->Interface->SetDirs(main->AppDir, main->WorkDir);
        main->Interface->SetOperator(QString::fromUtf8("ОПЕРАТОР"));
        ini = std::make_unique<rtl::TIniFile>(main->WorkDir + "/VELT.ini");
    }

    // From "Инициализация БД" to the window shown with the journal in its grid.
    void Start()
    {
        const benchfx::Stopwatch init;
        main->OpenJournal(*ini);
        initMs = init.WallMs();
        initCpuMs = init.CpuMs();
        // The instruments' manager and its burst watchdog, as start-up makes and starts them.
        main->Manager = std::make_unique<TManager>(true, main->WorkDir, main->DBInfoPribors.get());
        main->Manager->CreateControlMeasure(main->Interface.get());
        main->Manager->Resume();
        // Shown, and the main loop run until the grid has painted its rows.
        benchfx::PaintCounter paints(main->DBGrid->viewport());
        main->show();
        shown = benchfx::WaitForPaint(paints, 0);
    }
    bool shown = false;

    ~Program()
    {
        main->hide();
        main->FormDestroy();
    }
};

void report(benchmark::State& state, const Program& p)
{
    if (!p.shown)
        state.SkipWithError("the window did not paint its grid");
    state.counters["init_ms"] = p.initMs;
    state.counters["init_cpu_ms"] = p.initCpuMs;
    state.counters["records"] = p.main->ADOQuery->RecordCount();
    state.counters["rss_mb"] = benchfx::ResidentMB();
}

// The first measurement after the start, delivered as the instruments' manager delivers it: a driver has
// pushed it onto the manager's stack and the manager's thread has taken it off and handed its delivery to the
// main thread. Timed, what the main thread then does: the burst watchdog kicked (the burst begun in the
// journal), the record filed (the duplicate search, the insert, the view of the newest records) and whether it
// was filed asked, with the pages it touched first (faults). The grid's repaint that follows is the main loop's.
void BM_ProgramFirstFiling(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Program>(installation());
        p->Start();
        TVELTMeasurement m = ZeroMeasurement();
        m.SerialNumber = 4321;
        m.Probe.Timestamp = rtl::EncodeDate(2030, 1, 1);
        m.VerificationDate = rtl::EncodeDate(2029, 6, 1);
        m.Probe.AlcResult = 0.123;
        m.Probe.nMeasure = 1;
        m.Probe.RecordType = 1;
        m.ModelCode = 10;
        m.DeviceType = 3;
        if (!PushMeasurement(p->main->Manager->StackHooks(), &m)) {
            state.SkipWithError("stack full");
            break;
        }
        // The manager's thread looks at its stack every tenth of a second.
        for (int i = 0; i < 1000 && ctl::PendingSynchronizeCalls() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const long faults = benchfx::Stopwatch::ProcessFaults();
        state.ResumeTiming();
        const benchfx::Stopwatch filing;
        const int delivered = ctl::ProcessSynchronizeQueue();
        // The wait is timed by itself: the framework's own time between its loop's start and the first pause
        // (up to two milliseconds on a busy machine) is nothing the operator waits for.
        state.SetIterationTime(filing.WallMs() / 1000);
        state.PauseTiming();
        state.counters["faults"] = double(benchfx::Stopwatch::ProcessFaults() - faults);
        if (delivered != 1 || !p->main->Interface->LastRecordFiled() || p->main->ADOQuery->FieldByName(QStringLiteral("DATA_IZM"))->AsString() != QStringLiteral("2030.01.01 00:00:00")) {
            state.SkipWithError("not filed");
            break;
        }
        state.counters["records"] = p->main->ADOQuery->RecordCount();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProgramFirstFiling)->Unit(benchmark::kMicrosecond)->Iterations(1)->MeasureProcessCPUTime()->UseManualTime();


// Starts with the page cache warm (the journal read just before), as at a restart of the program.
void timeWarmStarts(benchmark::State& state, Installation& inst)
{
    for (auto _ : state) {
        state.PauseTiming();
        benchfx::ReadWhole(inst.table());
        auto p = std::make_unique<Program>(inst);
        state.ResumeTiming();
        p->Start();
        state.PauseTiming();
        report(state, *p);
        p.reset();
        state.ResumeTiming();
    }
}

// Disk-cold first: the page cache dropped before the program opens the journal, then again before a plain
// read of the same file.
void BM_ProgramOpenDiskCold(benchmark::State& state)
{
    Installation& inst = installation();
    bool cold = true;
    double openMs = 0, readMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Program>(inst);
        cold = dropPageCache();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        p->Start();
        openMs = msSince(t0);
        state.PauseTiming();
        report(state, *p);
        p.reset();
        cold = dropPageCache() && cold;
        readMs = benchfx::ReadWhole(inst.table());
        state.ResumeTiming();
    }
    state.counters["disk_cold"] = cold ? 1 : 0;
    state.counters["read_ms"] = readMs;
    state.counters["ratio"] = openMs / readMs;
}
BENCHMARK(BM_ProgramOpenDiskCold)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

// The page cache warm (the journal read just before), as at a restart of the program.
void BM_ProgramOpenAndFirstView(benchmark::State& state)
{
    Installation& inst = installation();
    timeWarmStarts(state, inst);
}
BENCHMARK(BM_ProgramOpenAndFirstView)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

// The filter window as the operator fills it in: "По фамилии" ticked, the surname typed, then pressed()
// called and "ок" pressed.
class SurnameTyped : public ctl::TScopedDialogPort {
public:
    SurnameTyped(const char* surname, std::function<void()> pressed) : surname_(QString::fromUtf8(surname)), pressed_(std::move(pressed)) {}
    int Exec(QDialog& dialog) override
    {
        auto* window = dynamic_cast<TfmDefault_MP_Filter*>(&dialog);
        if (!window)
            return 0;
        if (!window->cbfFam_active->isChecked())
            window->cbfFam_active->click();
        window->efFam->setText(surname_);
        pressed_();
        window->bOK->click();
        return dialog.result();
    }
    bool AskFile(ctl::TFileQuestion&, QWidget*) override { return false; }
    void Popup(QMenu&, const QPoint&) override {}

private:
    QString surname_;
    std::function<void()> pressed_;
};

// The operator's surname filter from the main window's "фильтр/поиск": the filter window filled in; from its
// "ок" on (pressed() is called just before), the statement the window's filter makes, the view read and
// standing on its last row, the caption, and the main loop until the grid has repainted. False when the
// view was not filtered or the grid not repainted.
bool filterBySurname(Program& p, const char* surname, const std::function<void()>& pressed)
{
    bool wasPressed = false;
    SurnameTyped port(surname, [&] {
        wasPressed = true;
        pressed();
    });
    benchfx::PaintCounter paints(p.main->DBGrid->viewport());
    p.main->bFiltr->click();
    return benchfx::WaitForPaint(paints, 0) && wasPressed && p.main->pStat->text().contains(QString::fromUtf8(surname));
}

// The first surname filter after the start (the page cache warm), then the same filter at once after it
// (second_ms and its processor time second_cpu_ms), which meets the surname index still being made aside.
void BM_ProgramFirstSurnameFilter(benchmark::State& state)
{
    const char* surname = "ИВАНОВ";
    std::unique_ptr<Program> p;
    std::optional<benchfx::Stopwatch> first;
    for (auto _ : state) {
        state.PauseTiming();
        benchfx::ReadWhole(installation().table());
        p = std::make_unique<Program>(installation());
        p->Start();
        if (!filterBySurname(*p, surname, [&] {
                first.emplace();
                state.ResumeTiming();
            }))
            state.SkipWithError("the filter window did not filter, or the grid was not repainted");
    }
    if (!p)
        return;
    state.counters["faults"] = first ? first->Faults() : -1;
    state.counters["rows"] = p->main->ADOQuery->RecordCount();
    std::optional<benchfx::Stopwatch> second;
    filterBySurname(*p, surname, [&] { second.emplace(); });
    state.counters["second_ms"] = second ? second->WallMs() : -1;
    state.counters["second_cpu_ms"] = second ? second->CpuMs() : -1;
    p.reset();
}
BENCHMARK(BM_ProgramFirstSurnameFilter)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

// The page cache warm, over the journal after a download of an instrument's memory: a thousand measurements
// filed after the newest ones but dated years before them, so the journal's dates are no longer in file
// order. Last: it changes the installation's journal.
void BM_ProgramOpenDatesOutOfOrder(benchmark::State& state)
{
    Installation& inst = installation();
    {
        TADOConnection conn;
        conn.SetConnectionString("FILE NAME=" + inst.work + "/connect.udl");
        auto table = conn.openTable(QStringLiteral("Base"));
        const quint32 first = table->recordCount();
        for (int i = 0; i < 1000; ++i) {
            std::vector<QVariant> v(table->columns().size());
            const QString date = benchfx::DateOf(i * 97 % benchfx::Records(), benchfx::Records());
            v[0] = int(first) + i + 1;
            v[1] = 2;
            v[2] = 107;
            v[3] = date;
            v[4] = i;
            v[5] = 0.1;
            v[6] = QStringLiteral("0");
            v[11] = QString::fromUtf8(benchfx::kSurnames[i % 20]);
            v[22] = 1;
            v[23] = date;
            table->append(v);
        }
    }
    timeWarmStarts(state, inst);
}
BENCHMARK(BM_ProgramOpenDatesOutOfOrder)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
