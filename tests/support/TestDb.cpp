/*
 * Builds the pair of archives a test works on and reads tables back as text for comparison. For
 * SQLite the Archives constructor loads both schemas into files of a temporary folder; for
 * PostgreSQL it copies a shared template database, built by whichever process first needs it, and
 * the destructor drops the copy. Both ways end by opening the two connections from the stored
 * parameters, which also serve for further connections later.
 */
#include "support/TestDb.h"

#include "types/AppError.h"
#include "types/Currency.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <atomic>

namespace fer::test {

namespace {

// The company whose schema the PostgreSQL template database already holds.
const QString kTemplateCompany = QStringLiteral("001");
constexpr int kTemplateLock = 0x0fe71a40; // advisory lock key: one template builder at a time

// The template's name follows the DDL, so a changed schema never meets an old template.
QString templateName() {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (auto kind : {db::SchemaKind::Common, db::SchemaKind::Company})
        h.addData(db::schemaStatements(kind, db::ArchiveMode::Server).join(QLatin1Char(';')).toUtf8());
    // Twelve hexadecimal digits of the hash keep the name, even with the "_b" added while
    // building, well within PostgreSQL's 63 bytes.
    return QStringLiteral("ferlano_tpl_") + QString::fromLatin1(h.result().toHex().left(12));
}

db::ConnectionParams onDatabase(db::ConnectionParams p, const QString& database, const QString& searchPath) {
    p.database = database;
    p.searchPath = searchPath;
    return p;
}

// Every test process shares one template database (schema comune and one company) and
// copies it per test: much faster than running the DDL each time. The template is built
// under another name and renamed when complete.
void ensureTemplate(db::Connection& admin, const db::ConnectionParams& server, const QString& tpl) {
    // Test processes may arrive here together: one builds while the others wait on the lock, then
    // find the finished template and skip the work.
    admin.execute(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kTemplateLock));
    try {
        if (admin.openRecordset(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {tpl}).recordCount() == 0) {
            const QString building = tpl + QStringLiteral("_b");
            // A database left under this name comes from a build that was interrupted, since the
            // lock keeps other builders out.
            admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + building);
            // PostgreSQL accepts an encoding or locale different from the template's only when
            // copying template0.
            admin.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                         "LC_COLLATE 'C' LC_CTYPE 'C'").arg(building));
            {
                // The inner block closes this connection before the rename, which PostgreSQL
                // refuses while a session is connected to the database.
                auto c = db::Connection::open(onDatabase(server, building, QString()));
                db::createCommonSchema(*c);
                db::createCompanySchema(*c, kTemplateCompany);
            }
            admin.execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, tpl));
        }
    } catch (...) {
        // The lock belongs to the session, not to a transaction, so an error would not release it
        // while the admin connection stays open.
        admin.execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kTemplateLock));
        throw;
    }
    admin.execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kTemplateLock));
}

} // namespace

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

std::optional<db::ConnectionParams> pgServer() {
    const QString file = qEnvironmentVariable("FERLANO_TEST_PG_FILE");
    if (file.isEmpty()) return std::nullopt;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    // "socketdir port user dbname"
    const QStringList parts = QString::fromUtf8(f.readAll()).simplified().split(QLatin1Char(' '));
    // The line "/tmp/pg 5433 tester prova" gives host, port, user and database in that order. Runs
    // of blanks and the final newline are already collapsed, and fields after the fourth are
    // ignored. Fewer than four count as no server.
    if (parts.size() < 4) return std::nullopt;
    db::ConnectionParams p;
    p.mode = db::ArchiveMode::Server;
    p.host = parts[0];
    p.port = parts[1].toInt();
    p.user = parts[2];
    p.database = parts[3];
    return p;
}

Archives::Archives(Backend backend, const QString& company) : m_backend(backend) {
    const QString schema = db::companySchemaName(company);
    if (backend == Backend::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) throw AppError(ErrPathNotFound, QStringLiteral("Cartella temporanea non creata"));
        const QDir dir(m_dir->path());
        QFile marker(dir.filePath(QStringLiteral("ANADIT")));
        marker.open(QIODevice::WriteOnly);
        m_commonParams.mode = m_companyParams.mode = db::ArchiveMode::Local;
        m_commonParams.sqliteFile = dir.filePath(QStringLiteral("comune.db"));
        m_companyParams.sqliteFile = dir.filePath(schema + QStringLiteral(".db"));
        // The company connection reaches the common tables through this attached file, under the
        // name that is a schema on PostgreSQL.
        m_companyParams.attach = {{QStringLiteral("comune"), m_commonParams.sqliteFile}};
        for (auto [params, kind] : {std::pair{m_commonParams, db::SchemaKind::Common},
                                    std::pair{m_companyParams, db::SchemaKind::Company}}) {
            // These are copies: creating the files and loading each schema without the attachment
            // leaves the stored parameters as they were, so the connections opened at the end
            // still attach the common file.
            params.create = true;
            params.attach.clear();
            db::loadSchema(*db::Connection::open(params), kind);
        }
    } else {
        const auto server = pgServer();
        if (!server) {
            m_skip = QStringLiteral("Server PostgreSQL di prova non avviato (FERLANO_TEST_PG_FILE)");
            return;
        }
        std::unique_ptr<db::Connection> admin;
        try {
            admin = db::Connection::open(*server);
        } catch (const AppError& e) {
            // Only a failed connection to the server turns into a skip; errors in the steps after
            // it leave the constructor as exceptions.
            m_skip = QStringLiteral("Server PostgreSQL di prova non raggiungibile: ") + e.description();
            return;
        }
        const QString tpl = templateName();
        ensureTemplate(*admin, *server, tpl);
        // A name no other test of the run has: the process number comes back during a long
        // run, and the database of a test that was ended stays.
        static std::atomic<int> counter{0};
        // Process 4211 making its first database with random value 0x1f gets
        // ferlano_t4211_1_0000001f. The counter tells apart the databases of one process, the
        // random part those of processes with the same number.
        m_pgDatabase = QStringLiteral("ferlano_t%1_%2_%3")
                           .arg(QCoreApplication::applicationPid())
                           .arg(++counter)
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // The template must be complete and without sessions here, because PostgreSQL does not
        // copy a database that others are connected to.
        admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_pgDatabase, tpl));
        m_commonParams = onDatabase(*server, m_pgDatabase, QStringLiteral("comune"));
        m_companyParams = onDatabase(*server, m_pgDatabase, schema + QStringLiteral(", comune"));
        // The template already holds company 001, so the DDL runs again just for another code,
        // adding its schema beside the one copied.
        if (company.toLower() != kTemplateCompany)
            db::createCompanySchema(*db::Connection::open(m_commonParams), company);
    }
    m_comune = openCommonAgain();
    m_ditta = openCompanyAgain();
    // Set last, so an early return for a missing server leaves it false and the test macros skip
    // or fail before touching the null connections.
    m_ready = true;
}

Archives::~Archives() {
    // The archive's own connections close before the database is dropped or the temporary folder
    // removed.
    m_ditta.reset();
    m_comune.reset();
    // No name means SQLite or a skipped server: there is no database to drop.
    if (m_pgDatabase.isEmpty()) return;
    const auto server = pgServer();
    if (!server) return; // the test's own server is gone, and its databases with it
    try {
        auto admin = db::Connection::open(*server);
        // The drop runs from the server's own database, as a session cannot drop the one it is in.
        // FORCE ends sessions still connected, such as a second connection a test left open.
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
    } catch (const std::exception&) {
        // the cluster goes away at the end of the run anyway
    }
}

// Another station's connections: what they hold open is not the program's own work.
std::unique_ptr<db::Connection> Archives::openCompanyAgain() const {
    std::unique_ptr<db::Connection> c = db::Connection::open(m_companyParams);
    c->setAnotherStation(true);
    return c;
}
std::unique_ptr<db::Connection> Archives::openCommonAgain() const {
    std::unique_ptr<db::Connection> c = db::Connection::open(m_commonParams);
    c->setAnotherStation(true);
    return c;
}

QStringList rowsOf(db::Connection& cn, const QString& sql, const QVariantList& bound) {
    QStringList rows;
    for (db::Recordset rs = cn.openRecordset(sql, bound); !rs.eof(); rs.moveNext()) {
        QStringList fields;
        // Nulls get no mark of their own here, unlike in balanceRows; a row of 1 and "abc" becomes
        // "1|abc".
        for (int i = 0; i < rs.fieldCount(); ++i)
            fields << rs.value(i).toString();
        rows << fields.join(u'|');
    }
    return rows;
}

QStringList balanceRows(db::Connection& cn, int year) {
    QStringList rows;
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo, importo1, importo2, "
                       "importo3, importo4 FROM bilcee WHERE anno = ? ORDER BY sezione, titolo, sotto_titolo, "
                       "progressivo, sub_progressivo, codice"),
        {year});
    for (; !rs.eof(); rs.moveNext()) {
        QStringList fields;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const Value v = rs.value(i);
            // Null is tested first so that a missing amount stays distinct from zero, and Currency
            // goes through its SQL text, giving one fixed form to compare. The other fields, the
            // key among them, use their plain text.
            fields << (v.isNull()                                   ? QStringLiteral("null")
                       : v.userType() == qMetaTypeId<Currency>() ? v.value<Currency>().toSqlString()
                                                                  : v.toString());
        }
        rows << fields.join(u' ');
    }
    return rows;
}

// Empty on PostgreSQL, where no temporary folder is made.
QString Archives::folder() const { return m_dir ? m_dir->path() : QString(); }

} // namespace fer::test
