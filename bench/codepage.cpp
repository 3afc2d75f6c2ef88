// Encoding and decoding a journal-sized amount of Cyrillic text.
#include "bench/support/BenchMain.h"
#include "platform/rtl/CodePage.h"

#include <benchmark/benchmark.h>

// The text is 46 characters repeated 1,000 times, i.e. 46,000 characters. Each is one byte in code
// page 1251, so the bytes-processed figure equals the encoded size.
static void BM_EngineEncodeCp1251(benchmark::State& state)
{
    const QString text = QString::fromUtf8("ИВАНОВ ИВАН ИВАНОВИЧ, г. Москва, ул. Ленина 1 ").repeated(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(rtl::toCp1251(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_EngineEncodeCp1251)->MeasureProcessCPUTime();

static void BM_EngineDecodeCp1251(benchmark::State& state)
{
    // The input is encoded once, before the loop, so only the decoding is timed: 33 characters ×
    // 1,000, i.e. 33,000 bytes per iteration.
    const QByteArray bytes = rtl::toCp1251(QString::fromUtf8("ИВАНОВ ИВАН ИВАНОВИЧ, г. Москва ").repeated(1000));
    for (auto _ : state)
        benchmark::DoNotOptimize(rtl::fromCp1251(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_EngineDecodeCp1251)->MeasureProcessCPUTime();

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
