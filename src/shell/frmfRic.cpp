/*
 * Lets the user choose between the two sources "W" and "X" in a modal dialog. Clicks change just
 * the working copy m_choice; x_fRic is written when the choice is confirmed, by the button or by
 * answering Yes on leaving, so a rejected dialog leaves the caller's value alone. The form is
 * registered when exec loads it and unregistered by the destructor.
 */
#include "shell/frmfRic.h"

#include "common/EditModes.h"
#include "common/FormRegistry.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/Tag.h"
#include "platform/controls/Units.h"
#include "shell/CmdPanel.h"
#include "shell/frmMain.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace fer {

using controls::twipsToPx;

namespace {
QAction* fRicMenuItem() {
    return MainForm() ? MainForm()->item(QStringLiteral("mnuFilefRic")) : nullptr;
}
} // namespace

frmfRic::frmfRic(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmfRic"));
    setWindowTitle(QStringLiteral("Imposta Riclassificazione"));
    setModal(true);
    resize(twipsToPx(5265), twipsToPx(1710));

    auto* frame = new QGroupBox(QStringLiteral("Tipo Riclassificazione"), this);
    frame->setObjectName(QStringLiteral("fmeGrup(0)"));
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto* options = new QHBoxLayout(frame);
    const char* captions[2] = {"&Windows", "&Uni&x"};
    const char* tags[2] = {"W", "X"};
    for (int i = 0; i < 2; ++i) {
        m_opt[i] = new QRadioButton(QString::fromLatin1(captions[i]), frame);
        m_opt[i]->setObjectName(QStringLiteral("optfRic(%1)").arg(i));
        // The group box's bold font would pass to its children; this gives the options the
        // dialog's plain one.
        m_opt[i]->setFont(font());
        // The tag is the value that ends up in x_fRic, so it must match what callers store there.
        controls::setTag(m_opt[i], QString::fromLatin1(tags[i]));
        options->addWidget(m_opt[i]);
        connect(m_opt[i], &QRadioButton::clicked, this, [this, i] { optfRic_Click(i); });
    }

    const CmdPanel cmd = makeCmdPanel(this);
    m_conf = cmd.cmdConf;
    m_annu = cmd.cmdAnnu;
    m_esci = cmd.cmdEsci;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(cmd.picCntr);

    connect(m_conf, &QPushButton::clicked, this, [this] {
        x_fRic = m_choice;
        accept();
    });
    connect(m_annu, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_esci, &QPushButton::clicked, this, [this] { cmdEsci_Click(); });
}

frmfRic::~frmfRic() { Form_Unload(); }

int frmfRic::exec() {
    // Loading waits until here because the caller sets x_fRic after construction.
    Form_Load();
    return QDialog::exec();
}

void frmfRic::Form_Load() {
    // Runs once per dialog, so that each OpenForm has a single CloseForm.
    if (m_loaded) return;
    m_loaded = true;
    setWindowTitle(msgTitle(QStringLiteral("Imposta Riclassificazione.")));
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form, fRicMenuItem());
    m_choice = x_fRic;
    for (int i = 0; i < 2; ++i) {
        // A value other than "W" or "X" selects neither option.
        if (controls::tagOf(m_opt[i]) == x_fRic) {
            m_opt[i]->setChecked(true);
            // setChecked does not emit clicked, so the handler is called directly.
            optfRic_Click(i);
        }
    }
}

void frmfRic::optfRic_Click(int index) {
    m_choice = controls::tagOf(m_opt[index]);
    // Any choice, also the one selected on loading, is a change: "Con&ferma" comes on and
    // "&Esci" asks.
    InitOper(QStringLiteral("M"), m_mode, m_conf, m_annu);
}

void frmfRic::cmdEsci_Click() {
    if (m_mode.isEmpty()) {
        reject();
        return;
    }
    switch (MsgBox(QStringLiteral("Confermi le Modifiche?"), MsgButtons::YesNoCancel, MsgIcon::Question,
                   msgTitle(QStringLiteral("Nota integrativa.")))) {
    case AnsYes:
        x_fRic = m_choice;
        accept();
        break;
    case AnsNo:
        reject();
        break;
    // Cancel, or closing the question, keeps the dialog open with the choice intact.
    default:
        break;
    }
}

void frmfRic::closeEvent(QCloseEvent* e) {
    // The close box leaves the source as it was given.
    e->accept();
    reject();
}

void frmfRic::Form_Unload() {
    // A dialog destroyed without having been run was never registered.
    if (!m_loaded) return;
    m_loaded = false;
    CloseForm(this, x_Form, fRicMenuItem());
}

} // namespace fer
