// Loading report templates: a well-formed one, and damaged ones (flipped bytes, cut tails) that must be
// refused quickly and without harm.
#include "bench/support/BenchMain.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpReport.h"

#include <QApplication>
#include <QBuffer>
#include <benchmark/benchmark.h>

namespace {

// Two pages of 40 memos in a 10 by 4 grid. For i = 13, x is 10 + 20·3 = 70 and y is 10 + 30·1 =
// 40. CurReport is reset because it would otherwise point at this local report.
QByteArray sampleTemplate()
{
    TrpReport report;
    CurReport = &report;
    for (int p = 0; p < 2; ++p) {
        TrpPage* page = report.Pages->Add();
        for (int i = 0; i < 40; ++i) {
            auto memo = std::make_unique<TrpMemoView>();
            memo->SetBounds(10 + 20 * (i % 10), 10 + 30 * (i / 10), 180, 25);
            memo->Memo = {QStringLiteral("[Query.\"OBSL_FAM\"] [Query.IZM #N12,3]"), QString::fromUtf8("Оператор")};
            memo->FrameTyp = 15;
            memo->CreateUniqueName();
            page->Objects.append(std::move(memo));
        }
    }
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    report.SaveToStream(b);
    CurReport = nullptr;
    return bytes;
}

// Whether the bytes were read whole.
bool load(const QByteArray& bytes)
{
    // QBuffer takes a non-const QByteArray, so a copy is read.
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    TrpReport report;
    try {
        // Only ErpLoadError counts as a refusal. Any other exception leaves load() and ends the
        // run.
        report.LoadFromStream(b);
    } catch (const ErpLoadError&) {
        return false; // refused, as a damaged one must be
    }
    return true;
}

void BM_LoadTemplate(benchmark::State& state)
{
    const QByteArray bytes = sampleTemplate();
    for (auto _ : state)
        benchmark::DoNotOptimize(load(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LoadTemplate)->MeasureProcessCPUTime();

void BM_LoadDamagedTemplates(benchmark::State& state)
{
    const QByteArray good = sampleTemplate();
    // A fixed seed gives the same sequence of damage in every run.
    quint32 seed = 7;
    for (auto _ : state) {
        QByteArray bytes = good;
        seed = seed * 1103515245u + 12345u;
        // pos falls in 1 to size-1, so the first byte always stays.
        const int pos = 1 + int(seed % quint32(bytes.size() - 1));
        // Bit 16 picks the damage: set the byte at pos to the seed's top byte, or cut everything
        // from pos on.
        if (seed & 0x10000)
            bytes[pos] = char(seed >> 24);
        else
            bytes.truncate(pos);
        // The result is not checked; only the time to accept or refuse is measured.
        benchmark::DoNotOptimize(load(bytes));
    }
}
BENCHMARK(BM_LoadDamagedTemplates)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
