/*
 * Keeps the rows of a chart of accounts (pdccee) and their taxonomy links (pdctas) by building SQL
 * around one five-level key. Links carry those levels and not the row's codice, so PCEEInsert
 * writes a number it assigns back into the key, and a later WritTass needs that completed key to
 * find the item. itemKey fixes the order of the levels for the link statements and the usage
 * checks. PCEEDelete performs no check itself: a caller asks PCEEDeleteRefusal first and goes on
 * only when the answer is empty.
 */
#include "chart/spPCEE.h"

#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "types/Product.h"

#include <QVariantList>

namespace fer {

namespace {

db::Connection& comu() { return connByFlag(QStringLiteral("C")); }

// The titolo as it is stored: no blanks (a section's own row has none).
QString storedTitolo(const QString& t) { return t.trimmed().left(1); }

// Reads the first column of the first row as an int. A result without rows gives 0, so callers
// compare with 0 and need no separate test.
int countOf(db::Connection& c, const QString& sql, const QVariantList& bound) {
    db::Recordset rs = c.openRecordset(sql, bound);
    return rs.eof() ? 0 : rs.value(0).toInt();
}

// The order here must match the placeholders sezione, titolo, sotto_titolo, progressivo,
// sub_progressivo in every statement that uses the list. prog_label is left out because the links
// are filed by number. The titolo goes through storedTitolo, so the window's single blank is
// compared as an empty text.
QVariantList itemKey(const CeeKey& k) {
    return {int(k.sezione), storedTitolo(k.titolo), int(k.sotto_titolo), int(k.progressivo), int(k.sub_progressivo)};
}

// Eight placeholders: release, anno, fAbb, then the five values of itemKey. Callers append this
// text after their own clause, so values for a SET must be bound before these.
const QString kLinkWhere = QStringLiteral(
    " WHERE data_rilascio = ? AND anno_pdccee = ? AND abbreviato = ? AND sezione = ? AND titolo = ? "
    "AND sotto_titolo = ? AND progressivo = ? AND sub_progressivo = ?");

// The row must offer all six columns by name. The label is trimmed here but titolo stays as read,
// so whoever compares or shows it trims it later.
CeeKey keyOf(db::Recordset& rs) {
    CeeKey k;
    k.sezione = qint16(rs.value(QStringLiteral("sezione")).toInt());
    k.titolo = rs.value(QStringLiteral("titolo")).toString();
    k.sotto_titolo = qint16(rs.value(QStringLiteral("sotto_titolo")).toInt());
    k.progressivo = qint16(rs.value(QStringLiteral("progressivo")).toInt());
    k.prog_label = rs.value(QStringLiteral("prog_label")).toString().trimmed();
    k.sub_progressivo = qint16(rs.value(QStringLiteral("sub_progressivo")).toInt());
    return k;
}

} // namespace

CeeKey PCEEKeyOf(db::Recordset& row) { return keyOf(row); }

QString PCEEKeyText(qint16 sezione, const QString& titolo, const QString& sottoTitolo, const QString& progLabel,
                    const QString& subProgressivo) {
    static const char* const letters[] = {"", "A", "P", "E"};
    // A sezione outside 1 to 3 gives an empty first part instead of reading past the letters.
    // Section 2 with B, IV, 1 and b gives "P B IV 1 b".
    QStringList parts{QString::fromLatin1(sezione >= 1 && sezione <= 3 ? letters[sezione] : ""), titolo.trimmed(),
                      sottoTitolo.trimmed(), progLabel.trimmed(), subProgressivo.trimmed()};
    // Without this, a level left empty would still bring its separator and leave double blanks in
    // the key.
    parts.removeAll(QString());
    return parts.join(u' ');
}

QString PCEEKeyText(const CeeKey& key) {
    // Levels at 0 are passed as empty texts so that they drop out. 96 is the character before "a",
    // so sub_progressivo 1 shows as "a" and 2 as "b".
    return PCEEKeyText(key.sezione, key.titolo, key.sotto_titolo > 0 ? NumToRom(key.sotto_titolo) : QString(),
                       key.prog_label,
                       key.sub_progressivo > 0 ? QString(QChar(96 + key.sub_progressivo)) : QString());
}

QString PCEETitle(int anno, const QString& fAbb) {
    QString reform;
    // Any year other than these two gets no suffix.
    if (anno == 2003) reform = QStringLiteral(" Pre-Riforma");
    else if (anno == 9999) reform = QStringLiteral(" Post-Riforma");
    return QStringLiteral("Piano dei Conti CEE") + reform +
           (fAbb == QLatin1String("A") ? QStringLiteral(" Abbreviato") : QString());
}

QString PCEECaption(const QString& xForm, int anno, const QString& fAbb) {
    const QString abbr = fAbb == QLatin1String("A") ? QStringLiteral(" Abbreviato") : QString();
    if (xForm == QLatin1String("2")) return productName() + QStringLiteral(": Stampa Piano dei Conti CEE") + abbr + u'.';
    return productName() + QStringLiteral(": ") + PCEETitle(anno, fAbb) + u'.';
}

QString PCEEMenuItem(const QString& xForm, int anno, const QString& fAbb) {
    // The name is put together from three choices, and a year other than 2003 counts as Post: mode
    // "2", 9999 and "A" give mnuArchStamPCEEPostAbbr.
    return (xForm == QLatin1String("2") ? QStringLiteral("mnuArchStamPCEE") : QStringLiteral("mnuArchPCEE")) +
           (anno == 2003 ? QStringLiteral("Pre") : QStringLiteral("Post")) +
           (fAbb == QLatin1String("A") ? QStringLiteral("Abbr") : QStringLiteral("NAbb"));
}

QString PickerKind(const QString& sectionTag) {
    return sectionTag.trimmed() == QLatin1String("3") ? QStringLiteral("E") : QStringLiteral("P");
}

QString PickerForm(const QString& fAbb, const QString& forma, const QString& kind) {
    // Tested first, so the ordinary chart gives "O" whatever forma and kind say.
    if (fAbb == QLatin1String("O")) return QStringLiteral("O");
    if (forma == QLatin1String("C") && kind == QLatin1String("P")) return QStringLiteral("S");
    return QStringLiteral("A");
}

ReadSet PCEEStoredItem(int anno, const QString& fAbb, const CeeKey& key) {
    // The label stands in for progressivo because a new item has no number until PCEEInsert
    // assigns one. COALESCE lets a row with a NULL label match an empty one.
    return ReadSet(QStringLiteral("SELECT codice FROM pdccee WHERE anno = ? AND abbreviato = ? AND sezione = ? "
                                  "AND titolo = ? AND sotto_titolo = ? AND COALESCE(prog_label, '') = ? "
                                  "AND sub_progressivo = ?"),
                   {anno, fAbb, int(key.sezione), storedTitolo(key.titolo), int(key.sotto_titolo),
                    key.prog_label.trimmed(), int(key.sub_progressivo)});
}

qint64 PCEEInsert(int anno, const QString& fAbb, CeeKey& key, const QString& descrizione, const QString& subTotale,
                  const QString& login) {
    db::Connection& c = comu();
    key.prog_label = key.prog_label.trimmed();
    // Only a labelled item without a number is numbered. If the highest progressivo under the same
    // sotto_titolo is 4, the new one gets 5. Two saves at the same moment could read the same
    // maximum, so the caller's lock must cover both this query and the insert.
    if (!key.prog_label.isEmpty() && key.progressivo == 0) {
        key.progressivo = qint16(countOf(c,
                                         QStringLiteral("SELECT COALESCE(MAX(progressivo), 0) + 1 FROM pdccee "
                                                        "WHERE anno = ? AND abbreviato = ? AND sezione = ? "
                                                        "AND titolo = ? AND sotto_titolo = ?"),
                                         {anno, fAbb, int(key.sezione), storedTitolo(key.titolo), int(key.sotto_titolo)}));
    }
    // RETURNING makes the insert yield a row, which is why it runs through openRecordset and not
    // execute; the new codice is read from it.
    db::Recordset rs = c.openRecordset(
        QStringLiteral("INSERT INTO pdccee (anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, prog_label, "
                       "sub_progressivo, descrizione, sub_totale, utente) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "RETURNING codice"),
        {anno, fAbb, int(key.sezione), storedTitolo(key.titolo), int(key.sotto_titolo), int(key.progressivo),
         key.prog_label, int(key.sub_progressivo), descrizione, subTotale.trimmed(), login.trimmed().left(10)});
    if (rs.eof()) throw AppError(ErrInternal, QStringLiteral("Il nuovo conto non ha ricevuto il suo codice."));
    return rs.value(0).toLongLong();
}

void PCEEUpdate(int anno, const QString& fAbb, qint64 codice, const QString& descrizione, const QString& subTotale,
                const QString& login) {
    // The variant stands in the WHERE beside codice, so a codice from another chart changes
    // nothing. No row matched is not reported.
    comu().execute(QStringLiteral("UPDATE pdccee SET descrizione = ?, sub_totale = ?, utente = ? "
                                  "WHERE anno = ? AND codice = ? AND abbreviato = ?"),
                   {descrizione, subTotale.trimmed(), login.trimmed().left(10), anno, codice, fAbb});
}

QString PCEEDeleteRefusal(int anno, const QString& fAbb, qint64 codice) {
    db::Connection& c = comu();
    db::Recordset rs = c.openRecordset(QStringLiteral("SELECT * FROM pdccee WHERE codice = ?"), {codice});
    // A row that is already gone gives no refusal, and PCEEDelete likewise returns without doing
    // anything.
    if (rs.eof()) return QString();
    const CeeKey k = keyOf(rs);
    // the levels below the item's own
    QString below;
    // These four values fill the fixed part of the count below. Every placeholder added to `below`
    // must append its value here in the same order.
    QVariantList bound{anno, fAbb, int(k.sezione), codice};
    const QString t = storedTitolo(k.titolo);
    // An item without a titolo is the section's own row, so every row of the section that has a
    // titolo lies below it.
    if (t.isEmpty()) {
        below = QStringLiteral(" AND COALESCE(TRIM(titolo), '') <> ''");
    } else {
        below = QStringLiteral(" AND titolo = ?");
        bound << t;
        // The branches go from the highest level down, and each asks for rows that share the
        // item's levels and fill a lower one. For titolo B with sotto_titolo 4 and no progressivo,
        // the second branch counts rows of B 4 whose progressivo or sub_progressivo is not 0.
        if (k.sotto_titolo == 0 && k.progressivo == 0 && k.sub_progressivo == 0) {
            below += QStringLiteral(" AND (sotto_titolo <> 0 OR progressivo <> 0 OR sub_progressivo <> 0)");
        } else if (k.progressivo == 0 && k.sub_progressivo == 0) {
            below += QStringLiteral(" AND sotto_titolo = ? AND (progressivo <> 0 OR sub_progressivo <> 0)");
            bound << int(k.sotto_titolo);
        } else if (k.sub_progressivo == 0) {
            below += QStringLiteral(" AND sotto_titolo = ? AND progressivo = ? AND sub_progressivo <> 0");
            bound << int(k.sotto_titolo) << int(k.progressivo);
        } else {
            // A sub_progressivo is the lowest level. The cleared text makes the count below be
            // skipped.
            below.clear();
        }
    }
    if (!below.isEmpty() &&
        countOf(c, QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE anno = ? AND abbreviato = ? AND sezione = ? "
                                  "AND codice <> ?") + below,
                bound) > 0)
        return QStringLiteral("Il conto ha conti collegati ai livelli inferiori:\r\ncancellare prima quelli.");
    // With no company open there is nothing more to check, and the answer rests on the chart
    // alone.
    if (!g_cnDitt) return QString();
    // the years of the open company that use this chart
    const QString years = anno == 2003 ? QStringLiteral(" AND anno <= 2003") : QStringLiteral(" AND anno > 2003");
    const QString item = QStringLiteral(" WHERE sezione = ? AND titolo = ? AND sotto_titolo = ? AND progressivo = ? "
                                        "AND sub_progressivo = ?");
    if (countOf(*g_cnDitt, QStringLiteral("SELECT COUNT(*) FROM bilcee") + item + years, itemKey(k)) > 0)
        return QStringLiteral("Il conto è usato dal bilancio CEE della ditta aperta:\r\nnon può essere cancellato.");
    // Rows with numero 'V' do not count as use.
    if (countOf(*g_cnDitt, QStringLiteral("SELECT COUNT(*) FROM tempcee2") + item + years +
                               QStringLiteral(" AND numero <> 'V'"),
                itemKey(k)) > 0)
        return QStringLiteral("Il conto è usato dalla riclassificazione della ditta aperta:\r\nnon può essere cancellato.");
    return QString();
}

void PCEEDelete(int anno, const QString& fAbb, qint64 codice) {
    db::Connection& c = comu();
    db::Recordset rs = c.openRecordset(QStringLiteral("SELECT * FROM pdccee WHERE codice = ?"), {codice});
    if (rs.eof()) return;
    // The key must be taken before the row goes, since the links can be found only by its levels.
    const CeeKey k = keyOf(rs);
    c.execute(QStringLiteral("DELETE FROM pdccee WHERE codice = ?"), {codice});
    const QVariantList key = QVariantList{anno, fAbb} + itemKey(k);
    // Counted after the delete, so the item itself is no longer included and any row found is a
    // different one with the same levels. Its links are the same pdctas rows and have to stay.
    const bool keptByAnother =
        countOf(c, QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE anno = ? AND abbreviato = ? AND sezione = ? "
                                  "AND titolo = ? AND sotto_titolo = ? AND progressivo = ? AND sub_progressivo = ?"),
                key) > 0;
    if (!keptByAnother)
        c.execute(QStringLiteral("DELETE FROM pdctas WHERE anno_pdccee = ? AND abbreviato = ? AND sezione = ? "
                                 "AND titolo = ? AND sotto_titolo = ? AND progressivo = ? AND sub_progressivo = ?"),
                  key);
}

CeeLink LeggTass(const QDate& release, int anno, const QString& fAbb, const CeeKey& key, ReadSet* letto) {
    CeeLink l;
    db::Connection& c = comu();
    // The stored row first, as a save compares it; the taxonomy only names its element.
    ReadSet own;
    // The query is stored in the caller's ReadSet before any early return, so a save has something
    // to compare even when no link exists.
    ReadSet& read = letto ? *letto : own;
    read = ReadSet(QStringLiteral("SELECT id_tasson, operazione FROM pdctas") + kLinkWhere,
                   QVariantList{release, anno, fAbb} + itemKey(key));
    db::Recordset rs = read.open(c);
    // A missing row, a NULL element and an id absent from tasson all return the default link with
    // id 0. Fields are filled only after both reads succeed, so a partly filled link is not
    // returned.
    if (rs.eof() || isNullValue(rs.value(0))) return l;
    db::Recordset e = c.openRecordset(QStringLiteral("SELECT descrizione FROM tasson WHERE id = ?"), {rs.value(0).toInt()});
    if (e.eof()) return l;
    l.id = rs.value(0).toInt();
    l.descrizione = e.value(0).toString();
    l.operazione = rs.value(1).toString().trimmed();
    return l;
}

LinkWrite WritTass(const QDate& release, int anno, const QString& fAbb, const CeeKey& key, qint32 id,
                   const QString& operazione) {
    db::Connection& c = comu();
    const QVariantList where = QVariantList{release, anno, fAbb} + itemKey(key);
    // What is stored now decides between insert and update, so a link added since the window
    // loaded is updated and not inserted twice.
    const bool stored = countOf(c, QStringLiteral("SELECT COUNT(*) FROM pdctas") + kLinkWhere, where) > 0;
    const QString op = operazione.trimmed().left(1);
    if (!stored) {
        if (id <= 0) return LinkWrite::None;
        // The columns follow the order of kLinkWhere, so `where` serves unchanged as the first
        // eight values.
        c.execute(QStringLiteral("INSERT INTO pdctas (data_rilascio, anno_pdccee, abbreviato, sezione, titolo, "
                                 "sotto_titolo, progressivo, sub_progressivo, id_tasson, operazione) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  where + QVariantList{id, op});
        return LinkWrite::Insert;
    }
    if (id < 1) {
        c.execute(QStringLiteral("DELETE FROM pdctas") + kLinkWhere, where);
        return LinkWrite::Delete;
    }
    // The SET placeholders come first in the text, so here the new values precede the key.
    c.execute(QStringLiteral("UPDATE pdctas SET id_tasson = ?, operazione = ?") + kLinkWhere,
              QVariantList{id, op} + where);
    return LinkWrite::Update;
}

} // namespace fer
