#include "common/SaveGuard.h"

#include "common/prompt/Prompt.h"
#include "platform/db/ConnectionLost.h"
#include "platform/db/Transaction.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <algorithm>

namespace fer {

QByteArray RowDigest(const db::Recordset& rs) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int i = 0, n = rs.fieldCount(); i < n; ++i) {
        const Value v = rs.value(i);
        if (isNullValue(v) || isEmptyValue(v)) {
            h.addData(QByteArrayView("\x01\x1f"));
            continue;
        }
        const QString text = v.metaType() == QMetaType::fromType<Currency>()
                                 ? v.value<Currency>().toSqlString()
                                 : v.toString();
        h.addData(text.toUtf8());
        h.addData(QByteArrayView("\x1f"));
    }
    return h.result();
}

// ---- sets ------------------------------------------------------------------------------

db::Recordset ReadSet::open(db::Connection& cn) {
    db::Recordset rs = cn.openRecordset(m_sql, m_bound);
    m_rows.clear();
    for (; !rs.eof(); rs.moveNext())
        add(rs);
    if (rs.recordCount() > 0) rs.moveFirst();
    return rs;
}

QList<QByteArray> ReadSet::stored(db::Connection& cn, bool lockRows) const {
    // On the server the rows read are locked until the end of the transaction, so that no
    // single-row change from elsewhere slips between the comparison and the writes.
    db::Recordset rs = cn.openRecordset(lockRows ? m_sql + QStringLiteral(" FOR UPDATE") : m_sql, m_bound);
    QList<QByteArray> rows;
    for (; !rs.eof(); rs.moveNext())
        rows << RowDigest(rs);
    return rows;
}

bool ReadSet::unchanged(db::Connection& cn, bool lockRows) const {
    QList<QByteArray> now = stored(cn, lockRows);
    if (now.size() != m_rows.size()) return false;
    QList<QByteArray> read = m_rows;
    std::sort(now.begin(), now.end());
    std::sort(read.begin(), read.end());
    return now == read;
}

// ---- lock ------------------------------------------------------------------------------

namespace {
// One key per company schema and table, one per year (and whatever the key adds). A set
// that holds no row yet has nothing else to lock.
QString lockKey(const SaveLock& lock) {
    return QStringLiteral("hashtext(current_schema() || '.") + lock.table + QStringLiteral("'), ?");
}
} // namespace

QString LockBusyText(const SaveLock& lock) {
    return lock.busyText.isEmpty()
               ? QStringLiteral("I dati sono in registrazione su un'altra postazione: riprovare tra qualche "
                                "istante.")
               : lock.busyText;
}

QString LockWaitText(const SaveLock& lock) {
    return lock.waitText.isEmpty() ? QStringLiteral("I dati sono in registrazione su un'altra postazione.")
                                   : lock.waitText;
}

db::Statement TryLockStatement(const SaveLock& lock) {
    return {QStringLiteral("SELECT CASE WHEN pg_try_advisory_xact_lock(") + lockKey(lock) +
                QStringLiteral(") THEN 1 ELSE 0 END"),
            {int(lock.key)}};
}

db::Statement FileLockStatement(const SaveLock& lock) {
    return {QStringLiteral("DELETE FROM ") + lock.table + QStringLiteral(" WHERE 1 = 0"), {}, LockWaitText(lock)};
}

bool LockTaken(const db::Recordset& tried) {
    return !tried.eof() && tried.value(0).toInt() == 1;
}

namespace {
// Runs the statement that waits for the lock, what it awaits named by the lock.
void waitFor(db::Connection& cn, const SaveLock& lock, const db::Statement& st) {
    const db::Connection::Awaiting awaiting(cn, LockWaitText(lock));
    try {
        cn.execute(st.sql, st.bound);
    } catch (const db::ConnectionLost&) {
        throw; // the server went: no wait for another station
    } catch (const db::WaitEnded& e) {
        if (e.how() == db::WaitEnd::GivenUp) throw; // the user's answer, told as the layer says
        throw db::WaitEnded(db::WaitEnd::TooLong, LockBusyText(lock), QString());
    } catch (const AppError&) {
        // The wait was ended otherwise (a deadlock): the user is told why in the program's
        // words, without the engine's text or the statement that waited.
        throw db::WaitEnded(db::WaitEnd::TooLong, LockBusyText(lock), QString());
    }
}
} // namespace

void WaitForLock(db::Connection& cn, const SaveLock& lock) {
    waitFor(cn, lock,
            {QStringLiteral("SELECT pg_advisory_xact_lock(") + lockKey(lock) + QStringLiteral(")"), {int(lock.key)}});
}

void LockForSave(db::Connection& cn, const SaveLock& lock) {
    if (lock.table.isEmpty()) return;
    if (cn.mode() != db::ArchiveMode::Server) {
        // A file: the database's write lock, taken now rather than at the first write, so
        // that what is compared is what will be replaced.
        waitFor(cn, lock, FileLockStatement(lock));
        return;
    }
    const db::Statement tryIt = TryLockStatement(lock);
    if (LockTaken(cn.openRecordset(tryIt.sql, tryIt.bound))) return;
    WaitForLock(cn, lock); // another station is saving: wait for it
}

// ---- the save --------------------------------------------------------------------------

SaveOutcome SaveIfUnchanged(db::Connection& cn, const SaveLock& lock, const QList<ReadSet*>& sets,
                            const std::function<void()>& write) {
    if (cn.inTransaction()) return SaveOutcome::Busy;
    const bool server = cn.mode() == db::ArchiveMode::Server;
    QList<QList<QByteArray>> after;
    // A wait inside the save (rows another transaction holds) is for the same data.
    const db::Connection::Awaiting awaiting(cn, lock.table.isEmpty() ? QString() : LockWaitText(lock));
    try {
        db::inTransaction(cn, [&] {
            LockForSave(cn, lock);
            for (const ReadSet* s : sets)
                if (s->isDefined() && !s->unchanged(cn, server)) throw StoredChanged{};
            write();
            after.clear();
            for (const ReadSet* s : sets)
                after << (s->isDefined() ? s->stored(cn, false) : QList<QByteArray>());
        });
    } catch (const StoredChanged&) {
        return SaveOutcome::Changed;
    } catch (const db::ConnectionLost& e) {
        throw e.asUnsaved();
    }
    // Committed: what is stored now is what the window holds as read.
    for (int i = 0; i < sets.size(); ++i)
        if (sets[i]->isDefined()) sets[i]->setRows(after[i]);
    return SaveOutcome::Written;
}

QString StoredChangedText() {
    return QStringLiteral(
        "I dati sono stati modificati da un'altra finestra o postazione: le modifiche non sono "
        "state salvate.\r\nLa finestra mostra ora i dati aggiornati: ripetere le modifiche se "
        "ancora necessarie.");
}

QString SaveBusyText() {
    return QStringLiteral(
        "È in corso il salvataggio di un'altra finestra: confermare di nuovo al suo termine.");
}

// ---- one save at a time ----------------------------------------------------------------

namespace {
// The saves under way, by connection (stations of a test may run in threads of one process).
QMutex g_turnsMutex;
QHash<const db::Connection*, int> g_turns;
} // namespace

SaveTurn::SaveTurn(db::Connection& cn) : m_cn(cn) {
    QMutexLocker lock(&g_turnsMutex);
    ++g_turns[&m_cn];
}

SaveTurn::~SaveTurn() {
    QMutexLocker lock(&g_turnsMutex);
    if (--g_turns[&m_cn] <= 0) g_turns.remove(&m_cn);
}

bool SaveRefused(db::Connection& cn, const QString& title) {
    bool busy = cn.inTransaction();
    {
        QMutexLocker lock(&g_turnsMutex);
        busy = busy || g_turns.value(&cn) > 0;
    }
    if (!busy) return false;
    MsgBox(SaveBusyText(), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
    return true;
}

} // namespace fer
