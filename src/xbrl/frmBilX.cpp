/*
 * The window that collects the taxonomy version, the balance date and the company's answers, and
 * runs the export held in m_run. The constructor builds the controls, gives m_run its callbacks
 * for events, run state and progress, and ends with Form_Load, which sets the defaults. The
 * taxonomy and the "Conti d'Ordine" answer reach m_run as they change; the other fields are read
 * when CreaXBRL starts. Events are handled while the export runs, so cancelling or closing raises
 * m_run.fAnnu, and m_running governs the buttons and puts off the closing.
 */
#include "xbrl/frmBilX.h"

#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/OptionFrame.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "shell/CmdPanel.h"
#include "shell/frmMain.h"
#include "shell/frmProg.h"
#include "types/Product.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace fer {

using controls::moveWidget;
using controls::twipsToPx;

namespace {
const QString kModule = QStringLiteral("frmBilX");
// Null while there is no main window; looked up at each call rather than kept.
QAction* menuItem() { return MainForm() ? MainForm()->item(QStringLiteral("mnuBilaXBRLCrea")) : nullptr; }

QGroupBox* frame(QWidget* parent, const char* name, const char* caption) {
    auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

QLabel* label(QWidget* parent, const char* caption, double left, double top, double width) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    moveWidget(l, left, top, width, 315);
    return l;
}

// A borderless Si/No pair whose frame carries the answer ("true" or "false").
controls::OptionFrame* answer(QWidget* parent, const char* name, int si, int no, double left, double top) {
    auto* f = new controls::OptionFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setStyleSheet(QStringLiteral("QGroupBox { border: 0; margin: 0; padding: 0; }"));
    f->addOption(QStringLiteral("Si"), QStringLiteral("true"), QStringLiteral("optInfo(%1)").arg(si));
    f->addOption(QStringLiteral("No"), QStringLiteral("false"), QStringLiteral("optInfo(%1)").arg(no));
    // Starting on No gives the pair an answer even when the user never touches it.
    f->setValue(QStringLiteral("false"));
    moveWidget(f, left, top, 1575, 315);
    return f;
}
} // namespace

frmBilX::frmBilX(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmBilX"));
    setWindowTitle(msgTitle(QStringLiteral("Crea File XBRL Bilancio CEE.")));
    // Qt holds the resize event of a hidden widget back until it is shown, so resizeEvent does not
    // run before m_picCntr is set below.
    resize(twipsToPx(8700), twipsToPx(5865));

    QGroupBox* rel = frame(this, "fmeGrup(1)", "Versione Tassonomia:");
    moveWidget(rel, 90, 90, 2085, 615);
    // A child of the window, not of the frame drawn round it, so its position counts from the
    // window's corner; created after the frame, it lies above it. The date field below is a child
    // of its frame and counts from there.
    m_cmbFlds = new QComboBox(this);
    m_cmbFlds->setObjectName(QStringLiteral("cmbFlds(0)"));
    m_cmbFlds->addItems({QStringLiteral("2009-02-16"), QStringLiteral("2011-01-04")});
    moveWidget(m_cmbFlds, 180, 360, 1905, 315);

    QGroupBox* data = frame(this, "fmeGrup(0)", "Data Bilancio:");
    moveWidget(data, 2250, 90, 1455, 615);
    m_txtData = new controls::edtCampo(data);
    m_txtData->setObjectName(QStringLiteral("txtFlds(0)"));
    m_txtData->setInputMask_(QStringLiteral("D"));
    m_txtData->setinformat(QStringLiteral("dd/mm/yyyy"));
    m_txtData->setoutformat(QStringLiteral("dd/mm/yyyy"));
    m_txtData->setMaxLength_(10);
    m_txtData->setdatatype(controls::edtCampo::TypeDate);
    moveWidget(m_txtData, 120, 240, 1215, 315);

    m_fmeOrdi = new controls::OptionFrame(this);
    m_fmeOrdi->setObjectName(QStringLiteral("fmeGrup(4)"));
    m_fmeOrdi->setTitle(QStringLiteral("Conti d'Ordine:"));
    m_fmeOrdi->setFlat(false);
    m_fmeOrdi->addOption(QStringLiteral("Si"), QStringLiteral("S"), QStringLiteral("optOrdi(0)"));
    m_fmeOrdi->addOption(QStringLiteral("No"), QStringLiteral("N"), QStringLiteral("optOrdi(1)"));
    moveWidget(m_fmeOrdi, 3780, 90, 1575, 615);

    // The captions of this frame are wider in the desktop's fonts than the layout's twips
    // allow: the answers stand further right, beside their whole captions.
    QGroupBox* info = frame(this, "fmeInfo", "Informazioni ai sensi della L. 88/2009");
    moveWidget(info, 90, 810, 8400, 2175);
    label(info, "Società in Liquidazione:", 180, 300, 3000);
    label(info, "Società con Socio Unico:", 180, 660, 3000);
    label(info, "Società sottoposta ad altrui attività di Direzione o Coordinamento:", 180, 1020, 6200);
    label(info, "Nome della Società o Ente che esercita l'attività di Direzione o Coordinamento:", 180, 1380, 8000);
    m_fmeSLiq = answer(info, "fmeSLiq", 0, 1, 3240, 270);
    // In this pair Si takes the higher index, 3, and No takes 2, the reverse of the other two.
    m_fmeSUni = answer(info, "fmeSUni", 3, 2, 3240, 630);
    m_fmeSDir = answer(info, "fmeSDir", 4, 5, 6480, 990);
    m_txtSDir = new controls::edtCampo(info);
    m_txtSDir->setObjectName(QStringLiteral("txtSDir"));
    moveWidget(m_txtSDir, 180, 1710, 8040, 315);

    const CmdPanel cmd = makeCmdPanel(this);
    m_picCntr = cmd.picCntr;
    // The shared panel's confirm button serves as Crea here, with its own object name and text.
    m_cmdCrea = cmd.cmdConf;
    m_cmdCrea->setObjectName(QStringLiteral("cmdCrea"));
    m_cmdCrea->setText(QStringLiteral("&Crea"));
    m_cmdCrea->setEnabled(true);
    m_cmdCrea->setDefault(true);
    m_cmdAnnu = cmd.cmdAnnu;
    m_cmdEsci = cmd.cmdEsci;
    m_lblHelp = cmd.lblHelp;
    QPalette pal = m_lblHelp->palette();
    pal.setColor(QPalette::Window, controls::vbColor(0x0080FFFF));
    m_lblHelp->setPalette(pal);
    m_lblHelp->setMinimumHeight(twipsToPx(375));
    for (QPushButton* b : {m_cmdCrea, m_cmdAnnu, m_cmdEsci}) b->setFixedSize(twipsToPx(975), twipsToPx(375));

    // Connected after addItems, so filling the list does not call cmbFlds_Click.
    connect(m_cmbFlds, &QComboBox::currentIndexChanged, this,
            [this] { guarded(kModule, QStringLiteral("cmbFlds_Click"), [this] { cmbFlds_Click(); }); });
    connect(m_fmeOrdi, &controls::OptionFrame::Click, this, [this] { m_run.sOrdi = m_fmeOrdi->Value(); });
    // Not wrapped in guarded like its neighbours, because CreaXBRL guards the export call itself.
    connect(m_cmdCrea, &QPushButton::clicked, this, [this] { CreaXBRL(); });
    connect(m_cmdAnnu, &QPushButton::clicked, this,
            [this] { guarded(kModule, QStringLiteral("cmdAnnu_Click"), [this] { cmdAnnu_Click(); }); });
    connect(m_cmdEsci, &QPushButton::clicked, this, [this] { closeWindow(); });

    m_run.caption = windowTitle();
    // Lets clicks and close requests through while the export is still on the stack; CreaXBRL and
    // closeEvent can therefore be entered in the middle of a run.
    m_run.yield = [] { controls::DoEvents(); };
    m_run.running = [this](bool on) { setRunning(on); };
    m_run.progress.label = [this](const QString& t) {
        progress().lblProg()->setText(t);
        // repaint() draws at once, without waiting for the event loop, which the running export
        // holds up.
        progress().lblProg()->repaint();
    };
    m_run.progress.range = [this](int minimum, int maximum) {
        progress().prbProg()->setRange(minimum, maximum);
        progress().repaint();
    };
    m_run.progress.value = [this](int v) {
        QProgressBar* bar = progress().prbProg();
        // QProgressBar ignores a value outside its range, so a count past the end is brought back
        // to it: with 0 to 100, 103 shows as 100.
        bar->setValue(std::clamp(v, bar->minimum(), bar->maximum()));
    };
    m_run.progress.show = [this] {
        progress().raise();
        progress().show();
        progress().repaint();
    };
    m_run.progress.hide = [this] {
        // Tests m_prog instead of calling progress(), which would create a window just to hide it.
        // After the reset the next run starts with a fresh one.
        if (m_prog) m_prog->hide();
        m_prog.reset();
    };
    // Comes last because it fills the controls and relies on the connections made above.
    Form_Load();
}

// Covers a window destroyed without a close event; after a normal close m_loaded is already false
// and the call does nothing.
frmBilX::~frmBilX() { Form_Unload(); }

frmProg& frmBilX::progress() {
    if (!m_prog) m_prog = std::make_unique<frmProg>();
    return *m_prog;
}

void frmBilX::Form_Load() {
    m_loaded = true;
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form, menuItem());
    Routine r(kModule, QStringLiteral("Form_Load"));
    r.step([this] {
        // "2010" gives 31/12/2010. A text that is not a number gives year 0, which QDate treats as
        // invalid, and the date field is then set to an empty text.
        m_run.dBila = QDate(g_Annc.trimmed().toInt(), 12, 31);
        m_run.sOrdi = QStringLiteral("S");
        m_fmeOrdi->setValue(QStringLiteral("S"));
        m_txtData->setText(m_run.dBila.toString(QStringLiteral("dd/MM/yyyy")));
        // The text must match an entry added in the constructor; otherwise findText answers -1 and
        // nothing is selected.
        m_cmbFlds->setCurrentIndex(m_cmbFlds->findText(QStringLiteral("2011-01-04")));
        // setCurrentIndex signals only when the index changes; this call sets dTass in either
        // case, and a second run gives the same date.
        cmbFlds_Click();
    });
}

void frmBilX::Form_Unload() {
    if (!m_loaded) return;
    m_loaded = false;
    CloseForm(this, x_Form, menuItem());
}

void frmBilX::cmbFlds_Click() {
    const QString t = m_cmbFlds->currentText();
    // With no entry selected the text is empty and dTass keeps its earlier value. Otherwise the
    // parts are cut by position: "2011-01-04" gives 2011, 01 and 04.
    if (t.size() < 10) return;
    m_run.dTass = QDate(t.left(4).toInt(), t.mid(5, 2).toInt(), t.right(2).toInt());
}

void frmBilX::cmdAnnu_Click() {
    // Raised before the message, so it is already set when the export goes on. Reached through the
    // export's yield, this handler must return, message included, before the export can resume.
    m_run.fAnnu = true;
    m_cmdAnnu->setEnabled(false);
    MsgBox(QStringLiteral("Generazione Documento Annullata"), MsgButtons::OKOnly, MsgIcon::Information, windowTitle());
}

void frmBilX::setRunning(bool on) {
    m_running = on;
    m_cmdCrea->setEnabled(!on);
    m_cmdEsci->setEnabled(!on);
    m_cmdAnnu->setEnabled(on);
}

void frmBilX::CreaXBRL() {
    // Stops a second start from an event handled during the run.
    if (m_running) return;
    // These five values are fixed for the whole run, as later edits to the fields do not reach
    // m_run.
    m_run.txtData = m_txtData->Text();
    m_run.sSLiq = m_fmeSLiq->Value();
    m_run.sSUni = m_fmeSUni->Value();
    m_run.sSDir = m_fmeSDir->Value();
    m_run.txtSDir = m_txtSDir->Text();
    // Stands when an error keeps the export from returning an outcome.
    XbrlExport::Outcome o = XbrlExport::Outcome::NotWritten;
    guarded(kModule, QStringLiteral("CreaXBRL"), [&] { o = m_run.CreaXBRL(); });
    // An export ended by an error may not have reported its end; without this the window would
    // stay locked, with Crea and Esci disabled.
    if (m_running) setRunning(false);
    if (o == XbrlExport::Outcome::Refused) m_txtData->setFocus();
    // Must follow the reset of m_running, or closeEvent would put the closing off again.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        closeWindow();
    }
}

void frmBilX::closeWindow() {
    CloseWindow(this);
}

void frmBilX::closeEvent(QCloseEvent* e) {
    if (m_running) {
        // The run stops at its next record and writes nothing; the window closes after it.
        m_run.fAnnu = true;
        m_closeAfterRun = true;
        // Keeps the window, and m_run inside it, in place while the export is still using them.
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

void frmBilX::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The button panel is placed by hand along the bottom edge, 735 twips high and as wide as the
    // window, so each resize must set it again.
    const int h = twipsToPx(735);
    m_picCntr->setGeometry(0, height() - h, width(), h);
}

} // namespace fer
