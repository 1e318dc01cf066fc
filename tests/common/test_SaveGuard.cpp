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

} // namespace
} // namespace fer::test
