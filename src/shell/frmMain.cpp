#include "shell/frmMain.h"
#include "platform/os/SettingsStore.h"

#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/WaitCursor.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/KeyLocks.h"
#include "platform/controls/OnScreen.h"
#include "platform/controls/Units.h"
#include "platform/os/Launcher.h"
#include "platform/os/Office.h"
#include "platform/os/ProgramFolder.h"
#include "shell/WindowFactories.h"
#include "shell/frmConf.h"
#include "shell/frmOggi.h"
#include "shell/frmPrin.h"
#include "shell/frmProg.h"
#include "shell/frmPthL.h"
#include "shell/frmSplash.h"
#include "shell/lbShellEx.h"
#include "shell/spInizio.h"
#include "common/spStampa.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <memory>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QShortcutEvent>
#include <algorithm>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace fer {

using controls::twipsToPx;

namespace {

frmMain* g_main = nullptr;

const QString kMainModule = QStringLiteral("frmMain");

// Settings of the main window's place, in twips.
struct Place {
    const char* key;
    int fallback;
};
constexpr Place kPlaces[4] = {{"MainLeft", 1000}, {"MainTop", 1000}, {"MainWidth", 6500}, {"MainHeight", 6500}};

QString plain(QString caption) { return caption.remove(QLatin1Char('&')); }

// The client area scrolled back to its origin: the child windows return to the places they
// were given, and a place given now is where the area begins (a place given while it is
// scrolled would count from the corner in view, and the scroll range from that).
void scrollToOrigin(QMdiArea* mdi) {
    mdi->horizontalScrollBar()->setValue(0);
    mdi->verticalScrollBar()->setValue(0);
}

} // namespace

frmMain* MainForm() { return g_main; }

frmMain* CreateMainForm() {
    if (!g_main) g_main = new frmMain;
    return g_main;
}

void DestroyMainForm() {
    delete g_main;
    g_main = nullptr;
}


frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(productName() + QStringLiteral(" - Bilancio CEE"));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    // A child window keeps the size it is usable at: where the client area is smaller, the
    // area scrolls.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A child window closed: the scroll bars reach what is left, no further.
    m_mdi->viewport()->installEventFilter(this);
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    buildStatusBar();
    setMainWindowLink(this);
    setPromptParent(this);

    // Load: the place of the last run, and the version in panel 3.
    loadGeometry();
    setPanelText(3, QStringLiteral("Ver.: ") + ProgramVersion());
}

frmMain::~frmMain() {
    if (mainWindowLink() == this) setMainWindowLink(nullptr);
    setPromptParent(nullptr);
    if (g_main == this) g_main = nullptr;
}

QAction* frmMain::exitItem() { return item(QStringLiteral("mnuFileExit")); }
QSize frmMain::clientAreaSize() const { return m_mdi->viewport()->size(); }
QAction* frmMain::item(const QString& name) const { return m_items.value(name); }

QStringList frmMain::topMenuNames() {
    return {QStringLiteral("mnuFile"), QStringLiteral("mnuArch"), QStringLiteral("mnuRicl"),
            QStringLiteral("mnuBila"), QStringLiteral("mnuNota"), QStringLiteral("mnuServ"),
            QStringLiteral("mnuWindow"), QStringLiteral("mnuHelp")};
}

void frmMain::setTopMenusEnabled(bool on) {
    for (const QString& name : topMenuNames())
        if (QAction* a = item(name)) a->setEnabled(on);
}

QLabel* frmMain::panel(int n) const { return n >= 1 && n <= 8 ? m_panels[n - 1] : nullptr; }
void frmMain::showWindow() { controls::ShowPainted(this); }

void frmMain::setPanelText(int n, const QString& text) {
    if (QLabel* p = panel(n)) {
        p->setText(text);
        fitPanels();
        p->repaint();
    }
}
QString frmMain::panelText(int n) const { return panel(n) ? panel(n)->text() : QString(); }

void frmMain::setCompanyYear(const QString& code, const QString& name, const QString& year) {
    m_cDit->setText(code);
    m_eDit->setText(name);
    m_annc->setText(year);
}

QMenu* frmMain::addMenu(QMenu* parent, const QString& name, const QString& caption) {
    QMenu* m = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    m_menus.insert(name, m);
    m_items.insert(name, m->menuAction());
    return m;
}

QAction* frmMain::addItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> fn) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    m_items.insert(name, a);
    if (fn) {
        const QString handler = name + QStringLiteral("_Click");
        connect(a, &QAction::triggered, this, [handler, fn] { guarded(kMainModule, handler, fn); });
    }
    return a;
}

void frmMain::buildMenus() {
    using S = QString;
    // A child window of a module, opened by its factory with the members of the command.
    auto child = [this](WindowKey window, const char* caption, WindowArgs args = {}) {
        return [this, window, caption, args] { openChild(window, args, QString::fromUtf8(caption)); };
    };
    auto guardedChild = [this](WindowKey window, const char* caption, WindowArgs args = {}) {
        return [this, window, caption, args] {
            if (AggiTass()) openChild(window, args, QString::fromUtf8(caption));
        };
    };
    auto chart = [](int anno, const char* fAbb, const char* form) {
        WindowArgs a;
        a.x_Anno = anno;
        a.x_fAbb = QString::fromLatin1(fAbb);
        a.x_Form = QString::fromLatin1(form);
        return a;
    };
    auto form = [](const char* f) {
        WindowArgs a;
        a.x_Form = QString::fromLatin1(f);
        return a;
    };

    // &Imposta
    QMenu* file = addMenu(nullptr, S("mnuFile"), S("&Imposta"));
    addItem(file, S("mnuFileConf"), S("&Configurazione"), [this] { mnuFileConf_Click(); });
    addItem(file, S("mnuFilePthL"), S("&Percorso Archivi (importazione)"), [this] { mnuFilePthL_Click(); });
    file->addSeparator();
    QAction* aEse = addItem(file, S("mnuFileaEse"), S("&Apri Ditta/Esercizio"), [this] { mnuFileaEse_Click(); });
    aEse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    addItem(file, S("mnuFilefRic"), S("Tipo &Riclassificazione"), [] { TipoRicl(); })->setVisible(false);
    file->addSeparator();
    addItem(file, S("mnuFilePrin"), S("Stam&pante"), [this] { mnuFilePrin_Click(); });
    file->addSeparator();
    addItem(file, S("mnuFileData"), S("&Data Lavoro"), [] { ShowOggi(); });
    file->addSeparator();
    addItem(file, S("mnuFileExit"), S("&Esci"), [this] { close(); });

    // &Archivi
    QMenu* arch = addMenu(nullptr, S("mnuArch"), S("&Archivi"));
    QMenu* tass = addMenu(arch, S("mnuArchTass"), S("Tassonomia"));
    addItem(tass, S("mnuArchTass_Def"), S("Carica Riclassificazione di Default"), [] {
        if (AggiTass()) CariDefa();
    });
    addItem(tass, S("mnuArchTass_Sav"), S("Carica Riclassificazione Salvata"), [] {
        if (AggiTass()) CariSalv();
    });
    // The four variants of the CEE chart, as two submenus: the edit entries pass the
    // taxonomy-release guard first, the print entries (x_Form "2") do not.
    auto charts = [&](QMenu* parent, const QString& prefix, const char* xForm) {
        const bool edit = QLatin1String(xForm) == QLatin1String("1");
        const struct {
            const char* suffix;
            const char* caption;
            int anno;
        } reforms[] = {{"Pre", "P.d.C. CEE &Pre-Riforma", 2003}, {"Post", "P.d.C. CEE Post-&Riforma", 9999}};
        for (const auto& r : reforms) {
            QMenu* sub = addMenu(parent, prefix + QLatin1String(r.suffix), QString::fromLatin1(r.caption));
            const char* what = edit ? "P.d.C. CEE" : "Stampa P.d.C. CEE";
            for (const char* fAbb : {"O", "A"}) {
                const bool full = *fAbb == 'O';
                const WindowArgs args = chart(r.anno, fAbb, xForm);
                addItem(sub, sub->objectName() + QLatin1String(full ? "NAbb" : "Abbr"),
                        QString::fromLatin1(full ? "&Non Abbreviato" : "&Abbreviato"),
                        edit ? std::function<void()>(guardedChild(WindowKey::frmPCEE, what, args))
                             : std::function<void()>(child(WindowKey::frmPCEE, what, args)));
            }
        }
    };
    charts(arch, S("mnuArchPCEE"), "1");
    arch->addSeparator();
    addItem(arch, S("mnuArchOrdi"), S("Conti d'Ordine"),
            guardedChild(WindowKey::frmOrdi, "Conti d'Ordine", form("1")));
    arch->addSeparator();
    addItem(arch, S("mnuArchDeNI"), S("&Descrizioni Nota Integrativa"),
            child(WindowKey::frmDeNi, "Descrizioni Nota Integrativa", form("1")));
    arch->addSeparator();
    addItem(arch, S("mnuArchRicl"), S("&Riclassificazione"),
            child(WindowKey::frmRicl, "Riclassificazione", form("1")))
        ->setVisible(false);
    arch->addSeparator()->setVisible(false);
    QMenu* stam = addMenu(arch, S("mnuArchStam"), S("&Stampa"));
    charts(stam, S("mnuArchStamPCEE"), "2");
    stam->addSeparator();
    addItem(stam, S("mnuArchStamDeNI"), S("&Descrizioni Nota Integrativa"),
            child(WindowKey::frmDeNi, "Stampa Descrizioni Nota Integrativa", form("2")));

    // &Riclassifica (hidden for good)
    QMenu* ricl = addMenu(nullptr, S("mnuRicl"), S("&Riclassifica"));
    addItem(ricl, S("mnuRiclBila"), S("&Bilancio"), child(WindowKey::frmRicB, "Riclassifica Bilancio"));
    addItem(ricl, S("mnuRiclBCEE"), S("Conto &CEE"), child(WindowKey::frmRicC, "Riclassifica Conto CEE"));
    QMenu* pros = addMenu(ricl, S("mnuRiclPros"), S("&Prospetto Nota Integrativa"));
    addItem(pros, S("mnuRiclProsPadr"), S("&Principale"), child(WindowKey::frmRicP, "Prospetto Principale"));
    addItem(pros, S("mnuRiclProsFigl"), S("&Derivato"), child(WindowKey::frmRicF, "Prospetto Derivato"));

    // &Bilancio CEE
    QMenu* bila = addMenu(nullptr, S("mnuBila"), S("&Bilancio CEE"));
    addItem(bila, S("mnuBilaDefn"), S("De&finisci"), [this] { DefnGuard(); });
    addItem(bila, S("mnuBilaEdit"), S("&Modifica"), child(WindowKey::frmBilM, "Modifica Bilancio CEE"));
    addItem(bila, S("mnuBilaCrea"), S("Crea &Documento"), child(WindowKey::frmBilD, "Crea Documento"));
    QMenu* xbrl = addMenu(bila, S("mnuBilaXBRL"), S("XBRL"));
    addItem(xbrl, S("mnuBilaXBRLCrea"), S("&Genera Istanza"),
            guardedChild(WindowKey::frmBilX, "Genera Istanza XBRL"));
    addItem(xbrl, S("mnuBilaXbrlOpen"), S("&Visualizza Istanza"), [this] { mnuBilaXbrlOpen_Click(); });
    addItem(bila, S("mnuBilaStam"), S("&Stampa"), [this] { mnuBilaStam_Click(); });
    bila->addSeparator();
    addItem(bila, S("mnuBilaStamInv"), S("Stampa su &Libro Inventari"),
            child(WindowKey::frmBoll, "Stampa su Libro Inventari"));

    // &Nota Integrativa
    QMenu* nota = addMenu(nullptr, S("mnuNota"), S("&Nota Integrativa"));
    addItem(nota, S("mnuNotaEdit"), S("&Edita Prospetti/Commenti"),
            child(WindowKey::frmNota, "Edita Prospetti/Commenti"));
    nota->addSeparator();
    addItem(nota, S("mnuNotaDefn"), S("De&finisci"), [this] { DefnGuard(); });

    // &Servizio
    QMenu* serv = addMenu(nullptr, S("mnuServ"), S("&Servizio"));
    addItem(serv, S("mnuCreaTemp"), S("Crea Tabella Temporanea"), nullptr);

    // &Finestra, with the open child windows at its end
    QMenu* win = addMenu(nullptr, S("mnuWindow"), S("&Finestra"));
    addItem(win, S("mnuWindowCascade"), S("&Sovrapponi"), [this] { Cascade(); });
    addItem(win, S("mnuWindowTileHorizontal"), S("Affianca &Orizzontalmente"), [this] { TileHorizontal(); });
    addItem(win, S("mnuWindowTileVertical"), S("Affianca &Verticalmente"), [this] { TileVertical(); });
    addItem(win, S("mnuWindowArrangeIcons"), S("&Disponi Icone"), [this] { ArrangeIcons(); });
    connect(win, &QMenu::aboutToShow, this, [this] { refreshWindowList(); });

    // &?
    QMenu* help = addMenu(nullptr, S("mnuHelp"), S("&?"));
    addItem(help, S("mnuHelpAbout"),
            QStringLiteral("&Informazioni su ") + productName() + QStringLiteral("..."),
            [this] { mnuHelpAbout_Click(); });

    // As designed: these start disabled, the reclassification entries hidden for good.
    for (const char* name : {"mnuRicl", "mnuBilaDefn", "mnuNota", "mnuServ", "mnuWindow", "mnuHelp"})
        item(QString::fromLatin1(name))->setEnabled(false);
    item(S("mnuRicl"))->setVisible(false);
}

void frmMain::buildToolbar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("picTool"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(twipsToPx(405) + 4);
    addToolBar(Qt::TopToolBarArea, bar);

    auto label = [bar](const QString& name, const QString& text, int widthTwips) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        if (widthTwips > 0) {
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            l->setFixedWidth(twipsToPx(widthTwips));
        }
        l->setContentsMargins(4, 0, 4, 0);
        bar->addWidget(l);
        return l;
    };
    label(QStringLiteral("lblCond"), QStringLiteral("Ditta:"), 0);
    m_cDit = label(QStringLiteral("LBLcDit"), QString(), 615);
    m_eDit = label(QStringLiteral("LBLeDit"), QString(), 5175);
    label(QStringLiteral("lblEser"), QStringLiteral("Esercizio:"), 0);
    m_annc = label(QStringLiteral("lblAnnc"), QString(), 615);
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("linTool"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    bar->addWidget(line);

    auto button = [this, bar](const QString& name, QStyle::StandardPixmap icon, const QString& tip,
                              std::function<void()> fn) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        b->setFixedSize(twipsToPx(315) + 4, twipsToPx(315) + 4);
        bar->addWidget(b);
        const QString handler = name + QStringLiteral("_Click");
        connect(b, &QToolButton::clicked, this, [handler, fn] { guarded(kMainModule, handler, fn); });
    };
    button(QStringLiteral("cmdADit"), QStyle::SP_DirOpenIcon, QStringLiteral("Apri Ditta/Esercizio"),
           [this] { mnuFileaEse_Click(); });
    button(QStringLiteral("cmdOggi"), QStyle::SP_FileDialogInfoView, QStringLiteral("Imposta Data Lavoro"),
           [] { ShowOggi(); });
    button(QStringLiteral("cmdDefn"), QStyle::SP_DialogApplyButton,
           QStringLiteral("Definisci Bilancio e Nota Integrativa"), [this] { DefnGuard(); });
    button(QStringLiteral("cmdExit"), QStyle::SP_DialogCloseButton, QStringLiteral("Termina la procedra"),
           [this] { close(); });
}

void frmMain::buildStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar"));
    const QString texts[8] = {QStringLiteral("BLOC MAIUSC"), QStringLiteral("INS"), QString(),
                              QStringLiteral("Data Sistema:"), QString(), QString(),
                              QStringLiteral("Data Lavoro:"), QString()};
    for (int i = 0; i < 8; ++i) {
        auto* p = new QLabel(texts[i]);
        p->setObjectName(QStringLiteral("Panel") + QString::number(i + 1));
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setContentsMargins(4, 0, 4, 0);
        sb->addPermanentWidget(p, i == 2 ? 1 : 0);
        m_panels[i] = p;
    }
    m_panels[2]->setToolTip(QStringLiteral("Versione del programma"));
    // What the program is doing while the user waits (the bar's message, which its panels
    // leave no room for) stands in panel 3 meanwhile, cut to the panel's width.
    auto kept = std::make_shared<QString>();
    connect(sb, &QStatusBar::messageChanged, this, [this, kept](const QString& message) {
        QLabel* p = m_panels[2];
        if (message.isEmpty()) {
            if (!p->property("showsMessage").toBool()) return;
            p->setProperty("showsMessage", false);
            setPanelText(3, *kept);
            return;
        }
        if (!p->property("showsMessage").toBool()) *kept = p->text();
        p->setProperty("showsMessage", true);
        p->setText(p->fontMetrics().elidedText(message, Qt::ElideMiddle, p->contentsRect().width()));
        p->repaint();
    });
    // Panel 1: "BLOC MAIUSC" in black while Caps Lock is on, greyed while it is off.
    controls::KeyLocks& locks = controls::KeyLocks::instance();
    m_panels[0]->setEnabled(locks.capsLock());
    connect(&locks, &controls::KeyLocks::capsLockChanged, m_panels[0], &QLabel::setEnabled);
    const int dateWidth = m_panels[4]->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 8;
    m_panels[4]->setMinimumWidth(dateWidth);
    m_panels[7]->setMinimumWidth(dateWidth);
    m_panels[5]->setMinimumWidth(m_panels[5]->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 10);
    sb->installEventFilter(this);
    menuBar()->installEventFilter(this);
    // Panels 5 and 6: the system date and time, kept current.
    auto tick = [this] {
        const QDateTime now = QDateTime::currentDateTime();
        m_panels[4]->setText(italianDate(now.date()));
        m_panels[5]->setText(now.toString(QStringLiteral("HH:mm")));
    };
    tick();
    auto* clock = new QTimer(this);
    clock->setObjectName(QStringLiteral("tmrClock"));
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(1000);
}

// Every panel is as wide as its text and shown whole. When the bar is too narrow for all
// eight, panels make room in this order: the key indicators, the version, the time, the
// system date's caption and the system date, the work date's caption; the work date stays.
void frmMain::fitPanels() {
    static constexpr int kGiveWay[] = {0, 1, 2, 5, 3, 4, 6};
    QStatusBar* sb = statusBar();
    for (QLabel* p : m_panels) p->setVisible(true);
    for (int i : kGiveWay) {
        sb->layout()->invalidate();
        sb->layout()->activate();
        if (sb->minimumSizeHint().width() <= sb->width()) break;
        m_panels[i]->setVisible(false);
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize && watched == statusBar()) fitPanels();
    // Before the area works out its scroll range without the window that went: its origin
    // moves to the corner in view, the other windows staying where they are on the screen
    // (the range would otherwise keep reaching back to the old origin, over empty space).
    if (e->type() == QEvent::ChildRemoved && watched == m_mdi->viewport()) {
        QList<std::pair<QMdiSubWindow*, QPoint>> places;
        for (QMdiSubWindow* s : m_mdi->viewport()->findChildren<QMdiSubWindow*>(Qt::FindDirectChildrenOnly))
            if (!s->isMinimized() && !s->isMaximized()) places.append({s, s->pos()});
        scrollToOrigin(m_mdi);
        for (const auto& [s, at] : places) s->move(at);
    }
    // An access key that a top menu and a button of the active child window share goes to
    // the button, as the child's own keys come first (Alt+N is "Ge&nera", not "&Nota
    // Integrativa", while the notes workbench is in front).
    if (e->type() == QEvent::Shortcut && watched == menuBar()) {
        auto* se = static_cast<QShortcutEvent*>(e);
        if (se->isAmbiguous()) {
            if (QMdiSubWindow* sub = m_mdi->currentSubWindow(); sub && sub->widget()) {
                const auto buttons = sub->widget()->findChildren<QAbstractButton*>();
                for (QAbstractButton* b : buttons)
                    if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == se->key()) {
                        b->click();
                        return true;
                    }
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void frmMain::loadGeometry() {
    QSettings st(productName(), productName());
    st.beginGroup(QStringLiteral("Settings"));
    bool stored = false;
    for (const Place& p : kPlaces) stored = stored || st.contains(QString::fromLatin1(p.key));
    if (!stored) {
        st.endGroup();
        firstStartGeometry();
        return;
    }
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = st.value(QString::fromLatin1(kPlaces[i].key)).toString().trimmed().toInt(&ok);
        // A value that is not a number takes the default.
        if (!ok) v[i] = kPlaces[i].fallback;
    }
    st.endGroup();
    move(twipsToPx(v[0]), twipsToPx(v[1]));
    resize(qMax(1, twipsToPx(v[2])), qMax(1, twipsToPx(v[3])));
}

void frmMain::firstStartGeometry() {
    // Measured once, when the window is shown (the status bar then shows its size grip and
    // the style's own margins): see showEvent.
    m_firstStart = true;
    m_unplaced = geometry();
}

QRect frmMain::firstStartRect() {
    // Wide enough for the menus, the whole toolbar and every status panel (as far as the
    // screen allows), centred on the screen.
    QStatusBar* sb = statusBar();
    for (QLabel* p : m_panels) p->setVisible(true);
    sb->layout()->invalidate();
    sb->layout()->activate();
    const QToolBar* bar = findChild<QToolBar*>(QStringLiteral("picTool"));
    int width = std::max({menuBar()->sizeHint().width(), bar ? bar->sizeHint().width() : 0,
                          sb->sizeHint().width(), twipsToPx(kPlaces[2].fallback)});
    int height = std::max(twipsToPx(kPlaces[3].fallback), width * 2 / 3);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return QRect(pos(), QSize(width, height));
    const QRect area = screen->availableGeometry();
    // Room for the window's frame, which the desktop adds around it.
    width = std::min(width, area.width() - 16);
    height = std::min(height, area.height() - 48);
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(width, height), area);
}

void frmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!m_firstStart) return;
    m_firstStart = false;
    // A place given meanwhile stays, unless the window would show less than a first start.
    const QRect r = firstStartRect();
    if (geometry() == m_unplaced || r.width() > width()) setGeometry(r);
    fitPanels();
}

void frmMain::saveGeometry_() {
    if (isMinimized()) return;
    if (m_firstStart) { // never shown: the first start's place
        m_firstStart = false;
        setGeometry(firstStartRect());
    }
    QSettings st(productName(), productName());
    st.beginGroup(QStringLiteral("Settings"));
    const int v[4] = {pos().x(), pos().y(), width(), height()};
    for (int i = 0; i < 4; ++i)
        os::storeSetting(st, QString::fromLatin1(kPlaces[i].key), QString::number(v[i] * controls::TwipsPerPixel));
    st.endGroup();
}

void frmMain::closeEvent(QCloseEvent* e) {
    if (m_unloaded) {
        e->accept();
        return;
    }
    if (FormAperCount() > 0) {
        MsgBox(QStringLiteral("Chiudi tutti i form"), MsgButtons::OKOnly, MsgIcon::None, msgTitle(QStringLiteral("Esci.")));
        e->ignore();
        return;
    }
    Unload();
    e->accept();
}

void frmMain::EndSession() {
    if (m_unloaded) return;
    Unload(true);
    hide();
}

void frmMain::Unload(bool quiet) {
    m_unloaded = true;
    saveGeometry_();
    if (g_cnComu) {
        // The session's end asks nothing: nobody would answer.
        if (quiet) ReleaseLockAtEnd();
        else if (g_Modo == QLatin1String("1"))
            guarded(
                kMainModule, QStringLiteral("Form_Unload"), [] { FreeUser(); },
                QStringLiteral(
                    "L'accesso dell'utente non è stato rilasciato sul server: il prossimo accesso lo "
                    "riprenderà."));
        g_cnComu->close();
        g_cnComu.reset();
        if (g_cnDitt) {
            g_cnDitt->close();
            g_cnDitt.reset();
        }
    }
    // At the session's end the process ends right after (EndProgram): the windows still open
    // are not closed one by one, as the event loop's end would close them, since what they
    // do on closing (commit a cell, ask about changes) would reach archives closed now and
    // wait for an answer that nobody would give.
    if (!quiet) QCoreApplication::quit();
}

namespace {

// After a lost link failed part of an opening: whether both connections work again (a lost
// one is opened again now, quietly: its failure was shown already).
bool connectionsBack() {
    for (db::Connection* cn : {g_cnComu.get(), g_cnDitt.get()}) {
        if (!cn || !cn->isLost()) continue;
        try {
            cn->reopen();
        } catch (const AppError&) {
            return false;
        }
    }
    return true;
}

} // namespace

QSize frmMain::openingSize(QSize least) const {
    // The client area as it shows now, or what the window needs; a window taller (wider) than
    // the area leaves the scroll bar that it brings its width (height), where it can.
    const QSize area = clientAreaSize();
    QSize size = area.expandedTo(least);
    const int bar = m_mdi->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_mdi);
    if (size.height() > area.height() && !m_mdi->verticalScrollBar()->isVisible())
        size.setWidth(std::max(least.width(), area.width() - bar));
    if (size.width() > area.width() && !m_mdi->horizontalScrollBar()->isVisible())
        size.setHeight(std::max(least.height(), area.height() - bar));
    return size;
}

QWidget* frmMain::openChild(WindowKey window, const WindowArgs& args, const QString& caption) {
    if (!WindowFactories::has(window)) {
        NotAvailable(caption, plain(caption) + QLatin1Char('.'));
        return nullptr;
    }
    for (int attempt = 0;; ++attempt) {
        const quint64 losses = db::Connection::lossFailures();
        QPointer<QWidget> w = WindowFactories::create(window, args);
        if (!w) return nullptr;
        keepUsable(w);
        QPointer<QMdiSubWindow> sub = m_mdi->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // Shown first: a hidden window counts for nothing in the size its frame needs.
        w->show();
        sub->setGeometry(QRect(QPoint(0, 0), openingSize(sub->minimumSizeHint())));
        sub->show();
        if (db::Connection::lossFailures() == losses) return w;
        // The link to the server broke while the window read its data: it would stay open
        // without them, as if the company had none. It closes; when the server answers
        // again (the user chose Retry once it was back), it opens again, once.
        if (sub) sub->close();
        if (attempt > 0 || !connectionsBack()) return nullptr;
    }
}

void frmMain::openModal(WindowKey window, const WindowArgs& args, const QString& caption) {
    if (!WindowFactories::has(window)) {
        NotAvailable(caption, plain(caption) + QLatin1Char('.'));
        return;
    }
    std::unique_ptr<QWidget> w(WindowFactories::create(window, args));
    auto* dlg = qobject_cast<QDialog*>(w.get());
    if (!dlg) return;
    dlg->setParent(this, dlg->windowFlags() | Qt::Dialog);
    dlg->exec();
}

void frmMain::refreshWindowList() {
    QMenu* win = m_menus.value(QStringLiteral("mnuWindow"));
    for (QAction* a : std::as_const(m_windowList)) {
        win->removeAction(a);
        a->deleteLater();
    }
    m_windowList.clear();
    const QList<QMdiSubWindow*> subs = m_mdi->subWindowList();
    if (subs.isEmpty()) return;
    QAction* sep = win->addSeparator();
    m_windowList << sep;
    int n = 0;
    for (QMdiSubWindow* s : subs) {
        QAction* a = win->addAction(QStringLiteral("&%1 %2").arg(++n).arg(s->windowTitle()));
        a->setObjectName(QStringLiteral("mnuWindowList"));
        a->setCheckable(true);
        a->setChecked(s == m_mdi->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, s] { m_mdi->setActiveSubWindow(s); });
        m_windowList << a;
    }
}

namespace {

// The child windows that are not minimized, in the order they were opened.
QList<QMdiSubWindow*> arranged(QMdiArea* mdi) {
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : mdi->subWindowList())
        if (!s->isMinimized() && !s->isHidden()) subs << s;
    return subs;
}

// The child windows side by side (vertical) or one above the other (horizontal), sharing
// the client area; a window that its share cannot hold keeps the size it is usable at, the
// next one follows it and the area scrolls.
void tile(QMdiArea* mdi, bool horizontal) {
    const QList<QMdiSubWindow*> subs = arranged(mdi);
    if (subs.isEmpty()) return;
    scrollToOrigin(mdi);
    const QSize area = mdi->maximumViewportSize();
    const int n = int(subs.size());
    const int room = horizontal ? area.height() : area.width();
    const int share = room / n;
    // Each window's share along the arrangement, at least what it needs.
    QList<int> along;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        subs[i]->showNormal();
        const QSize least = subs[i]->minimumSizeHint();
        const int mine = i == n - 1 && total < room ? room - total : share;
        along << std::max(mine, horizontal ? least.height() : least.width());
        total += along.last();
    }
    // Across: the whole client area, less the scroll bar that an overflow along brings.
    int across = horizontal ? area.width() : area.height();
    if (total > room)
        across -= mdi->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mdi);
    int at = 0;
    for (int i = 0; i < n; ++i) {
        const QSize least = subs[i]->minimumSizeHint();
        if (horizontal) subs[i]->setGeometry(0, at, std::max(across, least.width()), along[i]);
        else subs[i]->setGeometry(at, 0, along[i], std::max(across, least.height()));
        at += along[i];
    }
}

} // namespace

void frmMain::keepUsable(QWidget* w) {
    // The size the window was drawn at, or what its layout needs: smaller, its controls
    // would overlap or leave the window.
    QSize usable = w->minimumSizeHint().expandedTo(w->minimumSize());
    if (w->testAttribute(Qt::WA_Resized)) usable = usable.expandedTo(w->size());
    w->setMinimumSize(usable);
}

void frmMain::Cascade() {
    // Each window keeps its size (at least the one it is usable at, at most what the client
    // area leaves below and right of its place), one title bar lower and further right than
    // the one before it; the last one opened in front.
    const QList<QMdiSubWindow*> subs = arranged(m_mdi);
    if (subs.isEmpty()) return;
    scrollToOrigin(m_mdi);
    const QSize area = m_mdi->maximumViewportSize();
    QStyleOptionTitleBar bar;
    bar.initFrom(subs.first());
    const int step = std::max(
        8, subs.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, subs.first()) + 4);
    // The offsets start again from the corner before a window would keep less than half the area.
    const int places = std::max(1, std::min(area.width(), area.height()) / 2 / step);
    for (int i = 0; i < subs.size(); ++i) {
        QMdiSubWindow* s = subs[i];
        s->showNormal();
        const int offset = (i % places) * step;
        const QSize least = s->minimumSizeHint();
        const QSize room(area.width() - offset, area.height() - offset);
        const QSize size = s->size().boundedTo(room).expandedTo(least);
        s->setGeometry(offset, offset, size.width(), size.height());
        s->raise();
    }
    m_mdi->setActiveSubWindow(subs.last());
}

void frmMain::TileHorizontal() { tile(m_mdi, true); }
void frmMain::TileVertical() { tile(m_mdi, false); }

void frmMain::ArrangeIcons() {
    // The minimized child windows in a row along the bottom of the client area.
    scrollToOrigin(m_mdi);
    int x = 0;
    const QSize area = clientAreaSize();
    for (QMdiSubWindow* s : m_mdi->subWindowList()) {
        if (!s->isMinimized()) continue;
        const QSize sz = s->size();
        if (x + sz.width() > area.width() && x > 0) x = 0;
        s->move(x, area.height() - sz.height());
        x += sz.width();
    }
}

void frmMain::mnuFileConf_Click() {
    if (FormAperCount() > 0) {
        MsgBox(QStringLiteral("Chiudi tutti i form."), MsgButtons::OKOnly, MsgIcon::Exclamation,
               msgTitle(QStringLiteral("Configurazione.")));
        return;
    }
    const QString keptMode = g_Modo;
    const QString keptLogin = g_Login;
    bool ok = false;
    {
        frmConf dlg(this);
        dlg.exec();
        ok = dlg.Ok;
    }
    if (!ok) return;
    if (g_cnDitt) {
        g_cnDitt->close();
        g_cnDitt.reset();
    }
    if (g_cnComu) {
        if (keptMode == QLatin1String("1")) FreeUserOf(keptLogin);
        g_cnComu->close();
        g_cnComu.reset();
    }
    OpenDBCo(kMainModule, QStringLiteral("mnuFileConf_Click"));
}

void frmMain::mnuFilePthL_Click() {
    frmPthL dlg(this);
    dlg.Flnm = QStringLiteral("ANADIT");
    dlg.exec();
}

void frmMain::mnuFileaEse_Click() { SeleDitt(); }

void frmMain::mnuFilePrin_Click() {
    frmPrin dlg(this);
    dlg.exec();
}

void frmMain::DefnGuard() {
    if (FormAperCount() > 0) {
        MsgBox(QStringLiteral("Chiudi tutti i form"), MsgButtons::OKOnly, MsgIcon::None,
               msgTitle(QStringLiteral("Definisci Bilancio/Nota Integrativa.")));
        return;
    }
    if (!WindowFactories::has(WindowKey::frmDefn)) {
        NotAvailable(QStringLiteral("Definisci Bilancio e Nota Integrativa"),
                     QStringLiteral("Definisci Bilancio/Nota Integrativa."));
        return;
    }
    WindowArgs args;
    args.x_Form = QStringLiteral("0");
    std::unique_ptr<QWidget> w(WindowFactories::create(WindowKey::frmDefn, args));
    if (auto* dlg = qobject_cast<QDialog*>(w.get())) {
        dlg->setParent(this, dlg->windowFlags() | Qt::Dialog);
        dlg->exec();
    }
}

void frmMain::mnuHelpAbout_Click() {
    frmSplash about(this);
    about.showButtons();
    about.exec();
}

void frmMain::mnuBilaStam_Click() {
    const QString title = msgTitle(QStringLiteral("Stampa Bilancio."));
    const QString doc = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    if (g_PthEser.trimmed().isEmpty() || !QFileInfo::exists(doc)) {
        MsgBox(QStringLiteral("Il Documento di Bilancio non è stato trovato!"), MsgButtons::OKOnly,
               MsgIcon::Exclamation, title);
        return;
    }
    frmProg prog;
    prog.lblProg()->setText(QStringLiteral("Stampa Bilancio in corso ..."));
    prog.prbProg()->setMinimum(0);
    prog.prbProg()->setMaximum(int(qMin<qint64>(QFileInfo(doc).size(), INT_MAX)));
    prog.prbProg()->setValue(0);
    prog.raise();
    prog.show();
    prog.repaint();
    PrintWait wait = printWaitOn(prog.prbProg());
    wait.over = [&prog] { prog.hide(); };
    StampaDocumento(doc, title, kMainModule, QStringLiteral("mnuBilaStam_click"), wait);
    prog.hide();
}

QString XbrlViewerArgument(const QString& viewerFolder, const QString& instanceFile) {
    return QUrl::fromLocalFile(QDir(viewerFolder).filePath(QStringLiteral("visualizzaXML.html"))).toString() +
           QStringLiteral("?parmFileXml=") + QUrl::fromLocalFile(instanceFile).toString();
}

void frmMain::mnuBilaXbrlOpen_Click() {
    const QString title = msgTitle(QStringLiteral("Visualizza Istanza."));
    const QString viewer = os::programFile(QStringLiteral("ic_xbrl"));
    const QString vat = g_PIva.trimmed();
    // The VAT number names a file: letters and digits only.
    static const QRegularExpression vatRx(QStringLiteral("^[A-Za-z0-9]+\\z"));
    if (!vatRx.match(vat).hasMatch()) {
        MsgBox(QStringLiteral("La partita IVA della ditta (") + vat +
                   QStringLiteral(") non è valida: l'istanza XBRL non può essere cercata."),
               MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        return;
    }
    const QString instance = QDir(g_PthEser).filePath(QStringLiteral("istanza_") + vat + QStringLiteral(".xbrl"));
    if (!QFileInfo::exists(instance)) {
        MsgBox(QStringLiteral("L'istanza XBRL non è stata trovata (") + instance +
                   QStringLiteral("): generarla con \"Genera Istanza\"."),
               MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        return;
    }
    ShellError err;
    const QString program = QDir(viewer).filePath(QStringLiteral("ic_xbrl"));
    bool started = false;
    {
        const WaitCursor busy(QStringLiteral("Apertura dell'istanza ") +
                              QDir::toNativeSeparators(instance) +
                              QStringLiteral(" nel visualizzatore XBRL ..."));
        started = ShellExec(program, {XbrlViewerArgument(viewer, instance)}, viewer, QStringLiteral("open"),
                            this, &err);
    }
    if (started) return;
    // The viewer ran and found nothing to show the instance with: told as any document is.
    if (err.number == ShellExecError(os::LaunchNoAssociation).number)
        MsgBox(MsgApriDocumento(instance, os::LaunchNoAssociation), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
    else
        MsgBox(QStringLiteral("Impossibile avviare il visualizzatore XBRL (") + program + QStringLiteral("):\r\n") +
                   QString::number(err.number) + QLatin1Char(' ') + err.message,
               MsgButtons::OKOnly, MsgIcon::Exclamation, title);
}

} // namespace fer
