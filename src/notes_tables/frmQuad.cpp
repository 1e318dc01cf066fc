#include "notes_tables/frmQuad.h"

#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/grdComm.h"
#include "common/prompt/Prompt.h"
#include "navbar/ctlVarco.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/OptionFrame.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "types/Product.h"
#include "types/Texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>

namespace fer {

using controls::pxToTwips;
using controls::twipsToPx;

namespace {
const QString kModule = QStringLiteral("frmQuad");
constexpr qint32 kWhite = 0xFFFFFF;

// A save refused by the totals check or the lock: the reason, and that nothing was stored.
QString rifiuto(const QString& motivo) {
    return motivo + QStringLiteral("\r\n\r\nIl prospetto non è stato registrato.");
}
} // namespace

frmQuad::frmQuad(QWidget* parent) : QDialog(parent) {
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("Gestione Quadri - Nota Integrativa"));
    setModal(true);
    resize(twipsToPx(9465), twipsToPx(6225));
    QFont bold = font();
    bold.setBold(true);

    auto* picPros = new QWidget(this);
    picPros->setObjectName(QStringLiteral("picPros"));
    lblPros = new QLabel(QStringLiteral("Prospetto"), picPros);
    lblPros->setObjectName(QStringLiteral("lblPros"));
    lblPros->setFont(bold);
    lblPros->setFrameShape(QFrame::Box);
    lblSubPros = new QLabel(QStringLiteral("des sub prospetto"), picPros);
    lblSubPros->setObjectName(QStringLiteral("lblSubPros"));
    lblSubPros->setFont(bold);
    barPros = new trellar::ctlVarco(picPros);
    barPros->setObjectName(QStringLiteral("barPros"));
    barPros->setFixedSize(twipsToPx(1245), twipsToPx(300));
    auto* head = new QVBoxLayout(picPros);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(lblPros, 1);
    row1->addWidget(barPros);
    head->addLayout(row1);
    head->addWidget(lblSubPros);

    GRDNota = new controls::FlexGrid(this);
    GRDNota->setObjectName(QStringLiteral("GRDNota"));

    for (int i = 0; i < 4; ++i) {
        txtNota[i] = new controls::edtCampo(this);
        txtNota[i]->setObjectName(QStringLiteral("txtNota(%1)").arg(i));
        txtNota[i]->hide();
    }
    txtNota[0]->setInputMask_(QStringLiteral("N"));
    txtNota[0]->setinformat(QStringLiteral("###########0"));
    txtNota[0]->setoutformat(QStringLiteral("###,###,###,###,##0"));
    txtNota[0]->setMaxLength_(15);
    txtNota[0]->setdatatype(controls::edtCampo::TypeAmount);
    txtNota[1]->setInputMask_(QStringLiteral("A"));
    txtNota[1]->setMaxLength_(80);
    txtNota[2]->setInputMask_(QStringLiteral("D"));
    txtNota[2]->setinformat(QStringLiteral("ddmmyyyy"));
    txtNota[2]->setoutformat(QStringLiteral("dd/mm/yyyy"));
    txtNota[2]->setMaxLength_(10);
    txtNota[2]->setdatatype(controls::edtCampo::TypeDate);
    txtNota[3]->setInputMask_(QStringLiteral("A"));
    txtNota[3]->setoutformat(QStringLiteral("A"));
    txtNota[3]->setMaxLength_(10);
    txtNota[3]->setdatatype(controls::edtCampo::TypeDate);
    fmeNota = new controls::OptionFrame(this);
    fmeNota->setObjectName(QStringLiteral("fmeNota"));
    optNota << fmeNota->addOption(QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("optNota(0)"))
            << fmeNota->addOption(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("optNota(1)"));
    fmeNota->adjustSize();
    fmeNota->hide();

    auto* picCntr = new QWidget(this);
    picCntr->setObjectName(QStringLiteral("picCntr"));
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), picCntr);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus); // the grid keeps the focus (and its open editor)
        // As designed, or wider where the caption needs its margins ("&Rielabora").
        b->setFixedSize(std::max(twipsToPx(855), b->sizeHint().width()), twipsToPx(375));
        return b;
    };
    cmdAzz = button("cmdAzz", "&Azzera");
    cmdEla = button("cmdEla", "&Rielabora");
    cmdSave = button("cmdSave", "&Salva");
    cmdPrec = button("cmdPrec", "&Preced.");
    cmdPrec->hide();
    cmdEsci = button("cmdEsci", "&Esci");
    for (QPushButton* b : {cmdAzz, cmdEla, cmdSave}) b->setEnabled(false);
    lblHelp = new QLabel(picCntr);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setFrameShape(QFrame::Box);
    auto* cntr = new QVBoxLayout(picCntr);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAzz, cmdEla, cmdSave, cmdPrec}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(cmdEsci);
    cntr->addLayout(buttons);
    cntr->addWidget(lblHelp);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picPros);
    layout->addWidget(GRDNota, 1);
    layout->addWidget(picCntr);
    GRDNota->installEventFilter(this);

    connect(barPros, &trellar::ctlVarco::Click, this, [this](int index) {
        if (!guarded(kModule, QStringLiteral("barPros_Click"), [&] { barPros_Click(index); }))
            f_abilita_comandi(); // a failed move arms the bar again
    });
    connect(cmdSave, &QPushButton::clicked, this, [this] {
        guarded(
            kModule, QStringLiteral("cmdSave_Click"), [this] { cmdSave_Click(); },
            QStringLiteral("Il prospetto non è stato registrato."));
    });
    connect(cmdEla, &QPushButton::clicked, this,
            [this] { guarded(kModule, QStringLiteral("cmdEla_Click"), [this] { cmdEla_Click(); }); });
    connect(cmdAzz, &QPushButton::clicked, this,
            [this] { guarded(kModule, QStringLiteral("cmdAzz_Click"), [this] { cmdAzz_Click(); }); });
    connect(cmdEsci, &QPushButton::clicked, this, [this] { close(); });
}

frmQuad::~frmQuad() = default;

int frmQuad::exec() {
    if (!Form_Load()) {
        // The section's first computation was cancelled (the due date or contract not
        // given): the opening is cancelled with it, and nothing was written.
        m_closing = true;
        CloseForm(this, x_Form);
        setResult(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}

bool frmQuad::Form_Load() {
    editor = std::make_unique<QuadEditor>(quadro);
    setWindowTitle(editor->caption());
    x_Form = QStringLiteral("0");
    // As large as the main window's client area; placed by its owner (centred on it).
    if (MainWindowLink* m = mainWindowLink()) {
        const QSize s = m->clientAreaSize();
        if (s.isValid() && !s.isEmpty()) resize(s);
    }
    if (quadro <= 0) return true;
    lblSubPros->clear();
    bool aperto = false;
    // A section that cannot be read (a wait given up or past its limit, a lost link; after
    // its first computation was stored, too) is not shown empty: the opening ends, and the
    // routine's box says why and what the archive holds.
    guarded(kModule, QStringLiteral("f_open_quadro"), [&] {
        aperto = editor->apri();
        if (aperto) apri();
    });
    if (!aperto) return false;
    f_abilita_comandi();
    return true;
}

QWidget* frmQuad::editorDi(int row, int col) const {
    const CellaQuad* c = piano.cella(row, col);
    if (!c || !c->edit || !editor) return nullptr;
    if (editor->decimaliCella(c->trig, c->tcol)) return txtNota[1];
    if (c->tipo == u"i" || c->tipo == u"q") return txtNota[0];
    if (c->tipo == u"s") return txtNota[1];
    if (c->tipo == u"d") return txtNota[2];
    if (c->tipo == u"p") return fmeNota;
    return nullptr;
}

void frmQuad::mostra() {
    // Drawing a table moves the grid's current cell: no commit, no change mark.
    const QScopedValueRollback drawing(m_drawing, true);
    piano = editor->piano();
    // The table shown after a computation that was stored and not read again says so.
    if (editor->daRileggere())
        piano.lblHelp = QStringLiteral("Il quadro è stato rielaborato e registrato, ma non è stato riletto: "
                                       "viene riletto al prossimo comando.");
    lblPros->setText(shownText(piano.lblPros));
    lblSubPros->setText(shownText(piano.lblSubPros));
    lblHelp->setText(piano.lblHelp);
    if (clsGrid) {
        clsGrid->disconnect(this);
        clsGrid->deleteLater();
    }
    clsGrid = new grdComm(this);
    clsGrid->InitGrid(GRDNota, 0, windowTitle(), piano.formato, 1, 0, 0, quadro == 19 ? 150 : 0);
    clsGrid->setCanAppendRow(false);
    larghezze();
    clsGrid->setRows(clsGrid->FixedRows() + std::max(1, int(piano.righe.size())));
    clsGrid->InitBkmk();
    clsGrid->setMaxRows(piano.maxRows);
    scriviCelle();
    for (QWidget* ed : {static_cast<QWidget*>(txtNota[0]), static_cast<QWidget*>(txtNota[1]),
                        static_cast<QWidget*>(txtNota[2]), static_cast<QWidget*>(fmeNota)})
        clsGrid->AttachEditor(ed);

    connect(clsGrid, &grdComm::KeyPress, this, [this](int& key) {
        guarded(kModule, QStringLiteral("clsGrid_KeyPress"), [&] { f_modifica_cella(key); });
    });
    connect(clsGrid, &grdComm::DblClick, this,
            [this] { guarded(kModule, QStringLiteral("clsGrid_DblClick"), [this] { f_modifica_cella(32); }); });
    for (auto sig : {&grdComm::GotFocus, &grdComm::Scroll})
        connect(clsGrid, sig, this,
                [this] { guarded(kModule, QStringLiteral("f_aggiorna_cella"), [this] { f_aggiorna_cella(); }); });
    connect(clsGrid, &grdComm::LeaveCell, this, [this] {
        if (m_drawing) return;
        guarded(kModule, QStringLiteral("clsGrid_LeaveCell"), [this] {
            f_aggiorna_cella();
            if (clsGrid->Row() >= clsGrid->FixedRows()) clsGrid->setTextMatrix(clsGrid->Row(), 0, QString());
        });
    });
    connect(clsGrid, &grdComm::EnterCell, this, [this] { enterCell(); });
    connect(clsGrid, &grdComm::BeforeInsertRow, this,
            [this] { guarded(kModule, QStringLiteral("clsGrid_BeforeInsertRow"), [this] { beforeInsert(); }); });
    connect(clsGrid, &grdComm::AfterInsertRow, this,
            [this] { guarded(kModule, QStringLiteral("clsGrid_AfterInsertRow"), [this] { dopoRiga(true); }); });
    connect(clsGrid, &grdComm::BeforeDeleteRow, this,
            [this] { guarded(kModule, QStringLiteral("clsGrid_BeforeDeleteRow"), [this] { beforeDelete(); }); });
    connect(clsGrid, &grdComm::AfterDeleteRow, this,
            [this] { guarded(kModule, QStringLiteral("clsGrid_AfterDeleteRow"), [this] { dopoRiga(false); }); });
    connect(clsGrid, &grdComm::BeforeAppendRow, this, [this] { clsGrid->setCanAppendRow(false); });
}

// A table opened: the keys typed next go to its first cell that takes a value.
void frmQuad::apri() {
    mostra();
    const QScopedValueRollback drawing(m_drawing, true); // no commit: nothing was typed yet
    clsGrid->PrimCell();
}

// Column widths from the plan and the grid's present width: amounts as wide as
// " 000,000,000.00 ", column 1 takes what the others leave. Drawn again whenever the grid
// is resized (the window takes its size only when it is shown).
void frmQuad::larghezze() {
    if (!clsGrid) return;
    const QFontMetrics fm(font());
    const int A = pxToTwips(fm.horizontalAdvance(QStringLiteral(" 000,000,000.00 ")));
    const int W = pxToTwips(GRDNota->width());
    int used = 0;
    for (int c = 1; c < piano.colonne && c - 1 < piano.larghezze.size(); ++c) {
        const QString& m = piano.larghezze[c - 1];
        int w = 0;
        if (m == u"=")
            w = (W - 375) / std::max(1, int(piano.larghezze.size()));
        else if (m == u"A")
            w = A;
        else if (m == u"2A")
            w = 2 * A;
        else if (!m.isEmpty())
            w = pxToTwips(fm.horizontalAdvance(m));
        // A column after the first shows its texts whole (a leased asset's name, a heading
        // such as "Anno precedente"): the description takes what is left.
        if (w > 0 && c > 1)
            for (const QVector<CellaQuad>& riga : std::as_const(piano.righe))
                if (c < riga.size()) w = std::max(w, int(pxToTwips(GRDNota->TextWidthPx(riga[c].testo))));
        if (w > 0) {
            clsGrid->setColWidth(c, w);
            used += w;
        }
    }
    if (!piano.larghezze.isEmpty() && piano.larghezze[0].isEmpty())
        clsGrid->setColWidth(1, std::max(1200, W - used - int(clsGrid->ColWidth(0)) - 375));
}

void frmQuad::scriviCelle() {
    larghezze(); // the texts written may need wider columns
    grdComm::DrawGuard guard(clsGrid);
    const int row0 = clsGrid->Row(), col0 = clsGrid->Col();
    const int lines = std::min<int>(int(piano.righe.size()), clsGrid->Rows() - clsGrid->FixedRows());
    for (int r = 1; r <= lines; ++r)
        for (int c = 1; c < piano.colonne; ++c) {
            const CellaQuad& x = piano.righe[r - 1][c];
            clsGrid->CellFrmt(r, c, x.testo, QString(), qint16(x.destra ? 6 : 0), false, false, false, false, 0,
                              x.grigio ? controls::vbButtonFace : kWhite, QString(), 0, 0);
            clsGrid->setni_rig(r, c, x.trig);
            clsGrid->setni_col(r, c, x.tcol);
            clsGrid->setni_edt(r, c, x.edit);
            clsGrid->setni_tip(r, c, x.tipo);
        }
    if (row0 >= clsGrid->FixedRows() && row0 < clsGrid->Rows()) clsGrid->setRow(row0);
    if (col0 >= clsGrid->FixedCols() && col0 < clsGrid->Cols()) clsGrid->setCol(col0);
}

void frmQuad::f_abilita_comandi() {
    if (!editor) return;
    const int n = int(editor->lista().size());
    if (n == 1) {
        barPros->hide();
    } else {
        barPros->show();
        const int pos = editor->posizione();
        for (int i : {0, 1}) {
            if (n == 0 || pos <= 1)
                barPros->disable(i);
            else
                barPros->enable(i);
        }
        for (int i : {2, 3}) {
            if (n == 0 || pos >= n)
                barPros->disable(i);
            else
                barPros->enable(i);
        }
    }
    const bool libero = quadro > 0 && !editor->bloccato();
    cmdSave->setEnabled(libero);
    cmdAzz->setEnabled(libero);
    cmdEla->setEnabled(libero && editor->rielaboraAbilitato());
}

void frmQuad::f_aggiorna_cella() {
    if (!clsGrid || !editor || m_committing || m_drawing) return;
    m_committing = true;
    const int row = clsGrid->Row(), col = clsGrid->Col();
    QWidget* ed = editorDi(row, col);
    if (ed && ed->isVisible()) clsGrid->AggiGrid(ed);
    const CellaQuad* c = piano.cella(row, col);
    if (!c || !c->edit) {
        m_committing = false;
        return;
    }
    bool svuota = false;
    const QString msg = editor->commit(row, col, clsGrid->TextMatrix(row, col), svuota);
    if (!msg.isEmpty()) {
        if (svuota) clsGrid->setTextMatrix(row, col, QString());
        m_committing = false;
        MsgBox(msg, MsgButtons::OKOnly, MsgIcon::Information, msgTitle(QStringLiteral("Modifica prospetto.")));
        return;
    }
    piano = editor->piano();
    scriviCelle();
    m_committing = false;
}

bool frmQuad::rileggiPrima() {
    if (!editor || !editor->daRileggere()) return false;
    editor->rileggi();
    apri();
    f_abilita_comandi();
    return true;
}

void frmQuad::f_modifica_cella(int key) {
    if (!editor || editor->bloccato() || !clsGrid) return;
    if (rileggiPrima()) return;
    QWidget* ed = editorDi(clsGrid->Row(), clsGrid->Col());
    if (!ed) return;
    int k = key;
    // Moving through the cells or opening an editor changes nothing: the pending change is
    // set by the commit of a value that differs, by the row commands and by "Azzera", so
    // that browsing a table and closing it (Esc, "Esci") asks nothing.
    clsGrid->GridEdit(ed, k, optNota);
}

void frmQuad::enterCell() {
    if (!clsGrid || !editor) return;
    const int r = clsGrid->Row();
    const int p = editor->prospetto();
    QString help;
    if (quadro == 14 && (p == 8 || p == 9) && r == 2)
        help = QStringLiteral("Indicare la tipologia conto: ") + f_tipologia_help2();
    else if (quadro == 14 && p == 9 && r == 3)
        help = QStringLiteral("Indicare la possibilità di utilizzo: ") + f_possibilita_help2();
    else if (!piano.lblHelp.isEmpty())
        help = piano.lblHelp;
    lblHelp->setText(help);
    lblHelp->repaint();
}

void frmQuad::beforeInsert() {
    m_savedRow = clsGrid->Row();
    const bool ok = !editor->bloccato() && editor->puoInserire(m_savedRow);
    clsGrid->setCanInsertRow(ok);
}

// After the grid inserted or deleted a line: the store follows, the table is drawn again
// and the line where the key was pressed is current again.
void frmQuad::dopoRiga(bool inserita) {
    if (inserita)
        editor->inserisci(m_savedRow);
    else
        editor->cancella(m_savedRow);
    mostra();
    clsGrid->setRow(std::min(m_savedRow, clsGrid->Rows() - 1));
}

void frmQuad::beforeDelete() {
    m_savedRow = clsGrid->Row();
    bool ok = !editor->bloccato() && editor->puoCancellare(m_savedRow);
    if (ok && !editor->rigaVuota(m_savedRow))
        ok = MsgBox(QStringLiteral("Confermi le cancellazione di una riga non vuota?"), MsgButtons::YesNo,
                    MsgIcon::Question, msgTitle(QStringLiteral("Cancellazione riga prospetto."))) == AnsYes;
    clsGrid->setCanDeleteRow(ok);
}

int frmQuad::f_conferma_modifiche() {
    if (!editor || editor->bloccato() || !editor->modificato()) return AnsYes;
    const MsgAnswer a = MsgBox(QStringLiteral("Confermi le Modifiche?"), MsgButtons::YesNoCancel, MsgIcon::Question,
                               msgTitle(QStringLiteral("Modifica prospetto.")));
    if (a == AnsCancel) return AnsCancel;
    if (a == AnsNo) return AnsNo;
    QString msg;
    QuadEditor::Esito esito = QuadEditor::Esito::Vuoto;
    bool fallito = true;
    guarded(kModule, QStringLiteral("f_registra_prospetto"), [&] {
        esito = editor->registra(msg);
        fallito = false;
    });
    if (fallito) {
        f_abilita_comandi();
        return AnsCancel;
    }
    if (esito == QuadEditor::Esito::Modificato || esito == QuadEditor::Esito::Occupato) {
        // Nothing was stored: the table stays on screen, as stored now or with its changes.
        f_rifiuto_registrazione(esito, msg);
        return AnsCancel;
    }
    if (esito == QuadEditor::Esito::Controllo || esito == QuadEditor::Esito::Bloccato) {
        // Nothing was stored: the user may leave the table without its changes, or stay.
        const QString motivo = esito == QuadEditor::Esito::Controllo ? rifiuto(msg) : msg;
        if (MsgBox(motivo + QStringLiteral("\r\nAbbandonare le modifiche senza registrarle?"), MsgButtons::YesNo,
                   MsgIcon::Exclamation, msgTitle(QStringLiteral("Registrazione prospetto.")),
                   MsgDefault::Second) == AnsYes)
            return AnsNo;
        editor->segnaModifica();
        f_abilita_comandi();
        return AnsCancel;
    }
    return AnsYes;
}

void frmQuad::f_rifiuto_registrazione(QuadEditor::Esito esito, const QString& msg) {
    lblHelp->setText(piano.lblHelp);
    MsgBox(msg, MsgButtons::OKOnly, MsgIcon::Exclamation,
           msgTitle(QStringLiteral("Registrazione prospetto.")));
    if (esito == QuadEditor::Esito::Modificato) mostra();
    f_abilita_comandi();
}

void frmQuad::barPros_Click(int index) {
    if (!editor || quadro <= 0) return;
    if (rileggiPrima()) return;
    f_aggiorna_cella();
    if (f_conferma_modifiche() == AnsCancel) {
        f_abilita_comandi();
        return;
    }
    editor->vai(index);
    apri();
    f_abilita_comandi();
}

void frmQuad::cmdSave_Click() {
    if (!editor || !editor->haTabella()) return;
    if (rileggiPrima()) return;
    f_aggiorna_cella();
    lblHelp->setText(QStringLiteral("Attendere. Registrazione in corso..."));
    lblHelp->repaint();
    QString msg;
    QuadEditor::Esito esito;
    try {
        esito = editor->registra(msg);
    } catch (...) {
        lblHelp->setText(piano.lblHelp);
        throw;
    }
    if (esito == QuadEditor::Esito::Modificato || esito == QuadEditor::Esito::Occupato) {
        f_rifiuto_registrazione(esito, msg);
        return;
    }
    if (esito == QuadEditor::Esito::Controllo || esito == QuadEditor::Esito::Bloccato) {
        lblHelp->setText(piano.lblHelp);
        MsgBox(esito == QuadEditor::Esito::Controllo ? rifiuto(msg) : msg, MsgButtons::OKOnly, MsgIcon::Exclamation,
               msgTitle(QStringLiteral("Registrazione prospetto.")));
        if (esito == QuadEditor::Esito::Controllo) editor->segnaModifica();
        return;
    }
    mostra();
}

void frmQuad::cmdEla_Click() {
    if (!editor || quadro <= 0) return;
    if (rileggiPrima()) return;
    f_aggiorna_cella();
    if (f_conferma_modifiche() == AnsCancel) return;
    // Under the hourglass of the command's routine; the due-date and contract dialogs have
    // the normal pointer while they wait.
    try {
        editor->rielabora();
    } catch (...) {
        apri();
        f_abilita_comandi();
        throw;
    }
    apri();
    f_abilita_comandi();
}

void frmQuad::cmdAzz_Click() {
    if (!clsGrid || !editor || !editor->haTabella() || editor->bloccato()) return;
    if (rileggiPrima()) return;
    editor->azzera();
    piano = editor->piano();
    scriviCelle();
}

bool frmQuad::eventFilter(QObject* o, QEvent* e) {
    if (o == GRDNota && e->type() == QEvent::Resize)
        guarded(kModule, QStringLiteral("GRDNota_Resize"), [this] { larghezze(); });
    return QDialog::eventFilter(o, e);
}

void frmQuad::done(int r) {
    // Without the company's archives (the session's end closed them) there is nothing to
    // store the open cell or the table into, and nobody to ask: the window just closes.
    if (!g_cnDitt) m_closing = true;
    if (!m_closing) {
        bool stay = false;
        guarded(kModule, QStringLiteral("Form_QueryUnload"), [&] {
            f_aggiorna_cella();
            stay = f_conferma_modifiche() == AnsCancel;
        });
        if (stay) return;
        m_closing = true;
        CloseForm(this, x_Form);
    }
    QDialog::done(r);
}

} // namespace fer
