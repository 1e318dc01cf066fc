/*
 * Builds the window that collects the options of the balance document, runs its creation and
 * offers the result for reading. The check boxes write their flags at a click, while the date and
 * the texts are read only when CreaDocs starts. The creation runs inside that call and processes
 * events through a hook, so the enabled state of the buttons is what keeps a second run or a close
 * out meanwhile. After a balance is made, LibreOffice counts the pages of its register copies, and
 * the same cancel button then stops that count.
 */
#include "documents/frmBilD.h"

#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "documents/spBoll.h"
#include "documents/spBollDoc.h"
#include "platform/controls/edtCampo.h"
#include "platform/doc/Render.h"
#include "shell/frmMain.h"
#include "shell/frmProg.h"
#include "shell/lbShellEx.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace fer {

namespace {

const QString kModule = QStringLiteral("frmBild");

QAction* menuItem() { return MainForm() ? MainForm()->item(QStringLiteral("mnuBilaCrea")) : nullptr; }

QString caption() { return msgTitle(QStringLiteral("Crea Documento Bilancio CEE.")); }

} // namespace

frmBilD::frmBilD(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmBilD"));
    setWindowTitle(caption());
    // An accepted close deletes the window, so a pointer to it must not be used afterwards; a
    // close that closeEvent ignores leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* top = new QVBoxLayout(this);
    // CreaDocs reads the fields by this index: 0 is the date, 1 the valuation criterion, 2 to 5
    // the heading descriptions.
    auto field = [this](int i, QWidget* parent) {
        auto* e = new controls::edtCampo(parent);
        e->setObjectName(QStringLiteral("txtFlds_%1").arg(i));
        m_txtFlds[i] = e;
        return e;
    };
    auto* row = new QHBoxLayout;
    auto* g0 = new QGroupBox(QStringLiteral("Data Bilancio:"), this);
    g0->setObjectName(QStringLiteral("fmeGrup_0"));
    (new QVBoxLayout(g0))->addWidget(field(0, g0));
    m_txtFlds[0]->setInputMask_(QStringLiteral("D"));
    m_txtFlds[0]->setinformat(QStringLiteral("dd/mm/yyyy"));
    m_txtFlds[0]->setoutformat(QStringLiteral("dd/mm/yyyy"));
    m_txtFlds[0]->setMaxLength_(10);
    m_txtFlds[0]->setdatatype(controls::edtCampo::TypeDate);
    row->addWidget(g0);
    m_chkBila = new QCheckBox(QStringLiteral("Bilancio"), this);
    m_chkNota = new QCheckBox(QStringLiteral("Nota Integrativa"), this);
    m_chkOrdi = new QCheckBox(QStringLiteral("Conti d'Ordine"), this);
    m_chkMovi = new QCheckBox(QStringLiteral("Solo Movimentati"), this);
    const std::pair<QCheckBox*, const char*> boxes[] = {
        {m_chkBila, "chkBila"}, {m_chkNota, "chkNota"}, {m_chkOrdi, "chkOrdi"}, {m_chkMovi, "chkMovi"}};
    for (const auto& [b, n] : boxes) {
        b->setObjectName(QString::fromLatin1(n));
        row->addWidget(b);
    }
    top->addLayout(row);
    auto* g5 = new QGroupBox(QStringLiteral("Criterio adottato per la valutazione delle rimanenze:"), this);
    g5->setObjectName(QStringLiteral("fmeGrup_5"));
    (new QVBoxLayout(g5))->addWidget(field(1, g5));
    top->addWidget(g5);
    auto* g6 = new QGroupBox(QStringLiteral("Descrizioni parametriche in testata:"), this);
    g6->setObjectName(QStringLiteral("fmeGrup_6"));
    auto* grid = new QGridLayout(g6);
    // Two fields to a row: 2 and 3 go to row 0, 4 and 5 to row 1, so each dPar stands left of its
    // vPar.
    for (int i = 2; i <= 5; ++i) grid->addWidget(field(i, g6), (i - 2) / 2, (i - 2) % 2);
    top->addWidget(g6);
    auto* g7 = new QGroupBox(QStringLiteral("Annotazioni finali:"), this);
    g7->setObjectName(QStringLiteral("fmeGrup_7"));
    m_note = new QPlainTextEdit(g7);
    // Named as the seventh of the series but kept in m_note: m_txtFlds ends at index 5.
    m_note->setObjectName(QStringLiteral("txtFlds_6"));
    (new QVBoxLayout(g7))->addWidget(m_note);
    top->addWidget(g7);
    auto* bar = new QHBoxLayout;
    m_crea = new QPushButton(QStringLiteral("&Crea"), this);
    m_annu = new QPushButton(QStringLiteral("Ann&ulla"), this);
    m_esci = new QPushButton(QStringLiteral("&Esci"), this);
    m_help = new QLabel(this);
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setStyleSheet(QStringLiteral("background-color: #FFFFE1"));
    const std::pair<QPushButton*, const char*> buttons[] = {{m_crea, "cmdCrea"}, {m_annu, "cmdAnnu"}, {m_esci, "cmdEsci"}};
    for (const auto& [b, n] : buttons) b->setObjectName(QString::fromLatin1(n));
    m_crea->setToolTip(QStringLiteral("Modifica il Prospetto"));
    m_annu->setToolTip(QStringLiteral("Modifica il Prospetto"));
    m_crea->setDefault(true);
    m_annu->setEnabled(false);
    bar->addWidget(m_crea);
    bar->addWidget(m_annu);
    bar->addWidget(m_help, 1);
    bar->addWidget(m_esci);
    top->addLayout(bar);

    // Unlike toggled, clicked is not emitted by setChecked, so the calls in DispOpzi and
    // chkBila_Click do not come back to these handlers.
    connect(m_chkBila, &QCheckBox::clicked, this, [this] { chkBila_Click(); });
    connect(m_chkNota, &QCheckBox::clicked, this, [this] { fNota = m_chkNota->isChecked(); });
    connect(m_chkOrdi, &QCheckBox::clicked, this, [this] { fOrdi = m_chkOrdi->isChecked(); });
    connect(m_chkMovi, &QCheckBox::clicked, this, [this] { fMovi = m_chkMovi->isChecked(); });
    connect(m_crea, &QPushButton::clicked, this, [this] { CreaDocs(); });
    connect(m_annu, &QPushButton::clicked, this, [this] {
        if (m_count && m_count->running()) {
            // The document is made: only its page count stops.
            m_count->cancel();
            countOver();
            return;
        }
        // Only a flag: the run reads it through h.cancelled and can stop only when it next asks.
        fAnnu = true;
        m_annu->setEnabled(false);
        MsgBox(QStringLiteral("Generazione Documento Annullata"), MsgButtons::OKOnly, MsgIcon::Information, windowTitle());
    });
    connect(m_esci, &QPushButton::clicked, this, [this] {
        // Inside the main window it is the frame that has to close; it passes the close on to this
        // widget, whose closeEvent can still refuse it.
        if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow")) sub->close();
        else close();
    });
}

frmBilD::~frmBilD() {
    // For a window destroyed without a close event; m_unloaded keeps CloseForm from running twice.
    if (m_loaded && !m_unloaded) {
        m_unloaded = true;
        CloseForm(this, x_Form, menuItem());
    }
}

void frmBilD::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A window can be shown more than once. Form_Load sets m_loaded first, so a load that failed
    // is not tried again.
    if (!m_loaded) guarded(kModule, QStringLiteral("Form_Load"), [this] { Form_Load(); });
}

void frmBilD::closeEvent(QCloseEvent* e) {
    // Not while a run writes the document ("&Esci" is disabled then): "Ann&ulla" stops it.
    if (!m_esci->isEnabled()) {
        e->ignore();
        return;
    }
    // The count's callback uses this window, so the count ends before the window goes.
    m_count.reset();
    if (m_loaded && !m_unloaded) {
        m_unloaded = true;
        CloseForm(this, x_Form, menuItem());
    }
    e->accept();
}

void frmBilD::Form_Load() {
    m_loaded = true;
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form, menuItem());
    // With g_Annc "2024" the two dates are 31/12/2024 and 31/12/2023.
    dBila = QDate(g_Annc.toInt(), 12, 31);
    dPrec = QDate(g_Annc.toInt() - 1, 12, 31);
    DispOpzi();
}

// Also runs as the count's own callback, so it leaves m_count standing: a finished count and its
// copies stay until the next run or the window's end.
void frmBilD::countOver() {
    m_help->clear();
    m_annu->setEnabled(false);
}

void frmBilD::DispOpzi() {
    m_chkBila->setChecked(fBila);
    m_chkNota->setChecked(fNota);
    m_chkOrdi->setChecked(fOrdi);
    m_chkMovi->setChecked(fMovi);
    // In Qt's formats MM is the month; mm would mean minutes.
    m_txtFlds[0]->setText(dBila.toString(QStringLiteral("dd/MM/yyyy")));
}

// Without the balance, fOrdi and fMovi are cleared along with their boxes; ticking it again
// enables the boxes but does not bring the old choices back.
void frmBilD::chkBila_Click() {
    fBila = m_chkBila->isChecked();
    if (!fBila) {
        fOrdi = fMovi = false;
        m_chkOrdi->setChecked(false);
        m_chkMovi->setChecked(false);
    }
    m_chkOrdi->setEnabled(fBila);
    m_chkMovi->setEnabled(fBila);
}

void frmBilD::CreaDocs() {
    BilDOptions o;
    o.fBila = fBila;
    o.fNota = fNota;
    o.fOrdi = fOrdi;
    o.fMovi = fMovi;
    const std::optional<DateValue> typed = CDatText(m_txtFlds[0]->text());
    // A text that cannot be read as a date goes to CheckBilD as a null date.
    dBila = typed ? typed->date() : QDate();
    o.dBila = dBila;
    o.criterio = m_txtFlds[1]->text();
    o.dPar1 = m_txtFlds[2]->text();
    o.vPar1 = m_txtFlds[3]->text();
    o.dPar2 = m_txtFlds[4]->text();
    o.vPar2 = m_txtFlds[5]->text();
    o.annotazioni = m_note->toPlainText();
    const QString refused = CheckBilD(o);
    // Refused before the last document's count is touched, so a count under way goes on.
    if (!refused.isEmpty()) {
        MsgBox(refused, MsgButtons::OKOnly, MsgIcon::Information, windowTitle());
        m_txtFlds[0]->setFocus();
        return;
    }
    // The document is written anew: a count of the last one is of no use.
    m_count.reset();
    m_copie.reset();
    countOver();
    // h.yield lets clicks in during the run: without this a second "&Crea" would start inside the
    // first, and closeEvent, which looks at "&Esci", would let the window go while the run still
    // uses it.
    m_crea->setEnabled(false);
    m_esci->setEnabled(false);
    m_annu->setEnabled(true);
    // Cleared before events are processed, so the cancel of an earlier run does not stop this one
    // and a click made from here on is kept.
    fAnnu = false;
    QCoreApplication::processEvents();
    if (!m_prog) m_prog = new frmProg(this);
    BilDHooks h;
    h.phase = [this](const QString& label) {
        m_prog->lblProg()->setText(label);
        m_prog->prbProg()->setRange(0, 100);
        m_prog->show();
        m_prog->raise();
    };
    h.progress = [this](int v) { m_prog->prbProg()->setValue(std::clamp(v, 0, 100)); };
    h.yield = [] { QCoreApplication::processEvents(); };
    h.cancelled = [this] { return fAnnu; };
    // The hooks below fill locals of this call by reference, so they must not be called after it
    // returns.
    os::DiskFault notSure;
    h.notSure = [&notSure](const os::DiskFault& why) { notSure = why; };
    QString openWords; // what was replaced while open in LibreOffice
    h.replacedOpen = [&openWords](const QString& words) { openWords = words; };
    QString leftOut; // the tables the notes leave out
    h.leftOut = [&leftOut](const QString& words) { leftOut = words; };
    // Starts as Stopped, so a run that fails before giving its end is not taken as done.
    BilDEnd end = BilDEnd::Stopped;
    const bool ok =
        guarded(kModule, QStringLiteral("CreaDocs"), [&] { end = fer::CreaDocs(o, h, body, sFBil); });
    // Put back before the outcome is looked at, since a failed or stopped run returns just below.
    m_prog->hide();
    m_crea->setEnabled(true);
    m_esci->setEnabled(true);
    m_annu->setEnabled(false);
    if (!ok || end != BilDEnd::Done) return;
    if (o.fBila) {
        // The register print takes the pages of its copies of this very document, as the
        // register stands now. LibreOffice counts them beside the user's work and keeps them
        // for the copy: "Ann&ulla" stops it, as closing the window does, and the register
        // print then counts when it opens (so it does when the register cannot be read or the
        // copies cannot be made here).
        try {
            const PagbolStart at = cerca_Pagbol(*g_cnDitt, g_Annc.trimmed().toInt());
            m_copie = std::make_unique<BollCopie>(g_PthEser, at.nIniz, at.sInte, g_Annc, g_CFis);
            m_count = std::make_unique<doc::PageCounting>(m_copie->counted(), [this](bool) { countOver(); });
        } catch (const AppError&) {
            // The copies are an extra: the document is made, and the question below is asked all
            // the same.
            m_copie.reset();
        }
        // The count can be over already, and then there is nothing to show or to stop.
        if (m_count && m_count->running()) {
            m_help->setText(QStringLiteral("Conteggio delle pagine del Bilancio con LibreOffice ..."));
            m_annu->setEnabled(true);
        }
    }
    const QString path = BilDOutput(o);
    if (MsgBox(MsgDocumentoSalvato(path, notSure, openWords, leftOut), MsgButtons::YesNo, MsgIcon::Question,
               msgTitle(QStringLiteral("Creazione Documenti."))) != AnsYes)
        return;
    if (showDocument) showDocument(path);
    else ApriDocumento(path, true, msgTitle(QStringLiteral("Creazione Documenti.")));
}

} // namespace fer
