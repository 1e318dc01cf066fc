#pragma once
// The sample archives: the common database's chart data (CEE chart, notes titles), the
// sample companies of data/sample and, for benchmarks, a large company of any size.
//
// Every writer expects the tables already created (empty) and writes in one transaction.
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace fer::sample {

// The CEE chart (pdccee, four variants) and the notes titles (desni).
void writeChart(db::Connection& comune);

// Release 2009-02-16 of the taxonomy (tasson), the links of the post-reform CEE charts to
// it (pdctas) and the links of the sample's memorandum accounts (ordtas).
void writeTaxonomy2009(db::Connection& comune);

// The common database of the sample: users, companies and their registry data, chart
// of accounts, memorandum accounts, and the chart data of writeChart.
void writeCommon(db::Connection& comune);
// One sample company's database.
void writeCompany(db::Connection& ditta, const QString& code);

// Local mode: comune.db, ditt<code>.db of every sample company and the ANADIT marker in
// `folder` (created when missing; existing archives are replaced).
void writeLocalArchives(const QString& folder);
// Server mode: the schemas that the sample writes ("comune" and "ditt<code>" of every
// sample company), and those of `schemas` that the server's database already holds.
QStringList serverSchemas();
QStringList existingSchemas(db::Connection& server, const QStringList& schemas);
// What a server's existing archives get: refused (an office's archives are never dropped
// unless asked for) or replaced, their data lost.
enum class Existing { Refuse, Replace };
// "Il database <db> contiene già ...": the refusal of existing schemas, naming them and
// the option that replaces them.
QString existingSchemasText(const QString& database, const QStringList& schemas);
// The role that the archives on a server belong to: the owner of the database (the office's
// role), whichever role loads them, so that every user who is a member of it can use them.
// Refused (AppError naming the role to use) when the loading role is not a member of it;
// with `officeRole`, also when the database belongs to an administrator of the server.
QString archivesOwner(db::Connection& server, bool officeRole);

// An item of Attivo B (sub-title 1 to 3 and item number) that one year leaves out: its
// accounts have no balance in `year` nor in the year before, the balance of `year` has no
// row for it (nor for its own level, where the chart groups sub-items under it), and the
// register places no asset on it.
struct LeftOut {
    int year;
    int sottoTitolo;
    int progressivo;
};

// A large company for benchmarks: `accounts` accounts on the post-2004 ordinary chart,
// two fiscal years (`year` - 1 and `year`), chart of accounts number "9"; the figures of
// the items it does not leave out are those of the same company without `leftOut`.
struct LargeCompany {
    QString code = QStringLiteral("900");
    int accounts = 5000;
    int year = 2025;
    unsigned seed = 1;
    QVector<LeftOut> leftOut{};
    // Whether `year` leaves out item `progressivo` of sub-title `sottoTitolo` of Attivo B.
    bool leaves(int year, int sottoTitolo, int progressivo) const;
    // Whether some year leaves it out.
    bool leaves(int sottoTitolo, int progressivo) const;
};

// Server mode: schemas "comune" and "ditt<code>" in the database of `server`, and the large
// company when asked for (its rows of the common schema and its own schema), written in
// one transaction (a failure or an end of the program leaves the database as it was) and
// given to archivesOwner. Existing schemas are refused (AppError with existingSchemasText)
// unless `existing` is Replace. On a server, every writer below ends by analysing the tables
// of the schema it wrote.
void writeServerArchives(const db::ConnectionParams& server, Existing existing,
                         const std::optional<LargeCompany>& large = std::nullopt);
void writeLargeCommon(db::Connection& comune, const LargeCompany& wanted);
void writeLargeCompany(db::Connection& ditta, const LargeCompany& wanted);
// Its fixed-asset register (beniamm, ammort, ammdit, cespiti); part of writeLargeCompany.
void writeLargeRegister(db::Connection& ditta, const LargeCompany& wanted);
// Adds the large company to existing local archives (its common rows and its file).
void addLargeToLocalArchives(const QString& folder, const LargeCompany& wanted);

} // namespace fer::sample
