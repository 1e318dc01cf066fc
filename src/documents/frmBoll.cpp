#include "documents/frmBoll.h"

#include "chart/spCOmBil.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/ReplaceAsk.h"
#include "common/RunTime.h"
#include "common/WaitCursor.h"
#include "common/prompt/Prompt.h"
#include "common/spStampa.h"
#include "documents/spBilD.h"
#include "documents/spBollCopia.h"
#include "documents/spBollDoc.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/OwnTurn.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/LockWait.h"
#include "platform/doc/Render.h"
#include "platform/os/Office.h"
#include "platform/os/ReadOnlyCopy.h"
#include "platform/os/RunFolder.h"
#include "platform/os/SmallFile.h"
#include "shell/frmMain.h"
#include "shell/frmProg.h"
#include "shell/lbShellEx.h"
#include "types/Product.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace fer {

namespace {

const QString kBollModule = QStringLiteral("frmBoll");
const QString kHelpInizio =
    QStringLiteral("Attendere. Controllo del Bilancio per stampa su Libro Inventari in corso...");
// How often the bar of the count at the opening moves (a step each time).
constexpr int kTickMs = 200;
// The window keeps the plain print of the balance disabled while it is open.
QAction* bollMenuItem() {
    return MainForm() ? MainForm()->item(QStringLiteral("mnuBilaStam")) : nullptr;
}
// The register print is made in one window at a time: the item that opens it is off while
// it is open, beside the one it registers with.
QAction* bollOpenItem() {
    return MainForm() ? MainForm()->item(QStringLiteral("mnuBilaStamInv")) : nullptr;
}
QString title() { return msgTitle(QStringLiteral("Stampa Bilancio.")); }
void warn(const QString& text) { MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, title()); }
void inform(const QString& text) { MsgBox(text, MsgButtons::OKOnly, MsgIcon::Information, title()); }
// Two texts of one box, each a paragraph of its own; either may be empty.
QString paragraphs(const QString& first, const QString& second) {
    if (first.isEmpty() || second.isEmpty()) return first + second;
    return first + QStringLiteral("\r\n\r\n") + second;
}
// The year's register copy is made and recorded once; printing it again is the way after a
// print that went wrong.
QString MsgGiaGenerata() {
    return QStringLiteral("La Stampa su Libro Inventari è già stata generata!\r\nPer stamparla di nuovo premere "
                          "\"Stampa Libro\": viene stampata la copia già registrata, senza registrarne di nuovo le "
                          "pagine.");
}

// The page counts of the register copies cannot be kept beside them: said once in the
// program's run for each year's folder, when the window opens.
void AvvisaConteggi() {
    static QSet<QString> told;
    const QString no = doc::keptCountRefusal(BollCopyPath(g_PthEser));
    if (no.isEmpty() || told.contains(no)) return;
    told.insert(no);
    inform(no + QStringLiteral(
                    ": le pagine delle copie per il Libro Inventari non possono essere conservate, e "
                    "LibreOffice le conta di nuovo a ogni apertura di questa finestra e a ogni \"Crea\" "
                    "(qualche secondo ogni volta). Togliere la cartella per evitarlo."));
}

QString MsgFogliInsufficienti() {
    return QStringLiteral("Il numero dei fogli disponibili non basta per le pagine del Bilancio.");
}

// The block's counters are 16-bit in the archive: the sheets left after a print of `pages`
// pages as well.
int FogliDisponibiliMassimi(int pages) { return 32767 + std::max(pages, 0); }
QString MsgFogliDisponibili(int pages) {
    return QStringLiteral("Il numero dei fogli disponibili deve essere un numero intero non superiore a %1: il "
                          "blocco registra fino a 32767 fogli rimasti e la stampa ne usa %2.")
        .arg(FogliDisponibiliMassimi(pages))
        .arg(pages);
}

// A step of "&Crea" before the record (the copy made, its pages counted): what fails there
// records nothing, and its words say so.
void beforeRecord(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        if (db::unitOutcome(e)) throw;
        throw NullaRegistrato(e);
    }
}

controls::edtCampo* field(QWidget* parent, const char* name) {
    auto* f = new controls::edtCampo(parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
// A whole number typed in a field; nothing when it is not one.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

frmBoll::frmBoll(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmBoll"));

    m_chk_bollato = new QCheckBox(QStringLiteral("Stampa definitiva su Libro Inventari"), this);
    m_chk_bollato->setObjectName(QStringLiteral("chk_bollato"));
    m_frm_bollato = new QGroupBox(this);
    m_frm_bollato->setObjectName(QStringLiteral("frm_bollato"));
    m_lbl_bollato = label(m_frm_bollato, "lbl_bollato", QStringLiteral("Fogli prenumerati"));
    m_opt_pagbol = new QRadioButton(QStringLiteral("No"), m_frm_bollato);
    m_opt_pagbol->setObjectName(QStringLiteral("opt_pagbol"));
    m_opt_blocco = new QRadioButton(QStringLiteral("Si"), m_frm_bollato);
    m_opt_blocco->setObjectName(QStringLiteral("opt_blocco"));
    auto* lblPagine = label(m_frm_bollato, "lbl_pagine_bilancio", QStringLiteral("Numero pagine del Bilancio "));
    m_txt_pagine_bilancio = field(m_frm_bollato, "txt_pagine_bilancio");
    m_txt_pagine_bilancio->setUpdatable(false);

    m_frm_pagbol = new QGroupBox(m_frm_bollato);
    m_frm_pagbol->setObjectName(QStringLiteral("frm_pagbol"));
    m_lbl_pagbol = label(m_frm_pagbol, "lbl_pagbol", QStringLiteral("La stampa inizierà dalla pagina"));
    m_txt_pagbol = field(m_frm_pagbol, "txt_pagbol");
    m_txt_pagbol->setInputMask_(QStringLiteral("N"));
    auto* pl = new QHBoxLayout(m_frm_pagbol);
    pl->addWidget(m_lbl_pagbol);
    pl->addWidget(m_txt_pagbol);

    m_frm_blocco = new QGroupBox(m_frm_bollato);
    m_frm_blocco->setObjectName(QStringLiteral("frm_blocco"));
    const char* captions[4] = {"Bollato vidimato il", "Presso", "Numero fogli disponibili",
                               "La stampa inizierà dalla pagina"};
    auto* bl = new QGridLayout(m_frm_blocco);
    for (int i = 0; i < 4; ++i) {
        m_lbl_blocco[i] = label(m_frm_blocco, QStringLiteral("lbl_blocco%1").arg(i + 1).toLatin1().constData(),
                                QString::fromUtf8(captions[i]));
        bl->addWidget(m_lbl_blocco[i], i, 0);
    }
    m_txt_data_vidim = field(m_frm_blocco, "txt_data_vidim");
    m_txt_soggetto = field(m_frm_blocco, "txt_soggetto");
    m_txt_residuo = field(m_frm_blocco, "txt_residuo");
    m_txt_blocco = field(m_frm_blocco, "txt_blocco");
    m_txt_blocco->setInputMask_(QStringLiteral("NNNNN"));
    bl->addWidget(m_txt_data_vidim, 0, 1);
    bl->addWidget(m_txt_soggetto, 1, 1);
    bl->addWidget(m_txt_residuo, 2, 1);
    bl->addWidget(m_txt_blocco, 3, 1);

    auto* fl = new QGridLayout(m_frm_bollato);
    fl->addWidget(m_lbl_bollato, 0, 0);
    fl->addWidget(m_opt_pagbol, 0, 1);
    fl->addWidget(m_opt_blocco, 0, 2);
    fl->addWidget(lblPagine, 1, 0);
    fl->addWidget(m_txt_pagine_bilancio, 1, 1, 1, 2);
    fl->addWidget(m_frm_pagbol, 2, 0, 1, 3);
    fl->addWidget(m_frm_blocco, 3, 0, 1, 3);

    m_lbl_generato = label(this, "lbl_generato", QStringLiteral("Stampa su libro inventari già generata"));
    m_lbl_generato->hide();

    auto* picCntr = new QWidget(this);
    picCntr->setObjectName(QStringLiteral("picCntr"));
    m_cmd_Create = new QPushButton(QStringLiteral("&Crea"), picCntr);
    m_cmd_Create->setObjectName(QStringLiteral("cmd_Create"));
    m_cmd_Create->setDefault(true);
    m_cmd_Print = new QPushButton(QStringLiteral("&Stampa"), picCntr);
    m_cmd_Print->setObjectName(QStringLiteral("cmd_Print"));
    m_cmd_Print->setEnabled(false);
    m_cmd_PrintCopy = new QPushButton(QStringLiteral("Stampa &Libro"), picCntr);
    m_cmd_PrintCopy->setObjectName(QStringLiteral("cmd_PrintCopy"));
    m_cmd_PrintCopy->setToolTip(QStringLiteral("Stampa la copia per il Libro Inventari già registrata"));
    m_cmd_PrintCopy->setEnabled(false);
    m_cmd_Exit = new QPushButton(QStringLiteral("&Esci"), picCntr);
    m_cmd_Exit->setObjectName(QStringLiteral("cmd_Exit"));
    m_prbProg = new QProgressBar(picCntr);
    m_prbProg->setObjectName(QStringLiteral("prbProg"));
    m_prbProg->hide();
    m_lblHelp = label(picCntr, "lblHelp", QString());
    QFont bold = m_lblHelp->font();
    bold.setBold(true);
    m_lblHelp->setFont(bold);
    m_lblHelp->setAutoFillBackground(true);
    QPalette pal = m_lblHelp->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 192));
    m_lblHelp->setPalette(pal);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cmd_Create);
    buttons->addWidget(m_cmd_Print);
    buttons->addWidget(m_cmd_PrintCopy);
    buttons->addWidget(m_prbProg, 1);
    buttons->addStretch();
    buttons->addWidget(m_cmd_Exit);
    auto* cl = new QVBoxLayout(picCntr);
    cl->addLayout(buttons);
    cl->addWidget(m_lblHelp);

    auto* top = new QVBoxLayout(this);
    top->addWidget(m_chk_bollato);
    top->addWidget(m_frm_bollato);
    top->addWidget(m_lbl_generato);
    top->addStretch();
    top->addWidget(picCntr);

    connect(m_cmd_Create, &QPushButton::clicked, this, [this] { Stampa_Bilancio(); });
    connect(m_cmd_Print, &QPushButton::clicked, this, [this] { cmd_Print_Click(); });
    connect(m_cmd_PrintCopy, &QPushButton::clicked, this, [this] { cmd_PrintCopy_Click(); });
    connect(m_cmd_Exit, &QPushButton::clicked, this, [this] { CloseWindow(this); });
    connect(m_chk_bollato, &QCheckBox::clicked, this, [this] { chk_bollato_Click(); });
    connect(m_opt_pagbol, &QRadioButton::clicked, this, [this] { opt_Click(); });
    connect(m_opt_blocco, &QRadioButton::clicked, this, [this] { opt_Click(); });

    Form_Load();
}

frmBoll::~frmBoll() { Form_Unload(); }

void frmBoll::Form_Load() {
    setWindowTitle(productName() + QStringLiteral(": Stampa Bilancio CEE su Libro Inventari."));
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form, bollMenuItem());
    if (QAction* open = bollOpenItem()) open->setEnabled(false);
    m_loaded = true;
    AbilComa(false);
    m_chk_bollato->setChecked(true);
    m_opt_pagbol->setChecked(true);
    Routine r(kBollModule, QStringLiteral("Form_Load"));
    const db::Connection::Awaiting named(*g_cnDitt, MsgBollInRegistrazione(g_Annc.trimmed().toInt()));
    // A copy left by a "&Crea" that stopped is the year's copy only when its pages are recorded;
    // what the stopped runs left in their work folders goes too. It takes the name of a file
    // held (open in LibreOffice) only on the user's word; kept aside, it is told where it
    // waits and the window refuses the year.
    SospesaOutcome settled = SospesaOutcome::None;
    os::DiskFault notSure;
    ReplaceConsent held;
    r.step([&] { settled = SistemaCopiaInterrotta(*g_cnDitt, g_PthEser, &notSure, title(), &held); });
    // A copy kept aside by a "&Crea" whose outcome was not known: what became of it is said;
    // while the archive has not told, the window watches for it. A copy put in place whose
    // name the disk did not confirm is said as well.
    const QString told = MsgCopiaSistemata(settled, g_PthEser, notSure);
    if (!told.isEmpty() && settled != SospesaOutcome::Held) inform(told);
    watchSospesa();
    os::removeEndedWork();
    r.step([&, this] {
        // Only a regular file is the year's copy: what else stands in its place is told. A
        // year whose prints the register records, its copy not here, is printed again only
        // when the user says so; nor is a balance document that is no regular file used.
        QString refusal = settled == SospesaOutcome::Held ? told : BollCopyRefusal(g_PthEser);
        const bool printed = settled != SospesaOutcome::Held && BollCopyExists(g_PthEser);
        if (refusal.isEmpty() && printed) refusal = paragraphs(ReplacedWhileOpen(held), MsgGiaGenerata());
        bool refused = !refusal.isEmpty();
        if (!refused) {
            // Asked only when the year can be printed here; else told with the prints recorded.
            const QString bilancio = BollBilancioRefusal(g_PthEser);
            refused = chiediRistampa(bilancio) == Ristampa::Rifiutata;
            if (!refused && !bilancio.isEmpty()) {
                refusal = bilancio;
                refused = true;
            }
        }
        if (refused) {
            if (!refusal.isEmpty()) warn(refusal);
            AbilBoll(false);
            // A refused window can always be closed; the year's recorded copy can be printed
            // again as it is.
            m_cmd_Exit->setEnabled(true);
            m_cmd_PrintCopy->setEnabled(printed);
            // The window is shown after its load: the keyboard goes to it then.
            QTimer::singleShot(0, this, [this] { focusBack(); });
            return;
        }
        // The copies' page counts kept (taken when the balance document was written) open
        // the window at once. Copies not counted yet (a document written or changed outside
        // the program, the register moved on since) are counted by LibreOffice beside the
        // user's work, not in a loop of this window's: the window shows with its help line,
        // "&Esci" closes it meanwhile (LibreOffice ended), and the window goes on when the
        // count is over.
        AvvisaConteggi();
        Routine inizio(kBollModule, QStringLiteral("Bilancio_Inizio"));
        prepara(inizio);
        if (m_copie)
            m_count = std::make_unique<doc::PageCounting>(m_copie->counted(), [this](bool) {
                // Not while another road waits for the archives or holds them: then after.
                controls::Later(this, [this] {
                    if (m_loaded) Bilancio_Inizio();
                });
            });
        if (!m_count || !m_count->running()) {
            Bilancio_Inizio();
            return;
        }
        attendiConteggio();
    });
}

void frmBoll::attendiConteggio() {
    // The bar says what is awaited and fills up to the count's time limit (a count that waits
    // for the balance document window's, still under way, is bounded by that one's limit and
    // then by its own: past the first the bar grows). "&Esci" and Escape give the count up
    // with the window.
    m_lblHelp->setText(kHelpInizio);
    m_prbProg->setRange(0, os::pdfConversionTimeoutMs() / kTickMs);
    m_prbProg->setValue(0);
    m_prbProg->setFormat(QStringLiteral("Conteggio delle pagine del Bilancio con LibreOffice ..."));
    m_prbProg->show();
    setCursor(Qt::BusyCursor);
    m_cmd_Exit->setEnabled(true);
    m_countClock.start();
    if (!m_countTick) {
        m_countTick = new QTimer(this);
        m_countTick->setInterval(kTickMs);
        connect(m_countTick, &QTimer::timeout, this, [this] {
            if (!m_count || !m_count->running()) return m_countTick->stop();
            const int value = int(m_countClock.elapsed() / kTickMs);
            if (value >= m_prbProg->maximum()) m_prbProg->setMaximum(value + 1);
            m_prbProg->setValue(value);
        });
    }
    m_countTick->start();
    QTimer::singleShot(0, this, [this] { focusBack(); });
}

void frmBoll::keyPressEvent(QKeyEvent* e) {
    // Escape gives the count of the opening up, as "&Esci" does.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && m_count && m_count->running() &&
        m_cmd_Exit->isEnabled()) {
        m_cmd_Exit->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void frmBoll::prepara(Routine& r) {
    m_copie.reset();
    m_txt_pagbol->clear();
    if (!r.step([this] {
            const PagbolStart s = cerca_Pagbol(*g_cnDitt, g_Annc.trimmed().toInt());
            pagbol = s;
            nIniz = s.nIniz;
            sInte = s.sInte;
            m_txt_pagbol->setText(QString::number(nIniz));
        }))
        return;
    r.step([this] { m_copie = std::make_unique<BollCopie>(g_PthEser, nIniz, sInte, g_Annc, g_CFis); });
}

frmBoll::Ristampa frmBoll::chiediRistampa(const QString& perche) {
    const int anno = g_Annc.trimmed().toInt();
    const QList<StampaRegistrata> stampe = StampeRegistrateAnno(*g_cnDitt, anno);
    if (MarcheStampe(stampe) == m_viste) return Ristampa::Nessuna;
    if (!perche.isEmpty()) {
        warn(MsgStampaRegistrata(stampe, anno, BollCopyPath(g_PthEser), perche));
        return Ristampa::Rifiutata;
    }
    if (MsgBox(MsgStampaRegistrata(stampe, anno, BollCopyPath(g_PthEser)), MsgButtons::YesNo,
               MsgIcon::Question, title(), MsgDefault::Second) != AnsYes)
        return Ristampa::Rifiutata;
    m_viste = MarcheStampe(stampe);
    return Ristampa::Confermata;
}

void frmBoll::riprendiRegistro() {
    const bool proposed = m_txt_pagbol->Text().trimmed() == QString::number(pagbol.nIniz);
    pagbol = cerca_Pagbol(*g_cnDitt, g_Annc.trimmed().toInt());
    sInte = pagbol.sInte;
    if (proposed) m_txt_pagbol->setText(QString::number(pagbol.nIniz));
}

void frmBoll::mostraPagine() {
    nPagi = m_opt_blocco->isChecked() ? nPagiBloc : nPagiNume;
    m_txt_pagine_bilancio->setText(nPagi > 0 ? QString::number(nPagi) : QString());
}

void frmBoll::contaCopia(const QString& made) {
    const WaitCursor busy;
    m_prbProg->setFormat(QStringLiteral("Conteggio delle pagine della copia per il Libro Inventari ..."));
    nPagi = doc::pageCounts({{made, BollCopyPath(g_PthEser)}}, [this] { AvanProg(1); }).value(0);
    m_prbProg->resetFormat();
    m_txt_pagine_bilancio->setText(QString::number(nPagi));
}

void frmBoll::watchSospesa() {
    const qint64 unit = BollCopiaSospesa(g_PthEser);
    if (unit < 0 || m_sospesaEnded) return;
    m_sospesaEnded = g_cnDitt->watchUnitEnd(unit);
    if (!m_sospesaTimer) {
        m_sospesaTimer = new QTimer(this);
        m_sospesaTimer->setInterval(500);
        connect(m_sospesaTimer, &QTimer::timeout, this, [this] {
            if (!m_sospesaEnded || !m_sospesaEnded()) return;
            m_sospesaTimer->stop();
            // Not while another road waits for the archives or holds them: then after.
            controls::Later(this, [this] {
                if (m_loaded) settleSospesa();
            });
        });
    }
    m_sospesaTimer->start();
}

void frmBoll::settleSospesa() {
    m_sospesaEnded = nullptr;
    Routine r(kBollModule, QStringLiteral("SistemaCopiaInterrotta"));
    SospesaOutcome settled = SospesaOutcome::None;
    os::DiskFault notSure;
    ReplaceConsent held;
    r.step([&] { settled = SistemaCopiaInterrotta(*g_cnDitt, g_PthEser, &notSure, title(), &held); });
    if (settled == SospesaOutcome::Placed) {
        setCommands({false, true, true, true});
        m_lbl_generato->show();
    }
    // Recorded, its copy aside: nothing more to create until it takes its name.
    if (settled == SospesaOutcome::Held) setCommands({false, true, false, true});
    QString told = MsgCopiaSistemata(settled, g_PthEser, notSure);
    if (const QString open = ReplacedWhileOpen(held); !open.isEmpty())
        told = os::beforeDetail(told, QStringLiteral("\r\n\r\n") + open);
    if (settled == SospesaOutcome::Held) warn(told);
    else if (!told.isEmpty()) inform(told);
    // Still aside (the lock held by another station, the archive not reached): watched again.
    watchSospesa();
}

void frmBoll::Form_Unload() {
    if (!m_loaded) return;
    m_loaded = false;
    m_sospesaEnded = nullptr;
    if (m_sospesaTimer) m_sospesaTimer->stop();
    CloseForm(this, x_Form, bollMenuItem());
    if (QAction* open = bollOpenItem()) open->setEnabled(true);
}

void frmBoll::closeEvent(QCloseEvent* e) {
    // Not while "&Crea" or "&Stampa" runs (they keep "&Esci" disabled); while the pages are
    // counted, the count ends with the window.
    if (!m_cmd_Exit->isEnabled()) {
        e->ignore();
        return;
    }
    m_count.reset();
    Form_Unload();
    e->accept();
}

void frmBoll::Bilancio_Inizio() {
    m_count.reset();
    if (m_countTick) m_countTick->stop();
    unsetCursor();
    AbilComa(false);
    showBar(kHelpInizio, 20);
    Routine r(kBollModule, QStringLiteral("Bilancio_Inizio"));
    const db::Connection::Awaiting named(*g_cnDitt, MsgBollInRegistrazione(g_Annc.trimmed().toInt()));
    // The pages of the copies that the register would take, as LibreOffice lays them out:
    // kept by the count that ran when the window opened (LibreOffice counts here only when
    // that count failed, and then says why).
    r.step([this] {
        if (!m_copie) return;
        const WaitCursor busy;
        m_prbProg->setFormat(QStringLiteral("Conteggio delle pagine del Bilancio con LibreOffice ..."));
        const QList<int> pages = doc::pageCounts(m_copie->counted(), [this] { AvanProg(1); });
        m_prbProg->resetFormat();
        nPagiNume = pages.value(0);
        nPagiBloc = pages.value(1);
    });
    m_copie.reset();
    mostraPagine();
    AvanProg(1);
    m_txt_data_vidim->clear();
    m_txt_soggetto->clear();
    m_txt_residuo->clear();
    m_txt_blocco->clear();
    r.step([this] { showBlocco(cerca_Blocchi(*g_cnDitt, nPagiBloc)); });
    AvanProg(1);
    AbilBoll(true);
    m_lbl_generato->hide();
    hideBar();
    AbilComa(true);
    focusBack();
}

void frmBoll::focusBack() {
    // Every control was off: the keyboard went elsewhere in the main window (its tool bar),
    // where the window's keys do not reach. It comes back to the window's first command that
    // takes it, unless the user went to another window or a control of this one has it.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        if (frame->mdiArea() && frame->mdiArea()->activeSubWindow() != frame) return;
    QWidget* f = QApplication::focusWidget();
    if (f && f->window() != window()) return;
    if (f && isAncestorOf(f) && f->isEnabled()) return;
    for (QWidget* w : {static_cast<QWidget*>(m_cmd_Create), static_cast<QWidget*>(m_cmd_Print),
                       static_cast<QWidget*>(m_cmd_PrintCopy), static_cast<QWidget*>(m_cmd_Exit)}) {
        if (w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void frmBoll::showBlocco(const std::optional<Blocco>& b) {
    blocco = b;
    m_txt_data_vidim->setText(b ? b->dataVidim.toString(QStringLiteral("dd/MM/yyyy")) : QString());
    m_txt_soggetto->setText(b ? b->soggetto : QString());
    m_txt_residuo->setText(b ? QString::number(b->residuo) : QString());
    m_txt_blocco->setText(b ? QString::number(b->primoFoglio()) : QString());
}

void frmBoll::AbilComa(bool on) {
    m_chk_bollato->setEnabled(on);
    m_frm_bollato->setEnabled(on);
    m_cmd_Create->setEnabled(on);
    m_cmd_Print->setEnabled(on);
    m_cmd_PrintCopy->setEnabled(on && BollCopyExists(g_PthEser));
    m_cmd_Exit->setEnabled(on);
}

void frmBoll::AbilPagb(bool on) {
    m_frm_pagbol->setEnabled(on);
    m_lbl_pagbol->setEnabled(on);
    m_txt_pagbol->setUpdatable(on);
}

void frmBoll::AbilBloc(bool on) {
    m_frm_blocco->setEnabled(on);
    for (QLabel* l : m_lbl_blocco) l->setEnabled(on);
    for (controls::edtCampo* f : {m_txt_data_vidim, m_txt_soggetto, m_txt_residuo, m_txt_blocco}) f->setUpdatable(on);
}

void frmBoll::AbilBoll(bool on) {
    m_frm_bollato->setEnabled(on);
    m_lbl_bollato->setEnabled(on);
    m_opt_pagbol->setEnabled(on);
    m_opt_blocco->setEnabled(on);
    AbilPagb(m_opt_pagbol->isChecked());
    AbilBloc(m_opt_blocco->isChecked());
}

void frmBoll::opt_Click() {
    AbilPagb(m_opt_pagbol->isChecked());
    AbilBloc(m_opt_blocco->isChecked());
    mostraPagine();
}

void frmBoll::chk_bollato_Click() {
    if (m_chk_bollato->isChecked()) {
        AbilBoll(true);
        return;
    }
    AbilBoll(false);
    AbilPagb(false);
    AbilBloc(false);
}

void frmBoll::AvanProg(int step) {
    if (m_prbProg->maximum() <= m_prbProg->value() + step) m_prbProg->setMaximum(m_prbProg->maximum() + step);
    m_prbProg->setValue(m_prbProg->value() + step);
    controls::DoEvents();
}

void frmBoll::showBar(const QString& help, int max) {
    m_lblHelp->setText(help);
    m_prbProg->setRange(0, max);
    m_prbProg->setValue(0);
    m_prbProg->show();
    controls::DoEvents();
}

void frmBoll::hideBar() {
    m_lblHelp->clear();
    m_prbProg->resetFormat();
    m_prbProg->setValue(0);
    m_prbProg->hide();
}

void frmBoll::Stampa_Bilancio() {
    Routine r(kBollModule, QStringLiteral("Stampa_Bilancio"));
    const int anno = g_Annc.trimmed().toInt();
    const db::Connection::Awaiting named(*g_cnDitt, MsgBollInRegistrazione(anno));
    const Commands before = commands();
    // The copy is made in a folder of its own; it becomes the year's copy only together with
    // the record of its pages.
    const QTemporaryDir folder(os::workTemplate());
    const QString made = folder.filePath(QStringLiteral("BilanInv.docx"));
    // While the copy is made the window yields: no other command runs meanwhile.
    auto building = [this] { setCommands({false, false, false, false}); };
    // A run that wrote nothing gives the window back as it was (its copy goes with its folder).
    auto undone = [&] {
        hideBar();
        setCommands(before);
    };
    // The register takes the pages of the copy made, counted on it.
    auto counted = [&] {
        return r.step([&] {
            beforeRecord([&] {
                BollStep("conteggio");
                contaCopia(made);
            });
        });
    };
    CopiaOutcome placed = CopiaOutcome::Recorded;
    os::DiskFault disco;       // what the disk refused or did not confirm of the copy's name
    StampaRegistrata stampata; // what the register records of this print
    // The year's copy made by another station meanwhile (or a stopped run's, put in place
    // then: what the disk did not confirm of it said first): nothing recorded here.
    auto inPlace = [&] {
        undone();
        const QString settled = MsgCopiaSistemata(SospesaOutcome::None, g_PthEser, disco);
        warn(paragraphs(settled, MsgGiaGenerata()));
        setCommands({false, true, true, true});
    };
    // The register records prints of the year that the user has not seen, their copy not
    // here (another station's documents folder, or taken away): asked whether to print the
    // year again after them. No records nothing here, as for a copy made meanwhile but without
    // a copy to print; Sì goes on from where the register stands now.
    auto notAgain = [&] {
        undone();
        setCommands({false, true, false, true});
    };
    // Whether the print goes on (asked and confirmed, the register read again, or nothing to ask).
    auto printAgain = [&](Ristampa* asked) {
        if (!r.step([&] { *asked = chiediRistampa(BollBilancioRefusal(g_PthEser)); })) return false;
        if (*asked == Ristampa::Rifiutata) {
            notAgain();
            return false;
        }
        return *asked == Ristampa::Nessuna || r.step([&] { riprendiRegistro(); });
    };
    // Recorded meanwhile, under the year's lock: the copy made is not the one to print; made
    // anew after the prints recorded, when the user says so.
    auto yearRecorded = [&] {
        undone();
        Ristampa asked = Ristampa::Nessuna;
        if (printAgain(&asked) && asked == Ristampa::Confermata) Stampa_Bilancio();
    };
    // The year's copy open in LibreOffice (its lock file beside it, the copy taken away from
    // under it) is put in place only when the user says so, asked before anything is recorded.
    ReplaceConsent held;
    auto mayPlace = [&] {
        held = AskReplace({BollCopyPath(g_PthEser)}, title());
        if (!held.go) undone();
        return held.go;
    };
    if (Ristampa asked = Ristampa::Nessuna; !printAgain(&asked)) return;
    if (m_opt_pagbol->isChecked()) {
        const std::optional<int> start = wholeNumber(m_txt_pagbol->Text());
        // The start page is back in the user's hands: refused, or a question answered No.
        auto again = [this] {
            m_txt_pagbol->setFocus();
            m_txt_pagbol->selectAll();
        };
        if (!start || *start < 1 || *start > PaginaInizialeMassima(nPagi)) {
            warn(MsgPaginaIniziale(nPagi));
            return again();
        }
        // A start page other than the register's next page prints pages that the register
        // records again, or leaves pages out of it: only when the user says so, asked before
        // the copy is made (its pages as the window counted them) and before anything is
        // locked or written.
        auto confirmed = [&](const QString& question) {
            return question.isEmpty() ||
                   MsgBox(question, MsgButtons::YesNo, MsgIcon::Question, title(), MsgDefault::Second) == AnsYes;
        };
        const QString asked = DomandaPaginaIniziale(pagbol, *start, nPagi);
        if (!confirmed(asked)) return again();
        building();
        showBar(QStringLiteral("Attendere. Creazione Bilancio per stampa su Libro Inventari in corso ..."), 15);
        nIniz = *start;
        if (!r.step([&] {
                beforeRecord([&] {
                    Bilancio_Pagbol(
                        g_PthEser, nIniz, sInte, g_Annc, [this] { AvanProg(1); }, made);
                });
            }) ||
            !counted())
            return undone();
        // The copy made may take other pages than the window counted: beyond the register's
        // last page it is refused, and pages printed again other than those named are asked
        // anew.
        if (*start > PaginaInizialeMassima(nPagi)) {
            undone();
            warn(MsgPaginaIniziale(nPagi));
            return again();
        }
        if (const QString now = DomandaPaginaIniziale(pagbol, *start, nPagi); now != asked) {
            hideBar();
            if (!confirmed(now)) {
                undone();
                return again();
            }
        }
        if (!mayPlace()) return;
        nIniz = *start + nPagi - 1;
        AvanProg(1);
        // The pages are recorded only with the copy written, and only when the register still
        // stands where this print started from; without them no copy stays.
        PagbolStart now;
        if (!r.step([&] {
                placed = RegistraCopiaPagbol(*g_cnDitt, g_PthEser, made, anno, pagbol, *start, nIniz, &now,
                                             m_viste, &disco);
            })) {
            nIniz = *start;
            undone();
            return watchSospesa();
        }
        if (placed == CopiaOutcome::InPlace) return inPlace();
        if (placed == CopiaOutcome::YearRecorded) {
            nIniz = *start;
            return yearRecorded();
        }
        if (placed == CopiaOutcome::Moved) {
            // Another station numbered those pages meanwhile: the print starts again from
            // where the register now stands.
            undone();
            pagbol = now;
            nIniz = now.nIniz;
            sInte = now.sInte;
            m_txt_pagbol->setText(QString::number(nIniz));
            warn(MsgPagbolMoved(nIniz));
            return;
        }
        pagbol.lastPage = PaginaRegistrata(pagbol, nIniz);
        stampata.dal = *start;
        stampata.al = nIniz;
    } else {
        building();
        showBar(QStringLiteral("Attendere. Creazione Bilancio per stampa su Libro Inventari in corso ..."), 15);
        // Refused: the wait text and the empty bar stay, the commands come back.
        if (!blocco) {
            setCommands(before);
            warn(MsgNoBlocchi());
            return;
        }
        const std::optional<int> residuo = wholeNumber(m_txt_residuo->Text());
        // The sheets left as the window shows them, for the pages of the copy as counted.
        auto refusal = [&] {
            if (!residuo || *residuo > FogliDisponibiliMassimi(nPagi)) return MsgFogliDisponibili(nPagi);
            return *residuo < nPagi ? MsgFogliInsufficienti() : QString();
        };
        if (const QString no = refusal(); !no.isEmpty()) {
            undone();
            warn(no);
            m_txt_residuo->setFocus();
            return;
        }
        bool found = true;
        if (!r.step([&] {
                beforeRecord([&] {
                    found = Bilancio_Blocchi(
                        g_PthEser, g_CFis, [this] { AvanProg(1); }, made);
                });
            }) ||
            !counted())
            return undone();
        if (const QString no = refusal(); !no.isEmpty()) {
            undone();
            warn(no);
            return;
        }
        if (!found) ModeCorr(QStringLiteral("INIZ_BILA"), QStringLiteral("Stampa Bilancio"));
        if (!mayPlace()) return;
        AvanProg(1);
        std::optional<Blocco> now;
        if (!r.step([&] {
                placed = RegistraCopiaBlocchi(*g_cnDitt, g_PthEser, made, anno, *blocco, nPagi, *residuo,
                                              QDate::currentDate(), g_uDefn, &now, m_viste, &disco);
            })) {
            undone();
            return watchSospesa();
        }
        if (placed == CopiaOutcome::InPlace) return inPlace();
        if (placed == CopiaOutcome::YearRecorded) return yearRecorded();
        if (placed == CopiaOutcome::Moved) {
            // Another print took the block's sheets meanwhile: nothing is recorded, and the
            // print starts again from where the register now stands.
            undone();
            showBlocco(now);
            warn(MsgBlocchiMoved(now, nPagi));
            return;
        }
        stampata.blocchi = true;
        stampata.dal = blocco->primoFoglio();
        stampata.al = blocco->nUtil + nPagi;
    }
    AvanProg(1);
    // Recorded: the copy is the year's, unless the disk refused it its name (then it waits
    // aside for the next opening).
    setCommands({false, true, placed != CopiaOutcome::RecordedAside, true});
    m_lbl_generato->show();
    // The wait is over before the question: the progress and its help line go first. A
    // "&Crea" whose wait the user gave up and that was recorded all the same was told so in
    // its one box: no question follows it. A copy that the disk did not take as asked is
    // told in the one box, what the folder holds said.
    hideBar();
    const QString told = MsgCopiaRegistrata(placed, g_PthEser, PagineStampa(stampata), disco);
    if (placed == CopiaOutcome::RecordedAside)
        warn(told);
    else if (placed == CopiaOutcome::RecordedNotSure)
        AskShow(told, ReplacedWhileOpen(held));
    else if (!db::Road::told())
        AskShow({}, ReplacedWhileOpen(held));
    focusBack();
}

void frmBoll::AskShow(const QString& told, const QString& open) {
    const QString copy = BollCopyPath(g_PthEser);
    const QString said = told.isEmpty() ? MsgDocumentoSalvato(copy, {}, open)
                                        : os::beforeDetail(told, open.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + open) +
                                              QStringLiteral("\r\n\r\nVuoi vederlo adesso?");
    if (MsgBox(said, MsgButtons::YesNo, MsgIcon::Question,
               msgTitle(QStringLiteral("Creazione Documenti."))) == AnsYes)
        ApriDocumento(copy, true, msgTitle(QStringLiteral("Creazione Documenti.")));
}

frmBoll::Commands frmBoll::commands() const {
    return {m_cmd_Create->isEnabled(), m_cmd_Print->isEnabled(), m_cmd_PrintCopy->isEnabled(), m_cmd_Exit->isEnabled()};
}

void frmBoll::setCommands(const Commands& c) {
    m_cmd_Create->setEnabled(c.create);
    m_cmd_Print->setEnabled(c.print);
    m_cmd_PrintCopy->setEnabled(c.printCopy);
    m_cmd_Exit->setEnabled(c.exit);
}

void frmBoll::cmd_Print_Click() {
    const QString bilancio = BollBilancioPath(g_PthEser);
    // Only the balance document itself is printed, never what a link in its place names.
    if (const QString no = os::notRegularFile(bilancio); !no.isEmpty()) {
        warn(os::documentRefusedText(bilancio, no));
        return;
    }
    if (!QFileInfo::exists(bilancio)) {
        warn(QStringLiteral("Il Documento di Bilancio non è stato trovato!"));
        return;
    }
    // The balance document as it is, not the register's copy.
    Print(bilancio, QStringLiteral("cmd_Print_Click"), QStringLiteral("Attendere. Stampa Bilancio in corso ..."));
}

void frmBoll::cmd_PrintCopy_Click() {
    const QString copy = BollCopyPath(g_PthEser);
    if (!BollCopyExists(g_PthEser)) {
        warn(QStringLiteral("La copia per il Libro Inventari non è stata trovata!\r\n(File: ") + copy + QLatin1Char(')'));
        return;
    }
    Print(copy, QStringLiteral("cmd_PrintCopy_Click"),
          QStringLiteral("Attendere. Stampa Bilancio su Libro Inventari in corso ..."));
}

void frmBoll::Print(const QString& document, const QString& routine, const QString& help) {
    const Commands before = commands();
    setCommands({false, false, false, false});
    showBar(help, int(qMin<qint64>(QFileInfo(document).size(), INT_MAX)));
    PrintWait wait = printWaitOn(m_prbProg);
    wait.over = [this] { hideBar(); };
    StampaDocumento(document, title(), kBollModule, routine, wait);
    hideBar();
    setCommands(before);
    focusBack();
}

} // namespace fer
