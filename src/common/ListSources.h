#pragma once
// The in-memory data sources of the unbound list (`LstUbnd`) and the unbound combo
// (`TDBUbnd_Array`), and the model through which a Qt list, table or combo shows them.
//
// A source holds a table of values (rows and columns counted from 0). The control keeps
// no rows of its own: it asks the source for the rows it is about to show (the read-data
// rule, UnboundReadDataEx) and for the row that matches a value (the find-data rule,
// UnboundFindData). A row's bookmark is its row index.
//
// Use:
//     auto src = std::make_unique<LstUbnd>();
//     src->SetDims(n, 3);
//     for (...) src->setValue(r, c, v);
//     src->Attach(lstDitt);   // a QListView / QTableView / QComboBox
//     src->Refetch();         // after changing the table of an attached source
//
// The view gets an UnboundListModel (kept and reused by the view when it is attached
// again, also by another source) that fetches rows in chunks as the view scrolls, so a
// long list costs nothing until it is scrolled. Column c of the table is column c of the
// model; a combo shows its model column (0 unless set otherwise). A search by text
// (QComboBox::findText, typing in a list) goes through the source's find rule and fetches
// up to the row found; code that addresses rows by number calls model()->fetchUpTo(row)
// or fetchAll() first.
//
// `LstUbnd` traps every failure of its operations and reports it through ErrHndl (module
// "LstUbnd"); `TDBUbnd_Array` traps none (its failures reach the caller), and a failure
// while its control fetches or searches is reported through ErrHndl under its name.
#include "types/Value.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <limits>
#include <optional>

class QWidget;

namespace fer {

class UnboundListModel;

// What one read serves: for each row, the values of the wanted control columns (in the
// order asked) and its bookmark; the position hint when the read's reference row lies
// inside the table (else the control keeps its own).
struct UnboundRows {
    QList<QList<Value>> values;
    QList<qint32> bookmarks;
    std::optional<qint32> hint;
    qint16 rowCount() const { return qint16(bookmarks.size()); }
};

// What both sources share: the table, the counts, the read rule and the binding.
class UnboundArray {
public:
    UnboundArray() = default;
    UnboundArray(const UnboundArray&) = delete;
    UnboundArray& operator=(const UnboundArray&) = delete;
    virtual ~UnboundArray();

    // Binds the source to a list or table view or a combo; a later Attach replaces the
    // binding; nullptr unbinds. Another kind of widget fails with a type mismatch.
    void Attach(QWidget* control);

    fer::Value RowCount();                          // a 32-bit integer
    fer::Value ColCount();                          // a 16-bit integer
    fer::Value Value(qint32 row, qint16 column);    // a copy of the cell
    void setValue(qint32 row, qint16 column, const fer::Value& v);
    void SetDims(qint32 rows, qint16 columns);

    // The counts as plain numbers (no trapping, for the model and the owners' loops).
    qint32 rows() const { return m_rows; }
    qint16 columns() const { return m_cols; }
    // Columns and rows the table really has (at least one each once sized).
    int tableColumns() const { return m_tableCols; }

    // The find-data rule: searches `column` from row 0 for `sought`; the bookmark of the
    // first row that matches goes into `answer` (see the two sources for no match).
    void UnboundFindData(qint16 column, const fer::Value& sought, fer::Value& answer);
    // The read-data rule: rows from `start` (a bookmark, or null/empty for a read counted
    // from the ends of the table) + `offset`, at most `wanted`, with the values of the
    // control columns `columns`.
    UnboundRows UnboundReadDataEx(const fer::Value& start, qint32 offset, int wanted, const QList<int>& columns);

    // Makes the bound view fetch its rows again (after the table changed).
    void Refetch();
    UnboundListModel* model() const { return m_model; }

    // The module name under which failures are reported.
    virtual QString moduleName() const = 0;

protected:
    // Runs one operation under the source's failure rule.
    virtual void trap(const QString& routine, const std::function<void()>& fn) = 0;
    // Sizes the table to (tableRows, tableCols).
    virtual void resizeTable(qint32 tableRows, int tableCols) = 0;
    virtual bool matches(const fer::Value& cell, const fer::Value& sought) const = 0;
    virtual void notFound(fer::Value& answer) const = 0;

    fer::Value& cell(qint64 row, qint64 column); // fails with subscript out of range
    QList<fer::Value> m_table; // row-major, m_tableRows x m_tableCols
    qint32 m_tableRows = 0;
    int m_tableCols = 0;

private:
    friend class UnboundListModel;
    void bindModel(UnboundListModel* model);

    qint32 m_rows = 0;
    qint16 m_cols = 0;
    QPointer<UnboundListModel> m_model;
};

// The source of a list: every failure trapped and reported; SetDims empties the table; a
// row matches when its cell contains the sought text (case counts; both as shown, a
// backtick the apostrophe it stands for).
class LstUbnd : public UnboundArray {
public:
    QString moduleName() const override { return QStringLiteral("LstUbnd"); }

protected:
    void trap(const QString& routine, const std::function<void()>& fn) override;
    void resizeTable(qint32 tableRows, int tableCols) override;
    bool matches(const fer::Value& cell, const fer::Value& sought) const override;
    void notFound(fer::Value& answer) const override {}
};

// The source of a combo: failures reach the caller; SetDims keeps the rows that remain
// (the column count of a sized table cannot change); a row matches when the trimmed texts
// are equal as shown (a backtick the apostrophe it stands for), numbers compared as whole
// numbers; no match answers row 0.
class TDBUbnd_Array : public UnboundArray {
public:
    QString moduleName() const override { return QStringLiteral("TDBUbnd_Array"); }

protected:
    void trap(const QString& routine, const std::function<void()>& fn) override { fn(); }
    void resizeTable(qint32 tableRows, int tableCols) override;
    bool matches(const fer::Value& cell, const fer::Value& sought) const override;
    void notFound(fer::Value& answer) const override;
};

// The text of a value as lists show it (Italian rules: decimal comma, dd/mm/yyyy).
QString unboundText(const fer::Value& v);

// The Qt side of a bound view: rows are fetched through the source's read rule in chunks,
// and a search by text (match on the display role) goes through its find rule.
class UnboundListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ChunkRows = 64;

    explicit UnboundListModel(QObject* parent = nullptr);
    ~UnboundListModel() override;

    UnboundArray* source() const { return m_source; }
    void bind(UnboundArray* source); // resets the rows fetched
    void refetch();                  // drops the rows fetched; they are read again on demand
    bool fetchUpTo(int row);         // reads until `row` is there; false when the table ends first
    void fetchAll() { fetchUpTo(std::numeric_limits<int>::max() - 1); }
    qint32 bookmark(int row) const { return m_bookmarks.value(row, -1); }
    std::optional<qint32> positionHint() const { return m_hint; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Column captions of the view (the lists' headings); kept when another source is bound.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

private:
    void readChunk();

    UnboundArray* m_source = nullptr;
    QList<QList<fer::Value>> m_rows;
    QList<qint32> m_bookmarks;
    std::optional<qint32> m_hint;
    QMap<int, QVariant> m_captions;
    bool m_atEnd = false;
    bool m_reading = false;
};

} // namespace fer
