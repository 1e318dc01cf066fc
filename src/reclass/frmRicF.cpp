/*
 * Sets the amounts typed for a derived table against the totals of its principal table and saves
 * them. A change in the choosers leads through LeggRicF to loadTable, which checks the choice,
 * reads the rows and fills the grid. DispRicF recomputes the totals and the balance flag from the
 * rows in memory, and WritRicl consults that flag before saving. aSele, m_texts, aProF, m_loaded
 * and m_set describe the table shown and have to change together. Grid row r and aProF[r] are the
 * same row, and nProF is the last data row; a value below Fixed means there is none.
 */
#include "reclass/frmRicF.h"

#include "chart/spDeNi.h"
#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "reclass/frmRicP.h"

#include <QGroupBox>
#include <QLabel>

namespace fer {

using controls::DoEvents;
using controls::moveWidget;

namespace {
const QString kRicFModule = QStringLiteral("frmRicF");

// The quantity each panel line shows (index of T, D, X): the lines of the five frames.
constexpr int kQuantity[18] = {0, 6, 7, 0, 0, 6, 7, 3, 4, 5, 0, 6, 7, 1, 2, 0, 6, 7};
} // namespace

// Builds choosers, panels and grid before connecting the signals, because the handlers use all of
// them. InitRicF has to follow initGrid, since it resets the grid made there.
frmRicF::frmRicF(QWidget* parent)
    : frmRiclGrid(QStringLiteral("frmRicF"), QStringLiteral("Riclassificazione Prospetti Derivati."),
                  QStringLiteral("mnuRiclProsFigl"), parent) {
    setDesignSize(10725, 6225);
    auto* principal = new QGroupBox(QStringLiteral("Prospetto Principale"), this);
    moveWidget(principal, 120, 0, 3735, 1095);
    caption(principal, QStringLiteral("Quadro:"), 120, 360, 700);
    caption(principal, QStringLiteral("Prosp.:"), 120, 720, 700);
    auto* derived = new QGroupBox(QStringLiteral("Prospetto Derivato"), this);
    moveWidget(derived, 120, 1200, 3735, 1095);
    caption(derived, QStringLiteral("Prosp.:"), 120, 360, 700);
    caption(derived, QStringLiteral("Riga:"), 120, 720, 700);
    TDBQuad = makeCombo(principal, QStringLiteral("TDBQuad"), 2895, 1);
    moveWidget(TDBQuad, 840, 240, 2895, 315);
    TDBProP = makeCombo(principal, QStringLiteral("TDBProP"), 2895, 1);
    moveWidget(TDBProP, 840, 600, 2895, 315);
    TDBProF = makeCombo(derived, QStringLiteral("TDBProF"), 2895, 1);
    moveWidget(TDBProF, 840, 240, 2895, 315);
    for (controls::TDBCombo* c : {TDBQuad, TDBProP, TDBProF})
        c->setLimitToList(true);
    lblFlds0 = valueLabel(derived, QStringLiteral("lblFlds(0)"), 720, 600);
    lblFlds0->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    moveWidget(lblFlds0, 720, 600, 2895, 315);

    struct Line {
        const char* caption;
        int label;
        double top;
    };
    // The outer index is the frame number returned by TotalsFrameOf, so reordering the groups
    // would show a quadro the wrong lines. The label numbers 0 to 17 occur once each, which gives
    // every entry of lblTotP, lblTotF and lblQuad its label. They also index kQuantity: label 13,
    // "Incrementi:", shows quantity 1.
    const QVector<QVector<Line>> frames = {
        {{"Saldo Iniziale:", 0, 480}, {"Saldo Finale:", 1, 1200}, {"Variazioni:", 2, 1920}},
        {{"Saldo Prec.:", 3, 480}, {"Saldo Corrente:", 16, 1080}, {"Variazioni:", 17, 1800}},
        {{"Saldo Iniziale:", 4, 480}, {"Saldo Finale:", 5, 720}, {"Variazioni:", 6, 960}, {"Entro Es. Succ.:", 7, 1200},
         {"Oltre Es. Succ.:", 8, 1440}, {"Oltre 5 anni:", 9, 1680}},
        {{"Saldo Iniziale:", 10, 480}, {"Saldo Finale:", 11, 720}, {"Variazioni:", 12, 960}, {"Incrementi:", 13, 1440},
         {"Decrementi:", 14, 1680}},
        {{"Saldo Precedente:", 15, 480}},
    };
    for (int f = 0; f < 5; ++f) {
        fmeTota[f] = totalsFrame(QStringLiteral("Totale Prospetti"), f, 3960, 0, 5055, 2295);
        caption(fmeTota[f], QStringLiteral("Principale:"), 1320, 240, 1215, false, true);
        caption(fmeTota[f], QStringLiteral("Derivato:"), 2520, 240, 1215, false, true);
        caption(fmeTota[f], QStringLiteral("Quadratura:"), 3720, 240, 1215, false, true);
        for (const Line& l : frames[f]) {
            caption(fmeTota[f], QString::fromLatin1(l.caption), 120, l.top, l.label == 15 ? 1335 : 1215);
            lblTotP[l.label] = valueLabel(fmeTota[f], QStringLiteral("lblTotP(%1)").arg(l.label), 1320, l.top);
            lblTotF[l.label] = valueLabel(fmeTota[f], QStringLiteral("lblTotF(%1)").arg(l.label), 2520, l.top);
            lblQuad[l.label] = valueLabel(fmeTota[f], QStringLiteral("lblQuad(%1)").arg(l.label), 3720, l.top);
        }
    }

    initGrid(QStringLiteral("    |>|>|>|>|>|>|>"), Fixed, ColCount);
    fixRows();
    GRDNota->setColWidth(ColRiga, textWidth(" 000000 "));
    for (int c = ColSaldoi; c <= ColImp3; ++c)
        GRDNota->setColWidth(c, textWidth(" 000,000,000.00 "));
    const QString sc = QStringLiteral("Situazione Contabile"), rs = QStringLiteral("Ripartizione Saldo");
    setHeaders(0, {"N. Riga", sc, sc, sc, rs, rs, rs});
    setHeaders(1, {"N. Riga", "Saldo Iniziale ", "Dare", "Avere", "Entro Es. Succ.", "Oltre Es. Succ.", "Oltre 5 Anni"});
    mergeHeaders({ColRiga});
    placeGrid(120, 2880, 0);

    // The six amount columns share one editor; the row number gets none here.
    for (int c = ColSaldoi; c <= ColImp3; ++c)
        aEdit[c] = txtNota;
    clsGrid->AttachEditor(txtNota);
    InitRicF();

    connect(TDBQuad, &controls::TDBCombo::ItemChange, this,
            [this] { guarded(kRicFModule, QStringLiteral("TDBQuad_Change"), [this] { TDBQuad_Change(); }); });
    for (controls::TDBCombo* c : {TDBProP, TDBProF})
        connect(c, &controls::TDBCombo::ItemChange, this,
                [this] { guarded(kRicFModule, QStringLiteral("TDBPros_Change"), [this] { LeggRicF(); }); });
    // A text in no list names nothing: the chooser goes back to the table shown.
    const struct {
        controls::TDBCombo* combo;
        int index;
        const char* message;
    } lists[] = {{TDBQuad, 0, "Quadro Errato!"}, {TDBProP, 1, "Prospetto Errato!"}, {TDBProF, 2, "Prospetto Errato!"}};
    // The handlers capture the entry by value, because the array is local and gone once the
    // constructor returns.
    for (const auto& l : lists) {
        connect(l.combo, &controls::TDBCombo::NotInList, this,
                [this, l] { refuseText(l.combo, QString::fromLatin1(l.message), &m_texts[l.index]); });
        connect(l.combo, &controls::TDBCombo::Validate, this, [this, c = l.combo](bool& cancel) { chooserValidate(c, cancel); });
    }
}

QList<QWidget*> frmRicF::choosers() const { return {TDBQuad, TDBProP, TDBProF}; }

void frmRicF::ListQuad() { fillCombo(TDBQuad, m_srcQuad, ArchiveQuadEntries(), 1); }

// With quadro 0 the totals frames are hidden and the list is not refilled.
void frmRicF::ListProP() {
    const qint16 q = ChosenNumber(TDBQuad->Text());
    if (!ShowTotalsFrame(fmeTota, q)) return;
    fillCombo(TDBProP, m_srcProP, ArchiveProsEntries(q), 1);
}

void frmRicF::ListProF() {
    const qint16 q = ChosenNumber(TDBQuad->Text());
    if (q == 0) return;
    fillCombo(TDBProF, m_srcProF, DesniTableEntries(q), 1);
}

// An unknown quadro is reported, blanked and held by cancel. For the two tables the message needs
// both numbers above zero, so an empty chooser raises none, and cancel is set just for the derived
// one: the principal chooser can be left without a valid table.
void frmRicF::chooserValidate(controls::TDBCombo* c, bool& cancel) {
    if (writing()) return;
    const qint16 q = ChosenNumber(TDBQuad->Text());
    if (c == TDBQuad) {
        if (DescQuad(q).isEmpty()) {
            say(QStringLiteral("Quadro errato!"), int(MsgButtons::OKOnly), int(MsgIcon::Information));
            TDBQuad->setText_(QString());
            cancel = true;
        }
        return;
    }
    const qint16 p = ChosenNumber(c->Text());
    if (!DescPros(q, p).isEmpty()) return;
    if (q > 0 && p > 0) {
        say(QStringLiteral("Prospetto errato!"), int(MsgButtons::OKOnly), int(MsgIcon::Information));
        c->setText_(QString());
    }
    if (c == TDBProF) cancel = true;
}

void frmRicF::TDBQuad_Change() {
    // The table shown is left only after its pending changes are saved or dropped.
    if (!mayLeave()) {
        TDBQuad->setText_(m_texts[0]);
        TDBQuad->setFocus();
        return;
    }
    setIdle();
    // Both table texts are blanked before LeggRicF reads them; otherwise table 3 of the old quadro
    // would be looked up as table 3 of the new one.
    TDBProP->setText_(QString());
    TDBProF->setText_(QString());
    ListProP();
    ListProF();
    LeggRicF();
    DoEvents();
}

// Returns the window to "no table": one blank grid row, a matching blank entry in aProF and nProF
// at 0, which makes dataRows empty and WritRicl a no-op. aSele and m_texts are left alone, as the
// callers manage them.
void frmRicF::InitRicF() {
    grdComm::DrawGuard guard(clsGrid);
    clsGrid->setRows(Fixed + 1);
    clsGrid->InitBkmk();
    aProF = QVector<RigaProF>(Fixed + 1);
    for (int c = 1; c < ColCount; ++c)
        clsGrid->setTextMatrix(Fixed, c, QString());
    nProF = 0;
    m_loaded.clear();
    m_set = RiclSet();
    for (Currency& t : TotP)
        t = Currency();
    clearPanel();
    GRDNota->setEnabled(false);
}

// Compares the chosen numbers with the table shown and does nothing more than go idle when they
// agree. If the user may not leave, all three texts are put back from m_texts, so that the
// choosers keep naming the rows in the grid.
void frmRicF::LeggRicF() {
    const QString texts[3] = {TDBQuad->Text(), TDBProP->Text(), TDBProF->Text()};
    const qint16 q = ChosenNumber(texts[0]), pp = ChosenNumber(texts[1]), pf = ChosenNumber(texts[2]);
    if (q == aSele[0] && pp == aSele[1] && pf == aSele[2]) {
        DoEvents();
        setIdle();
        return;
    }
    if (!mayLeave()) {
        TDBQuad->setText_(m_texts[0]);
        TDBProP->setText_(m_texts[1]);
        TDBProF->setText_(m_texts[2]);
        TDBQuad->setFocus();
        return;
    }
    for (int i = 0; i < 3; ++i)
        m_texts[i] = texts[i];
    loadTable(q, pp, pf);
}

// Goes straight to loadTable, because LeggRicF would find the same three numbers and return
// without reading.
void frmRicF::Reload() { loadTable(aSele[0], aSele[1], aSele[2]); }

void frmRicF::loadTable(qint16 q, qint16 pp, qint16 pf) {
    aSele[0] = q, aSele[1] = pp, aSele[2] = pf;
    InitRicF();
    setIdle();
    // Zeroing the refused number as well as its text makes a second choice of the same table
    // differ from aSele, so LeggRicF checks it again instead of returning early.
    auto refuse = [this](const QString& message, int icon, controls::TDBCombo* chooser, int index) {
        say(message, int(MsgButtons::OKOnly), icon);
        chooser->setText_(QString());
        m_texts[index].clear();
        aSele[index] = 0;
    };
    if (q == 0 || pp == 0 || pf == 0) return;
    if (DescQuad(q).isEmpty()) return refuse(QStringLiteral("Quadro Errato!"), int(MsgIcon::Exclamation), TDBQuad, 0);
    if (DescPros(q, pp).isEmpty())
        return refuse(QStringLiteral("Prospetto Principale Errato!"), int(MsgIcon::Exclamation), TDBProP, 1);
    if (DescPros(q, pf).isEmpty())
        return refuse(QStringLiteral("Prospetto Derivato Errato!"), int(MsgIcon::Exclamation), TDBProF, 2);
    if (const QString refusal = DerivedRefusal(q, pp, pf); !refusal.isEmpty())
        return refuse(refusal, int(MsgIcon::Information), TDBProF, 2);

    // Position 0 opens the progress display with the row count; later positions advance it, and
    // progressEnd below closes it.
    const QVector<RigaProF> rows = LeggProFRows(
        q, pp, pf, TotP,
        [this](const QString& caption, int position, int count) {
            if (position == 0) progressStart(caption, count);
            else progressStep(position);
        },
        &m_set);
    {
        grdComm::DrawGuard guard(clsGrid);
        // Drops the blank entry so that appended rows start at index Fixed and match the grid.
        // Three rows take indexes 2, 3 and 4, leaving nProF at 4.
        aProF.resize(Fixed);
        nProF = Fixed - 1;
        for (int i = 0; i < rows.size(); ++i) {
            // The first record reuses the blank row left by InitRicF, so a grid row is added from
            // the second one on.
            if (i > 0) clsGrid->AddNewRw();
            aProF << rows[i];
            // One displayed row can stand for several stored ones; all their rowids are kept for
            // the save.
            m_loaded += rows[i].rowids;
            nProF = Fixed + i;
            clsGrid->setTextMatrix(nProF, ColRiga, QString::number(rows[i].riga));
            for (int c = ColSaldoi; c <= ColImp3; ++c)
                clsGrid->setTextMatrix(nProF, c, amount(currentAmount(aProF[nProF], c - ColSaldoi)));
        }
        // Puts back the entry behind the grid's blank row, so that aProF[Fixed] exists even for a
        // table without rows.
        if (rows.isEmpty()) aProF.resize(Fixed + 1);
    }
    progressEnd();
    GRDNota->setEnabled(true);
    showFirstRow(true, ColRiga);
}

// Returns a copy without the fixed rows; changes meant to last must go to aProF itself.
QVector<RigaProF> frmRicF::dataRows() const {
    return nProF >= Fixed ? aProF.mid(Fixed, nProF - Fixed + 1) : QVector<RigaProF>();
}

// Fills all 18 lines whichever frame is visible, and refreshes fQuad, so it must run after an
// amount changes and before fQuad is relied on.
void frmRicF::DispRicF() {
    const int r = clsGrid->Row();
    if (r >= Fixed && r <= nProF) lblFlds0->setText(aProF[r].des_riga);
    const DerivedTotals t = DerivedPanel(TotP, dataRows());
    fQuad = t.balanced;
    for (int i = 0; i < 18; ++i) {
        const int k = kQuantity[i];
        lblTotP[i]->setText(amount(t.T[k]));
        lblTotF[i]->setText(amount(t.D[k]));
        lblQuad[i]->setText(amount(t.X[k]));
        // A difference of one unit either way after rounding still counts as matching: 1.40
        // becomes 1 and stays blue, 1.50 becomes 2 and turns red. The colour does not decide
        // fQuad, which comes from DerivedPanel.
        const std::int64_t shown = t.X[k].toUnits(Rounding::HalfAwayFromZero);
        QPalette pal = lblQuad[i]->palette();
        pal.setColor(QPalette::WindowText, controls::vbColor(shown > 1 || shown < -1 ? controls::vbRed : controls::vbBlue));
        lblQuad[i]->setPalette(pal);
    }
    showHelp(QStringLiteral("   Spazio, Doppio Click o digita nuovo valore per modifica; INSerisce riga; CANCella riga."));
}

void frmRicF::EditRicl(int& key) {
    QWidget* ed = cellEditor(nProF);
    if (!ed) return;
    const int r = clsGrid->Row(), c = clsGrid->Col();
    // The split columns lie after ColAvere and open in quadro 6 and 12, whose frame has lines for
    // the splits.
    if (c > ColAvere && aProF[r].quadro != 6 && aProF[r].quadro != 12) return;
    openEditor(ed, key);
}

void frmRicF::AggiRicl() {
    QWidget* ed = openedEditor();
    if (!ed) return;
    const int r = clsGrid->Row();
    // Subtracting ColSaldoi turns the column into the index of the amount, so ColDare gives 1.
    // Outside the data rows there is no record to change and the text goes to the grid alone.
    if (r >= Fixed && r <= nProF) commitAmount(currentAmount(aProF[r], clsGrid->Col() - ColSaldoi));
    else clsGrid->AggiGrid(ed);
    ed->hide();
}

bool frmRicF::WritRicl() {
    if (nProF < Fixed) return true; // no data row: nothing is written
    // Recomputes fQuad from the current amounts, so the question below does not rest on an older
    // state.
    DispRicF();
    if (!fQuad && say(QStringLiteral("ATTENZIONE! Manca la quadratura.\r\n\r\nContinuo?"), int(MsgButtons::YesNoCancel),
                      int(MsgIcon::Question)) != AnsYes)
        return false;
    const QVector<RigaProF> rows = dataRows();
    RiclSave save;
    // The save receives the rows as they were read and their rowids along with the new values.
    save.set = m_set;
    save.loaded = m_loaded;
    for (const RigaProF& r : rows)
        save.rows << StoredValues(r);
    if (!runSave(nullptr, int(rows.size()), save, QStringLiteral("Aggiornamento Prospetto Derivato in corso ...")))
        return false;
    // The written rows become the new starting point; with the old set and rowids, a second save
    // would refer to rows already replaced.
    m_set = save.set;
    m_loaded = save.written;
    // Written ids follow the order of save.rows, so entry i belongs to grid row Fixed + i. A row
    // read from ids 11 and 12 and written as 40 now holds just 40.
    for (int i = 0; i < rows.size() && i < save.written.size(); ++i)
        aProF[Fixed + i].rowids = {save.written[i]};
    return true;
}

} // namespace fer
