#include "platform/db/Pg.h"

#include "platform/db/ColumnType.h"
#include "platform/db/Waiting.h"
#include "types/Currency.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QSqlDriver>
#include <QTime>
#include <libpq-fe.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace fer::db::detail {

namespace {

// PostgreSQL type OIDs of the values that are not texts.
enum PgOid : Oid {
    PgBool = 16,
    PgBytea = 17,
    PgFloat4 = 700,
    PgFloat8 = 701,
    PgTime = 1083,
    PgTimeTz = 1266,
    PgTimestamp = 1114,
    PgTimestampTz = 1184,
};

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// '?' outside quotes becomes $1, $2, ... (the numbering the server takes).
QByteArray numbered(const QString& sql) {
    QString out;
    out.reserve(sql.size() + sql.size() / 4);
    QChar closing;
    int n = 0;
    for (const QChar ch : sql) {
        if (!closing.isNull()) {
            if (ch == closing) closing = QChar();
            out += ch;
        } else if (ch == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
        } else {
            if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('`')) closing = ch;
            out += ch;
        }
    }
    return out.toUtf8();
}

// A value as the text the server reads for its parameter's type; bytes go as binary.
struct Parameter {
    QByteArray data;
    bool null = false;
    bool binary = false;
};

Parameter parameter(const QVariant& bound) {
    const QVariant v = toBindable(bound);
    Parameter p;
    if (v.isNull()) {
        p.null = true;
        return p;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        p.data = v.toBool() ? "true" : "false";
        break;
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        p.data = QByteArray::number(v.toLongLong());
        break;
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        p.data = QByteArray::number(v.toULongLong());
        break;
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isnan(d))
            p.data = "NaN";
        else if (std::isinf(d))
            p.data = d > 0 ? "Infinity" : "-Infinity";
        else
            p.data = QString::number(d, 'g', QLocale::FloatingPointShortest).toLatin1();
        break;
    }
    case QMetaType::QByteArray:
        p.data = v.toByteArray();
        p.binary = true;
        break;
    case QMetaType::QDateTime:
        p.data = QLocale::c().toString(v.toDateTime().toUTC(), u"yyyy-MM-ddThh:mm:ss.zzz'Z'").toLatin1();
        break;
    case QMetaType::QTime:
        p.data = v.toTime().toString(u"hh:mm:ss.zzz").toLatin1();
        break;
    default:
        p.data = v.toString().toUtf8();
        break;
    }
    return p;
}

// A cell of a value that is no text, number or date of the schema, as the driver gives it.
QVariant otherValue(Oid type, const char* text, int bytes) {
    switch (type) {
    case PgBool:
        return bytes > 0 && text[0] == 't';
    case PgFloat4:
    case PgFloat8:
        return std::strtod(text, nullptr);
    case PgTime:
    case PgTimeTz:
        return QTime::fromString(QString::fromLatin1(text, bytes), Qt::ISODateWithMs);
    case PgTimestamp:
    case PgTimestampTz:
        return QDateTime::fromString(QString::fromLatin1(text, bytes), Qt::ISODateWithMs);
    case PgBytea: {
        size_t length = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray b(reinterpret_cast<const char*>(raw), qsizetype(length));
        PQfreemem(raw);
        return b;
    }
    default:
        return QString::fromUtf8(text, bytes);
    }
}

// The server's text of a number with at most four decimals and eighteen digits ("-123.45"),
// exactly; anything else (more decimals, NaN) is left to Currency::parse.
bool plainMoney(const char* text, int bytes, Currency& out) {
    int i = 0;
    const bool negative = bytes > 0 && text[0] == '-';
    if (negative) ++i;
    std::int64_t ticks = 0;
    int digits = 0, decimals = -1;
    for (; i < bytes; ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > 18 || decimals >= 4) return false;
        ticks = ticks * 10 + (c - '0');
        if (decimals >= 0) ++decimals;
    }
    if (digits == 0) return false;
    for (int k = qMax(decimals, 0); k < 4; ++k)
        ticks *= 10;
    out = Currency::fromTicks(negative ? -ticks : ticks);
    return true;
}

// The server's text of a whole number.
qint64 wholeNumber(const char* text, int bytes) {
    qint64 v = 0;
    const auto [end, error] = std::from_chars(text, text + bytes, v);
    if (error == std::errc() && end == text + bytes) return v;
    return std::strtoll(text, nullptr, 10);
}

void readRows(const PGresult* res, RecordsetData& d) {
    const int n = PQnfields(res);
    std::vector<ValueKind> kinds(static_cast<size_t>(n));
    std::vector<Oid> types(static_cast<size_t>(n));
    d.fields.resize(n);
    for (int i = 0; i < n; ++i) {
        types[size_t(i)] = PQftype(res, i);
        const ColumnType ct = fromPgType(int(types[size_t(i)]), PQfmod(res, i));
        d.fields[i] = FieldInfo{QString::fromUtf8(PQfname(res, i)), ct.type, ct.size};
        kinds[size_t(i)] = ct.kind;
    }
    const int rows = PQntuples(res);
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < n; ++i) {
            // A null comes as an empty text: only an empty one may be null.
            const char* text = PQgetvalue(res, r, i);
            const int bytes = PQgetlength(res, r, i);
            if (bytes == 0 && PQgetisnull(res, r, i)) {
                d.addNull();
                continue;
            }
            switch (kinds[size_t(i)]) {
            case ValueKind::Int:
                d.add(RecordsetData::Int, wholeNumber(text, bytes));
                break;
            case ValueKind::Int64:
                d.add(RecordsetData::Int64, wholeNumber(text, bytes));
                break;
            case ValueKind::Money: {
                Currency c;
                if (plainMoney(text, bytes, c)) {
                    d.addMoney(c);
                    break;
                }
                const QString s = QString::fromLatin1(text, bytes);
                if (Currency::parse(s.trimmed(), c))
                    d.addMoney(c);
                else
                    d.addOther(s); // not a number: what is stored
                break;
            }
            case ValueKind::Date:
                d.addDate(QDate::fromString(QString::fromLatin1(text, bytes), Qt::ISODate));
                break;
            case ValueKind::Text:
                d.addUtf8(text, bytes);
                break;
            case ValueKind::AsIs:
            case ValueKind::Derived: {
                const QVariant v = otherValue(types[size_t(i)], text, bytes);
                if (v.typeId() == QMetaType::Double)
                    d.addDouble(v.toDouble());
                else
                    d.addOther(v);
                break;
            }
            }
        }
        ++d.rows;
    }
}

QSqlError failure(pg_conn* conn, const PGresult* res) {
    QString text = QString::fromUtf8(PQerrorMessage(conn));
    QString code;
    if (res) {
        code = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        // The server's code, when it gave one (not for what the client library says itself).
        if (!code.isEmpty()) text += QStringLiteral("(%1)").arg(code);
    }
    return QSqlError(QStringLiteral("QPSQL: ") +
                         QCoreApplication::translate("QPSQLResult", "Unable to create query"),
                     text, QSqlError::StatementError, code);
}

// A value in COPY's text format: \N for null; a backslash, a line end or a tab escaped;
// bytes as a bytea's hexadecimal text.
void appendCopyValue(QByteArray& out, const QVariant& v) {
    switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) { // the common values, written straight
    case QMetaType::Int:
    case QMetaType::LongLong: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
        out.append(digits, end - digits);
        return;
    }
    default:
        break;
    }
    const Parameter p = parameter(v);
    if (p.null) {
        out += "\\N";
        return;
    }
    if (p.binary) {
        out += "\\\\x";
        out += p.data.toHex();
        return;
    }
    for (const char c : p.data) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
            break;
        }
    }
}

// Asks the server to cancel the statement it runs on `conn` (nothing when it already ended).
// The request opens a link of its own to the server, which may take as long as the server
// takes to answer: it is sent from a thread of its own. What it gives turns true once the
// server has taken the request (its session signalled) or refused it: from then on the
// request can cancel nothing that the connection sends later.
std::shared_ptr<std::atomic<bool>> cancelStatement(pg_conn* conn) {
    auto taken = std::make_shared<std::atomic<bool>>(false);
    PGcancel* c = PQgetCancel(conn);
    if (!c) {
        *taken = true;
        return taken;
    }
    std::thread([c, taken] {
        char why[256];
        PQcancel(c, why, int(sizeof why));
        PQfreeCancel(c);
        *taken = true;
    }).detach();
    return taken;
}

// Waits until the next result of what was sent can be taken without blocking: on the link,
// a tick at a time, each tick without an answer a look at the wait (LockWait.h). A wait that
// is to end (given up, too long, its road's waits ended) cancels the statement, when its
// answer is not in yet; its result then tells so. From then on the statement is awaited for
// the end's bound at most, the program painting, and so is the server's taking of the
// request to cancel, which travels apart from the link: the connection sends nothing more
// before it, so that a request that reaches the server late cancels no later statement (the
// ROLLBACK of the unit, the next read). False when the bound passed first (the wait is then
// abandoned: the link is to be dropped, never read again). A broken link ends the wait at
// once (the result then tells that).
bool awaitAnswer(pg_conn* conn, Waiting* waiting) {
    bool cancelled = waiting && waiting->stopping(); // an earlier statement of the exchange was
    std::shared_ptr<std::atomic<bool>> request;      // sent here
    while (PQisBusy(conn)) {
        const int socket = PQsocket(conn);
        if (socket < 0) return true;
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, waiting ? Waiting::kTickMs : -1);
        if (ready < 0 && errno != EINTR) return true;
        if (ready > 0) {
            if (!PQconsumeInput(conn)) return true;
            continue;
        }
        if (ready != 0 || !waiting) continue;
        if (!cancelled) {
            if (!waiting->stillWaits()) {
                cancelled = true;
                // The answer may have come while the wait was looked at: then nothing is
                // cancelled.
                if (!PQconsumeInput(conn)) return true;
                if (PQisBusy(conn)) request = cancelStatement(conn);
            }
        } else if (!waiting->endAwaited()) {
            waiting->abandon();
            return false;
        }
    }
    while (request && !*request) {
        if (!waiting->endAwaited()) {
            waiting->abandon();
            return false;
        }
        ::poll(nullptr, 0, Waiting::kTickMs);
    }
    return true;
}

// The failure of a statement whose wait was abandoned.
QSqlError abandoned() {
    return QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", "Unable to create query"),
                     QStringLiteral("Il server non ha risposto dopo l'annullamento."), QSqlError::ConnectionError);
}

// The results of what was sent, awaited, as PQexec gives them: the last one (a failure,
// after which the server runs nothing more of the text), or the start of a COPY. Nothing
// when the wait was abandoned.
Result answer(pg_conn* conn, Waiting* waiting) {
    Result last;
    for (;;) {
        if (!awaitAnswer(conn, waiting)) return nullptr;
        PGresult* r = PQgetResult(conn);
        if (!r) break;
        last.reset(r);
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH ||
            PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    return last;
}

} // namespace

void pgAbandon(pg_conn* conn) {
    // Shut rather than closed: the closing that follows sends nothing that could wait.
    if (const int socket = conn ? PQsocket(conn) : -1; socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

namespace {
// A session of its own, opened through `link` (libpq's keywords and values); blocks until the
// server answers or the link's time-out.
PGconn* connectThrough(const QList<QPair<QByteArray, QByteArray>>& link) {
        std::vector<const char*> keywords, values;
        for (const auto& [k, v] : link) {
            keywords.push_back(k.constData());
            values.push_back(v.constData());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
    return PQconnectdbParams(keywords.data(), values.data(), 0);
}
} // namespace

PgOutcome pgTransactionOutcome(const QList<QPair<QByteArray, QByteArray>>& link, qint64 xid, Waiting& waiting) {
    // The thread may outlive the wait (a server that does not answer): what it shares with
    // the wait is the outcome alone, and whether the wait still wants it. A unit still under
    // way (its COMMIT being carried out) is asked again until it has ended.
    struct Shared {
        std::atomic<int> outcome{-1};
        std::atomic<bool> wanted{true};
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, link, xid] {
        PgOutcome found = PgOutcome::Unknown;
        PGconn* c = connectThrough(link);
        const QByteArray id = QByteArray::number(xid);
        const char* const bound[] = {id.constData()};
        while (PQstatus(c) == CONNECTION_OK && shared->wanted) {
            const Result r(PQexecParams(c, "SELECT txid_status($1::bigint)", 1, nullptr, bound, nullptr, nullptr, 0));
            if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1 || PQgetisnull(r.get(), 0, 0))
                break;
            const QByteArray status = PQgetvalue(r.get(), 0, 0);
            if (status == "committed") found = PgOutcome::Committed;
            else if (status == "aborted") found = PgOutcome::RolledBack;
            else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100)); // in progress
                continue;
            }
            break;
        }
        PQfinish(c);
        shared->outcome = int(found);
    }).detach();
    while (shared->outcome < 0 && waiting.endAwaited())
        ::poll(nullptr, 0, Waiting::kTickMs);
    shared->wanted = false;
    const int found = shared->outcome;
    return found < 0 ? PgOutcome::Unknown : PgOutcome(found);
}

std::function<bool()> pgWatchTransactionEnd(const QList<QPair<QByteArray, QByteArray>>& link, qint64 xid) {
    struct Shared {
        std::atomic<bool> ended{false};
        std::atomic<bool> wanted{true};
    };
    // Stops the watch when the last copy of the function goes.
    struct Stop {
        explicit Stop(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
        Stop(const Stop&) = delete;
        ~Stop() { shared->wanted = false; }
        std::shared_ptr<Shared> shared;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, link, xid] {
        const QByteArray id = QByteArray::number(xid);
        const char* const bound[] = {id.constData()};
        const auto pause = [&](int ms) {
            for (int waited = 0; waited < ms && shared->wanted; waited += 100)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        while (shared->wanted && !shared->ended) {
            PGconn* c = connectThrough(link);
            while (PQstatus(c) == CONNECTION_OK && shared->wanted) {
                const Result r(PQexecParams(c, "SELECT txid_status($1::bigint)", 1, nullptr, bound, nullptr, nullptr, 0));
                if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) break;
                if (PQgetisnull(r.get(), 0, 0) || qstrcmp(PQgetvalue(r.get(), 0, 0), "in progress") != 0) {
                    shared->ended = true;
                    break;
                }
                pause(500);
            }
            PQfinish(c);
            if (!shared->ended) pause(3000);
        }
    }).detach();
    auto stop = std::make_shared<Stop>(shared);
    return [stop] { return stop->shared->ended.load(); };
}

std::function<WaitCause()> pgLookAtWait(const QList<QPair<QByteArray, QByteArray>>& link, int pid, int boundMs) {
    // The thread may outlive the look (a server that does not answer): what it shares with
    // the look is the cause alone.
    auto found = std::make_shared<std::atomic<int>>(-1);
    std::thread([found, link, pid] {
        WaitCause cause = WaitCause::NoAnswer;
        PGconn* c = connectThrough(link);
        if (PQstatus(c) == CONNECTION_OK) {
            const QByteArray id = QByteArray::number(pid);
            const char* const bound[] = {id.constData()};
            const Result r(PQexecParams(c, "SELECT cardinality(pg_blocking_pids($1::int))", 1, nullptr, bound,
                                        nullptr, nullptr, 0));
            if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1)
                cause = std::atoi(PQgetvalue(r.get(), 0, 0)) > 0 ? WaitCause::AnotherSession : WaitCause::ServerAtWork;
        }
        PQfinish(c);
        found->store(int(cause));
    }).detach();
    QElapsedTimer since;
    since.start();
    return [found, since, boundMs]() {
        const int f = found->load();
        if (f >= 0) return WaitCause(f);
        return since.elapsed() >= boundMs ? WaitCause::NoAnswer : WaitCause::NotKnownYet;
    };
}

pg_conn* pgHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant h = db.driver()->handle();
    if (h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
        return *static_cast<pg_conn* const*>(h.constData());
    return nullptr;
}

namespace {

// A statement's values in the form libpq sends them (pointers into `params`).
struct Bound {
    std::vector<Parameter> params;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;

    explicit Bound(const QVariantList& bound) {
        params.reserve(size_t(bound.size()));
        for (const QVariant& v : bound)
            params.push_back(parameter(v));
        values.resize(params.size());
        lengths.resize(params.size());
        formats.resize(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            values[i] = params[i].null ? nullptr : params[i].data.constData();
            lengths[i] = int(params[i].data.size());
            formats[i] = params[i].binary ? 1 : 0;
        }
    }
    int count() const { return int(params.size()); }
};

bool isCommit(const QString& sql) { return sql.trimmed().compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0; }

// A statement's result: false with `error` when it failed; else its rows in `rows` (when
// given and the statement returns rows) and `rowsAffected`.
bool takeResult(pg_conn* conn, PGresult* res, RecordsetData* rows, int& rowsAffected, QSqlError& error,
                bool committing) {
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        error = failure(conn, res);
        return false;
    }
    // A COMMIT of a transaction that a failed statement aborted is answered ROLLBACK, not
    // an error: nothing was written, and the caller must hear so.
    if (status == PGRES_COMMAND_OK && qstrcmp(PQcmdStatus(res), "ROLLBACK") == 0 && committing) {
        error = QSqlError(QStringLiteral("QPSQL: COMMIT"),
                          QStringLiteral("La transazione era stata interrotta da un errore: nulla è stato "
                                         "registrato.(25P02)"),
                          QSqlError::StatementError, QStringLiteral("25P02"));
        return false;
    }
    rowsAffected = std::atoi(PQcmdTuples(res));
    if (rows && status == PGRES_TUPLES_OK) readRows(res, *rows);
    return true;
}

// Leaves pipeline mode after a failure: what is still to come is read and dropped.
void abandonPipeline(pg_conn* conn) {
    for (int ends = 0; ends < 2 && PQstatus(conn) == CONNECTION_OK;) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            ++ends; // two ends in a row: nothing more queued
            continue;
        }
        ends = 0;
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
    }
    PQexitPipelineMode(conn);
}

} // namespace

bool pgRun(pg_conn* conn, const QString& sql, const QVariantList& bound, RecordsetData* rows,
           int& rowsAffected, QSqlError& error, Waiting* waiting) {
    rowsAffected = 0;
    int sent;
    if (bound.isEmpty()) {
        // The simple protocol: a text of several statements runs whole, as the driver runs it.
        sent = PQsendQuery(conn, sql.toUtf8().constData());
    } else {
        const Bound b(bound);
        sent = PQsendQueryParams(conn, numbered(sql).constData(), b.count(), nullptr, b.values.data(),
                                 b.lengths.data(), b.formats.data(), 0);
    }
    if (sent != 1) {
        error = failure(conn, nullptr);
        return false;
    }
    const Result res = answer(conn, waiting);
    if (waiting && waiting->abandoned()) {
        error = abandoned();
        return false;
    }
    return takeResult(conn, res.get(), rows, rowsAffected, error, isCommit(sql));
}

bool pgRunTogether(pg_conn* conn, const std::vector<PgStatement>& statements, qsizetype& failed,
                   QSqlError& error, Waiting* waiting, qsizetype* queued) {
    failed = -1;
    if (queued) *queued = 0;
    if (statements.empty()) return true;
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn) != 1) {
        failed = 0;
        error = failure(conn, nullptr);
        return false;
    }
    bool sent = true;
    for (const PgStatement& st : statements) {
        const Bound b(st.bound);
        if (PQsendQueryParams(conn, numbered(st.sql).constData(), b.count(), nullptr, b.values.data(),
                              b.lengths.data(), b.formats.data(), 0) != 1) {
            sent = false;
            break;
        }
        if (queued) ++*queued;
    }
    // The statements and the end of the exchange leave together.
    if (sent) sent = PQpipelineSync(conn) == 1;
    if (!sent) {
        failed = 0;
        error = failure(conn, nullptr);
        abandonPipeline(conn);
        return false;
    }
    // Each statement's result then its end (null); after a failure the server skips the
    // rest up to the sync, each reported as aborted; then the sync's own result.
    for (qsizetype i = 0; i < qsizetype(statements.size()); ++i) {
        // The server sends the results of an exchange as it goes on, not always one by one:
        // a wait for the next result may be a later statement's, the first that names what
        // it awaits.
        if (waiting) {
            QString awaited;
            for (size_t j = size_t(i); j < statements.size() && awaited.isEmpty(); ++j)
                awaited = statements[j].awaited;
            waiting->awaiting(awaited);
        }
        if (!awaitAnswer(conn, waiting)) { // abandoned: the link goes as it stands
            failed = i;
            error = abandoned();
            return false;
        }
        Result res(PQgetResult(conn));
        if (!res) { // the link broke: nothing more will come
            if (failed < 0) {
                failed = i;
                error = failure(conn, nullptr);
            }
            PQexitPipelineMode(conn);
            return false;
        }
        while (PGresult* r = PQgetResult(conn)) // the statement's end
            PQclear(r);
        if (failed >= 0) continue;
        int affected = 0;
        const PgStatement& st = statements[size_t(i)];
        if (!takeResult(conn, res.get(), st.rows, affected, error, isCommit(st.sql)))
            failed = i;
        else if (st.rowsAffected)
            *st.rowsAffected = affected;
    }
    for (;;) {
        if (!awaitAnswer(conn, waiting)) {
            if (failed < 0) failed = qsizetype(statements.size()) - 1;
            error = abandoned();
            return false;
        }
        Result res(PQgetResult(conn));
        if (!res || PQresultStatus(res.get()) == PGRES_PIPELINE_SYNC) break;
    }
    if (PQexitPipelineMode(conn) != 1 && failed < 0) {
        failed = qsizetype(statements.size()) - 1;
        error = failure(conn, nullptr);
    }
    return failed < 0;
}

namespace {

// The text of an array, written straight into its characters.
class ArrayText {
public:
    // Room for `n` more characters, where the next ones go.
    char16_t* room(qsizetype n) {
        if (m_used + n > m_text.size()) m_text.resize(qMax(m_text.size() * 2, m_used + n + 64));
        return reinterpret_cast<char16_t*>(m_text.data()) + m_used;
    }
    // The characters written up to `end`, taken from room().
    void wrote(const char16_t* end) { m_used = end - reinterpret_cast<const char16_t*>(m_text.constData()); }
    void add(QLatin1StringView text) {
        char16_t* p = room(text.size());
        for (const char c : text)
            *p++ = char16_t(uchar(c));
        wrote(p);
    }
    // A text quoted, a quote or a backslash in it escaped by a backslash.
    void addQuoted(QStringView text) {
        char16_t* p = room(2 * text.size() + 2);
        *p++ = u'"';
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c == u'"' || c == u'\\') *p++ = u'\\';
            *p++ = c;
        }
        *p++ = u'"';
        wrote(p);
    }
    QString take() {
        m_text.truncate(m_used);
        return std::move(m_text);
    }

private:
    QString m_text;
    qsizetype m_used = 0;
};

// A value as an element of an array's text: NULL, or the text it would be bound as, quoted.
void appendArrayElement(ArrayText& out, const QVariant& v) {
    char digits[24];
    const auto number = [&](qint64 n) {
        out.add(QLatin1StringView(digits, std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
    };
    switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) { // the common values, written straight
    case QMetaType::Short:
        return number(*static_cast<const short*>(v.constData()));
    case QMetaType::Int:
        return number(*static_cast<const int*>(v.constData()));
    case QMetaType::LongLong:
        return number(*static_cast<const qlonglong*>(v.constData()));
    case QMetaType::QString:
        out.addQuoted(*static_cast<const QString*>(v.constData())); // a null QString: an empty text
        return;
    default:
        break;
    }
    const Parameter p = parameter(v);
    if (p.null)
        out.add(QLatin1StringView("NULL"));
    else if (p.binary) // a bytea's text: \x and its bytes in hexadecimal
        out.addQuoted(QString(QLatin1StringView("\\x") + QLatin1StringView(p.data.toHex())));
    else
        out.addQuoted(QString::fromUtf8(p.data));
}

} // namespace

QVariantList pgColumnArrays(qsizetype columns, const QVariantList& values) {
    QVariantList out;
    const qsizetype rows = columns > 0 ? values.size() / columns : 0;
    for (qsizetype c = 0; c < columns; ++c) {
        ArrayText array;
        array.add(QLatin1StringView("{"));
        for (qsizetype r = 0; r < rows; ++r) {
            if (r > 0) array.add(QLatin1StringView(","));
            appendArrayElement(array, values[r * columns + c]);
        }
        array.add(QLatin1StringView("}"));
        out << array.take();
    }
    return out;
}

bool pgCopy(pg_conn* conn, const QString& table, const QStringList& columns, const QVariantList& values,
            int& rowsAffected, QSqlError& error, Waiting* waiting) {
    rowsAffected = 0;
    const QString sql =
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", ")));
    if (PQsendQuery(conn, sql.toUtf8().constData()) != 1) {
        error = failure(conn, nullptr);
        return false;
    }
    Result res = answer(conn, waiting);
    if (waiting && waiting->abandoned()) {
        error = abandoned();
        return false;
    }
    if (!res || PQresultStatus(res.get()) != PGRES_COPY_IN) {
        error = failure(conn, res.get());
        return false;
    }
    res.reset();
    constexpr qsizetype kChunk = 1 << 16;
    QByteArray data;
    data.reserve(kChunk + 4096);
    bool sent = true;
    const qsizetype n = columns.size();
    for (qsizetype i = 0; i < values.size() && sent; ++i) {
        if (i % n) data += '\t';
        appendCopyValue(data, values[i]);
        if (i % n == n - 1) data += '\n';
        if (data.size() >= kChunk || i + 1 == values.size()) {
            sent = PQputCopyData(conn, data.constData(), int(data.size())) == 1;
            data.clear();
        }
    }
    // A failed send ends the copy as refused: the statement fails and writes nothing.
    if (PQputCopyEnd(conn, sent ? nullptr : "invio interrotto") != 1) {
        error = failure(conn, nullptr);
        answer(conn, nullptr);
        return false;
    }
    res = answer(conn, waiting);
    if (waiting && waiting->abandoned()) {
        error = abandoned();
        return false;
    }
    if (!res || PQresultStatus(res.get()) != PGRES_COMMAND_OK) {
        error = failure(conn, res.get());
        return false;
    }
    rowsAffected = std::atoi(PQcmdTuples(res.get()));
    return true;
}

} // namespace fer::db::detail
