#include "BatchInsert.h"

#include "DefinitionFile.h"
#include "types/AppError.h"

#include <exception>

namespace fer::sample {

namespace {
constexpr int kMaxBound = 900; // well below both engines' limits on bound values
}

BatchInsert::BatchInsert(db::Connection& c, const QString& table, const QStringList& columns)
    : m_c(c), m_table(table), m_columns(columns), m_batch(qMax(1, kMaxBound / int(columns.size()))) {
    // A text longer than its column is refused: PostgreSQL would refuse it, SQLite would
    // keep it whole, and a cut text would tell a new user something the sample never said.
    for (const QString& col : columns) {
        int type = 0, size = 0;
        const bool text = c.columnInfo(table, col, type, size) && (type == db::adChar || type == db::adVarChar || type == db::adVarWChar);
        m_widths.append(text ? size : 0);
    }
}

BatchInsert::~BatchInsert() noexcept(false) {
    if (std::uncaught_exceptions() == 0) flush();
}

void BatchInsert::add(const QVariantList& values) {
    if (values.size() != m_columns.size())
        throw AppError(ErrInvalidProcCall,
                       QStringLiteral("%1: %2 valori per %3 colonne").arg(m_table).arg(values.size()).arg(m_columns.size()));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (m_widths[i] > 0 && v.typeId() == QMetaType::QString && v.toString().size() > m_widths[i])
            definitionError(m_table, QStringLiteral("il testo \"%1\" della colonna %2 supera i %3 caratteri")
                                         .arg(v.toString(), m_columns[i])
                                         .arg(m_widths[i]));
    }
    m_pending.append(values);
    if (++m_rowsPending >= m_batch) flush();
}

void BatchInsert::flush() {
    if (m_rowsPending == 0) return;
    const QString one = QLatin1Char('(') + QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(QLatin1Char(',')));
    for (int i = 0; i < m_rowsPending; ++i) sql += (i ? QStringLiteral(",") : QString()) + one;
    m_c.execute(sql, m_pending);
    m_count += m_rowsPending;
    m_pending.clear();
    m_rowsPending = 0;
}

} // namespace fer::sample
