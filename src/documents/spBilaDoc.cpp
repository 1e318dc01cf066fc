#include "documents/spBilaDoc.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/RunTime.h"

#include <QDir>

namespace fer {

using doc::Unit;

void OrdiRange(const QString& conto, QString& from, QString& to) {
    from = conto;
    to = conto;
    if (conto.mid(4, 5) == QLatin1String("00000")) {
        to = conto.left(4) + QStringLiteral("99999");
        if (to.mid(2, 2) == QLatin1String("00")) to = to.left(2) + QStringLiteral("99") + to.right(5);
    }
}

bool BilaDocWriter::GotoBkmk(const QString& name) {
    const bool found = !name.isEmpty() && m_doc.hasBookmark(name) && m_doc.selection().goToBookmark(name);
    if (m_opt.yield) m_opt.yield();
    return found;
}

void BilaDocWriter::newLineRow() { m_doc.selection().insertRowsAbove(1); }

void BilaDocWriter::nextCell() { m_doc.selection().moveRight(Unit::Cell); }

void BilaDocWriter::amount(const Currency& c) { m_doc.selection().typeText(Format(c, g_FmtImpo)); }

void BilaDocWriter::twoAmounts(const Quad& q) {
    nextCell();
    amount(q[0] + q[1]);
    nextCell();
    amount(q[2] + q[3]);
}

QString BilaDocWriter::itemBookmark(const QString& sez, const QString& tit, const QString& sott, int prog) const {
    QString suffix = QStringLiteral("0100");
    if (sez == QLatin1String("E") && tit == QLatin1String("E")) {
        // The result item is written at UTILE, not among the items.
        if ((g_AnnoCee == 2003 && prog == 26) || (g_AnnoCee == 9999 && prog == 23)) return QString();
        if (prog >= 22) suffix = QStringLiteral("0200");
    }
    return sez + tit + sott + suffix;
}

void BilaDocWriter::split(const Quad& q, bool beyondFirst, bool total, BilaTotals* flags) {
    doc::Selection& s = m_doc.selection();
    const QString within = total ? QStringLiteral("(entro esercizio succ.)") : QStringLiteral("(entro esercizio successivo)");
    const QString beyond = total ? QStringLiteral("(oltre esercizio succ.)") : QStringLiteral("(oltre esercizio successivo)");
    // The labels go on the description's following lines; each amount cell starts with an
    // empty line so that the amounts stand level with their labels.
    s.endKey();
    const bool first = beyondFirst ? !(q[0].isZero() && q[2].isZero()) : true;
    const bool second = beyondFirst ? true : !(q[1].isZero() && q[3].isZero());
    if (first) {
        s.typeParagraph();
        s.typeText(within);
    }
    if (second && flags) flags->fRighVoci = flags->fTotaSott = true;
    if (second) {
        s.typeParagraph();
        s.typeText(beyond);
    }
    for (int col : {0, 2}) {
        nextCell();
        if (col == 0) s.setAlignment(doc::Align::Right);
        if (first) {
            s.typeParagraph();
            amount(q[size_t(col)]);
        }
        if (second) {
            s.typeParagraph();
            amount(q[size_t(col) + 1]);
        }
    }
}

void BilaDocWriter::StamProg(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott,
                             const QString& prog, const QString& label, const QString& desc) {
    if (prog != QLatin1String("00") && !(m_opt.fMovi && QuadZero(t.TotProg))) {
        const QString bk = itemBookmark(sez, tit, sott, prog.toInt());
        if (bk.isEmpty() || !GotoBkmk(bk)) return;
        t.fRighVoci = true;
        newLineRow();
        m_doc.selection().typeText(QStringLiteral("      ") + label.trimmed() + QStringLiteral(") ") + desc.trimmed());
        if (sez == QLatin1String("A") && tit == QLatin1String("B") && sott == QLatin1String("03") && prog == QLatin1String("02"))
            split(t.TotProg, true, false);
        else if ((sez == QLatin1String("A") && tit == QLatin1String("C") && sott == QLatin1String("02")) ||
                 (sez == QLatin1String("P") && tit == QLatin1String("D")))
            split(t.TotProg, false, false);
        else
            twoAmounts(t.TotProg);
    }
    if (t.nSubP != 0) {
        if (itemBookmark(sez, tit, sott, prog.toInt()).isEmpty()) return;
        t.fRighVoci = true;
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
    const bool bI_II = sez == QLatin1String("A") && tit == QLatin1String("B") &&
                       (sott == QLatin1String("01") || sott == QLatin1String("02"));
    if (bI_II) {
        s.typeText(QString(10, QLatin1Char(' ')) + r.descrizione);
        twoAmounts(r.importo);
        return;
    }
    s.setItalic(true);
    if (sez == QLatin1String("A") && tit == QLatin1String("B") && sott == QLatin1String("03") && prog == 2) {
        s.typeText(QString(10, QLatin1Char(' ')) + r.descrizione);
        split(r.importo, true, false);
    } else if ((sez == QLatin1String("A") && tit == QLatin1String("C") && sott == QLatin1String("02")) ||
               (sez == QLatin1String("P") && tit == QLatin1String("D"))) {
        s.typeText(QString(10, QLatin1Char(' ')) + r.descrizione);
        split(r.importo, false, false);
    } else if (sez == QLatin1String("E")) {
        s.typeText(QString(9, QLatin1Char(' ')) + QChar(96 + r.sub_progressivo.toInt()) + QStringLiteral(") ") + r.descrizione);
        twoAmounts(r.importo);
    } else {
        s.typeText(QString(11, QLatin1Char(' ')) + r.descrizione);
        twoAmounts(r.importo);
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
            split(t.TotSott, false, true);
        } else {
            twoAmounts(t.TotSott);
        }
    }
    CancBkmk(sez, tit, sott);
}

void BilaDocWriter::StamTito(BilaTotals& t, const QString& sez, const QString& tit) {
    if (tit.trimmed().isEmpty()) return;
    const QString own = sez + tit + QStringLiteral("000000"), tot = sez + tit + QStringLiteral("TOT");
    if ((sez == QLatin1String("A") && tit == QLatin1String("A")) || (!t.fRighVoci && !t.fTotaSott))
        if (GotoBkmk(own)) ScriTito(t, sez, tit);
    if (!t.fRighVoci && !t.fTotaSott && GotoBkmk(tot)) m_doc.selection().deleteRows();
    if (GotoBkmk(tot)) ScriTito(t, sez, tit);
    CancBkmk(sez, tit, QStringLiteral("00"));
}

void BilaDocWriter::ScriTito(BilaTotals& t, const QString& sez, const QString& tit) {
    doc::Selection& s = m_doc.selection();
    if (sez == QLatin1String("P") && tit == QLatin1String("D") && !t.fRighVoci && !t.fTotaSott) {
        split(t.TotTito, false, true, &t);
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
        OrdiRange(conto, from, to);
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
