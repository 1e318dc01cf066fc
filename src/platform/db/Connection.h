#pragma once
// The database layer: a connection in either archive mode (SQLite files in local mode,
// PostgreSQL in server mode) and client-side record sets fetched whole at open.
//
// Every failure is raised as fer::AppError carrying the driver's message and the SQL text.
#include "types/AppError.h"
#include "types/Value.h"
#include "platform/db/Recordset.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <memory>

struct sqlite3;
struct pg_conn;

namespace fer::db {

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
    // Server mode: the schemas searched for unqualified names ("dittXXX, comune" or "comune").
    QString searchPath;
};

// Column type and defined size as the record windows and builders read them: the data
// type codes of the original database access layer.
enum TypeCode : int {
    adEmpty = 0, adSmallInt = 2, adInteger = 3, adDouble = 5, adCurrency = 6, adDate = 7,
    adBoolean = 11, adBigInt = 20, adChar = 129, adNumeric = 131, adDBDate = 133,
    adDBTimeStamp = 135, adVarChar = 200, adVarWChar = 202,
};

class Connection {
public:
    // Opens a connection; throws AppError when the database refuses it.
    static std::unique_ptr<Connection> open(const ConnectionParams& params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ArchiveMode mode() const { return m_params.mode; }
    const ConnectionParams& params() const { return m_params; }
    bool isOpen() const;
    void close();

    // Runs a statement; throws AppError (with the SQL) on failure.
    void execute(const QString& sql, const QVariantList& bound = {});
    // Rows affected by the last execute.
    int rowsAffected() const { return m_rowsAffected; }
    // Opens a client-side record set: every row fetched now.
    Recordset openRecordset(const QString& sql, const QVariantList& bound = {});

    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_inTransaction; }
    // Tries an empty transaction: whether the connection accepts transactions.
    bool probeTransactions();
    // Whether the open connection's driver offers transactions (no statement run).
    bool acceptsTransactions() const;

    // The key that the last INSERT gave to a serial column (same connection).
    qint64 lastInsertId();
    // Whether a table exists in the connection's own database (the company file or the
    // first schema of the search path), common tables excluded.
    bool tableExists(const QString& name);
    // Type code and defined size of a column of a table (as a record set reports them);
    // false when the table or the column is missing. `table` may be schema-qualified.
    bool columnInfo(const QString& table, const QString& column, int& type, int& size);

    // Seconds a statement may run (0: no limit). PostgreSQL: statement_timeout; SQLite
    // keeps the value only (its busy wait is fixed).
    void setCommandTimeout(int seconds);
    int commandTimeout() const { return m_commandTimeout; }

    QSqlDatabase& database() { return m_db; }
    const QString& connectionName() const { return m_name; }

private:
    explicit Connection(ConnectionParams p);
    [[noreturn]] void raise(const QString& what, const QString& driverText, const QString& sql) const;
    [[noreturn]] void raise(const class QSqlError& error, const QString& sql) const;
    void openLocal();
    void openServer();
    void applyTimeout();
    // Server mode: the libpq handle of the open connection; raises when closed.
    pg_conn* serverHandle(const QString& sql) const;
    // Local mode: the engine handle of the open connection; raises when closed.
    sqlite3* localHandle(const QString& sql) const;

    ConnectionParams m_params;
    QString m_name;
    QSqlDatabase m_db;
    int m_rowsAffected = 0;
    int m_commandTimeout = 30;
    bool m_inTransaction = false;
    qint64 m_lastInsertId = 0;
    friend class Recordset;
};

} // namespace fer::db
