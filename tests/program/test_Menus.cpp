// Every item of the main window's menus, as the program registers its windows and with the
// sample company 001's year 2025 open: each opens its window (which disables the item it
// registers under while it is open) or its dialog, or runs its command; none says that its
// function is missing.
#include "../company/CompanyFixture.h"

#include "app/Program.h"

#include <QAbstractButton>
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace fer::test {
namespace {

// What an item does.
struct Outcome {
    enum Kind { Window, Dialog, Says, Arranges, Nothing };
    Kind kind;
    WindowKey window = WindowKey::frmDefn; // Window: the window opened
    QString text;                          // Window: the item it registers under, when another;
                                           // Dialog: the dialog's name; Says: the message's start
};
Outcome window(WindowKey w, const char* registeredUnder = "") {
    return {Outcome::Window, w, QString::fromLatin1(registeredUnder)};
}
Outcome dialog(const char* name) {
    return {Outcome::Dialog, WindowKey::frmDefn, QString::fromLatin1(name)};
}
Outcome says(const char* start) {
    return {Outcome::Says, WindowKey::frmDefn, QString::fromUtf8(start)};
}
const Outcome kArranges{Outcome::Arranges, WindowKey::frmDefn, {}};
const Outcome kNothing{Outcome::Nothing, WindowKey::frmDefn, {}};

// Every item, by its name; "mnuFileExit" closes the program and is walked last.
const QMap<QString, Outcome>& expected() {
    static const QMap<QString, Outcome> table = {
        {"mnuFileConf", dialog("frmConf")},
        {"mnuFilePthL", dialog("frmPthL")},
        {"mnuFileaEse", dialog("frmADit")},
        {"mnuFilefRic", dialog("frmfRic")},
        {"mnuFilePrin", dialog("frmPrin")},
        {"mnuFileData", dialog("frmOggi")},
        {"mnuArchTass_Def", says("Elaborazione terminata")},
        {"mnuArchTass_Sav", says("Elaborazione terminata")},
        {"mnuArchPCEEPreNAbb", window(WindowKey::frmPCEE)},
        {"mnuArchPCEEPreAbbr", window(WindowKey::frmPCEE)},
        {"mnuArchPCEEPostNAbb", window(WindowKey::frmPCEE)},
        {"mnuArchPCEEPostAbbr", window(WindowKey::frmPCEE)},
        {"mnuArchOrdi", window(WindowKey::frmOrdi)},
        {"mnuArchDeNI", window(WindowKey::frmDeNi)},
        {"mnuArchRicl", window(WindowKey::frmRicl)},
        {"mnuArchStamPCEEPreNAbb", window(WindowKey::frmPCEE)},
        {"mnuArchStamPCEEPreAbbr", window(WindowKey::frmPCEE)},
        {"mnuArchStamPCEEPostNAbb", window(WindowKey::frmPCEE)},
        {"mnuArchStamPCEEPostAbbr", window(WindowKey::frmPCEE)},
        {"mnuArchStamDeNI", window(WindowKey::frmDeNi)},
        {"mnuRiclBila", window(WindowKey::frmRicB)},
        {"mnuRiclBCEE", window(WindowKey::frmRicC)},
        {"mnuRiclProsPadr", window(WindowKey::frmRicP)},
        {"mnuRiclProsFigl", window(WindowKey::frmRicF)},
        {"mnuBilaDefn", dialog("frmDefn")},
        {"mnuBilaEdit", window(WindowKey::frmBilM)},
        {"mnuBilaCrea", window(WindowKey::frmBilD)},
        {"mnuBilaXBRLCrea", window(WindowKey::frmBilX)},
        {"mnuBilaXbrlOpen", says("L'istanza XBRL non è stata trovata")},
        {"mnuBilaStam", says("Il Documento di Bilancio non è stato trovato!")},
        // The register print keeps the plain print disabled while it is open.
        {"mnuBilaStamInv", window(WindowKey::frmBoll, "mnuBilaStam")},
        {"mnuNotaEdit", window(WindowKey::frmNota)},
        {"mnuNotaDefn", dialog("frmDefn")},
        {"mnuCreaTemp", kNothing},
        {"mnuWindowCascade", kArranges},
        {"mnuWindowTileHorizontal", kArranges},
        {"mnuWindowTileVertical", kArranges},
        {"mnuWindowArrangeIcons", kArranges},
        {"mnuHelpAbout", dialog("frmSplash")},
        {"mnuFileExit", kNothing},
    };
    return table;
}

// The access keys that more than one shown button of a dialog shares: Alt with such a key
// only moves the focus between them, it presses none.
QStringList sharedAccessKeys(QDialog* window) {
    QMap<QKeySequence, QStringList> buttons;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(window) && !QKeySequence::mnemonic(b->text()).isEmpty())
            buttons[QKeySequence::mnemonic(b->text())] << b->text();
    QStringList out;
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it)
        if (it->size() > 1) out << it->join(QStringLiteral(" / "));
    return out;
}

// The items of a menu and of its submenus, in menu order.
void collect(QMenu* menu, QList<QAction*>& items) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu())
            collect(a->menu(), items);
        else
            items << a;
    }
}

class MenuWalk : public CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        // The taxonomy release and the link file of the program folder, for the guard and
        // the loads of the links.
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const char* f : {"tasson.agg", "pdctas.def"})
            QFile::copy(build.filePath(QString::fromLatin1(f)),
                        QDir(home()).filePath(QString::fromLatin1(f)));
        RegisterProgram();
        // The printer choice asks the print service: one of a computer without it.
        printService.add(QStringLiteral("lpstat"), "echo 'scheduler is not running'\nexit 1\n");
    }
    FakePrograms printService;
    QList<QMdiSubWindow*> children() const { return MainForm()->mdiArea()->subWindowList(); }
    void closeChildren() {
        for (QMdiSubWindow* s : children())
            s->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(MenuWalk, EveryItemOpensItsWindowOrRunsItsCommand) {
    // Every window a command opens is there once the program has registered its modules.
    for (WindowKey k : windowKeys())
        EXPECT_TRUE(WindowFactories::has(k)) << windowName(k).toStdString();

    FER_USE_SAMPLE(Backend::SQLite);
    frmMain* main = CreateMainForm();
    {
        ModalDriver driver;
        driver.then(chooseIn(QStringLiteral("001"), QStringLiteral("2025")));
        SeleDitt();
    }
    ASSERT_EQ(g_Annc, QStringLiteral("2025"));
    main->show();

    QList<QAction*> items;
    for (QAction* top : main->menuBar()->actions())
        if (top->menu()) collect(top->menu(), items);
    QStringList walked;
    QAction* exit = nullptr;
    for (QAction* a : items) {
        const QString name = a->objectName();
        walked << name;
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(expected().contains(name)) << "an item that the test does not know";
        if (name == QLatin1String("mnuFileExit")) {
            exit = a;
            continue;
        }
        const Outcome o = expected().value(name);
        prompts.clear();
        prompts.onAsk = nullptr;
        ModalDriver driver; // every dialog is cancelled, and recorded
        QStringList shared;
        // The dialogs a user reaches (the hidden source choice keeps its designed captions).
        if (o.kind == Outcome::Dialog && a->isVisible())
            driver.then([&shared](QDialog* d) {
                shared = sharedAccessKeys(d);
                d->reject();
            });
        // Arranging has windows to arrange.
        if (o.kind == Outcome::Arranges) {
            main->item(QStringLiteral("mnuArchDeNI"))->trigger();
            main->item(QStringLiteral("mnuBilaEdit"))->trigger();
        }
        const int before = int(children().size());
        // Items hidden or disabled as designed (the reclassification editors, the
        // definition's second item) are walked as well: their windows are the program's.
        const bool enabled = a->isEnabled();
        a->setEnabled(true);
        a->trigger();
        QCoreApplication::processEvents();
        for (const QString& t : prompts.texts())
            EXPECT_FALSE(t.contains(QStringLiteral("non è ancora disponibile"))) << t.toStdString();
        switch (o.kind) {
        case Outcome::Window: {
            const QString wanted = windowName(o.window);
            QMdiSubWindow* opened = nullptr;
            for (QMdiSubWindow* s : children())
                if (s->widget() && s->widget()->objectName() == wanted) opened = s;
            ASSERT_NE(opened, nullptr) << wanted.toStdString() << "\n"
                                       << prompts.texts().join('\n').toStdString();
            QAction* registered = o.text.isEmpty() ? a : main->item(o.text);
            EXPECT_FALSE(registered->isEnabled())
                << "the window registers under " << registered->objectName().toStdString();
            EXPECT_FALSE(main->exitItem()->isEnabled());
            closeChildren();
            EXPECT_TRUE(children().isEmpty());
            if (enabled) {
                EXPECT_TRUE(registered->isEnabled());
            }
            break;
        }
        case Outcome::Dialog:
            EXPECT_EQ(driver.shown.value(0), o.text) << prompts.texts().join('\n').toStdString();
            EXPECT_EQ(shared, QStringList()) << "access keys of more than one button";
            break;
        case Outcome::Says:
            ASSERT_FALSE(prompts.texts().isEmpty());
            EXPECT_TRUE(prompts.texts().last().startsWith(o.text)) << prompts.texts().last().toStdString();
            break;
        case Outcome::Arranges:
            EXPECT_EQ(children().size(), before) << "arranging opens nothing";
            EXPECT_TRUE(driver.shown.isEmpty());
            EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
            closeChildren();
            break;
        case Outcome::Nothing:
            EXPECT_EQ(children().size(), before);
            EXPECT_TRUE(driver.shown.isEmpty());
            EXPECT_TRUE(prompts.texts().isEmpty());
            break;
        }
        EXPECT_EQ(g_Annc, QStringLiteral("2025")) << "the year stays open";
    }
    for (auto it = expected().cbegin(); it != expected().cend(); ++it)
        EXPECT_TRUE(walked.contains(it.key())) << "no item " << it.key().toStdString();

    // Last, "&Esci" ends the program: the window closes with its connections.
    ASSERT_NE(exit, nullptr);
    prompts.clear();
    exit->trigger();
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(g_cnComu);
    EXPECT_TRUE(prompts.texts().isEmpty());
}

} // namespace
} // namespace fer::test
