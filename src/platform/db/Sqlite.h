#pragma once
// Local mode's statements, run on the handle of Qt's SQLite connection: record sets are
// read straight into their compact cells (no value object per cell on the way) and the
// declared type of each column comes with the statement.
#include "platform/db/Recordset.h"

#include "platform/db/ColumnType.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace fer::db::detail {

class Waiting;

// The engine handle of an open QSQLITE connection; null for any other.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// What a connection keeps between its statements: the statements it prepared, by their
// text (the most recently run ones), each ready to run again with new values; the column
// types of the declared types read; the room its bound texts are written into. Finalizes
// its statements when destroyed, which must come before the connection closes.
class SqliteStatements {
public:
    explicit SqliteStatements(sqlite3* db) : m_db(db) {}
    ~SqliteStatements();
    SqliteStatements(const SqliteStatements&) = delete;
    SqliteStatements& operator=(const SqliteStatements&) = delete;

    sqlite3* handle() const { return m_db; }
    // The statement kept for `sql`, taken out (null when none): a run that uses it puts it
    // back with keep() once it is reset and its values cleared.
    sqlite3_stmt* take(const QString& sql);
    // Keeps a statement for the next run of `sql`; the one run least recently goes when
    // too many are kept.
    void keep(const QString& sql, sqlite3_stmt* statement);
    // The column type of a declared type, read once.
    ColumnType columnType(const char* declared);
    // Room for `bytes` bytes of bound texts, until released; null while another run holds it.
    char* takeRoom(qsizetype bytes);
    void releaseRoom() { m_roomTaken = false; }

private:
    struct Kept {
        sqlite3_stmt* statement = nullptr;
        quint64 used = 0;
    };
    sqlite3* m_db;
    QHash<QString, Kept> m_kept;
    quint64 m_runs = 0;
    QHash<QByteArray, ColumnType> m_types; // by declared type
    std::unique_ptr<char[]> m_room;
    qsizetype m_roomSize = 0;
    bool m_roomTaken = false;
};

// Runs one statement with its bound values. With `rows`, a statement's result rows fill
// it (fields and cells); without, they are passed over. Returns the rows changed by a
// statement that writes (0 for one that only reads). Raises AppError with the SQL; a write
// outside a transaction that the disk failed raises CommitNotKnown (AppError when the disk was
// full: sqliteCommitRefused).
// With `kept` (of the same connection), the statement prepared for the same text before
// runs again, and stays kept for the next run. A statement whose wait for another connection
// was ended (see sqliteWaitWith) raises `waiting`'s failure.
int sqliteRun(sqlite3* db, const QString& sql, const QVariantList& bound, RecordsetData* rows,
              SqliteStatements* kept = nullptr, const Waiting* waiting = nullptr);

// What the user reads of a failure of the engine whose code is `code` (primary or extended),
// whose system error is `systemError` (sqlite3_system_errno) and whose own text is
// `engineText`: the disk's failures in the program's words ("Il disco ha dato un errore",
// "Il disco è pieno"), the engine's text on a detail line; any other failure in the engine's
// text.
QString sqliteFailureText(int code, const QString& engineText, int systemError = 0);
// Whether the failure of code `code` is the disk's (an I/O error, a full disk).
bool sqliteDiskFailure(int code);
// Whether it says the disk is full: the engine's own code, or an I/O error whose system error
// is a full disk (the engine tells so a full disk met while it grows its shared-memory file,
// at the opening of an archive as at its first read).
bool sqliteDiskFull(int code, int systemError);
// Whether a unit whose COMMIT failed with `code` is known not stored: the disk refused the
// engine's log as full. The engine writes the page that commits a unit into its log last, so a
// full disk refuses it before the unit can stand there, and the engine rolls the unit back
// (SQLITE_FULL at a COMMIT ends the transaction): the file holds nothing of it, now or after a
// stop. An I/O error leaves it not known (CommitNotKnown.h).
bool sqliteCommitRefused(int code);
// What the user reads of a unit whose commit the full disk refused: that nothing of it was
// stored, the engine's text on a detail line.
QString sqliteCommitRefusedText(const QString& engineText);
// What the user reads of a unit whose commit failed with `code` (CommitNotKnown): its cause,
// that its outcome is not known yet, the engine's text on a detail line.
QString sqliteCommitNotKnownText(int code, const QString& engineText, int systemError = 0);

// The engine's wait for another connection's lock on `db` goes through `waiting` (LockWait.h):
// shown once long, given up by the user or ended by its limit.
void sqliteWaitWith(sqlite3* db, Waiting* waiting);

} // namespace fer::db::detail
