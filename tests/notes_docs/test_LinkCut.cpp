// The network between a station and the server is cut while a save of the notes tables
// editor waits for the server's answer, the save having written part of the table: the wait
// is shown, and past the link's bound the station shows the lost-connection box (Riprova /
// Annulla), as for a server that stopped; the server ends the station's session on its side
// within the same bound, so nothing of the save is stored and its lock is free again for the
// other stations. The network is cut for real (support/CutLink.h): the test needs root.
#include "../company/CompanyFixture.h"

#include "common/LockWaitWindow.h"
#include "common/grdComm.h"
#include "notes_docs/Register.h"
#include "notes_docs/frmNota.h"
#include "notes_tables/Register.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "support/WaitWindowProbe.h"
#include "support/CutLink.h"
#include "support/Stations.h"
#include "support/StoppedSession.h"

#include <QElapsedTimer>
#include <QAction>
#include <QPushButton>
#include <QScopeGuard>
#include <optional>

namespace fer::test {
namespace {

class LinkCut : public CompanyTest {};

QStringList section12(db::Connection& cn) {
    return rowsOf(cn, QStringLiteral("SELECT riga, des_riga, imp1 FROM notaimp WHERE anno = 2004 AND quadro = 12 "
                                     "ORDER BY prospetto, sub_prospetto, riga"));
}

TEST_F(LinkCut, ASaveWhoseNetworkIsCutEndsInTheLostConnectionBoxAndTheServerUndoesIt) {
    FER_OWN_SERVER(server);
    FER_CUT_LINK(link, server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    // Signed in through the network, the workbench on section 12.
    ASSERT_EQ(signInThrough(link.server(), QStringLiteral("001"), QStringLiteral("2004")), QStringList());
    RegisterNotesDocs();
    RegisterNotesTables();
    MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
    auto* nota = MainForm()->findChild<frmNota*>();
    ASSERT_NE(nota, nullptr);
    nota->clsGrid->setRow(12);
    nota->clsGrid->setCol(1);
    prompts.clear();
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply a;
        if (r.buttons == MsgButtons::RetryCancel) {
            link.mend(); // for what the program does after the box
            a.answer = AnsCancel;
        } else {
            a.answer = r.buttons == MsgButtons::OKOnly ? AnsOK : AnsNo;
        }
        return a;
    };

    // Another station's look at the archive, through the server's socket; its gate holds the
    // save at its first insert, after the table's rows were deleted.
    std::unique_ptr<db::Connection> look = companyDb(QStringLiteral("001"));
    look->setAnotherStation(true);
    QStringList before; // as the editor found it (computed as it opened)
    std::optional<Gate> gate;
    int pid = 0;
    const auto ended = qScopeGuard([&] { // never left holding the gate's table
        if (pid) look->execute(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    });
    // Once the save waits at the gate, the network is cut and the gate opened: the server
    // inserts, and its answer goes nowhere (looked at from the wait's own turns, as the
    // program runs nothing else meanwhile). Bounds the test when the link has no bound: the
    // user gives the wait up after two minutes.
    bool cut = false;
    bool shown = false; // the wait was shown meanwhile
    QElapsedTimer patience;
    std::optional<WaitWindowProbe> probe;
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* w = qobject_cast<frmQuad*>(d);
        ASSERT_NE(w, nullptr);
        pid = sessionPid(*g_cnDitt);
        before = section12(*look);
        ASSERT_FALSE(before.isEmpty());
        gate.emplace(*look, QStringLiteral("notaimp"), QStringLiteral("INSERT"));
        patience.start();
        probe.emplace(nullptr, [&](LockWaitWindow* l) {
            shown = shown || l->isVisible();
            if (!cut && waiting(*look) >= 1) {
                cut = true;
                link.cut();
                gate->openWhenWaiting(1, [] { return true; });
            }
            if (patience.elapsed() > 120000 && l->isVisible()) l->giveUp();
        });
        w->cmdSave->click();
        probe.reset();
        w->done(0);
    });
    nota->cmdMPro->click();
    ASSERT_TRUE(cut);
    EXPECT_TRUE(shown);

    QList<PromptRequest> lost;
    for (const PromptRequest& r : prompts.requests())
        if (r.title == QStringLiteral("Ferlano: Connessione al server interrotta.")) lost << r;
    ASSERT_EQ(lost.size(), 1) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(lost[0].buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(lost[0].text.section(QStringLiteral("\r\n"), 0, 2),
              QStringLiteral("La connessione al server degli archivi si è interrotta e il server non risponde.\r\n"
                             "Il prospetto non è stato registrato.\r\nServer: %1, porta %2.")
                  .arg(link.address(), link.server().section(u':', 1)));
    for (const PromptRequest& r : prompts.requests())
        EXPECT_FALSE(r.text.contains(QStringLiteral("Errore"))) << r.text.toStdString();
    // The server ended the station's session on its side: what the save wrote is undone and
    // its lock free.
    ASSERT_TRUE(waitUntilEnded(*look, pid));
    pid = 0;
    EXPECT_EQ(section12(*look), before);
}

} // namespace
} // namespace fer::test
