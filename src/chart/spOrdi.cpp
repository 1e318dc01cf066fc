#include "chart/spOrdi.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/RunTime.h"
#include "platform/db/Transaction.h"

#include <QHash>

namespace fer {

QVector<RigaOrdi> LeggOrdiRows(const QString& nPdc) {
    db::Connection& cn = *g_cnComu;
    const QString numero = nPdc.trimmed();
    db::Recordset accounts = cn.openRecordset(
        QStringLiteral("SELECT ordcee.rowid AS ID, ordcee.riga, ordcee.conto FROM ordcee, pdc WHERE ordcee.numero = ? "
                       "AND ordcee.numero = pdc.numero AND ordcee.conto = pdc.codice ORDER BY ordcee.riga, ordcee.rowid"),
        {numero});
    struct Link {
        QString id, operazione, descrizione;
    };
    QHash<QString, Link> links; // the first link of each code
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT ordtas.conto, ordtas.id_tasson, ordtas.operazione, tasson.descrizione FROM ordtas, tasson "
                       "WHERE ordtas.num_pdc = ? AND ordtas.id_tasson = tasson.id AND tasson.tipo_tassonomia = 'P' "
                       "AND tasson.tipo_bilancio = 'O' AND tasson.tipo_conto = 'O' ORDER BY ordtas.conto"),
        {numero});
    for (; !rs.eof(); rs.moveNext()) {
        const QString code = rs.value(0).toString().trimmed();
        if (links.contains(code)) continue;
        links.insert(code, Link{isNullValue(rs.value(1)) ? QString() : QString::number(rs.value(1).toLongLong()),
                                rs.value(2).toString().trimmed(), rs.value(3).toString().trimmed()});
    }
    QVector<RigaOrdi> out;
    for (; !accounts.eof(); accounts.moveNext()) {
        RigaOrdi r;
        r.id = qint32(accounts.value(0).toLongLong());
        r.conto = accounts.value(2).toString().trimmed();
        r.descrizione = DescCont(r.conto);
        const auto l = links.constFind(r.conto);
        if (l != links.constEnd()) {
            r.idTasson = l->id;
            r.operazione = l->operazione;
            r.descTasson = l->descrizione;
        }
        out.append(r);
    }
    return out;
}

void WritOrdiRows(const QString& nPdc, const QVector<RigaOrdi>& rows, const QVector<qint32>& removed) {
    db::Connection& cn = *g_cnComu;
    const QString numero = nPdc.trimmed();
    db::inTransaction(cn, [&] {
        for (const qint32 k : removed)
            if (k > 0) cn.execute(QStringLiteral("DELETE FROM ordcee WHERE rowid = ?"), {k});
        int riga = 0;
        for (const RigaOrdi& r : rows) {
            ++riga;
            const QString code = r.conto.trimmed();
            if (code.isEmpty()) {
                if (r.id != 0) cn.execute(QStringLiteral("DELETE FROM ordcee WHERE rowid = ?"), {r.id});
                continue;
            }
            // A stored row that another user removed meanwhile is not written again.
            if (r.id != 0)
                cn.execute(QStringLiteral("UPDATE ordcee SET riga = ?, numero = ?, conto = ? WHERE rowid = ?"),
                           {riga, numero, code, r.id});
            else
                cn.execute(QStringLiteral("INSERT INTO ordcee (riga, numero, conto) VALUES (?, ?, ?)"), {riga, numero, code});
            const bool stored = cn.openRecordset(QStringLiteral("SELECT id_tasson FROM ordtas WHERE num_pdc = ? AND conto = ?"),
                                                 {numero, code})
                                    .recordCount()
                                > 0;
            const QVariant sign = r.operazione.trimmed();
            if (!stored)
                cn.execute(QStringLiteral("INSERT INTO ordtas (num_pdc, conto, id_tasson, operazione) VALUES (?, ?, ?, ?)"),
                           {numero, code, ClngText(r.idTasson), sign});
            else if (!r.idTasson.isEmpty())
                cn.execute(QStringLiteral("UPDATE ordtas SET id_tasson = ?, operazione = ? WHERE num_pdc = ? AND conto = ?"),
                           {ClngText(r.idTasson), sign, numero, code});
            else if (!r.operazione.trimmed().isEmpty()) // the element not shown stays; a chosen sign is kept
                cn.execute(QStringLiteral("UPDATE ordtas SET operazione = ? WHERE num_pdc = ? AND conto = ?"),
                           {sign, numero, code});
        }
        cn.execute(QStringLiteral("DELETE FROM ordtas WHERE NOT EXISTS (SELECT * FROM ordcee WHERE ordcee.numero = ordtas.num_pdc "
                                  "AND ordcee.conto = ordtas.conto)"));
    });
}

} // namespace fer
