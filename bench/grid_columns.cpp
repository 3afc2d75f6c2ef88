// Reading a grid's stored columns into a shown grid: 1,000 and 3,000 columns, each bound to a field and with its
// own width, colour, caption and footer, as a stored layout of a wide table holds them, read over as many.
#include "bench/support/BenchMain.h"
#include "grid/DBGridEx.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemDataSet.h"
#include <QApplication>
#include <QBuffer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kFields = 50;

struct Wide {
    TMemDataSet ds;
    TDataSource source;
    TDBGridEx grid;
    QByteArray stored;

    explicit Wide(int columns)
    {
        for (int f = 0; f < kFields; ++f)
            ds.AddFieldDef(QStringLiteral("F%1").arg(f), f % 2 ? ftInteger : ftString, 20);
        ds.Open();
        for (int r = 0; r < 100; ++r) {
            std::vector<QVariant> row;
            for (int f = 0; f < kFields; ++f)
                row.push_back(f % 2 ? QVariant(r * f) : QVariant(QStringLiteral("строка %1").arg(r)));
            ds.AppendRecord(row);
        }
        ds.First();
        source.SetDataSet(&ds);
        grid.resize(900, 600);
        grid.SetDataSource(&source);
        grid.Columns().Clear();
        for (int i = 0; i < columns; ++i) {
            TColumnEx* c = grid.Columns().Add();
            c->SetFieldName(QStringLiteral("F%1").arg(i % kFields));
            c->SetWidth(40 + i % 60);
            c->SetColor(i % 3 ? gfx::clWindow : gfx::clInfoBk);
            c->Title().SetCaption(QStringLiteral("Столбец %1").arg(i));
            c->Footer().SetValueType(fvtStaticText);
            c->Footer().SetValue(QStringLiteral("итог %1").arg(i));
        }
        QBuffer out(&stored);
        out.open(QIODevice::WriteOnly);
        grid.Columns().SaveToStream(out);
        grid.show();
        QApplication::processEvents();
    }
};

// From the stream to the grid laid out and repainted with the columns read, in place of as many it had.
void BM_ReadColumns(benchmark::State& state)
{
    const int columns = int(state.range(0));
    Wide w(columns);
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::processEvents();
        QBuffer in(&w.stored);
        in.open(QIODevice::ReadOnly);
        state.ResumeTiming();
        w.grid.Columns().LoadFromStream(in);
        w.grid.viewport()->repaint();
    }
    state.counters["columns"] = w.grid.Columns().Count();
    state.counters["stream_kb"] = double(w.stored.size()) / 1024;
}

} // namespace

BENCHMARK(BM_ReadColumns)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char** argv)
{
    return benchfx::RunBenchmarks(argc, argv);
}
