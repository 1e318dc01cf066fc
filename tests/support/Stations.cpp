/*
 * Runs other copies of the test program as child processes, the stations, and makes their saves
 * meet. A station executes one test and talks in lines: it writes "letto" and waits for "via",
 * writes "attende" when a lock keeps it waiting, "esito" with its outcome, or "fermata" just
 * before it kills itself. The parent looks for these lines without consuming them, until
 * finishStation() reads them all. Meanwhile it holds a lock, through Gate on a server or an open
 * write on a file, until the stations stand behind it. A failure already recorded cuts the waits
 * short.
 */
#include "support/Stations.h"

#include "platform/db/LockWait.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace fer::test {

namespace {
constexpr int kGateLock = 7301; // the gate's advisory lock

// A case that has failed waits for nothing more: its failure ends it.
bool failedAlready() {
    return ::testing::Test::HasFailure();
}

std::string seconds(int ms) {
    return std::to_string(ms / 1000) + " s";
}

// How a station that is no longer running ended, and what it wrote.
std::string howItEnded(QProcess& p) {
    const std::string how = p.exitStatus() == QProcess::CrashExit
                                ? std::string("it was killed or crashed")
                                : "it exited with code " + std::to_string(p.exitCode());
    return how + "; its output:\n" + QString::fromUtf8(p.peek(p.bytesAvailable())).toStdString();
}

// Ends a station that is still running.
void endStation(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.kill();
    p.waitForFinished();
}

// Whether a station said a whole line that is `word`, or `word`, a blank and the rest.
bool said(QProcess& p, const QString& word, QString* rest = nullptr) {
    const QByteArray w = word.toUtf8();
    const QByteArray seen = p.peek(p.bytesAvailable());
    const QList<QByteArray> lines = seen.split('\n');
    // "letto\natt" splits into "letto" and "att", and "att" may still grow; a text that ends in a
    // newline leaves an empty last piece, so no whole line is lost.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) { // the last one is not whole yet
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        // The blank keeps a longer word that merely begins with `word` from matching.
        if (line == w || line.startsWith(w + ' ')) {
            if (rest) *rest = QString::fromUtf8(line.mid(w.size())).trimmed();
            return true;
        }
    }
    return false;
}

// One line: the newlines of a text kept apart.
std::string oneLine(QString s) {
    return s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString();
}
} // namespace

// Counts the locks asked for and not granted in this database, advisory ones included. A session
// waits for one lock at a time, so the number is that of the waiting sessions.
int waiting(db::Connection& cn) {
    return cn
        .openRecordset(
            QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_stat_activity s ON s.pid = l.pid "
                           "WHERE NOT l.granted AND s.datname = current_database()"))
        .value(0)
        .toInt();
}

// True once `reached` holds. False comes with a failure already recorded, here or before, so
// callers need not add one. The stations are killed when the time runs out, but not when one of
// them ends early.
bool waitWhileRunning(std::initializer_list<QProcess*> stations, const std::function<bool()>& reached,
                      const char* what) {
    if (failedAlready()) return false;
    QDeadlineTimer limit(kStationWaitMs);
    for (;;) {
        if (reached()) return true;
        for (QProcess* p : stations) {
            if (p->state() != QProcess::NotRunning) continue;
            if (reached()) return true; // what it said last, read as it ended
            ADD_FAILURE() << what << ": a station ended first: " << howItEnded(*p);
            return false;
        }
        if (failedAlready()) return false;
        if (limit.hasExpired()) {
            ADD_FAILURE() << what << ": not within " << seconds(kStationWaitMs)
                          << " (as long as the program's own waits); the stations are ended";
            for (QProcess* p : stations) endStation(*p);
            return false;
        }
        // The wait for output is also what lets QProcess take in data and notice an end when no
        // event loop runs. Without stations there is nothing to wait on, so the thread sleeps.
        if (stations.size() == 0) QThread::msleep(20);
        for (QProcess* p : stations)
            p->waitForReadyRead(20);
    }
}

bool waitUntilWaiting(db::Connection& cn, int sessions, std::initializer_list<QProcess*> stations) {
    return waitWhileRunning(stations, [&] { return waiting(cn) >= sessions; }, "sessions waiting for a lock");
}

// `event` may be the name of a wait or of its type, as "Lock" is. The process `except` is passed
// over, and 0 passes over none. Looks at least once, even with `ms` 0, and returns 0 when no
// session is found in time.
int sessionWaitingFor(db::Connection& cn, const QString& event, int ms, int except) {
    QDeadlineTimer limit(ms);
    for (;;) {
        db::Recordset rs = cn.openRecordset(
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND "
                           "pid <> pg_backend_pid() AND pid <> ? AND (wait_event = ? OR wait_event_type = ?)"),
            {except, event, event});
        if (!rs.eof()) return rs.value(0).toInt();
        if (limit.hasExpired()) return 0;
        QThread::msleep(10);
    }
}

bool settleSessions(db::Connection& cn, int ms) {
    const QString others = QStringLiteral(
        "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() AND "
        "backend_type = 'client backend'");
    QDeadlineTimer limit(ms);
    bool settled = false;
    // A null state counts as not idle, thanks to IS DISTINCT FROM, and so does a session idle
    // inside a transaction.
    while (!(settled = cn.openRecordset(QStringLiteral("SELECT count(*) ") + others +
                                        QStringLiteral(" AND state IS DISTINCT FROM 'idle'"))
                           .value(0)
                           .toInt() == 0) &&
           !limit.hasExpired())
        QThread::msleep(20);
    // The sessions are ended whether they settled or not, with up to 10000 ms for each to be gone;
    // the result tells just whether they had settled by themselves.
    cn.execute(QStringLiteral("SELECT pg_terminate_backend(pid, 10000) ") + others);
    return settled;
}

QString stationArchive(const QString& database, const QString& searchPath) {
    return database + QLatin1Char('\n') + searchPath;
}

// Writes what openStationArchive() reads back, one item to a line: "file", the path, then the
// attached files as schema=path. A server's archive is two lines, the database and the search
// path.
QString stationArchiveOf(const db::ConnectionParams& p) {
    if (p.mode == db::ArchiveMode::Local) {
        QString value = QStringLiteral("file\n") + p.sqliteFile;
        for (const auto& [schema, file] : p.attach)
            value += QLatin1Char('\n') + schema + QLatin1Char('=') + file;
        return value;
    }
    return stationArchive(p.database, p.searchPath);
}

std::unique_ptr<db::Connection> openStationArchive(const QString& value) {
    const QStringList parts = value.split(u'\n');
    std::unique_ptr<db::Connection> cn;
    if (parts.size() >= 2 && parts[0] == QLatin1String("file")) {
        db::ConnectionParams local;
        local.mode = db::ArchiveMode::Local;
        local.sqliteFile = parts[1];
        // Cut at the first '=', so a path may hold that sign and a schema name may not: "s=/a=b"
        // gives "s" and "/a=b".
        for (const QString& a : parts.mid(2))
            local.attach.append({a.section(u'=', 0, 0), a.section(u'=', 1)});
        cn = db::Connection::open(local);
    } else {
        std::optional<db::ConnectionParams> p = pgServer();
        // Just the database and the search path travel in the value; the rest of the server's
        // parameters come from pgServer(). The result is null without a server or with a value of
        // another shape, so callers must check it.
        if (parts.size() != 2 || !p) return nullptr;
        p->database = parts[0];
        p->searchPath = parts[1];
        cn = db::Connection::open(*p);
    }
    // A station's statements wait for the others as long as the program's do.
    cn->setCommandTimeout(kCommandTimeout);
    return cn;
}

// std::endl empties the buffer, without which the line could sit in the station until its end.
// stationOutcome() reads the number back: "esito 3 saved" gives 3.
void tellOutcome(int outcome, const QString& detail) {
    std::cout << "esito " << outcome << " " << detail.toStdString() << std::endl;
}

// Starts this same executable on the one test named. Disabled tests are allowed, so a station's
// body can be a test that an ordinary run passes over. The given variables replace inherited ones
// of the same name, and error output joins the rest so that reports show both.
std::unique_ptr<QProcess> startStation(const QString& test,
                                       const QList<QPair<QString, QString>>& environment) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    return p;
}

QString finishStation(QProcess& p) {
    const bool failed = failedAlready();
    // waitForFinished() is also false for a process that had ended before the call, hence the look
    // at its state.
    if (!failed && !p.waitForFinished(kStationWaitMs) && p.state() != QProcess::NotRunning)
        ADD_FAILURE() << "the station did not end within " << seconds(kStationWaitMs)
                      << " (as long as the program's own waits); it is ended";
    // Noted before endStation(): a station killed here would otherwise be reported a second time
    // for its exit. After an earlier failure there is no wait, and a station still running is
    // killed at once.
    const bool ended = p.state() == QProcess::NotRunning;
    endStation(p);
    const QString out = QString::fromUtf8(p.readAll());
    if (ended) {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    }
    return out;
}

// -1 when the output holds no outcome; otherwise the first one counts.
int stationOutcome(const QString& output) {
    static const QRegularExpression re(QStringLiteral("esito (\\d+)"));
    const QRegularExpressionMatch m = re.match(output);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void readThenWaitForGo() {
    // Each shown wait of a statement is said first, then shown as the program shows it.
    static const bool waitsSaid = [] {
        // Setting an empty handler hands back the one in place, which the new handler keeps and
        // calls after its line.
        const db::WaitHandler shown = db::setWaitHandler({});
        db::setWaitHandler([shown](const QString& awaited) -> std::unique_ptr<db::WaitShown> {
            std::cout << "attende " << oneLine(awaited) << std::endl;
            return shown ? shown(awaited) : nullptr;
        });
        return true;
    }();
    (void)waitsSaid;
    std::cout << "letto" << std::endl;
    std::string word;
    // Blocks until go() sends its line, or until the input is closed.
    std::getline(std::cin, word);
}

void stopHere(const QString& point) {
    // Must be flushed before the signal: SIGKILL runs no destructors and empties no buffers, and
    // endedAfter() looks for this as the last line.
    std::cout << "fermata " << oneLine(point) << std::endl;
    std::raise(SIGKILL);
    std::abort();
}

bool waitForLine(QProcess& p, const QString& word, QString* rest) {
    const std::string what = "the station's line \"" + word.toStdString() + "\"";
    return waitWhileRunning({&p}, [&] { return said(p, word, rest); }, what.c_str());
}

// Records no failure and kills nothing, so it suits a line that may rightly not come.
bool saidWithin(QProcess& p, const QString& word, int ms, QString* rest) {
    QDeadlineTimer limit(ms);
    while (!said(p, word, rest)) {
        // One more look, for a line that arrived between the last check and the station's end.
        if (limit.hasExpired() || p.state() == QProcess::NotRunning) return said(p, word, rest);
        p.waitForReadyRead(20);
    }
    return true;
}

bool waitUntilRead(QProcess& p) {
    return waitForLine(p, QStringLiteral("letto"));
}

void go(QProcess& p) {
    p.write("via\n");
    // Pushes the line out to the station now; without an event loop it would stay in QProcess's
    // own buffer.
    p.waitForBytesWritten();
}

bool endedAfter(QProcess& p, const QString& saidLast) {
    if (failedAlready()) return false;
    if (!p.waitForFinished(kStationWaitMs) && p.state() != QProcess::NotRunning) {
        ADD_FAILURE() << "the station did not stop after \"" << saidLast.toStdString() << "\" within "
                      << seconds(kStationWaitMs) << " (as long as the program's own waits); it is ended, "
                      << "which is not the stop asked for. Its output:\n"
                      << QString::fromUtf8(p.peek(p.bytesAvailable())).toStdString();
        endStation(p);
        // Returns before the check below, since a station killed here also shows as a crash and
        // could pass for the stop asked for.
        return false;
    }
    const QString out = QString::fromUtf8(p.peek(p.bytesAvailable()));
    // Takes the last line: "letto\nfermata salva\n" gives "fermata salva".
    const QString last = out.trimmed().section(u'\n', -1).trimmed();
    if (p.exitStatus() == QProcess::CrashExit && last.startsWith(saidLast)) return true;
    ADD_FAILURE() << "the station did not stop right after \"" << saidLast.toStdString() << "\": "
                  << howItEnded(p);
    return false;
}

bool stoppedAt(QProcess& p, const QString& point) {
    return endedAfter(p, QStringLiteral("fermata ") + point);
}

// ---- gate --------------------------------------------------------------------------------

Gate::Gate(db::Connection& cn, const QString& table, const QString& event) : m_cn(cn), m_table(table) {
    cn.execute(QStringLiteral("CREATE FUNCTION cancello() RETURNS trigger AS $$ BEGIN "
                              "PERFORM pg_advisory_lock_shared(%1); PERFORM pg_advisory_unlock_shared(%1); "
                              "RETURN NULL; END $$ LANGUAGE plpgsql")
                   .arg(kGateLock));
    cn.execute(QStringLiteral(
                   "CREATE TRIGGER cancello BEFORE %1 ON %2 FOR EACH STATEMENT EXECUTE FUNCTION cancello()")
                   .arg(event, table));
    cn.execute(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kGateLock));
}

Gate::~Gate() {
    // Opened before the drop: a station held at the gate keeps its lock on the table, and DROP
    // TRIGGER would wait for it. The function goes last because the trigger depends on it.
    if (!m_open) m_cn.execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kGateLock));
    m_cn.execute(QStringLiteral("DROP TRIGGER cancello ON ") + m_table);
    m_cn.execute(QStringLiteral("DROP FUNCTION cancello()"));
}

// Returns the highest number seen waiting at once. The gate opens in any case, also when too few
// came, a station ended or the time ran out, so that nobody stays behind it; the caller judges the
// number.
int Gate::openWhenWaiting(int sessions, const std::function<bool()>& running) {
    int most = 0;
    QDeadlineTimer limit(kStationWaitMs);
    while (!limit.hasExpired() && running() && !failedAlready()) {
        most = std::max(most, waiting(m_cn));
        if (most >= sessions) break;
        QThread::msleep(20);
    }
    m_cn.execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kGateLock));
    m_open = true;
    return most;
}

void goAtOnce(db::Connection& cn, const QString& table, const QString& event, QProcess& a, QProcess& b) {
    if (cn.mode() == db::ArchiveMode::Server) {
        Gate gate(cn, table, event);
        go(a);
        go(b);
        const auto running = [&] {
            return a.state() != QProcess::NotRunning && b.state() != QProcess::NotRunning;
        };
        EXPECT_EQ(gate.openWhenWaiting(2, running), 2) << "both stations were saving at the same moment";
        return;
    }
    // The file's write lock held (an empty write) until both say that they wait for it.
    cn.beginTrans();
    cn.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
    go(a);
    go(b);
    const QString waits = QStringLiteral("attende");
    // The stations say this line from the handler that readThenWaitForGo() installs, so both must
    // have passed through there.
    waitWhileRunning({&a, &b}, [&] { return said(a, waits) && said(b, waits); },
                     "both stations waiting for the archive held (a station that ends first saved while it was held)");
    // Done whatever the wait gave, since the stations cannot save until the write lock is
    // released.
    cn.commitTrans();
}

// ---- another station's save ------------------------------------------------------------

SaveElsewhere::SaveElsewhere(std::function<std::unique_ptr<db::Connection>()> open, const SaveLock& lock,
                             const QString& sql, const QVariantList& bound) {
    m_thread = std::thread([this, open = std::move(open), lock, sql, bound] {
        try {
            std::unique_ptr<db::Connection> cn = open();
            cn->beginTrans();
            LockForSave(*cn, lock);
            cn->execute(sql, bound);
            m_held = true;
            QDeadlineTimer limit(kStationWaitMs);
            while (!m_over && !limit.hasExpired()) {
                // The transaction is kept until somebody is seen waiting, join() is called or the
                // time runs out; then it is committed.
                m_met = waiting(*cn) > 0;
                if (m_met) break;
                QThread::msleep(10);
            }
            cn->commitTrans();
        } catch (const AppError& e) {
            ADD_FAILURE() << e.description().toStdString();
            // Set after an error too, or the constructor would wait for ever.
            m_held = true;
        }
    });
    while (!m_held)
        QThread::msleep(5);
}

SaveElsewhere::~SaveElsewhere() {
    join();
}

// Ends the hold and waits for the commit; true when a session was seen waiting behind it. May be
// called again, as the destructor does.
bool SaveElsewhere::join() {
    m_over = true;
    if (m_thread.joinable()) m_thread.join();
    return m_met;
}

} // namespace fer::test
