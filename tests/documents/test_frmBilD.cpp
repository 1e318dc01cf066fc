// The balance document window as a user reaches it: "Bilancio CEE > Crea Documento" on the
// sample company, the checks of the options and of the date, the document made and shown.
#include "DocumentsFixture.h"

#include "common/RunTime.h"
#include "documents/Register.h"
#include "documents/RegisterBoll.h"
#include "documents/frmBilD.h"
#include "documents/frmBoll.h"
#include "platform/controls/edtCampo.h"
#include "platform/doc/Document.h"
#include "platform/doc/Render.h"
#include "platform/os/Office.h"
#include "support/DiskCallsLog.h"
#include "support/DocCheck.h"
#include "support/HeldKeys.h"
#include "support/OfficeLock.h"
#include "shell/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstring>

namespace fer::test {
namespace {

class BilDWindow : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    frmBilD* open(const QString& code, const QString& year) {
        CreateMainForm();
        ModalDriver driver;
        driver.then(chooseIn(code, year));
        SeleDitt();
        RegisterDocuments();
        MainForm()->show();
        prompts.clear();
        MainForm()->item(QStringLiteral("mnuBilaCrea"))->trigger();
        return MainForm()->findChild<frmBilD*>();
    }
    template <typename T> static T* child(QWidget* w, const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
    // The window on a sample year whose notes are made as a user makes them, with "Bilancio"
    // unchecked (Nota.docx alone) and the document not shown.
    frmBilD* openForTheNotes(const QString& code, const QString& year) {
        frmBilD* w = open(code, year);
        if (!w) return nullptr;
        makeNotes(true);
        prompts.onAsk = nullptr;
        w->showDocument = [](const QString&) {};
        child<QCheckBox>(w, "chkBila")->click();
        return w;
    }
    // "&Crea" clicked and the closing box answered "No": the texts asked; the document made,
    // `document`, copied to `keptAs`.
    QStringList creaAnsweringNo(frmBilD* w, const QString& document, const QString& keptAs) {
        prompts.clear();
        prompts.answer(AnsNo);
        child<QPushButton>(w, "cmdCrea")->click();
        EXPECT_EQ(prompts.pending(), 0);
        QFile::copy(document, keptAs);
        return prompts.texts();
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, BilDWindow, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(BilDWindow, FromTheMenuToTheDocument) {
    FER_USE_SAMPLE(GetParam());
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuBilaCrea"))->isEnabled());
    EXPECT_EQ(child<controls::edtCampo>(w, "txtFlds_0")->text(), QStringLiteral("31/12/2004"));
    // Unchecking Bilancio clears and disables the two options; checking it enables them again.
    child<QCheckBox>(w, "chkBila")->click();
    EXPECT_FALSE(child<QCheckBox>(w, "chkOrdi")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(w, "chkOrdi")->isChecked());
    child<QCheckBox>(w, "chkNota")->click();
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Bisogna selezionare almeno un documento da creare."));
    child<QCheckBox>(w, "chkBila")->click();
    child<QCheckBox>(w, "chkNota")->click();
    EXPECT_TRUE(child<QCheckBox>(w, "chkOrdi")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(w, "chkOrdi")->isChecked());
    child<QCheckBox>(w, "chkOrdi")->click();
    child<controls::edtCampo>(w, "txtFlds_0")->setText(QStringLiteral("01/01/2005"));
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Data non compresa nell'Esercizio."));
    // A date typed as the other date fields take it.
    child<controls::edtCampo>(w, "txtFlds_0")->setText(QStringLiteral("1/1/2004"));
    QStringList shown;
    w->showDocument = [&](const QString& p) { shown << p; };
    prompts.clear();
    prompts.answer(AnsYes);
    child<QPushButton>(w, "cmdCrea")->click();
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    ASSERT_EQ(shown, QStringList{path}) << prompts.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.texts().last().endsWith(QStringLiteral("Vuoi vederlo adesso?")));
    EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());
    // "Ann&ulla" stops the page count while it runs, and goes off with it.
    ASSERT_TRUE(waitForOffice([w] { return !child<QPushButton>(w, "cmdAnnu")->isEnabled(); }));
    const doc::Document d = doc::Document::open(path, true);
    EXPECT_TRUE(d.text().contains(QStringLiteral("CONTI D'ORDINE")));
    EXPECT_TRUE(d.text().contains(QStringLiteral("NOTA INTEGRATIVA")));
    EXPECT_TRUE(d.storyText(0, doc::Story::Header).contains(QStringLiteral("BILANCIO AL 01/01/2004")));
    child<QPushButton>(w, "cmdEsci")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuBilaCrea"))->isEnabled());
}

// A second run in the same window makes the document again over the same file; the close box
// during a run is refused and the run goes on to its end; "Ann&ulla" leaves the document of
// the last run as it was, and the next run is not cancelled by it.
TEST_P(BilDWindow, RunsAgainRefusesToCloseAndCancels) {
    FER_USE_SAMPLE(GetParam());
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    QPointer<frmBilD> alive(w);
    w->showDocument = [](const QString&) {};
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto crea = [&](MsgAnswer answer) {
        prompts.clear();
        prompts.answer(answer);
        child<QPushButton>(w, "cmdCrea")->click();
    };
    // "Ann&ulla" stays on while the pages of the document are counted.
    auto idle = [&] {
        return child<QPushButton>(w, "cmdCrea")->isEnabled() && child<QPushButton>(w, "cmdEsci")->isEnabled();
    };
    crea(AnsNo);
    EXPECT_TRUE(doc::Document::open(path, true).text().contains(QStringLiteral("NOTA INTEGRATIVA")));

    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_TRUE(frame);
    QTimer::singleShot(0, frame, [frame] { frame->close(); });
    child<QCheckBox>(w, "chkNota")->click();
    crea(AnsNo);
    ASSERT_TRUE(alive) << "the window stays open while its run writes";
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(prompts.texts().value(0).endsWith(QStringLiteral("Vuoi vederlo adesso?")));
    EXPECT_FALSE(doc::Document::open(path, true).text().contains(QStringLiteral("NOTA INTEGRATIVA")))
        << "the second run makes the document of the options it then finds";
    EXPECT_TRUE(idle());
    const QByteArray second = bytes();

    QTimer::singleShot(0, w, [w] { child<QPushButton>(w, "cmdAnnu")->click(); });
    crea(AnsOK);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Generazione Documento Annullata")});
    EXPECT_EQ(bytes(), second);
    EXPECT_TRUE(idle());

    crea(AnsNo);
    EXPECT_TRUE(prompts.texts().value(0).endsWith(QStringLiteral("Vuoi vederlo adesso?")));
    EXPECT_TRUE(idle());
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The register print takes the pages of its copy of the balance document: the program counts
// the copies of both modes when it writes the document, and keeps their counts, so that
// "Stampa su Libro Inventari" opens without waiting on LibreOffice. A document changed since
// (edited and saved by the user) is counted again when the window opens, in one run of
// LibreOffice: the window shows first, with the wait pointer and its help line, and says the
// pages once LibreOffice has counted them.
TEST_P(BilDWindow, TheRegisterPrintOpensOnThePagesCountedWithTheDocument) {
    FER_USE_SAMPLE(GetParam());
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    w->showDocument = [](const QString&) {};
    prompts.answer(AnsNo);
    child<QPushButton>(w, "cmdCrea")->click();
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    ASSERT_TRUE(QFile::exists(path));
    // The pages of the register copies (the year has no register row: from page 1) as
    // LibreOffice lays them out, counted here on their own.
    auto pagesOf = [](const doc::Counted& copy) {
        QTemporaryDir out;
        return os::pdfPageCount(os::convertToPdf(copy.document, out.path()));
    };
    auto copies = [] { return std::make_unique<BollCopie>(g_PthEser, 1, QString(), g_Annc, g_CFis); };
    std::unique_ptr<BollCopie> made = copies();
    const int pages = pagesOf(made->counted()[0]);
    ASSERT_GT(pages, 1);
    // Counted beside the user's work: kept once LibreOffice is done.
    ASSERT_TRUE(waitForOffice([w] { return !child<QPushButton>(w, "cmdAnnu")->isEnabled(); }));
    for (const doc::Counted& c : made->counted())
        EXPECT_EQ(doc::keptPageCount(c), pagesOf(c));
    EXPECT_EQ(child<QLabel>(w, "lblHelp")->text(), QString());
    child<QPushButton>(w, "cmdEsci")->click();
    QCoreApplication::processEvents();

    // From here LibreOffice tells each run of it.
    const QString office = os::officeProgram();
    FakePrograms bin;
    const QString runs = QDir(bin.folder()).filePath(QStringLiteral("runs"));
    bin.add(QStringLiteral("soffice"),
            "echo run >> '" + runs.toUtf8() + "'\nexec '" + office.toUtf8() + "' \"$@\"\n");
    auto officeRuns = [&] {
        QFile f(runs);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    };
    RegisterBoll();
    auto openBoll = [] {
        MainForm()->item(QStringLiteral("mnuBilaStamInv"))->trigger();
        return MainForm()->findChild<frmBoll*>(QStringLiteral("frmBoll"));
    };
    auto closeBoll = [](frmBoll* b) {
        qobject_cast<QMdiSubWindow*>(b->parentWidget())->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto shownPages = [](frmBoll* b) {
        return b->findChild<controls::edtCampo*>(QStringLiteral("txt_pagine_bilancio"))->Text();
    };
    prompts.clear();
    frmBoll* boll = openBoll();
    ASSERT_TRUE(boll);
    EXPECT_EQ(shownPages(boll), QString::number(pages));
    EXPECT_TRUE(child<QPushButton>(boll, "cmd_Create")->isEnabled());
    EXPECT_EQ(officeRuns(), 0) << "the pages kept with the document";
    closeBoll(boll);

    // Edited and saved outside the program: a page more at its start.
    {
        doc::Document d = doc::Document::open(path);
        d.selection().typeText(QStringLiteral("Pagina aggiunta"));
        d.selection().insertBreak(doc::BreakKind::Page);
        d.saveAs(path);
    }
    made = copies();
    const int changed = pagesOf(made->counted()[0]);
    ASSERT_EQ(changed, pages + 1);
    const int before = officeRuns();
    boll = openBoll();
    ASSERT_TRUE(boll);
    // Shown at once, waiting: the help line, every command off but "&Esci", no pages yet,
    // the busy pointer over the window (the rest of the program goes on).
    EXPECT_TRUE(boll->isVisible());
    EXPECT_EQ(child<QLabel>(boll, "lblHelp")->text(),
              QStringLiteral("Attendere. Controllo del Bilancio per stampa su Libro Inventari in corso..."));
    EXPECT_FALSE(child<QPushButton>(boll, "cmd_Create")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(boll, "cmd_Exit")->isEnabled());
    EXPECT_EQ(boll->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the count holds no other window";
    EXPECT_EQ(shownPages(boll), QString());
    {
        WaitWatch watch(
            [boll] { return child<QProgressBar>(boll, "prbProg")->format().remove(QStringLiteral("%p%")); });
        ASSERT_TRUE(waitForOffice([boll] {
            return child<QPushButton>(boll, "cmd_Exit")->isEnabled() && child<QWidget>(boll, "prbProg")->isHidden();
        }));
        ASSERT_TRUE(child<QPushButton>(boll, "cmd_Create")->isEnabled());
        EXPECT_EQ(watch.lines,
                  QStringList{QStringLiteral("Conteggio delle pagine del Bilancio con LibreOffice ...")});
    }
    EXPECT_NE(boll->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shownPages(boll), QString::number(changed));
    EXPECT_EQ(officeRuns(), before + 1);
    EXPECT_EQ(child<QLabel>(boll, "lblHelp")->text(), QString());
    closeBoll(boll);
    // Counted once for this version of the document.
    boll = openBoll();
    ASSERT_TRUE(boll);
    EXPECT_EQ(shownPages(boll), QString::number(changed));
    EXPECT_EQ(officeRuns(), before + 1);
    closeBoll(boll);
    EXPECT_EQ(prompts.texts(), QStringList());
}

// LibreOffice slow to count the pages: the question on the document comes at once, while it
// counts, and "Ann&ulla" stops the count (LibreOffice ended, nothing kept); closing the
// window stops it as well. The register print then counts when it opens.
TEST_P(BilDWindow, ThePageCountNeverHoldsTheUser) {
    FER_USE_SAMPLE(GetParam());
    const SlowOffice office;
    auto officeAlive = [&office] { return office.alive(); };
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    for (const char* stop : {"cmdAnnu", "cmdEsci"}) {
        SCOPED_TRACE(stop);
        if (!w) {
            MainForm()->item(QStringLiteral("mnuBilaCrea"))->trigger();
            w = MainForm()->findChild<frmBilD*>();
        }
        ASSERT_TRUE(w);
        w->showDocument = [](const QString&) {};
        QPointer<frmBilD> alive(w);
        QFile::remove(QDir(office.folder()).filePath(QStringLiteral("pid")));
        bool countingWhenAsked = false;
        prompts.clear();
        prompts.onAsk = [&](const PromptRequest&) -> std::optional<PromptReply> {
            QDeadlineTimer started(10000);
            // The launcher writes its pid file after creating it: wait for the number.
            while (!officeAlive() && !started.hasExpired()) QTest::qWait(20);
            countingWhenAsked = officeAlive();
            return std::nullopt;
        };
        prompts.answer(AnsNo);
        child<QPushButton>(w, "cmdCrea")->click();
        prompts.onAsk = nullptr;
        ASSERT_EQ(prompts.texts().size(), 1);
        EXPECT_TRUE(prompts.texts().value(0).endsWith(QStringLiteral("Vuoi vederlo adesso?")));
        EXPECT_TRUE(countingWhenAsked) << "the question waited for the page count";
        EXPECT_TRUE(officeAlive());
        EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(w, "cmdEsci")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(w, "cmdAnnu")->isEnabled());
        EXPECT_EQ(child<QLabel>(w, "lblHelp")->text(),
                  QStringLiteral("Conteggio delle pagine del Bilancio con LibreOffice ..."));
        child<QPushButton>(w, stop)->click();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The kernel ends a killed process on its own time.
        QTRY_VERIFY_WITH_TIMEOUT(!officeAlive(), 5000);
        const BollCopie copies(g_PthEser, 1, QString(), g_Annc, g_CFis);
        for (const doc::Counted& c : copies.counted()) {
            ASSERT_TRUE(QFile::exists(c.document));
            EXPECT_EQ(doc::keptPageCount(c), std::nullopt);
        }
        if (alive) {
            EXPECT_FALSE(child<QPushButton>(w, "cmdAnnu")->isEnabled());
            EXPECT_EQ(child<QLabel>(w, "lblHelp")->text(), QString());
            EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());
            child<QPushButton>(w, "cmdEsci")->click();
            QCoreApplication::processEvents();
        }
        w = nullptr;
        EXPECT_EQ(prompts.texts().size(), 1) << "stopping the count says nothing";
        EXPECT_EQ(prompts.unexpected(), 0);
    }
}

// Runs the program's events until `done` holds: whether it did within a minute (a bound for a
// loaded computer, never reached when all goes well).
bool eventually(const std::function<bool()>& done) {
    QDeadlineTimer limit(60000);
    while (!done() && !limit.hasExpired()) QTest::qWait(20);
    return done();
}

// How a user opens a window from its menu, as fast as he clicks or types: by the mouse (the
// menu's title, then its item) or by the keys (Alt with the title's access key, then the
// item's), each gesture's input queued at once as the window system brings it.
enum class MenuWay { Mouse, Keys };

void chooseFromMenu(const QString& menu, const QString& item, MenuWay way, Qt::Key menuKey, Qt::Key itemKey) {
    frmMain* main = MainForm();
    QMenuBar* bar = main->menuBar();
    QAction* title = main->item(menu);
    QMenu* popup = title->menu();
    QWindow* window = main->windowHandle();
    if (way == MenuWay::Mouse) {
        queueClick(window, bar->mapTo(main, bar->actionGeometry(title).center()), windowSystemTime());
        readQueued();
        ASSERT_TRUE(eventually([popup] { return popup->isVisible(); }));
        queueClick(popup->windowHandle(), popup->actionGeometry(main->item(item)).center(), windowSystemTime());
    } else {
        const QString letter = QKeySequence(menuKey).toString().toLower();
        const QString itemLetter = QKeySequence(itemKey).toString().toLower();
        queueKey(window, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        queueKey(window, QEvent::KeyPress, menuKey, Qt::AltModifier, letter);
        queueKey(window, QEvent::KeyRelease, menuKey, Qt::AltModifier, letter);
        queueKey(window, QEvent::KeyRelease, Qt::Key_Alt);
        queueKey(window, QEvent::KeyPress, itemKey, Qt::NoModifier, itemLetter);
        queueKey(window, QEvent::KeyRelease, itemKey, Qt::NoModifier, itemLetter);
    }
    readQueued();
}

// Whether every menu of the main window is closed: none shown, none chosen in the bar.
bool menusClosed() {
    QMenuBar* bar = MainForm()->menuBar();
    const auto menus = MainForm()->findChildren<QMenu*>();
    return QApplication::activePopupWidget() == nullptr && bar->activeAction() == nullptr &&
           std::none_of(menus.begin(), menus.end(), [](const QMenu* m) { return m->isVisible(); });
}

// "Stampa su Libro Inventari" chosen from the menu right after "Crea Documento", while
// LibreOffice still counts the pages of the register copies of the document just written:
// the menu closes and stays closed; the window waits for that count (no second LibreOffice
// beside it) and says so as it goes, its help line and the bar with what it waits for moving
// on, every command off but "&Esci"; then it shows the pages and takes its commands. Escape
// gives the wait up with the window, as "&Esci" does; the count of the balance document's
// window goes on. "Ann&ulla" of the balance document's window stops its count: the register
// window then has LibreOffice count for it.
TEST_P(BilDWindow, TheRegisterPrintRightAfterCreaSaysWhatItWaitsFor) {
    FER_USE_SAMPLE(GetParam());
    HeldOffice office;
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    w->showDocument = [](const QString&) {};
    RegisterBoll();
    MainForm()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm()));
    const QString kept = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.pagine"));
    enum class End { Counted, Escape, CreaStops };
    const struct Case {
        const char* name;
        MenuWay way;
        End end;
    } cases[] = {{"by the mouse", MenuWay::Mouse, End::Counted},
                 {"by the keys", MenuWay::Keys, End::Counted},
                 {"given up by Escape", MenuWay::Keys, End::Escape},
                 {"the balance document's count stopped", MenuWay::Mouse, End::CreaStops}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office.hold();
        QFile::remove(kept);
        const int runs = office.runs();
        prompts.answer(AnsNo);
        child<QPushButton>(w, "cmdCrea")->click();
        ASSERT_TRUE(child<QPushButton>(w, "cmdAnnu")->isEnabled()) << "counting";
        ASSERT_TRUE(eventually([&] { return office.runs() == runs + 1; }));

        chooseFromMenu(QStringLiteral("mnuBila"), QStringLiteral("mnuBilaStamInv"), c.way, Qt::Key_B, Qt::Key_L);
        QPointer<frmBoll> boll = MainForm()->findChild<frmBoll*>(QStringLiteral("frmBoll"));
        ASSERT_TRUE(boll);
        EXPECT_TRUE(menusClosed()) << "the menu closes with its command";
        auto* bar = child<QProgressBar>(boll, "prbProg");
        EXPECT_EQ(child<QLabel>(boll, "lblHelp")->text(),
                  QStringLiteral("Attendere. Controllo del Bilancio per stampa su Libro Inventari in corso..."));
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->text(), QStringLiteral("Conteggio delle pagine del Bilancio con LibreOffice ..."));
        const int at = bar->value();
        EXPECT_TRUE(eventually([bar, at] { return bar->value() > at; })) << "the bar moves on";
        EXPECT_LT(bar->value(), bar->maximum());
        EXPECT_FALSE(child<QPushButton>(boll, "cmd_Create")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(boll, "cmd_Exit")->isEnabled());
        EXPECT_EQ(office.runs(), runs + 1) << "the window waits for the count under way";
        EXPECT_TRUE(menusClosed()) << "no menu opens by itself meanwhile";

        // LibreOffices run for the count: the balance document window's, and the register
        // window's own once that one is stopped.
        int counts = 1;
        if (c.end == End::CreaStops) {
            child<QPushButton>(w, "cmdAnnu")->click();
            ASSERT_TRUE(eventually([&] { return office.runs() == runs + 2; }));
            counts = 2;
            EXPECT_FALSE(child<QPushButton>(boll, "cmd_Create")->isEnabled()) << "still counting";
            EXPECT_FALSE(bar->isHidden());
        }
        const bool escape = c.end == End::Escape;
        if (escape) {
            QTest::keyClick(child<QPushButton>(boll, "cmd_Exit"), Qt::Key_Escape);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(boll.isNull()) << "Escape closes the window";
            EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuBilaStamInv"))->isEnabled());
        }
        office.letGo();
        ASSERT_TRUE(waitForOffice([w] { return !child<QPushButton>(w, "cmdAnnu")->isEnabled(); }));
        if (!escape) {
            ASSERT_TRUE(waitForOffice([boll] { return child<QPushButton>(boll, "cmd_Create")->isEnabled(); }));
            const BollCopie copies(g_PthEser, 1, QString(), g_Annc, g_CFis);
            const std::optional<int> pages = doc::keptPageCount(copies.counted()[0]);
            ASSERT_TRUE(pages);
            EXPECT_EQ(child<controls::edtCampo>(boll, "txt_pagine_bilancio")->Text(), QString::number(*pages));
            EXPECT_EQ(child<QLabel>(boll, "lblHelp")->text(), QString());
            EXPECT_TRUE(bar->isHidden());
            EXPECT_NE(boll->cursor().shape(), Qt::BusyCursor);
            qobject_cast<QMdiSubWindow*>(boll->parentWidget())->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(office.runs(), runs + counts);
        EXPECT_TRUE(menusClosed());
        EXPECT_EQ(prompts.texts().size(), 1) << prompts.texts().join(u'\n').toStdString();
        EXPECT_EQ(prompts.unexpected(), 0);
        prompts.clear();
    }
}

// The balance document and the notes document made from the window, as a user makes them,
// with the disk failing at a call of their writing: a failed sync of the new document or a
// failed rename leaves the document the folder held, told with its cause (the error handler's
// box, the system's words on its detail line); a failed sync of the folder comes after the
// rename: the new document is there, and the question that ends the run says so and what
// could not be made sure. No temporary stays.
class BilDDiskWindow : public BilDWindow {};

// The window's two documents, each made alone, and what a new one holds.
const struct BilDDoc {
    const char* name;
    bool balance, notes;
    const char* reads;
} kBilDDocs[] = {{"Bilancio.docx", true, false, "CONTI D'ORDINE"}, {"Nota.docx", false, true, "NOTA INTEGRATIVA"}};

// The window's boxes checked for `doc` alone.
void chooseDocument(frmBilD* w, const BilDDoc& doc) {
    auto* bila = w->findChild<QCheckBox*>(QStringLiteral("chkBila"));
    auto* nota = w->findChild<QCheckBox*>(QStringLiteral("chkNota"));
    if (bila->isChecked() != doc.balance) bila->click();
    if (nota->isChecked() != doc.notes) nota->click();
}

TEST_F(BilDDiskWindow, TheDocumentsSavedWithTheDiskFailingSayWhatTheFolderHolds) {
    FER_USE_SAMPLE(Backend::SQLite);
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    w->showDocument = [](const QString&) {};
    const struct Case {
        const char* failing; // the document's call that fails: its line starts so
        int error;
        const char* cause;
        bool inPlace;
    } cases[] = {
        {"sync ", EIO, "il disco ha dato un errore", false},
        {"sync ", ENOSPC, "il disco è pieno", false},
        {"rename ", EIO, "il disco ha dato un errore", false},
        {"folder ", EIO, "il disco ha dato un errore", true},
    };
    for (const BilDDoc& doc : kBilDDocs) {
        chooseDocument(w, doc);
        const QString name = QString::fromLatin1(doc.name), path = QDir(g_PthEser).filePath(name);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(doc.name) + " " + c.failing + c.cause);
            {
                QFile before(path);
                ASSERT_TRUE(before.open(QIODevice::WriteOnly | QIODevice::Truncate));
                before.write("precedente");
            }
            ASSERT_TRUE(waitForOffice([w] { return !child<QPushButton>(w, "cmdAnnu")->isEnabled(); }));
            prompts.clear();
            prompts.answer(c.inPlace ? AnsNo : AnsIgnore);
            {
                DiskCallsLog disk;
                bool failed = false;
                disk.failWhen(
                    [&](const QString& line) {
                        const bool mine = line.startsWith(QLatin1String("sync ")) ? line.contains(QStringLiteral("/.") + name + u'.')
                                          : line.startsWith(QLatin1String("rename ")) ? line.endsWith(QStringLiteral(" > ") + path)
                                                                                      : line == QStringLiteral("folder ") + g_PthEser;
                        const bool fails = !failed && mine && line.startsWith(QLatin1String(c.failing));
                        failed = failed || fails;
                        return fails;
                    },
                    c.error);
                child<QPushButton>(w, "cmdCrea")->click();
                ASSERT_TRUE(failed) << disk.lines().join(u'\n').toStdString();
            }
            const QString said = QString::fromLocal8Bit(std::strerror(c.error));
            ASSERT_EQ(prompts.texts().size(), 1) << prompts.texts().join(u'|').toStdString();
            if (c.inPlace) {
                EXPECT_EQ(prompts.texts()[0],
                          QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n%1,\r\nma il disco non "
                                         "ha confermato di averlo registrato (%2): un'interruzione di corrente potrebbe "
                                         "annullarne la scrittura.\r\nDettaglio: %3\r\n\r\nVuoi vederlo adesso?")
                              .arg(path, QString::fromUtf8(c.cause), said));
                EXPECT_TRUE(doc::Document::open(path, true).text().contains(QString::fromUtf8(doc.reads)));
            } else {
                EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("Impossibile salvare il documento %1: %2. Il "
                                                                       "documento già presente non è stato modificato.\n"
                                                                       "Dettaglio: %3")
                                                            .arg(path, QString::fromUtf8(c.cause), said)))
                    << prompts.texts()[0].toStdString();
                QFile after(path);
                ASSERT_TRUE(after.open(QIODevice::ReadOnly));
                EXPECT_EQ(after.readAll(), QByteArray("precedente"));
            }
            EXPECT_EQ(QDir(g_PthEser).entryList({QStringLiteral(".") + name + u'*'}, QDir::AllEntries | QDir::Hidden), QStringList());
        }
    }
    ASSERT_TRUE(waitForOffice([w] { return !child<QPushButton>(w, "cmdAnnu")->isEnabled(); }));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// Section 3 of the sample's 2024 computed again, its tables and comment made as a user makes
// them, then "Crea Documento" with the notes alone: under each of the comment's sentences the
// table it speaks of, and the closing box names no table. A comment written for the numbering
// before (the tangible fixed assets as table 2) gets at its places the tables that bear those
// numbers now, and the closing box names the tables it leaves out of the notes.
TEST_P(BilDWindow, TheClosingBoxNamesTheTablesTheCommentLeavesOut) {
    FER_USE_SAMPLE(GetParam());
    frmBilD* w = openForTheNotes(QStringLiteral("001"), QStringLiteral("2024"));
    ASSERT_TRUE(w);
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Nota.docx"));
    QTemporaryDir kept;
    const QString closing = QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n%1.\r\n\r\n%2"
                                           "Vuoi vederlo adesso?");
    auto crea = [&](const QString& as) { return creaAnsweringNo(w, path, kept.filePath(as)); };
    EXPECT_EQ(crea(QStringLiteral("sample.docx")), QStringList{closing.arg(path, QString())});
    const QString tangible = QStringLiteral("Le immobilizzazioni materiali hanno avuto i seguenti movimenti:");
    const QString intangible = QStringLiteral("Le immobilizzazioni immateriali hanno avuto i seguenti movimenti:");
    CreaComm(3, {QStringLiteral("Le immobilizzazioni sono iscritte al costo di acquisto."), intangible,
                 QStringLiteral("<PROSPETTO>01"), tangible, QStringLiteral("<PROSPETTO>02")});
    EXPECT_EQ(crea(QStringLiteral("before.docx")),
              QStringList{closing.arg(path, QStringLiteral("Prospetti non inseriti nella Nota perché il commento del "
                                                           "quadro 3 non li richiama: 3.3, 3.4, 3.5, 3.6, 3.7.\r\n\r\n"))});

    const QMap<QString, QList<OfficeBlock>> read =
        officeBody({kept.filePath(QStringLiteral("sample.docx")), kept.filePath(QStringLiteral("before.docx"))});
    QStringList titles;
    for (const PrintedTable& t : chapterTables(read.value(kept.filePath(QStringLiteral("sample.docx"))), chapterHeadings(3))) {
        titles << t.title;
        EXPECT_TRUE(t.sentence.contains(t.title, Qt::CaseInsensitive))
            << "\"" << t.title.toStdString() << "\" under \"" << t.sentence.toStdString() << "\"";
    }
    EXPECT_EQ(titles, (QStringList{"Immobilizzazioni immateriali", "concessioni, licenze, marchi e diritti s",
                                   "Immobilizzazioni materiali", "terreni e fabbricati", "impianti e macchinario",
                                   "attrezzature industriali e commerciali", "altri beni"}));
    // The notes as the comment's places make them: table 2 is the class of B I 4 now.
    QStringList placed;
    for (const PrintedTable& t : chapterTables(read.value(kept.filePath(QStringLiteral("before.docx"))), chapterHeadings(3)))
        placed << t.sentence + QStringLiteral(" | ") + t.title;
    EXPECT_EQ(placed, (QStringList{intangible + QStringLiteral(" | Immobilizzazioni immateriali"),
                                   tangible + QStringLiteral(" | concessioni, licenze, marchi e diritti s")}));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The sample's 2004 of company 002 takes its figures from the reclassification archive, and
// "Genera" makes no table documents: section 3's comment announces the movements of the
// intangible and of the tangible fixed assets, and the closing box of "Crea Documento" names
// both tables as announced without a document. With a document of the first in the folder,
// the next run prints it under its sentence and names the second alone.
TEST_P(BilDWindow, TheClosingBoxNamesTheTablesTheCommentAnnouncesWithoutADocument) {
    FER_USE_SAMPLE(GetParam());
    frmBilD* w = openForTheNotes(QStringLiteral("002"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Nota.docx"));
    ASSERT_TRUE(QDir(g_PthEser).entryList({QStringLiteral("pros03*")}, QDir::AllEntries | QDir::System).isEmpty());
    QTemporaryDir kept;
    const QString closing = QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n%1.\r\n\r\n%2"
                                           "\r\n\r\nVuoi vederlo adesso?");
    auto crea = [&](const QString& as) { return creaAnsweringNo(w, path, kept.filePath(as)); };
    EXPECT_EQ(crea(QStringLiteral("none.docx")),
              QStringList{closing.arg(path, QStringLiteral("Prospetti richiamati dal commento del quadro 3 senza "
                                                           "documento: 3.1, 3.2."))});
    {
        doc::Document d = doc::Document::blank();
        d.selection().typeText(QStringLiteral("Movimenti delle immobilizzazioni immateriali nel 2004"));
        d.saveAs(QDir(g_PthEser).filePath(TableDocumentName(3, 1, 0)));
    }
    EXPECT_EQ(crea(QStringLiteral("one.docx")),
              QStringList{closing.arg(path, QStringLiteral("Prospetto richiamato dal commento del quadro 3 senza "
                                                           "documento: 3.2."))});

    const QString intangible = QStringLiteral("Le immobilizzazioni immateriali hanno avuto i seguenti movimenti:");
    const QString tangible = QStringLiteral("Le immobilizzazioni materiali hanno avuto i seguenti movimenti:");
    const QString table = QStringLiteral("Movimenti delle immobilizzazioni immateriali nel 2004");
    const QMap<QString, QList<OfficeBlock>> read =
        officeBody({kept.filePath(QStringLiteral("none.docx")), kept.filePath(QStringLiteral("one.docx"))});
    // The words of the notes from the first sentence to the second, empty paragraphs left out.
    auto between = [&](const QString& file) {
        QStringList words;
        bool in = false;
        for (const OfficeBlock& b : read.value(kept.filePath(file))) {
            const QString t = b.text.simplified();
            if (t.contains(intangible)) in = true;
            if (in && !t.isEmpty()) words << t;
            if (t.contains(tangible)) break;
        }
        return words;
    };
    EXPECT_EQ(between(QStringLiteral("none.docx")), (QStringList{intangible, tangible}));
    EXPECT_EQ(between(QStringLiteral("one.docx")), (QStringList{intangible, table, tangible}));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// Bilancio.docx and Nota.docx open in LibreOffice (a lock file beside each, as LibreOffice
// writes it): the run asks, once the document is made, before it replaces the one in the
// folder, naming who has it open. "No", the answer offered, leaves the document as it was and
// ends the run; "Sì" replaces it, and the closing question says so. A document the user may
// not write is not replaced: the box says why.
class BilDHeldWindow : public BilDWindow {};

TEST_F(BilDHeldWindow, ADocumentOpenInLibreOfficeIsReplacedOnlyOnTheUsersWord) {
    FER_USE_SAMPLE(Backend::SQLite);
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    w->showDocument = [](const QString&) {};
    for (const BilDDoc& doc : kBilDDocs) {
        SCOPED_TRACE(doc.name);
        chooseDocument(w, doc);
        const QString name = QString::fromLatin1(doc.name), path = QDir(g_PthEser).filePath(name);
        {
            QFile before(path);
            ASSERT_TRUE(before.open(QIODevice::WriteOnly | QIODevice::Truncate));
            before.write("precedente");
        }
        ASSERT_TRUE(writeOfficeLock(path));
        auto crea = [&](std::initializer_list<MsgAnswer> answers) {
            ASSERT_TRUE(waitForOffice([w] { return !child<QPushButton>(w, "cmdAnnu")->isEnabled(); }));
            prompts.clear();
            for (const MsgAnswer a : answers) prompts.answer(a);
            child<QPushButton>(w, "cmdCrea")->click();
            EXPECT_EQ(prompts.pending(), 0) << prompts.texts().join(u'|').toStdString();
        };
        const QString question = heldQuestion(path);

        crea({AnsNo});
        EXPECT_EQ(prompts.texts(), QStringList{question});
        EXPECT_EQ(prompts.requests().value(0).title, QStringLiteral("Ferlano: Creazione Documenti."));
        EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second);
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("precedente"));
        EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());

        crea({AnsYes, AnsNo});
        EXPECT_EQ(prompts.texts(),
                  (QStringList{question, QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n%1.\r\n\r\n"
                                                        "%2\r\n\r\nVuoi vederlo adesso?")
                                             .arg(path, replacedWhileHeld(name))}));
        EXPECT_TRUE(pdfText(path).contains(QString::fromUtf8(doc.reads)));

        // Write-protected, with nobody holding it.
        QFile::remove(os::officeLockPath(path));
        const ino_t made = inodeOf(path);
        const QString detail = writeProtect(path);
        ASSERT_FALSE(detail.isEmpty());
        crea({AnsOK});
        EXPECT_EQ(prompts.texts(), QStringList{refusedReadOnly(path, detail)});
        EXPECT_EQ(inodeOf(path), made);
    }
    ASSERT_TRUE(waitForOffice([w] { return !child<QPushButton>(w, "cmdAnnu")->isEnabled(); }));
    EXPECT_EQ(prompts.unexpected(), 0);
}

} // namespace
} // namespace fer::test
