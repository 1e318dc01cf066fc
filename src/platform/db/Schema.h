#pragma once
// The tables of the common and of the company database (data/schema/common.sql and
// company.sql, embedded at build time): one DDL for both engines, whose row key and
// serial key declarations are filled in per engine.
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

namespace fer::db {

enum class SchemaKind { Common, Company };

// The statements that create every table and index of the schema, for the engine.
QStringList schemaStatements(SchemaKind kind, ArchiveMode mode);

// Creates the tables and indexes in one transaction (or in the caller's): local mode in
// the connection's file, server mode in the first schema of the search path, which must
// exist.
void loadSchema(Connection& c, SchemaKind kind);

// The tables and columns the schema gained after archives were first made, added to an
// archive that lacks them (an archive another station has just brought up to date is left as
// it is). What it adds is the program's own (Connection::OwnRecords): the gesture that opens
// the archive stores nothing of the user's. Raises AppError when a table or a column cannot
// be added.
void upgradeSchema(Connection& c, SchemaKind kind);

// Company codes name files and schemas: letters and digits only.
bool isValidCompanyCode(const QString& code);
// "ditt" and the code in lower case: the company's file base name and server schema.
// Raises AppError for a code that is not valid.
QString companySchemaName(const QString& code);

// Server mode: CREATE SCHEMA comune / ditt<code> and its tables, in one transaction.
// The connection's search path is left as it was.
void createCommonSchema(Connection& server);
void createCompanySchema(Connection& server, const QString& code);

} // namespace fer::db
