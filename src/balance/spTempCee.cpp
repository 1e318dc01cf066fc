/*
 * Reads and changes the rows of tempcee, the accounts filed under each CEE item. The f_cee flag
 * steers the changes: 0 is a computed row, 1 a row added by the user and 2 a computed row that was
 * removed but is kept. RimuContId and RiprVoce move rows between these states, InseContVoce
 * creates rows with 1, and SommaSaldi sums the rows with 0 and 1. Rows are found either by the
 * six-part item key or by id.
 */
#include "balance/spTempCee.h"

#include "common/Conversions.h"

namespace fer {

namespace {

// The order of the placeholders must match keyValues. A comparison with = does not match NULL in
// SQL, so rows with a NULL level are not found by key.
const QString kKeyWhere = QStringLiteral("anno = ? AND sezione = ? AND titolo = ? AND sotto_titolo = ? AND "
                                         "progressivo = ? AND sub_progressivo = ?");

QVariantList keyValues(int anno, const VoceKey& v) {
    return {anno, v.sezione, v.titolo, v.sotto_titolo, v.progressivo, v.sub_progressivo};
}

// NULL and empty fields read as zero; a value that is not yet a Currency is converted through its
// text.
Currency money(const db::Recordset& rs, const char* name) {
    const Value v = rs.value(QString::fromLatin1(name));
    if (isEmptyValue(v) || isNullValue(v)) return Currency();
    if (v.userType() == qMetaTypeId<Currency>()) return v.value<Currency>();
    return CCurText(ValueText(v));
}

// A missing level becomes 0, the same value LeggBCEE puts in an item's key.
qint16 small(const db::Recordset& rs, const char* name) {
    const Value v = rs.value(QString::fromLatin1(name));
    return isNullValue(v) || isEmptyValue(v) ? qint16(0) : qint16(v.toInt());
}

QString text(const db::Recordset& rs, const char* name) {
    const Value v = rs.value(QString::fromLatin1(name));
    return isNullValue(v) || isEmptyValue(v) ? QString() : ValueText(v);
}

TempCeeRow readRow(const db::Recordset& rs) {
    TempCeeRow r;
    r.id = rs.value(QStringLiteral("id")).toLongLong();
    r.anno = rs.value(QStringLiteral("anno")).toInt();
    r.numero = text(rs, "numero");
    // Kept separately because text() returns an empty string for NULL and for an empty code alike.
    r.contoNull = isNullValue(rs.value(QStringLiteral("conto")));
    r.conto = text(rs, "conto");
    r.dare_att = money(rs, "dare_att");
    r.avere_att = money(rs, "avere_att");
    r.saldo_att = money(rs, "saldo_att");
    r.entro_att = money(rs, "entro_att");
    r.oltre_att = money(rs, "oltre_att");
    r.dare_pre = money(rs, "dare_pre");
    r.avere_pre = money(rs, "avere_pre");
    r.saldo_pre = money(rs, "saldo_pre");
    r.entro_pre = money(rs, "entro_pre");
    r.oltre_pre = money(rs, "oltre_pre");
    r.voce.sezione = small(rs, "sezione");
    r.voce.titolo = text(rs, "titolo");
    r.voce.sotto_titolo = small(rs, "sotto_titolo");
    r.voce.progressivo = small(rs, "progressivo");
    r.voce.sub_progressivo = small(rs, "sub_progressivo");
    r.prog_label = text(rs, "prog_label");
    r.riga = text(rs, "riga");
    r.descrizione = text(rs, "descrizione");
    const Value f = rs.value(QStringLiteral("f_cee"));
    // When the flag is missing, the field keeps the initial value it has in TempCeeRow.
    if (!isNullValue(f) && !isEmptyValue(f)) r.f_cee = f.toInt();
    return r;
}

QVector<TempCeeRow> readAll(db::Recordset rs) {
    QVector<TempCeeRow> out;
    out.reserve(rs.recordCount());
    while (!rs.eof()) {
        out.append(readRow(rs));
        rs.moveNext();
    }
    return out;
}

} // namespace

QVector<TempCeeRow> LeggContVoce(db::Connection& cn, int anno, const VoceKey& voce, ReadSet* letto) {
    // No filter on f_cee: the callers need removed rows too, and the ReadSet has to cover the
    // whole item. Ordering by id after conto keeps rows of the same account in a stable order.
    ReadSet read(QStringLiteral("SELECT * FROM tempcee WHERE ") + kKeyWhere +
                     QStringLiteral(" ORDER BY conto, id"),
                 keyValues(anno, voce));
    const QVector<TempCeeRow> rows = readAll(read.open(cn));
    // Copied after the rows have been read, so that the caller's set holds what this read found.
    if (letto) *letto = read;
    return rows;
}

std::optional<TempCeeRow> LeggContId(db::Connection& cn, qint64 id) {
    // Finds the row whatever its f_cee, removed ones included.
    const QVector<TempCeeRow> rows =
        readAll(cn.openRecordset(QStringLiteral("SELECT * FROM tempcee WHERE id = ?"), {id}));
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

QHash<VoceKey, SaldiVoce> SommaSaldi(db::Connection& cn, int anno) {
    // Takes the computed balances, not the entro and oltre amounts, so editing the detail does not
    // move these sums. Rows added by the user are stored with zero balances and add nothing, while
    // removing a computed row lowers the sum. Rows with a NULL in the key or in f_cee are left
    // out.
    db::Recordset rs = cn.openRecordset(
        QStringLiteral(
            "SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo, saldo_att, saldo_pre "
            "FROM tempcee WHERE anno = ? AND f_cee IN (0, 1) AND sezione IS NOT NULL AND titolo IS NOT NULL "
            "AND sotto_titolo IS NOT NULL AND progressivo IS NOT NULL AND sub_progressivo IS NOT NULL"),
        {anno});
    QHash<VoceKey, SaldiVoce> out;
    while (!rs.eof()) {
        VoceKey k;
        k.sezione = small(rs, "sezione");
        k.titolo = text(rs, "titolo");
        k.sotto_titolo = small(rs, "sotto_titolo");
        k.progressivo = small(rs, "progressivo");
        k.sub_progressivo = small(rs, "sub_progressivo");
        // The first row of a key creates its entry and later ones add to it: balances of 100.00
        // and 50.25 under one key give 150.25.
        SaldiVoce& s = out[k];
        s.saldo_att += money(rs, "saldo_att");
        s.saldo_pre += money(rs, "saldo_pre");
        rs.moveNext();
    }
    return out;
}

QVector<TempCeeRow> LeggContTito(db::Connection& cn, int anno, qint16 sezione, const QString& titolo) {
    // NULL needs its own test, because f_cee <> 2 is not true for NULL in SQL and such rows would
    // drop out.
    return readAll(cn.openRecordset(QStringLiteral("SELECT * FROM tempcee WHERE anno = ? AND sezione = ? AND "
                                                   "titolo = ? AND (f_cee IS NULL OR f_cee <> 2) "
                                                   "ORDER BY numero, conto, id"),
                                    {anno, sezione, titolo}));
}

bool AggiContId(db::Connection& cn, qint64 id, const ImportiConto& imp) {
    // Changes the split amounts alone. The balances stay as computed, which is what lets
    // RigaMarcata show the difference and ResetDet offer the original values.
    cn.execute(
        QStringLiteral(
            "UPDATE tempcee SET entro_att = ?, oltre_att = ?, entro_pre = ?, oltre_pre = ? WHERE id = ?"),
        {QVariant::fromValue(imp.entro_att), QVariant::fromValue(imp.oltre_att),
         QVariant::fromValue(imp.entro_pre), QVariant::fromValue(imp.oltre_pre), id});
    // False tells WritDett that the row has disappeared, which it turns into StoredChanged.
    return cn.rowsAffected() > 0;
}

void RimuContId(db::Connection& cn, qint64 id) {
    // A row added by the user has nothing to go back to and is deleted, whereas a computed row is
    // only flagged, so RiprVoce can revive it. The two conditions exclude each other; an id that
    // is gone or already flagged changes nothing.
    cn.execute(QStringLiteral("DELETE FROM tempcee WHERE id = ? AND f_cee = 1"), {id});
    cn.execute(QStringLiteral("UPDATE tempcee SET f_cee = 2 WHERE id = ? AND f_cee = 0"), {id});
}

void InseContVoce(db::Connection& cn, int anno, const QString& numero, const VoceKey& voce,
                  const QString& conto, const QString& descrizione, const ImportiConto& imp) {
    // Debit, credit and balance are zero because no computation stands behind a row added by hand.
    const QVariant zero = QVariant::fromValue(Currency());
    cn.execute(
        QStringLiteral("INSERT INTO tempcee (anno, numero, conto, dare_att, avere_att, saldo_att, entro_att, "
                       "oltre_att, dare_pre, avere_pre, saldo_pre, entro_pre, oltre_pre, sezione, titolo, "
                       "sotto_titolo, progressivo, sub_progressivo, descrizione, f_cee) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
        {anno, numero.trimmed(), conto.trimmed(), zero, zero, zero, QVariant::fromValue(imp.entro_att),
         QVariant::fromValue(imp.oltre_att), zero, zero, zero, QVariant::fromValue(imp.entro_pre),
         QVariant::fromValue(imp.oltre_pre), voce.sezione, voce.titolo, voce.sotto_titolo, voce.progressivo,
         voce.sub_progressivo, descrizione.trimmed()});
}

void RiprVoce(db::Connection& cn, int anno, const VoceKey& voce) {
    // Removes the user's rows of this item and then clears the removed flag on the computed ones.
    // entro and oltre amounts are not reset here: a computed row keeps the user's split until
    // AggiContId writes another.
    cn.execute(QStringLiteral("DELETE FROM tempcee WHERE ") + kKeyWhere + QStringLiteral(" AND f_cee = 1"),
               keyValues(anno, voce));
    cn.execute(QStringLiteral("UPDATE tempcee SET f_cee = 0 WHERE ") + kKeyWhere +
                   QStringLiteral(" AND f_cee = 2"),
               keyValues(anno, voce));
}

} // namespace fer
