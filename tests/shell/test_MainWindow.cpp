// The main window: menus as designed, refusals while windows are open, its place in the
// settings, the commands whose windows come from other modules, print and viewer.
#include "ShellFixture.h"

#include "shell/frmLogin.h"
#include "shell/spInizio.h"

#include "platform/controls/KeyLocks.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace fer::test {
namespace {

// Shared helpers for the main window tests. The form comes from CreateMainForm() and is reached
// again through main(), so a test can set up settings or globals first and then keep addressing
// the same window until DestroyMainForm().
class MainWindowTest : public ShellTest {
protected:
    frmMain* main() { return CreateMainForm(); }
    // Menu entries are looked up by object name. Callers use the result directly, so the name has
    // to be one the main window knows.
    QAction* item(const char* name) { return main()->item(QString::fromLatin1(name)); }
    // A child window registered as the windows of the other modules register.
    QWidget* openDummy() {
        // The MDI area wraps the widget in a subwindow and takes ownership. The raw pointer is
        // returned because CloseForm needs the same widget to undo the registration.
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("frmProva"));
        main()->mdiArea()->addSubWindow(w)->show();
        // Being in the MDI area is not the whole registration: OpenForm also gets the form number
        // and the menu entry that opened the window. CloseForm must later get the same three
        // values.
        OpenForm(w, QStringLiteral("1"), item("mnuBilaEdit"));
        return w;
    }
};

TEST_F(MainWindowTest, MenusAsDesigned) {
    EXPECT_EQ(main()->windowTitle(), QStringLiteral("Ferlano - Bilancio CEE"));
    const char* const hidden[] = {"mnuRicl", "mnuFilefRic", "mnuArchRicl"};
    // Streaming the name tells which entry failed, since the loop shares one line of code. mnuRicl
    // is in both lists: it is hidden and disabled as well.
    for (const char* n : hidden) EXPECT_FALSE(item(n)->isVisible()) << n;
    const char* const disabled[] = {"mnuRicl", "mnuBilaDefn", "mnuNota", "mnuServ", "mnuWindow", "mnuHelp"};
    for (const char* n : disabled) EXPECT_FALSE(item(n)->isEnabled()) << n;
    struct Caption {
        const char* name;
        const char* text;
    } captions[] = {{"mnuFile", "&Imposta"},
                    {"mnuFilePthL", "&Percorso Archivi (importazione)"},
                    {"mnuFileaEse", "&Apri Ditta/Esercizio"},
                    {"mnuArchOrdi", "Conti d'Ordine"},
                    {"mnuArchStamPCEEPostAbbr", "&Abbreviato"},
                    {"mnuBilaXbrlOpen", "&Visualizza Istanza"},
                    {"mnuBilaStamInv", "Stampa su &Libro Inventari"},
                    {"mnuCreaTemp", "Crea Tabella Temporanea"},
                    {"mnuWindowArrangeIcons", "&Disponi Icone"},
                    {"mnuHelpAbout", "&Informazioni su Ferlano..."}};
    // Captions are compared with their ampersands, so a lost or moved mnemonic fails here too.
    for (const Caption& c : captions) EXPECT_EQ(item(c.name)->text(), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(item("mnuFileaEse")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_NE(main()->findChild<QAction*>(QStringLiteral("mnuFileExit")), nullptr);
    EXPECT_EQ(main()->findChild<QToolButton*>(QStringLiteral("cmdExit"))->toolTip(), QStringLiteral("Termina la procedra"));
    EXPECT_EQ(main()->panelText(3), QStringLiteral("Ver.: 1.0.0"));
    EXPECT_EQ(main()->panelText(7), QStringLiteral("Data Lavoro:"));
    EXPECT_EQ(main()->panel(3)->toolTip(), QStringLiteral("Versione del programma"));
}

TEST_F(MainWindowTest, RefusalsWhileAWindowIsOpen) {
    main()->show();
    QWidget* w = openDummy();
    // One registered window disables both the exit entry and the entry handed to OpenForm.
    EXPECT_FALSE(item("mnuFileExit")->isEnabled());
    EXPECT_FALSE(item("mnuBilaEdit")->isEnabled());

    // Four refused commands follow, and their prompts are checked in this order: toolbar exit,
    // window close, configuration, definition. A click on a disabled button does nothing, so the
    // prompts from cmdExit and cmdDefn also show that these buttons stay enabled, unlike the exit
    // entry.
    main()->findChild<QToolButton*>(QStringLiteral("cmdExit"))->click();
    main()->close();
    item("mnuFileConf")->trigger();
    main()->findChild<QToolButton*>(QStringLiteral("cmdDefn"))->click();
    EXPECT_TRUE(main()->isVisible());
    // An assertion rather than an expectation, because the lines below index the list up to 3.
    ASSERT_EQ(prompts.requests().size(), 4);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Chiudi tutti i form"));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Esci."));
    EXPECT_EQ(prompts.texts()[1], QStringLiteral("Chiudi tutti i form"));
    // The configuration command has its own wording, with a final full stop, and the exclamation
    // icon. The other three texts have no full stop.
    EXPECT_EQ(prompts.texts()[2], QStringLiteral("Chiudi tutti i form."));
    EXPECT_EQ(prompts.requests()[2].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompts.requests()[2].title, QStringLiteral("Ferlano: Configurazione."));
    EXPECT_EQ(prompts.texts()[3], QStringLiteral("Chiudi tutti i form"));
    EXPECT_EQ(prompts.requests()[3].title, QStringLiteral("Ferlano: Definisci Bilancio/Nota Integrativa."));

    // Taking back the registration is what lifts the refusal; the test does not close the widget
    // itself.
    CloseForm(w, QStringLiteral("1"), item("mnuBilaEdit"));
    EXPECT_TRUE(item("mnuFileExit")->isEnabled());
    main()->close();
    EXPECT_FALSE(main()->isVisible());
    // Still the four earlier prompts: once no window is registered, closing asks nothing.
    EXPECT_EQ(prompts.requests().size(), 4);
}

TEST_F(MainWindowTest, PlaceInTheSettingsInTwips) {
    // The values must be stored and synced before the first main() below, because position and
    // size are checked right after creation, before the window is shown.
    QSettings st(QStringLiteral("Ferlano"), QStringLiteral("Ferlano"));
    st.setValue(QStringLiteral("Settings/MainLeft"), QStringLiteral("1500"));
    st.setValue(QStringLiteral("Settings/MainTop"), QStringLiteral("abc")); // not a number: the default
    st.setValue(QStringLiteral("Settings/MainWidth"), QStringLiteral("9000"));
    st.setValue(QStringLiteral("Settings/MainHeight"), QStringLiteral("7500"));
    st.sync();
    frmMain* m = main();
    // Stored places are in twips, 15 to the pixel: 1500 / 15 = 100 for the left edge, 9000 / 15 =
    // 600 and 7500 / 15 = 500 for the size. The unreadable top falls back to 67 pixels without
    // disturbing the other three values.
    EXPECT_EQ(m->pos(), QPoint(100, 67));
    EXPECT_EQ(m->size(), QSize(600, 500));
    m->show();
    m->resize(640, 480);
    m->close();
    // Sync again before reading, so that st sees what the window wrote while closing. The way back
    // multiplies: 640 * 15 = 9600 and 480 * 15 = 7200.
    st.sync();
    EXPECT_EQ(st.value(QStringLiteral("Settings/MainWidth")).toString(), QStringLiteral("9600"));
    EXPECT_EQ(st.value(QStringLiteral("Settings/MainHeight")).toString(), QStringLiteral("7200"));
    // Without this, main() would hand back the closed window instead of building a new one.
    DestroyMainForm();

    // Closed while minimized: the stored place stays as it was.
    frmMain* again = main();
    again->show();
    // A size different from the stored one makes the check meaningful: if closing while minimized
    // saved it, the width would read 300 * 15 = 4500 instead of 9600.
    again->resize(300, 300);
    again->showMinimized();
    again->close();
    st.sync();
    EXPECT_EQ(st.value(QStringLiteral("Settings/MainWidth")).toString(), QStringLiteral("9600"));
}

// A first start (no place stored): the menus, the whole toolbar and the status panels show,
// the window centred on the screen.
TEST_F(MainWindowTest, FirstStartShowsTheWholeWindowCentred) {
    frmMain* m = main();
    m->show();
    // Geometry is reliable once the window system has really put the window up, so the
    // measurements wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    const QRect area = m->screen()->availableGeometry();
    // Centres are whole pixels, so odd and even sizes can differ by one on each axis. A total
    // distance of 2 allows for that rounding.
    EXPECT_LE((m->geometry().center() - area.center()).manhattanLength(), 2);
    EXPECT_GE(m->menuBar()->width(), m->menuBar()->sizeHint().width());
    auto* bar = m->findChild<QToolBar*>(QStringLiteral("picTool"));
    ASSERT_NE(bar, nullptr);
    // A toolbar that is too narrow hides the widgets that do not fit behind its extension button.
    // Each one must therefore be visible and end inside the bar's contents.
    for (QAction* a : bar->actions()) {
        const QWidget* w = bar->widgetForAction(a);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_LE(w->geometry().right(), bar->contentsRect().right()) << w->objectName().toStdString();
    }
    for (int n = 1; n <= 8; ++n) EXPECT_TRUE(m->panel(n)->isVisible()) << n;
}

TEST_F(MainWindowTest, StatusPanelsAreShownWholeAndApart) {
    frmMain* m = main();
    m->show();
    // The first-start width, then a wide window: the panels shown are whole and apart.
    for (int width : {m->width(), 1600}) {
        m->resize(width, m->height());
        // Lets the resize and the status bar's new layout take effect before anything is measured.
        QApplication::processEvents();
        // Starting at -1 lets the first visible panel sit at x = 0. After that, right holds the
        // last pixel of the previous panel, so the next one must begin beyond it: panels may touch
        // but not overlap.
        int shown = 0, right = -1;
        for (int n = 1; n <= 8; ++n) {
            const QLabel* p = m->panel(n);
            // In a narrow window some panels may be hidden rather than cut. Panel 8 is not one of
            // them, as checked after the loop, and at 1600 pixels none may be missing.
            if (!p->isVisible()) continue;
            ++shown;
            EXPECT_GE(p->width(), p->sizeHint().width()) << "panel " << n << " at " << width;
            EXPECT_GT(p->x(), right) << "panel " << n << " at " << width;
            right = p->geometry().right();
        }
        EXPECT_TRUE(m->panel(8)->isVisible()) << width;
        EXPECT_LE(right, m->statusBar()->width()) << width;
        if (width == 1600) {
            EXPECT_EQ(shown, 8);
        }
    }
}

// "BLOC MAIUSC" follows the Caps Lock state: greyed while off, black while on.
TEST_F(MainWindowTest, TheCapsLockPanelFollowsTheLock) {
    controls::KeyLocks& locks = controls::KeyLocks::instance();
    // The lock state lives in a shared instance, so the test sets it explicitly before looking at
    // the panel.
    locks.setCapsLock(false);
    EXPECT_FALSE(main()->panel(1)->isEnabled());
    locks.setCapsLock(true);
    EXPECT_TRUE(main()->panel(1)->isEnabled());
    locks.setCapsLock(false);
    EXPECT_FALSE(main()->panel(1)->isEnabled());
    // Panel 2 stays enabled with Caps Lock off, so the greying concerns panel 1 alone.
    EXPECT_TRUE(main()->panel(2)->isEnabled());
}

TEST_F(MainWindowTest, WindowsOfOtherModulesComeFromTheFactoriesOrAreSaidMissing) {
    // No factory is set for this window, so the command ends in a message that names the missing
    // function.
    item("mnuBilaEdit")->trigger();
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0],
              QStringLiteral("La funzione «Modifica Bilancio CEE» non è ancora disponibile in questa versione del programma."));

    QList<WindowArgs> opened;
    // The factory records the arguments of each call and returns a bare widget. Placing that
    // widget in the MDI area is left to the shell, as the subwindow count below confirms.
    WindowFactories::set(WindowKey::frmPCEE, [&](const WindowArgs& a) {
        opened << a;
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("frmPCEE"));
        return w;
    });
    bool guard = false;
    ShellRoutines::setAggiTass([&] { return guard; });
    item("mnuArchPCEEPreAbbr")->trigger(); // the guard says no: nothing opens
    EXPECT_TRUE(opened.isEmpty());
    guard = true;
    item("mnuArchPCEEPreAbbr")->trigger();
    item("mnuArchStamPCEEPostNAbb")->trigger(); // print entries have no guard
    // The guard is turned off again before the second print entry, which must open all the same.
    // So opened[0] comes from the guarded entry, and opened[1] and opened[2] from the two print
    // entries.
    guard = false;
    item("mnuArchStamPCEEPostAbbr")->trigger();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].x_Anno, 2003);
    EXPECT_EQ(opened[0].x_fAbb, QStringLiteral("A"));
    EXPECT_EQ(opened[0].x_Form, QStringLiteral("1"));
    EXPECT_EQ(opened[1].x_Anno, 9999);
    EXPECT_EQ(opened[1].x_fAbb, QStringLiteral("O"));
    EXPECT_EQ(opened[1].x_Form, QStringLiteral("2"));
    EXPECT_EQ(opened[2].x_fAbb, QStringLiteral("A"));
    // Three commands give three subwindows: a second request for the same window key does not
    // reuse the first window. The list is in creation order, which the tiling check relies on.
    const QList<QMdiSubWindow*> subs = main()->mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 3);
    main()->show();
    item("mnuWindowTileVertical")->trigger(); // side by side, each a third of the width
    // Integer division, as in the expected positions: a client width of 1000 gives a third of 333
    // and left edges at 0, 333 and 666.
    const int third = main()->clientAreaSize().width() / 3;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(subs[i]->geometry().x(), i * third);
        EXPECT_EQ(subs[i]->geometry().height(), main()->clientAreaSize().height());
    }
    for (QMdiSubWindow* s : subs) s->close();
}

TEST_F(MainWindowTest, AboutBoxShowsItsButtons) {
    g_DittUtil = QStringLiteral("Studio Rossi");
    // The About box is modal, so trigger() does not return until it closes. The step that inspects
    // and dismisses it has to be queued beforehand.
    ModalDriver driver;
    driver.then([](QDialog* d) {
        EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("cmdOK"))->isVisible());
        EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("cmdSysInfo"))->isVisible());
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lblEper"))->text(), QStringLiteral("Studio Rossi"));
        click(d, QStringLiteral("cmdOK"));
    });
    // The Help menu starts disabled, so the top menus are enabled before its entry is used.
    main()->setTopMenusEnabled(true);
    item("mnuHelpAbout")->trigger();
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmSplash")});
}

// What the user reads of a window: its title, its labels' and buttons' texts, its tooltips,
// and the captions of its menus and their items.
QStringList textsOf(QWidget* window) {
    QStringList texts{window->windowTitle()};
    // findChildren goes down through all levels, so texts inside nested panels and toolbars are
    // collected too. Only labels and buttons give their text; what is typed in edit fields is left
    // out.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        texts << w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    }
    for (QAction* a : window->findChildren<QAction*>())
        texts << a->text() << a->toolTip();
    // Many widgets have no tooltip or text. Dropping the empty strings leaves what can really be
    // read; duplicates stay and do no harm to a search.
    texts.removeAll(QString());
    return texts;
}

// The program has one name wherever the user reads it: the main window, its menus, the
// sign-in and the About box say Ferlano; the suite's name is not this program's.
TEST_F(MainWindowTest, TheProgramHasOneNameWhereverTheUserReadsIt) {
    g_DittUtil = QStringLiteral("Studio Rossi");
    EXPECT_EQ(main()->windowTitle(), QStringLiteral("Ferlano - Bilancio CEE"));
    QStringList help;
    for (QAction* a : item("mnuHelp")->menu()->actions())
        if (!a->isSeparator()) help << a->text();
    EXPECT_EQ(help, QStringList{QStringLiteral("&Informazioni su Ferlano...")});

    QStringList read = textsOf(main());
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        // The box is read from inside the step, while it is still open; click() then closes it and
        // lets trigger() return.
        read << textsOf(d);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lblProductName"))->text(), QStringLiteral("Ferlano"));
        click(d, QStringLiteral("cmdOK"));
    });
    main()->setTopMenusEnabled(true);
    item("mnuHelpAbout")->trigger();
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmSplash")});

    // The sign-in, and its refusal of an empty login.
    frmLogin login(main());
    EXPECT_EQ(login.windowTitle(), QStringLiteral("Accesso a Ferlano"));
    read << textsOf(&login);
    type(&login, QStringLiteral("txtFlds(0)"), QString());
    click(&login, QStringLiteral("cmdOK"));
    // Exactly one prompt, so opening and closing the About box raised none. The title joins the
    // program's name with the sign-in's own window title.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Login e Password"));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Accesso a Ferlano."));

    // The search covers the three windows together and ignores case, so the letters are found
    // inside longer words as well.
    for (const QString& t : read)
        EXPECT_FALSE(t.contains(QStringLiteral("ORVE"), Qt::CaseInsensitive)) << t.toStdString();
}

TEST_F(MainWindowTest, PrintWithoutTheBalanceDocument) {
    // The folder exists but holds no balance document, so the print command stops at its message.
    g_PthEser = home();
    item("mnuBilaStam")->trigger();
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Il Documento di Bilancio non è stato trovato!"));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Stampa Bilancio."));
}

TEST_F(MainWindowTest, TheXbrlViewerGetsAnArgumentList) {
    g_PthEser = home();
    // The spaces around the number are deliberate: the instance file created below has none in its
    // name, so the command must trim the value before building the path.
    g_PIva = QStringLiteral(" 01234567890 ");
    os::LaunchRequest seen;
    int launches = 0;
    // What the user sees while the viewer starts: the wait pointer, and the line in the third
    // panel (the version's), as wide as the window allows.
    main()->resize(1800, 600);
    main()->show();
    QCoreApplication::processEvents();
    // Kept from before the launch, to check at the end that the panel gets its text back.
    const QString version = main()->panelText(3);
    bool waitPointer = false;
    QString line;
    // The hook runs in the middle of the command, the one moment when the wait pointer and the
    // temporary line can be observed. It copies them out for checking after trigger() returns, and
    // reports success.
    os::setLaunchHook([&](const os::LaunchRequest& r) {
        seen = r;
        ++launches;
        const QCursor* c = QApplication::overrideCursor();
        waitPointer = c && c->shape() == Qt::WaitCursor;
        line = main()->statusBar()->findChild<QLabel*>(QStringLiteral("Panel3"))->text();
        return int(os::LaunchOk);
    });
    item("mnuBilaXbrlOpen")->trigger(); // no instance yet
    EXPECT_EQ(launches, 0);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("L'istanza XBRL non è stata trovata")));

    const QString instance = QDir(home()).filePath(QStringLiteral("istanza_01234567890.xbrl"));
    // An empty file is enough, since the command needs it to exist and hands its path to the
    // viewer.
    QFile(instance).open(QIODevice::WriteOnly);
    item("mnuBilaXbrlOpen")->trigger();
    ASSERT_EQ(launches, 1);
    const QString viewer = QDir(home()).filePath(QStringLiteral("ic_xbrl"));
    EXPECT_EQ(seen.file, viewer + QStringLiteral("/ic_xbrl"));
    EXPECT_EQ(seen.folder, viewer);
    EXPECT_FALSE(seen.shown);
    // The page and its parameter form one single argument. Passed as a list element rather than as
    // part of a command line, a path containing spaces stays in one piece.
    EXPECT_EQ(seen.arguments, QStringList{QStringLiteral("file://") + viewer +
                                          QStringLiteral("/visualizzaXML.html?parmFileXml=file://") + instance});
    EXPECT_TRUE(waitPointer);
    EXPECT_EQ(line, QStringLiteral("Apertura dell'istanza ") + instance + QStringLiteral(" nel visualizzatore XBRL ..."));
    // Both signs of waiting are gone after the launch: no override pointer is left on the stack
    // and the version is back in its panel.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(main()->panelText(3), version);

    g_PIva = QStringLiteral("../../x");
    item("mnuBilaXbrlOpen")->trigger(); // a VAT number that is not a file name launches nothing
    EXPECT_EQ(launches, 1);
}

// A dialog shown while the program waits for the viewer's verdict waits for the user: it
// has the arrow, and the wait pointer comes back when it closes and goes with the wait.
TEST_F(MainWindowTest, ADialogShownWhileTheViewerStartsHasTheArrow) {
    g_PthEser = home();
    g_PIva = QStringLiteral("01234567890");
    QFile(QDir(home()).filePath(QStringLiteral("istanza_01234567890.xbrl"))).open(QIODevice::WriteOnly);
    main()->show();
    QCoreApplication::processEvents();
    auto waiting = [] {
        const QCursor* c = QApplication::overrideCursor();
        return c && c->shape() == Qt::WaitCursor;
    };
    // Each flag starts at the value that would fail, so the test cannot pass if the hook or the
    // timer does not run.
    bool before = false, inDialog = true, after = false;
    os::setLaunchHook([&](const os::LaunchRequest&) {
        before = waiting();
        QDialog d(main());
        // A zero timer fires once exec() has started its own event loop, so the pointer is sampled
        // while the dialog is up. Rejecting it then ends exec(), and the pointer is sampled again.
        QTimer::singleShot(0, &d, [&] {
            inDialog = waiting();
            d.reject();
        });
        d.exec();
        after = waiting();
        return int(os::LaunchOk);
    });
    item("mnuBilaXbrlOpen")->trigger();
    os::setLaunchHook(nullptr);
    EXPECT_TRUE(before);
    EXPECT_FALSE(inDialog);
    EXPECT_TRUE(after);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace fer::test
