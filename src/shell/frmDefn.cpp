/*
 * Lets the user mark the balance of the open year as defined or suspended and stores the choice.
 * The state lives in shared globals (g_fDefn, g_Forma, g_dDefn, g_uDefn), not in the widgets: a
 * click changes the globals, and DispDefn draws the dialog from them. Form_Load must therefore
 * read the stored state before the first drawing. The confirm button, or a yes when closing,
 * writes the state. The operation mode in m_mode, which is handed to InitOper and not assigned
 * here, tells ConfDefn whether a change is pending.
 */
#include "shell/frmDefn.h"

#include "chart/spCOmBil.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/Tag.h"
#include "platform/controls/Units.h"
#include "shell/CmdPanel.h"
#include "shell/frmMain.h"
#include "shell/frmProg.h"
#include "shell/spDefn.h"
#include "shell/spNota.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fer {

using controls::twipsToPx;

namespace {
const QString kDefnModule = QStringLiteral("frmDefn");
// Looked up again at each call, because the main window may not exist when the dialog loads or
// unloads; the result is then null.
QAction* menuItem() { return MainForm() ? MainForm()->item(QStringLiteral("mnuBilaDefn")) : nullptr; }

// The fill must be switched on for the white Window colour to be painted: a plain label lets its
// parent's background show through.
QLabel* valueBox(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Box);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(p);
    l->setMinimumWidth(twipsToPx(1335));
    return l;
}
} // namespace

frmDefn::frmDefn(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDefn"));
    setWindowTitle(QStringLiteral("Definizione Bilancio e Nota Integrativa"));
    setModal(true);
    resize(twipsToPx(5370), twipsToPx(3105));

    QFont bold = font();
    bold.setBold(true);
    auto* forma = new QGroupBox(QStringLiteral("Forma:"), this);
    forma->setObjectName(QStringLiteral("fmeGrup(0)"));
    // Child widgets inherit the bold font of the group box, so the radio buttons and captions
    // inside get the dialog's plain font back one by one.
    forma->setFont(bold);
    auto* formaLayout = new QVBoxLayout(forma);
    const char* formCaptions[3] = {"&Ordinaria", "&Abbreviata", "Abbreviata &Compatta"};
    // These letters are the values g_Forma is compared with in DispDefn and the ones optfAbb_Click
    // passes to SetForma, so their order must follow the captions: index 2 is "C", the compact
    // form.
    const char* formTags[3] = {"O", "A", "C"};
    for (int i = 0; i < 3; ++i) {
        m_optfAbb[i] = new QRadioButton(QString::fromLatin1(formCaptions[i]), forma);
        m_optfAbb[i]->setObjectName(QStringLiteral("optfAbb(%1)").arg(i));
        m_optfAbb[i]->setFont(font());
        m_optfAbb[i]->setEnabled(false);
        controls::setTag(m_optfAbb[i], QString::fromLatin1(formTags[i]));
        formaLayout->addWidget(m_optfAbb[i]);
        connect(m_optfAbb[i], &QRadioButton::clicked, this, [this, i] {
            guarded(kDefnModule, QStringLiteral("optfAbb_Click"), [&] { optfAbb_Click(i); });
        });
    }

    auto* defn = new QGroupBox(QStringLiteral("Definizione:"), this);
    defn->setObjectName(QStringLiteral("fmeGrup(1)"));
    defn->setFont(bold);
    auto* defnLayout = new QGridLayout(defn);
    const char* defnCaptions[2] = {"&Definito", "&Sospeso"};
    for (int i = 0; i < 2; ++i) {
        m_optDefn[i] = new QRadioButton(QString::fromLatin1(defnCaptions[i]), defn);
        m_optDefn[i]->setObjectName(QStringLiteral("optDefn(%1)").arg(i));
        m_optDefn[i]->setFont(font());
        defnLayout->addWidget(m_optDefn[i], i, 0);
        // The clicked signal comes from the user, not from setChecked, so DispDefn and select can
        // move the choice without running the handlers again.
        connect(m_optDefn[i], &QRadioButton::clicked, this, [this, i] {
            guarded(kDefnModule, QStringLiteral("optDefn_Click"), [&] { optDefn_Click(i); });
        });
    }
    auto* lblData = new QLabel(QStringLiteral("Data:"), defn);
    lblData->setObjectName(QStringLiteral("lblLabels(0)"));
    lblData->setFont(font());
    auto* lblUtente = new QLabel(QStringLiteral("Utente:"), defn);
    lblUtente->setObjectName(QStringLiteral("lblLabels(1)"));
    lblUtente->setFont(font());
    m_dDef = valueBox(defn, "lbldDef");
    m_uten = valueBox(defn, "lblUten");
    defnLayout->setColumnStretch(1, 1);
    defnLayout->addWidget(lblData, 0, 2, Qt::AlignRight);
    defnLayout->addWidget(m_dDef, 0, 3);
    defnLayout->addWidget(lblUtente, 1, 2, Qt::AlignRight);
    defnLayout->addWidget(m_uten, 1, 3);

    const CmdPanel cmd = makeCmdPanel(this);
    m_conf = cmd.cmdConf;
    m_annu = cmd.cmdAnnu;
    m_esci = cmd.cmdEsci;
    m_lblProg = new QLabel(cmd.picCntr);
    m_lblProg->setObjectName(QStringLiteral("lblProg"));
    m_lblProg->setFrameShape(QFrame::Box);
    m_lblProg->setFont(bold);
    m_lblProg->hide();
    m_prbProg = new QProgressBar(cmd.picCntr);
    m_prbProg->setObjectName(QStringLiteral("prbProg"));
    m_prbProg->hide();
    // The progress of the check shows in the buttons' row, in the room the row has: the
    // dialog keeps its size.
    m_lblProg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_prbProg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cmd.buttons->insertWidget(2, m_lblProg);
    cmd.buttons->insertWidget(3, m_prbProg, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(forma);
    top->addWidget(defn, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(cmd.picCntr);

    connect(m_conf, &QPushButton::clicked, this,
            [this] { guarded(kDefnModule, QStringLiteral("cmdConf_Click"), [this] { WritDefn(); }); });
    connect(m_annu, &QPushButton::clicked, this,
            [this] { guarded(kDefnModule, QStringLiteral("cmdAnnu_Click"), [this] { cmdAnnu_Click(); }); });
    // Goes through closeEvent, so a pending change is asked about before the dialog goes.
    connect(m_esci, &QPushButton::clicked, this, [this] { close(); });
}

// Closing merely hides the dialog; its registration with OpenForm is given back here, when the
// object goes.
frmDefn::~frmDefn() { Form_Unload(); }

int frmDefn::exec() {
    Form_Load();
    return QDialog::exec();
}

void frmDefn::Form_Load() {
    // Set before the steps run, so a second call neither registers the dialog twice nor reads
    // again, and the destructor still unregisters it when a step fails.
    if (m_loaded) return;
    m_loaded = true;
    Routine r(kDefnModule, QStringLiteral("Form_Load"));
    setWindowTitle(msgTitle(QStringLiteral("Definizione Bilancio e Nota Integrativa.")));
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form, menuItem());
    r.step([] { RiLeNota(); });
    r.step([this] { DispDefn(); });
    r.step([] { CntrRicl(); });
    // The empty mode comes last: the dialog opens with nothing to confirm.
    InitOper(QString(), m_mode, m_conf, m_annu);
}

// Checks the button at `index` and clears the others. An index outside the group, such as the -1
// DispDefn passes when no tag equals g_Forma, leaves the whole group unchecked.
void frmDefn::select(QRadioButton* const* group, int count, int index) {
    for (int i = 0; i < count; ++i) {
        // An exclusive group cannot be left without a choice: clear each button alone.
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(i == index);
        group[i]->setAutoExclusive(true);
    }
}

void frmDefn::DispDefn() {
    const bool may = MayChangeDefn();
    for (QRadioButton* o : m_optDefn) o->setEnabled(may);
    for (QRadioButton* o : m_optfAbb) o->setEnabled(false);
    NormalizeDefn();
    // Just "S" selects button 0, "&Definito"; another value falls to button 1, "&Sospeso".
    select(m_optDefn, 2, g_fDefn == QLatin1String("S") ? 0 : 1);
    int form = -1;
    for (int i = 0; i < 3; ++i)
        if (controls::tagOf(m_optfAbb[i]) == g_Forma) form = i;
    select(m_optfAbb, 3, form);
    AbbOfForma();
    m_dDef->setText(g_dDefn);
    m_uten->setText(g_uDefn);
    // Painted at once, without waiting for the event loop to come round.
    m_dDef->repaint();
    m_uten->repaint();
}

void frmDefn::optDefn_Click(int index) {
    const bool defined = index == 0;
    // A radio button reports a click even when it was already chosen. Stopping here keeps such a
    // click from repeating the check and from marking an unchanged year as modified.
    if (g_fDefn == (defined ? QLatin1String("S") : QLatin1String("N"))) return;
    if (defined && !QuadDefn()) {
        // Qt has already moved the choice to "&Definito" when this handler runs, so a failed check
        // has to put it back on "&Sospeso"; g_fDefn was not touched yet.
        select(m_optDefn, 2, 1);
        controls::DoEvents();
        InitOper(QString(), m_mode, m_conf, m_annu);
        return;
    }
    SetDefn(defined);
    InitOper(QStringLiteral("M"), m_mode, m_conf, m_annu);
    // Redraws after SetDefn, so that the date and login boxes follow the globals.
    DispDefn();
}

void frmDefn::optfAbb_Click(int index) {
    SetForma(controls::tagOf(m_optfAbb[index]));
    InitOper(QStringLiteral("M"), m_mode, m_conf, m_annu);
}

void frmDefn::cmdAnnu_Click() {
    RiLeNota();
    DispDefn();
}

// Returns true when QuadDefnCheck gives no failure text. Otherwise it shows that text and returns
// false whichever button closes the message.
bool frmDefn::QuadDefn() {
    m_lblProg->setText(QStringLiteral("Controllo quadrature in corso ..."));
    std::optional<QString> failure;
    try {
        failure = QuadDefnCheck([this](int position, int count) {
            // Position 0 opens the progress display: with a count of 40 the bar runs from 0 to 40
            // and appears at 0. A check that does not report position 0 leaves it hidden.
            if (position == 0) {
                m_prbProg->setMinimum(0);
                m_prbProg->setMaximum(count);
                m_lblProg->show();
                m_prbProg->show();
            }
            m_prbProg->setValue(position);
        });
    } catch (...) {
        // The dialog stays open after an error, so the label and the bar would otherwise remain in
        // the buttons' row.
        m_lblProg->hide();
        m_prbProg->hide();
        throw;
    }
    m_lblProg->hide();
    m_prbProg->hide();
    if (!failure) return true;
    MsgBox(*failure, MsgButtons::OKCancel, MsgIcon::Information, windowTitle());
    return false;
}

void frmDefn::WritDefn() {
    QString by;
    if (WritDefnRecord(&by) == DefnStored::Locked) {
        // Another login defined the year meanwhile: its definition stands.
        MsgBox(QStringLiteral("Attenzione! Bilancio e Nota Integrativa sono stati definiti dall'utente ") + by +
                   QStringLiteral(".\r\nLe modifiche non sono state memorizzate."),
               MsgButtons::OKOnly, MsgIcon::Exclamation, windowTitle());
        // Replaces the refused change with the stored definition before drawing, so the dialog
        // shows what the other login set.
        RiLeNota();
        DispDefn();
    }
    // Reached after a refusal as well as after a store: neither leaves a change to ask about on
    // closing.
    InitOper(QString(), m_mode, m_conf, m_annu);
}

// Yes means that closing may go on: it is returned when nothing is pending, and also after
// WritDefn has run, even if that found the year locked.
int frmDefn::ConfDefn() {
    if (m_mode.isEmpty()) return AnsYes;
    const MsgAnswer a = MsgBox(QStringLiteral("Confermi le Modifiche?"), MsgButtons::YesNoCancel, MsgIcon::Question,
                               msgTitle(QStringLiteral("Nota integrativa.")));
    if (a == AnsYes) WritDefn();
    return a;
}

void frmDefn::closeEvent(QCloseEvent* e) {
    int answer = AnsYes;
    if (!guarded(kDefnModule, QStringLiteral("Form_QueryUnload"), [&] { answer = ConfDefn(); }))
        answer = AnsCancel;
    if (answer == AnsCancel) {
        e->ignore();
        return;
    }
    // A change the user did not store does not stay in force: the stored state is read again.
    if (answer == AnsNo) guarded(kDefnModule, QStringLiteral("Form_QueryUnload"), [] { RiLeNota(); });
    e->accept();
    // The base class rejects the visible dialog here, which ends the loop started by exec().
    QDialog::closeEvent(e);
}

void frmDefn::keyPressEvent(QKeyEvent* e) {
    // Esc closes as Esci and the close box do: a pending change is asked about first.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // QDialog's own answer to Esc is reject(), which closeEvent could not refuse.
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmDefn::Form_Unload() {
    // Makes the unregistering happen once for each load, and not at all for a dialog that was
    // built but never loaded.
    if (!m_loaded) return;
    m_loaded = false;
    CloseForm(this, x_Form, menuItem());
}

} // namespace fer
