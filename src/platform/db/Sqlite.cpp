#include "platform/db/Sqlite.h"

#include "platform/db/ColumnType.h"
#include "platform/db/CommitNotKnown.h"
#include "platform/db/Connection.h"
#include "platform/db/Waiting.h"
#include "types/AppError.h"
#include "types/Currency.h"

#include <QDate>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QStringEncoder>
#include <QThread>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace fer::db::detail {

namespace {

// How a statement stood when it began: outside a transaction (a unit of its own), and
// whether it only reads.
struct Alone {
    bool unit = false;
    bool readOnly = false;
};

[[noreturn]] void fail(sqlite3* db, int rc, const QString& sql, const Waiting* waiting = nullptr,
                       Alone alone = {}) {
    // Another connection held the file longer than the busy wait, or the user gave the wait
    // up: said in the program's words (a read outside a unit, as its gesture stands).
    if ((rc & 0xff) == SQLITE_BUSY) {
        if (waiting) {
            if (alone.unit && alone.readOnly) waiting->raiseReadEnded(sql);
            waiting->raiseEnded(sql);
        }
        throw WaitEnded(WaitEnd::TooLong, Connection::waitEndedText(), sql);
    }
    QString text = QString::fromUtf8(sqlite3_errmsg(db));
    if (text.isEmpty() || rc == SQLITE_MISUSE) text = QString::fromUtf8(sqlite3_errstr(rc));
    const int code = sqlite3_extended_errcode(db), system = sqlite3_system_errno(db);
    // A write that is a unit of its own and that the disk failed: the engine may have failed
    // at its commit, the file's log holding it or not (CommitNotKnown.h), unless the disk
    // was full (nothing of it stands).
    if (alone.unit && !alone.readOnly && sqliteCommitRefused(code))
        throw AppError(ErrDatabase, sqliteCommitRefusedText(text), dbErrorSource(), sql);
    if (alone.unit && !alone.readOnly && sqliteDiskFailure(code))
        throw CommitNotKnown(sqliteCommitNotKnownText(code, text, system), sql);
    throw AppError(ErrDatabase, sqliteFailureText(code, text, system), dbErrorSource(), sql);
}

// The room of one run's bound texts: the connection's own, or one of the run's when the
// connection's is held by another run.
class SqliteRoom {
public:
    explicit SqliteRoom(SqliteStatements* kept) : m_kept(kept) {}
    ~SqliteRoom() {
        if (m_fromKept) m_kept->releaseRoom();
    }
    SqliteRoom(const SqliteRoom&) = delete;
    SqliteRoom& operator=(const SqliteRoom&) = delete;

    char* take(qsizetype bytes) {
        if (m_kept)
            if (char* p = m_kept->takeRoom(bytes)) {
                m_fromKept = true;
                return p;
            }
        m_own.reset(new char[size_t(qMax<qsizetype>(bytes, 1))]);
        return m_own.get();
    }

private:
    SqliteStatements* m_kept;
    bool m_fromKept = false;
    std::unique_ptr<char[]> m_own;
};

void bindAll(sqlite3* db, sqlite3_stmt* st, const QVariantList& bound, const QString& sql, SqliteRoom& room) {
    if (bound.size() != sqlite3_bind_parameter_count(st))
        throw AppError(ErrDatabase,
                       QStringLiteral("Numero di parametri errato: %1 invece di %2")
                           .arg(bound.size())
                           .arg(sqlite3_bind_parameter_count(st)),
                       dbErrorSource(), sql);
    // The texts are written as UTF-8 one after the other into room taken for all of them at
    // once, and bound where they are: the room stays until the statement is reset.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    qsizetype need = 0;
    for (const QVariant& v : bound)
        if (v.typeId() == QMetaType::QString) need += utf8.requiredSpace(v.toString().size());
    char* out = need > 0 ? room.take(need) : nullptr;
    for (int i = 0; i < bound.size(); ++i) {
        const QVariant& b = bound[i];
        int rc;
        switch (b.isNull() ? QMetaType::UnknownType : b.typeId()) { // the common values, bound straight
        case QMetaType::QString: {
            // A text that is a null QString is stored empty (only a null value is NULL).
            const QString& s = *static_cast<const QString*>(b.constData());
            utf8.resetState();
            char* end = utf8.appendToBuffer(out, s);
            if (utf8.hasError()) { // a text that is no valid UTF-16: written as toUtf8 writes it
                const QByteArray u = s.toUtf8();
                rc = sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                break;
            }
            rc = sqlite3_bind_text(st, i + 1, end == out ? "" : out, int(end - out), SQLITE_STATIC);
            out = end;
            break;
        }
        case QMetaType::Short:
            rc = sqlite3_bind_int64(st, i + 1, *static_cast<const short*>(b.constData()));
            break;
        case QMetaType::Int:
            rc = sqlite3_bind_int64(st, i + 1, *static_cast<const int*>(b.constData()));
            break;
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(st, i + 1, *static_cast<const qlonglong*>(b.constData()));
            break;
        default: {
            const QVariant v = toBindable(b);
            if (v.isNull()) {
                rc = sqlite3_bind_null(st, i + 1);
                break;
            }
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong: rc = sqlite3_bind_int64(st, i + 1, v.toLongLong()); break;
            case QMetaType::Float:
            case QMetaType::Double: rc = sqlite3_bind_double(st, i + 1, v.toDouble()); break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray u = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        }
        if (rc != SQLITE_OK) fail(db, rc, sql);
    }
}

// "yyyy-mm-dd" (anything after the tenth character is ignored).
QDate isoDate(const unsigned char* p, int n) {
    if (n < 10 || p[4] != '-' || p[7] != '-') return {};
    auto num = [p](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            if (p[i] < '0' || p[i] > '9') return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    };
    const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
    if (y < 0 || m < 0 || d < 0) return {};
    return QDate(y, m, d);
}

class RowReader {
public:
    RowReader(sqlite3_stmt* st, RecordsetData& d, SqliteStatements* kept) : m_st(st), m_d(d) {
        const int n = sqlite3_column_count(st);
        m_kinds.resize(n);
        d.fields.resize(n);
        for (int i = 0; i < n; ++i) {
            const char* declared = sqlite3_column_decltype(st, i);
            const ColumnType ct =
                kept ? kept->columnType(declared) : fromDeclaredType(QString::fromUtf8(declared));
            d.fields[i] = FieldInfo{QString::fromUtf8(sqlite3_column_name(st, i)), ct.type, ct.size};
            m_kinds[i] = ct.kind;
        }
    }

    void readRow() {
        for (int i = 0; i < int(m_kinds.size()); ++i) readCell(i);
        ++m_d.rows;
    }

    // Expression columns take their type from the values read.
    void finish() {
        for (int i = 0; i < int(m_kinds.size()); ++i) {
            if (m_kinds[i] != ValueKind::Derived) continue;
            const ColumnType ct = deriveColumn(m_d, i);
            m_d.fields[i].type = ct.type;
            m_d.fields[i].size = ct.size;
        }
    }

private:
    void readCell(int i) {
        const int storage = sqlite3_column_type(m_st, i);
        if (storage == SQLITE_NULL) return m_d.addNull();
        switch (m_kinds[i]) {
        case ValueKind::Int:
            if (storage != SQLITE_INTEGER) break;
            {
                const qint64 v = sqlite3_column_int64(m_st, i);
                return m_d.add(v == qint64(int(v)) ? RecordsetData::Int : RecordsetData::Int64, v);
            }
        case ValueKind::Int64:
            if (storage != SQLITE_INTEGER) break;
            return m_d.add(RecordsetData::Int64, sqlite3_column_int64(m_st, i));
        case ValueKind::Money:
            if (storage == SQLITE_INTEGER) return m_d.addMoney(Currency::fromUnits(sqlite3_column_int64(m_st, i)));
            if (storage == SQLITE_FLOAT) return m_d.addMoney(Currency::fromDouble(sqlite3_column_double(m_st, i)));
            if (storage == SQLITE_TEXT) {
                Currency c;
                if (Currency::parse(QString::fromUtf8(text(i), bytes(i)).trimmed(), c)) return m_d.addMoney(c);
            }
            break;
        case ValueKind::Date:
            if (storage != SQLITE_TEXT) break;
            {
                const int n = bytes(i);
                const auto* p = reinterpret_cast<const unsigned char*>(text(i));
                if (n == 0) return m_d.addNull(); // '' is no date
                const QDate d = isoDate(p, n);
                if (d.isValid()) return m_d.addDate(d);
            }
            break;
        case ValueKind::Text:
            return addText(i);
        case ValueKind::AsIs:
        case ValueKind::Derived:
            break;
        }
        // What the file holds, by its storage class.
        switch (storage) {
        case SQLITE_INTEGER: return m_d.add(RecordsetData::Int64, sqlite3_column_int64(m_st, i));
        case SQLITE_FLOAT: return m_d.addDouble(sqlite3_column_double(m_st, i));
        case SQLITE_TEXT: return addText(i);
        default: {
            const void* b = sqlite3_column_blob(m_st, i);
            return m_d.addOther(QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(m_st, i)));
        }
        }
    }

    const char* text(int i) { return reinterpret_cast<const char*>(sqlite3_column_text(m_st, i)); }
    int bytes(int i) { return sqlite3_column_bytes(m_st, i); } // after text(): the UTF-8 length
    void addText(int i) {
        const char* p = text(i);
        m_d.addUtf8(p, bytes(i));
    }

    sqlite3_stmt* m_st;
    RecordsetData& m_d;
    std::vector<ValueKind> m_kinds;
};

} // namespace

bool sqliteDiskFailure(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_IOERR || primary == SQLITE_FULL;
}

bool sqliteDiskFull(int code, int systemError) {
    const int primary = code & 0xff;
    return primary == SQLITE_FULL || (primary == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT));
}

bool sqliteCommitRefused(int code) { return (code & 0xff) == SQLITE_FULL; }

QString sqliteFailureText(int code, const QString& engineText, int systemError) {
    QString said;
    if (sqliteDiskFull(code, systemError))
        said = QStringLiteral("Il disco è pieno: l'archivio non può registrare altro.");
    else if ((code & 0xff) == SQLITE_IOERR)
        said = QStringLiteral("Il disco ha dato un errore leggendo o scrivendo l'archivio.");
    if (said.isEmpty()) return engineText;
    return engineText.isEmpty() ? said : said + QStringLiteral("\nDettaglio: ") + engineText;
}

QString sqliteCommitRefusedText(const QString& engineText) {
    return sqliteFailureText(SQLITE_FULL, QString()) + QStringLiteral(" Le modifiche non sono state registrate.") +
           (engineText.isEmpty() ? QString() : QStringLiteral("\nDettaglio: ") + engineText);
}

QString sqliteCommitNotKnownText(int code, const QString& engineText, int systemError) {
    const QString cause = sqliteDiskFailure(code)
                              ? sqliteFailureText(code, QString(), systemError)
                              : QStringLiteral("L'archivio ha dato un errore registrando le modifiche.");
    return cause +
           QStringLiteral(
               " Non si può ancora sapere se le modifiche sono state registrate: riaprire i dati tra "
               "qualche istante per verificarlo.") +
           (engineText.isEmpty() ? QString() : QStringLiteral("\nDettaglio: ") + engineText);
}

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant h = db.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) return *static_cast<sqlite3* const*>(h.constData());
    return nullptr;
}

SqliteStatements::~SqliteStatements() {
    for (const Kept& k : std::as_const(m_kept))
        sqlite3_finalize(k.statement);
}

sqlite3_stmt* SqliteStatements::take(const QString& sql) {
    const auto it = m_kept.constFind(sql);
    if (it == m_kept.cend()) return nullptr;
    sqlite3_stmt* st = it->statement;
    m_kept.erase(it);
    return st;
}

void SqliteStatements::keep(const QString& sql, sqlite3_stmt* statement) {
    constexpr qsizetype kMostKept = 64;
    if (m_kept.size() >= kMostKept) {
        auto oldest = m_kept.begin();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->used < oldest->used) oldest = it;
        sqlite3_finalize(oldest->statement);
        m_kept.erase(oldest);
    }
    Kept& k = m_kept[sql];
    if (k.statement) sqlite3_finalize(k.statement); // the same text run twice at once
    k = {statement, ++m_runs};
}

ColumnType SqliteStatements::columnType(const char* declared) {
    const QByteArray key(declared ? declared : "");
    const auto it = m_types.constFind(key);
    if (it != m_types.cend()) return *it;
    return m_types.insert(key, fromDeclaredType(QString::fromUtf8(key))).value();
}

char* SqliteStatements::takeRoom(qsizetype bytes) {
    if (m_roomTaken) return nullptr;
    if (bytes > m_roomSize) {
        m_room.reset(new char[size_t(bytes)]);
        m_roomSize = bytes;
    }
    m_roomTaken = true;
    return m_room.get();
}

namespace {
// The engine's busy wait: a pause, then a look at the wait (shown, given up, too long).
int busyWait(void* waiting, int) {
    QThread::msleep(Waiting::kTickMs);
    return static_cast<Waiting*>(waiting)->stillWaits() ? 1 : 0;
}
} // namespace

void sqliteWaitWith(sqlite3* db, Waiting* waiting) {
    sqlite3_busy_handler(db, waiting ? &busyWait : nullptr, waiting);
}

int sqliteRun(sqlite3* db, const QString& sql, const QVariantList& bound, RecordsetData* rows,
              SqliteStatements* kept, const Waiting* waiting) {
    if (kept && kept->handle() != db) kept = nullptr;
    SqliteRoom room(kept); // outlives the statement's values
    sqlite3_stmt* raw = kept ? kept->take(sql) : nullptr;
    if (!raw) {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            fail(db, rc, sql, waiting);
        }
        if (!raw) return 0; // blanks or comments only
    }
    // However the run ends, the statement is left reset and without values: kept for the
    // next run of its text, or finalized.
    const auto done = qScopeGuard([&] {
        sqlite3_reset(raw);
        sqlite3_clear_bindings(raw);
        if (kept)
            kept->keep(sql, raw);
        else
            sqlite3_finalize(raw);
    });
    bindAll(db, raw, bound, sql, room);

    // The columns are read once the statement ran: a statement kept from before a change of
    // its tables is prepared again by its first step, and may give other columns.
    std::optional<RowReader> reader;
    const Alone alone{sqlite3_get_autocommit(db) != 0, sqlite3_stmt_readonly(raw) != 0};
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        if (!rows) continue;
        if (!reader) reader.emplace(raw, *rows, kept);
        reader->readRow();
    }
    if (rc != SQLITE_DONE) fail(db, rc, sql, waiting, alone);
    if (rows && !reader) reader.emplace(raw, *rows, kept);
    if (reader) reader->finish();
    return sqlite3_stmt_readonly(raw) ? 0 : sqlite3_changes(db);
}

} // namespace fer::db::detail
