// The PostgreSQL server stops and starts again under a program with a company year open:
// while it is down the balance editor says so and does not open empty, as if the company
// had no balance; once it is back, the next action works (and Retry does, once the
// server answers again). On a server of the test's own, stopped and started for real.
#include "../company/CompanyFixture.h"

#include "balance/Register.h"
#include "balance/frmBilM.h"
#include "shell/spInizio.h"
#include "support/OwnServer.h"

#include <QAction>
#include <QMdiSubWindow>

namespace fer::test {
namespace {

const QString kDown =
    QStringLiteral("La connessione al server degli archivi si è interrotta e il server non risponde.");

class ServerRestart : public CompanyTest {
protected:
    frmBilM* balanceWindow() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return MainForm()->findChild<frmBilM*>();
    }
    void closeBalance() {
        if (frmBilM* w = balanceWindow()) qobject_cast<QMdiSubWindow*>(w->parentWidget())->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Whether a session of the archives' database holds a login's lock.
    bool loginHeld() {
        return companyDb(QStringLiteral("001"))
                   ->openRecordset(
                       QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                                      "database = (SELECT oid FROM pg_database WHERE datname = "
                                      "current_database())"))
                   .value(0)
                   .toInt() > 0;
    }
};

TEST_F(ServerRestart, TheNextActionWorksAndNoWindowOpensWithoutItsData) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    // The program as an office starts it: server mode, the sign-in, the company chooser.
    writeCfg({g_Modo, g_PthLoca, g_PthServ, g_PthDocu, "Studio", "Pavia", g_Login, "", g_Server});
    g_cnComu.reset();
    RegisterBalance();
    StartSignedIn(QStringLiteral("x"), QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_EQ(g_Annc, QStringLiteral("2004"));
    QAction* balance = MainForm()->item(QStringLiteral("mnuBilaEdit"));
    ASSERT_TRUE(loginHeld());

    // Down: the box of a lost connection, answered Annulla.
    ASSERT_TRUE(server.stop());
    prompts.clear();
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.buttons == MsgButtons::RetryCancel) return PromptReply{AnsCancel, std::nullopt};
        return std::nullopt;
    };
    balance->trigger();
    EXPECT_EQ(balanceWindow(), nullptr);
    ASSERT_FALSE(prompts.texts().isEmpty());
    for (const QString& t : prompts.texts())
        EXPECT_TRUE(t.startsWith(kDown)) << t.toStdString();
    EXPECT_EQ(prompts.unexpected(), 0);

    // Retry once the server is back: the window opens with the company's balance.
    prompts.clear();
    bool started = false;
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.buttons != MsgButtons::RetryCancel || started) return std::nullopt;
        started = server.start();
        return PromptReply{AnsRetry, std::nullopt};
    };
    balance->trigger();
    ASSERT_TRUE(started);
    EXPECT_EQ(prompts.requests().size(), 1) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    frmBilM* w = balanceWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->bil.nVoci(w->nSezi), 0);
    closeBalance();
    // The login's lock came back with the common connection.
    EXPECT_TRUE(loginHeld());

    // Restarted while no window was open: the next action works without a word.
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(server.start());
    prompts.clear();
    prompts.onAsk = nullptr;
    balance->trigger();
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    w = balanceWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->bil.nVoci(w->nSezi), 0);
    EXPECT_TRUE(loginHeld());
    closeBalance();
}

} // namespace
} // namespace fer::test
