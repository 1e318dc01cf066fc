#include "support/Stations.h"

#include "support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace fer::test {

namespace {
constexpr int kGateLock = 7301; // the gate's advisory lock
} // namespace

int waiting(db::Connection& cn) {
    return cn
        .openRecordset(
            QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_stat_activity s ON s.pid = l.pid "
                           "WHERE NOT l.granted AND s.datname = current_database()"))
        .value(0)
        .toInt();
}

bool waitUntilWaiting(db::Connection& cn, int sessions) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000) {
        if (waiting(cn) >= sessions) return true;
        QThread::msleep(20);
    }
    return false;
}

QString stationArchive(const QString& database, const QString& searchPath) {
    return database + QLatin1Char('\n') + searchPath;
}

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
    if (parts.size() >= 2 && parts[0] == QLatin1String("file")) {
        db::ConnectionParams local;
        local.mode = db::ArchiveMode::Local;
        local.sqliteFile = parts[1];
        for (const QString& a : parts.mid(2))
            local.attach.append({a.section(u'=', 0, 0), a.section(u'=', 1)});
        return db::Connection::open(local);
    }
    std::optional<db::ConnectionParams> p = pgServer();
    if (parts.size() != 2 || !p) return nullptr;
    p->database = parts[0];
    p->searchPath = parts[1];
    return db::Connection::open(*p);
}

void tellOutcome(int outcome, const QString& detail) {
    std::cout << "esito " << outcome << " " << detail.toStdString() << std::endl;
}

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
    if (!p.waitForFinished(120000)) p.kill();
    p.waitForFinished();
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    return out;
}

int stationOutcome(const QString& output) {
    static const QRegularExpression re(QStringLiteral("esito (\\d+)"));
    const QRegularExpressionMatch m = re.match(output);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void readThenWaitForGo() {
    std::cout << "letto" << std::endl;
    std::string word;
    std::getline(std::cin, word);
}

bool waitUntilRead(QProcess& p) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000) {
        if (p.peek(p.bytesAvailable()).contains("letto\n")) return true;
        if (p.state() == QProcess::NotRunning) return false;
        p.waitForReadyRead(100);
    }
    return false;
}

QString waitForLine(QProcess& p, const QString& word) {
    const QByteArray start = (word + u' ').toUtf8();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000) {
        const QByteArray seen = p.peek(p.bytesAvailable());
        for (const QByteArray& line : seen.split('\n'))
            if (line.startsWith(start) && seen.contains(line + '\n'))
                return QString::fromUtf8(line.mid(start.size())).trimmed();
        if (p.state() == QProcess::NotRunning) return {};
        p.waitForReadyRead(100);
    }
    return {};
}

void go(QProcess& p) {
    p.write("via\n");
    p.waitForBytesWritten();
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
    if (!m_open) m_cn.execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kGateLock));
    m_cn.execute(QStringLiteral("DROP TRIGGER cancello ON ") + m_table);
    m_cn.execute(QStringLiteral("DROP FUNCTION cancello()"));
}

int Gate::openWhenWaiting(int sessions, const std::function<bool()>& running) {
    int most = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && running()) {
        most = std::max(most, waiting(m_cn));
        if (most >= sessions) break;
        QThread::msleep(20);
    }
    m_cn.execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kGateLock));
    m_open = true;
    return most;
}

void goAtOnce(db::Connection& cn, const QString& table, const QString& event, QProcess& a, QProcess& b) {
    const auto running = [&] { return a.state() != QProcess::NotRunning && b.state() != QProcess::NotRunning; };
    if (cn.mode() == db::ArchiveMode::Server) {
        Gate gate(cn, table, event);
        go(a);
        go(b);
        EXPECT_EQ(gate.openWhenWaiting(2, running), 2) << "both stations were saving at the same moment";
        return;
    }
    // The file's write lock held (an empty write) while both go for it.
    cn.beginTrans();
    cn.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
    go(a);
    go(b);
    QThread::msleep(1500);
    EXPECT_TRUE(running()) << "a station saved while the archive was held";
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
            for (int i = 0; i < 1000 && !m_met; ++i) {
                m_met = waiting(*cn) > 0;
                if (!m_met) QThread::msleep(10);
            }
            cn->commitTrans();
        } catch (const AppError& e) {
            ADD_FAILURE() << e.description().toStdString();
            m_held = true;
        }
    });
    while (!m_held)
        QThread::msleep(5);
}

SaveElsewhere::~SaveElsewhere() {
    join();
}

bool SaveElsewhere::join() {
    if (m_thread.joinable()) m_thread.join();
    return m_met;
}

} // namespace fer::test
