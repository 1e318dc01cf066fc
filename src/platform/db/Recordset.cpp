/*
 * Holds the rows of a record set in compact cells and gives them back through a cursor that checks
 * row and column. Rows are appended cell after cell into fixed-size blocks, while text bytes, and
 * values without a compact form, go to storage of their own that the cell's payload points into. A
 * read turns the current row and a column into one cell number and decodes that cell by its tag.
 * Blocks and text buffers come from one process-wide pool under a mutex. Copies of a Recordset
 * share the rows but not the position, so a value set through one is read through the others.
 */
#include "platform/db/Recordset.h"

#include "types/AppError.h"

#include <bit>
#include <cstring>
#include <mutex>

namespace fer::db {

// ---- storage ----

namespace detail {

namespace {

// At most this much memory stays kept for reuse.
constexpr size_t kPoolBuffers = (size_t(32) << 20) / sizeof(RecordsetData::Block);

struct BufferPool {
    std::mutex lock;
    std::vector<void*> free;
    // Room for all 910 buffers (32 MiB over 36,864 bytes each) is taken here, so that the
    // push_back in releaseBuffer, which is noexcept, never has to allocate.
    BufferPool() { free.reserve(kPoolBuffers); }
};

// Never destroyed: record sets may be released during the program's exit.
BufferPool& pool() {
    static BufferPool* p = new BufferPool;
    return *p;
}

// A text cell's payload: text buffer, offset in it, length in bytes.
constexpr qint64 textRef(size_t buffer, int offset, int bytes) {
    // Buffer 2, offset 100, length 5 packs as 2 in the high 32 bits, 100 in the next 16 and 5 in
    // the low 16; textOf takes it apart the same way.
    return (qint64(buffer) << 32) | (qint64(offset) << 16) | qint64(bytes);
}
static_assert(RecordsetData::BufferBytes <= 0xffff, "text offsets and lengths take 16 bits");

} // namespace

// A reused buffer still holds its former bytes, so a cell or a text must be written before it is
// read. Blocks and text buffers have one size, hence either can take over what the other released.
void* acquireBuffer() {
    {
        std::lock_guard guard(pool().lock);
        if (!pool().free.empty()) {
            void* p = pool().free.back();
            pool().free.pop_back();
            return p;
        }
    }
    return ::operator new(sizeof(RecordsetData::Block));
}

void releaseBuffer(void* p) noexcept {
    if (!p) return;
    {
        std::lock_guard guard(pool().lock);
        if (pool().free.size() < kPoolBuffers) {
            pool().free.push_back(p);
            return;
        }
    }
    ::operator delete(p);
}

void RecordsetData::addUtf8(const char* text, int bytes) {
    // A text longer than a whole buffer (36,864 bytes) becomes an Other cell, so textAt gives
    // nothing for it and value() has to read it.
    if (bytes > BufferBytes) return addOther(QString::fromUtf8(text, bytes));
    // A text never straddles two buffers: with 36,860 bytes used, one of 10 bytes opens a new
    // buffer and the last 4 stay unused.
    if (textBuffers.empty() || textUsed + bytes > BufferBytes) {
        textBuffers.emplace_back(static_cast<char*>(acquireBuffer()));
        textUsed = 0;
    }
    if (bytes > 0) std::memcpy(textBuffers.back().get() + textUsed, text, size_t(bytes));
    // The cell records where the text starts, so it is added before textUsed moves on.
    add(Text, textRef(textBuffers.size() - 1, textUsed, bytes));
    textUsed += bytes;
}

void RecordsetData::addDouble(double d) {
    add(Double, std::bit_cast<qint64>(d));
}

Value RecordsetData::value(qsizetype cell) const {
    // Cell 5000 lies in block 1 (5000 >> 12), at place 904.
    const Block& b = *blocks[size_t(cell >> BlockShift)];
    const qsizetype at = cell & (BlockCells - 1);
    const qint64 v = b.payload[at];
    switch (b.tags[at]) {
    case Null:
        return nullValue();
    case Int:
        return QVariant(int(v));
    case Int64:
        return QVariant(qlonglong(v));
    case Money:
        return QVariant::fromValue(Currency::fromTicks(v));
    case Date:
        return QVariant(QDate::fromJulianDay(v));
    case Double:
        return QVariant(std::bit_cast<double>(v));
    case Text:
        return QVariant(textOf(v));
    default:
        return others[size_t(v)];
    }
}

QString RecordsetData::textOf(qint64 v) const {
    const int bytes = int(v & 0xffff);
    if (bytes == 0) return QString::fromLatin1("", 0); // empty, not null
    return QString::fromUtf8(textBuffers[size_t(v >> 32)].get() + ((v >> 16) & 0xffff), bytes);
}

// The value goes to the side table even when it is an int or an amount, so moneyAt and textAt give
// nothing for a cell once set. Each call adds an entry: a cell set three times leaves three, of
// which the last is read.
void RecordsetData::set(qsizetype cell, const Value& v) {
    tag(cell) = Other;
    payload(cell) = qint64(others.size());
    others.push_back(v);
}

void RecordsetData::indexNames() {
    // Without regard to case; of two columns of one name the first wins.
    byName.clear();
    // An insert overwrites, hence the walk from the last column: with Id, Nome, ID the name id
    // ends at 0.
    for (qsizetype i = fields.size() - 1; i >= 0; --i)
        byName.insert(fields[i].name.toLower(), int(i));
}

} // namespace detail

namespace {

[[noreturn]] void noCurrentRecord() {
    throw AppError(adErrNoCurrentRecord,
                   QStringLiteral("BOF o EOF è True, oppure il record corrente è stato eliminato. "
                                  "L'operazione richiede un record corrente."),
                   dbErrorSource());
}

[[noreturn]] void notOpen() {
    throw AppError(adErrInvalidArgument, QStringLiteral("Operazione non consentita: il recordset è chiuso."),
                   dbErrorSource());
}

} // namespace

// ---- Field ----

QString Field::name() const {
    return m_rs->info(m_index).name;
}
int Field::type() const {
    return m_rs->info(m_index).type;
}
int Field::definedSize() const {
    return m_rs->info(m_index).size;
}
Value Field::value() const {
    // A Field holds only the set's address and a column, so it reads whatever row is current at
    // the call, and the set must outlive it.
    return m_rs->m_data->value(m_rs->cell(m_index));
}
bool Field::isNull() const {
    return m_rs->m_data->tag(m_rs->cell(m_index)) == detail::RecordsetData::Null;
}

// ---- Recordset ----

void Recordset::moveFirst() {
    if (!m_data) notOpen();
    if (recordCount() == 0) noCurrentRecord();
    m_pos = 0;
}

void Recordset::moveLast() {
    if (!m_data) notOpen();
    if (recordCount() == 0) noCurrentRecord();
    m_pos = recordCount() - 1;
}

void Recordset::moveNext() {
    if (!m_data) notOpen();
    // With 3 rows, position 2 moves on to 3, which is EOF, and a further move raises. From BOF
    // (-1) the move reaches row 0.
    if (eof()) noCurrentRecord();
    ++m_pos;
}

void Recordset::movePrevious() {
    if (!m_data) notOpen();
    if (bof()) noCurrentRecord();
    --m_pos;
}

void Recordset::setAbsolutePosition(int row) {
    if (!m_data) notOpen();
    // EOF and BOF cannot be reached this way, and an empty set refuses every position.
    if (row < 0 || row >= recordCount())
        throw AppError(adErrInvalidArgument,
                       QStringLiteral("Gli argomenti non sono del tipo corretto, non sono compresi "
                                      "nell'intervallo consentito o sono in conflitto."),
                       dbErrorSource());
    m_pos = row;
}

const FieldInfo& Recordset::info(int index) const {
    if (!m_data) notOpen();
    if (index < 0 || index >= m_data->fields.size()) throw AppError::subscript();
    return m_data->fields[index];
}

int Recordset::indexOf(const QString& name) const {
    // On a closed set a name counts as missing, so field(name) raises adErrItemNotFound there,
    // while field(index) raises adErrInvalidArgument.
    if (!m_data) return -1;
    return m_data->byName.value(name.toLower(), -1);
}

Field Recordset::field(int index) const {
    info(index); // checks the index
    return Field(this, index);
}

Field Recordset::field(const QString& name) const {
    const int i = indexOf(name);
    if (i < 0)
        throw AppError(adErrItemNotFound,
                       QStringLiteral("Impossibile trovare l'elemento nell'insieme corrispondente al "
                                      "nome o al numero richiesto: ") +
                           name,
                       dbErrorSource());
    return Field(this, i);
}

qsizetype Recordset::checkedCell(int index) const {
    // A closed set is reported first, then a bad column, then the lack of a current row.
    info(index); // checks the index
    if (eof() || bof()) noCurrentRecord();
    return qsizetype(m_pos) * m_data->fields.size() + index;
}

Value Recordset::value(const QString& name) const {
    return field(name).value();
}

std::optional<Currency> Recordset::moneyAt(int index) const {
    // Taken first, because cell() raises on a closed set before m_data is dereferenced.
    const qsizetype c = cell(index);
    if (m_data->tag(c) != detail::RecordsetData::Money) return std::nullopt;
    return Currency::fromTicks(m_data->payload(c));
}

std::optional<QString> Recordset::textAt(int index) const {
    const qsizetype c = cell(index);
    if (m_data->tag(c) != detail::RecordsetData::Text) return std::nullopt;
    return m_data->text(c);
}

bool Recordset::isNullAt(int index) const {
    return m_data->tag(cell(index)) == detail::RecordsetData::Null;
}

void Recordset::setValue(int index, const Value& v) {
    // A null set stays a null (isNull reads the tag).
    const qsizetype c = cell(index);
    if (isNullValue(v) || isEmptyValue(v)) {
        m_data->tag(c) = detail::RecordsetData::Null;
        return;
    }
    m_data->set(c, v);
}

} // namespace fer::db
