#pragma once
// Two stations on the test run's archives, one after the other or at the same moment, made
// certain rather than left to timing:
//  - a station is this test program started again to run one disabled test alone (or a
//    holder program of the test's own), with what it must do in its environment and a
//    connection of its own; it tells on its output, one line each, where it is ("letto":
//    it has read and waits for the word; "attende <what>": a statement of its waits for
//    another station; "fermata <point>": it ends there) and its outcome ("esito <n>");
//  - the test waits for what a station says, never for a time: a station is given as long
//    as the program's own waits (kStationWaitMs), a station that ends without saying what
//    the test waits for is a failure that says so at once, and once a case has failed
//    nothing waits any more (its stations are ended);
//  - a gate holds every statement of one kind on a table (a trigger that waits on an
//    advisory lock the test holds) until the stations wait on locks, both at once;
//  - another station's save under way: a transaction of another connection that holds a
//    save's lock and has written, committed once some session waits for a lock.
#include "common/SaveGuard.h"
#include "shell/ConnParams.h"
#include "support/OfficeWait.h"

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>

namespace fer::test {

// The longest a test waits for a station to say something or to end: its statements wait at
// most the program's statement limit, its LibreOffice runs at most their limit in the tests.
// A station that is only slow on a busy computer is never taken for one that hangs; one that
// hangs past them is ended, and the failure says so.
inline constexpr int kStationWaitMs = kCommandTimeout * 1000 + kOfficeWaitMs;

// ---- the station's side --------------------------------------------------------------------

// The environment value that names a station's database (the test server's database and
// the search path), and the connection a station opens from it (nothing without a server),
// with the program's statement limit.
QString stationArchive(const QString& database, const QString& searchPath);
std::unique_ptr<db::Connection> openStationArchive(const QString& value);
// The same for any archive of the test: a SQLite file of the shared folder (its own
// connection in the station's process) or the server's database and search path.
QString stationArchiveOf(const db::ConnectionParams& p);
// What a station tells of its outcome ("esito <n> <detail>").
void tellOutcome(int outcome, const QString& detail = QString());
// A station that saves on the copy it read: says it has read ("letto") and waits for the
// word to save. From then on each statement of its that waits for another station says so
// ("attende <what it awaits>") as its wait is shown.
void readThenWaitForGo();
// Says that the station has reached `point` ("fermata <point>") and ends it there at once
// (SIGKILL: a crash, a power cut, the session ended).
[[noreturn]] void stopHere(const QString& point);

// ---- the test's side -----------------------------------------------------------------------

// Starts this program to run the disabled test `test` alone, with `environment` added.
std::unique_ptr<QProcess> startStation(const QString& test,
                                       const QList<QPair<QString, QString>>& environment);
// Waits for a line of a station's output that is `word`, or `word`, a blank and the rest (in
// `rest`). False, with a failure that says why, when the station ended first (its exit and
// output told) or did not say it within kStationWaitMs (it is then ended); at once when the
// case has failed already.
bool waitForLine(QProcess& p, const QString& word, QString* rest = nullptr);
// The same within `ms`, no failure either way: whether it said it (a station that has ended
// said it or never will).
bool saidWithin(QProcess& p, const QString& word, int ms, QString* rest = nullptr);
// The station has read its copy ("letto") and waits for the word to save; the word.
bool waitUntilRead(QProcess& p);
void go(QProcess& p);
// Waits for a station that ends itself at a point right after saying so: its last line
// starts with `said` and it was killed. False, with a failure that says what happened
// instead: it ended otherwise (by itself, or killed before it said it: its exit and output
// told), or it did not end within kStationWaitMs (the test then ends it, which never counts
// as the stop); at once when the case has failed already.
bool endedAfter(QProcess& p, const QString& said);
// The same for a station of this program that stopHere(point).
bool stoppedAt(QProcess& p, const QString& point);
// Waits for a station to end, its exit checked (normal, 0; a failure otherwise, its output
// told); one that does not end within kStationWaitMs, or once the case has failed, is ended.
// What it wrote on its output.
QString finishStation(QProcess& p);
// The outcome a station told (-1 when none).
int stationOutcome(const QString& output);
// Waits until `reached` holds while `stations` all run. False, with a failure that names
// `what` and says why, when one ended first (its output told) or kStationWaitMs passed; at
// once when the case has failed already.
bool waitWhileRunning(std::initializer_list<QProcess*> stations, const std::function<bool()>& reached,
                      const char* what);

// Sessions of the test's database on the server waiting for a lock; waits until `sessions`
// of them do while `stations` run (waitWhileRunning; none given: until they do, or the limit).
int waiting(db::Connection& cn);
bool waitUntilWaiting(db::Connection& cn, int sessions, std::initializer_list<QProcess*> stations = {});

// A session of the test's database (another than `cn`'s own and `except`) whose wait is
// `event` (as pg_stat_activity names it, or its kind: "SyncRep", "PgSleep", "Lock", ...),
// looked for during `ms`; 0 when none.
int sessionWaitingFor(db::Connection& cn, const QString& event, int ms, int except = 0);
// Waits, `ms` at most, until the other sessions of the test's database run nothing and hold
// no transaction (or are gone), then ends them: what they did is what the archive holds.
// False when one still ran when the time was up.
bool settleSessions(db::Connection& cn, int ms);

class Gate {
public:
    // Closes a gate on every `event` ("INSERT", "UPDATE") statement on `table`.
    Gate(db::Connection& cn, const QString& table, const QString& event);
    ~Gate();
    // Opens it once `sessions` sessions wait on a lock, or when `running` turns false, or
    // after kStationWaitMs, or at once when the case has failed; the most sessions seen
    // waiting.
    int openWhenWaiting(int sessions, const std::function<bool()>& running);

private:
    db::Connection& m_cn;
    QString m_table;
    bool m_open = false;
};

// Gives two stations that have read the word to save at the same moment (their outputs stay
// for finishStation): on the server both are held at their first `event` statement
// ("INSERT", "UPDATE") on `table` by a gate on `cn` until both wait for a lock; on a shared
// SQLite folder `cn` holds the archive until both say that they wait for it.
void goAtOnce(db::Connection& cn, const QString& table, const QString& event, QProcess& a, QProcess& b);

class SaveElsewhere {
public:
    // Opens a connection with `open` in a thread of its own, begins, takes `lock`, runs
    // `sql`; returns once it has. The transaction commits once another session waits for a
    // lock, or once join() is called (the test's own save is over: nobody will wait).
    SaveElsewhere(std::function<std::unique_ptr<db::Connection>()> open, const SaveLock& lock,
                  const QString& sql, const QVariantList& bound);
    ~SaveElsewhere();
    // Waits for the commit; whether another session was waiting for a lock.
    bool join();

private:
    std::thread m_thread;
    std::atomic<bool> m_held = false, m_met = false, m_over = false;
};

} // namespace fer::test
