// Prepared pages written to a PDF through the engine's print path (the "Default printer"), beside plain Qt
// drawing the same texts at the same places with the same font into a PDF in the same run. A six-column A4
// journal of 10,000 and 100,000 rows: the build (build_ms) and the write (the benchmark's time) apart, the
// file's size (pdf_mb), plain Qt's write (qt_ms) and size (qt_mb), and the ratios (goals: the write within
// 1.5 times plain Qt's, the file within 1.2 times its size).
#include "bench/support/BenchMain.h"
#include "report_parts.h"
#include "fixture.h"
#include "platform/controls/MessageBox.h"
#include "platform/data/MemDataSet.h"
#include "report/rpBandView.h"
#include "report/rpComponents.h"
#include "report/rpDBDataSet.h"
#include "report/rpEMFPages.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpPrepare.h"
#include "report/rpPrinter.h"
#include "report/rpReport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Row height in design units, shared by the data band, its memos and the row step in plainQt, so
// both writers lay rows out alike.
constexpr int kRowHeight = 18;
// One font size and name for the engine's memos and plain Qt's QFont, so both files carry the same
// glyphs.
constexpr int kFontSize = 10;
const char* const kFont = "Arial";

// x and width are in design pixels. text is the memo's field expression, and plainQt uses only x.
struct Column {
    int x, width;
    const char* text;
};
// The order must match cell(): plainQt pairs kColumns[c] with cell(c, n) for c from 0 to 5.
const Column kColumns[] = {{40, 50, "[ID]"},       {90, 130, "[DATETIME]"}, {220, 180, "[FAM]"},
                           {400, 60, "[IZM]"},     {460, 100, "[PRIB]"},    {560, 150, "[OPER]"}};

// The text plain Qt draws in column `column` of record n; columns 1 to 5 also fill the dataset.
// For n = 125 the time is 125/60 % 24 = 2 and 125 % 60 = 5, so "02:05:00"; column 3 gives 25/100,
// so "0.25".
QString cell(int column, int n)
{
    switch (column) {
    case 0: return QString::number(n);
    case 1: return QStringLiteral("2026.12.10 %1:%2:00").arg(n / 60 % 24, 2, 10, QChar('0')).arg(n % 60, 2, 10, QChar('0'));
    case 2: return QString::fromUtf8("Иванов Иван %1").arg(n);
    case 3: return QString::number((n % 100) / 100.0, 'f', 2);
    case 4: return QStringLiteral("VELT-A 1234");
    default: return QString::fromUtf8("Петров П.П.");
    }
}

// Members are built in declaration order and destroyed in reverse, so the report goes before
// rpTable, table and owner, which it refers to.
struct Journal {
    TrpOwner owner{QStringLiteral("BenchForm"), TrpOwner::Form, false};
    TMemDataSet table;
    TrpDBDataSet rpTable;
    std::unique_ptr<TrpReport> report;

    explicit Journal(int records)
    {
        // Five string fields, then ID. AppendRecord below passes its values in this order, with
        // the ID last.
        for (const char* f : {"DATETIME", "FAM", "IZM", "PRIB", "OPER"})
            table.AddFieldDef(f, ftString, 40);
        table.AddFieldDef("ID", ftInteger);
        table.Open();
        for (int n = 1; n <= records; ++n)
            table.AppendRecord({cell(1, n), cell(2, n), cell(3, n), cell(4, n), cell(5, n), qlonglong(n)});
        table.First();
        rpTable.SetName("rpJournal");
        rpTable.SetDataSet(&table);
        // The master band names its source "rpJournal", the same name rpTable is given and
        // registered under.
        owner.Add("Journal", &table);
        owner.Add("rpJournal", &rpTable);
        report = std::make_unique<TrpReport>(&owner, QStringLiteral("JournalReport"));
        report->ShowProgress = false;
        report->OnProgress = [](int) {};
        report->Title = QStringLiteral("bench");
        CurReport = report.get();
        // Clearing first leaves the added page as the report's only page.
        report->Pages->Clear();
        TrpPage* page = report->Pages->Add();
        // The header band spans y 40 to 60 and is printed on the first and last pages too. The
        // header memo sits at the same y.
        benchfx::AddBand(page, btPageHeader, 40, 20, bfPrintOnFirstPage | bfPrintOnLastPage);
        TrpMemoView* header = benchfx::AddMemo(page, 40, 40, 600, 20, QString::fromUtf8("№   Дата   Фамилия   Результат   Прибор   Оператор"));
        header->Font.SetName(QString::fromLatin1(kFont));
        header->Font.SetSize(kFontSize);
        // A master-data band bound to rpJournal, one row high at y 80. The column memos below
        // share its y and height, so each record prints one line.
        benchfx::AddBand(page, btMasterData, 80, kRowHeight, 0, "rpJournal");
        for (const Column& c : kColumns) {
            TrpMemoView* m = benchfx::AddMemo(page, c.x, 80, c.width, kRowHeight, QString::fromLatin1(c.text));
            m->Font.SetName(QString::fromLatin1(kFont));
            m->Font.SetSize(kFontSize);
        }
    }
};

// Plain Qt: the header and the rows at the places the engine puts them, page after page, as many rows a page.
double plainQt(const QString& file, int records, int rowsPerPage)
{
    // The watch starts before the writer exists and stops after p.end(), so opening and closing
    // the file are timed as well.
    const benchfx::Stopwatch watch;
    QPdfWriter pdf(file);
    pdf.setResolution(1200);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p(&pdf);
    QFont font(QString::fromLatin1(kFont));
    font.setPointSize(kFontSize);
    p.setFont(font);
    // Design pixels scaled to the writer's 1200 dpi units.
    const double sx = 1200 / rpDesignPixelsX, sy = 1200 / rpDesignPixelsY;
    // drawText places the baseline at the point, so ascent is added to put the top of each text at
    // the engine's y.
    const int ascent = p.fontMetrics().ascent();
    const QString header = QString::fromUtf8("№   Дата   Фамилия   Результат   Прибор   Оператор");
    // n advances only in the inner loop. With 10,000 records and 40 rows a page, that is 250
    // pages, with a new page before each page after the first.
    for (int n = 1; n <= records;) {
        if (n > 1)
            pdf.newPage();
        // 42, 41 is the header memo's 40, 40 with the same 2 and 1 offsets the cells use.
        p.drawText(QPointF(42 * sx, 41 * sy + ascent), header);
        for (int row = 0; row < rowsPerPage && n <= records; ++row, ++n)
            for (int c = 0; c < 6; ++c)
                p.drawText(QPointF((kColumns[c].x + 2) * sx, (80 + row * kRowHeight + 1) * sy + ascent), cell(c, n));
    }
    // Ending the painter finishes the PDF, so its size read later is the whole file.
    p.end();
    return watch.WallMs();
}

void BM_EngineWritePdf(benchmark::State& state)
{
    const int records = int(state.range(0));
    Journal journal(records);
    // VELT_BENCH_PDF_DIR keeps both files there to be looked at.
    QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("VELT_BENCH_PDF_DIR");
    // With the variable unset, both files live in the temporary directory, which is removed when
    // the function returns, after their sizes are read.
    const QDir dir(kept.isEmpty() ? temporary.path() : kept);
    const QString ours = dir.filePath(QStringLiteral("engine-%1.pdf").arg(records));
    const QString theirs = dir.filePath(QStringLiteral("qt-%1.pdf").arg(records));
    ctl::TScriptedMessageBoxPort told; // "saved" is answered
    double buildMs = 0, qtMs = 0, writeMs = 0;
    int pages = 0;
    for (auto _ : state) {
        // Only the print call runs with timing on; the build and plain Qt are timed by their own
        // stopwatches.
        state.PauseTiming();
        const benchfx::Stopwatch build;
        if (!rpPrepareReport(journal.report.get()))
            state.SkipWithError("build failed");
        buildMs = build.WallMs();
        pages = journal.report->EMFPages->Count();
        // The default printer writes into this file.
        Prn().OutputFile = ours;
        state.ResumeTiming();
        const benchfx::Stopwatch write;
        if (!rpPrintPreparedReport(journal.report.get(), QString(), 1))
            state.SkipWithError("not written");
        writeMs = write.WallMs();
        state.PauseTiming();
        // Rows a page, rounded up: (10000 + 249) / 250 = 40. max(1, pages) avoids dividing by zero
        // when the build made no pages.
        qtMs = plainQt(theirs, records, (records + pages - 1) / std::max(1, pages));
        state.ResumeTiming();
    }
    const double pdfMb = double(QFileInfo(ours).size()) / (1024 * 1024);
    const double qtMb = double(QFileInfo(theirs).size()) / (1024 * 1024);
    state.counters["pages"] = pages;
    state.counters["build_ms"] = buildMs;
    state.counters["qt_ms"] = qtMs;
    state.counters["pdf_mb"] = pdfMb;
    state.counters["qt_mb"] = qtMb;
    // A ratio reads 0 when plain Qt's size or time is 0.
    state.counters["size_ratio"] = qtMb > 0 ? pdfMb / qtMb : 0;
    state.counters["ratio"] = qtMs > 0 ? writeMs / qtMs : 0;
    state.counters["peak_mb"] = benchfx::ResidentMB();
}
// Each size runs exactly once, so the counters come from that single pass, reported in wall-clock
// milliseconds.
BENCHMARK(BM_EngineWritePdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
