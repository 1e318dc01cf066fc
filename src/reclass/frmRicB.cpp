/*
 * Edits the year's account rows in a grid backed by a parallel array: aRicl[r] is the record of
 * grid row r, and data rows run from Fixed to nRicl. The constructor builds panel, grid and
 * editors, then loads through LeggRicl. EditRicl prepares and opens a cell's editor, and AggiRicl
 * carries its value into record and grid. Deletions and splits arrive as paired grid events: the
 * first permits the change, the second applies it to aRicl. DispQuad then recomputes the account
 * panel from the records, and WritRicl passes them to the base class for saving.
 */
#include "reclass/frmRicB.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/ListSources.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "chart/spDeNi.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace fer {

using controls::DoEvents;
using controls::moveWidget;

namespace {
const QString kRicBModule = QStringLiteral("frmRicB");
}

frmRicB::frmRicB(QWidget* parent)
    : frmRiclAccounts(QStringLiteral("frmRicB"), QStringLiteral("Riclassificazione Bilancio."), QStringLiteral("mnuRiclBila"),
                  parent) {
    // The panel of the account under the cursor.
    auto* panel = new QGroupBox(QStringLiteral("Quadratura Conto Bilancio"), this);
    moveWidget(panel, 120, 0, 3855, 3135);
    struct Line {
        const char* caption;
        double top;
        int tota;
        int quad;
    };
    // The last two numbers are label indexes: "Saldo Iniz.:" fills lblTota[3] and lblQuad[1]. The
    // missing lblTota entries, 1, 2 and 7 to 9, are made below. DispQuad writes through the whole
    // of both arrays, so no pointer may stay unset.
    const Line lines[] = {{"Saldo Prec.:", 240, 0, 0}, {"Saldo Iniz.:", 1080, 3, 1}, {"Dare:", 1380, 4, 2},
                          {"Avere:", 1680, 5, 3},      {"Saldo Fin.:", 1980, 6, 4}};
    for (const Line& l : lines) {
        caption(panel, QString::fromLatin1(l.caption), 120, l.top, 1215, true);
        lblTota[l.tota] = valueLabel(panel, QStringLiteral("lblTota(%1)").arg(l.tota), 1320, l.top);
        lblQuad[l.quad] = valueLabel(panel, QStringLiteral("lblQuad(%1)").arg(l.quad), 2520, l.top);
    }
    caption(panel, QStringLiteral("Entro Es. Succ.:"), 120, 525, 1215, false, true);
    caption(panel, QStringLiteral("Oltre Es. Succ.:"), 1320, 525, 1215, false, true);
    lblTota[1] = valueLabel(panel, QStringLiteral("lblTota(1)"), 120, 720);
    lblTota[2] = valueLabel(panel, QStringLiteral("lblTota(2)"), 1320, 720);
    caption(panel, QStringLiteral("Entro Es. Succ.:"), 120, 2280, 1215, false, true);
    caption(panel, QStringLiteral("Oltre Es. Succ.:"), 1320, 2280, 1215, false, true);
    caption(panel, QStringLiteral("Oltre 5 Anni:"), 2520, 2280, 1215, false, true);
    for (int i = 7; i <= 9; ++i)
        lblTota[i] = valueLabel(panel, QStringLiteral("lblTota(%1)").arg(i), 120 + (i - 7) * 1200, 2520);

    // The row's account, item and notes row.
    caption(this, QStringLiteral("Conto BIlancio:"), 4080, 0, 4560);
    caption(this, QStringLiteral("Conto CEE:"), 4080, 720, 4560);
    caption(this, QStringLiteral("Quadro:"), 4080, 2040, 600);
    caption(this, QStringLiteral("Prosp.:"), 4080, 2400, 600);
    caption(this, QStringLiteral("Riga:"), 4080, 2760, 600);
    const double flds[5][4] = {{4080, 240, 4560, 495}, {4080, 960, 4560, 1035}, {4680, 2040, 3960, 315},
                               {4680, 2400, 3960, 315}, {4680, 2760, 3960, 315}};
    for (int i = 0; i < 5; ++i)
        lblFlds[i] = descriptionBox(this, i, flds[i][0], flds[i][1], flds[i][2], flds[i][3]);

    TDBQuad = makeCombo(this, QStringLiteral("TDBQuad"), 615, 2);
    TDBPros = makeCombo(this, QStringLiteral("TDBPros"), 615, 2);
    TDBRiga = makeCombo(this, QStringLiteral("TDBRiga"), 615, 2);
    TDBPCEE = makeCombo(this, QStringLiteral("TDBPCEE"), 1335, 2);

    // Column 0 lies before ColN and carries the ">>" mark of the current row; the 14 names in each
    // heading list belong to columns 1 to 14.
    initGrid(QStringLiteral("    |>|<|>|>|>|>|>|>|>|>|>|>|>|<"), Fixed, ColCount);
    GRDNota->setColWidth(ColN, textWidth(" 0000 "));
    GRDNota->setColWidth(ColConto, textWidth(" 000000000 "));
    for (int c = ColImp1Att; c <= ColImp2Pre; ++c)
        GRDNota->setColWidth(c, textWidth(" 000,000,000.00 "));
    // The notes keys: their headings whole, and room for the cell combo's button.
    for (int c = ColQuad; c <= ColRiga; ++c)
        GRDNota->setColWidth(c, std::max(615, textWidth(" Quadro ")));
    GRDNota->setColWidth(ColCodice, 1335);
    const QString pa = QStringLiteral("Periodo Attuale"), pp = QStringLiteral("Periodo Precedente"),
                  rs = QStringLiteral("Ripartizione Saldo"), sc = QStringLiteral("Situazione Contabile"),
                  rc = QStringLiteral("Riclassificazione CEE"), es = QStringLiteral("Entro Es. Succ."),
                  os = QStringLiteral("Oltre Es. Succ.");
    setHeaders(0, {"N.", "Conto", pa, pa, pa, pa, pa, pa, pp, pp, rc, rc, rc, rc});
    setHeaders(1, {"N.", "Conto", rs, rs, rs, sc, sc, sc, rs, rs, "Prospetto", "Prospetto", "Prospetto", "Conto CEE"});
    setHeaders(2, {"N.", "Conto", es, os, "Oltre 5 Anni", "Saldo Iniziale ", "Dare", "Avere", es, os, "Quadro", "Prosp.",
                   "Riga  ", "Codice"});
    mergeHeaders({ColN, ColConto});
    placeGrid(120, 3600, 120);

    // InitEdit
    for (int c = ColImp1Att; c <= ColImp2Pre; ++c)
        aEdit[c] = txtNota;
    aEdit[ColQuad] = TDBQuad;
    aEdit[ColPros] = TDBPros;
    aEdit[ColRiga] = TDBRiga;
    aEdit[ColCodice] = TDBPCEE;
    for (controls::TDBCombo* c : {TDBQuad, TDBPros, TDBRiga, TDBPCEE}) {
        c->hide();
        c->installEventFilter(this);
    }
    for (QWidget* ed : {static_cast<QWidget*>(txtNota), static_cast<QWidget*>(TDBQuad), static_cast<QWidget*>(TDBPros),
                        static_cast<QWidget*>(TDBRiga), static_cast<QWidget*>(TDBPCEE)})
        clsGrid->AttachEditor(ed);

    // Row events: delete, split at the end, split in place.
    connect(clsGrid, &grdComm::BeforeDeleteRow, this, [this] {
        // The row is remembered here because RowDeleted runs after the grid has changed, when its
        // current row may be another one.
        m_rowOfEvent = clsGrid->Row();
        bool ok = !readOnly() && !writing() && m_rowOfEvent >= Fixed && m_rowOfEvent <= nRicl;
        // The question is put only when the row could really go. It counts data rows from 1, so
        // grid row 5 is shown as "Riga 3".
        if (ok)
            ok = say(QStringLiteral("Sei sicuro di voler cancellare la riga corrente?") + QStringLiteral("\r\n") +
                         QStringLiteral("(Riga ") + QString::number(m_rowOfEvent - Fixed + 1) + QStringLiteral(": Conto ") +
                         aRicl[m_rowOfEvent].conto + QLatin1Char(')'),
                     int(MsgButtons::YesNo), int(MsgIcon::Question)) == AnsYes;
        // The signal returns nothing: the handler gives its answer through this flag.
        clsGrid->setCanDeleteRow(ok);
        clsGrid->SetFocus();
    });
    connect(clsGrid, &grdComm::RowDeleted, this, [this] {
        if (m_rowOfEvent < Fixed || m_rowOfEvent > nRicl) return;
        // With data rows 3 to 5, deleting row 4 removes record 4 and leaves nRicl at 4. When row 3
        // is the only one, nRicl becomes 2, which the other handlers read as no data row.
        if (nRicl > Fixed) {
            aRicl.remove(m_rowOfEvent);
            nRicl = clsGrid->Rows() - 1;
        } else { // the only data row: the grid keeps it, emptied, and no record stands behind it
            aRicl.resize(Fixed);
            nRicl = Fixed - 1;
            GRDNota->setEnabled(false);
        }
        // Keeps the array one longer than its last data row, and at least as long as the heading
        // rows, so that grid rows and record indexes stay equal.
        aRicl.resize(std::max(nRicl + 1, Fixed));
        renumber(m_rowOfEvent);
        DispQuad();
        setChanged();
    });
    // An appended row is a split of the row above it, so at least one data row must exist; without
    // this test RowAppended would copy a heading row's record.
    connect(clsGrid, &grdComm::BeforeAppendRow, this,
            [this] { clsGrid->setCanAppendRow(!readOnly() && !writing() && nRicl >= Fixed); });
    connect(clsGrid, &grdComm::RowAppended, this, [this] {
        const int r = clsGrid->Rows() - 1;
        aRicl.resize(r + 1);
        aRicl[r] = splitOf(aRicl[r - 1]);
        nRicl = r;
        writeRow(r);
        DispQuad();
        setChanged();
    });
    connect(clsGrid, &grdComm::BeforeInsertRow, this, [this] {
        m_rowOfEvent = clsGrid->Row();
        clsGrid->setCanInsertRow(!readOnly() && !writing() && m_rowOfEvent >= Fixed && m_rowOfEvent <= nRicl);
    });
    connect(clsGrid, &grdComm::RowInserted, this, [this] {
        const int r = m_rowOfEvent;
        // The original record stays at r and its copy goes to r + 1. Both grid rows are rewritten,
        // so it does not matter which of them the grid left blank. Inserting at row 4 keeps record
        // 4, puts the copy at 5 and renumbers from 6.
        aRicl.insert(r + 1, splitOf(aRicl[r]));
        nRicl = clsGrid->Rows() - 1;
        aRicl.resize(nRicl + 1);
        writeRow(r);
        writeRow(r + 1);
        renumber(r + 2);
        // The mark and the cursor move from the original to the copy, whose amounts are still
        // zero.
        clsGrid->setTextMatrix(r, 0, QString());
        clsGrid->setRow(r + 1);
        clsGrid->setTextMatrix(r + 1, 0, QStringLiteral(">>"));
        DispQuad();
        setChanged();
    });

    // Loading comes last because it fills the grid and labels made above.
    LeggRicl();
}

// A split keeps the account, its full balances, the notes keys and the CEE item, but has its own
// rowid and zero in the eight amounts. The sums over the account's rows therefore stay the same
// until the user moves an amount to the new row.
RigaRicl frmRicB::splitOf(const RigaRicl& r) {
    RigaRicl copy = r;
    copy.rowid = 0;
    for (Share s : {Share::Imp1Att, Share::Imp2Att, Share::Imp3Att, Share::SaldoiAtt, Share::ProgdareAtt,
                    Share::ProgavereAtt, Share::Imp1Pre, Share::Imp2Pre})
        shareOf(copy, s) = Currency();
    return copy;
}

void frmRicB::Activate() {
    // These flags open or close the row commands for the window as a whole; the Before handlers
    // set them again for each event.
    const bool rw = !readOnly();
    clsGrid->setCanInsertRow(rw);
    clsGrid->setCanAppendRow(rw);
    clsGrid->setCanDeleteRow(rw);
    // The lists of the CEE items and of the quadri, as the other windows left them.
    m_entPCEE = LeggPCEEEntries();
    fillCombo(TDBPCEE, m_srcPCEE, m_entPCEE, 2);
    m_entQuad = DesniQuadEntries();
    fillCombo(TDBQuad, m_srcQuad, m_entQuad, 2);
    // The cursor goes to the first row once: coming back to the window keeps the user's place.
    if (m_activated) return;
    m_activated = true;
    GRDNota->show();
    clsGrid->setRow(Fixed);
    clsGrid->setCol(ColN);
    clsGrid->SetFocus();
}

void frmRicB::LeggRicl() {
    RiclSet set;
    // The empty filter asks for the rows of all accounts, where frmRicC passes the five keys of
    // one item.
    QVector<RigaRicl> rows =
        LeggRiclRows(QString(), {}, progressOf(QStringLiteral("Caricamento bilancio riclassificato in corso ...")), &set);
    // Splits filled in by default are not stored yet, so the window must count as changed. The
    // mark is set after setIdle so that it is the state that remains.
    const bool defaults = !ApplyDefaultSplits(rows).isEmpty();
    fillRows(rows, set);
    progressEnd();
    DoEvents();
    setIdle();
    if (defaults) setChanged();
    // During construction m_activated is still false and the cursor is left to Activate; after a
    // later reload it has to be placed here.
    if (m_activated && !rows.isEmpty()) {
        clsGrid->setRow(Fixed);
        clsGrid->setCol(ColN);
        DispQuad();
    }
}

// Rewrites the whole row from its record, so the record must be up to date before the call.
void frmRicB::writeRow(int r) {
    const RigaRicl& rec = aRicl[r];
    clsGrid->setTextMatrix(r, ColN, QString::number(r - Fixed + 1));
    clsGrid->setTextMatrix(r, ColConto, rec.conto);
    for (int c = ColImp1Att; c <= ColImp2Pre; ++c)
        clsGrid->setTextMatrix(r, c, amount(shareOf(rec, Share(c - ColImp1Att))));
    clsGrid->setTextMatrix(r, ColQuad, QString::number(rec.quadro));
    clsGrid->setTextMatrix(r, ColPros, QString::number(rec.prospetto));
    clsGrid->setTextMatrix(r, ColRiga, QString::number(rec.riga));
    clsGrid->setTextMatrix(r, ColCodice, rec.codice_cee);
}

// A start in the heading rows is raised to Fixed, and one beyond nRicl does nothing, as after
// inserting below the last row.
void frmRicB::renumber(int from) {
    for (int r = std::max(from, Fixed); r <= nRicl; ++r)
        clsGrid->setTextMatrix(r, ColN, QString::number(r - Fixed + 1));
}

void frmRicB::DispQuad() {
    QVector<RigaRicl> rows;
    // A negative index means there is no account to show, and the panel is left as it is.
    const int first = currentAccount(rows, lblFlds);
    if (first < 0) return;
    const RigaRicl& f = rows[first];
    Currency e1, e2, a1, a2, a3;
    // The splits are added over the account's rows, which must be adjacent. The balances come from
    // the first row alone, since splitOf copies them to each split and adding them would count
    // them twice.
    for (int i = first, end = AccountEnd(rows, first); i < end; ++i) {
        e1 += rows[i].imp1_pre;
        e2 += rows[i].imp2_pre;
        a1 += rows[i].imp1_att;
        a2 += rows[i].imp2_att;
        a3 += rows[i].imp3_att;
    }
    // The order is that of the lblTota indexes: previous balance and its two splits, opening
    // balance, debits, credits, then current balance and its three splits.
    const Currency figures[10] = {f.saldo_finale_pre, e1, e2, f.saldoi_bck, f.progdare_bck, f.progavere_bck,
                                  f.saldo_finale, a1, a2, a3};
    for (int i = 0; i < 10; ++i)
        lblTota[i]->setText(amount(figures[i]));
    const Remainders rem = AccountRemainders(rows, first);
    const Currency rests[5] = {rem.previous, rem.opening, rem.debits, rem.credits, rem.current};
    for (int i = 0; i < 5; ++i)
        showRemainder(lblQuad[i], rests[i]);
    showHelp(QStringLiteral("   Spazio, Doppio Click o digita nuovo valore per modifica; INSerisce riga; CANCella riga."));
}

// The tables offered depend on the row's quadro, and the rows on both quadro and table, so these
// two lists are read again at each edit. With quadro 0 the user is told to enter it first and no
// editor opens. The quadro and CEE lists do not depend on the row and come from Activate.
void frmRicB::EditRicl(int& key) {
    QWidget* ed = cellEditor(nRicl);
    if (!ed) return;
    const int r = clsGrid->Row(), c = clsGrid->Col();
    const RigaRicl& rec = aRicl[r];
    if (c == ColPros) {
        if (rec.quadro == 0) {
            say(QStringLiteral("Prima di indicare il prospetto\r\nè necessario indicare il quadro"), int(MsgButtons::OKOnly),
                int(MsgIcon::Information));
            clsGrid->SetFocus();
            return;
        }
        m_entPros = DesniProsEntries(rec.quadro);
        fillCombo(TDBPros, m_srcPros, m_entPros, 2);
    } else if (c == ColRiga) {
        if (rec.quadro == 0 || rec.prospetto == 0) {
            say(QStringLiteral("Prima di indicare la riga\r\nè necessario indicare\r\nil quadro e il prospetto"),
                int(MsgButtons::OKOnly), int(MsgIcon::Information));
            clsGrid->SetFocus();
            return;
        }
        m_entRiga = DesniRigaEntries(rec.quadro, rec.prospetto);
        fillCombo(TDBRiga, m_srcRiga, m_entRiga, 2);
    }
    openEditor(ed, key);
}

void frmRicB::AggiRicl() {
    QWidget* ed = editorToCommit(nRicl);
    if (!ed) return;
    const int r = clsGrid->Row(), c = clsGrid->Col();
    if (c >= ColImp1Att && c <= ColImp2Pre) {
        commitAmount(shareOf(aRicl[r], Share(c - ColImp1Att)));
        txtNota->hide();
        return;
    }
    // The cast holds because, past the amount columns, aEdit contains only the four combos.
    auto* combo = static_cast<controls::TDBCombo*>(ed);
    const QString text = combo->Text();
    const QString t = text.trimmed();
    const ListEntries& entries = c == ColQuad ? m_entQuad : c == ColPros ? m_entPros : c == ColRiga ? m_entRiga : m_entPCEE;
    // A text that names no entry of the list: the combo stays open ("0" and the empty text
    // stand for none in the notes keys).
    const bool none = c != ColCodice && (t.isEmpty() || t == QLatin1String("0"));
    // An empty CEE code passes here too; commitKey decides on it by looking for a description.
    if (!none && !(c == ColCodice && t.isEmpty()) && !InEntries(entries, text)) {
        refuseText(combo, c == ColQuad   ? QStringLiteral("N. Quadro Errato!")
                          : c == ColPros ? QStringLiteral("N. Prospetto Errato!")
                          : c == ColRiga ? QStringLiteral("N. Riga Errato!")
                                         : QStringLiteral("Conto CEE Errato!"));
        return;
    }
    // The typed text goes to the cell first and commitKey afterwards, since commitKey may replace
    // it with "0", a plain number or the rebuilt code. In the opposite order the typed text would
    // overwrite that result.
    clsGrid->AggiGrid(combo);
    commitKey(c, text);
    combo->hide();
}

void frmRicB::commitKey(int c, const QString& text) {
    const int r = clsGrid->Row();
    RigaRicl& rec = aRicl[r];
    qint16 n = 0;
    // Text that does not fit a qint16 key becomes 0, which commitLevel treats as no key.
    const bool fits = KeyNumber(text, n);
    switch (c) {
    case ColQuad: commitLevel(r, 0, fits ? n : qint16(0)); break;
    case ColPros: commitLevel(r, 1, fits ? n : qint16(0)); break;
    case ColRiga: commitRiga(r, ColRiga, text, true); break;
    case ColCodice: {
        qint16 s = 0, st = 0, p = 0, sp = 0;
        QString t;
        DecoCCEE(text, s, t, st, p, sp);
        // The code is split into its five keys and built again from them, so the record and the
        // cell hold the rebuilt form rather than the typed one. A negative last key is stored as
        // 0.
        rec.sezione = s, rec.titolo = t, rec.sotto_titolo = st, rec.progressivo = p, rec.sub_progressivo = std::max<qint16>(sp, 0);
        CodiCCEE(qint16(g_AnnoCee), g_fAbb, rec.sezione, rec.titolo, rec.sotto_titolo, rec.progressivo,
                 rec.sub_progressivo, rec.codice_cee, rec.des_cee);
        clsGrid->setTextMatrix(r, ColCodice, rec.codice_cee);
        // No description means that no such item was found. The keys are already in the record by
        // now, so AzzeCCEE has to clear them all.
        if (rec.des_cee.isEmpty()) {
            say(QStringLiteral("Conto Errato!"), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
            AzzeCCEE(r);
        }
        break;
    }
    default: break;
    }
}

void frmRicB::commitLevel(int r, int level, qint16 typed) {
    RigaRicl& rec = aRicl[r];
    qint16& key = level == 0 ? rec.quadro : rec.prospetto;
    QString& title = level == 0 ? rec.des_quadro : rec.des_prospetto;
    // The old key is saved before it is overwritten, to tell a real change from the same value
    // confirmed again. Quadro 3 typed over 3 keeps table and row; 5 typed over 3 clears both,
    // because they were chosen under quadro 3.
    const qint16 old = key;
    key = typed;
    if (key < 1) return clearFrom(r, level);
    title = level == 0 ? DescQuad(key) : DescPros(rec.quadro, key);
    clsGrid->setTextMatrix(r, level == 0 ? ColQuad : ColPros, QString::number(key));
    if (title.isEmpty()) {
        say(level == 0 ? QStringLiteral("Quadro Errato!") : QStringLiteral("prospetto Errato!"), int(MsgButtons::OKOnly),
            int(MsgIcon::Exclamation));
        clearFrom(r, level);
    } else if (key != old) {
        clearFrom(r, level + 1);
    }
}

// The levels fall through: 0 clears all three keys, 1 the table and the row, 2 the row alone.
// commitLevel uses 2 after a changed table.
void frmRicB::clearFrom(int r, int level) {
    if (level <= 0) AzzeQuad(r);
    if (level <= 1) AzzePros(r);
    AzzeRiga(r);
}

void frmRicB::AzzeQuad(int r) {
    aRicl[r].quadro = 0;
    aRicl[r].des_quadro.clear();
    clsGrid->setTextMatrix(r, ColQuad, QStringLiteral("0"));
}

void frmRicB::AzzePros(int r) {
    aRicl[r].prospetto = 0;
    aRicl[r].des_prospetto.clear();
    clsGrid->setTextMatrix(r, ColPros, QStringLiteral("0"));
}

void frmRicB::AzzeRiga(int r) {
    aRicl[r].riga = 0;
    // Without a notes row the description falls back to the account's own, not to an empty text.
    aRicl[r].des_riga = aRicl[r].des_conto;
    clsGrid->setTextMatrix(r, ColRiga, QStringLiteral("0"));
}

void frmRicB::AzzeCCEE(int r) {
    RigaRicl& rec = aRicl[r];
    rec.sezione = 0;
    // titolo is a text key, so its cleared value is the text "0" while the other four are numbers.
    rec.titolo = QStringLiteral("0");
    rec.sotto_titolo = rec.progressivo = rec.sub_progressivo = 0;
    rec.codice_cee.clear();
    rec.des_cee.clear();
    clsGrid->setTextMatrix(r, ColCodice, QString());
}

bool frmRicB::WritRicl() {
    return saveRows(RiclCheck::Account, QStringLiteral("Aggiornamento bilancio riclassificato in corso ..."));
}

} // namespace fer
