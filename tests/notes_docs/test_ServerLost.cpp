// The PostgreSQL server stops, or restarts, under a program signed in through a service of
// the service file with the notes workbench open, reached through the menus as a user
// does: a lost connection gets a box of its own (what happened, what was not done, the
// service's host and port, Riprova / Annulla), the workbench's activation does not bring
// back a box answered Annulla, and "Imposta > Esci" after a restart releases the login
// without a word. On a server of the test's own, stopped and started for real.
#include "NotesDocsFixture.h"

#include "common/grdComm.h"
#include "notes_docs/frmNota.h"
#include "notes_docs/spNotaWork.h"
#include "notes_tables/Register.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/edtCampo.h"
#include "support/OwnServer.h"

#include <QAction>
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

class ServerLost : public NotesDocsTest {
protected:
    void TearDown() override {
        NotesDocsTest::TearDown();
        if (m_serviceFileSet) qputenv("PGSERVICEFILE", m_oldServiceFile);
    }
    // Signed in as an office does (server mode, the service "prova" of the user's service
    // file, the sign-in, the company chooser), company 001 year 2004 open, the workbench
    // opened from its menu.
    void signInAndOpenWorkbench(const OwnServer& server) {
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
        (void)server;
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
    QString place() const { return m_place; }
    // Real message boxes, clicked as a user does: each box's title and text noted in
    // `boxes`, the button `answer` names clicked, then the desktop gives the focus back to
    // the main window, as its window manager does. Up to six boxes.
    void clickBoxes(ModalDriver& driver, QStringList& boxes, const std::function<QString(const QMessageBox&)>& answer) {
        for (int i = 0; i < 6; ++i)
            driver.then([&boxes, answer](QDialog* d) {
                auto* box = qobject_cast<QMessageBox*>(d);
                ASSERT_NE(box, nullptr);
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
                const QString wanted = answer(*box);
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove(QLatin1Char('&')) == wanted) b->click();
                QTimer::singleShot(0, MainForm(), [] { MainForm()->activateWindow(); });
            });
    }

    frmNota* nota = nullptr;
    QString m_place;
    QByteArray m_oldServiceFile;
    bool m_serviceFileSet = false;
};

// A save while the server is down: the box of a lost connection, asked again on Riprova
// while the server is still down; once it is back, Riprova saves.
TEST_F(ServerLost, ASaveWhileTheServerIsDownSaysWhatWasNotDoneAndWhere) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    signInAndOpenWorkbench(server);
    nota->clsGrid->setRow(12);
    nota->clsGrid->setCol(1);
    ASSERT_TRUE(nota->cmdMPro->isEnabled());

    int asked = 0;
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.title != kTitle) return PromptReply{AnsNo, std::nullopt}; // the write-back to the balance
        if (++asked == 2) {
            EXPECT_TRUE(server.start());
        }
        return PromptReply{AnsRetry, std::nullopt};
    };
    // The newest transaction that wrote the section's rows.
    auto written = [this] {
        return companyDb(QStringLiteral("001"))
            ->openRecordset(QStringLiteral(
                "SELECT max(xmin::text::bigint) FROM notaimp WHERE anno = 2004 AND quadro = 12"))
            .value(0)
            .toLongLong();
    };
    qint64 before = 0;
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* w = qobject_cast<frmQuad*>(d);
        ASSERT_NE(w, nullptr);
        before = written();
        ASSERT_TRUE(server.stop());
        w->cmdSave->click();
        w->done(0);
    });
    nota->cmdMPro->click();
    ASSERT_EQ(driver.shown, QStringList{QStringLiteral("frmQuad")});

    QList<PromptRequest> lost;
    for (const PromptRequest& r : prompts.requests())
        if (r.title == kTitle) lost << r;
    ASSERT_EQ(lost.size(), 2) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    for (const PromptRequest& r : lost) {
        EXPECT_EQ(r.buttons, MsgButtons::RetryCancel);
        EXPECT_EQ(r.text,
                  kDown + QStringLiteral("\r\nIl prospetto non è stato registrato.\r\nServer: ") + place() +
                      QStringLiteral(".\r\n\r\nRiprova quando il server è di nuovo in funzione; Annulla "
                                     "rinuncia all'operazione."));
    }
    for (const QString& t : prompts.texts())
        for (const char* never : {"Errore", "Query", "frmQuad", "INSERT", "-2147467259"})
            EXPECT_FALSE(t.contains(QString::fromLatin1(never))) << t.toStdString();
    // Riprova once the server was back saved the table.
    EXPECT_GT(written(), before);
}

// The workbench's activation reads the archives; the server is down. The box answered
// Annulla activates the workbench again when it closes: that is the same activation, and
// no second box follows. Real message boxes, answered by clicking their button.
TEST_F(ServerLost, AnActivationAnsweredAnnullaDoesNotComeBack) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    signInAndOpenWorkbench(server);
    auto* sub = qobject_cast<QMdiSubWindow*>(nota->parentWidget());
    ASSERT_NE(sub, nullptr);
    QMdiArea* mdi = MainForm()->mdiArea();
    QMdiSubWindow* other = mdi->addSubWindow(new QWidget);
    other->show();
    mdi->setActiveSubWindow(other);
    QCoreApplication::processEvents();
    ASSERT_TRUE(server.stop());

    PromptHandler* scripted = setPromptHandler(nullptr);
    QStringList boxes;
    bool started = false;
    ModalDriver driver;
    for (int i = 0; i < 6; ++i)
        driver.then([&](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            ASSERT_NE(box, nullptr);
            boxes << box->text();
            // Bounds the test without the rule: the third box brings the server back.
            if (boxes.size() == 3) started = server.start();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Annulla")) b->click();
            // The desktop gives the focus back to the main window, as its window manager does.
            QTimer::singleShot(0, MainForm(), [] { MainForm()->activateWindow(); });
        });
    mdi->setActiveSubWindow(sub);
    QTest::qWait(500);
    setPromptHandler(scripted);

    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(kDown)) << boxes[0].toStdString();
    // The user's own next activation is a new one: with the server back it draws again.
    if (!started) {
        ASSERT_TRUE(server.start());
    }
    g_QuadNota[9].StaComm = QStringLiteral("WORD");
    QTest::mouseClick(other->widget(), Qt::LeftButton);
    mdi->setActiveSubWindow(other);
    QCoreApplication::processEvents();
    prompts.clear();
    QTest::mouseClick(nota, Qt::LeftButton, {}, QPoint(1, 1));
    mdi->setActiveSubWindow(sub);
    QTest::qWait(100);
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(nota->GRDNota->TextMatrix(9, 4), QStringLiteral("WORD"));
}

// Closing the workbench with its statuses changed while the server is down: the save that
// the closing asks for gets one box, which says the changes were not stored, and none
// follows it (the workbench's activation when the box closes is part of the same action).
// Annulla keeps the window open with its changes. Real message boxes, clicked.
TEST_F(ServerLost, ClosingWithChangesWhileTheServerIsDownGivesOneBox) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    signInAndOpenWorkbench(server);
    nota->clsGrid->setRow(7);
    nota->clsGrid->setCol(3);
    QTest::keyClicks(nota->GRDNota, QStringLiteral("n"));
    nota->clsGrid->setCol(4);
    ASSERT_EQ(nota->Oper, QStringLiteral("M"));
    auto* sub = qobject_cast<QMdiSubWindow*>(nota->parentWidget());
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(server.stop());

    PromptHandler* scripted = setPromptHandler(nullptr);
    QStringList boxes;
    ModalDriver driver;
    clickBoxes(driver, boxes, [](const QMessageBox& box) {
        return box.text() == QStringLiteral("Confermi le Modifiche?") ? QStringLiteral("Sì") : QStringLiteral("Annulla");
    });
    sub->close();
    QTest::qWait(500);
    setPromptHandler(scripted);

    ASSERT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(boxes[1], kTitle + QStringLiteral(": ") + kDown +
                            QStringLiteral("\r\nLe modifiche non sono state registrate.\r\nServer: ") + place() +
                            QStringLiteral(".\r\n\r\nRiprova quando il server è di nuovo in funzione; Annulla "
                                           "rinuncia all'operazione."));
    ASSERT_EQ(MainForm()->findChild<frmNota*>(), nota);
    EXPECT_EQ(nota->Oper, QStringLiteral("M"));
    EXPECT_EQ(nota->GRDNota->TextMatrix(7, 3), QStringLiteral("NO"));
    ASSERT_TRUE(server.start());
}

// A status typed in a cell while the server is down, then a click on another cell: the
// editor losing the focus and the grid leaving the cell are one action, and give one box.
// Annulla keeps what was typed in the editor, not stored.
TEST_F(ServerLost, ACellLeftWithATypedStatusWhileTheServerIsDownGivesOneBox) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    signInAndOpenWorkbench(server);
    MainForm()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm()));
    nota->clsGrid->setRow(7);
    nota->clsGrid->setCol(3);
    const QString before = nota->GRDNota->TextMatrix(7, 3);
    QTest::keyClicks(nota->GRDNota, QStringLiteral("n"));
    ASSERT_TRUE(nota->txtNota0->isVisible());
    ASSERT_TRUE(nota->txtNota0->hasFocus());
    ASSERT_TRUE(server.stop());

    PromptHandler* scripted = setPromptHandler(nullptr);
    QStringList boxes;
    ModalDriver driver;
    clickBoxes(driver, boxes, [](const QMessageBox&) { return QStringLiteral("Annulla"); });
    const QPoint other = nota->GRDNota->cellRect(5, 4).center() - nota->GRDNota->viewport()->pos();
    QTest::mouseClick(nota->GRDNota->viewport(), Qt::LeftButton, {}, other);
    QTest::qWait(500);

    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(kTitle + QStringLiteral(": ") + kDown)) << boxes[0].toStdString();
    // Nothing stored, nothing lost: the typed status stays in its editor.
    EXPECT_TRUE(nota->txtNota0->isVisible());
    EXPECT_EQ(StatOfText(nota->txtNota0->text()), QStringLiteral("NO"));
    EXPECT_EQ(nota->GRDNota->TextMatrix(7, 3), before);
    EXPECT_TRUE(nota->Oper.isEmpty());
    setPromptHandler(scripted);
    ASSERT_TRUE(server.start());
}

// The tables editor closed while the server is down: what the workbench reads on its return
// gets one box, and the workbench's activation when that box closes asks nothing more.
TEST_F(ServerLost, ClosingTheTablesEditorWhileTheServerIsDownGivesOneBox) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    signInAndOpenWorkbench(server);
    nota->clsGrid->setRow(12);
    nota->clsGrid->setCol(1);
    ASSERT_TRUE(nota->cmdMPro->isEnabled());

    PromptHandler* scripted = setPromptHandler(nullptr);
    QStringList boxes;
    ModalDriver driver;
    for (int i = 0; i < 8; ++i)
        driver.then([&](QDialog* d) {
            if (qobject_cast<frmQuad*>(d)) {
                EXPECT_TRUE(server.stop());
                d->reject();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(d);
            ASSERT_NE(box, nullptr);
            // No to the write-back to the balance; Annulla to a lost link.
            const bool lost = box->windowTitle() == kTitle;
            if (lost) boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == (lost ? QStringLiteral("Annulla") : QStringLiteral("No")))
                    b->click();
            QTimer::singleShot(0, MainForm(), [] { MainForm()->activateWindow(); });
        });
    nota->cmdMPro->click();
    QTest::qWait(500);
    setPromptHandler(scripted);

    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(kTitle + QStringLiteral(": ") + kDown)) << boxes[0].toStdString();
    ASSERT_TRUE(server.start());
}

// After a restart with nothing done since, "Imposta > Esci" releases the login on the
// reopened connection without a box; with the server down, the box says the login was
// not released, and Annulla leaves all the same.
TEST_F(ServerLost, LeavingAfterARestartReleasesTheLoginWithoutABox) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "fermo" : "riavviato");
        signInAndOpenWorkbench(server);
        nota->cmdEsci->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(MainForm()->findChild<frmNota*>(), nullptr);
        ASSERT_TRUE(server.stop());
        if (!down) {
            ASSERT_TRUE(server.start());
        }
        prompts.clear();
        prompts.answer(AnsCancel);
        QAction* exit = MainForm()->item(QStringLiteral("mnuFileExit"));
        ASSERT_TRUE(exit->isEnabled());
        exit->trigger();
        EXPECT_FALSE(MainForm()->isVisible());
        if (down) {
            ASSERT_EQ(prompts.requests().size(), 1);
            EXPECT_EQ(prompts.requests()[0].title, kTitle);
            EXPECT_EQ(
                prompts.requests()[0].text,
                kDown +
                    QStringLiteral("\r\nL'accesso dell'utente non è stato rilasciato sul server: il prossimo "
                                   "accesso lo riprenderà.\r\nServer: ") +
                    place() +
                    QStringLiteral(
                        ".\r\n\r\nRiprova quando il server è di nuovo in funzione; Annulla rinuncia "
                        "all'operazione."));
            ASSERT_TRUE(server.start());
            EXPECT_EQ(porta(), QStringLiteral("WIN")); // taken over by the next sign-in
        } else {
            EXPECT_EQ(prompts.requests().size(), 0)
                << prompts.texts().join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(porta(), QString());
        }
        DestroyMainForm();
    }
}

} // namespace
} // namespace fer::test
