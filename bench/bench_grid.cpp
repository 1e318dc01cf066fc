// Filling a grid window the way the owners do: rows appended one by one through the
// controller (AddNewRw), every cell written and formatted with CellFrmt, on a shown grid
// with a fixed heading row and the marker column. Runs under the offscreen platform.
#include "BenchRatio.h"
#include "common/grdComm.h"
#include "platform/controls/FlexGrid.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

void fillGrid(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        QWidget host;
        auto* grid = new fer::controls::FlexGrid(&host);
        grid->resize(900, 500);
        host.show();
        fer::grdComm c;
        c.InitGrid(grid, 0, QStringLiteral("Prova"), QStringLiteral("    |>N.|<Conto|<Descrizione|>Dare|>Avere|>Saldo"),
                   2, 0, 0, 0);
        c.setRows(c.FixedRows() + 1);
        c.InitBkmk();
        for (int i = 0; i < rows; ++i) {
            const int r = c.Rows() - 1;
            c.setTextMatrix(r, 1, QString::number(i + 1));
            c.setTextMatrix(r, 2, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
            c.setTextMatrix(r, 3, QStringLiteral("Conto numero %1").arg(i));
            for (int col = 4; col < 7; ++col)
                c.CellFrmt(r, col, QString::number(i * 1000 + col), QStringLiteral("###,###,##0"), 7, false, false,
                           false, false, 0, 0xFFFFFF, QString(), 0, 0);
            c.setbkmk(r, i + 1);
            c.AddNewRw();
        }
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(c.Rows());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(fillGrid)->Arg(150)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks<QApplication>(argc, argv); }
