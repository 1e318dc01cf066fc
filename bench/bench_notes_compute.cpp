// The notes computation of all twenty sections for the large generated company (5,000
// accounts with their detail rows and the asset register) with scripted answers, against
// a bare read (plain QSqlQuery, every column) of the rows of the tables the computation
// reads. The counter "ratio" is computation time / bare-read time over the same iterations:
// a first computation of every table (ComputeOverBare) and a computation again over the
// stored tables (RecomputeOverBare).
// Set FERLANO_BENCH_ACCOUNTS for another size.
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

using namespace fer;

namespace {

struct Company {
    QTemporaryDir dir;
    sample::LargeCompany wanted;

    Company() {
        wanted.accounts = qEnvironmentVariableIntValue("FERLANO_BENCH_ACCOUNTS");
        if (wanted.accounts <= 0) wanted.accounts = 5000;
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
        g_cnDitt = db::Connection::open(pd);
        db::loadSchema(*g_cnDitt, db::SchemaKind::Company);
        sample::writeLargeCompany(*g_cnDitt, wanted);
        g_Annc = QString::number(wanted.year);
        g_fAbb = QStringLiteral("O");
        setSlctChooser([](const SlctRequest& r) -> std::optional<QString> {
            return r.label.startsWith(QStringLiteral("Data")) ? QStringLiteral("31/12/2030") : QStringLiteral("LS/1");
        });
    }
};

Company& company() {
    static Company c;
    return c;
}

// Questions answered No (rows account by account, nothing carried), warnings OK.
struct Answers : ScriptedPrompts {
    explicit Answers(bool perMastro) {
        onAsk = [perMastro](const PromptRequest& r) -> std::optional<PromptReply> {
            PromptReply reply;
            if (r.buttons == MsgButtons::YesNo)
                reply.answer = perMastro && r.text.startsWith(QStringLiteral("Vuoi solo")) ? AnsYes : AnsNo;
            return reply;
        };
    }
};

void compute(bool perMastro) {
    Answers answers(perMastro);
    for (qint16 q = 1; q <= 20; ++q) ElabQuad(q);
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
            for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(q.value(i));
    }
}

// `fresh`: the year's stored tables are deleted (untimed) before each computation, so that
// every table is written; otherwise the tables of the previous iteration are there and a
// computation that finds the same rows writes nothing.
void ratio(benchmark::State& state, bool perMastro, bool fresh) {
    company();
    using Clock = std::chrono::steady_clock;
    Clock::duration work{}, bare{};
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = ?"), {company().wanted.year});
            state.ResumeTiming();
        }
        auto t0 = Clock::now();
        readBare();
        auto t1 = Clock::now();
        compute(perMastro);
        auto t2 = Clock::now();
        bare += t1 - t0;
        work += t2 - t1;
    }
    state.counters["ratio"] = double(work.count()) / double(bare.count());
}

void BM_ComputeAllSections(benchmark::State& state) {
    company();
    for (auto _ : state) compute(false);
}
void BM_BareRead(benchmark::State& state) {
    company();
    for (auto _ : state) readBare();
}
void BM_ComputeOverBare_PerAccount(benchmark::State& state) { ratio(state, false, true); }
void BM_ComputeOverBare_PerMastro(benchmark::State& state) { ratio(state, true, true); }
void BM_RecomputeOverBare_PerAccount(benchmark::State& state) { ratio(state, false, false); }

BENCHMARK(BM_ComputeAllSections)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComputeOverBare_PerAccount)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComputeOverBare_PerMastro)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RecomputeOverBare_PerAccount)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_cnDitt.reset();
    return 0;
}
