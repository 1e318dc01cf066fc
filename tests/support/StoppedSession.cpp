/*
 * Freezes one PostgreSQL server process with signals and polls for what follows. A test takes a
 * session's pid from sessionPid, hands it to StoppedSession, and may then watch the kernel's
 * pending signals or another session's view until the expected state shows. The waits share
 * waitFor, so a state that never comes gives false after two minutes.
 */
#include "support/StoppedSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace fer::test {

namespace {
// Waits for `ready` a look every 20 ms; false after two minutes.
template <typename F> bool waitFor(F&& ready) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000) {
        if (ready()) return true;
        QThread::msleep(20);
    }
    return false;
}
} // namespace

int sessionPid(db::Connection& cn) {
    return cn.openRecordset(QStringLiteral("SELECT pg_backend_pid()")).value(0).toInt();
}

StoppedSession::StoppedSession(int pid) : m_pid(pid) {
    // A pid of 0 or below is refused before kill, which would take it as a group of processes, the
    // test's own for 0.
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) {
        m_why = QStringLiteral("the test cannot stop the server's process %1 (%2): it must run as the server's "
                               "user or as root")
                    .arg(pid)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_stopped = true;
}

StoppedSession::~StoppedSession() { goOn(); }

void StoppedSession::goOn() {
    // Clearing the flag makes a second call, such as the destructor's after an explicit goOn, send
    // nothing.
    if (m_stopped) ::kill(m_pid, SIGCONT);
    m_stopped = false;
}

bool StoppedSession::cancelArrived() const {
    // The server's signal to cancel (SIGINT) stays pending while the process is stopped.
    return waitFor([this] {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("SigPnd:") && !line.startsWith("ShdPnd:")) continue;
            // The mask is hexadecimal with signal n at bit n - 1: SIGINT is 2, so a line ending in
            // ...0002 has it pending.
            const qulonglong pending = line.mid(7).trimmed().toULongLong(nullptr, 16);
            if (pending & (1ULL << (SIGINT - 1))) return true;
        }
        return false;
    });
}

bool waitUntilEnded(db::Connection& look, int pid) {
    return waitFor([&] {
        return look.openRecordset(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid})
                   .value(0)
                   .toInt() == 0;
    });
}

bool awaitAStandby(db::Connection& look, bool on, const std::function<std::unique_ptr<db::Connection>()>& fresh) {
    const QString named = on ? QStringLiteral("nessuno") : QString();
    // ALTER SYSTEM only writes the setting down; the reload below makes the running server take
    // it.
    look.execute(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = '%1'").arg(named));
    look.execute(QStringLiteral("SELECT pg_reload_conf()"));
    // Reloaded once a new session sees it (the server signals its sessions first).
    return waitFor([&] {
        return fresh()->openRecordset(QStringLiteral("SHOW synchronous_standby_names")).value(0).toString() == named;
    });
}

} // namespace fer::test
