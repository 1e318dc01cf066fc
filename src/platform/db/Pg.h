#pragma once
// Server mode's statements, run on the libpq handle of Qt's PostgreSQL connection: one
// round trip per statement, its values passed apart from its text (the driver's own road
// takes three: it prepares a named statement, executes it with the values written into
// the text of an EXECUTE, and deallocates it), and record sets read straight into their
// compact cells. The cells hold what the driver's values would.
#include "platform/db/Recordset.h"
#include "platform/db/Waiting.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QList>
#include <QPair>
#include <QVariantList>
#include <functional>
#include <vector>

struct pg_conn;

namespace fer::db::detail {

class Waiting;

// The libpq handle of an open QPSQL connection; null for any other.
pg_conn* pgHandle(const QSqlDatabase& db);

// Ends the link of `conn` at once, whatever it was sending or awaiting: the server reads to
// the end of what it was sent, then finds the session ended (and undoes what it began); the
// handle is then only to be closed.
void pgAbandon(pg_conn* conn);

// How a transaction ended, as a session of its own asks the server: committed, rolled back,
// or not known (still running, or no answer).
enum class PgOutcome { Committed, RolledBack, Unknown };
// Asks the server for the outcome of the transaction `xid` (as txid_current gives it) on a
// session of its own, reached through `link` (libpq's keywords and values), from a thread of
// its own: meanwhile the program runs as the wait given up lets it (Waiting::endAwaited),
// for the wait's bound at most.
PgOutcome pgTransactionOutcome(const QList<QPair<QByteArray, QByteArray>>& link, qint64 xid, Waiting& waiting);
// Watches the transaction `xid` on a session of its own, from a thread of its own, until the
// server says that it is no longer in progress (committed, rolled back, or too old to tell);
// a server that does not answer is tried again every few seconds. The function returned
// tells at once whether it has ended; the watch stops once the function's last copy goes.
std::function<bool()> pgWatchTransactionEnd(const QList<QPair<QByteArray, QByteArray>>& link, qint64 xid);

// Starts a look at what the server's session `pid` waits for, on a session of its own reached
// through `link` from a thread of its own: another session's lock (pg_blocking_pids), or the
// server's own work; a server that has taken no new session within `boundMs` is taken as not
// answering. The function given answers NotKnownYet until then; it may outlive the look.
std::function<WaitCause()> pgLookAtWait(const QList<QPair<QByteArray, QByteArray>>& link, int pid, int boundMs);

// Runs one statement, its values marked by '?' in the text (outside quotes). With `rows`,
// the rows of a statement that returns rows fill it (fields and cells); a statement that
// returns none leaves it empty, without fields. `rowsAffected` gets the rows the
// statement wrote or read. On failure returns false with `error` as the driver would
// give it (the server's message and its SQLSTATE as the native code).
// The answer is awaited on the link with `waiting` (LockWait.h): a wait that the user gives
// up sends the server a cancel request, and the statement then fails as cancelled.
bool pgRun(pg_conn* conn, const QString& sql, const QVariantList& bound, RecordsetData* rows,
           int& rowsAffected, QSqlError& error, Waiting* waiting);

// One statement of pgRunTogether: its text, its values, where its rows go and the count of
// rows it wrote or read (either may be null), what it awaits when it waits (empty: the
// exchange's; the exchange's wait is named by the first statement not yet answered that
// names one).
struct PgStatement {
    QString sql;
    QVariantList bound;
    RecordsetData* rows = nullptr;
    int* rowsAffected = nullptr;
    QString awaited{};
};

// Runs statements in one exchange with the server: sent together (libpq's pipeline), then
// their results read in order, as pgRun reads one. The first that fails stops the ones
// after it; returns false with its `error` and its index in `failed`. `queued` (when given)
// gets how many of the statements were handed to the link, from the first: the server may
// have received and run those, whatever became of their answers.
bool pgRunTogether(pg_conn* conn, const std::vector<PgStatement>& statements, qsizetype& failed,
                   QSqlError& error, Waiting* waiting, qsizetype* queued = nullptr);

// Rows as arrays that unnest reads, one per column: `values` holds the rows one after the
// other, `columns` values a row; each array is the text of an array of the column's values,
// each value quoted as the text it would be bound as, or NULL ({"a","b",NULL}).
QVariantList pgColumnArrays(qsizetype columns, const QVariantList& values);

// Copies rows into a table in one COPY: `values` holds the rows one after the other, a
// value per column of `columns` (names the caller has checked). The values reach the
// columns as bound values would. Returns false with `error` as pgRun does.
bool pgCopy(pg_conn* conn, const QString& table, const QStringList& columns, const QVariantList& values,
            int& rowsAffected, QSqlError& error, Waiting* waiting);

} // namespace fer::db::detail
