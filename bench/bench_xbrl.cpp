// The XBRL export of the large generated company (5,000 accounts on the post-2004 ordinary
// chart, release 2011-01-04 with its default links) against a bare read of the rows it
// reads (the release's elements, the links of the chart's items, the year's rows), both
// from the balance (bilcee) and from the reclassification archive (tempcee2, one share per
// account). The counter "ratio" is export time / bare read time over the same iterations.
// Each on SQLite files and on the run's PostgreSQL server (the bare read through the same
// connections as the export).
#include "BenchRatio.h"
#include "PgServer.h"
#include "chart/spComTas.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "generator/Sample.h"
#include "platform/db/Transaction.h"
#include "xbrl/spBilX.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>

using namespace fer;

namespace {

// Warnings (the release has no leaves for the split by maturity) answered at once.
struct Quiet : PromptHandler {
    PromptReply ask(const PromptRequest&) override { return {}; }
};

// The archives on either engine, each made on first use: the sample's local archives with
// the large company added, or the same common data and the large company on the run's
// PostgreSQL server; then the release 2011-01-04 with its default links and the archive
// (one share per account, on the account's item).
struct Archive {
    QTemporaryDir dir;
    Quiet quiet;
    sample::LargeCompany large;
    std::optional<ArchiveParams> local, server;

    Archive() {
        g_cDit = large.code;
        g_Annc = QStringLiteral("2025");
        g_dIniz = DateValue(QDate(2025, 1, 1));
        g_dFine = DateValue(QDate(2025, 12, 31));
        g_nPdc = QStringLiteral("9");
        g_fAbb = QStringLiteral("O");
        g_Forma = QStringLiteral("O");
        g_AnnoCee = 9999;
        g_PIva = QStringLiteral("09876540151");
        g_RagSoc = QStringLiteral("Grande Distribuzione Esempio S.p.A.");
        g_PthEser = dir.filePath(QStringLiteral("documenti"));
        QDir().mkpath(g_PthEser);
        setPromptHandler(&quiet);
    }

    ArchiveParams localArchives() {
        const QString folder = dir.filePath(QStringLiteral("archivi"));
        sample::writeLocalArchives(folder);
        sample::addLargeToLocalArchives(folder, large);
        ArchiveParams a;
        a.comune.sqliteFile = QDir(folder).filePath(QStringLiteral("comune.db"));
        a.ditta.sqliteFile = QDir(folder).filePath(QStringLiteral("ditt900.db"));
        a.ditta.attach = {{QStringLiteral("comune"), a.comune.sqliteFile}};
        return a;
    }

    static ArchiveParams withRelease(const ArchiveParams& a) {
        auto comune = db::Connection::open(a.comune);
        const QString data = QStringLiteral(FER_TAXONOMY_DIR);
        db::inTransaction(*comune, [&] {
            for (const TassElement& e : LeggTassFile(QDir(data).filePath(tassFileName())))
                comune->execute(
                    QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, "
                                   "tipo_conto, descrizione, ordine, id_padre, operazione) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {e.id, e.data_rilascio, e.tipo_tassonomia, e.tipo_bilancio, e.tipo_conto, e.descrizione,
                     e.ordine, e.id_padre, e.operazione});
            for (const TassLink& l : LeggLinkFile(QDir(data).filePath(defaultLinksFileName())))
                InseLink(*comune, l);
        });
        db::Connection::open(a.ditta)->execute(
            QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, imp1_att, imp2_att, imp3_att, "
                           "imp1_pre, imp2_pre, sezione, titolo, "
                           "sotto_titolo, progressivo, sub_progressivo) SELECT anno, numero, conto, "
                           "entro_att, oltre_att, 0, entro_pre, "
                           "oltre_pre, sezione, titolo, sotto_titolo, progressivo, sub_progressivo FROM "
                           "tempcee WHERE anno = 2025"));
        return a;
    }

    // Opens the two connections on the engine (those open are kept when they are on it);
    // false when the engine is missing (the benchmark skipped).
    bool use(benchmark::State& state, Engine engine) {
        const db::ArchiveMode mode =
            engine == Engine::SQLite ? db::ArchiveMode::Local : db::ArchiveMode::Server;
        if (g_cnDitt && g_cnDitt->mode() == mode) return true;
        std::optional<ArchiveParams>& a = engine == Engine::SQLite ? local : server;
        if (!a) {
            if (engine == Engine::SQLite) {
                a = withRelease(localArchives());
            } else {
                const db::ConnectionParams* pg = PgServer(state);
                if (!pg) return false;
                a = withRelease(LargeOnServer(*pg, large, true));
            }
        }
        g_cnDitt.reset();
        g_cnComu = db::Connection::open(a->comune);
        g_cnDitt = db::Connection::open(a->ditta);
        return true;
    }
};

Archive& archive() {
    static Archive a;
    return a;
}

// One export; a run that writes no instance stops the benchmark.
void exportRun(benchmark::State& state) {
    XbrlExport r;
    r.txtData = QStringLiteral("31/12/2025");
    r.sOrdi = QStringLiteral("N");
    if (r.CreaXBRL() != XbrlExport::Outcome::Written) state.SkipWithError("Istanza XBRL non scritta");
}

void bareRead() {
    const bool w = g_fRic == QLatin1String("W");
    auto read = [](const QString& sql, const QVariantList& bound, db::Connection& c) {
        QSqlQuery q(c.database());
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant& v : bound)
            q.addBindValue(v);
        q.exec();
        const int n = q.record().count();
        while (q.next())
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(q.value(i));
    };
    read(QStringLiteral(
             "SELECT id, tipo_tassonomia, tipo_bilancio, tipo_conto, descrizione, id_padre, operazione "
             "FROM tasson WHERE data_rilascio = ? ORDER BY id"),
         {QStringLiteral("2011-01-04")}, *g_cnComu);
    read(XbrlLinksSql(), {9999, QStringLiteral("O"), QStringLiteral("2011-01-04")}, *g_cnDitt);
    const QString order =
        QStringLiteral("ORDER BY sezione, titolo, sotto_titolo, progressivo, sub_progressivo");
    if (w)
        read(QStringLiteral(
                 "SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo, '' AS prog_label, "
                 "descrizione, imp1_att, imp2_att, imp3_att, imp1_pre, imp2_pre FROM tempcee2 "
                 "WHERE anno = ? AND numero = ? ") +
                 order,
             {2025, QStringLiteral("9")}, *g_cnDitt);
    else
        read(QStringLiteral(
                 "SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo, prog_label, "
                 "descrizione, importo1, importo2, importo3, importo4 FROM bilcee WHERE anno = ? ") +
                 order,
             {2025}, *g_cnDitt);
}

bool setSource(benchmark::State& state, Engine engine) {
    if (!archive().use(state, engine)) return false;
    g_fRic = state.range(0) ? QStringLiteral("W") : QStringLiteral("X");
    state.SetLabel(std::string(EngineName(engine)) + (state.range(0) ? " tempcee2" : " bilcee"));
    return true;
}

void BM_Export(benchmark::State& state, Engine engine) {
    if (!setSource(state, engine)) return;
    for (auto _ : state)
        exportRun(state);
}

void BM_BareRead(benchmark::State& state, Engine engine) {
    if (!setSource(state, engine)) return;
    for (auto _ : state) bareRead();
}

void BM_ExportOverBareRead(benchmark::State& state, Engine engine) {
    if (!setSource(state, engine)) return;
    RatioLoop(state, bareRead, [&] { exportRun(state); });
}

// Where the export's time goes: each step of the run, in milliseconds per run.
void BM_Steps(benchmark::State& state, Engine engine) {
    if (!setSource(state, engine)) return;
    using Clock = std::chrono::steady_clock;
    std::array<Clock::duration, 6> t{};
    for (auto _ : state) {
        XbrlExport r;
        r.sOrdi = QStringLiteral("N");
        r.dBila = QDate(2025, 12, 31);
        auto t0 = Clock::now();
        r.XbrlTass();
        auto t1 = Clock::now();
        r.XbrlTest();
        auto t2 = Clock::now();
        r.XbrlVoci();
        auto t3 = Clock::now();
        r.XbrlTota();
        auto t4 = Clock::now();
        r.XbrlFatti();
        auto t5 = Clock::now();
        benchmark::DoNotOptimize(XbrlBase());
        auto t6 = Clock::now();
        for (auto [i, d] : {std::pair{0, t1 - t0}, {1, t2 - t1}, {2, t3 - t2}, {3, t4 - t3}, {4, t5 - t4}, {5, t6 - t5}})
            t[i] += d;
    }
    const char* names[] = {"XbrlTass", "XbrlTest", "XbrlVoci", "XbrlTota", "XbrlFatti", "settings"};
    for (int i = 0; i < 6; ++i)
        state.counters[names[i]] = std::chrono::duration<double, std::milli>(t[i]).count() / double(state.iterations());
}

#define FER_BENCH_ENGINES(f, seconds)                                                                        \
    BENCHMARK_CAPTURE(f, sqlite, Engine::SQLite)                                                             \
        ->Arg(0)                                                                                             \
        ->Arg(1)                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->MinTime(seconds);                                                                                  \
    BENCHMARK_CAPTURE(f, postgresql, Engine::PostgreSQL)                                                     \
        ->Arg(0)                                                                                             \
        ->Arg(1)                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->MinTime(seconds)
FER_BENCH_ENGINES(BM_Steps, 1.0);
FER_BENCH_ENGINES(BM_Export, 1.0);
FER_BENCH_ENGINES(BM_BareRead, 1.0);
FER_BENCH_ENGINES(BM_ExportOverBareRead, 2.0);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
