/*
 * Edits the memorandum accounts of the chart g_nPdc in a grid, each with a link to a taxonomy
 * element and a sign. LeggOrdi reads the rows and mostraRighe puts them into the grid, whose
 * hidden columns hold link, sign and element name; the panel below shows those of the current row
 * and writes changes back to them. The grid is thus the working copy: rows() collects it for the
 * save and for the comparison with m_read. An open cell editor has to be committed with AggiGrid
 * before the grid is read, which saving and closing both do.
 */
#include "chart/frmOrdi.h"

#include "chart/frmTass.h"
#include "chart/spCOmBil.h"
#include "chart/spComTas.h"
#include "common/Conversions.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/grdComm.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/HelpLabel.h"
#include "platform/controls/NameBox.h"
#include "platform/controls/OptionFrame.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace fer {

using controls::moveWidget;
using controls::twipsToPx;

namespace {
const QString kOrdiModule = QStringLiteral("frmOrdi");
// Used twice in layoutPanel, for the panel itself and for the height the grid must leave free, so
// the two can't drift apart.
constexpr int kPanelHeight = 2415; // twips
const QString kGridHelp = QStringLiteral("<BARRA SPAZIO> = Modifica - <FRECCE>, <INVIO> Cambio riga, colonna\r\n"
                                         "<INS> Inserisci riga - <CANC> Cancella riga - <INVIO> Aggiunge riga");
const QString kEditHelp = QStringLiteral("<INVIO> = Conferma modifiche, <ESC> = Annulla modifiche\r\n"
                                         "<FRECCE> = Conferma modifiche e Cambio colonna, riga");
} // namespace

// Order matters: the editor and the two buttons exist before the grid wrapper and the change
// tracking receive them, and Form_Load runs last because it fills the grid and lays out the panel.
frmOrdi::frmOrdi(const QString& xForm, QAction* menuItem, QWidget* parent)
    : QWidget(parent), x_Form(xForm), m_menuItem(menuItem) {
    setObjectName(QStringLiteral("frmOrdi"));
    setWindowTitle(QStringLiteral("Conti d'Ordine"));
    resize(twipsToPx(8730), twipsToPx(7980));

    m_grid = new controls::FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("grdOrdi"));
    moveWidget(m_grid, 120, 120, 8490, 5200);
    m_txtGrid = new controls::edtCampo(this);
    m_txtGrid->setObjectName(QStringLiteral("txtGrid(0)"));
    m_txtGrid->setInputMask_(QStringLiteral("A"));
    // The account column is measured in layoutPanel for a text of this length; change the two
    // together.
    m_txtGrid->setMaxLength_(9);
    m_txtGrid->hide();

    m_picCntr = new QWidget(this);
    m_picCntr->setObjectName(QStringLiteral("picCntr"));
    m_fmeTass = new QGroupBox(QStringLiteral("Tassonomia"), m_picCntr);
    m_fmeTass->setObjectName(QStringLiteral("fmeTass"));
    QFont bold = m_fmeTass->font();
    bold.setBold(true);
    m_fmeTass->setFont(bold);
    QFont plain = font();
    plain.setBold(false); // the frame's caption alone is bold
    const char* tips[2] = {"SFOGLIA", "CANCELLA"};
    const char* glyphs[2] = {"...", "X"};
    // The index goes to cmdTass_Click as it is: 0 opens the picker, 1 removes the link.
    for (int i = 0; i < 2; ++i) {
        m_cmdTass[i] = new QPushButton(QString::fromLatin1(glyphs[i]), m_fmeTass);
        m_cmdTass[i]->setObjectName(QStringLiteral("cmdTass(%1)").arg(i));
        m_cmdTass[i]->setToolTip(QString::fromLatin1(tips[i]));
        m_cmdTass[i]->setFont(plain);
        connect(m_cmdTass[i], &QPushButton::clicked, this, [this, i] { cmdTass_Click(i); });
    }
    auto* lblDesc = new QLabel(QStringLiteral("Descrizione:"), m_fmeTass);
    lblDesc->setObjectName(QStringLiteral("lblLabels(12)"));
    lblDesc->setFont(plain);
    m_txtTass = new controls::NameBox(m_fmeTass);
    m_txtTass->setObjectName(QStringLiteral("txtFlds(5)"));
    m_txtTass->setFont(plain);
    auto* lblOper = new QLabel(QStringLiteral("Operazione:"), m_fmeTass);
    lblOper->setObjectName(QStringLiteral("lblLabels(13)"));
    lblOper->setFont(plain);
    m_fmeOper = new controls::OptionFrame(m_fmeTass);
    m_fmeOper->setObjectName(QStringLiteral("fmeFlds(2)"));
    m_fmeOper->setFont(plain);
    // The option values are the very strings kept in the sign column, so a cell can be passed to
    // setValue without translation.
    m_opt[0] = m_fmeOper->addOption(QStringLiteral("+ in aumento"), QStringLiteral("+"), QStringLiteral("optFlds(0)"));
    m_opt[1] = m_fmeOper->addOption(QStringLiteral("- in diminuzione"), QStringLiteral("-"), QStringLiteral("optFlds(1)"));
    // Qt emits clicked for a user's click but not for setChecked, so the slot stands for a choice
    // and not for a change of state made in code.
    for (int i = 0; i < 2; ++i) connect(m_opt[i], &QRadioButton::clicked, this, [this, i] { optFlds_Click(i); });
    auto* lblVers = new QLabel(QStringLiteral("Versione:"), m_fmeTass);
    lblVers->setObjectName(QStringLiteral("lblLabels(11)"));
    lblVers->hide();
    m_cmbVers = new QComboBox(m_fmeTass);
    m_cmbVers->setObjectName(QStringLiteral("cmbFlds(0)"));
    // The release the links are chosen in: the window opens only after the release update,
    // which carries the memorandum links to the new release.
    m_cmbVers->addItem(tassRelease2011().toString(Qt::ISODate));
    m_cmbVers->hide();
    moveWidget(m_cmdTass[0], 120, 300, 375, 315);
    moveWidget(m_cmdTass[1], 540, 300, 375, 315);
    moveWidget(lblDesc, 1020, 340, 1300, 255);
    moveWidget(lblOper, 1020, 1340, 1300, 255);
    moveWidget(m_fmeOper, 2400, 1280, 4300, 375);

    m_conf = new QPushButton(QStringLiteral("Con&ferma"), m_picCntr);
    m_conf->setObjectName(QStringLiteral("cmdConf"));
    m_annu = new QPushButton(QStringLiteral("Ann&ulla"), m_picCntr);
    m_annu->setObjectName(QStringLiteral("cmdAnnu"));
    m_esci = new QPushButton(QStringLiteral("&Esci"), m_picCntr);
    m_esci->setObjectName(QStringLiteral("cmdEsci"));
    // There is nothing to save or undo yet; both buttons are handed to the change tracking below.
    m_conf->setEnabled(false);
    m_annu->setEnabled(false);
    // The buttons and options act without taking the focus from the grid: a grid that
    // loses the focus lets pending events run, which would swallow their own click.
    // Conferma takes the focus itself, so that an open editor is committed first.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_cmdTass[0], m_cmdTass[1], m_opt[0], m_opt[1], m_conf, m_annu, m_esci})
        b->setFocusPolicy(Qt::TabFocus);
    m_help = controls::newHelpLabel(m_picCntr);

    m_cls = new grdComm(this);
    // Seven columns: mark, number, account, description and three without a heading, which carry
    // link id, sign and element name and get width 0 in layoutPanel.
    m_cls->InitGrid(m_grid, 9999, windowTitle(), QStringLiteral("    |N.|Conto|<Descrizione          |||"), ColCont, 120,
                    120, 0);
    m_cls->AttachEditor(m_txtGrid);
    // The filter swaps the help text and checks the account when the editor loses the focus.
    m_txtGrid->installEventFilter(this);
    // Changed: an account typed, a link or a sign chosen, a row removed, as against what
    // was read; typing into a cell is editing too.
    m_pending = new PendingChanges(this, m_oper, m_conf, m_annu, [this] { return changedSinceRead(); });
    // Text still in the editor is not in the grid yet, so a comparison of the rows alone would
    // miss it.
    m_pending->watch(m_txtGrid);

    connect(m_cls, &grdComm::RowColChange, this, [this] { DispOrdi(); });
    // Scrolling and leaving a cell both commit the editor and check the account, since either
    // would part the open editor from its cell.
    connect(m_cls, &grdComm::Scroll, this, [this] { AggiBCEE(); });
    connect(m_cls, &grdComm::LeaveCell, this, [this] { AggiBCEE(); });
    // Only the account column has an editor; elsewhere a null editor is passed. The 32 is the
    // character code of the space bar, the key that the grid help gives for editing, so a double
    // click acts like that key.
    connect(m_cls, &grdComm::DblClick, this,
            [this] { m_cls->GridEdit(m_cls->Col() == ColCont ? m_txtGrid : nullptr, 32); });
    connect(m_cls, &grdComm::KeyPress, this,
            [this](int& key) { m_cls->GridEdit(m_cls->Col() == ColCont ? m_txtGrid : nullptr, key); });
    connect(m_cls, &grdComm::GotFocus, this, [this] { gridHelp(); });
    for (auto sig : {&grdComm::RowInserted, &grdComm::RowAppended, &grdComm::RowDeleted})
        connect(m_cls, sig, this, [this] {
            // The rows have shifted, so DispOrdi has to number them again and show the link of the
            // row that is now current.
            changed();
            DispOrdi();
        });
    // Undo is a fresh read: whatever was typed since the last one is replaced by the stored rows.
    connect(m_annu, &QPushButton::clicked, this,
            [this] { guarded(kOrdiModule, QStringLiteral("cmdAnnu_Click"), [this] { LeggOrdi(); }); });
    connect(m_conf, &QPushButton::clicked, this,
            [this] { guarded(kOrdiModule, QStringLiteral("cmdConf_Click"), [this] { cmdConf_Click(); }); });
    connect(m_esci, &QPushButton::clicked, this, [this] { CloseWindow(this); });
    Form_Load();
}

frmOrdi::~frmOrdi() = default;

// Without a remembered key the first picker opens with no element preset. The layout comes after
// the rows are read, when the grid is ready to be sized.
void frmOrdi::Form_Load() {
    OpenForm(this, x_Form, m_menuItem);
    m_cmbVers->setCurrentIndex(0);
    m_lastKey.clear();
    guarded(kOrdiModule, QStringLiteral("Form_Load"), [this] { LeggOrdi(); });
    gridHelp();
    m_pending->cleared();
    layoutPanel();
}

void frmOrdi::gridHelp() { m_help->setText(kGridHelp); }

void frmOrdi::changed() { m_pending->review(); }

// What the save would write differs from what was read: an account, its link or its sign,
// or a stored row removed. A row left empty stores nothing.
bool frmOrdi::changedSinceRead() const {
    // Reduces the rows to comparable lines such as "12|900|45|+" for id, account, link and sign.
    // Descriptions are left out because they follow from the account and the link. Order counts,
    // as the two lists are compared position by position.
    const auto stored = [](const QVector<RigaOrdi>& rows) {
        QStringList out;
        for (const RigaOrdi& r : rows)
            if (!r.conto.trimmed().isEmpty())
                out << QString::number(r.id) + u'|' + r.conto.trimmed() + u'|' + r.idTasson.trimmed() + u'|' +
                           r.operazione.trimmed();
        return out;
    };
    // Only ids above 0 stand for removed rows that were stored, the same test WritOrdi uses to
    // collect them.
    for (qint32 i = 0; i <= m_cls->n_dbmk(); ++i)
        if (m_cls->dBmk(i) > 0) return true;
    // A stored account that was blanked is missing from the first list but present in the second,
    // so it counts as a change.
    return stored(rows()) != stored(m_read);
}

// m_letto is filled along with the rows and goes back to WritOrdiRows, so it must always belong to
// the read that filled the grid.
void frmOrdi::LeggOrdi() {
    mostraRighe(LeggOrdiRows(g_nPdc, &m_letto));
}

// Replaces the whole grid, both after a read and after a save, and makes the given rows the new
// base for changedSinceRead.
void frmOrdi::mostraRighe(const QVector<RigaOrdi>& rows) {
    m_read = rows;
    // Hidden without a commit: its text belongs to a cell that is about to be replaced, and
    // AggiBCEE leaves a hidden editor alone.
    m_txtGrid->hide();
    {
        // The guard lives in its own block, so it is released before DispOrdi fills the panel.
        grdComm::DrawGuard guard(m_cls);
        // One data row remains even when nothing is stored, to give the user a place to type.
        m_cls->setRows(m_cls->FixedRows() + 1);
        m_cls->InitBkmk();
        for (int i = 0; i < rows.size(); ++i) {
            const RigaOrdi& r = rows[i];
            const int row = m_cls->Rows() - 1;
            // The stored id travels as the row's bookmark and not as a cell; rows() reads it back
            // from there.
            m_cls->setbkmk(row, r.id);
            m_cls->setTextMatrix(row, ColNume, QString::number(row));
            m_cls->setTextMatrix(row, ColCont, r.conto);
            m_cls->setTextMatrix(row, ColDesc, r.descrizione);
            m_cls->setTextMatrix(row, ColIdTa, r.idTasson);
            m_cls->setTextMatrix(row, ColOper, r.operazione);
            m_cls->setTextMatrix(row, ColDeTa, r.descTasson);
            // Nothing is added after the last row, since the first one is already there: three
            // accounts need two additions.
            if (i + 1 < rows.size()) m_cls->AddNewRw();
        }
        m_cls->setRow(m_cls->FixedRows());
        m_cls->setCol(ColCont);
    }
    DispOrdi();
    // Comes last, so that filling the cells is not taken for an edit.
    m_pending->cleared();
}

// Numbers the rows afresh by their grid index and copies the hidden cells of the current row to
// the panel. It only reads link and sign, so it can run at any move of the cursor.
void frmOrdi::DispOrdi() {
    for (int r = m_cls->FixedRows(); r < m_cls->Rows(); ++r) m_cls->setTextMatrix(r, ColNume, QString::number(r));
    const int row = m_cls->Row();
    // The current row can be a fixed one or lie past the end, for instance after a deletion; the
    // panel is then blank.
    const bool data = row >= m_cls->FixedRows() && row < m_cls->Rows();
    m_fmeOper->setValue(data ? m_cls->TextMatrix(row, ColOper) : QString());
    m_txtTass->setName(data ? m_cls->TextMatrix(row, ColDeTa) : QString());
}

// Commits the open editor and checks the account of the current row, filling in its description.
// It relies on the grid still standing on the edited cell.
void frmOrdi::AggiBCEE() {
    // Runs on every way out, including the early returns below, so the buttons follow the cell
    // even when no check was needed.
    const auto reviewed = qScopeGuard([this] { changed(); });
    guarded(QStringLiteral("frmBilM"), QStringLiteral("AggiBCEE"), [this] {
        if (m_txtGrid->isVisible()) m_cls->AggiGrid(m_txtGrid);
        const int row = m_cls->Row();
        if (m_cls->Col() != ColCont || row < m_cls->FixedRows()) return;
        const QString code = m_cls->TextMatrix(row, ColCont).trimmed();
        QString desc;
        if (!code.isEmpty()) LeggDesc(g_nPdc, code, desc);
        m_cls->setTextMatrix(row, ColDesc, desc);
        // The description doubles as the test: an empty one means the account is blank or not in
        // this chart.
        if (!desc.isEmpty()) return;
        if (!code.isEmpty())
            MsgBox(QStringLiteral("Codice conto errato!"), MsgButtons::OKOnly, MsgIcon::Information, windowTitle());
        // A wrong or blank account loses its link and sign too, because they mean nothing without
        // it. The bookmark stays, so a stored row keeps its id.
        for (int c = ColCont; c <= ColDeTa; ++c) m_cls->setTextMatrix(row, c, QString());
        m_txtTass->setName(QString());
        m_fmeOper->setValue(QString());
    });
}

void frmOrdi::PuliTass() {
    const int row = m_cls->Row();
    if (row < m_cls->FixedRows()) return;
    // "0" stands for no link, as cmdTass_Click tests for. The account itself is kept.
    m_cls->setTextMatrix(row, ColIdTa, QStringLiteral("0"));
    m_cls->setTextMatrix(row, ColOper, QString());
    m_cls->setTextMatrix(row, ColDeTa, QString());
    m_fmeOper->setValue(QString());
    m_txtTass->setName(QString());
}

void frmOrdi::cmdTass_Click(int index) {
    if (index == 1) {
        PuliTass();
        changed();
        return;
    }
    guarded(kOrdiModule, QStringLiteral("cmdTass_Click"), [this] {
        const int row = m_cls->Row();
        // Without a data row there is no cell to hold the link.
        if (row < m_cls->FixedRows()) return;
        frmTass picker(this);
        picker.x_Tipo_Bilancio = QStringLiteral("O");
        picker.x_Tipo_Conto = QStringLiteral("O");
        picker.x_dTas = tassRelease2011();
        const QString id = m_cls->TextMatrix(row, ColIdTa).trimmed();
        // A row with link 45 opens the picker at "tass45". A row without one opens it at the
        // element chosen last, which is handy when neighbouring accounts belong close together.
        picker.x_key = (!id.isEmpty() && id != QLatin1String("0")) ? QStringLiteral("tass") + id : m_lastKey;
        picker.exec();
        if (!picker.Ok) return;
        m_lastKey = picker.x_key;
        // Dropping the four letters of "tass" leaves the id: "tass45" is stored as 45. The prefix
        // must keep this length.
        m_cls->setTextMatrix(row, ColIdTa, QString::number(ClngText(picker.x_key.mid(4))));
        m_cls->setTextMatrix(row, ColDeTa, picker.x_descrizione);
        m_txtTass->setName(picker.x_descrizione);
        changed();
    });
}

// The sign goes straight into the hidden cell of the current row, from which both the panel and
// the save take it.
void frmOrdi::optFlds_Click(int index) {
    const int row = m_cls->Row();
    if (row >= m_cls->FixedRows()) m_cls->setTextMatrix(row, ColOper, index == 0 ? QStringLiteral("+") : QStringLiteral("-"));
    changed();
}

void frmOrdi::cmdConf_Click() {
    // Moving the focus makes the editor lose it, and eventFilter then queues AggiBCEE. Processing
    // the events runs that check now; without it the save would read an account not yet checked.
    m_conf->setFocus();
    QCoreApplication::processEvents();
    m_cls->AggiGrid(m_txtGrid);
    WritOrdi();
}

// The reverse of mostraRighe. Empty rows are returned as well, so whoever uses the list has to
// skip them.
QVector<RigaOrdi> frmOrdi::rows() const {
    QVector<RigaOrdi> out;
    for (int r = m_cls->FixedRows(); r < m_cls->Rows(); ++r) {
        RigaOrdi row;
        row.id = m_cls->bkmk(r);
        row.conto = m_cls->TextMatrix(r, ColCont).trimmed();
        row.descrizione = m_cls->TextMatrix(r, ColDesc);
        row.idTasson = m_cls->TextMatrix(r, ColIdTa).trimmed();
        row.operazione = m_cls->TextMatrix(r, ColOper).trimmed();
        row.descTasson = m_cls->TextMatrix(r, ColDeTa);
        out.append(row);
    }
    return out;
}

// Returns true only when the rows were written; ConfOrdi relies on this to keep the window open
// otherwise.
bool frmOrdi::WritOrdi() {
    if (SaveRefused(*g_cnComu, windowTitle())) return false;
    QVector<qint32> removed;
    for (qint32 i = 0; i <= m_cls->n_dbmk(); ++i)
        if (m_cls->dBmk(i) > 0) removed.append(m_cls->dBmk(i));
    QVector<RigaOrdi> stored;
    // The rows on screen, the removed ids and the state of the last read go in together, so the
    // save can tell whether the stored data has changed meanwhile.
    switch (WritOrdiRows(g_nPdc, rows(), removed, m_letto, &stored)) {
    case SaveOutcome::Written:
        mostraRighe(stored); // as the save's own unit read them
        return true;
    case SaveOutcome::Changed:
        MsgBox(StoredChangedText(), MsgButtons::OKOnly, MsgIcon::Exclamation, windowTitle());
        // The stored rows replace those on screen, so edits made on the outdated ones are dropped
        // and have to be entered again.
        LeggOrdi();
        return false;
    // The grid is left as it is, so the same save can be tried again.
    default:
        MsgBox(SaveBusyText(), MsgButtons::OKOnly, MsgIcon::Exclamation, windowTitle());
        return false;
    }
}

// Gives the answer for closing: with no changes pending it is Yes without a question, No closes
// without saving, and Cancel keeps the window.
int frmOrdi::ConfOrdi() {
    if (m_oper != QLatin1String("M")) return AnsYes;
    const MsgAnswer a = MsgBox(QStringLiteral("Confermi le modifiche?"), MsgButtons::YesNoCancel, MsgIcon::Question,
                               QStringLiteral("VARIAZIONE DEI DATI"));
    // A save that wrote nothing keeps the window open.
    if (a == AnsYes && !WritOrdi()) return AnsCancel;
    return a;
}

void frmOrdi::closeEvent(QCloseEvent* e) {
    // A close that was already granted passes straight through, without a second question or a
    // second CloseForm.
    if (m_closed) return QWidget::closeEvent(e);
    // The editor's text must be in the grid before changed() compares it, and the comparison must
    // be done before ConfOrdi reads the mode.
    m_cls->AggiGrid(m_txtGrid);
    changed();
    // Cancel is the starting value so that it still stands if ConfOrdi breaks off before giving an
    // answer.
    int answer = AnsCancel;
    // A failed save keeps the window open with the changes on screen.
    guarded(kOrdiModule, QStringLiteral("Form_QueryUnload"), [&] { answer = ConfOrdi(); });
    if (answer == AnsCancel) {
        e->ignore();
        return;
    }
    // Set before CloseForm, so a further close event raised from there finds the window already
    // released.
    m_closed = true;
    CloseForm(this, x_Form, m_menuItem);
    QWidget::closeEvent(e);
}

void frmOrdi::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A minimized window has no useful size to lay out.
    if (isMinimized()) return;
    layoutPanel();
}

void frmOrdi::layoutPanel() {
    const int panel = twipsToPx(kPanelHeight);
    m_picCntr->setGeometry(0, height() - panel, width(), panel);
    m_help->setGeometry(0, panel - twipsToPx(420), width(), twipsToPx(420));
    // Right-aligned with a margin of 120 twips, and held at 0 when the window is narrower than the
    // button.
    m_esci->setGeometry(std::max(0, width() - twipsToPx(1095 + 120)), twipsToPx(1080), twipsToPx(1095), twipsToPx(375));
    // The taxonomy frame takes the width that "Con&ferma", "Ann&ulla" and "&Esci" leave (its
    // designed width at the least), and the element's name the frame's: a long name wraps
    // only when the window is narrow.
    const double frame = std::max(6880.0, controls::pxToTwips(width()) - 120 - 50 - 1095 - 120 - 1095 - 120);
    // In a window 12000 twips wide the frame gets 12000 - 2600 = 9400, which puts "Con&ferma" at
    // 9570. At the initial 8730 the subtraction gives 6130, so the minimum of 6880 applies.
    moveWidget(m_fmeTass, 120, 0, frame, 2000);
    moveWidget(m_conf, 120 + frame + 50, 120, 1095, 375);
    moveWidget(m_annu, 120 + frame + 50, 600, 1095, 375);
    moveWidget(m_txtTass, 2400, 300, frame - 2400 - 180, 900);
    // Committed before the grid moves, as the editor sits over a cell whose place and size are
    // about to change.
    m_cls->AggiGrid(m_txtGrid);
    const float left = m_cls->Left(), top = m_cls->Top();
    const float w = float(controls::pxToTwips(width())) - 2 * left;
    const float h = float(controls::pxToTwips(height())) - top - float(kPanelHeight) - 120;
    // In a very small window the remainder can be zero or negative; the grid then keeps its last
    // size.
    if (w > 0 && h > 0) m_cls->Move(left, top, w, h);
    m_cls->setColWidth(ColCont, float(controls::pxToTwips(fontMetrics().horizontalAdvance(QStringLiteral(" OOOOOOOOO ")))));
    const float rest = m_cls->Width() - m_cls->ColWidth(ColMark) - m_cls->ColWidth(ColNume) - m_cls->ColWidth(ColCont)
                       - m_cls->ColWidth(ColIdTa) - 375;
    // The description takes what the other columns leave, less 375 twips kept free, and keeps its
    // width when nothing is left.
    if (rest > 0) m_cls->setColWidth(ColDesc, rest);
    // Width 0 hides the columns from the user, while their cells go on holding the link, the sign
    // and the element name of every row.
    for (int c : {ColIdTa, ColOper, ColDeTa}) m_cls->setColWidth(c, 0);
}

bool frmOrdi::eventFilter(QObject* o, QEvent* e) {
    if (o == m_txtGrid) {
        if (e->type() == QEvent::FocusIn) m_help->setText(kEditHelp);
        // The check is queued so that it runs after the focus change is complete, since it may
        // open a message box. cmdConf_Click depends on this and processes the events before it
        // saves. An editor that is already hidden has nothing to commit.
        if (e->type() == QEvent::FocusOut && m_txtGrid->isVisible()) {
            // The editor loses the focus: its value goes into the cell and is checked.
            QMetaObject::invokeMethod(this, [this] { AggiBCEE(); }, Qt::QueuedConnection);
        }
    }
    // The events are only observed: they go on to the editor, which needs them for its own focus
    // handling.
    return QWidget::eventFilter(o, e);
}

} // namespace fer
