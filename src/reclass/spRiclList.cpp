/*
 * Each list is built afresh by an ordered query whose recordset is copied into string lists, so
 * nothing is cached and the result follows the year and chart globals at the moment of the call.
 * Connection "C" supplies the charts and titles (`pdccee`, `desni`), connection "D" the rows of
 * `tempcee2`, whose titles are then looked up key by key. The last functions go the other way and
 * turn a chosen or typed text back into a number or match it against a list.
 */
#include "reclass/spRiclList.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/RunTime.h"
#include "chart/spDeNi.h"

namespace fer {

namespace {

// A null column reads as 0, the same value the queries use for "no table" or "no row".
qint16 num(const db::Recordset& rs, const char* name) {
    const db::Field f = rs.field(QString::fromLatin1(name));
    return f.isNull() ? qint16(0) : qint16(f.value().toInt());
}
QString text(const db::Recordset& rs, const char* name) { return FldText(rs.field(QString::fromLatin1(name))); }
QString blankNumber(qint16 n) { return QLatin1Char(' ') + QString::number(n); }
// Pads but does not cut: 7 gives "07". The fixed width lets ChosenNumber read the number back from
// the first two characters.
QString twoDigits(qint16 n) { return QString::number(n).rightJustified(2, u'0'); }

// `sql` must select both the column named by `key` and `descrizione`, since both are read by name;
// its ORDER BY fixes the order of the list.
ListEntries desni(const QString& sql, const QVariantList& bound, const char* key) {
    db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(sql, bound);
    ListEntries out;
    for (; !rs.eof(); rs.moveNext())
        out << QStringList{blankNumber(num(rs, key)), text(rs, "descrizione")};
    return out;
}

} // namespace

// Sorting on the key columns rather than on the composed code keeps numeric order, so a
// progressivo of 2 comes before 10.
ListEntries LeggPCEEEntries() {
    db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(
        QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo, descrizione FROM pdccee "
                       "WHERE anno = ? AND abbreviato = ? "
                       "ORDER BY sezione, titolo, sotto_titolo, progressivo, sub_progressivo"),
        {g_AnnoCee, g_fAbb});
    ListEntries out;
    for (; !rs.eof(); rs.moveNext())
        out << QStringList{CodiceCEE(num(rs, "sezione"), text(rs, "titolo"), num(rs, "sotto_titolo"),
                                     num(rs, "progressivo"), num(rs, "sub_progressivo")),
                           text(rs, "descrizione")};
    return out;
}

// `desni` holds three levels of titles in one table: a quadro's own title has prospetto and riga
// 0, a table's title has only riga 0, and a row's title has all three above 0.
ListEntries DesniQuadEntries() {
    return desni(QStringLiteral("SELECT quadro, descrizione FROM desni WHERE quadro > 0 AND prospetto = 0 AND riga = 0 "
                                "ORDER BY quadro"),
                 {}, "quadro");
}

ListEntries DesniProsEntries(qint16 quadro) {
    return desni(QStringLiteral("SELECT prospetto, descrizione FROM desni WHERE quadro = ? AND prospetto > 0 AND "
                                "riga = 0 ORDER BY prospetto"),
                 {quadro}, "prospetto");
}

ListEntries DesniRigaEntries(qint16 quadro, qint16 prospetto) {
    return desni(QStringLiteral("SELECT riga, descrizione FROM desni WHERE quadro = ? AND prospetto = ? AND riga > 0 "
                                "ORDER BY riga"),
                 {quadro, prospetto}, "riga");
}

ListEntries ArchiveItemEntries() {
    db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo FROM tempcee2 "
                       "WHERE anno = ? AND numero = ? AND conto IS NOT NULL "
                       "ORDER BY sezione, titolo, sotto_titolo, progressivo, sub_progressivo"),
        {g_Annc.toInt(), g_nPdc});
    ListEntries out;
    qint16 s0 = 0, st0 = 0, p0 = 0, sp0 = 0;
    QString t0;
    for (; !rs.eof(); rs.moveNext()) {
        const qint16 s = num(rs, "sezione"), st = num(rs, "sotto_titolo"), p = num(rs, "progressivo"),
                     sp = num(rs, "sub_progressivo");
        const QString t = text(rs, "titolo");
        // Many accounts share one item. The ORDER BY puts equal keys next to each other, so
        // comparing with the previous key is enough to drop repeats, and the descriptions are
        // looked up once per item. The two must change together.
        if (s == s0 && t == t0 && st == st0 && p == p0 && sp == sp0) continue;
        s0 = s, t0 = t, st0 = st, p0 = p, sp0 = sp;
        QString code, path;
        CodiCCEE(qint16(g_AnnoCee), g_fAbb, s, t, st, p, sp, code, path);
        if (code.isEmpty()) continue; // a key without section or title names no item
        out << QStringList{code, DescCCEE(qint16(g_AnnoCee), g_fAbb, s, t, st, p, sp)};
    }
    return out;
}

// Requiring prospetto > 0 here matches the condition in ArchiveProsEntries, so a quadro offered by
// this list has at least one table to choose next.
ListEntries ArchiveQuadEntries() {
    db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT DISTINCT quadro FROM tempcee2 WHERE anno = ? AND numero = ? AND quadro > 0 AND "
                       "prospetto > 0 ORDER BY quadro"),
        {g_Annc.toInt(), g_nPdc});
    ListEntries out;
    for (; !rs.eof(); rs.moveNext()) {
        const qint16 q = num(rs, "quadro");
        out << QStringList{twoDigits(q) + QStringLiteral(" - ") + DescQuad(q)};
    }
    return out;
}

ListEntries ArchiveProsEntries(qint16 quadro) {
    db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT DISTINCT prospetto FROM tempcee2 WHERE anno = ? AND numero = ? AND quadro = ? AND "
                       "prospetto > 0 ORDER BY prospetto"),
        {g_Annc.toInt(), g_nPdc, quadro});
    ListEntries out;
    for (; !rs.eof(); rs.moveNext()) {
        const qint16 p = num(rs, "prospetto");
        out << QStringList{twoDigits(p) + QStringLiteral(" - ") + DescPros(quadro, p)};
    }
    return out;
}

ListEntries DesniTableEntries(qint16 quadro) {
    ListEntries out;
    // The entry " 7" is trimmed, read as 7 and rewritten as "07 - " plus its title.
    for (const QStringList& e : DesniProsEntries(quadro))
        out << QStringList{twoDigits(qint16(e[0].trimmed().toInt())) + QStringLiteral(" - ") + e[1]};
    return out;
}

// "07 - Title" is cut to "07" and gives 7. An empty text also gives 0, which stays distinct from a
// real choice because the lists hold only numbers above 0.
qint16 ChosenNumber(const QString& text) {
    qint16 n = 0;
    return KeyNumber(text.left(2), n) ? n : qint16(0);
}

bool KeyNumber(const QString& text, qint16& number) {
    // Cleared first, so the caller finds 0 after a refusal too and must use the result to tell it
    // from an empty text.
    number = 0;
    const QString t = text.trimmed();
    if (t.isEmpty()) return true;
    if (!IsNumericText(t)) return false;
    try {
        number = CintText(t);
    } catch (const AppError&) {
        return false;
    }
    return true;
}

bool InEntries(const ListEntries& entries, const QString& text) {
    const QString t = text.trimmed();
    const bool number = IsNumericText(t);
    for (const QStringList& e : entries) {
        const QString c = e.value(0).trimmed();
        if (c == t) return true;
        // Typing "07" finds the entry " 7": the trimmed texts differ but both are worth 7. Both
        // sides are tested as numeric before conversion, because a list may hold codes that are
        // not numbers.
        if (number && IsNumericText(c) && CDblText(c) == CDblText(t)) return true;
    }
    return false;
}

} // namespace fer
