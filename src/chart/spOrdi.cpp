/*
 * Builds the memorandum accounts grid from two stored row sets and writes it back under optimistic
 * checking. Loading joins accounts, links and element names in memory, keyed by trimmed account
 * code. The two sets it reads must be handed back to the save, which compares them before it
 * writes. Inside the save the account rows go first, then the link of each code, and last the
 * purge of links that no account uses, which relies on the account rows being final.
 */
#include "chart/spOrdi.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/RunTime.h"

#include <QHash>
#include <QSet>

namespace fer {

namespace {
// The stored rows a grid is made of, read by the chart's number alone.
ReadSet accountsRead(const QString& numero) {
    // The rowid settles the order of rows with the same riga, so two reads of unchanged rows give
    // the same sequence.
    return ReadSet(QStringLiteral("SELECT rowid, riga, conto FROM ordcee WHERE numero = ? ORDER BY riga, rowid"), {numero});
}
ReadSet linksRead(const QString& numero) {
    return ReadSet(QStringLiteral("SELECT conto, id_tasson, operazione FROM ordtas WHERE num_pdc = ? ORDER BY conto"),
                   {numero});
}
} // namespace

SaveLock OrdiLock() {
    const QString saving = QStringLiteral("I conti d'ordine sono in registrazione su un'altra postazione");
    return {QStringLiteral("ordcee"), 0, saving + QStringLiteral(": riprovare tra qualche istante."), saving + u'.'};
}

QVector<RigaOrdi> LeggOrdiRows(const QString& nPdc, LettoOrdi* letto) {
    db::Connection& cn = *g_cnComu;
    const QString numero = nPdc.trimmed();
    // The grid is made of the very rows the save compares; the chart of accounts and the
    // taxonomy, which no save of this window writes, only filter and name them.
    LettoOrdi own;
    LettoOrdi& read = letto ? *letto : own;
    read.conti = accountsRead(numero);
    read.legami = linksRead(numero);
    db::Recordset accounts = read.conti.open(cn);
    db::Recordset rs = read.legami.open(cn);
    QSet<QString> held; // the codes the chart of accounts holds
    for (db::Recordset c = cn.openRecordset(
             QStringLiteral("SELECT DISTINCT ordcee.conto FROM ordcee, pdc WHERE ordcee.numero = ? "
                            "AND ordcee.numero = pdc.numero AND ordcee.conto = pdc.codice"),
             {numero});
         !c.eof(); c.moveNext())
        held.insert(c.value(0).toString().trimmed());
    QHash<qint64, QString> elements; // the linked memorandum elements of the ordinary form, by id
    for (db::Recordset e = cn.openRecordset(
             QStringLiteral("SELECT tasson.id, tasson.descrizione FROM tasson WHERE tasson.tipo_tassonomia = 'P' "
                            "AND tasson.tipo_bilancio = 'O' AND tasson.tipo_conto = 'O' AND tasson.id IN "
                            "(SELECT id_tasson FROM ordtas WHERE num_pdc = ?)"),
             {numero});
         !e.eof(); e.moveNext())
        elements.insert(e.value(0).toLongLong(), e.value(1).toString().trimmed());
    struct Link {
        QString id, operazione, descrizione;
    };
    QHash<QString, Link> links; // the first link of each code
    // A link with a null element, or with one outside the filter above, is passed over without
    // claiming its code, so a later link of that code can still be shown.
    for (; !rs.eof(); rs.moveNext()) {
        const QString code = rs.value(0).toString().trimmed();
        if (links.contains(code) || isNullValue(rs.value(1))) continue;
        const auto e = elements.constFind(rs.value(1).toLongLong());
        if (e == elements.constEnd()) continue;
        links.insert(code, Link{QString::number(rs.value(1).toLongLong()), rs.value(2).toString().trimmed(), *e});
    }
    QVector<RigaOrdi> out;
    for (; !accounts.eof(); accounts.moveNext()) {
        RigaOrdi r;
        r.conto = accounts.value(2).toString().trimmed();
        // An account the chart of accounts lacks is only left off the grid: its ordcee row stays
        // stored, and so its link survives the purge in WritOrdiRows.
        if (!held.contains(r.conto)) continue;
        r.id = qint32(accounts.value(0).toLongLong());
        r.descrizione = DescCont(r.conto);
        const auto l = links.constFind(r.conto);
        // Without a match idTasson stays empty, which tells the save to keep whatever element the
        // table holds.
        if (l != links.constEnd()) {
            r.idTasson = l->id;
            r.operazione = l->operazione;
            r.descTasson = l->descrizione;
        }
        out.append(r);
    }
    return out;
}

SaveOutcome WritOrdiRows(const QString& nPdc, const QVector<RigaOrdi>& rows, const QVector<qint32>& removed,
                         LettoOrdi& letto, QVector<RigaOrdi>* stored) {
    db::Connection& cn = *g_cnComu;
    const QString numero = nPdc.trimmed();
    return SaveIfUnchanged(cn, OrdiLock(), {&letto.conti, &letto.legami}, [&] {
        // Rows added in the window have id 0 and were never stored, so there is nothing to delete
        // for them.
        for (const qint32 k : removed)
            if (k > 0) cn.execute(QStringLiteral("DELETE FROM ordcee WHERE rowid = ?"), {k});
        int riga = 0;
        for (const RigaOrdi& r : rows) {
            // Counted before the empty-code test, so a blank row uses up a number: codes A, blank,
            // B are stored with riga 1 and 3, which keeps their order.
            ++riga;
            const QString code = r.conto.trimmed();
            if (code.isEmpty()) {
                // Emptying the code of a stored row deletes it; a new row without a code is just
                // skipped.
                if (r.id != 0) cn.execute(QStringLiteral("DELETE FROM ordcee WHERE rowid = ?"), {r.id});
                continue;
            }
            if (r.id != 0)
                cn.execute(QStringLiteral("UPDATE ordcee SET riga = ?, numero = ?, conto = ? WHERE rowid = ?"),
                           {riga, numero, code, r.id});
            else
                cn.execute(QStringLiteral("INSERT INTO ordcee (riga, numero, conto) VALUES (?, ?, ?)"), {riga, numero, code});
            // The link is looked up by code, not by row. When a row changes from code X to Y, Y
            // gets or reuses its own link, and that of X falls to the purge below unless another
            // row of the chart still has X.
            const bool stored = cn.openRecordset(QStringLiteral("SELECT id_tasson FROM ordtas WHERE num_pdc = ? AND conto = ?"),
                                                 {numero, code})
                                    .recordCount()
                                > 0;
            // The sign follows the element: with an idTasson, "0" included, both columns are
            // overwritten, even by an empty sign. With an empty idTasson an existing link changes
            // only if a sign was chosen.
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
        // Runs after all rows are written, since a code may have moved from one row to another. It
        // has no filter on the chart, so it also removes orphan links of other charts.
        cn.execute(QStringLiteral("DELETE FROM ordtas WHERE NOT EXISTS (SELECT * FROM ordcee WHERE ordcee.numero = ordtas.num_pdc "
                                  "AND ordcee.conto = ordtas.conto)"));
        // Read after the purge, so the caller gets the final links; `letto` is not passed, which
        // leaves the compared sets to SaveIfUnchanged.
        if (stored) *stored = LeggOrdiRows(nPdc);
    });
}

} // namespace fer
