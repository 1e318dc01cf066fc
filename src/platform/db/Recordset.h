#pragma once
// A client-side record set: every row is fetched when it opens, so the record count is
// exact and no read lock lingers. Moves, EOF/BOF and fields by name or position.
#include "types/Currency.h"
#include "types/DateValue.h"
#include "types/Value.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>
#include <vector>

namespace fer::db {

// The source of the failures that the database layer raises.
inline QString dbErrorSource() {
    return QStringLiteral("Ferlano.db");
}

// Error numbers of the record set, as the original access layer numbered them.
enum RecordsetError : long {
    adErrNoCurrentRecord = 3021, // a move or a read with EOF or BOF true
    adErrInvalidArgument = 3001, // a position outside the rows
    adErrItemNotFound = 3265,    // no field of that name
};

struct FieldInfo {
    QString name; // as the database reports it
    int type = 0; // TypeCode
    int size = 0; // defined size (texts: the declared width)
};

class Recordset;

namespace detail {

// Storage buffers of record sets, of one size, kept for reuse when released (up to a
// bounded total), so that reading large sets does not make the system hand out fresh
// memory each time.
void* acquireBuffer();
void releaseBuffer(void* p) noexcept;
struct BufferRelease {
    void operator()(void* p) const noexcept { releaseBuffer(p); }
};

// The rows of a record set, held compactly: one 8-byte payload and one tag per cell, in
// blocks (no copying as rows arrive); text bytes (UTF-8) in buffers of their own; other
// values in a side table. A cell's Value is made when it is read.
struct RecordsetData {
    enum Tag : quint8 { Null, Int, Int64, Money, Date, Double, Text, Other };
    static constexpr int BlockShift = 12;
    static constexpr qsizetype BlockCells = qsizetype(1) << BlockShift;
    struct Block {
        qint64 payload[BlockCells];
        quint8 tags[BlockCells];
    };
    static constexpr int BufferBytes = int(sizeof(Block)); // also the text buffers' size

    QVector<FieldInfo> fields;
    QHash<QString, int> byName;                                // lower-case name -> first column of that name
    std::vector<std::unique_ptr<Block, BufferRelease>> blocks; // cells row after row
    qsizetype cells = 0;
    std::vector<std::unique_ptr<char, BufferRelease>> textBuffers;
    int textUsed = 0; // bytes used in the last text buffer
    std::vector<Value> others;
    int rows = 0;

    quint8& tag(qsizetype cell) { return blocks[size_t(cell >> BlockShift)]->tags[cell & (BlockCells - 1)]; }
    quint8 tag(qsizetype cell) const {
        return blocks[size_t(cell >> BlockShift)]->tags[cell & (BlockCells - 1)];
    }
    qint64& payload(qsizetype cell) {
        return blocks[size_t(cell >> BlockShift)]->payload[cell & (BlockCells - 1)];
    }
    qint64 payload(qsizetype cell) const {
        return blocks[size_t(cell >> BlockShift)]->payload[cell & (BlockCells - 1)];
    }

    void add(Tag t, qint64 v) {
        if ((cells & (BlockCells - 1)) == 0) blocks.emplace_back(new (acquireBuffer()) Block);
        Block& b = *blocks.back();
        b.payload[cells & (BlockCells - 1)] = v;
        b.tags[cells & (BlockCells - 1)] = t;
        ++cells;
    }
    void addNull() { add(Null, 0); }
    void addMoney(const Currency& c) { add(Money, c.ticks()); }
    void addDate(QDate d) { add(Date, d.toJulianDay()); }
    void addDouble(double d);
    void addUtf8(const char* text, int bytes);
    void addOther(const Value& v) {
        add(Other, qint64(others.size()));
        others.push_back(v);
    }
    Value value(qsizetype cell) const;
    QString text(qsizetype cell) const { return textOf(payload(cell)); } // a Text cell's text
    QString textOf(qint64 payload) const;                                // of a Text cell's payload
    void set(qsizetype cell, const Value& v);
    void indexNames(); // fills byName from fields
};

} // namespace detail

// One column of the current row.
class Field {
public:
    Field(const Recordset* rs, int index) : m_rs(rs), m_index(index) {}
    QString name() const;
    int type() const;
    int definedSize() const;
    Value value() const; // null as a null Value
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
    void close() {
        m_data.reset();
        m_pos = -1;
    }

    int recordCount() const { return m_data ? m_data->rows : 0; }
    int fieldCount() const { return m_data ? int(m_data->fields.size()) : 0; }
    bool eof() const {
        return recordCount() == 0 || m_pos >= recordCount();
    }                                                            // past the last row (or no rows)
    bool bof() const { return recordCount() == 0 || m_pos < 0; } // before the first row (or no rows)
    // Moves as the original record set: after open the current row is the first one.
    // moveFirst/moveLast on an empty set, moveNext at EOF and movePrevious at BOF raise
    // adErrNoCurrentRecord; moveNext from the last row reaches EOF, movePrevious from the
    // first reaches BOF.
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    int absolutePosition() const { return m_pos; } // 0-based current row; -1 before first
    void setAbsolutePosition(int row);             // raises adErrInvalidArgument outside 0..count-1

    Field field(int index) const;           // throws AppError subscript when out of range
    Field field(const QString& name) const; // case-insensitive; throws AppError when missing
    int indexOf(const QString& name) const; // -1 when missing
    const FieldInfo& info(int index) const;

    // Values of the current row; raise adErrNoCurrentRecord at EOF/BOF.
    Value value(int index) const { return m_data->value(cell(index)); }
    Value value(const QString& name) const;
    Value operator[](const QString& name) const { return value(name); }

    // Quick reads of the current row for loops over many rows, without a Value: the cell's
    // amount when it holds one (a NUMERIC column's value), its text when it holds text;
    // nothing for any other cell, a null included, which the caller reads through value().
    // Raise as value() does.
    std::optional<Currency> moneyAt(int index) const;
    std::optional<QString> textAt(int index) const;
    bool isNullAt(int index) const;

    // Changes a value of the current row in memory only (the record windows' edit buffer).
    void setValue(int index, const Value& v);

private:
    friend class Connection;
    friend class Field;
    using Data = detail::RecordsetData;
    // The current row's cell of a column, checked: a read of many rows stays inline.
    qsizetype cell(int index) const {
        if (m_data && index >= 0 && index < m_data->fields.size() && m_pos >= 0 && m_pos < m_data->rows)
            return qsizetype(m_pos) * m_data->fields.size() + index;
        return checkedCell(index);
    }
    qsizetype checkedCell(int index) const; // raises as a read outside the rows and columns does
    QSharedPointer<Data> m_data;
    int m_pos = -1;
};

} // namespace fer::db
