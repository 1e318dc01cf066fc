/*
 * Converts the key of a CEE chart item to a fixed-width code and back, finds the descriptions of
 * its levels, and reads balances and descriptions of accounts. CodiceCEE and DecoCCEE share the
 * same column positions, so a change of width in one must be made in the other. Apart from
 * DescLabe, the chart lookups end in chartDescription, which differs only in the level conditions
 * it is given. The CEE chart is read through connection "C", balances and the company's own
 * descriptions through "D". The account functions and the reclassification warning also depend on
 * the globals g_nPdc, g_Annc and g_fRic, except LeggDesc, which takes its chart as a parameter.
 */
#include "chart/spCOmBil.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"

#include <QVariantList>
#include <algorithm>

namespace fer {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Left-aligned in `width` characters: blanks added on the right, cut when longer.
QString field(const QString& text, int width) {
    const QString t = leftChars(text, width);
    return t + QString(std::max<qsizetype>(0, width - charCount(t)), u' ');
}

bool blankText(const QString& s) { return s.trimmed().isEmpty(); }

// Pads but never cuts: 7 gives "07" and 123 stays "123". SaldCont also builds its column names
// with it.
QString twoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }

// 96 is the code just before 'a', so 1 gives "a" and 26 gives "z". Callers test for a value above
// 0 first.
QString letterOf(qint16 sub) { return QString(QChar(char16_t(96 + sub))); }

// The description of the first chart row of the variant and key given, with the further
// conditions (column, value) in order.
QString chartDescription(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo,
                         const QList<QPair<const char*, QVariant>>& further) {
    QString sql = QStringLiteral("SELECT descrizione FROM pdccee WHERE anno = ? AND abbreviato = ? AND sezione = ? "
                                 "AND titolo = ?");
    QVariantList bound{int(anno), abbreviato, int(sezione), titolo};
    // Column names go into the SQL text itself, so they must be literals of this file; only the
    // values are bound. A level passed as 0 is still a condition: it selects the heading row
    // instead of some row below it.
    for (const auto& [column, value] : further) {
        sql += QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(" = ?");
        bound << value;
    }
    db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(sql, bound);
    if (rs.eof()) return QString();
    return FldText(rs.field(0));
}

// A text compared as the common literal rules store it: blanks removed at both ends and
// every apostrophe a backtick.
QString storedText(const QString& s) { return s.trimmed().replace(u'\'', u'`'); }

// The label is padded so that the dashes line up: "A" gives "A", three blanks, then " - " and the
// text.
QString descLine(const QString& label, const QString& text) { return field(label, 4) + QStringLiteral(" - ") + text + kCrLf; }

} // namespace

QString CodiceCEE(qint16 sezione, const QString& titolo, qint16 sotto_titolo, qint16 progressivo,
                  qint16 sub_progressivo) {
    if (sezione == 0 || blankText(titolo)) return QString();
    QString code;
    switch (sezione) {
    case 1: code = QStringLiteral("A - "); break;
    case 2: code = QStringLiteral("P - "); break;
    case 3: code = QStringLiteral("E - "); break;
    default: code = field(QString(), 4); break;
    }
    // Each level fills its whole field even when absent, which keeps the later ones in place:
    // titolo at 4, sotto_titolo at 6, progressivo at 11, sub_progressivo at 14. The key 1, "B", 2,
    // 3, 1 gives "A - B II   03 a ", 16 characters with the last blank.
    code += field(titolo, 2);
    code += field(sotto_titolo > 0 ? NumToRom(sotto_titolo) : QString(), 5);
    code += field(progressivo > 0 ? twoDigits(progressivo) : QString(), 3);
    code += field(sub_progressivo > 0 ? letterOf(sub_progressivo) : QString(), 2);
    return code;
}

void CodiCCEE(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
              qint16 progressivo, qint16 sub_progressivo, QString& codice, QString& descrizione) {
    // Cleared before the test below, so a key without sezione or titolo leaves no earlier result
    // in the caller's variables.
    codice.clear();
    descrizione.clear();
    if (sezione == 0 || blankText(titolo)) return;
    QString desc;
    switch (sezione) {
    case 1: desc = descLine(QStringLiteral("A"), QStringLiteral("STATO PATRIMONIALE ATTIVO")); break;
    case 2: desc = descLine(QStringLiteral("P"), QStringLiteral("STATO PATRIMONIALE PASSIVO")); break;
    case 3: desc = descLine(QStringLiteral("E"), QStringLiteral("CONTO ECONOMICO")); break;
    default: break;
    }
    // The two upper levels are put in capitals, the lower ones stay as stored. A level whose row
    // is not in the chart still gets its line, with nothing after the dash.
    desc += descLine(titolo, DescTito(anno, abbreviato, sezione, titolo).toUpper());
    if (sotto_titolo > 0)
        desc += descLine(NumToRom(sotto_titolo), DescSott(anno, abbreviato, sezione, titolo, sotto_titolo).toUpper());
    if (progressivo > 0)
        desc += descLine(twoDigits(progressivo), DescProg(anno, abbreviato, sezione, titolo, sotto_titolo, progressivo));
    if (sub_progressivo > 0)
        desc += descLine(letterOf(sub_progressivo),
                         DescSubP(anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo));
    codice = CodiceCEE(sezione, titolo, sotto_titolo, progressivo, sub_progressivo);
    descrizione = desc;
}

void DecoCCEE(const QString& codice, qint16& sezione, QString& titolo, qint16& sotto_titolo, qint16& progressivo,
              qint16& sub_progressivo) {
    const QChar first = codice.isEmpty() ? QChar() : codice.at(0);
    sezione = first == u'A' ? 1 : first == u'P' ? 2 : first == u'E' ? 3 : 0;
    titolo = codice.mid(4, 1).trimmed();
    // The whole field of each level: a numeral of five letters and a progressivo of three
    // digits come back as they went in.
    sotto_titolo = qint16(RomToNum(codice.mid(6, 5)));
    progressivo = CintText(codice.mid(11, 3));
    sub_progressivo = 0;
    // Trimming drops the trailing blanks, so a code that starts with its section letter reaches 15
    // characters only when column 14 is filled. "A - B II   03 a " trims to 15 and its 'a' (97)
    // gives 1; without the letter it trims to 13 and the level stays 0. A character below 'a' also
    // gives 0.
    if (codice.trimmed().size() >= 15) {
        const int n = codice.at(14).unicode() - 96;
        sub_progressivo = qint16(n > 0 ? n : 0);
    }
}

QString DescCCEE(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
                 qint16 progressivo, qint16 sub_progressivo) {
    // Unlike the functions for single levels, this one refuses no zero: the key is looked up
    // exactly as given, so it can return a heading's description too.
    return chartDescription(anno, abbreviato, sezione, titolo,
                            {{"sotto_titolo", int(sotto_titolo)}, {"progressivo", int(progressivo)},
                             {"sub_progressivo", int(sub_progressivo)}});
}

QString DescTito(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo) {
    if (sezione == 0 || blankText(titolo)) return QString();
    return chartDescription(anno, abbreviato, sezione, titolo,
                            {{"sotto_titolo", 0}, {"progressivo", 0}, {"sub_progressivo", 0}});
}

QString DescSott(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo) {
    // With sotto_titolo 0 the query would match the titolo's own row and return its text as that
    // of a lower level. DescProg and DescSubP guard their own level for the same reason.
    if (sezione == 0 || blankText(titolo) || sotto_titolo == 0) return QString();
    return chartDescription(anno, abbreviato, sezione, titolo,
                            {{"sotto_titolo", int(sotto_titolo)}, {"progressivo", 0}, {"sub_progressivo", 0}});
}

QString DescProg(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
                 qint16 progressivo) {
    // A sotto_titolo of 0 is accepted here, because a progressivo can stand directly under the
    // titolo.
    if (sezione == 0 || blankText(titolo) || progressivo == 0) return QString();
    return chartDescription(anno, abbreviato, sezione, titolo,
                            {{"sotto_titolo", int(sotto_titolo)}, {"progressivo", int(progressivo)},
                             {"sub_progressivo", 0}});
}

QString DescLabe(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
                 qint16& progressivo, const QString& prog_label) {
    progressivo = 0;
    if (sezione == 0 || blankText(titolo) || prog_label.isEmpty()) return QString();
    QString sql = QStringLiteral("SELECT descrizione, progressivo FROM pdccee WHERE anno = ? AND abbreviato = ? "
                                 "AND sezione = ? AND titolo = ? AND sotto_titolo = ? AND prog_label = ? "
                                 "AND sub_progressivo = 0");
    // The titolo is reduced to its first character and the label is put in stored form, so a label
    // typed with an apostrophe matches one kept with a backtick.
    db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(
        sql, {int(anno), abbreviato, int(sezione), storedText(titolo).left(1), int(sotto_titolo), storedText(prog_label)});
    if (rs.eof()) return QString();
    // A null progressivo is returned as 0 with the description still given, so a 0 alone does not
    // mean that the label was not found.
    progressivo = rs.field(1).isNull() ? qint16(0) : qint16(rs.value(1).toInt());
    return FldText(rs.field(0));
}

QString DescSubP(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
                 qint16 progressivo, qint16 sub_progressivo) {
    if (sezione == 0 || blankText(titolo) || sub_progressivo == 0) return QString();
    return chartDescription(anno, abbreviato, sezione, titolo,
                            {{"sotto_titolo", int(sotto_titolo)}, {"progressivo", int(progressivo)},
                             {"sub_progressivo", int(sub_progressivo)}});
}

// ---- accounts ---------------------------------------------------------------------------

bool SaldCont(const QString& from, const QString& to, const DateValue& date, Currency& balance) {
    Q_UNUSED(date);
    balance = Currency();
    db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT * FROM pdctot WHERE numero = ? AND anno = ? AND codice BETWEEN ? AND ?"),
        {g_nPdc, g_Annc.toInt(), from, to});
    if (rs.eof()) return false;
    // With a single account the memorandum test is skipped, so the balance of a memorandum account
    // can still be asked for by its own code.
    const bool range = from != to;
    for (; !rs.eof(); rs.moveNext()) {
        if (range && !CntrOrdi(FldText(rs.field(QStringLiteral("codice"))))) continue;
        // Thirteen pairs of columns, d00/a00 to d12/a12. Debits of 100 and 20 against a credit of
        // 30 add 90 to the balance.
        for (int period = 0; period <= 12; ++period) {
            balance += FldCurr(rs.field(QStringLiteral("d") + twoDigits(period)));
            balance -= FldCurr(rs.field(QStringLiteral("a") + twoDigits(period)));
        }
    }
    // False covers both no account found and amounts that cancel out; the balance is zero in
    // either case.
    return !balance.isZero();
}

bool CntrOrdi(const QString& conto) {
    db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT 1 FROM ordcee WHERE numero = ? AND conto = ?"), {g_nPdc, conto});
    return rs.eof();
}

QString DescCont(const QString& codice) {
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    const QVariantList key{storedText(g_nPdc), storedText(codice)};
    db::Recordset pdc = cn.openRecordset(
        QStringLiteral("SELECT descrizione, modifica FROM pdc WHERE numero = ? AND codice = ?"), key);
    // An account missing from the chart has no description here, even if pdcdes holds one;
    // LeggDesc would return that one.
    if (pdc.eof()) return QString();
    const QString description = FldText(pdc.field(0));
    const db::Field modifica = pdc.field(1);
    // A null or "0" in modifica keeps the chart's description, and pdcdes is not even read.
    if (modifica.isNull() || FldText(modifica) == QLatin1String("0")) return description;
    db::Recordset own =
        cn.openRecordset(QStringLiteral("SELECT descrizione FROM pdcdes WHERE numero = ? AND codice = ?"), key);
    if (!own.eof() && !own.field(0).isNull()) return FldText(own.field(0));
    return description;
}

void LeggDesc(const QString& numero, const QString& codice, QString& descrizione) {
    descrizione.clear();
    db::Recordset pdc = connByFlag(QStringLiteral("C")).openRecordset(
        QStringLiteral("SELECT descrizione FROM pdc WHERE numero = ? AND codice = ?"), {numero, codice});
    if (!pdc.eof() && !pdc.field(0).isNull()) descrizione = FldText(pdc.field(0));
    // Read second so that it wins over the chart's text. A null description or a missing row
    // leaves what the first query found.
    db::Recordset own = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT descrizione FROM pdcdes WHERE numero = ? AND codice = ?"), {numero, codice});
    if (!own.eof() && !own.field(0).isNull()) descrizione = FldText(own.field(0));
}

// ---- warnings ---------------------------------------------------------------------------

QString CntrRiclText(db::Recordset& marks) {
    QString text = QStringLiteral("A T T E N Z I O N E ! ! !") + kCrLf + QStringLiteral("l'archivio riclassificazione") +
                   kCrLf + QStringLiteral("(tempcee2) è stato modificato:") + kCrLf;
    // Reads on from the current row and leaves the recordset at its end, so the caller cannot list
    // the same rows again without a new query.
    for (; !marks.eof(); marks.moveNext()) {
        const db::Field utente = marks.field(QStringLiteral("utente"));
        const db::Field conto = marks.field(QStringLiteral("conto"));
        if (utente.isNull() || conto.isNull()) continue;
        // In these marker rows the conto column supplies the text shown as the date.
        text += kCrLf + QStringLiteral("dall'utente ") + FldText(utente).trimmed() + QStringLiteral(" in data ") +
                FldText(conto) + kCrLf;
    }
    text += kCrLf + QStringLiteral("I dati riclassificati potrebbero non") + kCrLf +
            QStringLiteral("corrispondere con i dati di bilancio.");
    return text;
}

void CntrRicl() {
    if (g_fRic != QLatin1String("W")) return;
    db::Recordset marks = connByFlag(QStringLiteral("D")).openRecordset(
        QStringLiteral("SELECT utente, conto FROM tempcee2 WHERE numero = 'V' ORDER BY rowid"));
    // Without marker rows no box appears. The test does not move the recordset, so the text starts
    // from the first row.
    if (marks.eof()) return;
    MsgBox(CntrRiclText(marks), MsgButtons::OKOnly, MsgIcon::Exclamation,
           msgTitle(QStringLiteral("Controllo riclassificazione.")));
}

void ModeCorr(const QString& reference, const QString& title) {
    // Only tells the user and returns; whether work on the document goes on is up to the caller.
    MsgBox(QStringLiteral("Modello documento corrotto: ") + kCrLf + QStringLiteral("rif. ") + reference + kCrLf +
               QStringLiteral("Avvisa l'assistenza tecnica."),
           MsgButtons::OKOnly, MsgIcon::Information, msgTitle(title) + QLatin1Char('.'));
}

} // namespace fer
