/*
 * Runs the editing of one item's account rows as a modal dialog. exec() loads the year's
 * parameters, builds the grid and fills it, and each edit then goes from the cell editor through
 * Commit into aRighe, from which the row is redrawn and the totals are summed. aRighe has one
 * entry for each grid row, headings included, so the same index serves both and every row added or
 * removed in the grid must be matched there. Confirming turns the rows, the ids of those deleted
 * and the restore flag into a plan for the caller. Closing by any other way leaves Ok false.
 */
#include "balance/frmDett.h"

#include "balance/BalanceWidgets.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/grdComm.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "shell/CmdPanel.h"
#include "types/Product.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fer {

using controls::pxToTwips;
using controls::twipsToPx;

namespace {
const QString kDettModule = QStringLiteral("frmDett");
constexpr qint32 kDettRed = 255, kDettBlack = 0, kDettWhite = 0xFFFFFF;
// Grid rows 0 and 1 are headings, and aRighe has unused entries for them. The first account is at
// index 2 in both and is numbered 2 - 2 + 1 = 1. What goes to the sums or to the plan is cut with
// mid(kDettHeadRows).
constexpr int kDettHeadRows = 2;
const QString kTotFormat = QStringLiteral("###,###,##0.00");
} // namespace

frmDett::frmDett(QWidget* parent) : QDialog(parent) {
    setObjectName(kDettModule);
    setWindowTitle(msgTitle(QStringLiteral("Dettaglio Conti.")));
    // A dialog of its own, not a tool window of the balance editor: while it is in front its
    // access keys are the only ones that act (Alt+E is "&Esci", not the editor's "Conto
    // &Economico" behind it).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    QFont bold = font();
    bold.setBold(true);

    grdDett = new controls::FlexGrid(this);
    grdDett->setObjectName(QStringLiteral("grdDett"));
    txtDett0 = new controls::edtCampo(this);
    txtDett0->setObjectName(QStringLiteral("txtDett(0)"));
    txtDett0->setInputMask_(QStringLiteral("A"));
    txtDett0->setMaxLength_(9);
    txtDett1 = new controls::edtCampo(this);
    txtDett1->setObjectName(QStringLiteral("txtDett(1)"));
    txtDett1->setInputMask_(QStringLiteral("N"));
    txtDett1->setdatatype(controls::edtCampo::TypeAmount);
    txtDett1->setMaxLength_(15);
    // Commit takes an editor that is not hidden as one with text to store, so both must start
    // hidden.
    txtDett0->hide();
    txtDett1->hide();
    txtDett0->installEventFilter(this);
    txtDett1->installEventFilter(this);

    auto* totals = new QWidget(this);
    totals->setObjectName(QStringLiteral("fmeTota"));
    totals->setMinimumHeight(twipsToPx(255) + 12);
    lbllabels0 = new QLabel(QStringLiteral("TOTALI:"), totals);
    lbllabels0->setObjectName(QStringLiteral("lbllabels(0)"));
    lbllabels0->setFont(bold);
    lbllabels0->adjustSize();
    for (int i = 0; i < 2; ++i)
        lblDett[size_t(i)] = figureLabel(totals, QStringLiteral("lblDett(%1)").arg(i));

    const CmdPanel cmd = makeCmdPanel(this);
    cmdConf = cmd.cmdConf;
    cmdAnnu = cmd.cmdAnnu;
    cmdEsci = cmd.cmdEsci;
    lblHelp = cmd.lblHelp;
    cmdRESET = new QPushButton(QStringLiteral("&RIPRISTINA"), cmd.picCntr);
    cmdRESET->setObjectName(QStringLiteral("cmdRESET"));
    cmdRESET->setFont(bold);
    cmdRESET->setToolTip(QStringLiteral("RIPRISTINA I VALORI CALCOLATI DALLA RICLASSIFICASIONE DI BILANCIO"));
    if (auto* buttons = qobject_cast<QHBoxLayout*>(cmd.layout->itemAt(0)->layout()))
        buttons->insertWidget(2, cmdRESET);
    styleHelpLine(lblHelp);
    // The buttons act without taking the focus from the grid: a grid that loses the focus
    // lets pending events run, which would swallow the button's own click. Each button
    // commits an open editor itself.
    for (QPushButton* b : {cmdConf, cmdAnnu, cmdEsci, cmdRESET}) {
        // In a QDialog, Enter would otherwise press an auto-default button while the user is
        // working in the grid.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    grdDett->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grdDett, 1);
    layout->addWidget(totals);
    layout->addWidget(cmd.picCntr);
    resize(twipsToPx(14000), twipsToPx(5400));

    // Typing into a cell or a real change is editing: the buttons come on, closing asks.
    m_pending = new PendingChanges(this, Oper, cmdConf, cmdAnnu);
    m_pending->watch(txtDett0);
    m_pending->watch(txtDett1);

    connect(cmdConf, &QPushButton::clicked, this,
            [this] { guarded(kDettModule, QStringLiteral("cmdConf_Click"), [this] { cmdConf_Click(); }); });
    connect(cmdAnnu, &QPushButton::clicked, this, [this] {
        // Hiding the editor first drops what is being typed: Commit passes over a hidden editor,
        // even when the loss of focus calls it.
        if (QWidget* ed = editorOf(clsDett ? clsDett->Col() : -1)) ed->hide();
        Ok = false;
        m_closing = true;
        QDialog::reject();
    });
    connect(cmdEsci, &QPushButton::clicked, this,
            [this] { guarded(kDettModule, QStringLiteral("cmdEsci_Click"), [this] { cmdEsci_Click(); }); });
    connect(cmdRESET, &QPushButton::clicked, this,
            [this] { guarded(kDettModule, QStringLiteral("ResetDet"), [this] { ResetDet(); }); });
}

frmDett::~frmDett() {
    Form_Unload();
}

VoceDett frmDett::voce() const {
    // The item's key counts sections from 1 while x_Sezi counts from 0, so section 0 is passed as
    // 1 in the key. nPdc comes from m_par, so the result is complete only once Activate has read
    // the parameters.
    return {x_annc.toInt(), x_Sezi, {qint16(x_Sezi + 1), x_Titl, x_SubT, x_Prog, x_SubP}, m_par.nPdc};
}

QString frmDett::fmt() const {
    // The format is kept in the amount editor alone, so cells and editor show amounts alike.
    // Activate must set it before any row is drawn.
    return txtDett1->outformat();
}

int frmDett::exec() {
    Form_Load();
    bool waitEnded = false;
    guarded(kDettModule, QStringLiteral("Form_Activate"), [&] {
        try {
            Activate();
        } catch (const db::WaitEnded&) {
            // The flag is set before rethrowing because guarded deals with the exception itself:
            // after it returns, this is the only trace of why the read ended.
            waitEnded = true;
            throw;
        }
    });
    if (waitEnded) {
        // The read of the item waited for another station and was given up (or ran past its
        // limit): the user was told, and the detail is not shown.
        m_closing = true;
        // The form is closed in the registry here because the dialog never runs. The destructor
        // calls Form_Unload again, which m_unloaded turns into nothing.
        Form_Unload();
        return Rejected;
    }
    return QDialog::exec();
}

void frmDett::Form_Load() {
    if (m_loaded) return;
    m_loaded = true;
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form);
}

void frmDett::Form_Unload() {
    if (!m_loaded || m_unloaded) return;
    m_unloaded = true;
    guarded(kDettModule, QStringLiteral("Form_Unload"), [this] { CloseForm(this, x_Form); });
}

// The year's parameters, the grid, the item's rows.
void frmDett::Activate() {
    const std::optional<ParEser> p = LeggvPar(*g_cnDitt, x_annc.toInt(), g_Login);
    if (p) {
        m_par = *p;
    } else {
        // Without the year's parameters nothing can be stored for it.
        MsgBox(QStringLiteral("Attenzione! Mancano i parametri dell'esercizio indicato."), MsgButtons::OKOnly,
               MsgIcon::Exclamation, windowTitle());
        m_par = ParEser{};
        // Marking the blank parameters as defined makes the missing year read-only through the
        // same test as a year whose notes are defined.
        m_par.fDefn = QStringLiteral("S");
    }
    m_readOnly = m_par.definito();
    // The order matters from here on: the formats are read when rows are drawn, m_readOnly is read
    // by InitDett, and LeggDett needs the grid helper that InitDett creates.
    txtDett1->setoutformat(OutFormat(m_par));
    txtDett1->setinformat(InFormat(m_par));
    m_help = p ? DefnLine(m_par) : QString();
    lblHelp->setText(m_help);
    m_pending->cleared();
    InitDett();
    LeggDett();
}

QWidget* frmDett::editorOf(int col) const {
    // Gives the editor of a column, or null where nothing can be typed: number, description, and
    // columns 6 and 7 in the Conto Economico, which has only two amounts. EditDett and Commit both
    // rely on it, so a column made editable here must also be handled in Commit.
    if (col == 2) return txtDett0;
    if (col == 4 || col == 5) return txtDett1;
    if ((col == 6 || col == 7) && x_Sezi != SezEconomico) return txtDett1;
    return nullptr;
}

void frmDett::InitDett() {
    const bool ce = x_Sezi == SezEconomico;
    // Each part between bars is a column, with its alignment: columns 0 to 5 for the Conto
    // Economico, 0 to 7 for the other sections. The heading lists have one entry fewer because
    // they start at column 1. Column 5 changes meaning with the section: the preceding year in the
    // first case, the current year's amount beyond the next year in the other.
    const QString format = ce ? QStringLiteral("    |>|<|<|>|>") : QStringLiteral("    |>|<|<|>|>|>|>");
    const QStringList head0 = ce ? QStringList{"N.", "Conto", "Descrizione", "Importi", "Importi"}
                                 : QStringList{"N.",
                                               "Conto",
                                               "Descrizione",
                                               "Importi Es. Corrente",
                                               "Importi Es. Corrente",
                                               "Importi Es. Precedente",
                                               "Importi Es. Precedente"};
    const QStringList head1 = ce ? QStringList{"N.", "Conto", "Descrizione", "Es. Corrente", "Es. Precedente"}
                                 : QStringList{"N.",
                                               "Conto",
                                               "Descrizione",
                                               "Entro Es. Succ.",
                                               "Oltre Es. Succ",
                                               "Entro Es. Succ.",
                                               "Oltre Es. Succ"};
    grdDett->hide();
    // A second exec() comes through here again. Deleting the old helper also drops its signal
    // connections, so no handler runs twice.
    delete clsDett;
    clsDett = new grdComm(this);
    clsDett->InitGrid(grdDett, 0, windowTitle(), format, 4, 0, 0, 0);
    LayHeadings(clsDett, head0, head1);
    aRighe = QVector<RigaDett>(clsDett->Rows());
    for (QWidget* ed : {static_cast<QWidget*>(txtDett0), static_cast<QWidget*>(txtDett1)})
        clsDett->AttachEditor(ed);
    clsDett->setCanAppendRow(!m_readOnly);
    clsDett->setCanDeleteRow(!m_readOnly);
    clsDett->setCanInsertRow(!m_readOnly);

    connect(clsDett, &grdComm::KeyPress, this,
            [this](int& key) { guarded(kDettModule, QStringLiteral("EditDett"), [&] { EditDett(key); }); });
    connect(clsDett, &grdComm::DblClick, this,
            [this] { guarded(kDettModule, QStringLiteral("EditDett"), [this] { EditDett(32); }); });
    // Commit writes to the helper's current row and column, so it has to run while the edited cell
    // is still the current one.
    for (auto sig : {&grdComm::LeaveCell, &grdComm::GotFocus, &grdComm::Scroll})
        connect(clsDett, sig, this,
                [this] { guarded(kDettModule, QStringLiteral("AggiBCEE"), [this] { Commit(); }); });
    connect(clsDett, &grdComm::BeforeDeleteRow, this, [this] {
        // The row is noted before the deletion, since the current row may be another one by the
        // time aRighe is adjusted.
        m_savedRow = clsDett->Row();
        clsDett->setCanDeleteRow(!m_readOnly);
    });
    connect(clsDett, &grdComm::AfterDeleteRow, this, [this] {
        // If the grid has become shorter, the entry is removed too. If it kept its row count, the
        // row was only emptied, and the entry is blanked in place. With 5 entries and 4 grid rows
        // left, for example, the entry goes and those after it move up.
        if (aRighe.size() > clsDett->Rows())
            aRighe.remove(m_savedRow);
        else if (m_savedRow < aRighe.size())
            aRighe[m_savedRow] = RigaDett{};
        // Removing an account is a change: closing asks whether to store it.
        setChanged();
    });
    connect(clsDett, &grdComm::BeforeInsertRow, this, [this] {
        m_savedRow = clsDett->Row();
        clsDett->setCanInsertRow(!m_readOnly);
    });
    connect(clsDett, &grdComm::AfterInsertRow, this, [this] { aRighe.insert(m_savedRow, RigaDett{}); });
    connect(clsDett, &grdComm::BeforeAppendRow, this, [this] { clsDett->setCanAppendRow(!m_readOnly); });
    // This must stay ahead of the TotaDett connection on the same signal: Qt calls slots in the
    // order they were connected, so aRighe has its new size before the sums are made.
    connect(clsDett, &grdComm::RowAppended, this, [this] { aRighe.resize(clsDett->Rows()); });
    for (auto sig : {&grdComm::RowAppended, &grdComm::RowDeleted, &grdComm::RowInserted})
        connect(clsDett, sig, this,
                [this] { guarded(kDettModule, QStringLiteral("TotaDett"), [this] { TotaDett(); }); });
    DimeDett();
    grdDett->show();
    grdComm::DrawGuard quiet(clsDett);
    clsDett->setRow(kDettHeadRows);
    clsDett->setCol(1);
}

void frmDett::LeggDett() {
    // The fer:: prefix is needed: the method of the same name would hide the free function. The
    // rows come as stored, so a restore asked for earlier no longer applies.
    FillRows(fer::LeggDett(*g_cnDitt, voce(), &m_letto));
    m_restore = false;
}

void frmDett::FillRows(const QVector<RigaDett>& rows) {
    grdComm::DrawGuard quiet(clsDett);
    // The grid starts again with a single blank row, which the first account takes; each later one
    // finds the last row occupied and adds its own. Three accounts end up in grid rows 2, 3 and 4,
    // and an empty list leaves the blank row ready for typing.
    clsDett->setRows(kDettHeadRows + 1);
    clsDett->InitBkmk();
    aRighe = QVector<RigaDett>(clsDett->Rows());
    for (const RigaDett& r : rows) {
        int row = clsDett->Rows() - 1;
        if (!aRighe[row].vuota() || aRighe[row].id != 0) {
            clsDett->AddNewRw();
            aRighe.resize(clsDett->Rows());
            row = clsDett->Rows() - 1;
        }
        aRighe[row] = r;
        // The bookmark ties the grid row to its stored id. cmdConf_Click reads the bookmarks of
        // deleted rows to tell the plan which ids are gone.
        clsDett->setbkmk(row, qint32(r.id));
    }
    for (int row = kDettHeadRows; row < clsDett->Rows(); ++row)
        DispRiga(row);
    clsDett->setRow(kDettHeadRows);
    clsDett->setCol(1);
    TotaDett();
}

// One row as it stands: number, code, description, amounts with their marking.
void frmDett::DispRiga(int row) {
    if (row < kDettHeadRows || row >= aRighe.size()) return;
    const RigaDett& r = aRighe[row];
    grdComm::DrawGuard quiet(clsDett);
    // The current cell is put back at the end, because callers such as Commit redraw a row while
    // the user is positioned in the grid.
    const int keepRow = clsDett->Row(), keepCol = clsDett->Col();
    clsDett->setTextMatrix(row, 1, QString::number(row - kDettHeadRows + 1));
    clsDett->setTextMatrix(row, 2, r.conto);
    clsDett->setTextMatrix(row, 3, r.descrizione);
    const int last = x_Sezi == SezEconomico ? 5 : 7;
    // A blank row shows empty amounts instead of zeros. A row counts as filled if it has content,
    // a stored id or an amount other than zero.
    const bool show = !r.vuota() || r.id != 0 ||
                      std::any_of(r.imp.begin(), r.imp.end(), [](Currency c) { return !c.isZero(); });
    for (int col = 4; col <= last; ++col) {
        // Amount columns start at 4, so column 4 is imp[0] and column 7 is imp[3]. Commit uses the
        // same offset.
        const QString text = show ? Format(r.imp[size_t(col - 4)], fmt()) : QString();
        clsDett->CellFrmt(row, col, text, QString(), controls::flexAlignRightCenter, false, false, false,
                          false, show && !r.vuota() && RigaMarcata(x_Sezi, r, col) ? kDettRed : kDettBlack,
                          kDettWhite, QString(), 0, 0);
    }
    clsDett->setRow(keepRow);
    clsDett->setCol(keepCol);
}

void frmDett::TotaDett() {
    // Recomputes everything from aRighe, not from the cell texts. The four x_ outputs are
    // refreshed at each change, so they are current when the caller reads them.
    const SommeDett s = fer::TotaDett(x_Sezi, aRighe.mid(kDettHeadRows));
    x_eAtt = s.tot.eAtt;
    x_oAtt = s.tot.oAtt;
    x_ePre = s.tot.ePre;
    x_oPre = s.tot.oPre;
    {
        grdComm::DrawGuard quiet(clsDett);
        // Rows are renumbered each time because a deletion or an insertion shifts all those below
        // it.
        for (int row = kDettHeadRows; row < clsDett->Rows(); ++row)
            clsDett->setTextMatrix(row, 1, QString::number(row - kDettHeadRows + 1));
    }
    lblDett[0]->setText(Format(s.somme.att, kTotFormat) + QLatin1Char(' '));
    lblDett[1]->setText(Format(s.somme.pre, kTotFormat) + QLatin1Char(' '));
}

void frmDett::setChanged() {
    if (!m_readOnly) m_pending->changed();
}

void frmDett::EditDett(int key) {
    if (m_readOnly) return;
    const int row = clsDett->Row(), col = clsDett->Col();
    if (row < kDettHeadRows) return;
    // A stored row keeps its account: only its amounts change (a different account is a
    // new row, and the stored one is removed).
    const bool storedCode = col == 2 && row < aRighe.size() && aRighe[row].id != 0;
    QWidget* ed = storedCode ? nullptr : editorOf(col);
    if (!ed) return;
    // An editor opened is typing (the buttons come on); a key that opens nothing (Esc, a
    // key on the description or the number) changes nothing.
    clsDett->GridEdit(ed, key);
}

// The cell commit: an open editor's text goes into its cell and into the row.
void frmDett::Commit() {
    // Several signals and buttons can ask for the same commit. With no open editor, or while the
    // helper is drawing, there is nothing to take and the call ends here.
    if (!clsDett || clsDett->drawing()) return;
    const int row = clsDett->Row(), col = clsDett->Col();
    QWidget* ed = editorOf(col);
    if (!ed || ed->isHidden()) return;
    clsDett->AggiGrid(ed);
    if (row < kDettHeadRows || row >= aRighe.size()) return;
    RigaDett& r = aRighe[row];
    // The copy lets a real change be told from a cell opened and left as it was, which does not
    // mark the detail as changed here.
    const RigaDett before = r;
    const QString text = clsDett->TextMatrix(row, col).trimmed();
    if (col == 2) {
        r.conto = text;
        r.descrizione.clear();
        // "*" is accepted without a lookup and gets no description. Any other code must have one
        // in the chart of accounts; an unknown code is reported, an emptied one is not, and both
        // clear the row's code and amounts.
        if (text != QLatin1String("*")) {
            if (!text.isEmpty()) LeggDesc(m_par.nPdc, text, r.descrizione);
            if (r.descrizione.isEmpty()) {
                if (!text.isEmpty())
                    MsgBox(QStringLiteral("Codice conto errato!"), MsgButtons::OKOnly, MsgIcon::Information,
                           windowTitle());
                r.conto.clear();
                r.imp = {};
            }
        }
    } else if (col >= 4) {
        // Text that is not a number leaves the old amount in the row, and DispRiga below then
        // writes that amount back over the text. A valid amount is rounded by the year's currency
        // setting, so the cell may show a figure other than the one typed.
        if (const std::optional<Currency> typed = ImpoCella(text))
            r.imp[size_t(col - 4)] = RounCell(*typed, m_par.lire());
        else
            AvviImpoNonNumero(windowTitle());
    }
    if (r.conto != before.conto || r.imp != before.imp) setChanged();
    DispRiga(row);
    TotaDett();
}

void frmDett::cmdConf_Click() {
    if (m_readOnly) return;
    // The open cell is taken in first, so that the plan and the totals include it.
    Commit();
    QList<qint64> deleted;
    // n_dbmk() is used as the last index, not as a count, hence the <=.
    for (qint32 i = 0; i <= clsDett->n_dbmk(); ++i)
        deleted << clsDett->dBmk(i);
    // The plan and the totals must be ready before accept(), since the caller reads them as soon
    // as exec() returns.
    m_plan = PianDett(voce(), m_restore, deleted, aRighe.mid(kDettHeadRows));
    TotaDett();
    Ok = true;
    m_closing = true;
    accept();
}

void frmDett::cmdEsci_Click() {
    // What is being typed in a cell counts: it goes into its cell before the question (were
    // it dropped, "Sì" would store the detail without it).
    if (QWidget* ed = editorOf(clsDett ? clsDett->Col() : -1); ed && ed->isVisible()) {
        Commit();
        // Focus leaves the editor and waiting events are run before Oper is tested, so the
        // decision to ask is based on the settled state.
        grdDett->setFocus();
        controls::DoEvents();
    }
    if (Oper.isEmpty() || m_readOnly) {
        Ok = false;
        m_closing = true;
        QDialog::reject();
        return;
    }
    const MsgAnswer a = MsgBox(QStringLiteral("Confermi le Modifiche?"), MsgButtons::YesNoCancel,
                               MsgIcon::Question, msgTitle(QStringLiteral("Modifica Bilancio.")));
    // Cancel returns with m_closing still false, so the dialog stays open and the next attempt to
    // close asks again.
    if (a == AnsCancel) return;
    if (a == AnsYes) {
        cmdConf_Click();
        return;
    }
    Ok = false;
    m_closing = true;
    QDialog::reject();
}

void frmDett::reject() {
    // QDialog calls this for Esc and when the window is closed. Until m_closing is set, the
    // request goes through the question of cmdEsci_Click; afterwards it passes straight on, so the
    // user is not asked twice.
    if (m_closing) {
        QDialog::reject();
        return;
    }
    guarded(kDettModule, QStringLiteral("cmdEsci_Click"), [this] { cmdEsci_Click(); });
}

void frmDett::ResetDet() {
    if (MsgBox(QStringLiteral(
                   "RIpristino dei valori calcolati dalla riclassificazione di bilancio.\r\nSei sicuro?"),
               MsgButtons::YesNoCancel, MsgIcon::Question, windowTitle()) != AnsYes)
        return;
    // The computed rows are read before FillRows touches the grid, so a failed read leaves the
    // present rows and m_restore as they were. Once filled, they replace whatever was typed, and
    // m_restore tells PianDett that the plan starts from computed values.
    FillRows(fer::ResetDet(*g_cnDitt, voce(), &m_letto));
    m_restore = true;
    // Bringing the computed values back is a change: closing asks whether to store it.
    setChanged();
}

bool frmDett::eventFilter(QObject* o, QEvent* e) {
    if (o == grdDett && e->type() == QEvent::Resize) DimeDett();
    if (o == txtDett0 && e->type() == QEvent::FocusIn)
        lblHelp->setText(QStringLiteral("Immetti '*' per importi non  collegati al PdC."));
    if ((o == txtDett0 || o == txtDett1) && e->type() == QEvent::FocusIn)
        if (auto* ed = qobject_cast<controls::edtCampo*>(o)) ed->selectAll();
    // Leaving an editor by any route, Tab or a click elsewhere, stores its text. The event still
    // goes on to the base class, so the editor does its own focus handling.
    if ((o == txtDett0 || o == txtDett1) && e->type() == QEvent::FocusOut) {
        lblHelp->setText(m_help);
        guarded(kDettModule, QStringLiteral("AggiBCEE"), [this] { Commit(); });
    }
    return QDialog::eventFilter(o, e);
}

void frmDett::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    DimeDett();
}

void frmDett::DimeDett() {
    // Resize events can arrive before InitDett has created the helper.
    if (!clsDett) return;
    try {
        const bool ce = x_Sezi == SezEconomico;
        const QFontMetrics fm(font());
        auto textW = [&](const char* t) {
            return float(pxToTwips(fm.horizontalAdvance(QString::fromLatin1(t))));
        };
        clsDett->setColWidth(1, textW(" 00 "));
        clsDett->setColWidth(2, textW(" 000000000 "));
        const float amountW = textW(" 000,000,000.00 ");
        float used = 375 + clsDett->ColWidth(0) + clsDett->ColWidth(1) + clsDett->ColWidth(2);
        for (int c = 4; c < clsDett->Cols(); ++c) {
            clsDett->setColWidth(c, amountW);
            used += amountW;
        }
        // The description takes the width left by the other columns, but at least 900 twips. With
        // a grid of 14000 and 9000 used it gets 5000; with 13500 used it gets 900, not 500, and
        // the columns exceed the grid.
        clsDett->setColWidth(3, std::max(900.f, float(pxToTwips(grdDett->width())) - used));
        // Each total spans the columns of its year: one in the Conto Economico, two (within and
        // beyond) in the other sections.
        const int w = twipsToPx(amountW) * (ce ? 1 : 2);
        const int left = twipsToPx(grdDett->ColPos(4));
        // ColPos is relative to the grid, while the labels live in the totals panel, so the offset
        // between the two is added. It must be read after the widths are set, or the totals would
        // stand under the old column positions.
        const int x0 = grdDett->x() - lblDett[0]->parentWidget()->x() + left;
        for (int i = 0; i < 2; ++i)
            lblDett[size_t(i)]->setGeometry(x0 + i * w, 4, w, lblDett[0]->height());
        lbllabels0->move(lblDett[0]->x() - lbllabels0->width() - 4,
                         4 + (lblDett[0]->height() - lbllabels0->height()) / 2);
    } catch (const AppError&) {
    }
}

} // namespace fer
