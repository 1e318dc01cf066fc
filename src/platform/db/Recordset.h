#pragma once
// A client-side record set: every row is fetched when it opens, so the record count is
// exact and no read lock lingers. Moves, EOF/BOF and fields by name or position.
#include "common/types/Currency.h"
#include "common/types/DateValue.h"
#include "common/types/Value.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

namespace fer::db {

struct FieldInfo {
    QString name;   // as the database reports it
    int type = 0;   // TypeCode
    int size = 0;   // defined size (texts: the declared width)
};

class Recordset;

// One column of the current row.
class Field {
public:
    Field(const Recordset* rs, int index) : m_rs(rs), m_index(index) {}
    QString name() const;
    int type() const;
    int definedSize() const;
    Value value() const;      // null as a null Value
    bool isNull() const;
    int index() const { return m_index; }

private:
    const Recordset* m_rs;
    int m_index;
};

class Recordset {
public:
    Recordset() = default;

    bool isOpen() const { return bool(m_data); }
    void close() { m_data.reset(); m_pos = -1; }

    int recordCount() const;
    int fieldCount() const;
    bool eof() const;     // past the last row (or no rows)
    bool bof() const;     // before the first row (or no rows)
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    int absolutePosition() const { return m_pos; } // 0-based current row; -1 before first
    void setAbsolutePosition(int row);

    Field field(int index) const;              // throws AppError subscript when out of range
    Field field(const QString& name) const;    // case-insensitive; throws AppError when missing
    int indexOf(const QString& name) const;    // -1 when missing
    const FieldInfo& info(int index) const;

    Value value(int index) const;
    Value value(const QString& name) const;
    Value operator[](const QString& name) const { return value(name); }

    // Changes a value of the current row in memory only (the record windows' edit buffer).
    void setValue(int index, const Value& v);

private:
    friend class Connection;
    friend class Field;
    struct Data {
        QVector<FieldInfo> fields;
        QVector<QVector<Value>> rows;
    };
    QSharedPointer<Data> m_data;
    int m_pos = -1;
};

} // namespace fer::db
