// The journal's printout as the operator meets it, through the program's own path over the shared journal
// (VELT_BENCH_RECORDS records, a private copy): the main window shown (offscreen) with the journal in its grid,
// F8 pressed on its focused widget, the report built inside the progress window, and the "Отчёт" window shown
// with its first page painted. Beside it the same with the main window minimised, and "печать" in the report
// window: the report built again, to the print dialog, with the main window shown and minimised. Each of these
// is timed after one untimed F8 of its own kind in the same process, so that shown and minimised compare alike
// (the process's first report is a little slower whichever it is). Processor time counts every thread; peak_mb is the process's peak resident memory, rss_mb what stays after the window
// is gone, prepared_mb the prepared pages' stored form, pages_per_s the build's pace.
//
// And the preview's first page painted again, over 2,000 records (goal: under 50 ms).
#include "app/Interface.h"
#include "app/MainForm.h"
#include "bench/support/BenchMain.h"
#include "db/DBInfoPribors.h"
#include "fixture.h"
#include "journal/reports/Default_MP_Report.h"
#include "platform/controls/DialogPort.h"
#include "platform/controls/MessageBox.h"
#include "platform/data/ADOConnection.h"
#include "platform/data/ADOQuery.h"
#include "platform/data/MemDataSet.h"
#include "platform/rtl/IniFile.h"
#include "report/rpEMFPages.h"
#include "report/rpPreview.h"
#include "report/rpReport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {

QString templatesFolder()
{
    return QApplication::applicationDirPath() + QStringLiteral("/../templates/REPORTS");
}

double peakMB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The program folder: MyDocuments beside the program with a copy of the shared journal, the shipped
// templates and the settings an installation delivers.
struct Installation {
    QTemporaryDir dir;
    QString work;

    Installation()
    {
        work = dir.filePath(QStringLiteral("MyDocuments"));
        benchfx::CopyJournal(benchfx::CachedJournal(benchfx::Records()), work);
        QDir(work).mkpath(QStringLiteral("REPORTS"));
        for (const QString& name : QDir(templatesFolder()).entryList(QDir::Files))
            QFile::copy(templatesFolder() + QLatin1Char('/') + name, work + QStringLiteral("/REPORTS/") + name);
        QFile ini(work + QStringLiteral("/VELT.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Methods]\r\nAppType=default_mp\r\nVideo=0\r\nJpegQuality=75\r\nProgUseOnlyForAlkozamok=0\r\n");
    }
};

// The program after its start: the main window shown with the journal in its grid.
struct Program {
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<rtl::TIniFile> ini;

    explicit Program(const Installation& inst)
    {
        main = std::make_unique<TfmMain>(inst.dir.path(), TfmMain::Options());
        main->ADOConnection->SetConnectionString("FILE NAME=" + main->WorkDir + "/connect.udl");
        main->ADOConnection->Open();
        main->DBInfoPribors = std::make_unique<TDBInfoPribors>(main->WorkDir);
        main->Interface = std::make_unique<TInterface>(TInterface::DefaultMP, TInterface::DefaultFactory());
        main->Interface->SetDirs(main->AppDir, main->WorkDir);
        main->Interface->SetOperator(QString::fromUtf8("ОПЕРАТОР"));
        ini = std::make_unique<rtl::TIniFile>(main->WorkDir + "/VELT.ini");
        main->OpenJournal(*ini);
        main->show();
        main->activateWindow();
        if (QWidget* grid = main->findChild<QAbstractScrollArea*>())
            grid->setFocus();
        QCoreApplication::processEvents();
    }

    ~Program()
    {
        main->hide();
        main->FormDestroy();
    }

    void pressF8()
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            focus = main.get();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F8, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &press);
        QCoreApplication::sendEvent(focus, &release);
    }
};

// Answers the program's modal windows: `ready` runs once the report window is shown with its page painted
// (and again at the print dialog), then the window is closed as the operator's Cancel would.
class ReadyPort : public ctl::TScopedDialogPort {
public:
    std::function<void(QDialog&)> ready;
    int result = QDialog::Rejected; // what the window's modal loop gives back; ready may change it

    int Exec(QDialog& dialog) override
    {
        dialog.show();
        QCoreApplication::processEvents();
        if (auto* w = dynamic_cast<TfmReportWindow*>(&dialog)) {
            QImage page(w->rpPreview->size(), QImage::Format_RGB32);
            w->rpPreview->render(&page);
        }
        result = QDialog::Rejected;
        if (ready)
            ready(dialog);
        dialog.hide();
        return result;
    }
    bool AskFile(ctl::TFileQuestion&, QWidget*) override { return false; }
    void Popup(QMenu&, const QPoint&) override {}
};

qint64 preparedBytes(TrpEMFPages& pages)
{
    qint64 bytes = 0;
    for (int i = 0; i < pages.Count(); ++i)
        bytes += pages.Pages(i).Stream ? pages.Pages(i).Stream->size() : 0;
    return bytes;
}

// The program started on the installation; minimised: its main window minimised first, as by the operator who
// wants it out of the way while the report builds.
std::unique_ptr<Program> started(const Installation& inst, bool minimised)
{
    auto p = std::make_unique<Program>(inst);
    if (minimised) {
        p->main->showMinimized();
        QCoreApplication::processEvents();
    }
    return p;
}

// One F8 to the report window (and, with printButton, its "печать"), untimed, before a timed one: the first
// report of a process pays alone for loading its fonts, resolving symbols and growing the heap, which would
// otherwise fall on whichever variant runs first and make the shown and minimised figures incomparable.
void printedOnce(const Installation& inst, bool minimised, bool printButton = false)
{
    auto p = started(inst, minimised);
    ReadyPort port;
    bool clicked = false;
    port.ready = [&](QDialog& d) {
        if (auto* w = dynamic_cast<TfmReportWindow*>(&d); w && printButton && !clicked) {
            clicked = true;
            w->bPrint->click(); // its print dialog is cancelled by the port
        }
    };
    p->pressF8();
}

// F8 to the report window ready; range(0) 1: the main window minimised first, as by the operator who wants it
// out of the way while the report builds.
void BM_JournalF8(benchmark::State& state)
{
    Installation inst;
    const bool minimised = state.range(0) == 1;
    double pages = 0, prepared = 0, buildMs = 0;
    printedOnce(inst, minimised);
    for (auto _ : state) {
        state.PauseTiming();
        auto p = started(inst, minimised);
        ReadyPort port;
        std::unique_ptr<benchfx::Stopwatch> watch;
        port.ready = [&](QDialog& d) {
            state.PauseTiming();
            buildMs = watch->WallMs();
            auto& w = dynamic_cast<TfmReportWindow&>(d);
            pages = w.PreviewPages();
            prepared = double(preparedBytes(*w.rpPreview->View()->Pages)) / (1024 * 1024);
            state.counters["rss_mb"] = benchfx::ResidentMB();
        };
        state.ResumeTiming();
        watch = std::make_unique<benchfx::Stopwatch>();
        p->pressF8();
        p.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["prepared_mb"] = prepared;
    state.counters["peak_mb"] = peakMB();
    state.counters["pages_per_s"] = buildMs > 0 ? pages / (buildMs / 1000) : 0;
}
BENCHMARK(BM_JournalF8)->ArgName("minimised")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->MeasureProcessCPUTime()->UseRealTime();

// "печать" in the report window: the report built again over the journal, to the print dialog (cancelled);
// range(0) 1: the main window minimised first, as for F8.
void BM_JournalPrintButton(benchmark::State& state)
{
    Installation inst;
    const bool minimised = state.range(0) == 1;
    bool reachedDialog = false;
    // The untimed run presses "печать" too: it holds more memory than F8 alone, and the process keeps what
    // is freed, so whichever case ran first would otherwise pay alone for taking that memory.
    printedOnce(inst, minimised, true);
    for (auto _ : state) {
        state.PauseTiming();
        auto p = started(inst, minimised);
        ReadyPort port;
        bool clicked = false;
        port.ready = [&](QDialog& d) {
            if (auto* w = dynamic_cast<TfmReportWindow*>(&d); w && !clicked) {
                clicked = true;
                state.ResumeTiming();
                w->bPrint->click();
            } else if (dynamic_cast<QPrintDialog*>(&d)) {
                state.PauseTiming();
                reachedDialog = true;
            }
        };
        p->pressF8();
        p.reset();
        state.ResumeTiming();
    }
    if (!reachedDialog)
        state.SkipWithError("no print dialog");
    state.counters["peak_mb"] = peakMB();
}
BENCHMARK(BM_JournalPrintButton)->ArgName("minimised")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->MeasureProcessCPUTime()->UseRealTime();

// "печать" to a PDF file chosen in the print dialog: the report built again and written; write_ms is the write
// alone (from the dialog's OK), pdf_mb the file.
void BM_JournalPrintToPdf(benchmark::State& state)
{
    Installation inst;
    // VELT_BENCH_PDF_DIR keeps the file there to be looked at.
    const QString kept = qEnvironmentVariable("VELT_BENCH_PDF_DIR");
    const QString file = (kept.isEmpty() ? inst.dir.path() : kept) + QStringLiteral("/journal-%1.pdf").arg(benchfx::Records());
    ctl::TScriptedMessageBoxPort told; // "Отчёт сохранён в файл" is answered
    double writeMs = 0;
    bool written = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Program>(inst);
        ReadyPort port;
        bool clicked = false;
        std::unique_ptr<benchfx::Stopwatch> write;
        port.ready = [&](QDialog& d) {
            if (auto* w = dynamic_cast<TfmReportWindow*>(&d); w && !clicked) {
                clicked = true;
                state.ResumeTiming();
                w->bPrint->click();
                writeMs = write ? write->WallMs() : 0;
                state.PauseTiming();
                written = QFileInfo(file).size() > 0;
            } else if (auto* dialog = dynamic_cast<QPrintDialog*>(&d)) {
                dialog->printer()->setOutputFileName(file);
                port.result = QDialog::Accepted;
                write = std::make_unique<benchfx::Stopwatch>();
            }
        };
        p->pressF8();
        p.reset();
        state.ResumeTiming();
    }
    if (!written)
        state.SkipWithError("no PDF written");
    state.counters["write_ms"] = writeMs;
    state.counters["pdf_mb"] = double(QFileInfo(file).size()) / (1024 * 1024);
    state.counters["peak_mb"] = peakMB();
}
BENCHMARK(BM_JournalPrintToPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

void fill(TMemDataSet& t, int records)
{
    for (const char* f : {"DATA_IZM", "OBSL_FAM", "OBSL_NAME", "OBSL_PAT", "STAT", "OPER", "MEAS_PLACE", "OBSL_NAUTO",
                          "INSP_FAM", "INSP_NAME", "INSP_PAT", "INSP_DEPR", "INSP_NUMB"})
        t.AddFieldDef(f, ftString, 23);
    for (const char* f : {"PRIBOR", "NUM_VIDOH", "TYPERECORD", "SATURDATA"})
        t.AddFieldDef(f, ftInteger);
    t.AddFieldDef("IZM", ftFloat);
    t.AddFieldDef("IZM_AIR", ftFloat);
    t.Open();
    for (int n = 1; n <= records; ++n)
        t.AppendRecord({QStringLiteral("2026.12.%1 %2:%3:00").arg(n % 28 + 1, 2, 10, QChar('0')).arg(n / 60 % 24, 2, 10, QChar('0')).arg(n % 60, 2, 10, QChar('0')),
                        QString::fromUtf8("ИВАНОВ"), QString::fromUtf8("ИВАН"), QString::fromUtf8("ИВАНОВИЧ"),
                        QString::number(n % 4), QString::fromUtf8("ОПЕРАТОР"), QString::fromUtf8("МОСКВА"),
                        QString::fromUtf8("А123ВС77"), QString::fromUtf8("ПЕТРОВ"), QString::fromUtf8("ПЁТР"), QString(),
                        QString::fromUtf8("ДПС"), QStringLiteral("1234"), qlonglong(1000 + n % 7), qlonglong(n),
                        qlonglong(n % 50 == 0 ? 2 : 1), qlonglong(20), (n % 100) / 100.0, 0.01});
    t.First();
}

void BM_PreviewFirstPagePaint(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("REPORTS"));
    QFile::copy(templatesFolder() + QStringLiteral("/Report_MP.rpf"), dir.filePath(QStringLiteral("REPORTS/Report_MP.rpf")));
    TMemDataSet table;
    fill(table, 2000);
    TfmDefault_MP_Report w;
    w.rpRep->ShowProgress = false;
    w.show();
    if (!w.ShowJournal(&table, nullptr, nullptr, dir.path(), QString::fromUtf8("Петров")))
        state.SkipWithError("template missing");
    TrpPageView* view = w.rpPreview->View();
    for (auto _ : state) {
        view->RedrawAll(); // the page's objects are made again from its stream
        const QPixmap shot = view->PBox->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
}
BENCHMARK(BM_PreviewFirstPagePaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
