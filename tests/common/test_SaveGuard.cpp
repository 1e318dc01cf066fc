// A save whose link to the server is lost: whatever the moment, the user is told that the
// changes were not stored. On a server of the test's own, stopped for real.
#include "common/ErrHndl.h"
#include "common/SaveGuard.h"
#include "support/OwnServer.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace fer::test {
namespace {

TEST(SaveLoss, ASaveRefusedBeforeItsTransactionSaysTheChangesWereNotStored) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_ARCHIVES(a, Backend::PostgreSQL);
    db::Connection& cn = a.ditta();
    ASSERT_TRUE(server.stop());
    bool written = false;
    try {
        SaveIfUnchanged(cn, SaveLock{QStringLiteral("parditta"), 2025, QString()}, {}, [&] { written = true; });
        ADD_FAILURE() << "salvataggio riuscito a server fermo";
    } catch (const db::ConnectionLost& e) {
        EXPECT_TRUE(e.loss().changesLost);
        EXPECT_EQ(LostText(e.loss()).section(QStringLiteral("\r\n"), 1, 1),
                  QStringLiteral("Le modifiche non sono state registrate."));
    }
    EXPECT_FALSE(written);
    ASSERT_TRUE(server.start());
}

// A save whose COMMIT went with the link, the server not to be asked: the box never says
// that nothing was stored, whatever the save would say of a loss.
TEST(SaveLoss, ACommitWhoseOutcomeIsNotKnownIsNotToldAsNotStored) {
    db::LinkLoss loss;
    loss.outcomeUnknown = true;
    const db::ConnectionLost unsaved = db::ConnectionLost(QStringLiteral("x"), QString(), loss).asUnsaved();
    EXPECT_FALSE(unsaved.loss().changesLost);
    const QString told = LostText(unsaved.loss(), QStringLiteral("Il prospetto non è stato registrato."));
    EXPECT_TRUE(told.contains(QStringLiteral("non si può sapere se sono state registrate"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("non è stato registrato"))) << told.toStdString();
}

} // namespace
} // namespace fer::test
