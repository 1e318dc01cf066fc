#pragma once
// How a column's declared type becomes the type code, the defined size and the kind of
// value that a record set gives. Shared by the record-set readers and the catalogue look-up.
#include "types/Value.h"
#include "platform/db/Recordset.h"

#include <QString>

namespace fer::db::detail {

// The kind of value a column's cells are turned into.
enum class ValueKind {
    Int,     // int (SMALLINT, INTEGER)
    Int64,   // qint64 (BIGINT)
    Money,   // fer::Currency, rounded to four decimals (NUMERIC, DECIMAL)
    Date,    // QDate (SQLite: the text yyyy-mm-dd)
    Text,    // QString
    AsIs,    // what the engine gives
    Derived, // SQLite expression without a declared type: decided from the values
};

struct ColumnType {
    int type = 0; // TypeCode
    int size = 0; // defined size: declared text width, else the binary width
    ValueKind kind = ValueKind::AsIs;
};

// A declared SQLite type ("VARCHAR(40)", "NUMERIC(18,4)", ...); an empty text (no
// declared type) gives ValueKind::Derived.
ColumnType fromDeclaredType(const QString& declared);
// A PostgreSQL type from its OID and the driver's length and precision (varchar: the
// width; numeric: precision and scale; -1 when the type has no modifier).
ColumnType fromPgField(int oid, int length, int precision);
// The same from the type modifier as the catalogue stores it.
ColumnType fromPgType(int oid, int typmod);

// The column type of an expression column, from the cells read: any number with
// decimals makes every number of the column an amount; whole numbers only, a long.
ColumnType deriveColumn(RecordsetData& d, int column);

// A value to bind, as the engines take it: amounts and dates as their SQL texts (an
// amount never through a double), every null as a typed null.
QVariant toBindable(const QVariant& v);

} // namespace fer::db::detail
