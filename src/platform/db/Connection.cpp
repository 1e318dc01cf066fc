#include "platform/db/Connection.h"

#include "platform/db/ColumnType.h"
#include "platform/db/Sqlite.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

#include <atomic>

namespace fer::db {

namespace {

constexpr int kBusyTimeoutMs = 10000;
std::atomic<quint64> s_connections{0};

bool isIdentifier(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
    return re.match(s).hasMatch();
}

// "table" or "schema.table"
bool isQualifiedName(const QString& s) {
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() > 2) return false;
    for (const QString& p : parts)
        if (!isIdentifier(p)) return false;
    return true;
}

// Texts reach the databases without NUL characters: a server text cannot hold one and the
// text of a statement would end at one (a literal left open); both engines store the same.
QString withoutNul(const QString& s) {
    if (!s.contains(QChar(0))) return s;
    QString t = s;
    return t.remove(QChar(0));
}

QVariantList withoutNul(const QVariantList& bound) {
    QVariantList out = bound;
    for (QVariant& v : out)
        if (v.typeId() == QMetaType::QString && v.toString().contains(QChar(0))) v = withoutNul(v.toString());
    return out;
}

} // namespace

Connection::Connection(ConnectionParams p)
    : m_params(std::move(p)), m_name(QStringLiteral("ferlano-db-%1").arg(++s_connections)) {}

Connection::~Connection() { close(); }

std::unique_ptr<Connection> Connection::open(const ConnectionParams& params) {
    std::unique_ptr<Connection> c(new Connection(params));
    if (params.mode == ArchiveMode::Local) c->openLocal();
    else c->openServer();
    return c;
}

void Connection::openLocal() {
    const QString& file = m_params.sqliteFile;
    if (file.isEmpty()) raise(QStringLiteral("Archivio non indicato"), QString(), QString());
    const bool existed = QFileInfo::exists(file);
    if (!existed && !m_params.create)
        throw AppError(ErrFileNotFound, QStringLiteral("Archivio non trovato: ") + file, dbErrorSource());
    for (const auto& [schema, attached] : m_params.attach) {
        if (!isIdentifier(schema))
            raise(QStringLiteral("Nome di archivio collegato non valido"), schema, QString());
        if (!QFileInfo::exists(attached))
            throw AppError(ErrFileNotFound, QStringLiteral("Archivio non trovato: ") + attached, dbErrorSource());
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(file);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!m_db.open()) raise(m_db.lastError(), QString());

    // WAL lets the company connection read comune.db (attached) while the common
    // connection writes it; the mode stays with the file.
    if (!existed) execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    // ATTACH runs outside any transaction: right after opening.
    for (const auto& [schema, attached] : m_params.attach)
        execute(QStringLiteral("ATTACH DATABASE ? AS ") + schema, {attached});
}

void Connection::openServer() {
    static const QRegularExpression serviceName(QStringLiteral("^[A-Za-z0-9_.\\-]+\\z"));
    if (!m_params.service.isEmpty() && !serviceName.match(m_params.service).hasMatch())
        raise(QStringLiteral("Nome di servizio non valido"), m_params.service, QString());
    QStringList path;
    for (const QString& s : m_params.searchPath.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!isIdentifier(s.trimmed()))
            raise(QStringLiteral("Percorso di ricerca non valido"), m_params.searchPath, QString());
        path << s.trimmed();
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!m_params.host.isEmpty()) m_db.setHostName(m_params.host);
    if (m_params.port > 0) m_db.setPort(m_params.port);
    if (!m_params.database.isEmpty()) m_db.setDatabaseName(m_params.database);
    if (!m_params.user.isEmpty()) m_db.setUserName(m_params.user);
    if (!m_params.password.isEmpty()) m_db.setPassword(m_params.password);
    QStringList options{QStringLiteral("connect_timeout=15")};
    if (!m_params.service.isEmpty()) options << QStringLiteral("service=") + m_params.service;
    m_db.setConnectOptions(options.join(QLatin1Char(';')));
    // NUMERIC arrives as its text, never through a double.
    m_db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!m_db.open()) raise(m_db.lastError(), QString());

    // Backslashes in text literals are plain characters whatever the server's default: a
    // literal always ends at its closing apostrophe.
    execute(QStringLiteral("SET standard_conforming_strings = on"));
    if (!path.isEmpty()) execute(QStringLiteral("SET search_path = ") + path.join(QStringLiteral(", ")));
    applyTimeout();
}

bool Connection::isOpen() const { return m_db.isValid() && m_db.isOpen(); }

void Connection::close() {
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    m_inTransaction = false;
}

void Connection::raise(const QString& what, const QString& driverText, const QString& sql) const {
    QString text = what;
    if (!driverText.isEmpty()) text = text.isEmpty() ? driverText : text + QStringLiteral(": ") + driverText;
    throw AppError(ErrDatabase, text, dbErrorSource(), sql);
}

void Connection::raise(const QSqlError& error, const QString& sql) const {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = QStringLiteral("Errore del database");
    throw AppError(ErrDatabase, text, dbErrorSource(), sql);
}

sqlite3* Connection::localHandle(const QString& sql) const {
    sqlite3* h = isOpen() ? detail::sqliteHandle(m_db) : nullptr;
    if (!h) raise(QStringLiteral("Connessione chiusa"), QString(), sql);
    return h;
}

void Connection::run(QSqlQuery& query, const QString& sql, const QVariantList& bound) {
    if (!isOpen()) raise(QStringLiteral("Connessione chiusa"), QString(), sql);
    query.setForwardOnly(true);
    bool ok;
    if (bound.isEmpty()) {
        ok = query.exec(sql);
    } else {
        if (!query.prepare(sql)) raise(query.lastError(), sql);
        for (const QVariant& v : bound) query.addBindValue(detail::toBindable(v));
        ok = query.exec();
    }
    if (!ok) raise(query.lastError(), sql);
}

void Connection::execute(const QString& statement, const QVariantList& values) {
    const QString sql = withoutNul(statement);
    const QVariantList bound = withoutNul(values);
    if (mode() == ArchiveMode::Local) {
        m_rowsAffected = detail::sqliteRun(localHandle(sql), sql, bound, nullptr);
        return;
    }
    QSqlQuery q(m_db);
    run(q, sql, bound);
    m_rowsAffected = q.numRowsAffected();
}

Recordset Connection::openRecordset(const QString& statement, const QVariantList& values) {
    const QString sql = withoutNul(statement);
    const QVariantList bound = withoutNul(values);
    auto data = QSharedPointer<Recordset::Data>::create();
    if (mode() == ArchiveMode::Local) {
        detail::sqliteRun(localHandle(sql), sql, bound, data.get());
    } else {
        QSqlQuery q(m_db);
        run(q, sql, bound);
        if (q.isSelect()) { // else a statement without rows: an empty set without fields
            const QSqlRecord rec = q.record();
            const int n = rec.count();
            QVector<detail::ValueKind> kinds(n);
            data->fields.resize(n);
            for (int i = 0; i < n; ++i) {
                const QSqlField f = rec.field(i);
                const detail::ColumnType ct = detail::fromPgField(f.typeID(), f.length(), f.precision());
                data->fields[i] = FieldInfo{f.name(), ct.type, ct.size};
                kinds[i] = ct.kind;
            }
            while (q.next()) {
                for (int i = 0; i < n; ++i) detail::addVariant(*data, kinds[i], q.value(i));
                ++data->rows;
            }
            if (q.lastError().isValid()) raise(q.lastError(), sql);
        }
    }
    data->indexNames();
    Recordset rs;
    rs.m_data = data;
    rs.m_pos = data->rows > 0 ? 0 : -1;
    return rs;
}

void Connection::beginTrans() {
    if (m_inTransaction) raise(QStringLiteral("Transazione già aperta"), QString(), QStringLiteral("BEGIN"));
    if (!m_db.transaction()) raise(m_db.lastError(), QStringLiteral("BEGIN"));
    m_inTransaction = true;
}

void Connection::commitTrans() {
    if (!m_inTransaction) raise(QStringLiteral("Nessuna transazione aperta"), QString(), QStringLiteral("COMMIT"));
    m_inTransaction = false; // ended either way: a refused COMMIT rolls back
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        // SQLite keeps the transaction open when a deferred constraint refuses the COMMIT.
        if (sqlite3* h = detail::sqliteHandle(m_db); h && !sqlite3_get_autocommit(h)) m_db.rollback();
        raise(e, QStringLiteral("COMMIT"));
    }
}

void Connection::rollbackTrans() {
    if (!m_inTransaction)
        raise(QStringLiteral("Nessuna transazione aperta"), QString(), QStringLiteral("ROLLBACK"));
    m_inTransaction = false;
    if (!m_db.rollback()) raise(m_db.lastError(), QStringLiteral("ROLLBACK"));
}

bool Connection::acceptsTransactions() const {
    return isOpen() && m_db.driver()->hasFeature(QSqlDriver::Transactions);
}

bool Connection::probeTransactions() {
    if (m_inTransaction) return true;
    if (!isOpen() || !m_db.driver()->hasFeature(QSqlDriver::Transactions)) return false;
    if (!m_db.transaction()) return false;
    return m_db.rollback();
}

qint64 Connection::lastInsertId() {
    if (mode() == ArchiveMode::Local) {
        m_lastInsertId = sqlite3_last_insert_rowid(localHandle(QString()));
        return m_lastInsertId;
    }
    // lastval() fails when no serial was used yet on this connection: that reads as 0,
    // as in SQLite. Inside a transaction a savepoint keeps the failure from aborting it.
    const QString sql = QStringLiteral("SELECT lastval()");
    if (m_inTransaction) execute(QStringLiteral("SAVEPOINT fer_lastval"));
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    const bool ok = q.exec(sql) && q.next();
    const QSqlError error = q.lastError();
    m_lastInsertId = ok ? q.value(0).toLongLong() : 0;
    q.finish();
    if (m_inTransaction) {
        if (!ok) execute(QStringLiteral("ROLLBACK TO SAVEPOINT fer_lastval"));
        execute(QStringLiteral("RELEASE SAVEPOINT fer_lastval"));
    }
    if (!ok && error.nativeErrorCode() != QLatin1String("55000")) raise(error, sql);
    return m_lastInsertId;
}

bool Connection::tableExists(const QString& name) {
    const QString sql = mode() == ArchiveMode::Local
        ? QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND lower(name) = ?")
        : QStringLiteral("SELECT 1 FROM information_schema.tables "
                         "WHERE table_schema = current_schema() AND table_name = ?");
    return openRecordset(sql, {name.trimmed().toLower()}).recordCount() > 0;
}

bool Connection::columnInfo(const QString& table, const QString& column, int& type, int& size) {
    if (!isQualifiedName(table) || !isIdentifier(column)) return false;
    detail::ColumnType ct;
    bool found = false;
    if (mode() == ArchiveMode::Local) {
        const int dot = table.indexOf(QLatin1Char('.'));
        const QString sql = dot < 0
            ? QStringLiteral("PRAGMA table_info(%1)").arg(table)
            : QStringLiteral("PRAGMA %1.table_info(%2)").arg(table.left(dot), table.mid(dot + 1));
        Recordset rs = openRecordset(sql);
        for (; !rs.eof(); rs.moveNext()) {
            if (rs.value(QStringLiteral("name")).toString().compare(column, Qt::CaseInsensitive) != 0) continue;
            ct = detail::fromDeclaredType(rs.value(QStringLiteral("type")).toString());
            if (ct.kind == detail::ValueKind::Derived) ct = {adVarWChar, 0, detail::ValueKind::AsIs};
            found = true;
            break;
        }
    } else {
        Recordset rs = openRecordset(
            QStringLiteral("SELECT a.atttypid::int, a.atttypmod FROM pg_attribute a "
                           "WHERE a.attrelid = to_regclass(?) AND a.attname = ? "
                           "AND a.attnum > 0 AND NOT a.attisdropped"),
            {table.toLower(), column.toLower()});
        if (!rs.eof()) {
            ct = detail::fromPgType(rs.value(0).toInt(), rs.value(1).toInt());
            found = true;
        }
    }
    if (found) {
        type = ct.type;
        size = ct.size;
    }
    return found;
}

void Connection::applyTimeout() {
    if (mode() == ArchiveMode::Server && isOpen())
        execute(QStringLiteral("SET statement_timeout = %1").arg(qint64(m_commandTimeout) * 1000));
}

void Connection::setCommandTimeout(int seconds) {
    m_commandTimeout = qMax(0, seconds);
    applyTimeout();
}

} // namespace fer::db
