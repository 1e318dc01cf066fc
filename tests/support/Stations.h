#pragma once
// Two stations on the test run's PostgreSQL server, one after the other or at the same
// moment, made certain rather than left to timing:
//  - a station is this test program started again to run one disabled test alone, with
//    what it must do in its environment and a connection of its own; it tells its outcome
//    on its output ("esito <n>");
//  - a gate holds every statement of one kind on a table (a trigger that waits on an
//    advisory lock the test holds) until the stations wait on locks, both at once;
//  - another station's save under way: a transaction of another connection that holds a
//    save's lock and has written, committed only once some session waits for a lock.
#include "common/SaveGuard.h"

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace fer::test {

// The environment value that names a station's database (the test server's database and
// the search path), and the connection a station opens from it (nothing without a server).
QString stationArchive(const QString& database, const QString& searchPath);
std::unique_ptr<db::Connection> openStationArchive(const QString& value);
// The same for any archive of the test: a SQLite file of the shared folder (its own
// connection in the station's process) or the server's database and search path.
QString stationArchiveOf(const db::ConnectionParams& p);
// What a station tells of its outcome.
void tellOutcome(int outcome, const QString& detail = QString());
// Starts this program to run the disabled test `test` alone, with `environment` added.
std::unique_ptr<QProcess> startStation(const QString& test,
                                       const QList<QPair<QString, QString>>& environment);
// Waits for a station (its exit checked); what it wrote on its output.
QString finishStation(QProcess& p);
// The outcome a station told (-1 when none).
int stationOutcome(const QString& output);
// Stations that save on copies both read first: the station tells it has read its copy and
// waits for the word to save; the test waits until a station has read (false when it ended
// first; its output stays for finishStation) and gives the word.
void readThenWaitForGo();
bool waitUntilRead(QProcess& p);
void go(QProcess& p);
// Waits for a line of a station's output that starts with `word` and a blank; the rest of
// the line (empty when the station ended first, or after two minutes).
QString waitForLine(QProcess& p, const QString& word);

// Sessions of the test's database on the server waiting for a lock; waits until `sessions`
// of them do (false after two minutes).
int waiting(db::Connection& cn);
bool waitUntilWaiting(db::Connection& cn, int sessions);

class Gate {
public:
    // Closes a gate on every `event` ("INSERT", "UPDATE") statement on `table`.
    Gate(db::Connection& cn, const QString& table, const QString& event);
    ~Gate();
    // Opens it once `sessions` sessions wait on a lock, or when `running` turns false, or
    // after two minutes; the most sessions seen waiting.
    int openWhenWaiting(int sessions, const std::function<bool()>& running);

private:
    db::Connection& m_cn;
    QString m_table;
    bool m_open = false;
};

// Gives two stations that have read the word to save at the same moment (their outputs stay
// for finishStation): on the server both are held at their first `event` statement
// ("INSERT", "UPDATE") on `table` by a gate on `cn` until both wait for a lock; on a shared
// SQLite folder `cn` holds the archive while both are given the word and start to save.
void goAtOnce(db::Connection& cn, const QString& table, const QString& event, QProcess& a, QProcess& b);

class SaveElsewhere {
public:
    // Opens a connection with `open` in a thread of its own, begins, takes `lock`, runs
    // `sql`; returns once it has. The transaction commits once another session waits for a
    // lock (at most ten seconds later).
    SaveElsewhere(std::function<std::unique_ptr<db::Connection>()> open, const SaveLock& lock,
                  const QString& sql, const QVariantList& bound);
    ~SaveElsewhere();
    // Waits for the commit; whether another session was waiting for a lock.
    bool join();

private:
    std::thread m_thread;
    std::atomic<bool> m_held = false, m_met = false;
};

} // namespace fer::test
