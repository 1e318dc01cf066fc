#include "shell/frmConf.h"

#include "common/ReplaceAsk.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/PathField.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "platform/os/BrowseFolder.h"
#include "platform/os/Keyring.h"
#include "shell/CfgFile.h"
#include "shell/ConnParams.h"
#include "types/Product.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <iterator>

namespace fer {

using controls::twipsToPx;

namespace {
QString arrayName(const char* base, int i) { return QString::fromLatin1(base) + QLatin1Char('(') + QString::number(i) + QLatin1Char(')'); }
} // namespace

QString ServerFieldHelp() {
    return QStringLiteral("host[:porta] (5432 se omessa) oppure un servizio di pg_service.conf");
}

QString NoKeyringHelp() {
    return QStringLiteral("Nessun portachiavi del desktop attivo: la password sarà chiesta a ogni accesso.");
}

QString RememberPasswordHelp() {
    return QStringLiteral("Senza la spunta, confermando si dimentica la password memorizzata.");
}

frmConf::frmConf(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConf"));
    setModal(true);
    resize(twipsToPx(7005), twipsToPx(5580));

    static const char* const captions[11] = {
        "Archivi:", "Percorso Archivi Locali:", "Percorso Archivi Server:", "Percorso Documenti:", "Nome Azienda:",
        "Città:", "login (default):", "password (default):", "Conferma password:", "Memorizza la password:", "Server:"};
    for (int i = 0; i < 11; ++i) {
        m_lbl[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        m_lbl[i]->setObjectName(arrayName("lbllabels", i));
    }
    m_opt[0] = new QRadioButton(QStringLiteral("Locali"), this);
    m_opt[1] = new QRadioButton(QStringLiteral("On Line"), this);
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        m_opt[i]->setObjectName(arrayName("optFlds", i));
        group->addButton(m_opt[i], i);
    }
    for (int i = 0; i < 8; ++i) {
        // The two folders show the end of a long path.
        m_txt[i] = i == 0 || i == 2 ? new controls::PathField(this) : new controls::edtCampo(this);
        m_txt[i]->setObjectName(arrayName("txtFlds", i));
    }
    m_txt[6]->setEchoMode(QLineEdit::Password);
    m_txt[7]->setEchoMode(QLineEdit::Password);
    for (int i = 0; i < 2; ++i) {
        m_explore[i] = new QPushButton(QStringLiteral("..."), this);
        m_explore[i]->setObjectName(arrayName("cmdExplore", i));
        m_explore[i]->setAutoDefault(false);
    }
    // A click ticks or clears the box; only the dialog itself shows its grey state (local mode).
    m_chk = new QCheckBox(this);
    m_chk->setObjectName(QStringLiteral("chkFlds(0)"));
    // Ticked on a desktop without a keyring: said at once, not after a wait at the confirm.
    connect(m_chk, &QCheckBox::stateChanged, this, [this] {
        if (m_help) m_help->setText(helpFor(m_chk));
    });
    m_cmb = new QComboBox(this);
    m_cmb->setObjectName(QStringLiteral("cmbFlds(0)"));
    m_cmb->setEditable(true);
    m_cmb->setInsertPolicy(QComboBox::NoInsert);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(twipsToPx(120), twipsToPx(120), twipsToPx(120), twipsToPx(120));
    auto* modes = new QHBoxLayout;
    modes->addWidget(m_opt[0]);
    modes->addWidget(m_opt[1]);
    modes->addStretch(1);
    grid->addWidget(m_lbl[0], 0, 0);
    grid->addLayout(modes, 0, 1, 1, 2);
    for (int row = 1; row <= 8; ++row) { // rows 1 to 8 hold txtFlds(0) to txtFlds(7)
        const int gridRow = row <= 5 ? row : row + 1; // the separator after row 5
        grid->addWidget(m_lbl[row], gridRow, 0);
        const bool browse = row == 1 || row == 3;
        grid->addWidget(m_txt[row - 1], gridRow, 1, 1, browse ? 1 : 2);
        if (browse) grid->addWidget(m_explore[row == 1 ? 0 : 1], gridRow, 2);
    }
    auto* sep = new QFrame(this);
    sep->setObjectName(QStringLiteral("linSepa"));
    sep->setFrameShape(QFrame::HLine);
    sep->setFrameShadow(QFrame::Sunken);
    grid->addWidget(sep, 6, 0, 1, 3);
    grid->addWidget(m_lbl[9], 10, 0);
    grid->addWidget(m_chk, 10, 1, 1, 2);
    grid->addWidget(m_lbl[10], 11, 0);
    grid->addWidget(m_cmb, 11, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(12, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("picCntr"));
    auto* conf = new QPushButton(QStringLiteral("Con&ferma"), bar);
    conf->setObjectName(QStringLiteral("cmdConf"));
    auto* annu = new QPushButton(QStringLiteral("Ann&ulla"), bar);
    annu->setObjectName(QStringLiteral("cmdAnnu"));
    for (QPushButton* b : {conf, annu}) b->setAutoDefault(false);
    auto* help = m_help = new QLabel(bar);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setAutoFillBackground(true);
    QPalette yellow = help->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 192));
    help->setPalette(yellow);
    help->setFixedHeight(twipsToPx(255));
    auto* barLay = new QVBoxLayout(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(conf);
    buttons->addWidget(annu);
    // The buttons keep the window's margin from its right edge.
    buttons->setContentsMargins(twipsToPx(120), 0, twipsToPx(120), 0);
    barLay->addLayout(buttons);
    barLay->addWidget(help);
    barLay->setContentsMargins(0, 4, 0, 0);

    // Tab goes down the rows: each browse button right after its folder.
    QWidget* order[] = {m_opt[0],     m_opt[1], m_txt[0], m_explore[0], m_txt[1], m_txt[2],
                        m_explore[1], m_txt[3], m_txt[4], m_txt[5],     m_txt[6], m_txt[7],
                        m_chk,        m_cmb,    conf,     annu};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addLayout(grid, 1);
    lay->addWidget(bar);

    connect(group, &QButtonGroup::idClicked, this, [this](int id) { optFlds_Click(id); });
    connect(m_explore[0], &QPushButton::clicked, this, [this] { cmdExplore_Click(0); });
    connect(m_explore[1], &QPushButton::clicked, this, [this] { cmdExplore_Click(1); });
    connect(m_txt[1], &QLineEdit::editingFinished, this, [this] { txtServerPath_LostFocus(); });
    connect(conf, &QPushButton::clicked, this, [this] { cmdConf_Click(); });
    connect(annu, &QPushButton::clicked, this, [this] {
        Ok = false;
        reject();
    });

    // Load
    setWindowTitle(msgTitle(QStringLiteral("Configurazione")));
    m_path = CfgPath();
    CfgValues v = CfgDefaults();
    if (QFileInfo::exists(m_path)) {
        try {
            v = CfgFromLines(ReadCfgLines(m_path), v, m_path);
        } catch (const AppError&) {
            // An unreadable file: the dialog offers the defaults.
        }
    }
    m_server = v.Server;
    // Line 1 is "1" for server mode; anything else is local mode, as at start-up.
    const int mode = v.Modo == QLatin1String("1") ? 1 : 0;
    m_opt[mode]->setChecked(true);
    optFlds_Click(mode);
    const QString lines[8] = {v.PthLoca, v.PthServ, v.PthDocu, v.DittUtil, v.CittUtil, v.Login, v.Password, v.Password};
    for (int i = 0; i < 8; ++i) m_txt[i]->setText(lines[i]);
    LoadServers();

    // The help line follows the focus; a stored password is what it tells by default.
    m_storedPassword = !v.Password.isEmpty();
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    m_help->setText(helpFor(m_chk));
}

QString frmConf::helpFor(QObject* field) const {
    if (field == m_cmb || field == m_cmb->lineEdit()) return ServerFieldHelp();
    if (field == m_chk && m_chk->checkState() == Qt::Checked && !os::keyringPresent()) return NoKeyringHelp();
    // Any other field: what confirming does to a stored password, while there is one.
    if (m_mode == QLatin1String("1") && m_storedPassword) return RememberPasswordHelp();
    return QString();
}

bool frmConf::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn) m_help->setText(helpFor(watched));
    return QDialog::eventFilter(watched, e);
}

void frmConf::optFlds_Click(int index) {
    m_mode = QString::number(index);
    const bool server = index == 1;
    // A field that the mode does not use is read-only and greyed as its label, out of the
    // way of Tab.
    auto use = [this](int row, bool on) {
        m_lbl[row]->setEnabled(on);
        m_txt[row - 1]->setReadOnly(!on);
        m_txt[row - 1]->setEnabled(on);
    };
    use(1, !server);
    m_explore[0]->setEnabled(!server);
    for (int row : {2, 6, 7, 8})
        use(row, server);
    m_lbl[9]->setEnabled(server);
    m_chk->setEnabled(server);
    m_chk->setCheckState(server ? Qt::Unchecked : Qt::PartiallyChecked);
    // The grey state made the box three-state; the user's clicks go between two.
    if (server) m_chk->setTristate(false);
    if (m_help) m_help->setText(helpFor(nullptr));
    m_lbl[10]->setEnabled(server);
    m_cmb->setEnabled(server);
}

void frmConf::LoadServers() {
    m_cmb->clear();
    const QStringList names = PgServiceNames();
    int selected = -1;
    for (const QString& name : names) {
        m_cmb->addItem(name);
        if (name == m_server) selected = m_cmb->count() - 1;
    }
    if (selected >= 0) {
        m_cmb->setCurrentIndex(selected);
    } else {
        // A host[:port] is a server the service files do not list: it stays as typed.
        m_cmb->setCurrentIndex(-1);
        m_cmb->setEditText(m_server);
    }
}

void frmConf::cmdExplore_Click(int index) {
    controls::edtCampo* field = m_txt[index == 0 ? 0 : 2];
    const QString chosen = os::BrowseFolder(this, windowTitle(), field->text());
    // A cancelled folder dialog leaves the field as it was.
    if (!chosen.isEmpty()) field->setText(chosen);
}

void frmConf::txtServerPath_LostFocus() {
    QString t = m_txt[1]->text();
    if (t.trimmed().isEmpty()) return;
    if (!t.startsWith(QLatin1Char('/'))) t.prepend(QLatin1Char('/'));
    if (!t.endsWith(QLatin1Char('/'))) t.append(QLatin1Char('/'));
    m_txt[1]->setText(t);
}

void frmConf::cmdConf_Click() {
    const QString title = windowTitle();
    if (m_txt[6]->text() != m_txt[7]->text()) {
        MsgBox(QStringLiteral("Le password inserite non coincidono!"), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        return;
    }
    CfgValues v;
    v.Modo = m_mode;
    v.PthLoca = m_txt[0]->text();
    v.PthServ = m_txt[1]->text();
    v.PthDocu = m_txt[2]->text();
    v.DittUtil = m_txt[3]->text();
    v.CittUtil = m_txt[4]->text();
    v.Login = m_txt[5]->text();
    v.Password = m_txt[6]->text();
    v.Server = m_cmb->currentText();

    // The connection to the common database, tried with these values.
    try {
        std::unique_ptr<db::Connection> test = OpenCommon(v.Modo, v.PthLoca, v.PthServ, v.Server, v.Login, v.Password);
        test->close();
    } catch (const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        // A server that did not answer (while the user waited, or within libpq's own time-out)
        // or that takes no connection now says so: nothing tells that the values are wrong.
        const auto* refused = dynamic_cast<const db::OpenFailed*>(&e);
        if (dynamic_cast<const db::WaitEnded*>(&e) || (refused && refused->why() != db::OpenRefusal::Settings)) {
            MsgBox(app->description(), MsgButtons::OKOnly, MsgIcon::Information, title);
            return;
        }
        const QString why = app ? app->description() : QString::fromLocal8Bit(e.what());
        MsgBox(QStringLiteral("I parametri per la connessione sono errati.") +
                   (why.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + why),
               MsgButtons::OKOnly, MsgIcon::Critical, title);
        return;
    }

    // The password is remembered only when the box is ticked (the grey state is no tick).
    if (m_chk->checkState() != Qt::Checked) v.Password.clear();

    // A configuration open in LibreOffice is replaced only when the user says so, one he may
    // not write never: the dialog stays open.
    const ReplaceConsent held = AskReplace({m_path}, title);
    if (!held.go) return;
    try {
        EnsureFolder(v.PthDocu);
        os::DiskFault notSure;
        if (WriteCfg(m_path, v, 9, &notSure) == PasswordKept::NotKept) {
            TellPasswordNotKept(title);
            v.Password.clear();
        }
        TellCfgNotSure(notSure, m_path, title);
    } catch (const AppError& e) {
        MsgBox(e.description(), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        return;
    }
    TellReplacedWhileOpen(held, title);
    ApplyCfg(v);
    Ok = true;
    accept();
}

} // namespace fer
