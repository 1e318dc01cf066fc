#pragma once
// The save of what a user edited, when other windows of this program and other stations
// work on the same archives.
//
// A window keeps, for each set of stored rows it shows, the query that read it and a digest
// of every row the query gave (ReadSet). Its save runs in one transaction: it first takes the
// lock that every save of those rows takes (LockForSave: an advisory lock on the server, the
// database's write lock on a file), reads each set again, and writes only when every set is
// still as the window read it; otherwise nothing is written and the window tells the user
// (StoredChangedText) and shows the rows as stored now. A write by key that finds no row
// throws StoredChanged, with the same outcome.
//
// One save at a time on a connection: the windows of this program share it, and a save that
// lets the user interface run (showing its progress, taking a cancel) would otherwise take a
// second window's save into its transaction. A save that finds a transaction open on the
// connection writes nothing (Busy); a window asks SaveRefused before it starts, and keeps a
// SaveTurn from its first check to its end. Between stations the lock makes the second save
// wait for the first, then find the set changed. While it waits, the database layer shows
// the lock's wait text and lets the user give the save up (platform/db/LockWait.h): the
// save then fails with db::WaitEnded, nothing written.
//
// Failures: the reads raise fer::AppError to the caller; SaveIfUnchanged rolls back and lets
// any failure of the writes go on to its caller. A wait for the lock that the user gives up
// or that lasts past the statement limit raises db::WaitEnded (GivenUp, or TooLong with the
// lock's busy text).
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

namespace fer {

// A digest of the current row of a record set: every field in order, null apart from empty.
QByteArray RowDigest(const db::Recordset& rs);

// A set of stored rows as a window read it: the query (with its bound values) that reads it
// and the digests of the rows it gave, in any order. An undefined set (no query) is never
// compared.
class ReadSet {
public:
    ReadSet() = default;
    ReadSet(QString sql, QVariantList bound) : m_sql(std::move(sql)), m_bound(std::move(bound)) {}

    // Runs the query and keeps the digest of each row; the record set comes back at its
    // first row, for the caller's load to read the very rows digested.
    db::Recordset open(db::Connection& cn);
    // A row read by the caller's own query (the same columns as the set's query).
    void add(const db::Recordset& rs) { m_rows << RowDigest(rs); }
    void addDigest(const QByteArray& digest) { m_rows << digest; }

    bool isDefined() const { return !m_sql.isEmpty(); }
    int rowCount() const { return int(m_rows.size()); }
    const QList<QByteArray>& digests() const { return m_rows; }
    const QString& sql() const { return m_sql; }
    const QVariantList& bound() const { return m_bound; }

    // The digests of the set as stored now (on the server the rows are locked for the rest
    // of the transaction).
    QList<QByteArray> stored(db::Connection& cn, bool lockRows) const;
    // Whether the set as stored now is the set as read.
    bool unchanged(db::Connection& cn, bool lockRows) const;
    // Takes digests read by stored() as the set read.
    void setRows(QList<QByteArray> rows) { m_rows = std::move(rows); }

private:
    QString m_sql;
    QVariantList m_bound;
    QList<QByteArray> m_rows;
};

// The lock that every save of a set takes, for the rest of its transaction: `table` and a
// key (a year, a year and section) name it. No table: no lock.
struct SaveLock {
    QString table;
    int key = 0;
    QString busyText; // said when the wait is too long (a default when empty)
    QString waitText{}; // said while a save waits for it and when the user gives up (a default when empty)
};
// The texts of a lock, or their defaults.
QString LockBusyText(const SaveLock& lock);
QString LockWaitText(const SaveLock& lock);
// Takes it, waiting for another station's save (shown with the lock's wait text); a wait
// longer than the statement limit fails with the lock's busy text alone (the engine's text is
// not shown), a wait given up by the user as the database layer says (db::WaitEnded both).
void LockForSave(db::Connection& cn, const SaveLock& lock);
// The same on a server in two steps, for a unit that sends its first reads with the try:
// the statement that tries the lock without waiting (one row), whether the row it gave says
// the lock is taken, and the wait when it is not (failing as LockForSave does).
db::Statement TryLockStatement(const SaveLock& lock);
// On a file, the statement that takes the database's write lock (waiting as the engine waits
// for another connection's, shown with the lock's wait text), for a unit to run first, as a
// read (it changes nothing): what the unit then reads stays what it will replace.
db::Statement FileLockStatement(const SaveLock& lock);
bool LockTaken(const db::Recordset& tried);
void WaitForLock(db::Connection& cn, const SaveLock& lock);

// Thrown by a save's writes when an update or delete by key finds no row: the stored set is
// no longer what the window read.
struct StoredChanged {};

// Changed: a set is no longer what the window read; Busy: another save holds the connection.
// Nothing is written in either case (nor when Cancelled or Failed). Told: the save did not end
// as asked (a wait given up or ended, a lost link) and the one box of the routine that ran it
// told the user what the archive holds: the window says nothing more of it.
enum class SaveOutcome { Written, Cancelled, Failed, Changed, Busy, Told };

// Runs `write` as the save of `sets` in one transaction of `cn` (see the top of this file).
// After a save each set holds the rows as stored now, as the window's next read. Any
// failure or exception of `write` rolls back and goes on to the caller.
SaveOutcome SaveIfUnchanged(db::Connection& cn, const SaveLock& lock, const QList<ReadSet*>& sets,
                            const std::function<void()>& write);

// What the window tells the user when its save found the rows changed.
QString StoredChangedText();
// What it tells when another save holds the connection.
QString SaveBusyText();

// A save under way in this program on a connection, from its first check to its end.
class SaveTurn {
public:
    explicit SaveTurn(db::Connection& cn);
    ~SaveTurn();
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;

private:
    db::Connection& m_cn;
};
// Whether another save is under way on `cn` (a turn taken, a transaction open); when so it
// says SaveBusyText() under `title` and answers true, so that the caller saves nothing now.
bool SaveRefused(db::Connection& cn, const QString& title);

} // namespace fer
