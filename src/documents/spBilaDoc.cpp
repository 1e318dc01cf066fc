#include "documents/spBilaDoc.h"

#include "chart/spCOmBil.h"
#include "chart/spRangOrd.h"
#include "common/Conversions.h"
#include "common/RunTime.h"

#include <QDir>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace fer {

using doc::Unit;

namespace {
// Paragraph measures in twips.
constexpr int kPt3 = 60, kPt6 = 120, kIndent20 = 400;
// The cell of the labels within and beyond the next fiscal year: "(entro esercizio
// successivo)" on one line in the body's 9 points, with the cell's margins.
constexpr int kLabelCell = 2520;
// The height of the lines of labels and amounts: a 10-point line.
constexpr int kSplitLine = 240;
// The size of the templates' text, in points.
constexpr double kTextPoints = 9;

// The advance widths of the characters 32 to 126 in the documents' font (Arial, whose widths
// Liberation Sans and the italics share), in thousandths of the font's size.
constexpr std::array<short, 95> kArialWidths = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,       // blank to /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, // 0 to @
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778,
    722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, 333, // A to `
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, 556, 556,
    333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584}; // a to ~

// The width of a text of the templates' size, in twips; a character outside the table counts
// as a digit.
int textWidth(const QString& text) {
    double thousandths = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        thousandths += u >= 32 && u <= 126 ? kArialWidths[u - 32] : 556;
    }
    return int(std::lround(thousandths * kTextPoints * 20 / 1000));
}
} // namespace

bool BilaDocWriter::GotoBkmk(const QString& name) {
    const bool found = !name.isEmpty() && m_doc.hasBookmark(name) && m_doc.selection().goToBookmark(name);
    if (m_opt.yield) m_opt.yield();
    return found;
}

// A new row right above the bookmark's row, without the bottom line, the selection at the
// start of its description cell.
void BilaDocWriter::newLineRow() {
    doc::Selection& s = m_doc.selection();
    s.insertRowsAbove(1);
    s.clearBottomBorder();
}

void BilaDocWriter::nextCell() { m_doc.selection().moveRight(Unit::Cell); }

// A description typed after its lead (blanks and the label): the lines it wraps to stand
// under its first word.
void BilaDocWriter::typeDescription(const QString& lead, const QString& description) {
    doc::Selection& s = m_doc.selection();
    s.typeText(lead + description);
    s.setHangingIndent(textWidth(lead));
}

void BilaDocWriter::amount(const Currency& c) { m_doc.selection().typeText(Format(c, g_FmtImpo)); }

QString BilaDocWriter::itemBookmark(const QString& sez, const QString& tit, const QString& sott, int prog) const {
    QString suffix = QStringLiteral("0100");
    if (sez == QLatin1String("E") && tit == QLatin1String("E")) {
        // The result item is written at UTILE, not among the items.
        if ((g_AnnoCee == 2003 && prog == 26) || (g_AnnoCee == 9999 && prog == 23)) return QString();
        if (prog >= 22) suffix = QStringLiteral("0200");
    }
    return sez + tit + sott + suffix;
}

void BilaDocWriter::split(const Quad& q, bool beyondFirst, bool total, const SplitFmt& f, BilaTotals* flags) {
    doc::Selection& s = m_doc.selection();
    const QString within = total ? QStringLiteral("(entro esercizio succ.)") : QStringLiteral("(entro esercizio successivo)");
    const QString beyond = total ? QStringLiteral("(oltre esercizio succ.)") : QStringLiteral("(oltre esercizio successivo)");
    const bool first = beyondFirst ? !(q[0].isZero() && q[2].isZero()) : true;
    const bool second = beyondFirst ? true : !(q[1].isZero() && q[3].isZero());
    // The description's cell becomes two: the description, and right of it a cell of its own
    // for the labels, in line with the amounts' cells whatever lines the description takes.
    // The labels' cell is as wide as the longer label needs; the description keeps the rest,
    // its first line level with the first label.
    s.setSpaceBefore(f.before);
    const int width = s.cellWidth();
    s.splitCells(1, 3);
    s.moveRight(Unit::Cell);
    s.collapse();
    s.moveLeft(Unit::Character, 1, true);
    s.mergeCells();
    const int labels = std::min(kLabelCell, width / 2);
    s.setCellWidth(width - labels);
    nextCell();
    s.setCellWidth(labels);
    s.collapse();
    // One line of a cell: its paragraph, the first with the space before, the second none;
    // the lines of labels and amounts of one height whatever their fonts, so that each
    // amount stands level with its label.
    bool firstLine = true;
    auto line = [&] {
        if (!firstLine) s.typeParagraph();
        s.setSpaceBefore(firstLine ? f.before : 0);
        s.setLineHeight(kSplitLine);
        firstLine = false;
    };
    auto label = [&](const QString& text) {
        line();
        if (f.plainLabels) {
            s.setAlignment(doc::Align::Left);
            s.setBold(false);
            s.setAllCaps(false);
        }
        if (f.labelSize > 0) s.setSize(f.labelSize);
        if (f.italic) s.setItalic(true);
        s.typeText(text);
    };
    if (first) label(within);
    if (second && flags) flags->fRighVoci = flags->fTotaSott = true;
    if (second) label(beyond);
    for (int col : {0, 2}) {
        nextCell();
        s.collapse();
        firstLine = true;
        if (f.topBorder) s.setTopBorder();
        if (col == 0 || f.amountSize > 0) s.setAlignment(doc::Align::Right);
        auto value = [&](const Currency& c) {
            line();
            if (f.indent) s.setRightIndent(f.indent);
            if (f.amountSize > 0) {
                s.setSize(f.amountSize);
                s.setBold(false);
            }
            if (f.italic) s.setItalic(true);
            amount(c);
        };
        if (first) value(q[size_t(col)]);
        if (second) value(q[size_t(col) + 1]);
    }
}

// Both amounts of a row in the next two cells, each cell with the space before, the right
// indent and the italics given.
void BilaDocWriter::twoAmounts(const Quad& q, int before, int indent, bool italic) {
    doc::Selection& s = m_doc.selection();
    for (int col : {0, 2}) {
        nextCell();
        if (before) s.setSpaceBefore(before);
        if (indent) s.setRightIndent(indent);
        if (italic) s.setItalic(true);
        amount(q[size_t(col)] + q[size_t(col) + 1]);
    }
}

void BilaDocWriter::StamProg(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott,
                             const QString& prog, const QString& label, const QString& desc) {
    if (prog != QLatin1String("00") && !(m_opt.fMovi && QuadZero(t.TotProg))) {
        const QString bk = itemBookmark(sez, tit, sott, prog.toInt());
        if (bk.isEmpty() || !GotoBkmk(bk)) return;
        if (!outsideTitle(bk)) t.fRighVoci = true;
        newLineRow();
        typeDescription(QStringLiteral("      ") + label.trimmed() + QStringLiteral(") "), desc.trimmed());
        SplitFmt f;
        f.before = kPt3;
        if (sez == QLatin1String("A") && tit == QLatin1String("B") && sott == QLatin1String("03") && prog == QLatin1String("02"))
            split(t.TotProg, true, false, f);
        else if ((sez == QLatin1String("A") && tit == QLatin1String("C") && sott == QLatin1String("02")) ||
                 (sez == QLatin1String("P") && tit == QLatin1String("D")))
            split(t.TotProg, false, false, f);
        else
            twoAmounts(t.TotProg);
    }
    if (t.nSubP != 0) {
        const QString bk = itemBookmark(sez, tit, sott, prog.toInt());
        if (bk.isEmpty()) return;
        if (!outsideTitle(bk)) t.fRighVoci = true;
        for (int i = 1; i <= t.nSubP; ++i) StamSubP(t, sez, tit, sott, CintText(prog), i);
    }
}

void BilaDocWriter::StamSubP(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott, int prog,
                             int index) {
    const RigaSubP& r = t.VociSubP[index];
    if (QuadZero(r.importo) &&
        (sez == QLatin1String("A") || sez == QLatin1String("P") || m_opt.fMovi ||
         (sez == QLatin1String("E") && tit == QLatin1String("A") && sott == QLatin1String("00") && prog == 5)))
        return;
    const QString bk = itemBookmark(sez, tit, sott, prog);
    if (bk.isEmpty() || !GotoBkmk(bk)) return;
    newLineRow();
    doc::Selection& s = m_doc.selection();
    s.setSpaceBefore(kPt3);
    s.collapse();
    const bool bI_II = sez == QLatin1String("A") && tit == QLatin1String("B") &&
                       (sott == QLatin1String("01") || sott == QLatin1String("02"));
    if (bI_II) {
        typeDescription(QString(10, QLatin1Char(' ')), r.descrizione);
        twoAmounts(r.importo, kPt3);
        return;
    }
    s.setItalic(true);
    SplitFmt f;
    f.before = kPt3;
    f.italic = true;
    f.indent = kIndent20;
    if (sez == QLatin1String("A") && tit == QLatin1String("B") && sott == QLatin1String("03") && prog == 2) {
        typeDescription(QString(10, QLatin1Char(' ')), r.descrizione);
        split(r.importo, true, false, f);
    } else if ((sez == QLatin1String("A") && tit == QLatin1String("C") && sott == QLatin1String("02")) ||
               (sez == QLatin1String("P") && tit == QLatin1String("D"))) {
        typeDescription(QString(10, QLatin1Char(' ')), r.descrizione);
        split(r.importo, false, false, f);
    } else if (sez == QLatin1String("E")) {
        typeDescription(QString(9, QLatin1Char(' ')) + QChar(96 + r.sub_progressivo.toInt()) +
                            QStringLiteral(") "),
                        r.descrizione);
        twoAmounts(r.importo, kPt3, kIndent20, true);
    } else {
        typeDescription(QString(11, QLatin1Char(' ')), r.descrizione);
        twoAmounts(r.importo, kPt3, kIndent20, true);
    }
}

void BilaDocWriter::StamSott(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott) {
    if (sott == QLatin1String("00")) return;
    t.fTotaSott = true;
    bool found;
    if (t.fRighVoci) {
        found = GotoBkmk(sez + tit + sott + QStringLiteral("0100"));
        if (found) {
            newLineRow();
            doc::Selection& s = m_doc.selection();
            s.setSize(10);
            s.setSpaceBefore(kPt6);
            // The lines keep with their total; the page may break after it.
            s.setKeepWithNext(false);
            s.collapse();
            s.typeText(QString(23, QLatin1Char(' ')) + QStringLiteral("TOTALE"));
            nextCell();
            s.setTopBorder();
            nextCell();
            s.setTopBorder();
            s.moveLeft(Unit::Cell, 2);
        }
    } else {
        found = GotoBkmk(sez + tit + sott + QStringLiteral("0000"));
    }
    if (found) {
        if (sez == QLatin1String("A") && tit == QLatin1String("C") && sott == QLatin1String("02")) {
            SplitFmt f;
            f.before = kPt6;
            f.labelSize = 8;
            f.plainLabels = true;
            split(t.TotSott, false, true, f);
        } else {
            twoAmounts(t.TotSott, kPt6);
        }
    }
    CancBkmk(sez, tit, sott);
}

// One rule for every title: with lines, its heading stands without amounts and its total
// row, under the lines, carries their sum; without lines, the heading carries the title's
// amounts and there is no total row.
void BilaDocWriter::StamTito(BilaTotals& t, const QString& sez, const QString& tit) {
    if (tit.trimmed().isEmpty()) return;
    m_titlesClosed.insert(sez + tit);
    const QString own = sez + tit + QStringLiteral("000000"), tot = sez + tit + QStringLiteral("TOT");
    if (!t.fRighVoci && !t.fTotaSott)
        if (GotoBkmk(own)) ScriTito(t, sez, tit);
    if (!t.fRighVoci && !t.fTotaSott && GotoBkmk(tot)) m_doc.selection().deleteRows();
    if (GotoBkmk(tot)) ScriTito(t, sez, tit);
    CancBkmk(sez, tit, QStringLiteral("00"));
}

void BilaDocWriter::ScriTito(BilaTotals& t, const QString& sez, const QString& tit) {
    doc::Selection& s = m_doc.selection();
    if (sez == QLatin1String("P") && tit == QLatin1String("D") && !t.fRighVoci && !t.fTotaSott) {
        SplitFmt f;
        f.before = kPt3;
        f.labelSize = 8;
        f.plainLabels = true;
        f.amountSize = 10;
        f.topBorder = true;
        split(t.TotTito, false, true, f, &t);
        return;
    }
    nextCell();
    s.setTopBorder();
    amount(t.TotTito[0] + t.TotTito[1]);
    nextCell();
    s.setTopBorder();
    amount(t.TotTito[2] + t.TotTito[3]);
}

void BilaDocWriter::CancBkmk(const QString& sez, const QString& tit, const QString& sott) {
    if (!GotoBkmk(sez + tit + sott + QStringLiteral("0100"))) return;
    m_doc.selection().deleteRows();
    if (sez == QLatin1String("E") && tit == QLatin1String("E") && GotoBkmk(sez + tit + sott + QStringLiteral("0200")))
        m_doc.selection().deleteRows();
}

void BilaDocWriter::StamSezi(BilaTotals& t, const QString& sez) {
    const Quad& q = t.TotSezi;
    if (sez == QLatin1String("0") || QuadZero(q)) return;
    if (!(q[0].isZero() && q[2].isZero()) && GotoBkmk(sez + QStringLiteral("000000000"))) {
        nextCell();
        amount(q[0]);
        nextCell();
        amount(q[2]);
    }
    if (!(q[1].isZero() && q[3].isZero()) && GotoBkmk(sez + QStringLiteral("000000001"))) {
        nextCell();
        amount(q[1]);
        nextCell();
        amount(q[3]);
    }
    if (GotoBkmk(sez + QStringLiteral("00000000"))) twoAmounts(q);
    if (GotoBkmk(sez + QStringLiteral("TOT"))) twoAmounts(q);
    if (sez == QLatin1String("P")) StamOrdi();
}

void BilaDocWriter::resultRow(const QString& bookmark, const Quad& r) {
    if (GotoBkmk(bookmark)) twoAmounts(r);
}

void BilaDocWriter::StamDiff(const Quad& r) { resultRow(QStringLiteral("DIFFPROD"), r); }

void BilaDocWriter::StamEsub(const Quad& r) { resultRow(QStringLiteral("ESUBTOT"), r); }

void BilaDocWriter::StamUtil(const Quad& r) {
    CancResti();
    if (GotoBkmk(QStringLiteral("UTILE"))) {
        if (g_AnnoCee == 2003) m_doc.selection().typeText(QStringLiteral("26) Utile (perdita) d'esercizio"));
        else if (g_AnnoCee == 9999) m_doc.selection().typeText(QStringLiteral("23) Utile (perdita) d'esercizio"));
        twoAmounts(r);
    }
    if (m_opt.criterio.isEmpty()) return;
    if (GotoBkmk(QStringLiteral("RIMANENZE"))) {
        doc::Selection& s = m_doc.selection();
        s.typeText(QStringLiteral("Ai fini dell'applicazione dell'art. 3, comma 181, lett. B, Legge 28/12/1995, n. 549, "
                                  "il criterio adottato per la valutazione delle rimanenze è il seguente: "));
        s.setBold(true);
        s.typeText(m_opt.criterio);
        s.setBold(false);
    }
}

void BilaDocWriter::CancResti() {
    static const QRegularExpression itemRow(QStringLiteral("^[AEP][A-Z][0-9]{2}0[12]00$"));
    static const QRegularExpression titleTotal(QStringLiteral("^([AEP][A-Z])TOT$"));
    const QStringList names = m_doc.bookmarks();
    // A title the year has nothing for closes as a title of zero amounts without lines.
    for (const QString& name : names) {
        const QRegularExpressionMatch m = titleTotal.match(name);
        if (!m.hasMatch() || m_titlesClosed.contains(m.captured(1))) continue;
        BilaTotals none;
        StamTito(none, m.captured(1).left(1), m.captured(1).mid(1));
    }
    for (const QString& name : names)
        if (itemRow.match(name).hasMatch() && GotoBkmk(name)) m_doc.selection().deleteRows();
}

// The items of the income statement's title E from 22 on (taxes and result) are printed
// after the title's total, outside it.
bool BilaDocWriter::outsideTitle(const QString& itemBookmark) {
    return itemBookmark.endsWith(QLatin1String("0200"));
}

void BilaDocWriter::StamOrdi() {
    if (!m_opt.fOrdi || m_ordiDone) return;
    db::Recordset rs = g_cnComu->openRecordset(
        QStringLiteral("SELECT ordcee.conto FROM ordcee, pdc WHERE ordcee.numero = ? AND pdc.numero = ordcee.numero "
                       "AND pdc.codice = ordcee.conto ORDER BY ordcee.riga"),
        {g_nPdc});
    bool started = false;
    for (; !rs.eof(); rs.moveNext()) {
        const Value c = rs.value(QStringLiteral("conto"));
        if (isNullValue(c)) continue;
        const QString conto = ValueText(c);
        QString from, to;
        RangOrdi(conto, from, to);
        Currency saldo;
        if (!SaldCont(from, to, DateValue(), saldo)) continue;
        const QString desc = DescCont(conto);
        if (!started) {
            started = m_ordiDone = true;
            if (!GotoBkmk(QStringLiteral("FINE_PATR"))) {
                ModeCorr(QStringLiteral("FINE_PATR"), QStringLiteral("Creazione Bilancio"));
                return;
            }
            doc::Selection& s = m_doc.selection();
            s.insertBreak(doc::BreakKind::Page);
            s.insertFile(QDir(m_opt.templateFolder).filePath(QStringLiteral("BILANORD.dotx")));
            if (!GotoBkmk(QStringLiteral("INIZ_ORDI"))) {
                ModeCorr(QStringLiteral("INIZ_ORDI"), QStringLiteral("Creazione Bilancio"));
                return;
            }
        }
        nextCell();
        m_doc.selection().typeText(desc);
        nextCell();
        amount(saldo);
    }
}

} // namespace fer
