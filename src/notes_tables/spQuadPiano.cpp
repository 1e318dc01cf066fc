// The cell plan of the table shown (headings, lines, cells with their codes, row limit),
// the commits of edited cells, row insert and delete and the clearing of a table.
#include "notes_tables/QuadIntern.h"

#include "common/Conversions.h"
#include "notes_compute/NotaIntern.h"
#include "types/AppError.h"

namespace fer {

using namespace quad;

namespace {

// Builds the lines of the grid (rows 1..) one by one.
class Scrittore {
public:
    // Starts the grid with one blank line already open, so a plan has at least one row even when
    // no table is shown. The rows are written through a reference to the caller's vector, which
    // must outlive the writer.
    Scrittore(QVector<QVector<CellaQuad>>& righe, int colonne) : m_righe(righe), m_colonne(colonne) {
        m_righe.clear();
        nuova();
    }
    // Returns the 1-based number of the line just added, the same numbering that E and R take as
    // `r`; hence the `r - 1` when they index m_righe.
    int nuova() {
        m_righe.push_back(QVector<CellaQuad>(m_colonne));
        return int(m_righe.size());
    }
    // f_edit: an editable cell (a total "t" never is).
    void E(int r, int c, const QString& v, int trig, int tcol, const QString& tipo) {
        // A column beyond the layout is dropped silently, so one writing routine can serve tables
        // with fewer columns.
        if (c >= m_colonne) return;
        CellaQuad& x = m_righe[r - 1][c];
        x.testo = v;
        x.tipo = tipo;
        // A total keeps the codes it is given although it is not editable; commit refuses it on
        // this flag before it looks at the codes.
        x.edit = tipo != u"t";
        x.trig = qint16(trig);
        x.tcol = qint16(tcol);
        // "p" is not right-aligned here, while R aligns it: as an editable cell it is the S flag
        // of section 16, as a read-only one it is a percentage.
        x.destra = tipo == u"i" || tipo == u"t" || tipo == u"d";
        x.grigio = tipo == u"t";
        x.scritta = true;
    }
    // f_noedit: a read-only cell.
    void R(int r, int c, const QString& v, const QString& tipo) {
        if (c >= m_colonne) return;
        CellaQuad& x = m_righe[r - 1][c];
        x.testo = v;
        x.tipo = tipo;
        x.edit = false;
        // With -1 in both codes no row of rg can be addressed, since the rows in use start at 1.
        x.trig = x.tcol = -1;
        x.destra = tipo == u"i" || tipo == u"t" || tipo == u"p";
        x.grigio = true;
        x.scritta = true;
    }

private:
    QVector<QVector<CellaQuad>>& m_righe;
    int m_colonne;
};

// The cell types as ready strings. B is the empty type, used for blanks, captions and headings; a
// cell of that type is never right-aligned.
const QString S = QStringLiteral("s"), I = QStringLiteral("i"), T = QStringLiteral("t"), D = QStringLiteral("d"),
              P = QStringLiteral("p"), Q = QStringLiteral("q"), B;

// Chooses the column set by section and table. Section 6, for example, gives layout 4 for table 1
// and layout 5 for its other tables. Zero sends piano to the read-only description and amount
// grid.
int layoutDi(int q, int p) {
    switch (q) {
    case 2: return 1;
    case 3:
    case 4: return 2;
    case 5: return 3;
    case 6:
    case 12: return p == 1 ? 4 : 5;
    case 7:
    case 8:
    case 9: return 4; // movement tables, whatever the table
    case 10:
    case 11: return 5;
    case 14: return p == 1 ? 4 : (p == 8 || p == 9) ? 6 : 0;
    case 15:
        if (p >= 1 && p <= 8) return 4;
        if (p == 9 || p == 10) return 7;
        if (p == 11) return 8;
        if (p == 12) return 9;
        return 0;
    case 16: return 10;
    case 19: return 11;
    default: return 0;
    }
}

// True for exactly the tables to which layoutDi gives layout 4. The two must change together: var1
// and rigaVar write five columns after the marker and need that layout to hold them.
bool tabellaVar(int q, int p) {
    return ((q == 6 || q == 12 || q == 14) && p == 1) || q == 7 || q == 8 || q == 9 || (q == 15 && p >= 1 && p <= 8);
}

} // namespace

// commit asks this before storing an "i" cell: a true answer keeps the decimals typed, a false one
// rounds to whole units.
bool QuadEditor::decimali(int trig, int tcol) const {
    // The dividend per share of 14.8 and the rates of 15.9 and 15.10 carry decimals (their
    // grid columns are the amounts of the same number).
    return isDecimalAmount(m_quadro, m_prospetto, trig, tcol);
}

// Lays the row store out as grid lines, one pass over rows 1..n, with extra lines where a table
// has headings or totals. It also changes the editor: each shown row gets its riga_grid and
// m_piano takes a copy of the lines, on which commit, insert, delete and azzera then work. Totals
// are only read, so totali must have run before.
PianoQuad QuadEditor::piano() {
    PianoQuad P0;
    const int q = m_quadro, p = m_prospetto;
    const VoceLista* v = haTabella() ? &m_lista[m_pos] : nullptr;
    P0.layout = layoutDi(q, p);
    switch (P0.layout) {
    case 1:
        P0.formato = QStringLiteral("    |>Saldo Iniziale|>Saldo Finale|>Variazioni +/-|>Variazioni %");
        P0.larghezze = {QStringLiteral("="), QStringLiteral("="), QStringLiteral("="), QStringLiteral("=")};
        break;
    case 2:
    case 3:
        P0.formato = QStringLiteral("    |Descrizione|>|>Importo");
        P0.larghezze = {QString(), P0.layout == 2 ? QStringLiteral(" -- ") : QStringLiteral(" ------ "),
                        QStringLiteral("A")};
        break;
    case 4:
        P0.formato = QStringLiteral("    | |Saldo Iniziale|Saldo Finale|Variazioni +/-|Variazioni %");
        P0.larghezze = {QString(), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A")};
        break;
    case 5:
        P0.formato = QStringLiteral("    |Descrizione|>Importo");
        P0.larghezze = {QString(), QStringLiteral("A")};
        break;
    case 6:
        P0.formato = QStringLiteral("    |Descrizione | | ") + m_des_subprospetto;
        P0.larghezze = {QString(), QStringLiteral("A"), QStringLiteral("2A")};
        break;
    case 7:
        P0.formato = QStringLiteral("    |Descrizione | I.R.E.S. | I.R.A.P. ");
        P0.larghezze = {QString(), QStringLiteral("A"), QStringLiteral("A")};
        break;
    case 8:
        P0.formato = QStringLiteral("    |Descrizione | Importo ");
        P0.larghezze = {QString(), QStringLiteral("A")};
        break;
    case 9:
        P0.formato = QStringLiteral("    |Descrizione |Risultato d'eser.|Risultato d'eser.|Patr. Netto ");
        P0.larghezze = {QString(), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A")};
        break;
    case 10:
    case 11:
        P0.formato = QStringLiteral("    |< |> |> ");
        P0.larghezze = {QString(), QStringLiteral("A"), P0.layout == 10 ? QStringLiteral(" (postergati) ")
                                                                        : QStringLiteral("A")};
        break;
    default:
        // A table without a layout of its own: description and amount, read-only.
        P0.formato = QStringLiteral("    |Descrizione|>Importo");
        P0.larghezze = {QString(), QStringLiteral("A")};
        break;
    }
    // The column count follows from the separators: "    |Descrizione|>Importo" has two, so three
    // columns, with 0 the marker, 1 the description and 2 the amount. A column added to a format
    // must be matched in larghezze, which leaves the marker out.
    P0.colonne = int(P0.formato.count(QLatin1Char('|'))) + 1;

    // Headings.
    if (v) {
        const QString des = v->des_prospetto.trimmed();
        // Sections 14 and 15 show the table's own number, the others its position in the list. In
        // 14 and 15 the number also selects the layout, so it is the one that identifies the
        // table.
        if (q == 14)
            P0.lblPros = QStringLiteral("Prospetto %1:  %2").arg(v->prospetto).arg(des);
        else if (q == 15)
            P0.lblPros = QStringLiteral("Prospetto %1 di 12:  %2").arg(v->prospetto).arg(des);
        else
            P0.lblPros = QStringLiteral("Prospetto %1 di %2:  %3").arg(posizione()).arg(m_lista.size()).arg(des);
        if ((q == 14 && (p == 8 || p == 9)) || (q == 15 && v->sub_prospetto > 0))
            P0.lblSubPros = QStringLiteral("Sub Prospetto %1:  %2").arg(v->sub_prospetto).arg(m_des_subprospetto.trimmed());
    }

    Scrittore W(P0.righe, P0.colonne);
    const bool var = tabellaVar(q, p);
    // With no table open the plan is the single blank line made by the writer, plus the title row:
    // hence a limit of 2. Storing it in m_piano makes later commits find no editable cell.
    if (!v) {
        P0.maxRows = 2;
        m_piano = P0.righe;
        return P0;
    }
    // All 150 slots are reset, not just the rows in use, so that a line number left by an earlier
    // plan cannot be matched by cercaRiga.
    for (int i = 1; i <= kRigheQuad; ++i) rg[size_t(i)].riga_grid = 0;
    const int n = std::min(n_righe, kRigheQuad);
    int R = 1;
    // Opens the next line and moves R to it. The lambdas below hold R by reference, so they write
    // on whatever line was opened last.
    auto adv = [&] { R = W.nuova(); };
    // Takes the amount number from 1, as in imp1..imp7, and shifts it to the array index: imp(e,
    // 4) reads imp[3].
    auto imp = [&](int e, int k) { return rg[size_t(e)].imp[size_t(k - 1)]; };
    auto des = [&](int e) { return rg[size_t(e)].des_riga; };

    // The lines of a movement table (summary, caption, headings, detail lines, rounding, totals).
    auto rigaVar = [&](int e) {
        rg[size_t(e)].riga_grid = qint16(R);
        W.E(R, 1, des(e), e, 0, S);
        // In sections 6, 7 and 12 a colon anywhere in the description makes the row a heading: its
        // amounts become blank read-only cells and only the text stays editable. The choice is
        // made here, so a colon typed by the user takes effect at the next plan.
        const bool due = des(e).contains(QLatin1Char(':'));
        if (q == 6 || q == 7 || q == 12) {
            if (due) {
                for (int c = 2; c <= 5; ++c) W.R(R, c, QString(), S);
            } else {
                // Detail amounts start at imp4 because imp1..imp3 of row 1 belong to the summary
                // line. Here imp4..imp6 are typed and imp7 is shown as a total.
                W.E(R, 2, intero(imp(e, 4)), e, 4, I);
                W.E(R, 3, intero(imp(e, 5)), e, 5, I);
                W.E(R, 4, intero(imp(e, 6)), e, 6, I);
                W.E(R, 5, intero(imp(e, 7)), e, -105, T);
            }
        } else if (q == 9) {
            // Section 9 has one amount for each detail; the other columns are filled with blanks
            // so that the line is fully written.
            W.E(R, 2, intero(imp(e, 4)), e, 4, I);
            for (int c = 3; c <= 5; ++c) W.R(R, c, QString(), B);
        } else {
            W.E(R, 2, intero(imp(e, 4)), e, 4, I);
            W.E(R, 3, intero(imp(e, 5)), e, 5, I);
            // In the remaining movement tables two amounts are typed and the third, imp6, is a
            // total cell, leaving the last column blank.
            W.E(R, 4, intero(imp(e, 6)), e, -106, T);
            W.R(R, 5, QString(), B);
        }
    };
    // Called once for each row, in order. Row 1 also brings the summary, caption and headings
    // above it, the last row the rounding and totals lines below it; a table of one row gets both
    // blocks in the same call.
    auto var1 = [&](int e) {
        if (e == 1) {
            W.R(R, 1, QString(), B);
            // The summary comes from imp1..imp3 of row 1, in columns 2..4, not from sums of the
            // details; the percentage beside it is perc_var.
            for (int k = 1; k <= 3; ++k) W.R(R, k + 1, intero(imp(1, k)), I);
            W.R(R, 5, percentuale(perc_var), P);
            adv();
            QString cap, h2, h3, h4, h5;
            if (q == 6 || q == 12) {
                cap = QStringLiteral("Il saldo e' cosi' suddiviso secondo le scadenze:");
                h2 = QStringLiteral("Entro Es.Succ."), h3 = QStringLiteral("Oltre Es.Succ.");
                h4 = QStringLiteral("Oltre 5 anni"), h5 = QStringLiteral("Totale");
            } else if (q == 7) {
                cap = QStringLiteral("Il saldo e' cosi' dettagliato:");
                h2 = QStringLiteral("Saldo Iniz."), h3 = QStringLiteral("Incrementi");
                h4 = QStringLiteral("Decrementi"), h5 = QStringLiteral("Saldo Finale");
            } else if (q == 9) {
                cap = QStringLiteral("Il saldo finale è così composto:");
                h2 = QStringLiteral("Importo");
            } else if (q == 15) {
                cap = QStringLiteral("La composizione della voce e' cosi' dettagliata:");
                h2 = QStringLiteral("Es. Precedente"), h3 = QStringLiteral("Es. Corrente");
                h4 = QStringLiteral("Variazioni +/-");
            } else {
                cap = QStringLiteral("La composizione della voce e' cosi' dettagliata:");
                h2 = QStringLiteral("Saldo Iniz."), h3 = QStringLiteral("Saldo Finale");
                h4 = QStringLiteral("Variazioni");
            }
            W.R(R, 1, cap, B);
            for (int c = 2; c <= 5; ++c) W.R(R, c, QString(), B);
            adv();
            W.R(R, 1, QStringLiteral("Descrizione"), B);
            W.R(R, 2, h2, B);
            W.R(R, 3, h3, B);
            W.R(R, 4, h4, B);
            W.R(R, 5, h5, B);
            adv();
            rigaVar(e);
        }
        if (e == n) {
            // Row 1 was already written in the block above; without this test a one-row table
            // would show its detail twice.
            if (e != 1) rigaVar(e);
            adv();
            const QString arr = QStringLiteral("Arrotondamenti +/- Euro");
            if (q == 6 || q == 7 || q == 12) {
                W.R(R, 1, arr, B);
                for (int c = 2; c <= 4; ++c) W.R(R, c, QString(), B);
                // The rounding is not one of the rows counted by n_righe: it lives in arr_imp6 and
                // arr_imp7 and is shown as a total, so the user cannot edit it.
                W.E(R, 5, intero(arr_imp6), -1001, -1001, T);
                adv();
                W.R(R, 1, QStringLiteral("TOTALI"), S);
                // Column and code run together with k: k = 0 puts tot_var[0] in column 2 with code
                // -101, k = 3 puts tot_var[3] in column 5 with -104.
                for (int k = 0; k < 4; ++k) W.E(R, k + 2, intero(tot_var[size_t(k)]), -101 - k, -101 - k, T);
            } else if (q == 9) {
                W.R(R, 1, arr, S);
                W.E(R, 2, intero(arr_imp6), -1001, -1001, T);
                for (int c = 3; c <= 5; ++c) W.R(R, c, QString(), B);
                adv();
                W.R(R, 1, QStringLiteral("TOTALI"), S);
                W.E(R, 2, intero(tot_var[0]), -101, -101, T);
                for (int c = 3; c <= 5; ++c) W.R(R, c, QString(), B);
            } else {
                W.R(R, 1, arr, S);
                W.E(R, 2, intero(arr_imp6), -1001, -1001, T);
                W.E(R, 3, intero(arr_imp7), -1002, -1002, T);
                W.R(R, 4, QString(), B);
                W.R(R, 5, QString(), B);
                adv();
                W.R(R, 1, QStringLiteral("TOTALI"), S);
                for (int k = 0; k < 3; ++k) W.E(R, k + 2, intero(tot_var[size_t(k)]), -101 - k, -101 - k, T);
                W.R(R, 5, QString(), B);
            }
        } else if (e != 1) {
            rigaVar(e);
        }
    };
    if (var) P0.lblHelp = QStringLiteral(" Per inserire delle righe: INS - Per cancellare: CANC ");

    for (int e = 1; e <= n; ++e) {
        // Holds when the row opens no heading of its own. Branches that first write heading lines
        // set riga_grid again after them, otherwise the row would be tied to its heading.
        if (!var) rg[size_t(e)].riga_grid = qint16(R);
        if (var) {
            var1(e);
        } else if (q == 2) {
            W.E(R, 1, intero(imp(e, 1)), e, 1, I);
            W.E(R, 2, intero(imp(e, 2)), e, 2, I);
            W.E(R, 3, intero(imp(e, 3)), e, 3, I);
            // The percentage is not stored: it is worked out at each plan from the opening balance
            // as base and the variation as value.
            W.R(R, 4, percentuale(f_calcola_percentuale(imp(e, 1), imp(e, 3))), P);
        } else if (q == 3 || q == 4 || q == 5) {
            // Totals are recognised by grid line. That works because these sections add no heading
            // lines, so R equals the row number e; an extra line above would move the totals onto
            // the wrong rows.
            const bool tot = (q == 3 && (R == 5 || R == 13 || R == 14)) || (q == 4 && (R == 1 || R == 7 || R == 8)) ||
                             (q == 5 && (R == 1 || R == 6 || R == 7));
            W.R(R, 1, des(e), S);
            if (tot) {
                W.R(R, 2, QStringLiteral(" "), S);
                W.E(R, 3, intero(imp(e, 1)), e, 1, T);
            } else {
                QString segno = QString(rg[size_t(e)].segno);
                if (q == 5) {
                    // Section 5 takes its signs from this list and ignores the stored segno. The
                    // first entry is there because e starts at 1: row 2 shows "+", rows 3 and 4
                    // "-", row 5 "+/-".
                    static const char* const s5[] = {"", "", "+", "-", "-", "+/-"};
                    segno = e <= 5 ? QString::fromLatin1(s5[e]) : QString();
                }
                W.R(R, 2, segno, S);
                W.E(R, 3, intero(imp(e, 1)), e, 1, I);
            }
        } else if (q == 6 || q == 12) {
            W.E(R, 1, des(e), e, 0, S);
            W.E(R, 2, intero(imp(e, 1)), e, 1, I);
            // The total line is written inside the pass of the last row and has no row behind it,
            // so riga_grid still points to the detail line above.
            if (e == n) {
                adv();
                W.R(R, 1, QStringLiteral("Totale"), S);
                W.E(R, 2, intero(tot_var[0]), -101, -101, T);
            }
        } else if (q == 10 || q == 11) {
            W.R(R, 1, des(e), S);
            // Just rows 2 and 3 can be typed; the others are shown as totals.
            if (e == 2 || e == 3)
                W.E(R, 2, intero(imp(e, 1)), e, 1, I);
            else
                W.E(R, 2, intero(imp(e, 1)), e, 1, T);
        } else if (q == 14 && p == 8) {
            W.R(R, 1, des(e), S);
            const QString c1 = semplice(imp(e, 1));
            if (e == 2) {
                // The code shown is imp1 although the cell carries column code 2. commit relies on
                // type "q" to store it back into imp[0]; changing the type alone would send the
                // value elsewhere.
                W.E(R, 2, c1, e, 2, Q);
                W.R(R, 3, f_tipologia(c1.trimmed()), S);
            } else if (e == 3 || e == 9) {
                W.R(R, 2, QString(), S);
                W.R(R, 3, QString(), S);
            } else if (e == 4 || e == 10) {
                // The two amounts are swapped on screen: imp2, the dividend per share, stands in
                // column 2 as type "s", and imp1 in column 3 as type "i". The codes, not the
                // positions, tell commit where each goes.
                W.E(R, 2, semplice(imp(e, 2)), e, 2, S);
                W.E(R, 3, intero(imp(e, 1)), e, 1, I);
            } else if (e == 8 || e == 14 || e == 15) {
                W.R(R, 2, QString(), S);
                W.E(R, 3, intero(imp(e, 1)), e, 1, T);
            } else {
                W.R(R, 2, QString(), B);
                W.E(R, 3, intero(imp(e, 1)), e, 1, I);
            }
        } else if (q == 14 && p == 9) {
            W.R(R, 1, des(e), S);
            const QString c1 = semplice(imp(e, 1));
            if (e == 2) {
                W.E(R, 2, c1, e, 2, Q);
                W.R(R, 3, f_tipologia(c1.trimmed()), S);
            } else if (e == 3) {
                // The choices are kept as the digits of one number in imp1: 13 is shown as "1,3",
                // and commit turns "1,3" back into 13. Zero holds none of the three digits and
                // shows as empty.
                QStringList cifre;
                for (QChar ch : c1)
                    if (ch == u'1' || ch == u'2' || ch == u'3') cifre << QString(ch);
                W.E(R, 2, cifre.join(QLatin1Char(',')), e, 2, S);
                W.R(R, 3, f_utilizzo(c1.trimmed()), S);
            } else if (e == 7 || e == 8) {
                W.R(R, 2, QString(), S);
                W.R(R, 3, QString(), S);
            } else {
                W.R(R, 2, QString(), B);
                W.E(R, 3, intero(imp(e, 1)), e, 1, I);
            }
        } else if (q == 15 && (p == 9 || p == 10)) {
            W.R(R, 1, des(e), S);
            const bool dec = e == 1;
            // Row 1 holds the rates, so its text must not pass through intero as the other rows
            // do.
            auto val = [&](int k) { return dec ? semplice(imp(e, k)) : intero(imp(e, k)); };
            W.E(R, 2, val(1), e, 1, e == 17 ? T : I);
            W.E(R, 3, val(2), e, 2, e == 17 ? T : I);
        } else if (q == 15 && p == 11) {
            W.R(R, 1, des(e), S);
            W.E(R, 2, intero(imp(e, 1)), e, 1, e == 6 ? T : I);
        } else if (q == 15 && p == 12) {
            if (e == 1) {
                W.R(R, 1, QString(), S);
                W.R(R, 2, QStringLiteral("Anno corrente"), S);
                W.R(R, 3, QStringLiteral("Anno preced."), S);
                W.R(R, 4, QStringLiteral("Anno preced."), S);
                adv();
                rg[size_t(e)].riga_grid = qint16(R);
            }
            // Descriptions of rows 4 to 8 carry column code 1, the same as the first amount of the
            // row. commit tells them apart by type, "s" for the text and "i" for the amount.
            if (e >= 4 && e <= 8)
                W.E(R, 1, des(e), e, 1, S);
            else
                W.R(R, 1, des(e), S);
            const bool tot = e == 9 || e == 11 || e == 12;
            for (int k = 1; k <= 3; ++k) W.E(R, k + 1, intero(imp(e, k)), e, k, tot ? T : I);
        } else if (q == 16) {
            if (e == 1) {
                W.R(R, 1, QStringLiteral("Data di Scadenza"), S);
                // d_dmy takes its argument by non-const reference, so it is given a copy, and
                // whatever it leaves there is put back as the description.
                QString d = m_des_subprospetto;
                const QString shown = d_dmy(d);
                m_des_subprospetto = d;
                // The due date belongs to the whole sub-table, not to a row: codes -2, -2 make
                // commit store it in m_des_subprospetto.
                W.E(R, 2, shown, -2, -2, D);
                W.R(R, 3, QString(), S);
                adv();
                W.R(R, 1, QStringLiteral("Descrizione"), S);
                W.R(R, 2, QStringLiteral("Importo"), S);
                W.R(R, 3, QStringLiteral("(postergati)"), S);
                adv();
                rg[size_t(e)].riga_grid = qint16(R);
            }
            W.E(R, 1, des(e), e, 0, S);
            W.E(R, 2, intero(imp(e, 1)), e, 1, I);
            // The flag is kept as an amount, 1 for "S" and 0 for empty; commit does the reverse
            // conversion.
            W.E(R, 3, imp(e, 2) == Currency::fromUnits(1) ? QStringLiteral("S") : QString(), e, 2, P);
            if (e == n && n > 1) {
                adv();
                W.R(R, 1, QStringLiteral("Totale"), S);
                W.E(R, 2, intero(tot_var[0]), -101, -101, T);
                W.R(R, 3, QString(), S);
            }
        } else if (q == 19) {
            if (e == 1) {
                W.R(R, 1, QStringLiteral("Contratto di leasing"), S);
                // Contract and asset are the two halves of the sub-table description, addressed by
                // -2 and -3 so that commit rebuilds it from both.
                W.E(R, 2, m_contratto, -2, -2, S);
                W.R(R, 3, QString(), S);
                adv();
                W.R(R, 1, QStringLiteral("Bene locato"), S);
                W.E(R, 2, m_bene, -3, -3, S);
                W.R(R, 3, QString(), S);
                adv();
                rg[size_t(e)].riga_grid = qint16(R);
            }
            if (e <= 3) {
                W.R(R, 1, e == 3 ? des(e).trimmed() + QStringLiteral(" (indicare dal - al)") : des(e), S);
                // The dates sit in imp3..imp6: row 1 uses imp3, row 2 imp4, and row 3 both imp5
                // and imp6 for the start and end of its period.
                W.E(R, 2, dataDi(imp(e, e + 2)), e, e + 2, D);
                if (e == 3)
                    W.E(R, 3, dataDi(imp(e, 6)), e, 6, D);
                else
                    W.R(R, 3, QString(), S);
            } else if (e == 14) {
                // Type "t" also locks the description, so column 1 has no editable cell in this
                // section and rows cannot be inserted or deleted.
                W.E(R, 1, des(e), e, 0, T);
                W.E(R, 2, intero(imp(e, 1)), e, 1, T);
                W.E(R, 3, intero(imp(e, 2)), e, 2, T);
            } else {
                if (e == 4) {
                    W.R(R, 1, QString(), S);
                    W.R(R, 2, QStringLiteral("Anno in corso"), S);
                    W.R(R, 3, QStringLiteral("Anno precedente"), S);
                    adv();
                    rg[size_t(e)].riga_grid = qint16(R);
                }
                W.R(R, 1, des(e), S);
                W.E(R, 2, intero(imp(e, 1)), e, 1, I);
                // Rows 4 to 8 have an amount for the current year alone; rows 9 to 13 have both
                // years.
                if (e < 9)
                    W.R(R, 3, QString(), S);
                else
                    W.E(R, 3, intero(imp(e, 2)), e, 2, I);
            }
        } else {
            // A table without a layout: shown read-only.
            W.R(R, 1, des(e), S);
            W.R(R, 2, intero(imp(e, 1)), I);
        }
        // No line is opened after the last row, so the plan does not end with a blank line that
        // would count towards the row limit.
        if (e < n) adv();
    }

    // Counts the title row too, as maxRows does; three detail rows in a movement table give eight
    // lines and so 9 here.
    const int rows = int(P0.righe.size()) + 1;
    // For sottoLimite a limit of 0 means none, and a limit equal to the present size forbids
    // growth. The last case matters in section 2, where column 1 is an editable amount and
    // puoInserire alone would let a row in.
    if (q == 6 || q == 7 || q == 8 || q == 9 || q == 12 || q == 16)
        P0.maxRows = 151;
    else if (q == 14 || q == 15)
        P0.maxRows = var ? 151 : 0;
    else if (q == 19)
        P0.maxRows = 17;
    else
        P0.maxRows = rows;
    // The copy must describe the grid on screen. Insert and delete change rg but not m_piano, so
    // piano has to run again after them before another cell is addressed by line.
    m_piano = P0.righe;
    m_piano_righe = rows;
    m_piano_max = P0.maxRows;
    return P0;
}

// ---------------------------------------------------------------------------------------
// Editing

QString QuadEditor::commit(int gridRow, int col, const QString& text, bool& svuota) {
    // The checks come first and return before anything is stored. Then the text goes into the
    // plan's cell and, by codes and type, into rg or the sub-table description.
    svuota = false;
    // An empty result means no message, not that something was stored: a position outside the plan
    // or a read-only cell also ends this way.
    if (gridRow < 1 || gridRow > m_piano.size() || col < 1 || col >= m_piano[gridRow - 1].size()) return QString();
    CellaQuad& cell = m_piano[gridRow - 1][col];
    if (!cell.edit) return QString();
    const int trig = cell.trig, tcol = cell.tcol;
    const QString tipo = cell.tipo;
    Currency codice;
    if (m_quadro == 14 && (m_prospetto == 8 || m_prospetto == 9) && trig == 2 && tcol == 2) {
        codice = CCurText(text);
        // Accepts whole codes from 0 to 4. A value such as two and a half lies in the range but
        // differs from its rounded self, and is refused too.
        if (codice < Currency() || codice > Currency::fromUnits(4) || codice.roundedToUnits(Rounding::HalfEven) != codice) {
            svuota = true;
            return QStringLiteral("Valore errato. Indicare la tipologia conto: ") + QLatin1Char('\r') + f_tipologia_help();
        }
    }
    QString cifre;
    const bool possibilita = m_quadro == 14 && m_prospetto == 9 && trig == 3 && tcol == 2;
    // Commas and blanks are skipped, so "1, 3" becomes "13". Any other character refuses the whole
    // text; here svuota stays false and the window is not told to empty the cell.
    if (possibilita) {
        for (QChar ch : text) {
            if (ch == u'1' || ch == u'2' || ch == u'3')
                cifre += ch;
            else if (ch != u',' && ch != u' ')
                return QStringLiteral("Valore errato. Indicare la/le possibilità di utilizzo: \r\nseparate da virgola.\r\n") +
                       f_possibilita_help();
        }
    }
    // The date is kept as eight digits of text, such as 20251231, and an empty date as an empty
    // description.
    if (m_quadro == 16 && trig == -2 && tcol == -2) {
        const Currency d = dataNumero(text);
        m_des_subprospetto = d.isZero() ? QString() : QString::number(d.toUnits(Rounding::HalfEven));
    }
    // The description is positional: the contract padded to 20 characters, then the asset of at
    // most 60. Without the padding the point where the second part begins would be lost.
    if (m_quadro == 19) {
        if (trig == -2 && tcol == -2) m_contratto = leftChars(text, 20).trimmed();
        if (trig == -3 && tcol == -3) m_bene = leftChars(text, 60).trimmed();
        m_des_subprospetto = pad(m_contratto, 20) + m_bene;
    }
    // The comparison is on text, not on value: the same amount written differently counts as a
    // change.
    if (cell.testo != text) m_modifica = true; // a cell stored again as it stands changes nothing
    cell.testo = text;
    // Header cells with negative codes stop here: they have been stored above, have no row in rg
    // and do not enter the totals.
    if (trig < 1 || trig > kRigheQuad) return QString();
    RigaQuad& r = rg[size_t(trig)];
    auto numero = [&] {
        const Currency c = CCurText(text);
        // Halves go away from zero: 10.5 becomes 11 and -10.5 becomes -11.
        return decimali(trig, tcol) ? c : c.roundedToUnits(Rounding::HalfAwayFromZero);
    };
    if (tcol == 0) {
        r.des_riga = pad40(text);
    } else if (tcol == 1 && tipo == u"s") {
        r.des_riga = pad40(text);
    } else if (tcol >= 1 && tcol <= 7 && tipo == u"i") {
        r.imp[size_t(tcol - 1)] = numero();
    } else if (tcol >= 1 && tcol <= 7 && tipo == u"d") {
        r.imp[size_t(tcol - 1)] = dataNumero(text);
    } else if (tcol == 2 && tipo == u"q") {
        // Uses the code validated at the top, not the text again, and writes to imp1 in spite of
        // column code 2.
        r.imp[0] = codice;
    } else if (tcol == 2 && tipo == u"p") {
        r.imp[1] = text.trimmed().toUpper() == u"S" ? Currency::fromUnits(1) : Currency();
    } else if (tcol == 2 && tipo == u"s") {
        // Two different cells share type "s" and column 2: the choices of 14.9 go to imp1 as one
        // number, the dividend per share to imp2.
        if (possibilita)
            r.imp[0] = cifre.isEmpty() ? Currency() : CCurText(cifre);
        else
            r.imp[1] = CCurText(text); // the dividend per share, decimals kept
    }
    // The check message returned by totali is dropped: an unbalanced table must not stop the
    // typing. The totals shown change when the plan is built again.
    totali();
    return QString();
}

// Turns a typed date into a sortable number: 31 December 2025 gives 2025 * 10000 + 12 * 100 + 31 =
// 20251231. Empty text gives zero, which stands for no date; text that CDatText cannot read goes
// through d_ymd.
Currency QuadEditor::dataNumero(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return Currency();
    if (const auto d = CDatText(t)) {
        const QDate x = d->date();
        return Currency::fromUnits(x.year() * 10000 + x.month() * 100 + x.day());
    }
    return CCurText(d_ymd(t));
}

int QuadEditor::cercaRiga(int gridRow) const {
    for (int i = 1; i <= n_righe; ++i)
        if (rg[size_t(i)].riga_grid == gridRow) return i;
    return 0;
}

// An editable column 1 is what marks a line as one the user may insert before or delete; headings,
// rounding and totals have it read-only.
bool QuadEditor::colonnaUno(int gridRow) const {
    return gridRow >= 1 && gridRow <= m_piano.size() && m_piano[gridRow - 1].size() > 1 &&
           m_piano[gridRow - 1][1].edit;
}

// Both numbers include the title row and date from the last plan.
bool QuadEditor::sottoLimite() const { return m_piano_max == 0 || m_piano_righe < m_piano_max; }

// Two positions are accepted: a line that belongs to a row, and the line just below an editable
// one, which lets the user append from the line that follows the last detail.
bool QuadEditor::puoInserire(int gridRow) {
    if (n_righe >= kRigheQuad) return false;
    if (colonnaUno(gridRow)) return cercaRiga(gridRow) > 0;
    return gridRow >= 2 && colonnaUno(gridRow - 1);
}

bool QuadEditor::inserisci(int gridRow) {
    if (!puoInserire(gridRow) || !sottoLimite()) return false;
    const int k = colonnaUno(gridRow) ? cercaRiga(gridRow) : n_righe + 1;
    inserisciRiga(k, gridRow);
    totali();
    m_modifica = true;
    return true;
}

void QuadEditor::inserisciRiga(int k, int gridRow) {
    // Goes from the end backwards so that each row is copied before it is overwritten. Grid lines
    // move with the rows, which keeps cercaRiga right until the next plan. For an append the loop
    // does not run.
    for (int i = std::min(n_righe + 1, kRigheQuad); i >= k + 1; --i) {
        rg[size_t(i)] = rg[size_t(i - 1)];
        rg[size_t(i)].riga_grid = qint16(rg[size_t(i)].riga_grid + 1);
    }
    ++n_righe;
    RigaQuad& r = rg[size_t(k)];
    // Taken before the slot is blanked: after the shift, slot k still holds the amounts of the row
    // that stood there.
    const auto keep = r.imp;
    r = RigaQuad{pad40(QString()), {}, QLatin1Char(' '), qint16(gridRow)};
    // In a movement table imp1..imp3 of row 1 feed the summary line, so a new first row must take
    // them over or the summary would drop to zero.
    if (k == 1)
        for (int j = 0; j < 3; ++j) r.imp[size_t(j)] = keep[size_t(j)];
}

bool QuadEditor::puoCancellare(int gridRow) { return colonnaUno(gridRow) && cercaRiga(gridRow) > 0; }

// Judges by the text in the plan, read-only cells included. Blank text and a plain "0" count as
// empty, any other form does not; a line outside the plan is empty too.
bool QuadEditor::rigaVuota(int gridRow) {
    if (gridRow < 1 || gridRow > m_piano.size()) return true;
    for (const CellaQuad& c : m_piano[gridRow - 1]) {
        const QString t = c.testo.trimmed();
        if (!t.isEmpty() && t != u"0") return false;
    }
    return true;
}

bool QuadEditor::cancella(int gridRow) {
    if (!puoCancellare(gridRow)) return false;
    // The row is looked up before the shift, while riga_grid still agrees with the grid line asked
    // for.
    cancellaRiga(cercaRiga(gridRow));
    totali();
    m_modifica = true;
    return true;
}

void QuadEditor::cancellaRiga(int k) {
    // Guards against the 0 that cercaRiga gives for a line without a row.
    if (k < 1) return;
    // Closes the gap from k upwards: with three rows and k = 2, row 3 moves into slot 2, slot 3 is
    // blanked and n_righe becomes 2.
    for (int i = k; i < n_righe; ++i) {
        rg[size_t(i)] = rg[size_t(i + 1)];
        rg[size_t(i)].riga_grid = qint16(rg[size_t(i)].riga_grid - 1);
    }
    rg[size_t(n_righe)] = RigaQuad{pad40(QString()), {}, QLatin1Char(' '), 0};
    --n_righe;
}

// Works through commit cell by cell, so codes, types and header fields are handled as when the
// user types. The number of rows stays the same; their editable contents go.
void QuadEditor::azzera() {
    if (!haTabella()) return;
    for (int r = 1; r <= m_piano.size(); ++r)
        for (int c = 1; c < m_piano[r - 1].size(); ++c) {
            const CellaQuad& x = m_piano[r - 1][c];
            if (!x.edit) continue;
            QString nuovo;
            if (x.tipo == u"i")
                nuovo = QStringLiteral("0");
            else if (x.tipo == u"s" || x.tipo == u"d" || x.tipo == u"p")
                nuovo.clear();
            else
                continue;
            bool svuota = false;
            // commit changes the texts in m_piano but not its number of lines or cells, so the
            // loop bounds hold.
            commit(r, c, nuovo, svuota);
        }
    totali();
    // Set even when each cell was already empty: the clearing always counts as a change.
    m_modifica = true;
}

} // namespace fer
