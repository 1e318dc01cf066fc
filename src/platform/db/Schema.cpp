/*
 * Turns one DDL text per kind of schema into the statements of either archive mode, and uses them
 * to create a schema, fill an existing one or bring an older one up to date. schemaStatements
 * fills in the key columns for the mode and splits the text; its callers run the result in order
 * inside a transaction. Creation on a server also points the search path at the new schema, so
 * that unqualified names land there. An upgrade makes the missing tables first, then the missing
 * columns, and passes over a failure when the object turns out to exist after all.
 */
#include "platform/db/Schema.h"

#include "platform/db/Transaction.h"
#include "types/AppError.h"

#include <QRegularExpression>

namespace fer::db {

namespace {

// kCommonDdl, kCompanyDdl: the text of data/schema/*.sql.
#include "platform/db/SchemaDdl.inc"

// The text for {R} is the whole column, name included, while {K} stands for type and key alone, so
// the DDL writes the column's name before it.
QString rowKey(ArchiveMode mode) {
    return mode == ArchiveMode::Local ? QStringLiteral("rowid INTEGER PRIMARY KEY AUTOINCREMENT")
                                      : QStringLiteral("rowid BIGSERIAL PRIMARY KEY");
}

QString serialKey(ArchiveMode mode) {
    return mode == ArchiveMode::Local ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                      : QStringLiteral("SERIAL PRIMARY KEY");
}

// Statements run in the order of the text, so the DDL must define a table before its indexes. Both
// callers wrap the run in inTransaction.
void runStatements(Connection& c, SchemaKind kind) {
    for (const QString& sql : schemaStatements(kind, c.mode())) c.execute(sql);
}

// Server mode: creates the schema and its tables with the search path pointing at it for
// the length of the work, then gives the path back.
void createServerSchema(Connection& server, const QString& schema, SchemaKind kind) {
    if (server.mode() != ArchiveMode::Server)
        throw AppError(ErrInvalidProcCall, QStringLiteral("Schema di archivio solo in modalità server"),
                       QStringLiteral("Ferlano.db"));
    inTransaction(server, [&] {
        const QString previous =
            server.openRecordset(QStringLiteral("SELECT current_setting('search_path')")).value(0).toString();
        // An identifier cannot be bound as a value, so it is joined to the text; it is either the
        // fixed "comune" or a name that companySchemaName has checked. If the schema exists
        // already, the statement fails and the work ends there.
        server.execute(QStringLiteral("CREATE SCHEMA ") + schema);
        // The last argument limits the setting to the current transaction, so a failure before the
        // path is given back does not leave the connection on the new schema.
        server.execute(QStringLiteral("SELECT set_config('search_path', ?, true)"), {schema});
        runStatements(server, kind);
        server.execute(QStringLiteral("SELECT set_config('search_path', ?, true)"), {previous});
    });
}

} // namespace

QStringList schemaStatements(SchemaKind kind, ArchiveMode mode) {
    QString text = QString::fromUtf8(kind == SchemaKind::Common ? kCommonDdl : kCompanyDdl);
    static const QRegularExpression comment(QStringLiteral("--[^\n]*"));
    // Comments go before the split, since a semicolon in one would cut a statement in two. Neither
    // step knows of quotes, so the DDL must not hold "--" or ";" inside a literal.
    text.remove(comment);
    text.replace(QLatin1String("{R}"), rowKey(mode));
    text.replace(QLatin1String("{K}"), serialKey(mode));
    QStringList out;
    for (const QString& s : text.split(QLatin1Char(';'))) {
        // Trimmed so that each statement begins with its keyword, which the anchored pattern in
        // upgradeSchema relies on.
        const QString sql = s.trimmed();
        if (!sql.isEmpty()) out << sql;
    }
    return out;
}

void loadSchema(Connection& c, SchemaKind kind) {
    // current_schema() is null when no schema on the search path exists; an unqualified CREATE
    // TABLE would then fail with the server's own message.
    if (c.mode() == ArchiveMode::Server
        && c.openRecordset(QStringLiteral("SELECT current_schema()")).field(0).isNull())
        throw AppError(ErrDatabase, QStringLiteral("Nessuno schema del percorso di ricerca esiste"),
                       QStringLiteral("Ferlano.db"));
    inTransaction(c, [&] { runStatements(c, kind); });
}

void upgradeSchema(Connection& c, SchemaKind kind) {
    // The program's own records: the gesture that opens the archive changed nothing of the user's.
    const Connection::OwnRecords own(c);
    struct Added {
        SchemaKind kind;
        const char *table, *column, *type;
    };
    // The columns come without a default, so rows already there read null in them. The type text
    // is used as it stands in both modes.
    static const Added added[] = {{SchemaKind::Company, "notaimp", "voce", "VARCHAR(20)"},
                                  {SchemaKind::Company, "pagbol", "id_stampa", "VARCHAR(40)"},
                                  {SchemaKind::Company, "blcanno", "id_stampa", "VARCHAR(40)"},
                                  {SchemaKind::Company, "pagbol", "stampa_dal", "INTEGER"},
                                  {SchemaKind::Company, "pagbol", "stampa_al", "INTEGER"},
                                  {SchemaKind::Company, "blcanno", "stampa_dal", "INTEGER"},
                                  {SchemaKind::Company, "blcanno", "stampa_al", "INTEGER"},
                                  {SchemaKind::Company, "bolstampe", "login", "VARCHAR(64)"},
                                  {SchemaKind::Company, "bolstampe", "registrata", "TIMESTAMP"}};
    // The tables the schema gained, made with their indexes as the schema makes them.
    static const std::pair<SchemaKind, const char*> tables[] = {{SchemaKind::Company, "bolstampe"}};
    // Tables come before columns, because the columns to add include some of bolstampe, which an
    // older archive may not have yet.
    for (const auto& [k, name] : tables) {
        const QString table = QString::fromLatin1(name);
        if (k != kind || c.tableExists(table)) continue;
        // For bolstampe this takes "CREATE TABLE bolstampe (" and "CREATE UNIQUE INDEX x ON
        // bolstampe (". The space required after the name keeps out a longer one such as
        // bolstampe2, so the DDL must write that space.
        const QRegularExpression its(
            QStringLiteral("^CREATE (TABLE %1 |(UNIQUE )?INDEX \\w+ ON %1 )").arg(table));
        try {
            inTransaction(c, [&] {
                for (const QString& sql : schemaStatements(kind, c.mode()))
                    if (its.match(sql).hasMatch()) c.execute(sql);
            });
        } catch (const AppError&) {
            if (!c.tableExists(table)) throw; // made meanwhile by another station: as it should be
        }
    }
    for (const Added& a : added) {
        if (a.kind != kind) continue;
        const QString table = QString::fromLatin1(a.table), column = QString::fromLatin1(a.column);
        int type = 0, size = 0;
        // Only presence counts: the type and size found are not compared with the list.
        if (c.columnInfo(table, column, type, size)) continue;
        try {
            c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, QString::fromLatin1(a.type)));
        } catch (const AppError&) {
            // Another station may have added the column between the look and the ALTER; the
            // failure is passed on only if the column is still absent.
            if (!c.columnInfo(table, column, type, size)) throw;
        }
    }
}

bool isValidCompanyCode(const QString& code) {
    // Unlike $, \z does not accept a final newline. An empty code fails too.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]+\\z"));
    return re.match(code).hasMatch();
}

QString companySchemaName(const QString& code) {
    if (!isValidCompanyCode(code))
        throw AppError(ErrInvalidProcCall, QStringLiteral("Codice ditta non valido: '%1'").arg(code),
                       QStringLiteral("Ferlano.db"));
    // AB1 and ab1 both give dittab1, so codes that differ only in case share one schema.
    return QStringLiteral("ditt") + code.toLower();
}

void createCommonSchema(Connection& server) {
    createServerSchema(server, QStringLiteral("comune"), SchemaKind::Common);
}

void createCompanySchema(Connection& server, const QString& code) {
    createServerSchema(server, companySchemaName(code), SchemaKind::Company);
}

} // namespace fer::db
