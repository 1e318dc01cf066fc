#pragma once
// The database layer: a connection in either archive mode (SQLite files in local mode,
// PostgreSQL in server mode) and client-side record sets fetched whole at open.
//
// Every failure is raised as fer::AppError carrying the driver's message and the SQL text. A
// statement that waits for another connection keeps the program running and can be given up
// (LockWait.h): its wait, when ended, fails with db::WaitEnded.
#include "platform/db/ConnectionLost.h"
#include "platform/db/Recordset.h"
#include "platform/db/Waiting.h"
#include "types/AppError.h"
#include "types/Value.h"

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct pg_conn;

namespace fer::db {

namespace detail {
class SqliteStatements;
}

enum class ArchiveMode { Local, Server };

struct ConnectionParams {
    ArchiveMode mode = ArchiveMode::Local;

    // Local mode: the SQLite file, created when `create` is set and it does not exist.
    QString sqliteFile;
    bool create = false;
    // Local mode: further files ATTACHed under a schema name right after opening
    // (the company connection attaches comune.db as "comune").
    QList<QPair<QString, QString>> attach; // (schema name, file)

    // Server mode: host (a host name or a socket folder), port (0 = default), database,
    // user, password, or a service of the PostgreSQL service file (then host/port may stay empty).
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString password;
    QString service;
    // The service file that defines `service` (where its host and port are set), for messages.
    QString serviceFile;
    // Server mode: the schemas searched for unqualified names ("dittXXX, comune" or "comune").
    QString searchPath;

    bool operator==(const ConnectionParams&) const = default;
};

// Column type and defined size as the record windows and builders read them: the data
// type codes of the original database access layer.
enum TypeCode : int {
    adEmpty = 0, adSmallInt = 2, adInteger = 3, adDouble = 5, adCurrency = 6, adDate = 7,
    adBoolean = 11, adBigInt = 20, adChar = 129, adNumeric = 131, adDBDate = 133,
    adDBTimeStamp = 135, adVarChar = 200, adVarWChar = 202,
};

// Server mode: where the connection goes, as a user reads it ("host:porta", "servizio x").
QString serverAddress(const ConnectionParams& params);

// Server mode: why a connection was not opened, as the driver's text tells. NoAnswer: nothing
// answered at the server's address, or nothing in time (no server listening there, a host or a
// network that does not answer, libpq's own connection time-out, a link that ended during its
// start-up, a name server that did not answer). NotNow: the server answered that it takes no
// connections now (starting up, shutting down, in recovery, no free session). Settings:
// anything else the server or libpq refused (the login, the password, the database, the
// access rules, a host or service name that is not known, an option libpq rejects).
enum class OpenRefusal { NoAnswer, NotNow, Settings };
OpenRefusal openRefusal(const QString& driverText);

// Server mode: an Italian sentence for a connection the server refused or never answered
// (the server's address, or the login, the password or the database that it refused),
// followed by the driver's own text as a detail.
QString openFailureText(const ConnectionParams& params, const QString& driverText);

// The failure of a first opening that the server refused or never answered: its description
// is openFailureText's, why() its cause.
class OpenFailed : public AppError {
public:
    OpenFailed(OpenRefusal why, const QString& description);
    OpenRefusal why() const { return m_why; }

private:
    OpenRefusal m_why;
};
// How a server's access rules (pg_hba.conf) refused a connection: no line lets the user, the
// database and the address in, or a line of method reject turned it away.
enum class HbaRefusal { NoLine, Rejected };
// The lines after such a refusal of `user`: what the refusal can mean, and what mends it.
QString HbaRefusalHint(const QString& user, HbaRefusal why = HbaRefusal::NoLine);

// A statement and its values; what it awaits when it waits for another connection (as
// Connection::Awaiting names it; empty: what the connection awaits).
struct Statement {
    QString sql;
    QVariantList bound;
    QString awaited{};
};

class Connection {
public:
    // Opens a connection; throws AppError when the database refuses it (on a server OpenFailed,
    // or WaitEnded when the user gave the opening up or its bound passed).
    static std::unique_ptr<Connection> open(const ConnectionParams& params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ArchiveMode mode() const { return m_params.mode; }
    // The archive's clock as an SQL expression, in UTC: the moment of the unit of work that
    // runs it (its transaction's start on the server, its statement's on a file), for a row
    // that keeps when it was written, in the statement that writes it.
    QString clockSql() const;
    const ConnectionParams& params() const { return m_params; }
    bool isOpen() const;
    void close();

    // Runs a statement; throws AppError (with the SQL) on failure.
    void execute(const QString& sql, const QVariantList& bound = {});
    // Runs a statement that leaves the same result however often it runs (such as the
    // release of a lock): outside a transaction, one that finds the link to the server
    // broken runs again on the reopened connection, as a read does.
    void executeRepeatable(const QString& sql, const QVariantList& bound = {});
    // Inserts rows into a table (a name, or schema.name): `values` holds the rows one after
    // the other, a value per column of `columns`. PostgreSQL: one COPY; SQLite: statements of
    // many rows each (inside the caller's transaction the call writes all or nothing).
    // Throws AppError as execute does.
    void insertRows(const QString& table, const QStringList& columns, const QVariantList& values);
    // Rows affected by the last execute or insertRows.
    int rowsAffected() const { return m_rowsAffected; }
    // Opens a client-side record set: every row fetched now.
    Recordset openRecordset(const QString& sql, const QVariantList& bound = {});
    // Opens the record sets of several reads, in order; on a server in one exchange (sent
    // together). A failure raises as openRecordset.
    std::vector<Recordset> openRecordsets(const QList<Statement>& reads);
    // Runs statements that write, in order, as execute runs each; on a server in one
    // exchange. The first that fails raises as execute; inside the caller's transaction the
    // ones before it stay done until the transaction ends.
    void executeAll(const QList<Statement>& writes);
    // The statements that insert rows as insertRows does, for executeAll and commitTrans;
    // the values stay bound values. Raises as insertRows for names it refuses.
    QList<Statement> insertStatements(const QString& table, const QStringList& columns,
                                      const QVariantList& values) const;

    void beginTrans();
    // Begins a transaction and opens in it the record sets of `reads` (statements that only
    // read), in order. On a server the BEGIN and the reads go together, in one exchange. A
    // read that fails leaves no transaction open and raises as openRecordset.
    std::vector<Recordset> beginTrans(const QList<Statement>& reads);
    void commitTrans();
    // Runs `writes` (as executeAll) and commits: on a server the writes and the COMMIT go
    // together, in one exchange. A write that fails rolls the transaction back and raises
    // as execute; a refused COMMIT raises as commitTrans.
    void commitTrans(const QList<Statement>& writes);
    void rollbackTrans();
    // Also true for a transaction lost with the link, or whose wait the user gave up, that
    // the caller has not ended yet.
    bool inTransaction() const { return m_inTransaction || m_transactionLost || !m_givenUpUnit.isEmpty(); }
    // While the work of an open transaction lets the user interface run (a save that shows
    // its progress and takes a cancel between rows), the transaction is that work's alone:
    // until the guard ends, a statement run, rows inserted or a transaction begun on this
    // connection from elsewhere are refused (Busy, busyText()) instead of joining it.
    // Record sets still open, and see the transaction as it stands.
    class Yield {
    public:
        explicit Yield(Connection& c) : m_c(c) { ++m_c.m_yielding; }
        ~Yield() { --m_c.m_yielding; }
        Yield(const Yield&) = delete;
        Yield& operator=(const Yield&) = delete;

    private:
        Connection& m_c;
    };
    bool yielding() const { return m_yielding > 0; }
    // The refusal of a write while the connection yields, or of any statement while a wait of
    // the connection is shown (LockWait.h): raised as db::Busy.
    static QString busyText();
    // What a statement that waits for another connection awaits, said while it waits and when
    // the wait ends (LockWait.h): a sentence ("Il quadro 3 ... è in registrazione su un'altra
    // postazione."), for the statements run until the guard ends (an empty one keeps what
    // was named before).
    class Awaiting {
    public:
        Awaiting(Connection& c, const QString& awaited) : m_c(c), m_before(c.m_awaited) {
            if (!awaited.isEmpty()) c.m_awaited = awaited;
        }
        ~Awaiting() { m_c.m_awaited = m_before; }
        Awaiting(const Awaiting&) = delete;
        Awaiting& operator=(const Awaiting&) = delete;

    private:
        Connection& m_c;
        QString m_before;
    };
    // While one lives, the units stored on the connection keep the program's own records (who
    // is signed in, the company last opened, a record the program makes as a window opens, the
    // layer's own units): no change of the user's, they leave the gesture's outcome as it was
    // (Road: a later read given up says that nothing was changed).
    class OwnRecords {
    public:
        explicit OwnRecords(Connection& c) : m_c(c) { ++m_c.m_ownRecords; }
        ~OwnRecords() { --m_c.m_ownRecords; }
        OwnRecords(const OwnRecords&) = delete;
        OwnRecords& operator=(const OwnRecords&) = delete;

    private:
        Connection& m_c;
    };
    // Said, instead of the engine's words, when a statement waited for another connection
    // longer than the engine allows (a file's busy wait, a lock that could not be had) or was
    // ended by the statement limit.
    static QString waitEndedText();
    // Server mode: the id of the last unit whose COMMIT went out and whose outcome the
    // archive had not told when the failure was raised (WaitEnded or ConnectionLost saying
    // "not known"); -1 when none since the last unit began. Local mode: kFileUnit after a
    // COMMIT that failed on the disk (CommitNotKnown), -1 after any other.
    qint64 unitNotKnown() const { return m_unknownUnit; }
    // A file's units have no id: the one whose COMMIT failed on the disk.
    static constexpr qint64 kFileUnit = 0;
    // Local mode: decides what the file holds of the units whose COMMIT failed on the disk
    // (CommitNotKnown), on this connection or on any other, in this run of the program or in
    // one that stopped: a unit of the layer's own that commits (it changes nothing the program
    // reads) takes the file's log past them, so that from then on each is stored, or not, for
    // good, as a read tells. False when the disk still fails (nothing decided; nothing escapes)
    // or a transaction is open. Server mode: true (the server decides).
    bool decideFileUnits();
    // Server mode: watches the unit `xid` on a session of its own, from a thread of its own,
    // until the server says it has ended (committed or rolled back, or too old to tell): the
    // function returned answers at once whether it has, and the watch stops when the last copy
    // of it goes. A server that does not answer is tried again every few seconds.
    std::function<bool()> watchUnitEnd(qint64 xid) const;
    // Whether the connection accepts transactions: a file's tries an empty one; a server's
    // session always does, and nothing is asked of it.
    bool probeTransactions();
    // Whether the open connection's driver offers transactions (no statement run).
    bool acceptsTransactions() const;
    // The connections of this process that the calling thread opened and that hold a
    // transaction open now, named as a user reads them (the company file, the server's
    // database and schemas): the work whose locks other stations' saves wait for. Nothing
    // that waits for a person may run while this is not empty.
    static QStringList transactionsOpenHere();
    // Runs `then` once no connection of the calling thread holds a transaction open: at once
    // when none does, else when the last of them is committed, rolled back or closed (a
    // notice of the work said after the work, not while its locks are held).
    static void whenNoTransactionHere(std::function<void()> then);
    // A connection that stands for another station or program beside this one (as a test
    // opens one): its transactions are not this program's work, and transactionsOpenHere
    // leaves them out.
    void setAnotherStation(bool another) { m_anotherStation = another; }

    // The key that the last INSERT gave to a serial column (same connection).
    qint64 lastInsertId();
    // Whether a table exists in the connection's own database (the company file or the
    // first schema of the search path), common tables excluded.
    bool tableExists(const QString& name);
    // Type code and defined size of a column of a table (as a record set reports them);
    // false when the table or the column is missing. `table` may be schema-qualified.
    bool columnInfo(const QString& table, const QString& column, int& type, int& size);

    // Server mode: the link to the server broke (a statement found it broken). The next
    // statement opens the connection again first, with the settings it was opened with
    // (search path, time-out) and then what setOnReopen gave; a read outside a transaction
    // that finds the link broken runs once more on the new session. A transaction open
    // when the link broke is gone: every statement fails until the caller ends it
    // (rollbackTrans then succeeds, commitTrans fails).
    bool isLost() const { return m_lost; }
    // Where the server was found at the last opening (host and port even through a service).
    LinkLoss serverPlace() const;
    // Opens a lost connection again (nothing when it is not lost). Throws the loss failure,
    // "La connessione al server si è interrotta: ...", when the server still does not answer.
    void reopen();
    // What the session held besides its settings (a lock): run on every reopening. A
    // failure in it leaves the connection lost and reaches the statement that reopened.
    void setOnReopen(std::function<void(Connection&)> fn) { m_onReopen = std::move(fn); }
    // Failures raised over the whole process because a connection was lost: work during
    // which the count changed may be incomplete.
    static quint64 lossFailures();
    // Exchanges with a server over the whole process: each time a connection sent something
    // and waited for the answer.
    static quint64 serverExchanges();

    // Server mode: seconds after which a link whose other end no longer acknowledges what it
    // is sent (a network cut, a server host that froze) is taken as broken, on both ends: the
    // statement that waits then fails as for a server that stopped, and the server ends the
    // session, undoing its transaction. A server that is merely slow keeps acknowledging. For
    // the connections opened afterwards; 0: kLinkTimeoutSeconds.
    static constexpr int kLinkTimeoutSeconds = 60;
    // Server mode: seconds past the statement limit after which this side ends a statement
    // that the server has not answered at all (a server that hangs), as the server's own
    // limit would have.
    static constexpr int kServerLimitMarginSeconds = 5;
    static void setLinkTimeout(int seconds);

    // Seconds a statement may run (0: no limit). PostgreSQL: statement_timeout; SQLite: the
    // bound of its wait for another connection's lock.
    void setCommandTimeout(int seconds);
    int commandTimeout() const { return m_commandTimeout; }

    QSqlDatabase& database() { return m_db; }
    // The name of its connection in Qt's list (a server's own at each opening).
    QString connectionName() const { return m_db.isValid() ? m_db.connectionName() : m_name; }

private:
    explicit Connection(ConnectionParams p);
    [[noreturn]] void raise(const QString& what, const QString& driverText, const QString& sql) const;
    [[noreturn]] void raise(const class QSqlError& error, const QString& sql) const;
    // Refuses a write while the connection yields (see Yield).
    void refuseWhileYielding(const QString& sql) const;
    // The wait of a statement run (or of an exchange) begun now; refused while a wait of the
    // connection is shown (LockWait.h).
    detail::Waiting::Run waitRun();
    void openLocal();
    // Server mode: the first opening, waited for as a statement is (openServer).
    void openServerFirst();
    // Opens the link to the server: Qt's driver opens on a thread of its own while this one
    // waits as a statement does (shown, painting, given up by the user, bounded), `awaited`
    // saying what is under way; the session's settings go with the link's start-up, so that
    // no statement follows. Raises the open failure when the server refuses it; WaitEnded
    // (the server does not answer) when the user gives the wait up or its bound passes, an
    // AppError saying so when the connection had been opened before (a reopening); WaitEnded
    // as the road's when its road's waits had ended.
    void openServer(const QString& awaited);
    // The failure of opening the link, from the driver's text.
    [[noreturn]] void raiseOpenFailure(const QString& driver) const;
    // libpq's keywords and values that reach the server on a session of its own.
    QList<QPair<QByteArray, QByteArray>> serverLink() const;
    void applyTimeout();
    QString timeoutSetting() const;
    // How long a look at what a wait waits for waits for a new session of the server.
    static constexpr int kCauseLookMs = 3000;
    // Local mode: runs one statement on the file (detail::sqliteRun); a write outside a
    // transaction is a unit of its own, stored (Road) or not known (CommitNotKnown).
    int runLocal(const QString& sql, const QVariantList& bound, Recordset::Data* rows);
    // A unit of the connection was stored: one of the user's gesture (Road), unless it keeps
    // the program's own records (OwnRecords).
    void unitStored() const;
    // Server mode: hands the libpq handle to `run` (true, or false with the failure) and
    // returns the rows it wrote or read; raises on failure, with `sql`. A broken link is
    // opened again (see isLost). A statement that writes outside a transaction is a unit of
    // its own.
    int runServer(const QString& sql, bool rerunnable,
                  const std::function<bool(pg_conn*, int& rowsAffected, class QSqlError& error)>& run);
    // Server mode: the wait of what was just sent on `handle` was told to end (given up by the
    // user, past this side's limit, or its road's waits had ended); `ok`: it succeeded all the
    // same; else `error`. `begins`: it began a unit; `commits`: it ends one with a commit (a
    // COMMIT, or writes outside a transaction); `commitSent`: that commit was handed to the
    // link. The one place where what the archive holds of the unit is decided: a unit whose
    // commit was not sent is undone (now when it is the exchange's own, else once its caller
    // ends it, nothing more running in it); one whose commit was sent and not answered is
    // asked of the archive (askOutcome). A server that did not answer in time loses its link.
    // Returns when the unit was stored (the user who gave it up is told after the run);
    // otherwise raises WaitEnded with the outcome (NotStored, or NotKnown).
    void settleStopped(pg_conn* handle, bool ok, const class QSqlError& error, bool begins, bool commits,
                       bool commitSent, const QString& sql);
    // The unit has ended (its id forgotten); `keepGivenUp`: the caller's unit whose wait was
    // given up stays to be ended by the caller.
    void endUnit(bool keepGivenUp = false);
    // Refuses a new unit of work (a BEGIN, a write outside a transaction) once the waits of
    // the road under way have ended (Road): raises WaitEnded as the road's end did.
    void refuseAfterRoadEnd(const QString& sql) const;
    // The refusal of a statement in a unit whose wait the user gave up.
    [[noreturn]] void raiseGivenUpUnit(const QString& sql) const;
    // Server mode: how libpq reaches the server besides the host, port, database, user and
    // password: the time-outs of the link and the service.
    QList<QPair<QByteArray, QByteArray>> linkOptions() const;
    // Whether a failure of a statement sent on `handle` came from a broken link to the server.
    bool linkBroken(pg_conn* handle, const class QSqlError& error);
    // The link broke: the connection is lost, an open transaction is gone.
    void noticeEndedLink();
    void loseLink();
    // Raises the loss failure of a statement, after one attempt to open the link again.
    // `transaction`: the work lost was a transaction's.
    // `silent`: the link's own time-outs ended it (no attempt to open it again now).
    // `unknown`: the unit's COMMIT went with the link and the server could not be asked
    // whether it was carried out.
    [[noreturn]] void raiseLoss(const class QSqlError& error, const QString& sql, bool transaction,
                                bool silent = false, bool unknown = false);
    // What the archive holds of the unit `xid` (as txid_current gave it; -1: not known), asked
    // on a session of its own within the short bound, the program painting meanwhile.
    Outcome askOutcome(qint64 xid);
    // Whether a failure of what was `sent` came from the link's time-outs: no word from the
    // server, after the link's bound.
    bool wentSilent(const class QSqlError& error, const class QElapsedTimer& sent) const;
    static int linkBound();
    // The loss failure of a statement in a transaction that went with the link.
    [[noreturn]] void raiseTransactionLost(const QString& sql);
    void execute(const QString& sql, const QVariantList& bound, bool repeatable);
    void dropDriver();
    // Server mode: `statements` (after a BEGIN with `begin`, before a COMMIT with `commit`)
    // in one exchange; `rows` gets the record sets of the reads.
    void runTogether(const QList<Statement>& statements, bool begin, bool commit,
                     std::vector<Recordset>* rows);
    static Recordset recordset(QSharedPointer<Recordset::Data> data);
    // Local mode: the engine handle of the open connection; raises when closed.
    sqlite3* localHandle(const QString& sql) const;
    // Server mode: the type of each of `columns` of `table` as the catalogue names it
    // without size ("smallint", "character varying", ...), read once per session; empty
    // for a column it does not know.
    QStringList columnTypes(const QString& table, const QStringList& columns);

    ConnectionParams m_params;
    QString m_name;
    QSqlDatabase m_db;
    int m_rowsAffected = 0;
    int m_commandTimeout = 30;
    bool m_inTransaction = false;
    bool m_lost = false;
    bool m_reopening = false;
    bool m_transactionLost = false; // a transaction went with the link; the caller has not ended it
    QString m_givenUpUnit;          // a wait of the open transaction ended: what the user was told
    WaitEnd m_givenUpHow = WaitEnd::GivenUp;
    qint64 m_unknownUnit = -1;      // see unitNotKnown
    int m_ownRecords = 0;           // see OwnRecords
    qint64 m_unitId = -1;           // server mode: the open unit's id (txid_current), -1 when not known
    int m_yielding = 0;             // Yield guards alive
    QString m_awaited;              // named by Awaiting
    std::unique_ptr<detail::Waiting> m_waiting; // the waits of its statements
    bool m_anotherStation = false;  // see setAnotherStation
    std::function<void(Connection&)> m_onReopen;
    qint64 m_lastInsertId = 0;
    std::unique_ptr<detail::SqliteStatements> m_kept;      // local mode: statements kept for reuse
    QHash<QString, QHash<QString, QString>> m_columnTypes; // server mode: table -> column -> type
    QString m_serverHost;                                  // where the last opening found the server
    QString m_serverPort;
    bool m_checksLink = true; // the server looks at its client while a statement runs (PostgreSQL 14 on)
    friend class Recordset;
};

} // namespace fer::db
