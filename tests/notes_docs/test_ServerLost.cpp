// The PostgreSQL server stops, or restarts, under a program signed in through a service of
// the service file with the notes workbench open, reached through the menus as a user
// does. One table of what the user does, each case on a server of the test's own, stopped
// and started for real, with real message boxes clicked as a user clicks them: a lost
// connection gets a box of its own (what happened, what was not done, the service's host
// and port, Riprova / Annulla; OK alone when the action had stored its changes), one action
// gives one box, no box shows the engine's own
// words, Riprova once the server is back does what was asked, and what was typed is kept
// until it is stored or the user is told it was not.
#include "../company/CompanyFixture.h"

#include "common/grdComm.h"
#include "notes_docs/Register.h"
#include "notes_docs/frmNota.h"
#include "notes_docs/spNotaWork.h"
#include "notes_tables/Register.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/LockWait.h"
#include "shell/frmMain.h"
#include "support/OwnServer.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <functional>

namespace fer::test {
namespace {

const QString kTitle = QStringLiteral("Ferlano: Connessione al server interrotta.");
const QString kDown =
    QStringLiteral("La connessione al server degli archivi si è interrotta e il server non risponde.");

class ServerLost;

// One case: what the user does with the server up, then with it down, and what follows.
struct LostCase {
    const char* name;
    // With the server up and the workbench open (may be empty).
    std::function<void(ServerLost&)> before;
    // What the user does; it stops the server (ServerLost::down) where the case says.
    std::function<void(ServerLost&)> act;
    // The button the user clicks on a box (its text without "&").
    std::function<QString(ServerLost&, const QMessageBox&)> answer;
    // A window of the road other than a box (the tables editor), as the user handles it.
    std::function<void(ServerLost&, QDialog&)> window;
    int lost;            // boxes of the lost connection
    int boxes;           // every box shown (-1: not counted)
    const char* notDone; // their line on what was not done ("": only the first line checked)
    // Once the server is back (started for the case unless it did): what the user sees
    // and does next.
    std::function<void(ServerLost&)> after;
    // A unit of the action was stored before the link went (the section computed as the
    // editor opened): the box says the changes were stored, with OK alone.
    bool stored = false;
};

class ServerLost : public CompanyTest, public ::testing::WithParamInterface<const LostCase*> {
public:
    using CompanyTest::prompts;
    void TearDown() override {
        CompanyTest::TearDown();
        if (m_serviceFileSet) qputenv("PGSERVICEFILE", m_oldServiceFile);
    }
    // Signed in as an office does (server mode, the service "prova" of the user's service
    // file, the sign-in, the company chooser), company 001 year 2004 open, the workbench
    // opened from its menu.
    void signInAndOpenWorkbench() {
        const db::ConnectionParams p = *pgServer();
        m_place = p.host + QStringLiteral(", porta ") + QString::number(p.port) +
                  QStringLiteral(" (servizio prova)");
        QFile services(home() + QStringLiteral("/pg_service.conf"));
        ASSERT_TRUE(services.open(QIODevice::WriteOnly));
        services.write(QStringLiteral("[prova]\nhost=%1\nport=%2\n").arg(p.host).arg(p.port).toUtf8());
        services.close();
        if (!m_serviceFileSet) m_oldServiceFile = qgetenv("PGSERVICEFILE");
        m_serviceFileSet = true;
        qputenv("PGSERVICEFILE", services.fileName().toLocal8Bit());
        writeCfg({"1", "", g_PthServ, documents(), "Studio", "Pavia", g_Login, "", "prova"});
        g_cnComu.reset();
        EXPECT_EQ(StartSignedIn(QStringLiteral("x"), QStringLiteral("001"), QStringLiteral("2004")), QStringList());
        ASSERT_EQ(g_Annc, QStringLiteral("2004"));
        ASSERT_EQ(porta(), QStringLiteral("WIN"));
        RegisterNotesDocs();
        RegisterNotesTables();
        MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
        nota = MainForm()->findChild<frmNota*>();
        ASSERT_NE(nota, nullptr);
        prompts.clear();
    }
    // The login's mark, read on a connection of its own.
    QString porta() {
        return companyDb(QStringLiteral("001"))
            ->openRecordset(QStringLiteral("SELECT porta FROM comune.utenti WHERE nome = ?"),
                            {g_Login.trimmed()})
            .value(0)
            .toString()
            .trimmed();
    }
    // The newest transaction that wrote the rows of section 12.
    qint64 written() {
        return companyDb(QStringLiteral("001"))
            ->openRecordset(QStringLiteral(
                "SELECT max(xmin::text::bigint) FROM notaimp WHERE anno = 2004 AND quadro = 12"))
            .value(0)
            .toLongLong();
    }
    // The statuses stored for the year (StatNota).
    QString statNota() {
        return companyDb(QStringLiteral("001"))
            ->openRecordset(QStringLiteral("SELECT des_riga FROM notades WHERE anno = 2004 AND quadro = 0"))
            .value(0)
            .toString();
    }
    void down() {
        ASSERT_TRUE(m_server->stop());
        m_up = false;
    }
    void up() {
        ASSERT_TRUE(m_server->start());
        m_up = true;
    }
    bool isUp() const { return m_up; }
    QMdiSubWindow* sub() const { return qobject_cast<QMdiSubWindow*>(nota->parentWidget()); }
    // A click on a cell of the sections grid, as the user's mouse gives it.
    void clickCell(int row, int col) {
        const QPoint at = nota->GRDNota->cellRect(row, col).center() - nota->GRDNota->viewport()->pos();
        QTest::mouseClick(nota->GRDNota->viewport(), Qt::LeftButton, {}, at);
    }
    // Boxes of the lost connection shown so far.
    int lostSoFar() const { return int(m_lost.size()); }
    // Runs `fn` answering real boxes as a user does: a box's button clicked by its text,
    // then the desktop gives the focus back to the main window, as its window manager does.
    void withRealBoxes(const std::function<QString(const QMessageBox&)>& answer, const std::function<void()>& fn,
                       const std::function<void(QDialog&)>& window = {}) {
        PromptHandler* scripted = setPromptHandler(nullptr);
        ModalDriver driver;
        for (int i = 0; i < 8; ++i)
            driver.then([this, answer, window](QDialog* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                if (!box) {
                    ASSERT_TRUE(window) << d->metaObject()->className();
                    window(*d);
                    return;
                }
                m_boxes << *box;
                if (box->windowTitle() == kTitle) m_lost << m_boxes.last();
                const QString wanted = answer(*box);
                bool clicked = false;
                for (QAbstractButton* b : box->buttons())
                    if (!clicked && b->text().remove(QLatin1Char('&')) == wanted) {
                        clicked = true;
                        b->click();
                    }
                EXPECT_TRUE(clicked) << wanted.toStdString() << " in " << box->text().toStdString();
                QTimer::singleShot(0, MainForm(), [] { MainForm()->activateWindow(); });
            });
        fn();
        QTest::qWait(500);
        setPromptHandler(scripted);
    }

    // A box as the user saw it.
    struct Box {
        Box() = default;
        Box(const QMessageBox& b) : title(b.windowTitle()), text(b.text()) {
            for (QAbstractButton* x : b.buttons()) buttons << x->text().remove(QLatin1Char('&'));
            buttons.sort();
        }
        QString title, text;
        QStringList buttons;
    };

    OwnServer* m_server = nullptr;
    bool m_up = true;
    frmNota* nota = nullptr;
    QString m_place;
    QByteArray m_oldServiceFile;
    bool m_serviceFileSet = false;
    QList<Box> m_boxes, m_lost;
    qint64 m_before = 0;       // what a case notes before the server stops
    QString m_statusBefore;    // the status of the cell the user types in
};

// A status "n" typed in row 7 of the tables' column, its editor open with the focus; then
// the server stops.
void typedThenServerDown(ServerLost& t) {
    MainForm()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm()));
    t.nota->clsGrid->setRow(7);
    t.nota->clsGrid->setCol(3);
    t.m_statusBefore = t.nota->GRDNota->TextMatrix(7, 3);
    QTest::keyClicks(t.nota->GRDNota, QStringLiteral("n"));
    ASSERT_TRUE(t.nota->txtNota0->isVisible());
    ASSERT_TRUE(t.nota->txtNota0->hasFocus());
    t.down();
}
// ... then a click on another cell: the editor losing the focus and the grid leaving the cell
// are one action, and give one box; Annulla keeps what was typed in the editor, not stored.
void typedThenClickedElsewhere(ServerLost& t) {
    typedThenServerDown(t);
    if (!::testing::Test::HasFatalFailure()) t.clickCell(5, 4);
}
// ... or Enter in the editor: one box; Annulla keeps what was typed in the editor, as after
// the click.
void typedThenEnter(ServerLost& t) {
    typedThenServerDown(t);
    if (!::testing::Test::HasFatalFailure()) QTest::keyClick(t.nota->txtNota0, Qt::Key_Return);
}
// ... and then, with the server back: the editor still holds it, nothing stored.
void keptTyped(ServerLost& t) {
    EXPECT_TRUE(t.nota->txtNota0->isVisible());
    EXPECT_EQ(StatOfText(t.nota->txtNota0->text()), QStringLiteral("NO"));
    EXPECT_EQ(t.nota->GRDNota->TextMatrix(7, 3), t.m_statusBefore);
    EXPECT_TRUE(t.nota->Oper.isEmpty());
}
// What was typed is now in its cell and the workbench's statuses, to be confirmed.
void typedTaken(ServerLost& t) {
    EXPECT_FALSE(t.nota->txtNota0->isVisible());
    EXPECT_EQ(t.nota->GRDNota->TextMatrix(7, 3), QStringLiteral("NO"));
    EXPECT_EQ(g_QuadNota[7].StaPros, QStringLiteral("NO"));
    EXPECT_EQ(t.nota->Oper, QStringLiteral("M"));
    EXPECT_EQ(t.prompts.requests().size(), 0) << t.prompts.texts().join(QStringLiteral(" | ")).toStdString();
}
QString annulla(ServerLost&, const QMessageBox&) { return QStringLiteral("Annulla"); }
// The workbench on section 12, whose tables the user edits.
void onTablesOf12(ServerLost& t) {
    t.nota->clsGrid->setRow(12);
    t.nota->clsGrid->setCol(1);
    ASSERT_TRUE(t.nota->cmdMPro->isEnabled());
}
// The tables editor opened by the workbench's button.
void openTablesEditor(ServerLost& t) { t.nota->cmdMPro->click(); }
// The workbench closed by its "E&sci", nothing else open.
void workbenchClosed(ServerLost& t) {
    t.nota->cmdEsci->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(MainForm()->findChild<frmNota*>(), nullptr);
}
// "Imposta > Esci".
void leave() {
    QAction* exit = MainForm()->item(QStringLiteral("mnuFileExit"));
    ASSERT_TRUE(exit->isEnabled());
    exit->trigger();
}

const LostCase kCases[] = {
    // A save of the tables editor while the server is down: the box, asked again on Riprova
    // while the server is still down; once it is back, Riprova saves.
    {"ASaveWhileTheServerIsDownSaysWhatWasNotDoneAndWhere",
     onTablesOf12, openTablesEditor,
     [](ServerLost& t, const QMessageBox& box) {
         if (box.windowTitle() != kTitle) return QStringLiteral("No"); // the write-back to the balance
         if (t.lostSoFar() == 2) t.up();
         return QStringLiteral("Riprova");
     },
     [](ServerLost& t, QDialog& d) {
         auto* w = qobject_cast<frmQuad*>(&d);
         ASSERT_NE(w, nullptr);
         t.m_before = t.written();
         t.down();
         w->cmdSave->click();
         w->done(0);
     },
     2, -1, "Il prospetto non è stato registrato.",
     // Riprova once the server was back saved the table.
     [](ServerLost& t) { EXPECT_GT(t.written(), t.m_before); }},

    // The workbench's activation reads the archives; the server is down. The box answered
    // Annulla activates the workbench again when it closes: that is the same activation,
    // and no second box follows. The user's own next activation is a new one: with the
    // server back it draws again.
    {"AnActivationAnsweredAnnullaDoesNotComeBack",
     [](ServerLost& t) {
         QMdiArea* mdi = MainForm()->mdiArea();
         QMdiSubWindow* other = mdi->addSubWindow(new QWidget);
         other->setObjectName(QStringLiteral("altra"));
         other->show();
         mdi->setActiveSubWindow(other);
         QCoreApplication::processEvents();
     },
     [](ServerLost& t) {
         t.down();
         MainForm()->mdiArea()->setActiveSubWindow(t.sub());
     },
     [](ServerLost& t, const QMessageBox&) {
         // Bounds the test without the rule: the third box brings the server back.
         if (t.lostSoFar() == 3) t.up();
         return QStringLiteral("Annulla");
     },
     {}, 1, 1, "",
     [](ServerLost& t) {
         QMdiArea* mdi = MainForm()->mdiArea();
         auto* other = MainForm()->findChild<QMdiSubWindow*>(QStringLiteral("altra"));
         ASSERT_NE(other, nullptr);
         g_QuadNota[9].StaComm = QStringLiteral("WORD");
         QTest::mouseClick(other->widget(), Qt::LeftButton);
         mdi->setActiveSubWindow(other);
         QCoreApplication::processEvents();
         t.prompts.clear();
         QTest::mouseClick(t.nota, Qt::LeftButton, {}, QPoint(1, 1));
         mdi->setActiveSubWindow(t.sub());
         QTest::qWait(100);
         EXPECT_EQ(t.prompts.requests().size(), 0) << t.prompts.texts().join(QStringLiteral(" | ")).toStdString();
         EXPECT_EQ(t.nota->GRDNota->TextMatrix(9, 4), QStringLiteral("WORD"));
     }},

    // Closing the workbench with its statuses changed while the server is down: the save
    // that the closing asks for gets one box, which says the changes were not stored, and
    // none follows it. Annulla keeps the window open with its changes.
    {"ClosingWithChangesWhileTheServerIsDownGivesOneBox",
     [](ServerLost& t) {
         t.nota->clsGrid->setRow(7);
         t.nota->clsGrid->setCol(3);
         QTest::keyClicks(t.nota->GRDNota, QStringLiteral("n"));
         t.nota->clsGrid->setCol(4);
         ASSERT_EQ(t.nota->Oper, QStringLiteral("M"));
     },
     [](ServerLost& t) {
         t.down();
         t.sub()->close();
     },
     [](ServerLost&, const QMessageBox& box) {
         return box.text() == QStringLiteral("Confermi le Modifiche?") ? QStringLiteral("Sì") : QStringLiteral("Annulla");
     },
     {}, 1, 2, "Le modifiche non sono state registrate.",
     [](ServerLost& t) {
         ASSERT_EQ(MainForm()->findChild<frmNota*>(), t.nota);
         EXPECT_EQ(t.nota->Oper, QStringLiteral("M"));
         EXPECT_EQ(t.nota->GRDNota->TextMatrix(7, 3), QStringLiteral("NO"));
     }},

    // A status typed in a cell while the server is down, then a click on another cell: one
    // box; Annulla keeps what was typed, not stored. The server back, Enter where the focus
    // is, a click elsewhere, or closing the window commits it into its own cell.
    {"ATypedStatusKeptByAnnullaIsCommittedByEnter", {}, typedThenClickedElsewhere, annulla, {}, 1, 1, "",
     [](ServerLost& t) {
         keptTyped(t);
         QWidget* focus = QApplication::focusWidget();
         ASSERT_TRUE(focus == t.nota->GRDNota || focus == t.nota->txtNota0) << (focus ? focus->objectName().toStdString() : "-");
         QTest::keyClick(focus, Qt::Key_Return);
         typedTaken(t);
     }},
    {"ATypedStatusKeptByAnnullaIsCommittedByAClickElsewhere", {}, typedThenClickedElsewhere, annulla, {}, 1, 1, "",
     [](ServerLost& t) {
         keptTyped(t);
         t.clickCell(2, 2);
         typedTaken(t);
     }},
    {"ATypedStatusKeptByAnnullaIsStoredAtClosing", {}, typedThenClickedElsewhere, annulla, {}, 1, 1, "",
     [](ServerLost& t) {
         keptTyped(t);
         t.prompts.answer(AnsYes); // "Confermi le Modifiche?"
         t.sub()->close();
         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         EXPECT_EQ(t.prompts.texts(), QStringList{QStringLiteral("Confermi le Modifiche?")});
         EXPECT_EQ(MainForm()->findChild<frmNota*>(), nullptr);
         EXPECT_EQ(t.statNota().mid(6, 1), QStringLiteral("N"));
     }},

    // The same status with Enter instead of the click: one box; Annulla keeps it in its
    // editor, and the server back, the next Enter or a click elsewhere commits it; Riprova
    // once the server is back commits it at once.
    {"ATypedStatusEnteredWhileTheServerIsDownIsKeptAndCommittedByTheNextEnter", {}, typedThenEnter, annulla, {}, 1, 1,
     "",
     [](ServerLost& t) {
         keptTyped(t);
         ASSERT_TRUE(t.nota->txtNota0->hasFocus());
         QTest::keyClick(t.nota->txtNota0, Qt::Key_Return);
         typedTaken(t);
         // The window is active again once the desktop says so: at once, or after the reopening's
         // wait window, when the wait took long enough to be shown.
         EXPECT_TRUE(QTest::qWaitFor([&] { return t.nota->GRDNota->hasFocus(); }, 2000));
     }},
    {"ATypedStatusEnteredWhileTheServerIsDownIsKeptAndCommittedByAClickElsewhere", {}, typedThenEnter, annulla, {}, 1,
     1, "",
     [](ServerLost& t) {
         keptTyped(t);
         t.clickCell(2, 2);
         typedTaken(t);
     }},
    {"ATypedStatusEnteredWhileTheServerIsDownIsCommittedByRiprovaOnceItIsBack", {}, typedThenEnter,
     [](ServerLost& t, const QMessageBox&) {
         t.up();
         return QStringLiteral("Riprova");
     },
     {}, 1, 1, "", typedTaken},

    // The tables editor closed while the server is down: what the workbench reads on its
    // return gets one box, and the workbench's activation when that box closes asks nothing
    // more. The section, computed and stored as the editor opened, is told stored.
    {"ClosingTheTablesEditorWhileTheServerIsDownGivesOneBox",
     onTablesOf12, openTablesEditor,
     [](ServerLost&, const QMessageBox& box) {
         // No to the write-back to the balance; OK to the lost link after the section stored.
         return box.windowTitle() == kTitle ? QStringLiteral("OK") : QStringLiteral("No");
     },
     [](ServerLost& t, QDialog& d) {
         ASSERT_NE(qobject_cast<frmQuad*>(&d), nullptr);
         t.down();
         d.reject();
     },
     1, -1, "", {}, true},

    // After a restart with nothing done since, "Imposta > Esci" releases the login on the
    // reopened connection without a box; with the server down, the box says the login was
    // not released, and Annulla leaves all the same (the next sign-in takes it over).
    {"LeavingAfterARestartReleasesTheLoginWithoutABox", workbenchClosed,
     [](ServerLost& t) {
         t.down();
         t.up();
         leave();
     },
     annulla, {}, 0, 0, "",
     [](ServerLost& t) {
         EXPECT_FALSE(MainForm()->isVisible());
         EXPECT_EQ(t.porta(), QString());
     }},
    {"LeavingWhileTheServerIsDownSaysTheLoginWasNotReleased", workbenchClosed,
     [](ServerLost& t) {
         t.down();
         leave();
     },
     annulla, {}, 1, 1,
     "L'accesso dell'utente non è stato rilasciato sul server: il prossimo accesso lo riprenderà.",
     [](ServerLost& t) {
         EXPECT_FALSE(MainForm()->isVisible());
         EXPECT_EQ(t.porta(), QStringLiteral("WIN")); // taken over by the next sign-in
     }},
};

INSTANTIATE_TEST_SUITE_P(Casi, ServerLost, ::testing::ValuesIn([] {
                             std::vector<const LostCase*> all;
                             for (const LostCase& c : kCases) all.push_back(&c);
                             return all;
                         }()),
                         [](const ::testing::TestParamInfo<const LostCase*>& i) {
                             return std::string(i.param->name);
                         });

TEST_P(ServerLost, OneActionOneBoxThatSaysWhatWasNotDone) {
    const LostCase& c = *GetParam();
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    m_server = &server;
    signInAndOpenWorkbench();
    if (c.before) c.before(*this);
    ASSERT_FALSE(HasFatalFailure());
    std::function<void(QDialog&)> window;
    if (c.window) window = [&](QDialog& d) { c.window(*this, d); };
    withRealBoxes([&](const QMessageBox& box) { return c.answer(*this, box); }, [&] { c.act(*this); }, window);
    if (!isUp()) up();

    QStringList seen;
    for (const Box& b : m_boxes) seen << b.title + QStringLiteral(": ") + b.text;
    ASSERT_EQ(m_lost.size(), c.lost) << seen.join(QStringLiteral(" | ")).toStdString();
    if (c.boxes >= 0) EXPECT_EQ(m_boxes.size(), c.boxes) << seen.join(QStringLiteral(" | ")).toStdString();
    for (const Box& b : std::as_const(m_lost)) {
        if (c.stored) {
            EXPECT_EQ(b.buttons, QStringList{QStringLiteral("OK")});
            EXPECT_EQ(b.text, kDown + QStringLiteral("\r\n") + db::storedNotReadText() + QStringLiteral("\r\nServer: ") +
                                  m_place + u'.');
            continue;
        }
        EXPECT_EQ(b.buttons, (QStringList{QStringLiteral("Annulla"), QStringLiteral("Riprova")}));
        if (*c.notDone)
            EXPECT_EQ(b.text, kDown + QStringLiteral("\r\n") + QString::fromUtf8(c.notDone) +
                                  QStringLiteral("\r\nServer: ") + m_place +
                                  QStringLiteral(".\r\n\r\nRiprova quando il server è di nuovo in funzione; Annulla "
                                                 "rinuncia all'operazione."));
        else
            EXPECT_TRUE(b.text.startsWith(kDown)) << b.text.toStdString();
    }
    // No box shows the engine's or the handler's own words.
    for (const QString& t : seen)
        for (const char* never : {"Errore", "Query", "frmQuad", "INSERT", "-2147467259"})
            EXPECT_FALSE(t.contains(QString::fromLatin1(never))) << t.toStdString();
    prompts.clear();
    if (c.after) c.after(*this);
}

} // namespace
} // namespace fer::test
