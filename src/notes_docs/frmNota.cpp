#include "notes_docs/frmNota.h"

#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/grdComm.h"
#include "common/prompt/Prompt.h"
#include "notes_docs/Activation.h"
#include "notes_docs/ProsProgress.h"
#include "notes_docs/frmComm.h"
#include "notes_docs/frmCopy.h"
#include "notes_docs/spNotaWork.h"
#include "notes_docs/spProsRun.h"
#include "platform/controls/ControlEvents.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "shell/WindowFactories.h"
#include "shell/frmMain.h"
#include "shell/lbShellEx.h"
#include "shell/spNota.h"
#include "types/Product.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMdiArea>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace fer {

using controls::twipsToPx;

namespace {

const QString kModule = QStringLiteral("frmNota");
constexpr int ColNume = 1, ColDesc = 2, ColPros = 3, ColComm = 4;

QAction* menuItem() { return MainForm() ? MainForm()->item(QStringLiteral("mnuNotaEdit")) : nullptr; }

QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* tip) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(tip));
    // The buttons act without taking the focus from the grid: a grid that loses the focus
    // lets pending events run, which would swallow the button's own click.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

template <typename F> void passOver(F&& f) {
    try {
        f();
    } catch (const AppError&) {
    }
}

// Runs `fn` once at the user's next key or click anywhere in the program, then goes. It
// watches from the next turn of the event loop: the key or click being delivered now, which
// passes the program's filters again for each widget it goes to, is not the next one.
class OnNextInput : public QObject {
public:
    OnNextInput(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {
        QTimer::singleShot(0, this, [this] { qApp->installEventFilter(this); });
    }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_fn) std::exchange(m_fn, {})();
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

} // namespace

frmNota::frmNota(QWidget* parent) : QWidget(parent) {
    setObjectName(kModule);
    setWindowTitle(msgTitle(QStringLiteral("Prospetti/Commenti Nota Integrativa.")));
    QFont bold = font();
    bold.setBold(true);

    GRDNota = new controls::FlexGrid(this);
    GRDNota->setObjectName(QStringLiteral("GRDNota"));
    for (int i = 0; i < 2; ++i) {
        auto* ed = new controls::edtCampo(this);
        ed->setObjectName(QStringLiteral("txtNota(%1)").arg(i));
        ed->setInputMask_(QStringLiteral("L"));
        ed->setMaxLength_(4);
        ed->setToolTip(QStringLiteral("SI, NO, OK, WORD"));
        ed->hide();
        ed->installEventFilter(this);
        (i == 0 ? txtNota0 : txtNota1) = ed;
    }

    picCntr = new QWidget(this);
    picCntr->setObjectName(QStringLiteral("picCntr"));
    fmeComm = new QGroupBox(QStringLiteral("Commenti"), picCntr);
    fmeComm->setObjectName(QStringLiteral("fmeComm"));
    fmeComm->setFont(bold);
    cmdGCom = button(fmeComm, "cmdGCom", "Ge&nera", "Genera il Commento");
    cmdECom = button(fmeComm, "cmdECom", "E&dita", "Modifica il Commento");
    cmdCCom = button(fmeComm, "cmdCCom", "C&ancella", "Cancella il Commento");
    auto* lc = new QHBoxLayout(fmeComm);
    for (QPushButton* b : {cmdGCom, cmdECom, cmdCCom}) lc->addWidget(b);
    fmePros = new QGroupBox(QStringLiteral("Prospetti"), picCntr);
    fmePros->setObjectName(QStringLiteral("fmePros"));
    fmePros->setFont(bold);
    cmdMPro = button(fmePros, "cmdMPro", "&Modifica", "Modifica il prospetto");
    cmdGPro = button(fmePros, "cmdGPro", "&Genera", "Genera il prospetto");
    cmdEPro = button(fmePros, "cmdEPro", "&Edita", "Edita il prospetto in MSWord");
    cmdCPro = button(fmePros, "cmdCPro", "&Cancella", "Cancella il prospetto");
    cmdElaNot = button(fmePros, "cmdElaNot", "Elabora &Tutti", "Elabora tutti i prospetti");
    auto* lp = new QHBoxLayout(fmePros);
    for (QPushButton* b : {cmdMPro, cmdGPro, cmdEPro, cmdCPro, cmdElaNot}) lp->addWidget(b);
    cmdConf = button(picCntr, "cmdConf", "Con&ferma", "Conferma le modifiche");
    cmdAnnu = button(picCntr, "cmdAnnu", "Ann&ulla", "Annulla");
    cmdEsci = button(picCntr, "cmdEsci", "E&sci", "Esce");
    lblDefn = new QLabel(picCntr);
    lblDefn->setObjectName(QStringLiteral("lblDefn"));
    lblDefn->setFont(bold);
    lblDefn->setTextFormat(Qt::PlainText); // the defining user's name, as stored
    QPalette p = lblDefn->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lblDefn->setPalette(p);
    auto* grid = new QGridLayout(picCntr);
    grid->addWidget(fmeComm, 0, 0);
    grid->addWidget(fmePros, 0, 1, 1, 3);
    grid->addWidget(lblDefn, 1, 0, 1, 1);
    grid->addWidget(cmdConf, 1, 1);
    grid->addWidget(cmdAnnu, 1, 2);
    grid->addWidget(cmdEsci, 1, 3);
    for (QPushButton* b : {cmdGCom, cmdECom, cmdCCom, cmdGPro, cmdEPro, cmdCPro, cmdConf, cmdAnnu}) b->setEnabled(false);
    // "Elabora Tutti" has no action of its own: it never looks available.
    cmdElaNot->setEnabled(false);
    // No size of its own: the window takes the client area, down to its minimumSizeHint
    // (a size drawn here would become its least, taller than the client area at the main
    // window's first-start size).

    auto on = [this](QPushButton* b, const char* routine, void (frmNota::*fn)()) {
        connect(b, &QPushButton::clicked, this,
                [this, routine, fn] { guarded(kModule, QString::fromLatin1(routine), [this, fn] { (this->*fn)(); }); });
    };
    on(cmdMPro, "cmdMPro_Click", &frmNota::cmdMPro_Click);
    on(cmdGPro, "cmdGPro_Click", &frmNota::cmdGPro_Click);
    on(cmdEPro, "cmdEPro_Click", &frmNota::cmdEPro_Click);
    on(cmdCPro, "cmdCPro_Click", &frmNota::cmdCPro_Click);
    on(cmdGCom, "cmdGCom_click", &frmNota::cmdGCom_Click);
    on(cmdECom, "cmdECom_Click", &frmNota::cmdECom_Click);
    on(cmdCCom, "cmdCCom_Click", &frmNota::cmdCCom_Click);
    on(cmdConf, "cmdConf_Click", &frmNota::cmdConf_Click);
    on(cmdAnnu, "cmdAnnu_Click", &frmNota::cmdAnnu_Click);
    connect(cmdEsci, &QPushButton::clicked, this, [this] { CloseWindow(this); });
}

frmNota::~frmNota() { Form_Unload(); }

void frmNota::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!m_loaded) guarded(kModule, QStringLiteral("Form_Load"), [this] { Form_Load(); });
}

void frmNota::Form_Load() {
    if (m_loaded) return;
    m_loaded = true;
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form, menuItem());
    const int year = g_Annc.trimmed().toInt();
    g_FmtImpo = QStringLiteral("#,###,###,###,##0");
    g_Valu = QStringLiteral("EURO");
    g_dIniz = DateValue(QDate(year, 1, 1));
    g_dFine = DateValue(QDate(year, 12, 31));

    clsGrid = new grdComm(this);
    clsGrid->InitGrid(GRDNota, 0, QStringLiteral("Nota Integrativa"),
                      QStringLiteral("    |>N. |Descrizione|^Prospetto|^Commento"), 1, 120, 1200, 0);
    clsGrid->AttachEditor(txtNota0);
    clsGrid->AttachEditor(txtNota1);
    // The window sees the editors' keys before the grid controller: Enter commits the status
    // here, and a commit that failed keeps its editor open (the controller would close it).
    for (controls::edtCampo* ed : {txtNota0, txtNota1}) ed->installEventFilter(this);
    // Entering a cell, or clicking the current one, shows the commands of its section.
    connect(clsGrid, &grdComm::EnterCell, this, [this] { AbilBott(); });
    connect(clsGrid, &grdComm::Click, this, [this] { AbilBott(); });
    connect(clsGrid, &grdComm::LeaveCell, this, [this] { commitGuarded(QStringLiteral("GRDNota_LeaveCell"), [this] { commitOpenEditor(); }); });
    connect(clsGrid, &grdComm::KeyPress, this, [this](int& key) {
        guarded(kModule, QStringLiteral("GRDNota_KeyPress"), [&] { EditStat(key); });
    });
    connect(clsGrid, &grdComm::DblClick, this, [this] {
        guarded(kModule, QStringLiteral("GRDNota_DblClick"), [this] {
            if (clsGrid->Col() <= ColDesc) {
                if (cmdMPro->isEnabled()) cmdMPro_Click();
            } else {
                EditStat(32);
            }
        });
    });
    OpenNota();
    f_controlla_nota(year);
    DispNota(0);
    // Activation: each time the window becomes the active window again the grid is drawn
    // again from the statuses held now (not while a status editor is open).
    OnActivation(this, [this] {
        if (m_unloaded || !clsGrid || txtNota0->isVisible() || txtNota1->isVisible()) return;
        guarded(kModule, QStringLiteral("Form_Activate"), [this] {
            const int col = clsGrid->Col();
            DispNota(0);
            if (col >= clsGrid->FixedCols() && col < clsGrid->Cols()) clsGrid->setCol(col);
            AbilBott();
        });
    });
}

void frmNota::Form_Unload() {
    if (!m_loaded || m_unloaded) return;
    m_unloaded = true;
    CloseForm(this, x_Form, menuItem());
}

bool frmNota::f_controlla_nota(int year) {
    db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral("SELECT COUNT(*) FROM bilcee WHERE bilcee.anno = ?"), {year});
    if (!rs.eof() && rs.value(0).toLongLong() > 0) return true;
    MsgBox(QStringLiteral("Attenzione! Elaborare prima il Bilancio CEE"), MsgButtons::OKOnly, MsgIcon::Exclamation,
           windowTitle());
    return false;
}

void frmNota::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Layout();
}

QSize frmNota::minimumSizeHint() const {
    const int margin = twipsToPx(120);
    const int rows = 5 * twipsToPx(315) + 2 * GRDNota->frameWidth(); // the titles and four sections
    return {picCntr->minimumSizeHint().width(), picCntr->sizeHint().height() + 2 * margin + rows};
}

void frmNota::Layout() {
    const int margin = twipsToPx(120);
    const int strip = picCntr->sizeHint().height();
    picCntr->setGeometry(0, height() - strip, width(), strip);
    GRDNota->setGeometry(margin, margin, std::max(0, width() - 2 * margin), std::max(0, picCntr->y() - 2 * margin));
    if (!clsGrid) return;
    passOver([this] {
        clsGrid->setCanInsertRow(false);
        clsGrid->setCanDeleteRow(false);
        clsGrid->setMaxRows(clsGrid->Rows());
        const float w = clsGrid->Width() - clsGrid->ColWidth(0) - clsGrid->ColWidth(ColNume) - clsGrid->ColWidth(ColPros) -
                        clsGrid->ColWidth(ColComm) - 375;
        if (w > 0) clsGrid->setColWidth(ColDesc, w);
    });
    passOver([this] { commitOpenEditor(); });
}

int frmNota::currentRow() const { return clsGrid ? clsGrid->Row() : 0; }

controls::edtCampo* frmNota::editorOf(int col) const {
    return col == ColPros ? txtNota0 : col == ColComm ? txtNota1 : nullptr;
}

void frmNota::DispNota(int row) {
    // The statuses are shown as the program holds them even when the state record cannot be
    // read again (after a save, a read that follows it); the failure goes on once they are.
    KeepShowing reading;
    reading.step([] { RiLeNota(); });
    lblDefn->setText(DefnLine(g_fDefn, g_dDefn, g_uDefn));
    auto write = [this](int r, int i) {
        const QuadNota& q = g_QuadNota[i];
        clsGrid->setTextMatrix(r, ColNume, QString::number(i));
        clsGrid->setTextMatrix(r, ColDesc, q.DesQuad);
        clsGrid->setTextMatrix(r, ColPros, q.StaPros);
        clsGrid->setTextMatrix(r, ColComm, q.StaComm);
        for (int c = 0; c <= ColComm; ++c) clsGrid->setni_edt(r, c, c == ColPros || c == ColComm);
    };
    if (row == 0) {
        grdComm::DrawGuard guard(clsGrid);
        const int keepRow = std::max(1, clsGrid->Row());
        clsGrid->InitBkmk();
        clsGrid->setRows(clsGrid->FixedRows() + 1);
        for (int c = 0; c < clsGrid->Cols(); ++c) clsGrid->setTextMatrix(clsGrid->Rows() - 1, c, QString());
        for (int i = 1; i <= g_nQuad && i < g_QuadNota.size(); ++i) {
            write(clsGrid->Rows() - 1, i);
            if (i < g_nQuad) clsGrid->AddNewRw();
        }
        clsGrid->setCanInsertRow(false);
        clsGrid->setCanDeleteRow(false);
        clsGrid->setMaxRows(clsGrid->Rows());
        clsGrid->setRow(std::min(keepRow, clsGrid->Rows() - 1));
        Layout();
    } else if (row < g_QuadNota.size() && row < clsGrid->Rows()) {
        write(row, row);
    }
    clsGrid->SetFocus();
    AbilBott();
    reading.end();
}

void frmNota::AbilBott() {
    const int r = currentRow();
    if (!clsGrid || r < 1 || r >= clsGrid->Rows()) return;
    const NotaCommands c = fer::AbilBott(g_fDefn, clsGrid->TextMatrix(r, ColPros), clsGrid->TextMatrix(r, ColComm));
    cmdGCom->setEnabled(c.cmdGCom);
    cmdECom->setEnabled(c.cmdECom);
    cmdCCom->setEnabled(c.cmdCCom);
    cmdMPro->setEnabled(c.cmdMPro);
    cmdMPro->setText(c.cmdMProCaption);
    cmdElaNot->setEnabled(c.cmdElaNot);
    cmdGPro->setEnabled(c.cmdGPro);
    cmdEPro->setEnabled(c.cmdEPro);
    cmdCPro->setEnabled(c.cmdCPro);
}

void frmNota::setModified() { InitOper(QStringLiteral("M"), Oper, cmdConf, cmdAnnu); }

// ---- status editing ----------------------------------------------------------------------

void frmNota::EditStat(int key) {
    const int r = currentRow();
    const int col = clsGrid->Col();
    if (r < 1) return;
    const QString pros = clsGrid->TextMatrix(r, ColPros);
    const QString comm = clsGrid->TextMatrix(r, ColComm);
    if (!EditStatAllowed(g_fDefn, col, pros, comm)) return;
    // A status still open in another cell goes first; one that cannot be stored stays open.
    commitOpenEditor();
    if (txtNota0->isVisible() || txtNota1->isVisible()) return;
    const int kind = col == ColPros ? 0 : 1;
    m_open[size_t(kind)] = {r, kind == 0 ? pros : comm};
    m_givenUp.reset();
    clsGrid->GridEdit(editorOf(col), key);
}

void frmNota::commitOpenEditor() {
    if (!clsGrid) return;
    for (int kind : {0, 1})
        if ((kind == 0 ? txtNota0 : txtNota1)->isVisible()) AggiStat(kind);
}

void frmNota::AggiStat(int kind) {
    if (m_committing) return;
    m_committing = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{m_committing};
    controls::edtCampo* ed = kind == 0 ? txtNota0 : txtNota1;
    // The editor's own cell, wherever the grid is now.
    const int r = m_open[size_t(kind)].row;
    const FailedCommit tried{ed, r, ed->text()};
    if (m_givenUp == tried) return; // failed and told in this action; the text stays, not stored
    m_tried = tried;
    const StatResult res = fer::AggiStat(kind == 0 ? StatKind::Table : StatKind::Comment, r, ed->text(),
                                         m_open[size_t(kind)].previous);
    if (res.outcome == StatOutcome::Unchanged) {
        ed->hide();
    } else {
        ed->setText(res.value);
        // Recorded, and waiting for "Con&ferma", also when it is the status the cell held (the
        // same letter typed, or the status given back after a refusal).
        setModified();
        clsGrid->setTextMatrix(r, kind == 0 ? ColPros : ColComm, res.value);
        ed->hide();
        // A deletion may have moved the other status of the row as well.
        DispNota(r);
    }
    m_tried.reset();
    clsGrid->SetFocus();
}

// Runs a handler that commits the open status editor; a commit that failed in it (its box
// answered) is not tried again by the rest of the same action.
bool frmNota::commitGuarded(const QString& handler, const std::function<void()>& fn) {
    m_tried.reset();
    const bool done = guarded(kModule, handler, fn);
    if (!done && m_tried) giveUp(*m_tried);
    m_tried.reset();
    return done;
}

void frmNota::giveUp(const FailedCommit& failed) {
    m_givenUp = failed;
    // The rest of this action leaves it alone; the user's next key or click (Enter, a click
    // elsewhere, closing the window) tries it again.
    if (!m_nextInput) {
        m_nextInput = new OnNextInput(this, [this] {
            m_givenUp.reset();
            m_nextInput = nullptr;
        });
    }
}

bool frmNota::eventFilter(QObject* o, QEvent* e) {
    if (o != txtNota0 && o != txtNota1) return QWidget::eventFilter(o, e);
    auto* ed = static_cast<controls::edtCampo*>(o);
    const int kind = o == txtNota0 ? 0 : 1;
    // The focus moved by the user, not a box or another window taking the activation (the
    // editor keeps its text meanwhile, as the box of a failed commit finds it).
    const auto byUser = [e] { return controls::isFieldFocusChange(static_cast<QFocusEvent*>(e)); };
    // Back into the editor: what it holds may be committed again.
    if (e->type() == QEvent::FocusIn && byUser()) m_givenUp.reset();
    const bool status = clsGrid && ed->isVisible() && !StatOfText(ed->text()).isEmpty();
    if (e->type() == QEvent::FocusOut && byUser() && status)
        commitGuarded(QStringLiteral("txtNota_LostFocus"), [&] { AggiStat(kind); });
    if (e->type() == QEvent::KeyPress && status) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter commits the status; one that could not be stored (its box answered) stays
            // in its editor, which keeps the focus, to be committed at the next key or click.
            commitGuarded(QStringLiteral("txtNota_KeyDown"), [&] { AggiStat(kind); });
            if (ed->isVisible()) return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---- tables ------------------------------------------------------------------------------

void frmNota::cmdMPro_Click() {
    for (QPushButton* b : {cmdGPro, cmdEPro, cmdCPro}) b->setEnabled(false);
    const int r = currentRow();
    WritNota();
    KeepShowing reading;
    WindowArgs args;
    args.x_Form = QStringLiteral("0");
    args.quadro = r;
    if (!WindowFactories::has(WindowKey::frmQuad)) {
        NotAvailable(QStringLiteral("Gestione Quadri - Nota Integrativa"),
                     QStringLiteral("Gestione Quadri."));
    } else {
        // Modal over the main window, centred on it.
        if (frmMain* m = MainForm())
            m->openModal(WindowKey::frmQuad, args, QStringLiteral("Gestione Quadri - Nota Integrativa"));
        // What the editor saved decides the table status (the editor's own mark stays when
        // the section's rows cannot be counted again).
        reading.step([r] { TakeEditorStatus(r); });
    }
    clsGrid->setRow(r);
    clsGrid->setCol(ColPros);
    reading.step([this, r] { DispNota(r); });
    reading.end();
}

void frmNota::cmdGPro_Click() {
    const int r = currentRow();
    ProsRunHooks hooks = ProsProgressHooks(this);
    if (showDocument) hooks.show = showDocument;
    const ProsRunResult res = GeneraProspetti(r, hooks);
    if (res.statusWord) {
        clsGrid->setTextMatrix(r, ColPros, QStringLiteral("WORD"));
        setModified();
    }
    DispNota(r);
}

void frmNota::cmdEPro_Click() {
    for (QPushButton* b : {cmdGPro, cmdEPro, cmdCPro}) b->setEnabled(false);
    const int r = currentRow();
    if (!TablesDocumentExists(r)) {
        // Something that is no file (a pipe, a link to nothing) in the document's place: said,
        // never opened.
        if (const QString refused = TablesDocumentRefusal(r); !refused.isEmpty())
            MsgBox(refused, MsgButtons::OKOnly, MsgIcon::Exclamation,
                   msgTitle(QStringLiteral("Apertura Prospetti.")));
        DispNota(r);
        AbilBott();
        return;
    }
    DispNota(r);
    controls::DoEvents();
    ProsRunHooks hooks = ProsProgressHooks(this);
    if (showDocument) hooks.show = showDocument;
    ApriPros(r, hooks);
}

void frmNota::cmdCPro_Click() {
    for (QPushButton* b : {cmdGPro, cmdEPro, cmdCPro}) b->setEnabled(false);
    const int r = currentRow();
    if (CancPros(r) == CancOutcome::Done) setModified();
    DispNota(r);
}

// ---- comment -----------------------------------------------------------------------------

void frmNota::cmdGCom_Click() {
    for (QPushButton* b : {cmdGCom, cmdECom, cmdCCom}) b->setEnabled(false);
    const int r = currentRow();
    const QString path = CommentDocumentPath(r);
    if (QFileInfo::exists(path)) {
        const MsgAnswer a = MsgBox(QStringLiteral("Il Documento relativo al commento\n(") + QDir::toNativeSeparators(path) +
                                       QStringLiteral(")\nè già esistente.\n\nSovrascrivo il file già esistente?"),
                                   MsgButtons::YesNoCancel, MsgIcon::Question, msgTitle(QStringLiteral("Generazione Commento.")));
        if (a != AnsYes) {
            g_QuadNota[r].StaComm = QStringLiteral("WORD");
            clsGrid->setTextMatrix(r, ColComm, QStringLiteral("WORD"));
            setModified();
            AbilBott();
            return;
        }
    }
    frmCopy dlg(r, this);
    dlg.exec();
    DispNota(r);
    controls::DoEvents();
    if (dlg.Ok) {
        g_QuadNota[r].StaComm = QStringLiteral("WORD");
        setModified();
        DispNota(r);
        OpenComm(r);
    }
}

void frmNota::cmdECom_Click() {
    for (QPushButton* b : {cmdGCom, cmdECom, cmdCCom}) b->setEnabled(false);
    const int r = currentRow();
    if (!QFileInfo::exists(CommentDocumentPath(r))) {
        AbilBott();
        return;
    }
    DispNota(r);
    controls::DoEvents();
    OpenComm(r);
}

void frmNota::OpenComm(int section) {
    ApriDocumento(CommentDocumentPath(section), false, msgTitle(QStringLiteral("Apertura Commento.")), showDocument);
}

void frmNota::cmdCCom_Click() {
    for (QPushButton* b : {cmdGCom, cmdECom, cmdCCom}) b->setEnabled(false);
    const int r = currentRow();
    if (CancComm(r).modified) setModified();
    DispNota(r);
}

void frmNota::GestComm() {
    for (QPushButton* b : {cmdGPro, cmdEPro, cmdCPro}) b->setEnabled(false);
    auto* w = new frmComm(currentRow());
    if (frmMain* m = MainForm()) {
        if (QMdiArea* mdi = m->findChild<QMdiArea*>()) {
            QMdiSubWindow* sub = mdi->addSubWindow(w);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
            return;
        }
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

// ---- confirmation and closing ------------------------------------------------------------

void frmNota::cmdConf_Click() {
    WritNota();
    InitOper(QString(), Oper, cmdConf, cmdAnnu);
    AbilBott();
}

void frmNota::cmdAnnu_Click() {
    OpenNota();
    DispNota(0);
    InitOper(QString(), Oper, cmdConf, cmdAnnu);
}

int frmNota::ConfNota() {
    if (Oper.isEmpty()) return AnsYes;
    const MsgAnswer a = MsgBox(QStringLiteral("Confermi le Modifiche?"), MsgButtons::YesNoCancel, MsgIcon::Question,
                               msgTitle(QStringLiteral("Nota integrativa.")));
    if (a == AnsYes) {
        WritNota();
        InitOper(QString(), Oper, cmdConf, cmdAnnu);
    }
    return a;
}

void frmNota::closeEvent(QCloseEvent* e) {
    int answer = AnsYes;
    m_givenUp.reset(); // closing is an action of its own: an open status is tried again
    const bool done = commitGuarded(QStringLiteral("Form_QueryUnload"), [&] {
        if (m_loaded) {
            commitOpenEditor();
            answer = ConfNota();
        }
    });
    // A save that failed (its box answered) keeps the window, with the changes it holds.
    if (answer == AnsCancel || !done) {
        e->ignore();
        return;
    }
    guarded(kModule, QStringLiteral("Form_Unload"), [this] { Form_Unload(); });
    e->accept();
}

} // namespace fer
