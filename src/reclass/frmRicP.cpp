/*
 * Edits the account rows of one notes table, chosen by quadro and prospetto. A new quadro empties
 * the window and refills the list of tables; a new table goes through LeggRicP to loadTable, which
 * reads the rows and hands them to fillRows. EditRicl opens the editor of a cell, AggiRicl commits
 * its value, DispRicP works out the panel from the rows in memory and WritRicl starts the save.
 * m_quadro, m_prospetto and their two texts name the table shown and have to stay in step, because
 * a refused move restores the choosers from those texts.
 */
#include "reclass/frmRicP.h"

#include "chart/spDeNi.h"
#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"

#include <QGroupBox>
#include <QLabel>

namespace fer {

using controls::DoEvents;
using controls::moveWidget;

namespace {
const QString kRicPModule = QStringLiteral("frmRicP");

// These are the two quadri that TotalsFrameOf sends to frame 2, the one with totals for the
// maturity splits.
bool splitsEditable(qint16 quadro) { return quadro == 6 || quadro == 12; }
} // namespace

// The frames lie on top of each other, so all are hidden before one is shown. The result tells
// whether a quadro is chosen, not whether a frame was found: quadro 1 has none, yet returns true
// and the caller goes on to fill its list.
bool ShowTotalsFrame(QGroupBox* const (&frames)[5], int quadro) {
    for (QGroupBox* f : frames)
        f->hide();
    if (quadro == 0) return false;
    if (const int f = TotalsFrameOf(quadro); f >= 0) frames[f]->show();
    return true;
}

// Groups the quadri that share a layout. The result indexes fmeTota in both windows, so it must
// agree with the order of the frames tables in their constructors; -1 means no frame.
int TotalsFrameOf(int quadro) {
    switch (quadro) {
    case 2: case 8: case 9: return 0;
    case 3: case 4: case 5: case 10: case 11: case 13: return 1;
    case 6: case 12: return 2;
    case 7: return 3;
    case 14: return 4;
    default: break;
    }
    return -1;
}

// Creates the controls first, then the grid and its editors, and connects the choosers last, when
// everything their handlers touch exists.
frmRicP::frmRicP(QWidget* parent)
    : frmRiclAccounts(QStringLiteral("frmRicP"), QStringLiteral("Riclassificazione Prospetto Nota Integrativa."),
                      QStringLiteral("mnuRiclProsPadr"), parent) {
    auto* account = new QGroupBox(QStringLiteral("Quadratura Conto Bilancio"), this);
    moveWidget(account, 0, 0, 3855, 2175);
    const char* heads[4] = {"Saldo Iniz.:", "Dare:", "Avere:", "Saldo Fin.:"};
    const double tops[4] = {240, 600, 840, 1200};
    // The account's figure stands in the left column and what its rows leave uncovered in the
    // right one; DispRicP fills both by the same index.
    for (int i = 0; i < 4; ++i) {
        caption(account, QString::fromLatin1(heads[i]), 120, tops[i], 1215, true);
        lblTota[i] = valueLabel(account, QStringLiteral("lblTota(%1)").arg(i), 1320, tops[i]);
        lblQuad[i] = valueLabel(account, QStringLiteral("lblQuad(%1)").arg(i), 2520, tops[i]);
    }
    const char* splits[3] = {"Entro Es. Succ.:", "Oltre Es. Succ.:", "Oltre 5 Anni:"};
    for (int k = 0; k < 3; ++k) {
        caption(account, QString::fromLatin1(splits[k]), 120 + k * 1200, 1560, 1215, false, true);
        lblTota[4 + k] = valueLabel(account, QStringLiteral("lblTota(%1)").arg(4 + k), 120 + k * 1200, 1800);
    }
    // The totals of the table, one frame per layout, all in the same place. A caption
    // stands over its value, right-aligned to it, or (quadro 7's left column) beside it.
    struct Box {
        const char* caption;
        int label;
        double left, capTop, valTop;
        double valLeft = -1; // beside: the value's left, on the caption's line
    };
    // Labels 7 to 24 occur once each and continue after the seven account figures. DispRicP fills
    // label 7 + i from totals[i], so a label number changed here needs the same change there:
    // label 20, "Incrementi:", is totals[13].
    const QVector<QVector<Box>> frames = {
        {{"Saldo Iniziale:", 7, 120, 240, 480}, {"Saldo Finale:", 8, 1320, 240, 480}, {"Variazioni:", 9, 2520, 240, 480}},
        {{"Saldo Finale:", 10, 120, 240, 480}},
        {{"Saldo Iniziale:", 11, 120, 240, 480}, {"Saldo Finale:", 12, 1320, 240, 480}, {"Variazioni:", 13, 2520, 240, 480},
         {"Entro Es. Succ.:", 14, 120, 840, 1080}, {"Oltre Es. Succ.:", 15, 1320, 840, 1080},
         {"Oltre 5 anni:", 16, 2520, 840, 1080}},
        {{"Saldo Iniziale:", 17, 120, 240, 240, 1200}, {"Saldo Finale:", 18, 120, 660, 660, 1200},
         {"Variazioni:", 19, 120, 1080, 1080, 1200}, {"Incrementi:", 20, 2520, 240, 480},
         {"Decrementi:", 21, 2520, 840, 1080}},
        {{"Saldo Prec.:", 22, 120, 240, 480}, {"Saldo Corr.:", 23, 1320, 240, 480}, {"Variazioni:", 24, 2520, 240, 480}},
    };
    for (int f = 0; f < 5; ++f) {
        fmeTota[f] = totalsFrame(QStringLiteral("Totali Prospetto"), f, 0, 2160, 3855, 1455);
        QList<QLabel*> column; // the captions beside their values, in one size
        for (const Box& b : frames[f]) {
            // A box without a fifth number keeps valLeft at -1 and gets its caption above the
            // value. For one set beside, the caption ends 30 short of the value: 1200 - 120 - 30
            // gives a width of 1050.
            const bool beside = b.valLeft >= 0;
            QLabel* l = caption(fmeTota[f], QString::fromLatin1(b.caption), b.left, b.capTop,
                                beside ? b.valLeft - b.left - 30 : 1215, false, !beside);
            if (beside) column << l;
            lblTota[b.label] = valueLabel(fmeTota[f], QStringLiteral("lblTota(%1)").arg(b.label),
                                          beside ? b.valLeft : b.left, b.valTop);
        }
        // Finds the smallest size in the column, with 0 meaning none seen yet, and gives it to all
        // of its captions. Sizes 9, 8.25 and 9 all become 8.25.
        qreal size = 0;
        for (QLabel* l : column)
            size = size > 0 ? std::min(size, l->font().pointSizeF()) : l->font().pointSizeF();
        for (QLabel* l : column) {
            QFont font = l->font();
            font.setPointSizeF(size);
            l->setFont(font);
        }
    }

    caption(this, QStringLiteral("Quadro:"), 4080, 120, 615);
    TDBQuad = makeCombo(this, QStringLiteral("TDBQuad"), 4095, 1);
    TDBQuad->setLimitToList(true);
    moveWidget(TDBQuad, 4680, 0, 4095, 315);
    caption(this, QStringLiteral("Prosp.:"), 4080, 480, 615);
    TDBPros = makeCombo(this, QStringLiteral("TDBPros"), 4095, 1);
    TDBPros->setLimitToList(true);
    moveWidget(TDBPros, 4680, 360, 4095, 315);
    caption(this, QStringLiteral("Riga:"), 4080, 840, 615);
    caption(this, QStringLiteral("Conto BIlancio:"), 4080, 1320, 3255);
    caption(this, QStringLiteral("Conto CEE:"), 4080, 2280, 3255);
    const double flds[3][4] = {{4080, 1560, 3855, 495}, {4080, 2520, 3855, 1035}, {4680, 720, 3015, 315}};
    for (int i = 0; i < 3; ++i)
        lblFlds[i] = descriptionBox(this, i, flds[i][0], flds[i][1], flds[i][2], flds[i][3]);
    // This combo is a cell editor rather than a chooser: it stays hidden until a cell of the row
    // number column is edited.
    TDBRiga = makeCombo(this, QStringLiteral("TDBRiga"), 1335, 2);
    TDBRiga->hide();
    TDBRiga->installEventFilter(this);

    // Every amount right-aligned, the split beyond five years included.
    initGrid(QStringLiteral("    |>|>|>|>|>|>|>|>|>|<"), Fixed, ColCount);
    fixRows();
    GRDNota->setColWidth(ColN, textWidth(" 0000 "));
    GRDNota->setColWidth(ColRiga, 1335);
    GRDNota->setColWidth(ColCodice, textWidth(" O - O VIII 00 o "));
    for (int c = ColSaldoi; c <= ColImp3; ++c)
        GRDNota->setColWidth(c, textWidth(" 000,000,000.00 "));
    GRDNota->setColWidth(ColConto, textWidth(" 00000000000 "));
    const QString cc = QStringLiteral("Classificazione CEE"), sc = QStringLiteral("Situazione Contabile"),
                  rs = QStringLiteral("Ripartizione Saldo"), co = QStringLiteral("Codice Conto");
    setHeaders(0, {"N.", cc, cc, sc, sc, sc, rs, rs, rs, co});
    setHeaders(1, {"N.", "Riga Prospetto", co, "Saldo Iniziale ", "Dare", "Avere", "Entro Es. Succ.", "Oltre Es. Succ.",
                   "Oltre 5 Anni", co});
    mergeHeaders({ColN, ColConto});
    placeGrid(120, 3720, 0);

    // Row number and amounts are the editable columns; position, CEE code and account get no
    // editor here.
    aEdit[ColRiga] = TDBRiga;
    for (int c = ColSaldoi; c <= ColImp3; ++c)
        aEdit[c] = txtNota;
    clsGrid->AttachEditor(txtNota);
    clsGrid->AttachEditor(TDBRiga);
    clearRows();

    connect(TDBQuad, &controls::TDBCombo::ItemChange, this,
            [this] { guarded(kRicPModule, QStringLiteral("TDBQuad_Change"), [this] { TDBQuad_Change(); }); });
    connect(TDBPros, &controls::TDBCombo::ItemChange, this,
            [this] { guarded(kRicPModule, QStringLiteral("TDBPros_Change"), [this] { LeggRicP(); }); });
    // A text that is in no list names nothing: the chooser goes back to the table shown.
    connect(TDBQuad, &controls::TDBCombo::NotInList, this,
            [this] { refuseText(TDBQuad, QStringLiteral("Quadro Errato!"), &m_quadText); });
    connect(TDBPros, &controls::TDBCombo::NotInList, this,
            [this] { refuseText(TDBPros, QStringLiteral("Prospetto Errato!"), &m_prosText); });
}

QList<QWidget*> frmRicP::choosers() const { return {TDBQuad, TDBPros}; }

void frmRicP::ListQuad() { fillCombo(TDBQuad, m_srcQuad, ArchiveQuadEntries(), 1); }

void frmRicP::ListPros() {
    const qint16 q = ChosenNumber(TDBQuad->Text());
    // The old text named a table of the previous quadro, so it goes even when no new list follows.
    TDBPros->setText_(QString());
    if (!ShowTotalsFrame(fmeTota, q)) return;
    fillCombo(TDBPros, m_srcPros, ArchiveProsEntries(q), 1);
}

void frmRicP::TDBQuad_Change() {
    // The table shown is left only after its pending changes are saved or dropped.
    if (!mayLeave()) {
        TDBQuad->setText_(m_quadText);
        TDBQuad->setFocus();
        return;
    }
    InitRicP();
    // Zero stands for "no table shown", so whichever table is chosen next differs from it and is
    // loaded.
    m_quadro = m_prospetto = 0;
    // Recorded now, before a table is chosen, so that a later refused move returns to this quadro
    // and not to the earlier one.
    m_quadText = TDBQuad->Text();
    m_prosText.clear();
    setIdle();
    ListPros();
    DoEvents();
}

void frmRicP::InitRicP() {
    clearRows();
    clearPanel();
}

void frmRicP::LeggRicP() {
    const QString quadText = TDBQuad->Text(), prosText = TDBPros->Text();
    const qint16 q = ChosenNumber(quadText), p = ChosenNumber(prosText);
    // Two zeros also match when nothing is shown; the test on q lets that case go on to loadTable,
    // which clears the window.
    if (q == m_quadro && p == m_prospetto && q != 0) {
        DoEvents();
        setIdle();
        return;
    }
    if (!mayLeave()) {
        TDBQuad->setText_(m_quadText);
        TDBPros->setText_(m_prosText);
        TDBQuad->setFocus();
        return;
    }
    m_quadText = quadText;
    m_prosText = prosText;
    loadTable(q, p);
}

// Skips LeggRicP, which would see the same table and return without reading it again.
void frmRicP::Reload() { loadTable(m_quadro, m_prospetto); }

// Takes its numbers by value, so Reload can pass the very members that are reset here. A missing
// number clears the window silently, while one without a description is reported and its chooser
// blanked first.
void frmRicP::loadTable(qint16 q, qint16 p) {
    m_quadro = q;
    m_prospetto = p;
    // Both numbers go back to zero whichever one failed, so choosing the same table again is not
    // mistaken for the table already shown.
    auto refuse = [this] {
        m_quadro = m_prospetto = 0;
        InitRicP();
        setIdle();
    };
    if (q == 0 || p == 0) return refuse();
    const QString desQuad = DescQuad(q);
    if (desQuad.isEmpty()) {
        say(QStringLiteral("Quadro Errato!"), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
        TDBQuad->setText_(QString());
        m_quadText.clear();
        return refuse();
    }
    if (DescPros(q, p).isEmpty()) {
        say(QStringLiteral("Prospetto Errato!"), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
        TDBPros->setText_(QString());
        m_prosText.clear();
        return refuse();
    }
    InitRicP();
    RiclSet set;
    // The values are bound in the order of the placeholders, quadro then prospetto. The set filled
    // here goes to fillRows together with the rows it belongs to.
    const QVector<RigaRicl> rows = LeggRiclRows(QStringLiteral("quadro = ? AND prospetto = ?"), {q, p},
                                                progressOf(QStringLiteral("Caricamento Prospetto in corso ...")), &set);
    fillRows(rows, set);
    progressEnd();
    showFirstRow(!rows.isEmpty(), ColN);
}

void frmRicP::writeRow(int r) {
    RigaRicl& rec = aRicl[r];
    // The number is the position in the grid, counted from 1 at the first data row, and not a
    // field of the record.
    clsGrid->setTextMatrix(r, ColN, QString::number(r - Fixed + 1));
    clsGrid->setTextMatrix(r, ColRiga, QString::number(rec.riga));
    clsGrid->setTextMatrix(r, ColCodice, rec.codice_cee);
    for (int c = ColSaldoi; c <= ColImp3; ++c)
        clsGrid->setTextMatrix(r, c, amount(currentAmount(rec, c - ColSaldoi)));
    clsGrid->setTextMatrix(r, ColConto, rec.conto);
}

// Works on two levels: the rows of the current account against that account's own figures, then
// the totals of the whole table. Without a current account the panel is left as it is.
void frmRicP::DispRicP() {
    QVector<RigaRicl> rows;
    const int first = currentAccount(rows);
    if (first < 0) return;
    const QStringList boxes = rowTexts(aRicl[clsGrid->Row()]);
    lblFlds[0]->setText(boxes[0]);
    lblFlds[1]->setText(boxes[1]);
    lblFlds[2]->setText(boxes[4]);
    const RigaRicl& f = rows[first];
    Currency S[6];
    // The account's rows are adjacent and end before AccountEnd, so the sums leave out the next
    // account.
    for (int i = first, end = AccountEnd(rows, first); i < end; ++i) {
        S[0] += rows[i].saldoi_att;
        S[1] += rows[i].progdare_att;
        S[2] += rows[i].progavere_att;
        S[3] += rows[i].imp1_att;
        S[4] += rows[i].imp2_att;
        S[5] += rows[i].imp3_att;
    }
    // The first four figures come from the account itself, repeated on its rows and read from the
    // first; the splits are sums of the rows.
    const Currency figures[7] = {f.saldoi_bck, f.progdare_bck, f.progavere_bck, f.saldo_finale, S[3], S[4], S[5]};
    for (int i = 0; i < 7; ++i)
        lblTota[i]->setText(amount(figures[i]));
    // A remainder is the account's figure less what its rows hold: 1000 against rows of 600 and
    // 300 leaves 100.
    showRemainder(lblQuad[0], f.saldoi_bck - S[0]);
    showRemainder(lblQuad[1], f.progdare_bck - S[1]);
    showRemainder(lblQuad[2], f.progavere_bck - S[2]);
    // The closing balance of the rows is derived, not stored: 900 opening + 50 dare - 20 avere
    // gives 930, and against 1030 leaves 100.
    showRemainder(lblQuad[3], f.saldo_finale - (S[0] + S[1] - S[2]));
    Currency A, D, V, E1, E2, E3;
    for (const RigaRicl& x : rows) {
        A += x.saldoi_att;
        D += x.progdare_att;
        V += x.progavere_att;
        E1 += x.imp1_att;
        E2 += x.imp2_att;
        E3 += x.imp3_att;
    }
    // With A 1000, D 200 and V 50, F is 1150 and the variation F - A is 150.
    const Currency F = A + D - V;
    // Follows the label numbers of the constructor's frames, from 7 on. Figures recur because
    // several frames show the same quantity, and all are filled whichever frame is visible.
    const Currency totals[18] = {A, F, F - A, F, A, F, F - A, E1, E2, E3, A, F, F - A, D, V, A, F, F - A};
    for (int i = 0; i < 18; ++i)
        lblTota[7 + i]->setText(amount(totals[i]));
    showHelp(QStringLiteral("   Spazio, Doppio Click o digita nuovo valore per modifica."));
}

void frmRicP::EditRicl(int& key) {
    QWidget* ed = cellEditor(nRicl);
    if (!ed) return;
    const int r = clsGrid->Row(), c = clsGrid->Col();
    if (c > ColAvere && !splitsEditable(aRicl[r].quadro)) return;
    if (c == ColRiga) {
        // The list depends on the table of this row and is loaded again at each opening; AggiRicl
        // checks the typed number against this same m_entRiga.
        m_entRiga = DesniRigaEntries(aRicl[r].quadro, aRicl[r].prospetto);
        fillCombo(TDBRiga, m_srcRiga, m_entRiga, 2);
    }
    openEditor(ed, key);
}

void frmRicP::AggiRicl() {
    QWidget* ed = editorToCommit(nRicl);
    if (!ed) return;
    const int r = clsGrid->Row(), c = clsGrid->Col();
    RigaRicl& rec = aRicl[r];
    // Amounts need no list check and end here; the rest of the method deals with the row number.
    if (c != ColRiga) {
        commitAmount(currentAmount(rec, c - ColSaldoi));
        ed->hide();
        return;
    }
    const QString text = TDBRiga->Text().trimmed();
    // Blank and "0" pass without being in the list. Another text that is not listed is refused,
    // and the return comes before the commit, so the record keeps its row number.
    if (!text.isEmpty() && text != QLatin1String("0") && !InEntries(m_entRiga, text)) {
        refuseText(TDBRiga, QStringLiteral("N. Riga Errato!"));
        return;
    }
    clsGrid->AggiGrid(TDBRiga);
    commitRiga(r, ColRiga, text, false);
    TDBRiga->hide();
}

// The checks and the writing are done by saveRows, told by RiclCheck::Table to treat the rows as
// one table; its result is passed on unchanged.
bool frmRicP::WritRicl() {
    if (nRicl < Fixed) return true; // no data row: nothing is written
    return saveRows(RiclCheck::Table, QStringLiteral("Aggiornamento Prospetto in corso ..."));
}

} // namespace fer
