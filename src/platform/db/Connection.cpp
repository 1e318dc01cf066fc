#include "platform/db/Connection.h"

#include "platform/db/ColumnType.h"
#include "platform/db/ServerLink.h"
#include "platform/db/CommitNotKnown.h"
#include "platform/db/Pg.h"
#include "platform/db/PgOpen.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Waiting.h"
#include "platform/db/WriteCount.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <exception>

namespace fer::db {

namespace {

std::atomic<quint64> s_connections{0};
std::atomic<quint64> s_lossFailures{0};
std::atomic<quint64> s_writes{0};
std::atomic<quint64> s_exchanges{0};
std::atomic<int> s_linkTimeout{0};

// Every connection of the process with the thread that made it.
struct Registry {
    QMutex mutex;
    QList<QPair<const Connection*, QThread*>> connections;
};
Registry& registry() {
    static Registry r;
    return r;
}

// A sentence that continues another: its first letter in lower case.
QString continuing(QString sentence) {
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toLower();
    return sentence;
}

// A statement that only reads: safe to run again on a new session.
bool onlyReads(const QString& sql) {
    static const QRegularExpression read(QStringLiteral("^\\s*(SELECT|WITH|SHOW|VALUES)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression writes(QStringLiteral("\\b(INSERT|UPDATE|DELETE|INTO|FOR\\s+UPDATE|nextval|setval)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return read.match(sql).hasMatch() && !writes.match(sql).hasMatch();
}

// A statement that changes what the archive holds (not a read, nor a setting of the session
// or a statement of a transaction's own): outside a transaction a unit of its own.
bool writes(const QString& sql) {
    static const QRegularExpression session(
        QStringLiteral("^\\s*(SET|SHOW|RESET|BEGIN|START|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE|LOCK|PRAGMA|ATTACH|DETACH|"
                       "DISCARD|LISTEN|UNLISTEN|DEALLOCATE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return !onlyReads(sql) && !session.match(sql).hasMatch();
}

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

bool holdsNul(const QVariant& v) {
    return v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->contains(QChar(0));
}

QVariantList withoutNul(const QVariantList& bound) {
    if (std::none_of(bound.cbegin(), bound.cend(), holdsNul)) return bound; // shared, not copied
    QVariantList out = bound;
    for (QVariant& v : out)
        if (holdsNul(v)) v = withoutNul(v.toString());
    return out;
}

} // namespace

const QString& lostText() {
    static const QString text = QStringLiteral("La connessione al server si è interrotta: ");
    return text;
}

// The driver's text of a failure, on one line.
QString driverText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    return text.simplified();
}

QString detailLine(const QString& driver) {
    return driver.isEmpty() ? QString() : QStringLiteral("\nDettaglio: ") + driver;
}

// "host:porta", and the service it was reached through.
QString placeText(const LinkLoss& place) {
    QString at = place.host + QLatin1Char(':') + place.port;
    if (!place.service.isEmpty()) at += QStringLiteral(" (servizio ") + place.service + QLatin1Char(')');
    return at;
}

// A server's code of a link that ended: connection_exception, admin_shutdown,
// crash_shutdown, cannot_connect_now.
bool linkEndedCode(const QString& state) {
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

void countLinkLoss() { ++s_lossFailures; }

QString serverAddress(const ConnectionParams& p) {
    if (!p.service.isEmpty()) return QStringLiteral("servizio ") + p.service;
    const QString host = p.host.isEmpty() ? QStringLiteral("localhost") : p.host;
    return p.port > 0 ? host + QLatin1Char(':') + QString::number(p.port) : host;
}

// What a refusal of the server's access rules can mean, and what mends each cause. Refused at
// the door, the program cannot read pg_hba.conf nor learn the user's roles: with no line for
// the user, database and address it names the three causes. A line of method reject is the
// server's own word ("pg_hba.conf rejects connection").
QString HbaRefusalHint(const QString& user, HbaRefusal why) {
    if (why == HbaRefusal::Rejected)
        return QStringLiteral("La prima riga di pg_hba.conf che vale per quell'utente (o un ruolo di cui è membro), "
                              "quel database e quell'indirizzo rifiuta la connessione (metodo reject): "
                              "l'amministratore del server la tolga o la corregga, poi ricarichi il server.");
    return QStringLiteral("Il server accetta un utente solo con una riga di pg_hba.conf che nomini insieme l'utente "
                          "(o un ruolo di cui è membro, +ruolo), il database e l'indirizzo del computer, e nessuna "
                          "riga li nomina tutti e tre: che cosa manca si legge in pg_hba.conf, sul server.\n"
                          "Se manca l'utente, l'amministratore del server lo renda membro del ruolo della riga "
                          "(GRANT ruolo TO %1) o lo aggiunga alla riga.\n"
                          "Se manca il database e gli archivi stanno in un database di altro nome (per esempio "
                          "rinominato), si indichi quel database; se no, l'amministratore aggiunga il database "
                          "alla riga.\n"
                          "Se manca l'indirizzo, l'amministratore aggiunga alla riga la rete di questo computer "
                          "(per una connessione locale serve una riga local).\n"
                          "Dopo ogni modifica di pg_hba.conf l'amministratore ricarichi il server.")
        .arg(user);
}

namespace {
// A server whose access rules have no line for this user, database and computer: the server
// names the three ("no pg_hba.conf entry for host "10.0.0.7", user "mario", database
// "studio"", or "pg_hba.conf rejects connection for host ..."); a connection through the
// server's own socket comes from the host "[local]".
QString hbaRefusalText(const ConnectionParams& p, const QString& at, const QString& driver) {
    static const QRegularExpression named(
        QStringLiteral("host \"([^\"]*)\", user \"([^\"]*)\", database \"([^\"]*)\""));
    const QRegularExpressionMatch m = named.match(driver);
    const QString user = m.hasMatch() ? m.captured(2) : p.user;
    const QString database = m.hasMatch() ? m.captured(3) : p.database;
    const QString host = m.hasMatch() ? m.captured(1) : QString();
    QString from;
    if (host == QLatin1String("[local]"))
        from = QStringLiteral("da questo computer (connessione locale)");
    else if (!host.isEmpty())
        from = QStringLiteral("dal computer con indirizzo %1").arg(host);
    else
        from = QStringLiteral("da questo computer");
    QString text = QStringLiteral("Il server %1 non accetta l'utente «%2»").arg(at, user);
    if (!database.isEmpty()) text += QStringLiteral(" sul database «%1»").arg(database);
    const HbaRefusal why = driver.contains(QLatin1String("pg_hba.conf rejects")) ? HbaRefusal::Rejected
                                                                                 : HbaRefusal::NoLine;
    return text + QLatin1Char(' ') + from + QLatin1Char('.') + QLatin1Char('\n') + HbaRefusalHint(user, why);
}
} // namespace

namespace {
// A service's host and port are those of its section in the service file: where to put them
// right when the server no longer stands there.
QString serviceFileLine(const ConnectionParams& p) {
    if (p.service.isEmpty() || p.serviceFile.isEmpty()) return QString();
    return QStringLiteral(
               "\nL'indirizzo e la porta sono quelli del servizio «%1» nel file %2: se il server è stato "
               "spostato, si correggano lì, oppure si indichi il nuovo indirizzo nel campo «Server» della "
               "configurazione.")
        .arg(p.service, p.serviceFile);
}
} // namespace

namespace {
// libpq's messages, and the system's words for an error number within them, are read here by
// their English wording (which refusal a connection met, whether a link was lost) and shown
// as they stand on a "Dettaglio:" line: the process takes them untranslated whatever the
// desktop's language (LANG, LANGUAGE: libpq ships translations). Run as the application
// starts, once Qt has taken the desktop's locale and before any connection or thread.
void untranslatedLibraryMessages() {
    std::setlocale(LC_MESSAGES, "C");
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(untranslatedLibraryMessages)

OpenRefusal openRefusal(const QString& driver) {
    const QString d = driver.toLower();
    const auto any = [&d](std::initializer_list<const char*> pieces) {
        for (const char* piece : pieces)
            if (d.contains(QLatin1String(piece))) return true;
        return false;
    };
    // The server's own word during the link's start-up: it answered.
    if (any({"fatal:", "error:"}))
        return any({"starting up", "shutting down", "recovery mode", "not yet accepting connections",
                    "not accepting connections", "too many clients", "too many connections",
                    "connection slots are reserved"})
                   ? OpenRefusal::NotNow
                   : OpenRefusal::Settings;
    // libpq's: nothing at the address (the system's word on the attempt to reach it), nothing in
    // time (libpq's own time-out), or a link that ended before the server said anything.
    static const QRegularExpression unreached(QStringLiteral(
        "(failed|could not connect to server): (connection refused|no such file or directory|connection timed "
        "out|network is unreachable|no route to host|host is down|connection reset by peer)"));
    return d.contains(unreached) ||
                   any({"timeout expired", "server closed the connection unexpectedly",
                        "could not receive data from server", "could not send ssl negotiation packet",
                        "could not send gssapi negotiation packet", "could not send startup packet",
                        "temporary failure in name resolution"})
               ? OpenRefusal::NoAnswer
               : OpenRefusal::Settings;
}

OpenFailed::OpenFailed(OpenRefusal why, const QString& description)
    : AppError(ErrDatabase, description, dbErrorSource()), m_why(why) {}

QString openFailureText(const ConnectionParams& p, const QString& driver) {
    const QString d = driver.toLower();
    QString at = serverAddress(p);
    // A service is named with the host and port the driver tried, when it says them.
    static const QRegularExpression tried(
        QStringLiteral("connection to server at \"([^\"]+)\"(?: \\([^)]*\\))?, port (\\d+) failed"));
    if (const QRegularExpressionMatch m = tried.match(driver); !p.service.isEmpty() && m.hasMatch())
        at = m.captured(1) + QLatin1Char(':') + m.captured(2) + QStringLiteral(" (servizio ") + p.service + QLatin1Char(')');
    const QString user = QStringLiteral("«") + p.user + QStringLiteral("»");
    QString what;
    const OpenRefusal why = openRefusal(driver);
    if (why == OpenRefusal::NoAnswer)
        what = QStringLiteral("Il server non risponde all'indirizzo %1.").arg(at) + serviceFileLine(p);
    else if (why == OpenRefusal::NotNow)
        what = QStringLiteral("Il server %1 non accetta connessioni in questo momento.").arg(at);
    else if (d.contains(QLatin1String("password authentication failed")))
        what = QStringLiteral("La password dell'utente %1 non è valida sul server %2.").arg(user, at);
    else if (d.contains(QLatin1String("no password supplied")))
        what = QStringLiteral("Il server %1 chiede la password dell'utente %2.").arg(at, user);
    else if (d.contains(QLatin1String("role \"")) && d.contains(QLatin1String("does not exist")))
        what = QStringLiteral("L'utente %1 non esiste sul server %2.").arg(user, at);
    else if (d.contains(QLatin1String("database \"")) && d.contains(QLatin1String("does not exist"))) {
        // The server names it: the database of a service is not among the parameters.
        static const QRegularExpression named(QStringLiteral("database \"([^\"]*)\" does not exist"));
        const QRegularExpressionMatch m = named.match(driver);
        what = QStringLiteral("Il database «%1» non esiste sul server %2.").arg(m.hasMatch() ? m.captured(1) : p.database, at);
    }
    else if (d.contains(QLatin1String("definition of service")))
        what = QStringLiteral("Il servizio «%1» non è definito nel file dei servizi di PostgreSQL.").arg(p.service);
    else if (d.contains(QLatin1String("pg_hba.conf")))
        what = hbaRefusalText(p, at, driver);
    else if (d.contains(QLatin1String("could not translate host name"))) {
        // The name of a service's host is the driver's to say.
        static const QRegularExpression named(QStringLiteral("could not translate host name \"([^\"]*)\""));
        const QRegularExpressionMatch m = named.match(driver);
        what = QStringLiteral("Il nome del server «%1» è sconosciuto.")
                   .arg(m.hasMatch() ? m.captured(1) : p.host) +
               serviceFileLine(p);
    }
    else
        what = QStringLiteral("Il server %1 ha rifiutato la connessione.").arg(at);
    return what + detailLine(driver.simplified());
}

quint64 Connection::lossFailures() {
    return s_lossFailures;
}
quint64 Connection::serverExchanges() {
    return s_exchanges;
}
quint64 writesSoFar() {
    return s_writes;
}

Connection::Connection(ConnectionParams p)
    : m_params(std::move(p)), m_name(QStringLiteral("ferlano-db-%1").arg(++s_connections)),
      m_waiting(std::make_unique<detail::Waiting>()) {
    Registry& r = registry();
    const QMutexLocker lock(&r.mutex);
    r.connections.append({this, QThread::currentThread()});
}

detail::Waiting::Run Connection::waitRun() {
    // A file's wait is the engine's busy wait, bounded here; a server bounds its own, and
    // this side a little later, for a server that does not answer at all.
    const bool local = mode() == ArchiveMode::Local;
    const int limit = local || m_commandTimeout <= 0 ? m_commandTimeout : m_commandTimeout + kServerLimitMarginSeconds;
    return detail::Waiting::Run(*m_waiting, m_awaited, limit, local);
}

Connection::~Connection() {
    close();
    Registry& r = registry();
    const QMutexLocker lock(&r.mutex);
    r.connections.removeIf([this](const auto& c) { return c.first == this; });
}

QStringList Connection::transactionsOpenHere() {
    QStringList out;
    Registry& r = registry();
    const QMutexLocker lock(&r.mutex);
    for (const auto& [c, thread] : r.connections) {
        if (thread != QThread::currentThread() || c->m_anotherStation || !c->inTransaction()) continue;
        const ConnectionParams& p = c->params();
        out << (p.mode == ArchiveMode::Local ? QFileInfo(p.sqliteFile).fileName()
                                             : serverAddress(p) + QLatin1Char(' ') + p.database +
                                                   QStringLiteral(" (") + p.searchPath + QLatin1Char(')'));
    }
    return out;
}

namespace {
// What waits, in each thread, for that thread's transactions to end.
thread_local QList<std::function<void()>> t_afterTransactions;

// Runs what waited once no transaction of this thread is open; what it runs may wait again.
// While a failure travels (a refused COMMIT), it runs from the thread's events, after the
// failure has been handled.
void transactionsMayHaveEnded() {
    if (t_afterTransactions.isEmpty() || !Connection::transactionsOpenHere().isEmpty()) return;
    if (std::uncaught_exceptions() > 0) {
        QTimer::singleShot(0, [] { transactionsMayHaveEnded(); });
        return;
    }
    const QList<std::function<void()>> ready = std::exchange(t_afterTransactions, {});
    for (const std::function<void()>& f : ready) f();
}
} // namespace

void Connection::whenNoTransactionHere(std::function<void()> then) {
    if (!then) return;
    t_afterTransactions.append(std::move(then));
    transactionsMayHaveEnded();
}

QString Connection::clockSql() const {
    return mode() == ArchiveMode::Server ? QStringLiteral("(CURRENT_TIMESTAMP AT TIME ZONE 'UTC')")
                                         : QStringLiteral("CURRENT_TIMESTAMP");
}

std::unique_ptr<Connection> Connection::open(const ConnectionParams& params) {
    std::unique_ptr<Connection> c(new Connection(params));
    if (params.mode == ArchiveMode::Local) c->openLocal();
    else c->openServerFirst();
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
    if (!m_db.open()) raise(m_db.lastError(), QString());
    if (sqlite3* h = detail::sqliteHandle(m_db)) {
        m_kept = std::make_unique<detail::SqliteStatements>(h);
        // Another connection's lock is waited for as LockWait.h says, up to the time-out.
        detail::sqliteWaitWith(h, m_waiting.get());
    }

    // WAL lets the company connection read comune.db (attached) while the common
    // connection writes it; the mode stays with the file.
    if (!existed) execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    // ATTACH runs outside any transaction: right after opening.
    for (const auto& [schema, attached] : m_params.attach)
        execute(QStringLiteral("ATTACH DATABASE ? AS ") + schema, {attached});
}

void Connection::openServer(const QString& awaited) {
    static const QRegularExpression serviceName(QStringLiteral("^[A-Za-z0-9_.\\-]+\\z"));
    if (!m_params.service.isEmpty() && !serviceName.match(m_params.service).hasMatch())
        raise(QStringLiteral("Nome di servizio non valido"), m_params.service, QString());
    QStringList path;
    for (const QString& s : m_params.searchPath.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!isIdentifier(s.trimmed()))
            raise(QStringLiteral("Percorso di ricerca non valido"), m_params.searchPath, QString());
        path << s.trimmed();
    }

    // The session's settings go with the link's start-up, so that no statement of the
    // program's follows the opening. Backslashes in text literals are plain characters
    // whatever the server's default: a literal always ends at its closing apostrophe. The
    // server's notices (in its own language) are no news for the user. While a statement runs
    // the server looks at its client now and then (PostgreSQL 14 and later): a link cut while
    // the session waits (for another session's lock) ends the session within the link's
    // bound, as for a link cut while the server sends.
    QByteArray settings = " -c standard_conforming_strings=on -c client_min_messages=warning -c statement_timeout=" +
                          QByteArray::number(qint64(m_commandTimeout) * 1000);
    if (!path.isEmpty()) settings += " -c search_path=" + path.join(QLatin1Char(',')).toUtf8();
    const QByteArray checkLink =
        " -c client_connection_check_interval=" + QByteArray::number(qint64(qMax(1, linkBound() / 6)) * 1000);
    // The driver's own settings, as it would send them after the opening: one exchange less.
    settings += " -c DateStyle=ISO -c bytea_output=escape";

    detail::PgDriverOpening opening{m_params.database, m_params.user, m_params.password, m_params.host,
                                    m_params.port > 0 ? m_params.port : -1, QString()};
    const auto options = [this](const QByteArray& session) {
        QStringList texts;
        for (auto [keyword, value] : linkOptions()) {
            if (keyword == "options") value += session;
            // The driver reads them as a libpq connection text: a value with blanks is quoted.
            const QString v = QString::fromUtf8(value);
            texts << QString::fromUtf8(keyword) + QLatin1Char('=') +
                         (v.contains(QLatin1Char(' ')) ? QLatin1Char('\'') + v + QLatin1Char('\'') : v);
        }
        return texts.join(QLatin1Char(';'));
    };

    // Waited for as a statement is (shown, painting, given up by the user, bounded), named as
    // what it is, not as the statement's object; the server is not asked why.
    m_waiting->awaiting(awaited);
    m_waiting->setProbing(false);
    // A first opening changes nothing in the archives, whatever becomes of it.
    m_waiting->setChangesNothing(m_serverHost.isEmpty());
    const auto named = qScopeGuard([this] {
        m_waiting->awaiting(QString());
        m_waiting->setProbing(true);
        m_waiting->setChangesNothing(false);
    });
    QSqlError refused;
    opening.options = options(settings + (m_checksLink ? checkLink : QByteArray()));
    detail::PgOpening outcome = detail::pgOpenApart(opening, m_name, *m_waiting, m_db, refused);
    // A server before PostgreSQL 14 knows no look at its client: opened without it.
    if (outcome == detail::PgOpening::Refused && m_checksLink &&
        driverText(refused).contains(QLatin1String("client_connection_check_interval"))) {
        m_checksLink = false;
        opening.options = options(settings);
        outcome = detail::pgOpenApart(opening, m_name, *m_waiting, m_db, refused);
    }
    switch (outcome) {
    case detail::PgOpening::Open:
        break;
    case detail::PgOpening::Refused:
        raiseOpenFailure(driverText(refused));
    case detail::PgOpening::Ended:
        // The waits of the road had ended: this one too, unseen.
        if (m_waiting->roadEnded()) m_waiting->raiseEnded(QString());
        const WaitEnd how = m_waiting->givenUp() ? WaitEnd::GivenUp : WaitEnd::TooLong;
        const QString why = how == WaitEnd::GivenUp ? QStringLiteral("la connessione è stata annullata.")
                                                    : QStringLiteral("non ha risposto in tempo.");
        // Opened before: a reopening, whose failure is the loss of the link (reopen).
        if (!m_serverHost.isEmpty())
            throw AppError(ErrDatabase,
                           QStringLiteral("il server non risponde all'indirizzo ") + placeText(serverPlace()) +
                               QLatin1Char('.'),
                           dbErrorSource());
        throw WaitEnded(how,
                        QStringLiteral("Il server non risponde all'indirizzo %1: ").arg(serverAddress(m_params)) + why,
                        QString());
    }
    // NUMERIC arrives as its text, never through a double.
    m_db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (pg_conn* h = detail::pgHandle(m_db)) {
        m_serverHost = QString::fromLocal8Bit(PQhost(h));
        m_serverPort = QString::fromLocal8Bit(PQport(h));
    }
    // What a wait of the session waits for is asked of the server on a session of its own.
    m_waiting->setCauseProbe(
        [this]() -> std::function<detail::WaitCause()> {
            pg_conn* h = isOpen() && !m_lost ? detail::pgHandle(m_db) : nullptr;
            const int pid = h ? PQbackendPID(h) : 0;
            if (pid <= 0) return [] { return detail::WaitCause::NoAnswer; };
            return detail::pgLookAtWait(serverLink(), pid, kCauseLookMs);
        },
        serverSilentText(placeText(serverPlace())));
}

void Connection::raiseOpenFailure(const QString& driver) const {
    QString why = openFailureText(m_params, driver);
    // Opened before (a reopening): the address is the place where the server stood.
    if (!m_serverHost.isEmpty()) why.replace(serverAddress(m_params), placeText(serverPlace()));
    throw OpenFailed(openRefusal(driver), why);
}

void Connection::openServerFirst() {
    const auto waits = waitRun();
    openServer(QStringLiteral("Connessione al server degli archivi (%1) in corso: il server non ha ancora "
                              "risposto.")
                   .arg(serverAddress(m_params)));
}

QList<QPair<QByteArray, QByteArray>> Connection::serverLink() const {
    QList<QPair<QByteArray, QByteArray>> link;
    if (!m_params.host.isEmpty()) link.append({"host", m_params.host.toUtf8()});
    if (m_params.port > 0) link.append({"port", QByteArray::number(m_params.port)});
    if (!m_params.database.isEmpty()) link.append({"dbname", m_params.database.toUtf8()});
    if (!m_params.user.isEmpty()) link.append({"user", m_params.user.toUtf8()});
    if (!m_params.password.isEmpty()) link.append({"password", m_params.password.toUtf8()});
    link.append(linkOptions());
    return link;
}

void Connection::setLinkTimeout(int seconds) { s_linkTimeout = qMax(0, seconds); }

int Connection::linkBound() { return s_linkTimeout > 0 ? int(s_linkTimeout) : kLinkTimeoutSeconds; }

QList<QPair<QByteArray, QByteArray>> Connection::linkOptions() const {
    // A link that carries nothing is probed after half the bound, then every sixth of it,
    // three times; one whose data goes unacknowledged ends at the bound. The server's end of
    // the link is told the same, so that a station cut off does not hold its transaction
    // (and the locks other stations wait for) for the system's keepalive, hours.
    const int bound = linkBound();
    const QByteArray idle = QByteArray::number(qMax(1, bound / 2)), every = QByteArray::number(qMax(1, bound / 6)),
                     ms = QByteArray::number(qint64(bound) * 1000);
    QList<QPair<QByteArray, QByteArray>> options{
        {"connect_timeout", "15"},
        {"keepalives", "1"},
        {"keepalives_idle", idle},
        {"keepalives_interval", every},
        {"keepalives_count", "3"},
        {"tcp_user_timeout", ms},
        {"options", "-c tcp_keepalives_idle=" + idle + " -c tcp_keepalives_interval=" + every +
                        " -c tcp_keepalives_count=3 -c tcp_user_timeout=" + ms},
    };
    if (!m_params.service.isEmpty()) options.append({"service", m_params.service.toUtf8()});
    return options;
}

// A lost connection stays open for the program: its next statement opens the link again.
bool Connection::isOpen() const { return m_lost || (m_db.isValid() && m_db.isOpen()); }

LinkLoss Connection::serverPlace() const {
    LinkLoss place;
    place.service = m_params.service;
    place.host = m_serverHost;
    place.port = m_serverPort;
    if (place.host.isEmpty())
        place.host = m_params.host.isEmpty() ? QStringLiteral("localhost") : m_params.host;
    if (place.port.isEmpty()) place.port = QString::number(m_params.port > 0 ? m_params.port : 5432);
    return place;
}

void Connection::dropDriver() {
    m_kept.reset(); // finalized before the file closes
    m_columnTypes.clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

void Connection::close() {
    dropDriver();
    m_inTransaction = false;
    m_transactionLost = false;
    m_givenUpUnit.clear();
    m_lost = false;
}

bool Connection::linkBroken(pg_conn* handle, const QSqlError& error) {
    if (mode() != ArchiveMode::Server) return false;
    const QString state = error.nativeErrorCode();
    if (linkEndedCode(state)) return true;
    if (!state.isEmpty()) return false;
    // The driver closed itself after the failure: it found the link gone.
    if (!handle || PQstatus(handle) == CONNECTION_BAD || !m_db.isValid() || !m_db.isOpen()) return true;
    // A failure the server did not classify: a probe tells whether the link still works
    // (inside a failed transaction the probe fails with the server's own code); it waits as
    // any statement does.
    ++s_exchanges;
    int n = 0;
    QSqlError probe;
    if (detail::pgRun(handle, QStringLiteral("SELECT 1"), {}, nullptr, n, probe, m_waiting.get())) return false;
    return probe.nativeErrorCode().isEmpty() || linkEndedCode(probe.nativeErrorCode());
}

void Connection::noticeEndedLink() {
    if (mode() != ArchiveMode::Server || m_lost || m_inTransaction || !isOpen()) return;
    // A session that the server ended while the link was idle (a restart, a stop) has left
    // its last words and the link's end in the socket: read now, the link is reopened before
    // anything is sent, instead of a write going out on a link already gone.
    pg_conn* handle = detail::pgHandle(m_db);
    if (handle && (!PQconsumeInput(handle) || PQstatus(handle) == CONNECTION_BAD)) loseLink();
}

void Connection::loseLink() {
    m_lost = true;
    if (m_inTransaction) m_transactionLost = true;
    m_inTransaction = false;
}

void Connection::reopen() {
    if (!m_lost) return;
    dropDriver();
    // The settings and the hook run statements on the new link: not lost meanwhile, and a
    // link that breaks again while reopening fails the reopening instead of starting another.
    const bool nested = m_reopening;
    m_lost = false;
    try {
        if (nested) throw AppError(ErrDatabase, QStringLiteral("Il server ha chiuso di nuovo la connessione."));
        m_reopening = true;
        openServer(QStringLiteral("La connessione al server degli archivi si è interrotta: è in corso la "
                                  "riapertura."));
        if (m_onReopen) m_onReopen(*this);
        m_reopening = false;
    } catch (const WaitEnded&) {
        // The waits of its road had ended: the reopening ends as they did.
        m_reopening = nested;
        m_lost = true;
        dropDriver();
        throw;
    } catch (const AppError& e) {
        m_reopening = nested;
        m_lost = true;
        dropDriver();
        ++s_lossFailures;
        const QString why = e.description().startsWith(lostText())
                                ? e.description()
                                : lostText() + continuing(e.description());
        throw ConnectionLost(why, e.sql(), serverPlace());
    } catch (...) {
        m_reopening = nested;
        throw;
    }
}

bool Connection::wentSilent(const QSqlError& error, const QElapsedTimer& sent) const {
    return error.nativeErrorCode().isEmpty() && sent.elapsed() >= qint64(linkBound()) * 1000;
}

void Connection::raise(const QString& what, const QString& driverText, const QString& sql) const {
    QString text = what;
    if (!driverText.isEmpty()) text = text.isEmpty() ? driverText : text + QStringLiteral(": ") + driverText;
    throw AppError(ErrDatabase, text, dbErrorSource(), sql);
}

void Connection::raise(const QSqlError& error, const QString& sql) const {
    // A wait that the engine ended: SQLite busy (the primary code of an extended one);
    // PostgreSQL query_canceled (the statement limit) or lock_not_available.
    const QString code = error.nativeErrorCode();
    const bool waitEnded = mode() == ArchiveMode::Server
                               ? code == QLatin1String("57014") || code == QLatin1String("55P03")
                               : (code.toInt() & 0xff) == 5; // SQLITE_BUSY
    if (waitEnded) {
        if (m_inTransaction || !onlyReads(sql)) m_waiting->raiseEnded(sql);
        m_waiting->raiseReadEnded(sql);
    }
    QString text = driverText(error);
    if (mode() == ArchiveMode::Local) {
        sqlite3* h = isOpen() ? detail::sqliteHandle(m_db) : nullptr;
        text = detail::sqliteFailureText(code.toInt(), text, h ? sqlite3_system_errno(h) : 0);
    }
    if (text.isEmpty()) text = QStringLiteral("Errore del database");
    throw AppError(ErrDatabase, text, dbErrorSource(), sql);
}

sqlite3* Connection::localHandle(const QString& sql) const {
    sqlite3* h = isOpen() ? detail::sqliteHandle(m_db) : nullptr;
    if (!h) raise(QStringLiteral("Connessione chiusa"), QString(), sql);
    return h;
}

int Connection::runLocal(const QString& sql, const QVariantList& bound, Recordset::Data* rows) {
    try {
        const int changed =
            detail::sqliteRun(localHandle(sql), sql, bound, rows, m_kept.get(), m_waiting.get());
        // Rows changed outside a transaction: a unit stored, of the gesture's, and past any the
        // disk failed before.
        if (changed > 0 && !m_inTransaction) {
            m_unknownUnit = -1;
            unitStored();
        }
        return changed;
    } catch (const CommitNotKnown&) {
        m_unknownUnit = kFileUnit; // a write outside a transaction that the disk failed
        throw;
    }
}

int Connection::runServer(const QString& sql, bool rerunnable,
                          const std::function<bool(pg_conn*, int&, QSqlError&)>& run) {
    const auto waits = waitRun();
    for (int attempt = 0;; ++attempt) {
        if (m_transactionLost) raiseTransactionLost(sql);
        if (!m_givenUpUnit.isEmpty()) raiseGivenUpUnit(sql);
        // Outside a transaction a statement that writes is a unit of its own, committed as it
        // ends: none begins once the road's waits have ended.
        const bool commits = !m_inTransaction && writes(sql);
        if (commits) refuseAfterRoadEnd(sql);
        if (commits) noticeEndedLink();
        reopen();
        pg_conn* handle = isOpen() ? detail::pgHandle(m_db) : nullptr;
        if (!handle) raise(QStringLiteral("Connessione chiusa"), QString(), sql);
        int affected = 0;
        QSqlError error;
        ++s_exchanges;
        QElapsedTimer sent;
        sent.start();
        const bool ok = run(handle, affected, error);
        if (m_waiting->stopping()) {
            settleStopped(handle, ok, error, false, commits, commits, sql);
            if (commits) unitStored();
            return affected; // done all the same
        }
        if (ok) {
            if (commits) unitStored();
            return affected;
        }
        if (!linkBroken(handle, error)) raise(error, sql);
        const bool inTransaction = m_inTransaction;
        const bool silent = wentSilent(error, sent);
        loseLink();
        if (commits) {
            // A write that gives the same rows however often it runs runs again on the new
            // session: its outcome is then that of the second run.
            if (rerunnable && attempt == 0 && !silent) continue;
            // A write outside a unit went with the link after it was sent: whether the server
            // carried it out cannot be asked (its unit's id was never known), unless the server
            // said that it ended the session (its own code), which undid what was under way.
            raiseLoss(error, sql, true, silent, !linkEndedCode(error.nativeErrorCode()));
        }
        // A read that never reached a transaction runs again on the new session.
        if (rerunnable && !inTransaction && attempt == 0 && !silent) continue;
        raiseLoss(error, sql, m_transactionLost, silent);
    }
}

QString Connection::busyText() {
    return QStringLiteral(
        "È in corso il salvataggio di un'altra finestra: l'operazione non è stata eseguita, "
        "ripeterla al suo termine.");
}

QString Connection::waitEndedText() {
    return QStringLiteral(
        "L'archivio è impegnato da un'altra postazione e non ha risposto in tempo: l'operazione non "
        "è stata eseguita, riprovare tra qualche istante.");
}

void Connection::refuseWhileYielding(const QString& sql) const {
    if (m_yielding > 0) throw Busy(busyText(), sql);
}

void Connection::execute(const QString& statement, const QVariantList& values) {
    execute(statement, values, false);
}

void Connection::executeRepeatable(const QString& statement, const QVariantList& values) {
    execute(statement, values, true);
}

void Connection::execute(const QString& statement, const QVariantList& values, bool repeatable) {
    refuseWhileYielding(statement);
    ++s_writes;
    const QString sql = withoutNul(statement);
    const QVariantList bound = withoutNul(values);
    if (mode() == ArchiveMode::Local) {
        // Outside a transaction a write is a unit of its own: none begins once the road's
        // waits have ended (the statement is read only then, not at every run).
        if (!m_inTransaction && Road::ended() && writes(sql)) refuseAfterRoadEnd(sql);
        const auto waits = waitRun();
        m_rowsAffected = runLocal(sql, bound, nullptr);
        return;
    }
    m_rowsAffected = runServer(sql, repeatable, [&](pg_conn* h, int& n, QSqlError& e) {
        return detail::pgRun(h, sql, bound, nullptr, n, e, m_waiting.get());
    });
}

namespace {

// The head of an insert of rows; raises through `refuse` for a name it refuses or values
// that do not fill whole rows.
QString insertHead(const QString& table, const QStringList& columns, qsizetype values,
                   const std::function<void(const QString& what, const QString& head)>& refuse) {
    const QString head = QStringLiteral("INSERT INTO %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
    bool names = isQualifiedName(table) && !columns.isEmpty();
    for (const QString& c : columns)
        names = names && isIdentifier(c);
    if (!names) refuse(QStringLiteral("Nome di tabella o di colonna non valido"), head);
    if (values % columns.size() != 0)
        refuse(QStringLiteral("Numero di valori errato: %1 per %2 colonne").arg(values).arg(columns.size()),
               head);
    return head;
}

} // namespace

void Connection::insertRows(const QString& table, const QStringList& columns, const QVariantList& values) {
    ++s_writes;
    const QString head =
        insertHead(table, columns, values.size(), [this](const QString& what, const QString& h) {
            refuseWhileYielding(h);
            raise(what, QString(), h);
        });
    refuseWhileYielding(head);
    m_rowsAffected = 0;
    if (values.isEmpty()) return;
    if (mode() == ArchiveMode::Server) {
        const QVariantList bound = withoutNul(values);
        m_rowsAffected = runServer(head, false, [&](pg_conn* h, int& n, QSqlError& e) {
            ++s_exchanges; // the COPY's start, then its rows
            return detail::pgCopy(h, table, columns, bound, n, e, m_waiting.get());
        });
        return;
    }
    if (!m_inTransaction) refuseAfterRoadEnd(head);
    int written = 0;
    const auto waits = waitRun();
    for (const Statement& st : insertStatements(table, columns, values))
        written += runLocal(st.sql, st.bound, nullptr);
    m_rowsAffected = written;
}

QList<Statement> Connection::insertStatements(const QString& table, const QStringList& columns,
                                              const QVariantList& values) const {
    const QString head =
        insertHead(table, columns, values.size(),
                   [this](const QString& what, const QString& h) { raise(what, QString(), h); });
    if (values.isEmpty()) return {};
    const QVariantList bound = withoutNul(values);
    if (mode() == ArchiveMode::Server) {
        // The rows as one bound array per column, of the column's type, read back into rows
        // by unnest: each value reaches its column as a bound value would. (The statement
        // goes with others, where a COPY cannot.) The types are the catalogue's, read once.
        const QStringList types = const_cast<Connection*>(this)->columnTypes(table, columns);
        QStringList arrays;
        for (const QString& type : types)
            arrays << QStringLiteral("?::") + (type.isEmpty() ? QStringLiteral("text") : type) +
                          QStringLiteral("[]");
        return {{head + QStringLiteral(" SELECT * FROM unnest(") + arrays.join(QStringLiteral(", ")) +
                     QLatin1Char(')'),
                 detail::pgColumnArrays(columns.size(), bound)}};
    }
    // Statements of up to 900 values, well within the engine's limit on bound values. The
    // batches of the same size have the same text: the statement prepared for one runs again
    // for the others (and for later inserts of as many rows).
    const int perRow = int(columns.size());
    const QString one =
        QLatin1Char('(') + QStringList(perRow, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    const int rows = int(bound.size()) / perRow, batch = qMax(1, 900 / perRow);
    const auto text = [&](int n) {
        QString sql = head + QStringLiteral(" VALUES ") + one;
        sql.reserve(sql.size() + qsizetype(n - 1) * (one.size() + 1));
        for (int i = 1; i < n; ++i)
            sql += QLatin1Char(',') + one;
        return sql;
    };
    const QString whole = rows >= batch ? text(batch) : QString();
    QList<Statement> out;
    for (int from = 0; from < rows; from += batch) {
        const int n = qMin(rows - from, batch);
        out.push_back(
            {n == batch ? whole : text(n), bound.mid(qsizetype(from) * perRow, qsizetype(n) * perRow)});
    }
    return out;
}

QStringList Connection::columnTypes(const QString& table, const QStringList& columns) {
    const QString key = table.toLower();
    auto it = m_columnTypes.constFind(key);
    if (it == m_columnTypes.cend()) {
        QHash<QString, QString> types;
        for (Recordset rs =
                 openRecordset(QStringLiteral("SELECT a.attname::text, format_type(a.atttypid, NULL) "
                                              "FROM pg_attribute a WHERE a.attrelid = to_regclass(?) "
                                              "AND a.attnum > 0 AND NOT a.attisdropped"),
                               {key});
             !rs.eof(); rs.moveNext())
            types.insert(rs.value(0).toString(), rs.value(1).toString());
        it = m_columnTypes.insert(key, types);
    }
    QStringList out;
    for (const QString& c : columns)
        out << it->value(c.toLower());
    return out;
}

Recordset Connection::recordset(QSharedPointer<Recordset::Data> data) {
    data->indexNames();
    Recordset rs;
    rs.m_pos = data->rows > 0 ? 0 : -1;
    rs.m_data = std::move(data);
    return rs;
}

Recordset Connection::openRecordset(const QString& statement, const QVariantList& values) {
    const QString sql = withoutNul(statement);
    const QVariantList bound = withoutNul(values);
    auto data = QSharedPointer<Recordset::Data>::create();
    if (mode() == ArchiveMode::Local) {
        const auto waits = waitRun();
        runLocal(sql, bound, data.get());
    } else {
        runServer(sql, onlyReads(sql), [&](pg_conn* h, int& n, QSqlError& e) {
            *data = Recordset::Data{};
            return detail::pgRun(h, sql, bound, data.get(), n, e, m_waiting.get());
        });
    }
    return recordset(data);
}

std::vector<Recordset> Connection::openRecordsets(const QList<Statement>& reads) {
    std::vector<Recordset> out;
    if (mode() == ArchiveMode::Server && reads.size() > 1) {
        runTogether(reads, false, false, &out);
        return out;
    }
    for (const Statement& st : reads) {
        const Awaiting awaiting(*this, st.awaited);
        out.push_back(openRecordset(st.sql, st.bound));
    }
    return out;
}

void Connection::executeAll(const QList<Statement>& writes) {
    if (mode() == ArchiveMode::Server && writes.size() > 1) {
        runTogether(writes, false, false, nullptr);
        return;
    }
    for (const Statement& st : writes) {
        const Awaiting awaiting(*this, st.awaited);
        execute(st.sql, st.bound);
    }
}

std::vector<Recordset> Connection::beginTrans(const QList<Statement>& reads) {
    if (mode() == ArchiveMode::Local || m_inTransaction) {
        beginTrans();
        try {
            return openRecordsets(reads);
        } catch (...) {
            try {
                rollbackTrans();
            } catch (const AppError&) {
            }
            throw;
        }
    }
    std::vector<Recordset> out;
    runTogether(reads, true, false, &out);
    return out;
}

void Connection::commitTrans(const QList<Statement>& writes) {
    const auto ended = qScopeGuard([] { transactionsMayHaveEnded(); });
    if (mode() == ArchiveMode::Local || !m_inTransaction || writes.isEmpty()) {
        try {
            executeAll(writes);
        } catch (...) {
            if (m_inTransaction) {
                try {
                    rollbackTrans();
                } catch (const AppError&) {
                }
            }
            throw;
        }
        commitTrans();
        return;
    }
    runTogether(writes, false, true, nullptr);
}

void Connection::runTogether(const QList<Statement>& statements, bool begin, bool commit,
                             std::vector<Recordset>* rows) {
    const QString beginSql = QStringLiteral("BEGIN"), commitSql = QStringLiteral("COMMIT");
    const bool writes = !rows;
    if (begin) {
        refuseWhileYielding(beginSql);
        refuseAfterRoadEnd(beginSql);
        m_transactionLost = false; // a unit lost with the link and never ended: abandoned
        m_givenUpUnit.clear();
        m_unknownUnit = -1;
    }
    if (writes && !statements.isEmpty()) refuseWhileYielding(statements.front().sql);
    // Writes outside a transaction are a unit of their own, committed by the exchange's end.
    const bool autocommits = writes && !begin && !commit && !m_inTransaction && !statements.isEmpty();
    if (autocommits) refuseAfterRoadEnd(statements.front().sql);
    const auto waits = waitRun();
    std::vector<detail::PgStatement> all;
    // With the BEGIN, the unit's id: the outcome of a COMMIT whose answer never comes can then
    // be asked on another session, whatever became of the COMMIT's exchange.
    const auto xid = QSharedPointer<Recordset::Data>::create();
    if (begin) {
        all.push_back({beginSql, {}, nullptr, nullptr, {}});
        all.push_back({QStringLiteral("SELECT txid_current()"), {}, xid.get(), nullptr, {}});
    }
    const size_t first = all.size();
    bool rerunnable = true;
    for (const Statement& st : statements) {
        all.push_back({withoutNul(st.sql), withoutNul(st.bound), nullptr, nullptr, st.awaited});
        rerunnable = rerunnable && !writes && onlyReads(all.back().sql);
    }
    const size_t last = all.size(); // the caller's statements are [first, last)
    if (commit) all.push_back({commitSql, {}, nullptr, nullptr, {}});
    if (writes) s_writes += quint64(statements.size());
    int affected = 0;
    if (last > first) all[last - 1].rowsAffected = &affected;
    for (int attempt = 0;; ++attempt) {
        if (m_transactionLost) raiseTransactionLost(all.front().sql);
        if (!m_givenUpUnit.isEmpty()) raiseGivenUpUnit(all.front().sql);
        const bool inTransaction = m_inTransaction;
        if (begin || autocommits) noticeEndedLink();
        reopen();
        pg_conn* handle = isOpen() ? detail::pgHandle(m_db) : nullptr;
        if (!handle) raise(QStringLiteral("Connessione chiusa"), QString(), all.front().sql);
        std::vector<QSharedPointer<Recordset::Data>> data;
        if (rows)
            for (size_t i = first; i < last; ++i) {
                data.push_back(QSharedPointer<Recordset::Data>::create());
                all[i].rows = data.back().get();
            }
        *xid = Recordset::Data{};
        qsizetype failed = -1, queued = 0;
        QSqlError error;
        ++s_exchanges;
        QElapsedTimer sent;
        sent.start();
        const bool ok = detail::pgRunTogether(handle, all, failed, error, m_waiting.get(), &queued);
        // The unit's id, as soon as the server told it.
        if (begin && xid->rows == 1) {
            const Value v = recordset(xid).value(0);
            m_unitId = isNullValue(v) ? -1 : v.toLongLong();
        }
        // Whether the server may have received the unit's COMMIT (the last statement), or
        // writes that commit as they end: from then on only the archive can say what it holds.
        const bool commitSent = (commit || autocommits) && queued >= qsizetype(all.size());
        const QString failedSql = all[size_t(std::max<qsizetype>(failed, 0))].sql;
        if (m_waiting->stopping()) {
            settleStopped(handle, ok, error, begin, commit || autocommits, commitSent, failedSql);
            m_rowsAffected = affected; // done all the same
            if (commit || autocommits) unitStored();
            return;
        }
        if (ok) {
            if (begin) m_inTransaction = true;
            if (commit) endUnit();
            if (commit || autocommits) unitStored();
            m_rowsAffected = affected;
            if (rows) {
                rows->clear();
                for (auto& d : data)
                    rows->push_back(recordset(d));
            }
            return;
        }
        if (!linkBroken(handle, error)) {
            if (commit && size_t(failed) == all.size() - 1) {
                // A refused COMMIT ends the transaction: nothing of the unit was stored.
                endUnit();
                raise(error, commitSql);
            }
            // The transaction is open (begun here or the caller's): undone before the
            // failure goes on when it is this call's own unit.
            if ((begin && failed > 0) || commit) {
                m_inTransaction = true;
                try {
                    rollbackTrans();
                } catch (const AppError&) {
                }
            }
            raise(error, failedSql);
        }
        const bool silent = wentSilent(error, sent);
        loseLink();
        if (commitSent) {
            // The COMMIT went with the link before its answer: the server may have carried it
            // out. The archive is asked: done when it was; otherwise the loss says what is
            // known.
            m_transactionLost = false;
            const Outcome outcome = commit ? askOutcome(m_unitId) : (linkEndedCode(error.nativeErrorCode())
                                                                         ? Outcome::NotStored
                                                                         : Outcome::NotKnown);
            endUnit();
            if (outcome == Outcome::Stored) {
                m_rowsAffected = affected;
                unitStored();
                return;
            }
            raiseLoss(error, commit ? commitSql : failedSql, true, silent, outcome == Outcome::NotKnown);
        }
        if (commit) { // the unit went with the link: nothing to end
            m_transactionLost = false;
            endUnit();
        }
        // Reads that wrote nothing, or a transaction's start with its first reads, run again
        // on the new session, as a read does; a transaction the caller had open went with
        // the link.
        if (rerunnable && !inTransaction && attempt == 0 && !silent) continue;
        raiseLoss(error, failedSql, inTransaction || commit, silent);
    }
}

void Connection::beginTrans() {
    const QString sql = QStringLiteral("BEGIN");
    refuseWhileYielding(sql);
    if (m_inTransaction) raise(QStringLiteral("Transazione già aperta"), QString(), sql);
    refuseAfterRoadEnd(sql);
    m_transactionLost = false; // a unit lost with the link and never ended: abandoned
    m_givenUpUnit.clear();
    if (mode() == ArchiveMode::Server) {
        // Sent as any statement, so that a server that does not answer is waited for as the
        // user sees fit, with the unit's id. Nothing had started: on a broken link it begins
        // on the new session.
        std::vector<Recordset> none;
        runTogether({}, true, false, &none);
        return;
    }
    const auto waits = waitRun();
    if (!m_db.transaction()) raise(m_db.lastError(), sql);
    m_inTransaction = true;
}

void Connection::commitTrans() {
    // Committed or not, the transaction has ended when this returns or throws.
    const auto ended = qScopeGuard([] { transactionsMayHaveEnded(); });
    if (m_transactionLost) {
        m_transactionLost = false;
        raiseTransactionLost(QStringLiteral("COMMIT"));
    }
    if (!m_givenUpUnit.isEmpty()) {
        // The user gave up a wait of the unit: it is rolled back, never committed.
        const QString told = m_givenUpUnit;
        const WaitEnd how = m_givenUpHow;
        rollbackTrans();
        throw WaitEnded(how, told, QStringLiteral("COMMIT"));
    }
    if (!m_inTransaction) raise(QStringLiteral("Nessuna transazione aperta"), QString(), QStringLiteral("COMMIT"));
    if (mode() == ArchiveMode::Server) {
        // With the unit's id, in one exchange (runTogether).
        runTogether({}, false, true, nullptr);
        return;
    }
    const auto waits = waitRun();
    m_inTransaction = false; // ended either way: a refused COMMIT rolls back
    m_unknownUnit = -1;
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        sqlite3* h = detail::sqliteHandle(m_db);
        // SQLite keeps the transaction open when it refuses the COMMIT (a deferred
        // constraint, another connection's lock): nothing of it was stored, and it is undone.
        if (!h || !sqlite3_get_autocommit(h)) {
            if (h) m_db.rollback();
            raise(error, QStringLiteral("COMMIT"));
        }
        // The engine took the COMMIT and ended the unit itself, failing on the way. A full
        // disk refused the unit: nothing of it was stored (Sqlite.h). The disk gave an error:
        // what the file holds of it is not known (CommitNotKnown.h).
        const int code = sqlite3_extended_errcode(h);
        if (detail::sqliteCommitRefused(code))
            throw AppError(ErrDatabase, detail::sqliteCommitRefusedText(driverText(error)), dbErrorSource(),
                           QStringLiteral("COMMIT"));
        m_unknownUnit = kFileUnit;
        throw CommitNotKnown(detail::sqliteCommitNotKnownText(code, driverText(error), sqlite3_system_errno(h)),
                             QStringLiteral("COMMIT"));
    }
    unitStored();
}

void Connection::rollbackTrans() {
    const auto ended = qScopeGuard([] { transactionsMayHaveEnded(); });
    ++s_writes;
    if (m_transactionLost) { // gone with the link: nothing left to undo
        m_transactionLost = false;
        return;
    }
    const bool givenUp = !m_givenUpUnit.isEmpty();
    m_givenUpUnit.clear();
    if (givenUp && !m_inTransaction) return; // gone with its abandoned link
    if (!m_inTransaction)
        raise(QStringLiteral("Nessuna transazione aperta"), QString(), QStringLiteral("ROLLBACK"));
    const auto waits = waitRun();
    m_inTransaction = false;
    m_unitId = -1;
    if (mode() == ArchiveMode::Server) {
        // Sent as any statement: a server that does not answer is waited for as the user sees
        // fit, and one given up loses its link, whose end undoes the transaction.
        pg_conn* handle = m_lost ? nullptr : detail::pgHandle(m_db);
        if (!handle) return;
        ++s_exchanges;
        int n = 0;
        QSqlError error;
        if (detail::pgRun(handle, QStringLiteral("ROLLBACK"), {}, nullptr, n, error, m_waiting.get())) return;
        const auto abandon = [&] { // the session's end undoes the transaction
            detail::pgAbandon(handle);
            loseLink();
            dropDriver();
        };
        if (m_waiting->abandoned() || m_waiting->stopping()) return abandon();
        if (!linkBroken(handle, error)) {
            if (PQtransactionStatus(handle) == PQTRANS_IDLE) raise(error, QStringLiteral("ROLLBACK"));
            // Refused before it ran (the statement limit, a request to cancel that reached
            // it): the session still holds the transaction, which no statement may meet. Sent
            // once more; a session that holds it all the same goes.
            ++s_exchanges;
            if (detail::pgRun(handle, QStringLiteral("ROLLBACK"), {}, nullptr, n, error, m_waiting.get()) &&
                PQtransactionStatus(handle) == PQTRANS_IDLE)
                return;
            return abandon();
        }
        loseLink(); // the session's end undid the transaction
        m_transactionLost = false;
        return;
    }
    if (!m_db.rollback()) raise(m_db.lastError(), QStringLiteral("ROLLBACK"));
}

bool Connection::acceptsTransactions() const {
    if (m_lost) return true; // the server's sessions do
    return isOpen() && m_db.driver()->hasFeature(QSqlDriver::Transactions);
}

bool Connection::probeTransactions() {
    if (m_inTransaction || m_lost) return true;
    // A server's session always takes them: nothing is asked of it.
    if (mode() == ArchiveMode::Server) return isOpen();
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
    auto data = QSharedPointer<Recordset::Data>::create();
    bool noSerial = false;
    runServer(sql, false, [&](pg_conn* h, int& n, QSqlError& e) {
        *data = Recordset::Data{};
        noSerial = false;
        if (detail::pgRun(h, sql, {}, data.get(), n, e, m_waiting.get())) return true;
        noSerial = e.nativeErrorCode() == QLatin1String("55000");
        return noSerial;
    });
    const bool ok = !noSerial && data->rows > 0;
    m_lastInsertId = ok ? recordset(data).value(0).toLongLong() : 0;
    if (m_inTransaction) {
        if (!ok) execute(QStringLiteral("ROLLBACK TO SAVEPOINT fer_lastval"));
        execute(QStringLiteral("RELEASE SAVEPOINT fer_lastval"));
    }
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

QString Connection::timeoutSetting() const {
    return QStringLiteral("SET statement_timeout = %1").arg(qint64(m_commandTimeout) * 1000);
}

void Connection::applyTimeout() {
    if (mode() == ArchiveMode::Server && isOpen()) execute(timeoutSetting());
}

void Connection::setCommandTimeout(int seconds) {
    m_commandTimeout = qMax(0, seconds);
    applyTimeout();
}

} // namespace fer::db
