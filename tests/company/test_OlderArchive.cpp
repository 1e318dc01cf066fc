// An archive of an older form (made before a company archive gained columns and the table of
// the register's prints) is brought up to date by the gesture that opens it: the program's own
// records, no change of the user's, as is the archive that the opening makes for a company that
// has none. The gesture that opens it has stored nothing of the user's on either engine; on a
// server, a later read of the same opening that another station holds up says, given up, that
// nothing was changed, and, its link lost, offers "Riprova".
#include "CompanyFixture.h"

#include "common/LockWaitWindow.h"
#include "platform/db/LockWait.h"
#include "shell/frmMain.h"
#include "shell/spComDit.h"

#include <QFile>
#include "support/OwnServer.h"
#include "support/WaitWindowProbe.h"

#include <functional>
#include <optional>

namespace fer::test {
namespace {

class OlderArchiveTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    // Company 001's archive as it was before a column of the notes tables and the table of the
    // register's prints.
    void makeOlder() {
        const std::unique_ptr<db::Connection> old = companyDb(QStringLiteral("001"));
        old->execute(QStringLiteral("ALTER TABLE notaimp DROP COLUMN voce"));
        old->execute(QStringLiteral("DROP TABLE bolstampe"));
    }
    // Company 001's year 2025 chosen as the user chooses it, while another station holds the
    // table of the year's VAT settings (read once the archive is up to date); `answer` handles
    // the wait window of that read.
    void chooseWhileHeld(const std::function<void(LockWaitWindow*)>& answer) {
        CreateMainForm();
        const std::unique_ptr<db::Connection> station = companyDb(QStringLiteral("001"));
        station->setAnotherStation(true);
        station->beginTrans();
        station->execute(QStringLiteral("LOCK TABLE ivaditta IN ACCESS EXCLUSIVE MODE"));
        {
            WaitWindowProbe probe(answer);
            ModalDriver driver;
            driver.then(chooseIn(QStringLiteral("001"), QStringLiteral("2025")));
            SeleDitt();
            EXPECT_TRUE(probe.answered);
        }
        try {
            station->rollbackTrans();
        } catch (const AppError&) {
            // gone with its server
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, OlderArchiveTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST_P(OlderArchiveTest, ItsOpeningStoresNothingOfTheUsers) {
    FER_USE_SAMPLE(GetParam());
    // The same for a company the suite lists without an archive: the opening makes it.
    const struct {
        const char* name;
        QString code;
        std::function<void()> before;
    } cases[] = {
        {"an archive of an older form", QStringLiteral("001"), [this] { makeOlder(); }},
        {"no archive at all", QStringLiteral("002"),
         [this] {
             if (GetParam() == Backend::SQLite)
                 ASSERT_TRUE(QFile::remove(CompanyDbFile(g_PthLoca, QStringLiteral("002"))));
             else
                 comune().execute(QStringLiteral("DROP SCHEMA ditt002 CASCADE"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const db::Road gesture;
        ASSERT_TRUE(ConnDitt(c.code));
        EXPECT_TRUE(g_cnDitt->tableExists(QStringLiteral("bolstampe")));
        EXPECT_FALSE(db::Road::stored());
    }
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'|').toStdString();
    if (GetParam() != Backend::PostgreSQL) return; // a file's read never waits for another connection

    makeOlder();
    chooseWhileHeld([](LockWaitWindow* w) { WaitWindowProbe::giveUp(w); });
    EXPECT_TRUE(g_Annc.isEmpty());
    ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'|').toStdString();
    const PromptRequest& told = prompts.requests().front();
    EXPECT_TRUE(told.text.endsWith(QStringLiteral(
        "L'operazione è stata annullata: i dati non sono stati letti e nulla è stato modificato.")))
        << told.text.toStdString();
    EXPECT_EQ(told.icon, MsgIcon::Information);
    EXPECT_TRUE(companyDb(QStringLiteral("001"))->tableExists(QStringLiteral("bolstampe")));
}

// The server stops while the later read waits: the lost link's box offers "Riprova", as for an
// action that changed nothing.
TEST_F(OlderArchiveTest, ItsOpeningThatLosesItsLinkOffersRiprova) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    makeOlder();
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.buttons == MsgButtons::RetryCancel) return PromptReply{AnsCancel, std::nullopt};
        return std::nullopt;
    };
    chooseWhileHeld([&](LockWaitWindow*) { EXPECT_TRUE(server.stop()); });
    EXPECT_TRUE(g_Annc.isEmpty());
    ASSERT_FALSE(prompts.requests().isEmpty());
    const PromptRequest& told = prompts.requests().front();
    EXPECT_EQ(told.buttons, MsgButtons::RetryCancel) << told.text.toStdString();
    EXPECT_TRUE(told.text.startsWith(
        QStringLiteral("La connessione al server degli archivi si è interrotta e il server non risponde.")))
        << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("Riprova quando il server è di nuovo in funzione")))
        << told.text.toStdString();
    for (const QString& t : prompts.texts())
        EXPECT_FALSE(t.contains(db::storedNotReadText())) << t.toStdString();
    ASSERT_TRUE(server.start());
}

} // namespace
} // namespace fer::test
