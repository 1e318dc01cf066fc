/*
 * Turns cell values into Italian text and feeds a Qt view from an in-memory table, a chunk at a
 * time. A source and its model point at each other, and bind and bindModel keep both ends in step,
 * so a source feeds one view at a time. When the view wants rows, readChunk asks the source for
 * those after the last bookmark and stores copies; a search runs on the source's table first and
 * then fetches as far as the row found. Because of the copies, a change to the table reaches the
 * view only after Refetch.
 */
#include "common/ListSources.h"

#include "common/ErrHndl.h"
#include "types/AppError.h"
#include "types/Currency.h"
#include "types/DateValue.h"
#include "types/Texts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLocale>
#include <QScopeGuard>
#include <cmath>

namespace fer {
namespace {

const QLocale& italianLocale() {
    static const QLocale it(QLocale::Italian, QLocale::Italy);
    return it;
}

// Blanks only, as the list texts are trimmed.
QString trimListBlanks(const QString& s) {
    // Tabs and other white space stay, which QString::trimmed would also remove.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' ')) ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' ')) --e;
    return s.mid(b, e - b);
}

// With a Scale of 10000, -12500 ticks give 1 and "2500", cut to "25", so the text is "-1,25".
QString currencyText(Currency c) {
    const std::int64_t t = c.ticks();
    // The sign is dropped in unsigned arithmetic, since negating the smallest 64-bit integer as a
    // signed number would overflow.
    const std::uint64_t abs = t < 0 ? std::uint64_t(0) - std::uint64_t(t) : std::uint64_t(t);
    QString text = QString::number(abs / Currency::Scale);
    // The padding keeps the zeros after the comma: a remainder of 500 is "0500" and then "05", not
    // "5".
    QString decimals = QStringLiteral("%1").arg(abs % Currency::Scale, 4, 10, QLatin1Char('0'));
    while (decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
    if (!decimals.isEmpty()) text += QLatin1Char(',') + decimals;
    return t < 0 ? QLatin1Char('-') + text : text;
}

// Fifteen significant digits hide the binary remainder: 0.1 + 0.2 shows as "0,3". Large numbers
// take an exponent, as in "1E+20".
QString doubleText(double d) {
    QString s = QString::number(d, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

// Bool is left out on purpose: it has its own text and its own number in the callers.
bool isWholeNumberType(const Value& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// The value read as a number: numbers, amounts and texts of a number (Italian rules);
// nothing for other values (dates, other texts, empty, null).
std::optional<long double> numberOf(const Value& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (isWholeNumberType(v)) return (long double)v.toLongLong();
    const int id = v.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float) return (long double)v.toDouble();
    // True counts as -1, so in the combo's source a cell holding true matches a sought -1, not 1.
    if (id == QMetaType::Bool) return v.toBool() ? -1.0L : 0.0L;
    if (v.metaType() == QMetaType::fromType<Currency>())
        return (long double)v.value<Currency>().ticks() / Currency::Scale;
    if (id == QMetaType::QString) {
        const QString t = trimListBlanks(v.toString());
        if (t.isEmpty()) return std::nullopt;
        bool ok = false;
        // The point groups thousands and the comma starts the decimals: "1.234,5" reads as 1234.5.
        const double d = italianLocale().toDouble(t, &ok);
        if (ok) return (long double)d;
    }
    return std::nullopt;
}

// A number as a whole number of at least 15 digits ("000000000000007").
QString wholeText(long double n) {
    const long double r = std::round(n); // an exact half goes away from zero
    const long double a = std::fabs(r);
    // Below 1.8e19 the number fits an unsigned 64-bit integer and prints exactly; from there on
    // the conversion would overflow, so it is printed as a double. For example -7.5 rounds to -8
    // and gives "-000000000000008".
    const QString digits = (a < 1.8e19L ? QString::number(qulonglong(a)) : QString::number(double(a), 'f', 0))
                               .rightJustified(15, QLatin1Char('0'));
    return r < 0 ? QLatin1Char('-') + digits : digits;
}

// The start position of a read as a number.
qint64 bookmarkOf(const Value& start) {
    const std::optional<long double> n = numberOf(start);
    // The caller handles a missing start itself, so what fails here is a start that is present but
    // is no number. A text such as "12" is accepted as row 12.
    if (!n) throw AppError::typeMismatch();
    return qint64(std::llround(double(*n)));
}

} // namespace

QString unboundText(const Value& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (isWholeNumberType(v)) return v.toString();
    const int id = v.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float) return doubleText(v.toDouble());
    if (id == QMetaType::Bool) return v.toBool() ? QStringLiteral("Vero") : QStringLiteral("Falso");
    if (v.metaType() == QMetaType::fromType<Currency>()) return currencyText(v.value<Currency>());
    if (v.metaType() == QMetaType::fromType<DateValue>()) {
        const DateValue d = v.value<DateValue>();
        const QString date = italianDate(d.date());
        // A value at midnight shows its date alone, so a time of exactly 00:00:00 is never
        // displayed.
        if (d.time() == QTime(0, 0)) return date;
        const QString time = d.time().toString(QStringLiteral("HH:mm:ss"));
        // 30/12/1899 is day zero of date serials, so a value on that day is taken as a time only:
        // half past eight on it shows as "08:30:00".
        return d.date() == QDate(1899, 12, 30) ? time : date + QLatin1Char(' ') + time;
    }
    if (id == QMetaType::QDate) return italianDate(v.toDate());
    return v.toString();
}

// ---- the shared table --------------------------------------------------------------------

UnboundArray::~UnboundArray() {
    // The derived part of the source is already destroyed here. The model drops its source before
    // it resets, so the view's questions during the reset no longer reach this object.
    if (m_model) m_model->bind(nullptr);
}

// The limits are those of the table, which has a row even when RowCount is 0. The column needs its
// own check: in a table of 3 columns, row 0 column 3 would otherwise land on row 1 column 0. The
// reference holds only until the table is resized.
Value& UnboundArray::cell(qint64 row, qint64 column) {
    if (row < 0 || row >= m_tableRows || column < 0 || column >= m_tableCols) throw AppError::subscript();
    return m_table[qsizetype(row * m_tableCols + column)];
}

// The former model is unbound first, which empties its view; otherwise it would go on reading a
// source that no longer knows it.
void UnboundArray::bindModel(UnboundListModel* model) {
    if (m_model == model) return;
    if (m_model) m_model->bind(nullptr);
    m_model = model;
}

namespace {
// The model already on the view (kept when another source is attached), or a new one.
template <class View>
UnboundListModel* modelOf(View* view) {
    // Reusing the model keeps its captions. A new one is a child of the view and is deleted with
    // it.
    auto* model = qobject_cast<UnboundListModel*>(view->model());
    if (!model) {
        model = new UnboundListModel(view);
        view->setModel(model);
    }
    return model;
}
} // namespace

// A widget of the wrong kind is refused before anything changes, so the earlier binding stays.
void UnboundArray::Attach(QWidget* control) {
    trap(QStringLiteral("Attach"), [&] {
        if (!control) return bindModel(nullptr);
        if (auto* view = qobject_cast<QAbstractItemView*>(control)) return modelOf(view)->bind(this);
        if (auto* combo = qobject_cast<QComboBox*>(control)) return modelOf(combo)->bind(this);
        throw AppError::typeMismatch();
    });
}

Value UnboundArray::RowCount() {
    fer::Value v;
    trap(QStringLiteral("RowCount_Get"), [&] { v = QVariant::fromValue<qint32>(m_rows); });
    return v;
}

Value UnboundArray::ColCount() {
    fer::Value v;
    trap(QStringLiteral("ColCount_Get"), [&] { v = QVariant::fromValue<qint16>(m_cols); });
    return v;
}

Value UnboundArray::Value(qint32 row, qint16 column) {
    // Inside the class the method's name hides the type, hence the qualified fer::Value.
    fer::Value v; // a read that is passed over gives the empty value
    trap(QStringLiteral("Value_Get"), [&] { v = cell(row, column); });
    return v;
}

void UnboundArray::setValue(qint32 row, qint16 column, const fer::Value& v) {
    trap(QStringLiteral("Value_Let"), [&] { cell(row, column) = v; });
}

void UnboundArray::SetDims(qint32 rows, qint16 columns) {
    trap(QStringLiteral("setdims"), [&] {
        // The table is resized before the counts are stored, so a refused resize leaves RowCount
        // and ColCount as they were. SetDims(0, 0) gives a table of one cell while both counts are
        // 0.
        resizeTable(std::max<qint32>(rows, 1), std::max<int>(columns, 1));
        m_rows = rows;
        m_cols = columns;
    });
}

void UnboundArray::UnboundFindData(qint16 column, const fer::Value& sought, fer::Value& answer) {
    trap(QStringLiteral("UnboubdFindData"), [&] {
        // The loop stops at the row count asked for, not at the table's, so the spare row of an
        // empty list is never found.
        for (qint32 r = 0; r < m_rows; ++r) {
            if (matches(cell(r, column), sought)) {
                answer = QVariant::fromValue<qint32>(r);
                return;
            }
        }
        notFound(answer);
    });
}

UnboundRows UnboundArray::UnboundReadDataEx(const fer::Value& start, qint32 offset, int wanted,
                                            const QList<int>& columns) {
    UnboundRows out;
    trap(QStringLiteral("UnboundReadDataEx"), [&] {
        out = UnboundRows();
        // Without a start position the offset counts from the ends: 1 the first row, -1 the last.
        const bool fromEnds = !start.isValid() || start.isNull();
        // With 10 rows and no start, offset 1 gives row 0 and -1 gives row 9; offset 0 gives -1
        // and serves nothing. With bookmark 63, offset 1 gives row 64. The sum is made in 64 bits
        // so that it cannot overflow.
        const qint64 reference = fromEnds ? (offset >= 0 ? qint64(offset) - 1 : qint64(m_rows) + offset)
                                          : bookmarkOf(start) + offset;
        for (int i = 0; i < wanted; ++i) {
            const qint64 r = reference + i;
            // A reference before row 0 ends the read at once, even if later rows would fall inside
            // the table.
            if (r < 0 || r >= m_rows) break;
            QList<fer::Value> row;
            row.reserve(columns.size());
            // The row is completed before either list grows, so a column out of range leaves
            // values and bookmarks of equal length.
            for (int c : columns) row << cell(r, c);
            out.values << row;
            out.bookmarks << qint32(r);
        }
        if (reference >= 0 && reference < m_rows) out.hint = qint32(reference);
    });
    return out;
}

void UnboundArray::Refetch() {
    if (m_model) m_model->refetch();
}

// ---- the list's source ------------------------------------------------------------------

void LstUbnd::trap(const QString& routine, const std::function<void()>& fn) {
    Routine(moduleName(), routine).step(fn);
}

void LstUbnd::resizeTable(qint32 tableRows, int tableCols) {
    // New cells are invalid values, which show as empty text.
    QList<fer::Value> fresh(qsizetype(tableRows) * tableCols);
    m_table.swap(fresh);
    m_tableRows = tableRows;
    m_tableCols = tableCols;
}

// Texts are compared as the lists show them: a stored backtick is the apostrophe it stands
// for, so what the user types finds the row it reads.
bool LstUbnd::matches(const fer::Value& cell, const fer::Value& sought) const {
    if (isNullValue(cell) || isNullValue(sought)) return false;
    const QString text = shownText(unboundText(cell));
    // An empty sought text is contained in every text, so it finds the first row that shows
    // something. "ros" finds "Prossimo", "Ros" does not.
    return !text.isEmpty() && text.contains(shownText(unboundText(sought)), Qt::CaseSensitive);
}

// ---- the combo's source -----------------------------------------------------------------

void TDBUbnd_Array::resizeTable(qint32 tableRows, int tableCols) {
    // The rows change and the values stay; the columns of a sized table cannot change.
    if (m_tableCols != 0 && tableCols != m_tableCols) throw AppError::subscript();
    // Cells lie row after row, so with the column count fixed each kept cell stays at its index:
    // going from 2 to 4 rows of 3 columns keeps the first 6 cells and adds 6 empty ones.
    m_table.resize(qsizetype(tableRows) * tableCols);
    m_tableRows = tableRows;
    m_tableCols = tableCols;
}

bool TDBUbnd_Array::matches(const fer::Value& cell, const fer::Value& sought) const {
    if (isNullValue(cell) || isNullValue(sought)) return false;
    QString a = shownText(unboundText(cell));
    QString b = shownText(unboundText(sought));
    const std::optional<long double> na = numberOf(cell), nb = numberOf(sought);
    // Both sides must read as numbers: "007" then matches 7, and so does 7.4, while "12A" against
    // 12 is compared as text.
    if (na && nb) {
        a = wholeText(*na);
        b = wholeText(*nb);
    }
    return trimListBlanks(a) == trimListBlanks(b);
}

// The answer cannot be told from a match on the first row, so a search of the combo for an unknown
// text selects row 0 unless the table is empty.
void TDBUbnd_Array::notFound(fer::Value& answer) const { answer = QVariant::fromValue<qint16>(0); }

// ---- the model ----------------------------------------------------------------------------

UnboundListModel::UnboundListModel(QObject* parent) : QAbstractTableModel(parent) {}

UnboundListModel::~UnboundListModel() {
    if (m_source && m_source->m_model == this) m_source->m_model = nullptr;
}

// The old source is released before the new one is taken, and the new one in turn releases the
// model it fed before. Binding the same source again only drops the rows fetched.
void UnboundListModel::bind(UnboundArray* source) {
    if (m_source != source) {
        UnboundArray* previous = m_source;
        m_source = nullptr;
        if (previous && previous->m_model == this) previous->m_model = nullptr;
        m_source = source;
        if (source) source->bindModel(this);
    }
    refetch();
}

void UnboundListModel::refetch() {
    beginResetModel();
    m_rows.clear();
    m_bookmarks.clear();
    m_hint.reset();
    // Clearing the end mark lets canFetchMore answer true again; without it the view would stay
    // empty.
    m_atEnd = false;
    endResetModel();
}

int UnboundListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int UnboundListModel::columnCount(const QModelIndex& parent) const {
    // This is the table's real width, so a source sized with 0 columns still shows one.
    return parent.isValid() || !m_source ? 0 : m_source->tableColumns();
}

QVariant UnboundListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_captions.contains(section))
        return m_captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool UnboundListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole)) return false;
    // The section is not checked against the column count, so captions may be set before the
    // source is sized.
    m_captions.insert(section, value);
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

QVariant UnboundListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return QVariant();
    const QList<fer::Value>& row = m_rows.at(index.row());
    // Rows fetched before the table was widened are shorter than the current column count until
    // the next refetch.
    if (index.column() >= row.size()) return QVariant();
    switch (role) {
    case Qt::DisplayRole: return unboundText(row.at(index.column()));
    case Qt::EditRole: return row.at(index.column());
    case Qt::UserRole: return m_bookmarks.at(index.row());
    default: return QVariant();
    }
}

bool UnboundListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_source && !m_atEnd && !m_reading;
}

void UnboundListModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) readChunk();
}

void UnboundListModel::readChunk() {
    // The next rows after the last one served; the first read counts from the top.
    const fer::Value start = m_bookmarks.isEmpty() ? fer::nullValue() : QVariant::fromValue(m_bookmarks.last());
    const qint32 offset = 1;
    QList<int> columns;
    for (int c = 0; c < columnCount(); ++c) columns << c;
    UnboundRows served;
    UnboundArray* source = m_source;
    // A failure's message box runs its own event loop: the view must not read meanwhile.
    m_reading = true;
    // The mark is cleared on every way out; left set, it would stop all further fetching.
    const auto done = qScopeGuard([this] { m_reading = false; });
    guarded(source->moduleName(), QStringLiteral("UnboundReadDataEx"),
            [&] { served = source->UnboundReadDataEx(start, offset, ChunkRows, columns); });
    // A short chunk means the end: 150 rows come as 64, 64 and 22. A failed read that serves
    // nothing ends the fetching too, so the view does not repeat the failure at each scroll;
    // refetch allows a new try.
    if (served.rowCount() < ChunkRows) m_atEnd = true;
    if (served.hint) m_hint = served.hint;
    // Qt's insert range includes its last row, so it cannot describe an insertion of no rows.
    if (served.bookmarks.isEmpty()) return;
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + served.bookmarks.size() - 1));
    m_rows << served.values;
    m_bookmarks << served.bookmarks;
    endInsertRows();
}

// The loop ends because each read either adds a full chunk or sets the end mark.
bool UnboundListModel::fetchUpTo(int row) {
    while (row >= m_rows.size() && canFetchMore(QModelIndex())) readChunk();
    return row < m_rows.size();
}

QModelIndexList UnboundListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                        Qt::MatchFlags flags) const {
    if (!m_source || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QAbstractTableModel::match(start, role, value, hits, flags);
    // The source's find rule decides, from the first row whatever the view asks.
    const int column = start.isValid() ? start.column() : 0;
    // The list's source leaves the answer untouched when nothing matches, so it must start as null
    // to mean "not found" below.
    fer::Value answer = nullValue();
    UnboundArray* source = m_source;
    guarded(source->moduleName(), QStringLiteral("UnboubdFindData"),
            [&] { source->UnboundFindData(qint16(column), value, answer); });
    const std::optional<long double> found = numberOf(answer);
    if (!found) return {};
    const int row = int(*found);
    auto* self = const_cast<UnboundListModel*>(this); // fetching rows is not a change of the data
    // An index can be made only for a row the model already holds, so the rows up to the one found
    // are fetched first.
    if (!self->fetchUpTo(row)) return {};
    return {index(row, column)};
}

} // namespace fer
