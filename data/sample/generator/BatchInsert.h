#pragma once
// Inserts rows into one table through bound multi-row INSERT statements: the same text
// for both engines, a few hundred rows per statement. A text longer than its column is
// refused (AppError naming the table, the column and the text).
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace fer::sample {

class BatchInsert {
public:
    BatchInsert(db::Connection& c, const QString& table, const QStringList& columns);
    ~BatchInsert() noexcept(false);
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // One row: a value per column (a null QVariant or fer::nullValue() is NULL).
    void add(const QVariantList& values);
    void flush();
    int count() const { return m_count; }

private:
    db::Connection& m_c;
    QString m_table;
    QStringList m_columns;
    QVector<int> m_widths; // declared width of each text column, 0 for the others
    QVariantList m_pending;
    int m_rowsPending = 0;
    int m_batch;
    int m_count = 0;
};

} // namespace fer::sample
