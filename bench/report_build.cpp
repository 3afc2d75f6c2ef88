// Preparing a journal-like report: a title, a page header and footer and a master band of six text
// objects over an in-memory table of 100,000 records (about 2,000 pages). Reports pages per second.
#include "bench/support/BenchMain.h"
#include "report_parts.h"
#include "platform/data/Field.h"
#include "platform/data/MemDataSet.h"
#include "report/rpBandView.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpEMFPages.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpPrepare.h"
#include "report/rpReport.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// Holds the in-memory journal table, its report dataset and a one-page report with a title, a page
// header, a master band and a page footer. The master band names "rpJournal", the name given to
// rpTable and registered with the owner beside the table.
struct Journal {
    TrpOwner owner{QStringLiteral("BenchForm"), TrpOwner::Form, false};
    TMemDataSet table;
    TrpDBDataSet rpTable;
    std::unique_ptr<TrpReport> report;

    explicit Journal(int records)
    {
        table.AddFieldDef("ID", ftInteger);
        table.AddFieldDef("DATETIME", ftString, 19);
        table.AddFieldDef("FAM", ftString, 40);
        table.AddFieldDef("IZM", ftFloat);
        table.AddFieldDef("PRIB", ftString, 20);
        table.AddFieldDef("OPER", ftString, 40);
        table.Open();
        // Times are built from n: hours n/60%24 and minutes n%60, so n=125 gives 02:05. IZM is
        // (n%100)/100, so n=125 gives 0.25.
        for (int n = 1; n <= records; ++n)
            table.AppendRecord({qlonglong(n), QStringLiteral("2026.12.10 %1:%2:00").arg(n / 60 % 24, 2, 10, QChar('0')).arg(n % 60, 2, 10, QChar('0')),
                                QString::fromUtf8("Иванов Иван %1").arg(n), (n % 100) / 100.0, QStringLiteral("VELT-A 1234"),
                                QString::fromUtf8("Петров")});
        table.First();
        rpTable.SetName("rpJournal");
        rpTable.SetDataSet(&table);
        owner.Add("Journal", &table);
        owner.Add("rpJournal", &rpTable);
        report = std::make_unique<TrpReport>(&owner, QStringLiteral("JournalReport"));
        report->ShowProgress = false;
        report->OnProgress = [](int) {};
        CurReport = report.get();
        report->Pages->Clear();
        TrpPage* page = report->Pages->Add();
        benchfx::AddBand(page, btReportTitle, 0, 40);
        benchfx::AddMemo(page, 40, 0, 600, 30, QString::fromUtf8("Журнал измерений"));
        benchfx::AddBand(page, btPageHeader, 60, 20, bfPrintOnFirstPage | bfPrintOnLastPage);
        benchfx::AddMemo(page, 40, 60, 600, 20, QString::fromUtf8("№   Дата   Фамилия   Результат   Прибор   Оператор"));
        benchfx::AddBand(page, btMasterData, 100, 18, 0, "rpJournal");
        benchfx::AddMemo(page, 40, 100, 50, 18, "[ID]");
        benchfx::AddMemo(page, 90, 100, 130, 18, "[DATETIME]");
        benchfx::AddMemo(page, 220, 100, 180, 18, "[FAM]");
        benchfx::AddMemo(page, 400, 100, 60, 18, "[IZM #N0.000]");
        benchfx::AddMemo(page, 460, 100, 100, 18, "[PRIB]");
        // "[Operator]" is not one of the table's fields; its value comes from the OnGetValue
        // handler set below.
        benchfx::AddMemo(page, 560, 100, 100, 18, "[Operator]");
        benchfx::AddBand(page, btPageFooter, 200, 20, bfPrintOnFirstPage | bfPrintOnLastPage);
        benchfx::AddMemo(page, 40, 200, 300, 20, QString::fromUtf8("Страница [PAGE#]"));
        // Captures this, so the handler reads OPER from the table's current record; a Journal must
        // stay at its address while the report is in use.
        report->OnGetValue = [this](const QString& name, QVariant& value) {
            if (name == QLatin1String("Operator"))
                value = table.FieldByName("OPER")->Value();
        };
    }
};

void BM_PrepareJournalReport(benchmark::State& state)
{
    // The table is filled once, outside the timed loop; only the preparation and the byte count
    // are timed.
    Journal journal(int(state.range(0)));
    int pages = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // A failed preparation is reported as skipped, yet the page count and sizes are still read
        // from whatever pages exist.
        if (!rpPrepareReport(journal.report.get()))
            state.SkipWithError("build failed");
        pages = journal.report->EMFPages->Count();
        bytes = 0;
        // Sums the stored size of every prepared page's stream for prepared_MB.
        for (int i = 0; i < pages; ++i)
            bytes += journal.report->EMFPages->Pages(i).Stream->size();
    }
    state.counters["pages"] = pages;
    // Pages divided by the elapsed time (times the single iteration): for example, 2,000 pages in
    // 4 s gives 500.
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["prepared_MB"] = double(bytes) / (1024 * 1024);
}
// Each size is prepared exactly once: 10,000 records, then 100,000.
BENCHMARK(BM_PrepareJournalReport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
