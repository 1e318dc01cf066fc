/*
 * Maps column types from two engines onto one ColumnType and settles the types that a declaration
 * leaves open. SQLite columns are read from their declared text, PostgreSQL ones from an OID with
 * its modifier, which fromPgType unpacks before handing over to fromPgField; both roads share the
 * money and text helpers. An SQLite expression has no declaration and comes out as Derived, so
 * deriveColumn must run after its cells are read, and it may rewrite them in place. In the other
 * direction, toBindable turns values into forms that can be bound.
 */
#include "platform/db/ColumnType.h"

#include "types/Currency.h"
#include "types/DateValue.h"
#include "platform/db/Connection.h"

#include <QDate>
#include <QRegularExpression>
#include <bit>

namespace fer::db::detail {

namespace {

// PostgreSQL type OIDs.
namespace pgtype {
enum : int {
    Bool = 16,
    Int8 = 20,
    Int2 = 21,
    Int4 = 23,
    Text = 25,
    Oid = 26,
    Float4 = 700,
    Float8 = 701,
    BpChar = 1042,
    VarChar = 1043,
    Date = 1082,
    Timestamp = 1114,
    TimestampTz = 1184,
    Numeric = 1700,
};
} // namespace pgtype

constexpr int PgVarHeader = 4; // the modifier of a sized type counts this header

// Currency code for an amount with four decimals, 5 for another declared scale, 131 for
// a number of no declared scale (sums and other expressions).
ColumnType money(int scale, bool declared) {
    if (!declared) return {adNumeric, 19, ValueKind::Money};
    return {scale == 4 ? adCurrency : adDouble, 8, ValueKind::Money};
}

// Width 0 and the -1 of a type without modifier both count as undeclared.
ColumnType text(int width) {
    // A text without a declared width gets the code whose literal neither cuts nor pads.
    if (width > 0) return {adChar, width, ValueKind::Text};
    return {adVarWChar, 0, ValueKind::Text};
}

} // namespace

ColumnType fromDeclaredType(const QString& declared) {
    const QString d = declared.trimmed().toUpper();
    if (d.isEmpty()) return {adEmpty, 0, ValueKind::Derived};

    // Name and the numbers in parentheses: "NUMERIC(18,4)", "VARCHAR(40)".
    static const QRegularExpression re(QStringLiteral(R"(^([A-Z ]+?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\z)"));
    // "NUMERIC(18,4)" gives the name NUMERIC, n1 18 and scale 4. A text that does not fit the
    // pattern is kept whole as the name, so it usually ends at the last return as a plain text
    // code.
    const auto m = re.match(d);
    const QString name = m.hasMatch() ? m.captured(1) : d;
    const int n1 = m.hasMatch() ? m.captured(2).toInt() : 0;
    // A scale of zero still counts as declared: "NUMERIC(18,0)" has one, "NUMERIC(18)" has none
    // and is typed like a sum.
    const bool hasScale = m.hasMatch() && !m.captured(3).isEmpty();
    const int scale = hasScale ? m.captured(3).toInt() : 0;

    if (name == QLatin1String("SMALLINT")) return {adSmallInt, 2, ValueKind::Int};
    if (name == QLatin1String("INTEGER") || name == QLatin1String("INT") || name == QLatin1String("SERIAL"))
        return {adInteger, 4, ValueKind::Int};
    if (name == QLatin1String("BIGINT") || name == QLatin1String("BIGSERIAL"))
        return {adInteger, 8, ValueKind::Int64};
    if (name == QLatin1String("NUMERIC") || name == QLatin1String("DECIMAL"))
        return money(scale, hasScale);
    if (name == QLatin1String("DATE")) return {adDate, 8, ValueKind::Date};
    if (name == QLatin1String("VARCHAR") || name == QLatin1String("CHAR") || name == QLatin1String("CHARACTER")
        || name == QLatin1String("CHARACTER VARYING"))
        return text(n1);
    if (name == QLatin1String("TEXT")) return text(0);
    if (name == QLatin1String("REAL") || name == QLatin1String("DOUBLE") || name == QLatin1String("FLOAT")
        || name == QLatin1String("DOUBLE PRECISION"))
        return {adDouble, 8, ValueKind::AsIs};
    if (name == QLatin1String("BOOLEAN")) return {adBoolean, 2, ValueKind::AsIs};
    if (name == QLatin1String("TIMESTAMP") || name == QLatin1String("DATETIME"))
        return {adDBTimeStamp, 16, ValueKind::AsIs};
    return {adVarWChar, 0, ValueKind::AsIs};
}

ColumnType fromPgField(int oid, int length, int precision) {
    switch (oid) {
    case pgtype::Int2:
        return {adSmallInt, 2, ValueKind::Int};
    case pgtype::Int4:
        return {adInteger, 4, ValueKind::Int};
    case pgtype::Int8:
    case pgtype::Oid:
        return {adInteger, 8, ValueKind::Int64};
    case pgtype::Numeric:
        // For numeric, `length` carries the total digits and `precision` the scale; -1 in either
        // means that no scale was declared.
        return money(precision, precision >= 0 && length > 0);
    case pgtype::Date:
        return {adDate, 8, ValueKind::Date};
    case pgtype::VarChar:
    case pgtype::BpChar:
        return text(length);
    case pgtype::Text:
        return text(0);
    case pgtype::Float4:
    case pgtype::Float8:
        return {adDouble, 8, ValueKind::AsIs};
    case pgtype::Bool:
        return {adBoolean, 2, ValueKind::AsIs};
    case pgtype::Timestamp:
    case pgtype::TimestampTz:
        return {adDBTimeStamp, 16, ValueKind::AsIs};
    default: return {adVarWChar, 0, ValueKind::AsIs};
    }
}

ColumnType fromPgType(int oid, int typmod) {
    // The catalogue stores -1 for a type without modifier; passing -1 on keeps it from being read
    // as a width or scale.
    if (typmod < PgVarHeader) return fromPgField(oid, -1, -1);
    if (oid == pgtype::Numeric) {
        // numeric(18,4) is stored as 18 * 65536 + 4 + 4 = 1179656: without the header, the high
        // half gives 18 and the low half 4.
        const int m = typmod - PgVarHeader;
        return fromPgField(oid, (m >> 16) & 0xffff, m & 0xffff);
    }
    // varchar(40) is stored as 44. Types that have no width ignore this argument.
    return fromPgField(oid, typmod - PgVarHeader, -1);
}

ColumnType deriveColumn(RecordsetData& d, int column) {
    using Tag = RecordsetData::Tag;
    // Cells lie row after row, so stepping by the field count stays in one column: with 3 fields,
    // column 1 visits cells 1, 4, 7.
    const qsizetype columns = d.fields.size();
    bool anyDouble = false, anyInteger = false, anyOther = false;
    for (qsizetype c = column; c < d.cells; c += columns) {
        switch (d.tag(c)) {
        case Tag::Null: break;
        case Tag::Double: anyDouble = true; break;
        case Tag::Int:
        case Tag::Int64: anyInteger = true; break;
        default: anyOther = true; break;
        }
    }
    // A single cell that is neither null nor a number leaves the whole column as read, as does a
    // column that is empty or all null.
    if (anyOther || (!anyDouble && !anyInteger)) return {adVarWChar, 0, ValueKind::AsIs};
    if (!anyDouble) return {adInteger, 8, ValueKind::Int64};
    // Conversion waits for a second pass because only now is every cell known to be a number or
    // null; converting during the first could leave a column half changed.
    for (qsizetype c = column; c < d.cells; c += columns) {
        if (d.tag(c) == Tag::Double) {
            d.tag(c) = Tag::Money;
            // The payload holds the bits of the double, not its number, hence the bit_cast before
            // the conversion to ticks.
            d.payload(c) = Currency::fromDouble(std::bit_cast<double>(d.payload(c))).ticks();
        } else if (d.tag(c) != Tag::Null) {
            d.tag(c) = Tag::Money;
            // An integer's payload is the number itself, so it is scaled from whole units; copying
            // it unchanged would make it a count of ticks.
            d.payload(c) = Currency::fromUnits(d.payload(c)).ticks();
        }
    }
    return {adNumeric, 19, ValueKind::Money};
}

QVariant toBindable(const QVariant& v) {
    // A null date or amount also becomes a null string here, before the type tests below could
    // format it.
    if (!v.isValid() || v.isNull()) return QVariant(QMetaType::fromType<QString>());
    const int t = v.userType();
    if (t == qMetaTypeId<Currency>()) return v.value<Currency>().toSqlString();
    if (t == qMetaTypeId<DateValue>()) return v.value<DateValue>().date().toString(Qt::ISODate);
    if (t == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
    return v;
}

} // namespace fer::db::detail
