// The special layouts: the equity tables 14/8 and 14/9 side by side, the deferred and
// prepaid taxes 15/9 and 15/10, the shareholder loans (section 16) and the leasing
// contracts (section 19), each making and saving all of its table's documents.
#include "notes_docs/spGenePros.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "types/Texts.h"

namespace fer {

using doc::Unit;

namespace {

// Sub-tables without amounts are left out, the last one (the total) always stays.
void dropEmpty(LoadedPros& t, int quadro, int prospetto) {
    int s = 0;
    while (s < t.NumSubP) {
        if (CntrImpo(t, s, quadro, prospetto)) {
            ++s;
            continue;
        }
        t.RighPros.remove(s);
        t.RighPros.append(QVector<RigaPros>(t.NumRighe + 1));
        --t.NumSubP;
    }
}

// One more value column right of the current one, its cells centred vertically; back to
// the cell the block started from.
void columnBlock(ProsWriter& w) {
    w.sel().insertColumnsRight();
    w.sel().setCellVerticalAlignment(doc::VAlign::Center);
    w.sel().moveLeft(Unit::Character, 2);
}

// A merged row above the table holding its title; `bold` for the tax tables.
void titleRow(ProsWriter& w, const LoadedPros& t, bool bold = false) {
    doc::Selection& s = w.sel();
    s.moveLeft(Unit::Character, 2);
    s.insertRowsAbove(1);
    s.mergeCells();
    s.moveLeft(Unit::Character, 1);
    s.setAlignment(doc::Align::Left);
    if (bold) s.setBold(true);
    s.setSize(14);
    w.type(t.row(0, 0).des_prospetto.trimmed());
}

void amountCell(ProsWriter& w, Currency amount) {
    w.sel().setAlignment(doc::Align::Right);
    w.type(Format(amount, g_FmtImpo));
}

// The head of the equity documents: value columns, title, kinds and sub-table titles.
void equityHead(ProsWriter& w, const LoadedPros& t, int first, int m) {
    w.ApriMode(QStringLiteral("1408"));
    w.next();
    for (int i = 0; i < m; ++i) columnBlock(w);
    titleRow(w, t);
    w.next(2);
    for (int s = first; s <= first + m; ++s) {
        w.type(t.row(s, 0).des_voce);
        w.next();
    }
    w.type(QStringLiteral("Descrizione"));
    w.next();
    for (int s = first; s <= first + m; ++s) {
        w.type(t.row(s, 0).des_subprospetto);
        w.next();
    }
}

// The total sub-table of the equity tables comes without the table's title and row
// descriptions: it takes them from the items, before those without amounts are dropped, so
// that every document keeps its title and row labels whichever sub-tables remain (the total
// alone included).
void describeTotal(LoadedPros& t) {
    if (t.NumSubP > 0 && t.row(t.NumSubP, 0).des_prospetto.isEmpty())
        t.rowRef(t.NumSubP, 0).des_prospetto = t.row(0, 0).des_prospetto;
    for (int r = 1; r <= t.NumRighe; ++r) {
        RigaPros& total = t.rowRef(t.NumSubP, r);
        for (int s = 0; s < t.NumSubP && total.des_riga.isEmpty(); ++s)
            total.des_riga = t.row(s, r).des_riga;
    }
}

// The description of row r in a document whose first sub-table is `first`: that
// sub-table's own, else the total's.
QString description(const LoadedPros& t, int first, int r) {
    const QString& own = t.row(first, r).des_riga;
    return own.isEmpty() ? t.row(t.NumSubP, r).des_riga : own;
}

// The dividend per share of row r of table 14/8 (one figure for the company, typed in one
// item or in each): the document's first item's, else the first item's that has one. The
// total sums the items and has none of its own.
Currency perShare(const LoadedPros& t, int first, int r) {
    if (first < t.NumSubP && !t.row(first, r).imp[1].isZero()) return t.row(first, r).imp[1];
    for (int s = 0; s < t.NumSubP; ++s)
        if (!t.row(s, r).imp[1].isZero()) return t.row(s, r).imp[1];
    return Currency();
}

// The use codes of table 14/9: the digits of the amount, joined by commas.
QString useCodes(Currency amount) {
    QStringList codes;
    for (QChar c : PlainAmount(amount).left(3))
        if (!c.isSpace()) codes << QString(c);
    return codes.join(QLatin1Char(','));
}

} // namespace

void GeneVari(ProsWriter& w, LoadedPros& t) {
    describeTotal(t);
    // The columns SommVoce adds see every item stored, those without amounts included.
    SommVoce(t);
    dropEmpty(t, 14, 8);
    for (int k = 1, first = 0; first <= t.NumSubP; ++k, first = 5 * (k - 1)) {
        const int m = std::min(4, t.NumSubP - first);
        equityHead(w, t, first, m);
        // Row 15, the balance-sheet value, is not printed; the rows SommVoce adds after it
        // are printed after the other changes.
        const int lastRow = std::min(t.NumRighe, 15) - 1;
        for (int r = 1; r <= lastRow; ++r) {
            if (r == 2) continue;
            if (r == 4 || r == 10)
                w.type(QStringLiteral("Attribuzione di dividendi ( € ") +
                       Format(perShare(t, first, r), QStringLiteral("##,###,###,##0.0000")) +
                       QStringLiteral(" per azione)"));
            else
                w.type(description(t, first, r));
            w.next();
            for (int s = first; s <= first + m; ++s) {
                if (r != 3 && r != 9) amountCell(w, t.row(s, r).imp[0]);
                if (!(s == first + m && r == lastRow)) w.next();
            }
            if (r == 6 || r == 12) {
                // The row after the other changes: the part of the result nobody allocated,
                // where there is one; else passed over.
                const int u = r == 6 ? kUnallocatedBefore : kUnallocated;
                if (t.NumRighe >= u && !t.row(t.NumSubP, u).des_riga.isEmpty()) {
                    w.type(t.row(t.NumSubP, u).des_riga);
                    w.next();
                    for (int s = first; s <= first + m; ++s) {
                        amountCell(w, t.row(s, u).imp[0]);
                        w.next();
                    }
                } else {
                    w.next(m + 2);
                }
            }
        }
        w.SalvPros(14, 8, k);
    }
}

void GeneDisp(ProsWriter& w, LoadedPros& t) {
    describeTotal(t);
    dropEmpty(t, 14, 9);
    for (int k = 1, first = 0; first <= t.NumSubP; ++k, first = 5 * (k - 1)) {
        const int m = std::min(4, t.NumSubP - first);
        equityHead(w, t, first, m);
        int lastRow = t.NumRighe;
        while (lastRow == 2 || lastRow == 7)
            --lastRow;
        for (int r = 1; r <= t.NumRighe; ++r) {
            if (r == 2 || r == 7) continue;
            if (r == 3) {
                w.type(description(t, first, r).trimmed());
                w.sel().setSuperscript(true);
                w.type(QStringLiteral(" (1)"));
                w.sel().setSuperscript(false);
            } else if (r == 8) {
                w.type(description(t, first, 7).trimmed() + description(t, first, 8).trimmed());
            } else {
                w.type(description(t, first, r));
            }
            w.next();
            for (int s = first; s <= first + m; ++s) {
                w.sel().setItalic(false);
                const Currency a = t.row(s, r).imp[0];
                if (r == 3) {
                    if (s != t.NumSubP && !a.isZero()) {
                        w.sel().setItalic(true);
                        w.sel().setAlignment(doc::Align::Left);
                        w.type(useCodes(a));
                        w.sel().setItalic(false);
                    }
                } else if (r != 8) {
                    amountCell(w, a);
                }
                if (!(s == first + m && r == lastRow)) w.next();
            }
        }
        if (t.NumSubP - first <= 4) {
            // The legend, in a last row of the table across its columns: it stays with the
            // table on the table's page.
            doc::Selection& s = w.sel();
            w.next(m + 2);
            s.homeKey(true);
            s.moveLeft(Unit::Character, m + 1, true);
            s.mergeCells();
            s.collapse();
            s.setAlignment(doc::Align::Left);
            s.setSize(10);
            s.setSuperscript(true);
            w.type(QStringLiteral(" (1) "));
            s.setSuperscript(false);
            s.setUnderline(!s.underline());
            w.type(QStringLiteral("LEGENDA"));
            s.setUnderline(!s.underline());
            for (const auto& [code, text] : {std::pair{"       1", " = Per aumento di capitale"},
                                             std::pair{"       2", " = Per copertura perdite"},
                                             std::pair{"       3", " = Per distribuzione ai soci"}}) {
                s.typeParagraph();
                s.setItalic(true);
                w.type(QString::fromUtf8(code));
                s.setItalic(false);
                w.type(QString::fromUtf8(text));
            }
        }
        w.SalvPros(14, 9, k);
    }
}

void GeneDiff(ProsWriter& w, LoadedPros& t, int p) {
    dropEmpty(t, 15, p);
    int n = 0;
    for (int s = 0; s <= t.NumSubP; ++s) {
        if (!CntrImpo(t, s, 15, p)) continue;
        w.ApriMode(QStringLiteral("1509"));
        titleRow(w, t, true);
        const QString cause = t.row(s, 0).des_subprospetto;
        w.next();
        w.type(QStringLiteral("Descrizione"));
        w.next();
        w.type(cause + QStringLiteral(" (IRES)"));
        w.next();
        w.type(cause + QStringLiteral(" (IRAP)"));
        w.next();
        for (int r = 1; r <= t.NumRighe; ++r) {
            const bool heading = r == 2 || r == 9 || r == 18;
            const RigaPros& row = t.row(s, r);
            w.sel().setBold(false);
            if (heading) w.sel().setBold(true);
            w.type(row.des_riga);
            w.sel().setBold(false);
            w.next();
            if (heading) {
                w.next();
            } else {
                const QString pct = r == 1 ? QStringLiteral("%") : QString();
                w.type(PlainAmount(row.imp[0]) + pct);
                w.next();
                w.type(PlainAmount(row.imp[1]) + pct);
            }
            if (r < t.NumRighe) w.next();
        }
        w.SalvPros(15, p, ++n);
    }
}

void GeneFina(ProsWriter& w, LoadedPros& t, int p) {
    int n = 0;
    for (int s = 0; s <= t.NumSubP; ++s) {
        if (!CntrImpo(t, s, 16, p)) continue;
        w.ApriMode(QStringLiteral("1600"));
        const QString d = t.row(s, 0).des_subprospetto.trimmed();
        w.type(t.row(0, 0).des_prospetto);
        w.next();
        w.type(QStringLiteral("Finanziamenti al ") + YmdToDmy(d));
        w.next();
        w.type(QStringLiteral("Importo"));
        for (int r = 1; r <= t.NumRighe; ++r) {
            const RigaPros& row = t.row(s, r);
            if (row.des_riga.trimmed() == QLatin1String("T O T A L I")) {
                w.next();
                w.sel().setBold(false);
                w.sel().setBold(true);
                w.type(row.des_riga);
                w.sel().setBold(false);
                w.next();
                w.type(Format(row.imp[0], g_FmtImpo));
            } else if (!row.imp[0].isZero()) {
                w.next();
                w.sel().setBold(false);
                w.type(row.des_riga);
                w.next();
                w.type(Format(row.imp[0], g_FmtImpo));
            }
        }
        w.SalvPros(16, p, ++n);
    }
}

void GeneLeas(ProsWriter& w, LoadedPros& t, int p) {
    dropEmpty(t, 19, p);
    static const QString kTruncated = QStringLiteral("Costo sostenuto dalla societa' concedent");
    for (int k = 1, first = 0; first <= t.NumSubP; ++k, first = 2 * (k - 1)) {
        std::vector<int> shown{first};
        if (first < t.NumSubP) shown.push_back(first + 1);
        auto contract = [&](int s) { return s < t.NumSubP; };
        w.ApriMode(QStringLiteral("1900"));
        doc::Selection& sel = w.sel();
        w.next();
        if (shown.size() == 2) columnBlock(w);
        w.next();
        titleRow(w, t);
        w.next(3);
        for (int s : shown) {
            w.type(contract(s) ? leftChars(t.row(s, 0).des_subprospetto, 20) : QStringLiteral("TOTALI"));
            w.next();
        }
        auto labelRow = [&](const std::function<QString(int)>& text) {
            w.next(2);
            for (int s : shown) {
                if (contract(s)) w.type(text(s));
                w.next();
            }
        };
        labelRow([&](int s) { return DataLett(t.row(s, 1).imp[2]); });
        labelRow([&](int s) { return t.row(s, 0).des_subprospetto.mid(20, 80); });
        labelRow([&](int s) { return DataLett(t.row(s, 2).imp[3]); });
        labelRow([&](int s) { return DataTrat(t.row(s, 3).imp[4]) + QStringLiteral("  -  ") + DataTrat(t.row(s, 3).imp[5]); });
        w.next(2);
        for (size_t i = 0; i < shown.size(); ++i) {
            sel.splitCells(1, 2);
            sel.setCellVerticalAlignment(doc::VAlign::Center);
            w.type(QStringLiteral("Anno in corso"));
            w.next();
            sel.setCellVerticalAlignment(doc::VAlign::Center);
            w.type(QStringLiteral("Anno Precedente"));
            w.next();
        }
        for (int r = 4; r <= t.NumRighe; ++r) {
            w.type(QString::number(r - 3) + QLatin1Char(')'));
            w.next();
            // The stored label keeps its apostrophe as a backtick.
            if (shownText(t.row(first, r).des_riga) == kTruncated)
                t.rowRef(first, r).des_riga = QStringLiteral("Costo sostenuto dalla societa' concedente");
            w.type(t.row(first, r).des_riga);
            w.next();
            for (size_t i = 0; i < shown.size(); ++i) {
                const RigaPros& row = t.row(shown[i], r);
                if (r == 4) sel.splitCells(1, 2);
                w.type(FormImpo(row.imp[0], QStringLiteral("0")));
                w.next();
                w.type(FormImpo(row.imp[1], r <= 8 ? QStringLiteral(" ") : QStringLiteral("0")));
                if (!(i == shown.size() - 1 && r == t.NumRighe)) w.next();
            }
        }
        w.SalvPros(19, p, k);
    }
}

} // namespace fer
