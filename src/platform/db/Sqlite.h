#pragma once
// Local mode's statements, run on the handle of Qt's SQLite connection: record sets are
// read straight into their compact cells (no value object per cell on the way) and the
// declared type of each column comes with the statement.
#include "platform/db/Recordset.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

struct sqlite3;

namespace fer::db::detail {

// The engine handle of an open QSQLITE connection; null for any other.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// Runs one statement with its bound values. With `rows`, a statement's result rows fill
// it (fields and cells); without, they are passed over. Returns the rows changed by a
// statement that writes (0 for one that only reads). Raises AppError with the SQL.
int sqliteRun(sqlite3* db, const QString& sql, const QVariantList& bound, RecordsetData* rows);

} // namespace fer::db::detail
