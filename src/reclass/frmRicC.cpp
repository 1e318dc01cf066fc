/*
 * Shows the account rows of one CEE item, picked in TDBPCEE, and lets the user change only their
 * five maturity amounts. A choice runs through LeggCCEE, which may keep the present item, to
 * loadItem, which checks the code, reads the rows and fills the grid. m_loadedCode names the item
 * on show and is what a new choice is compared with. As in frmRicB, aRicl[r] belongs to grid row
 * r, with data from Fixed to nRicl. DispCCEE works out the account's figures and the item's totals
 * from those records.
 */
#include "reclass/frmRicC.h"

#include "chart/spCOmBil.h"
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
const QString kRicCModule = QStringLiteral("frmRicC");
// The share of each editable column.
Share shareOfColumn(int c) {
    switch (c) {
    case frmRicC::ColImp1Att: return Share::Imp1Att;
    case frmRicC::ColImp2Att: return Share::Imp2Att;
    case frmRicC::ColImp3Att: return Share::Imp3Att;
    case frmRicC::ColImp1Pre: return Share::Imp1Pre;
    default: break;
    }
    return Share::Imp2Pre;
}
} // namespace

frmRicC::frmRicC(QWidget* parent)
    : frmRiclAccounts(QStringLiteral("frmRicC"), QStringLiteral("Riclassificazione Conto CEE."), QStringLiteral("mnuRiclBCEE"),
                      parent) {
    auto* account = new QGroupBox(QStringLiteral("Quadratura Conto Bilancio"), this);
    moveWidget(account, 120, 0, 3855, 1935);
    caption(account, QStringLiteral("Saldo Prec.:"), 120, 240, 1215, true);
    lblTota[0] = valueLabel(account, QStringLiteral("lblTota(0)"), 1320, 240);
    lblQuad[0] = valueLabel(account, QStringLiteral("lblQuad(0)"), 2520, 240);
    caption(account, QStringLiteral("Entro Es. Succ.:"), 120, 525, 1215, false, true);
    caption(account, QStringLiteral("Oltre Es. Succ.:"), 1320, 525, 1215, false, true);
    lblTota[1] = valueLabel(account, QStringLiteral("lblTota(1)"), 120, 720);
    lblTota[2] = valueLabel(account, QStringLiteral("lblTota(2)"), 1320, 720);
    caption(account, QStringLiteral("Saldo Att.:"), 120, 1080, 1215, true);
    lblTota[3] = valueLabel(account, QStringLiteral("lblTota(3)"), 1320, 1080);
    lblQuad[1] = valueLabel(account, QStringLiteral("lblQuad(1)"), 2520, 1080);
    caption(account, QStringLiteral("Entro Es. Succ.:"), 120, 1365, 1215, false, true);
    caption(account, QStringLiteral("Oltre Es. Succ.:"), 1320, 1365, 1215, false, true);
    lblTota[4] = valueLabel(account, QStringLiteral("lblTota(4)"), 120, 1560);
    lblTota[5] = valueLabel(account, QStringLiteral("lblTota(5)"), 1320, 1560);

    auto* item = new QGroupBox(QStringLiteral("Totali Conto CEE"), this);
    moveWidget(item, 120, 1920, 3855, 1455);
    const char* heads[2][3] = {{"Saldo Att.:", "Entro Es. Succ.:", "Oltre Es. Succ.:"},
                               {"Saldo Prec.:", "Entro Es. Succ.:", "Oltre Es. Succ.:"}};
    for (int line = 0; line < 2; ++line)
        for (int k = 0; k < 3; ++k) {
            caption(item, QString::fromLatin1(heads[line][k]), 120 + k * 1200, 240 + line * 600, 1215, k == 0, k > 0);
            const int i = 6 + line * 3 + k;
            lblTota[i] = valueLabel(item, QStringLiteral("lblTota(%1)").arg(i), 120 + k * 1200, 480 + line * 600);
        }

    caption(this, QStringLiteral("Conto CEE:"), 4080, 120, 855);
    TDBPCEE = makeCombo(this, QStringLiteral("TDBPCEE"), 3015, 2);
    TDBPCEE->setLimitToList(true);
    moveWidget(TDBPCEE, 4920, 0, 3015, 315);
    caption(this, QStringLiteral("Conto BIlancio:"), 4080, 1440, 3255);
    caption(this, QStringLiteral("Quadro:"), 4080, 2400, 800);
    caption(this, QStringLiteral("Prosp.:"), 4080, 2760, 800);
    caption(this, QStringLiteral("Riga:"), 4080, 3120, 800);
    const double flds[5][4] = {{4080, 1680, 3855, 495}, {4080, 360, 3855, 1035}, {4920, 2280, 3015, 315},
                               {4920, 2640, 3015, 315}, {4920, 3000, 3015, 315}};
    for (int i = 0; i < 5; ++i)
        lblFlds[i] = descriptionBox(this, i, flds[i][0], flds[i][1], flds[i][2], flds[i][3]);

    initGrid(QStringLiteral("    |>|<|>|>|>|>|>|>|>|>"), Fixed, ColCount);
    fixRows();
    GRDNota->setColWidth(ColN, textWidth(" 0000 "));
    GRDNota->setColWidth(ColConto, textWidth(" 000000000 "));
    for (int c = ColImp1Att; c <= ColImp2Pre; ++c)
        GRDNota->setColWidth(c, textWidth(" 000,000,000.00 "));
    for (int c = ColQuad; c <= ColRiga; ++c)
        GRDNota->setColWidth(c, std::max(textWidth("OOOOO"), textWidth(" Quadro ")));
    const QString ra = QStringLiteral("Ripartizione Saldo Attuale"), rp = QStringLiteral("Ripartizione Saldo Precedente"),
                  ni = QStringLiteral("Nota Integrativa"), es = QStringLiteral("Entro Es. Succ."),
                  os = QStringLiteral("Oltre Es. Succ.");
    setHeaders(0, {"N.", "Conto", ra, ra, ra, rp, rp, ni, ni, ni});
    setHeaders(1, {"N.", "Conto", es, os, "Oltre 5 Anni", es, os, "Quadro", "Prosp.", "Riga  "});
    mergeHeaders({ColN, ColConto});
    placeGrid(120, 3480, 0);

    // Only the amounts get an editor; the notes keys are shown but cannot be changed in this
    // window.
    for (int c = ColImp1Att; c <= ColImp2Pre; ++c)
        aEdit[c] = txtNota;
    clsGrid->AttachEditor(txtNota);
    // The window opens without rows, since no item has been chosen yet.
    clearRows();

    connect(TDBPCEE, &controls::TDBCombo::ItemChange, this,
            [this] { guarded(kRicCModule, QStringLiteral("TDBPCEE_ItemChange"), [this] { LeggCCEE(); }); });
    connect(TDBPCEE, &controls::TDBCombo::NotInList, this,
            [this] { refuseText(TDBPCEE, QStringLiteral("Conto CEE Errato!")); });
}

QList<QWidget*> frmRicC::choosers() const { return {TDBPCEE}; }

// No copy of the entries is kept, unlike in frmRicB: the combo is limited to its list and reports
// other text through NotInList.
void frmRicC::ListCCEE() { fillCombo(TDBPCEE, m_srcPCEE, ArchiveItemEntries(), 2); }

void frmRicC::writeRow(int r) {
    const RigaRicl& rec = aRicl[r];
    clsGrid->setTextMatrix(r, ColN, QString::number(r - Fixed + 1));
    clsGrid->setTextMatrix(r, ColConto, rec.conto);
    for (int c = ColImp1Att; c <= ColImp2Pre; ++c)
        clsGrid->setTextMatrix(r, c, amount(shareOf(rec, shareOfColumn(c))));
    clsGrid->setTextMatrix(r, ColQuad, QString::number(rec.quadro));
    clsGrid->setTextMatrix(r, ColPros, QString::number(rec.prospetto));
    clsGrid->setTextMatrix(r, ColRiga, QString::number(rec.riga));
}

void frmRicC::LeggCCEE() {
    const QString chosen = TDBPCEE->Text();
    // Choosing the item already on show does not read it again, so amounts typed but not saved
    // survive.
    if (chosen == m_loadedCode) {
        DoEvents();
        setIdle();
        return;
    }
    // The user may refuse to leave unsaved changes. If restoring the text raises ItemChange again,
    // the comparison above ends that second call.
    if (!mayLeave()) {
        // The item shown stays, and so does its name in the chooser.
        TDBPCEE->setText_(m_loadedCode);
        TDBPCEE->setFocus();
        return;
    }
    loadItem(chosen);
}

// Calls loadItem directly, because LeggCCEE would find the code unchanged and read nothing.
void frmRicC::Reload() {
    // Annulla: the rows of the item shown as they are stored.
    loadItem(m_loadedCode);
}

void frmRicC::loadItem(const QString& code) {
    // From Reload, code is a reference to m_loadedCode itself, so it must not be read once
    // m_loadedCode has been cleared or replaced below.
    m_loadedCode = code;
    if (code.trimmed().isEmpty()) {
        clearRows();
        clearPanel();
        setIdle();
        return;
    }
    qint16 s = 0, st = 0, p = 0, sp = 0;
    QString t;
    DecoCCEE(code, s, t, st, p, sp);
    QString again, path;
    CodiCCEE(qint16(g_AnnoCee), g_fAbb, s, t, st, p, sp, again, path);
    // An empty path means the keys name no item. Chooser, code, rows and panel are all emptied
    // together, so none of them still shows the former item.
    if (path.isEmpty()) {
        say(QStringLiteral("Conto Errato!"), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
        TDBPCEE->setText_(QString());
        m_loadedCode.clear();
        clearRows();
        clearPanel();
        setIdle();
        return;
    }
    // The rebuilt code is kept instead of the chosen text, and later choices are compared with it.
    m_loadedCode = again;
    clearRows();
    clearPanel();
    // Written after clearPanel, so that the clearing does not remove it.
    lblFlds[1]->setText(path);
    RiclSet set;
    // The five values are bound to the question marks by position and must keep the order of the
    // keys in the filter.
    const QVector<RigaRicl> rows = LeggRiclRows(
        QStringLiteral("sezione = ? AND titolo = ? AND sotto_titolo = ? AND progressivo = ? AND sub_progressivo = ?"),
        {s, t, st, p, sp}, progressOf(QStringLiteral("Caricamento bilancio riclassificato in corso ...")), &set);
    fillRows(rows, set);
    progressEnd();
    showFirstRow(!rows.isEmpty(), ColN);
}

void frmRicC::DispCCEE() {
    QVector<RigaRicl> rows;
    const int first = currentAccount(rows, lblFlds);
    if (first < 0) return;
    const RigaRicl& f = rows[first];
    Currency ep, op, ea, oa;
    // These sums cover the current account's rows only; the loop after it covers all rows for the
    // item's totals.
    for (int i = first, end = AccountEnd(rows, first); i < end; ++i) {
        ep += rows[i].imp1_pre;
        op += rows[i].imp2_pre;
        ea += rows[i].imp1_att;
        // The panel has no separate figure beyond five years, so that share is added to the later
        // one: 200 and 50 show as 250. The previous year has just two shares.
        oa += rows[i].imp2_att + rows[i].imp3_att;
    }
    Currency tea, toa, tep, top;
    for (const RigaRicl& x : rows) {
        tea += x.imp1_att;
        toa += x.imp2_att + x.imp3_att;
        tep += x.imp1_pre;
        top += x.imp2_pre;
    }
    const Currency figures[12] = {f.saldo_finale_pre, ep, op, f.saldo_finale, ea, oa, tea + toa, tea, toa, tep + top, tep, top};
    for (int i = 0; i < 12; ++i)
        lblTota[i]->setText(amount(figures[i]));
    // What the splits leave of the balance: 1000 with 600 within the next year and 300 beyond
    // leaves 100, and a full split leaves 0.
    showRemainder(lblQuad[0], f.saldo_finale_pre - (ep + op));
    showRemainder(lblQuad[1], f.saldo_finale - (ea + oa));
    showHelp(QStringLiteral("   Spazio, Doppio Click o digita nuovo valore per modifica."));
}

// No key has to be filled in beforehand, as only amounts can be edited here.
void frmRicC::EditRicl(int& key) {
    if (QWidget* ed = cellEditor(nRicl)) openEditor(ed, key);
}

void frmRicC::AggiRicl() {
    QWidget* ed = openedEditor();
    if (!ed) return;
    const int r = clsGrid->Row();
    // On a data row the amount goes into the record. Elsewhere there is no record to change and
    // only the cell takes the text. The editor is hidden in both cases.
    if (r >= Fixed && r <= nRicl) commitAmount(shareOf(aRicl[r], shareOfColumn(clsGrid->Col())));
    else clsGrid->AggiGrid(ed);
    ed->hide();
}

bool frmRicC::WritRicl() {
    // Returning true lets the caller carry on as after a successful save.
    if (nRicl < Fixed) return true; // no data row: nothing is written
    // Uses the Item check where frmRicB uses Account, since the rows held here are those of one
    // item and not the whole year.
    return saveRows(RiclCheck::Item, QStringLiteral("Aggiornamento Conto CEE in corso ..."));
}

} // namespace fer
