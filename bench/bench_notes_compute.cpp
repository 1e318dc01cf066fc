// The notes computation of all twenty sections for the large generated company (5,000
// accounts with their detail rows and the asset register) with scripted answers, against
// a bare read (plain QSqlQuery, every column) of the rows of the tables the computation
// reads. The counter "ratio" is computation time / bare-read time over the same iterations:
// a first computation of every table (ComputeOverBare) and a computation again over the
// stored tables (RecomputeOverBare). Each on SQLite files and on the run's PostgreSQL
// server (the bare read through the same connection as the computation).
// Set FERLANO_BENCH_ACCOUNTS for another size.
#include "BenchRatio.h"
#include "PgServer.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "generator/Sample.h"
#include "notes_compute/spNotaCalc.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <string>

using namespace fer;

namespace {

// The large company on either engine: SQLite files in a temporary folder, or schemas on the
// run's PostgreSQL server; each made on first use.
struct Company {
    sample::LargeCompany wanted;
    QTemporaryDir dir;
    db::ConnectionParams sqlite;
    std::optional<db::ConnectionParams> server;

    Company() {
        wanted.accounts = qEnvironmentVariableIntValue("FERLANO_BENCH_ACCOUNTS");
        if (wanted.accounts <= 0) wanted.accounts = 5000;
        g_Annc = QString::number(wanted.year);
        g_fAbb = QStringLiteral("O");
        setSlctChooser([](const SlctRequest& r) -> std::optional<SlctAnswer> {
            return r.label.startsWith(QStringLiteral("Data")) ? QStringLiteral("31/12/2030")
                                                              : QStringLiteral("LS/1");
        });
    }

    const db::ConnectionParams& local() {
        if (!sqlite.sqliteFile.isEmpty()) return sqlite;
        db::ConnectionParams pc;
        pc.sqliteFile = dir.filePath(QStringLiteral("comune.db"));
        pc.create = true;
        {
            auto comune = db::Connection::open(pc);
            db::loadSchema(*comune, db::SchemaKind::Common);
            sample::writeLargeCommon(*comune, wanted);
        }
        db::ConnectionParams pd;
        pd.sqliteFile = dir.filePath(QStringLiteral("ditt900.db"));
        pd.create = true;
        pd.attach << qMakePair(QStringLiteral("comune"), pc.sqliteFile);
        {
            auto ditta = db::Connection::open(pd);
            db::loadSchema(*ditta, db::SchemaKind::Company);
            sample::writeLargeCompany(*ditta, wanted);
        }
        pd.create = false;
        return sqlite = pd;
    }
};

Company& company() {
    static Company c;
    return c;
}

// Opens the company connection of the benchmark's engine (the one open is kept when it is
// the same); false when the engine is missing (the benchmark skipped).
bool useEngine(benchmark::State& state, Engine engine) {
    state.SetLabel(EngineName(engine));
    Company& c = company();
    const db::ArchiveMode mode = engine == Engine::SQLite ? db::ArchiveMode::Local : db::ArchiveMode::Server;
    if (g_cnDitt && g_cnDitt->mode() == mode) return true;
    g_cnDitt.reset();
    if (engine == Engine::SQLite) {
        g_cnDitt = db::Connection::open(c.local());
        return true;
    }
    if (!c.server) {
        const db::ConnectionParams* server = PgServer(state);
        if (!server) return false;
        c.server = LargeOnServer(*server, c.wanted, false).ditta;
    }
    g_cnDitt = db::Connection::open(*c.server);
    return true;
}

// Questions answered No (rows account by account, nothing carried), warnings OK.
struct Answers : ScriptedPrompts {
    explicit Answers(bool perMastro) {
        onAsk = [perMastro](const PromptRequest& r) -> std::optional<PromptReply> {
            PromptReply reply;
            if (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel)
                reply.answer = perMastro && r.text.startsWith(QStringLiteral("Vuoi solo")) ? AnsYes : AnsNo;
            return reply;
        };
    }
};

// Every section computed; false (the benchmark stopped) when one was cancelled.
bool compute(benchmark::State& state, bool perMastro) {
    Answers answers(perMastro);
    for (qint16 q = 1; q <= 20; ++q) {
        if (ElabQuad(q)) continue;
        static std::string why;
        why = "Sezione " + std::to_string(q) + " annullata";
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

void readBare() {
    const int y = company().wanted.year;
    const QString years = QStringLiteral("(%1, %2)").arg(y).arg(y - 1);
    const QStringList queries{
        QStringLiteral("SELECT * FROM parditta WHERE anno IN ") + years,
        QStringLiteral("SELECT * FROM bilcee WHERE anno = %1").arg(y),
        QStringLiteral("SELECT * FROM tempcee WHERE anno = %1").arg(y),
        QStringLiteral("SELECT * FROM pdc"),
        QStringLiteral("SELECT * FROM pdcdes"),
        QStringLiteral("SELECT * FROM notaimp WHERE anno IN ") + years,
        QStringLiteral("SELECT * FROM beniamm"),
        QStringLiteral("SELECT * FROM ammort"),
        QStringLiteral("SELECT * FROM ammdit"),
        QStringLiteral("SELECT * FROM cespiti WHERE anno <= %1").arg(y),
    };
    for (const QString& sql : queries) {
        QSqlQuery q(g_cnDitt->database());
        q.setForwardOnly(true);
        q.exec(sql);
        const int n = q.record().count();
        while (q.next())
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(q.value(i));
    }
}

// `fresh`: the year's stored tables are deleted (untimed) before each computation, so that
// every table is written; otherwise the tables of the previous iteration are there and a
// computation that finds the same rows writes nothing.
void ratio(benchmark::State& state, Engine engine, bool perMastro, bool fresh) {
    if (!useEngine(state, engine)) return;
    using Clock = std::chrono::steady_clock;
    Clock::duration work{}, bare{};
    double workCpu = 0, bareCpu = 0;
    quint64 exchanges = 0, computations = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = ?"), {company().wanted.year});
            state.ResumeTiming();
        }
        const double c0 = WorkCpuSeconds(*g_cnDitt);
        auto t0 = Clock::now();
        readBare();
        const double c1 = WorkCpuSeconds(*g_cnDitt);
        auto t1 = Clock::now();
        const quint64 e0 = db::Connection::serverExchanges();
        if (!compute(state, perMastro)) break;
        exchanges += db::Connection::serverExchanges() - e0;
        ++computations;
        const double c2 = WorkCpuSeconds(*g_cnDitt);
        auto t2 = Clock::now();
        bare += t1 - t0;
        work += t2 - t1;
        bareCpu += c1 - c0;
        workCpu += c2 - c1;
    }
    state.counters["ratio"] = double(work.count()) / double(bare.count());
    // The same on processor time (on PostgreSQL the server process's too): without the
    // waits for the disk (each section's commit is flushed) and for the other processes of
    // a busy machine.
    state.counters["cpu_ratio"] = workCpu / bareCpu;
    // Exchanges with the server (each a statement or statements sent together, and the wait
    // for their answer) of one computation.
    if (computations > 0) state.counters["exchanges"] = double(exchanges) / double(computations);
}

void BM_ComputeAllSections(benchmark::State& state, Engine engine) {
    if (!useEngine(state, engine)) return;
    for (auto _ : state)
        if (!compute(state, false)) break;
}
void BM_BareRead(benchmark::State& state, Engine engine) {
    if (!useEngine(state, engine)) return;
    for (auto _ : state)
        readBare();
}
void BM_ComputeOverBare_PerAccount(benchmark::State& state, Engine engine) {
    ratio(state, engine, false, true);
}
void BM_ComputeOverBare_PerMastro(benchmark::State& state, Engine engine) {
    ratio(state, engine, true, true);
}
void BM_RecomputeOverBare_PerAccount(benchmark::State& state, Engine engine) {
    ratio(state, engine, false, false);
}

#define FER_BENCH_ENGINES(f)                                                                                 \
    BENCHMARK_CAPTURE(f, sqlite, Engine::SQLite)->Unit(benchmark::kMillisecond)->MinTime(2.0);               \
    BENCHMARK_CAPTURE(f, postgresql, Engine::PostgreSQL)->Unit(benchmark::kMillisecond)->MinTime(2.0)
FER_BENCH_ENGINES(BM_ComputeAllSections);
FER_BENCH_ENGINES(BM_BareRead);
FER_BENCH_ENGINES(BM_ComputeOverBare_PerAccount);
FER_BENCH_ENGINES(BM_ComputeOverBare_PerMastro);
FER_BENCH_ENGINES(BM_RecomputeOverBare_PerAccount);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
