// Reading a whole record set through the database layer against the same read with a
// bare QSqlQuery: 100,000 rows of the balance table in an SQLite file.
// The counter "ratio" is layer time / bare time over the same iterations.
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include "BenchRatio.h"

#include <benchmark/benchmark.h>
#include <chrono>

using namespace fer::db;

namespace {

constexpr int kRows = 100000;
const QString kSelect = QStringLiteral("SELECT * FROM bilcee");

struct Archive {
    QTemporaryDir dir;
    std::unique_ptr<Connection> c;

    Archive() {
        ConnectionParams p;
        p.sqliteFile = dir.filePath(QStringLiteral("ditt001.db"));
        p.create = true;
        c = Connection::open(p);
        loadSchema(*c, SchemaKind::Company);
        // Amounts with and without decimals, a few nulls, texts of every width.
        c->execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO bilcee SELECT 2000 + i / 30000, i % 30000, 1 + i % 3, 'B', i % 4, i % 25, i % 6, "
            "'' || (i % 25), i % 7, 'Voce di bilancio numero ' || i, i * 1.2345, i, "
            "CASE WHEN i % 10 = 0 THEN NULL ELSE -i * 0.5 END, i * 100, 0, 'S', 'N', 'UTENTE' FROM n")
                       .arg(kRows - 1));
    }
};

Archive& archive() {
    static Archive a;
    return a;
}

void readLayer() {
    Recordset rs = archive().c->openRecordset(kSelect);
    const int n = rs.fieldCount();
    for (; !rs.eof(); rs.moveNext())
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(rs.value(i));
}

void readBare() {
    QSqlQuery q(archive().c->database());
    q.setForwardOnly(true);
    q.exec(kSelect);
    const int n = q.record().count();
    while (q.next())
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(q.value(i));
}

void BM_RecordsetLayer(benchmark::State& state) {
    for (auto _ : state) readLayer();
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareQuery(benchmark::State& state) {
    for (auto _ : state) readBare();
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Both reads in turn, so that the ratio compares the same conditions.
void BM_LayerOverBare(benchmark::State& state) { RatioLoop(state, readBare, readLayer); }

BENCHMARK(BM_RecordsetLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LayerOverBare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
