#pragma once
// The benchmarks that run on both engines: the archive engine of a benchmark, and the
// throwaway PostgreSQL cluster of the run, started on first use by the test run's script
// (tests/pg/pg_start.sh, keeping the server's own flushing of commits) in a temporary
// folder and stopped by its companion when the program ends.
#include "generator/Sample.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <exception>
#include <memory>
#include <string>
#include <time.h>

enum class Engine { SQLite, PostgreSQL };

namespace pgbench {

struct Cluster {
    QTemporaryDir dir;
    QString folder; // the scripts' working folder (emptied by the start)
    fer::db::ConnectionParams params;
    std::string failure; // empty when the server runs
};

inline QString script(const char* name) {
    return QStringLiteral(FER_SOURCE_DIR "/tests/pg/") + QLatin1String(name);
}

inline std::unique_ptr<Cluster>& cluster() {
    static std::unique_ptr<Cluster> c;
    return c;
}

// Runs one of the scripts with the working folder; true when it succeeded, its output in `output`.
inline bool runScript(const char* name, const QStringList& more = {}, QByteArray* output = nullptr) {
    Cluster& c = *cluster();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{script(name), c.folder} + more);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = p.readAll().trimmed();
    return ok;
}

inline void stop() {
    if (cluster()) runScript("pg_stop.sh");
    cluster().reset();
}

inline Cluster& start() {
    auto& c = cluster();
    if (c) return *c;
    c = std::make_unique<Cluster>();
    c->folder = QDir(c->dir.path()).filePath(QStringLiteral("pg"));
    QByteArray output;
    const bool ran = runScript("pg_start.sh", {QStringLiteral("durable")}, &output);
    QFile info(QDir(c->folder).filePath(QStringLiteral("conninfo")));
    const QStringList parts = ran && info.open(QIODevice::ReadOnly)
                                  ? QString::fromUtf8(info.readAll()).simplified().split(QLatin1Char(' '))
                                  : QStringList();
    if (parts.size() < 4) {
        c->failure = "Server PostgreSQL non avviato: " + output.toStdString();
        runScript("pg_stop.sh");
        return *c;
    }
    c->params.mode = fer::db::ArchiveMode::Server;
    c->params.host = parts[0];
    c->params.port = parts[1].toInt();
    c->params.user = parts[2];
    c->params.database = parts[3];
    // Stopped while the application is still there, after the run's connections closed;
    // also when a failure ends the program.
    qAddPostRoutine(stop);
    static const std::terminate_handler previous = std::set_terminate([] {
        stop();
        (previous ? previous : std::abort)();
    });
    return *c;
}

} // namespace pgbench

// The server of the run, started on first use; null (and the benchmark skipped with the
// reason) when it cannot start.
inline const fer::db::ConnectionParams* PgServer(benchmark::State& state) {
    const pgbench::Cluster& c = pgbench::start();
    if (c.failure.empty()) return &c.params;
    state.SkipWithError(c.failure.c_str());
    return nullptr;
}

// Processor time, in seconds, of this process and, on a server connection, of the server
// process that serves it (the run's server is on this machine): the work of the two sides,
// without the waits.
inline double WorkCpuSeconds(fer::db::Connection& c) {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    double seconds = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    if (c.mode() != fer::db::ArchiveMode::Server) return seconds;
    static QHash<QString, qint64> backends; // connection name -> server process id
    auto it = backends.find(c.connectionName());
    if (it == backends.end())
        it =
            backends.insert(c.connectionName(),
                            c.openRecordset(QStringLiteral("SELECT pg_backend_pid()")).value(0).toLongLong());
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(*it));
    if (stat.open(QIODevice::ReadOnly)) seconds += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    return seconds;
}

inline const char* EngineName(Engine e) {
    return e == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// The parameters of a common and a company connection (search path "ditt<code>, comune").
struct ArchiveParams {
    fer::db::ConnectionParams comune;
    fer::db::ConnectionParams ditta;
};

// Schemas "comune" and "ditt<code>" on `server` holding the large company (`withCommon`:
// and the sample's common data beside it), as the benchmarks' SQLite files hold it.
inline ArchiveParams LargeOnServer(const fer::db::ConnectionParams& server,
                                   const fer::sample::LargeCompany& wanted, bool withCommon) {
    using namespace fer;
    ArchiveParams a{server, server};
    const QString schema = db::companySchemaName(wanted.code);
    a.comune.searchPath = QStringLiteral("comune");
    a.ditta.searchPath = schema + QStringLiteral(", comune");
    {
        auto admin = db::Connection::open(server);
        db::createCommonSchema(*admin);
        db::createCompanySchema(*admin, wanted.code);
    }
    {
        auto comune = db::Connection::open(a.comune);
        if (withCommon) sample::writeCommon(*comune);
        sample::writeLargeCommon(*comune, wanted);
    }
    sample::writeLargeCompany(*db::Connection::open(a.ditta), wanted);
    return a;
}
