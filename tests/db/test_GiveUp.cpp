// A statement given up while the server's session hangs (its process stopped): the program
// runs meanwhile and is held no longer than the short bound after the answer; the work
// given up is undone whatever the server then does with the statement, and what the user is
// told is what the archive holds once the server goes on: not stored, stored (a COMMIT that
// the server carried out all the same), or not known yet (a COMMIT whose server still hangs).
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "support/StoppedSession.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <functional>
#include <optional>

using namespace fer;
using namespace fer::db;
using fer::test::Backend;

namespace {

// What the shown wait went through.
struct Seen {
    int turns = 0;
    int meanwhile = 0; // the program's runs after the answer
    QString told;      // said after the run
};

// The user gives up at the third look; `then` runs at the program's first run after that.
class GivenUpAtTheThirdLook : public WaitShown {
public:
    GivenUpAtTheThirdLook(Seen& seen, std::function<void()> then) : m_seen(seen), m_then(std::move(then)) {}
    bool goOn() override { return ++m_seen.turns < 3; }
    void meanwhile() override {
        if (++m_seen.meanwhile == 1 && m_then) m_then();
    }
    void doneAfterAll(const QString& text) override { m_seen.told = text; }

private:
    Seen& m_seen;
    std::function<void()> m_then;
};

enum class Told { NotStored, Stored, NotKnown };

struct Case {
    const char* name;
    bool commit; // what waits is the unit's COMMIT (else a write of the unit)
    bool goesOn; // the server goes on once the request to cancel has reached it
    Told told;
    const char* stored; // once the server has gone on
};

const Case kCases[] = {
    {"a write, the server hangs throughout", false, false, Told::NotStored, "EURO"},
    {"a write, the server goes on after the request and carries it out", false, true, Told::NotStored, "EURO"},
    {"the COMMIT, the server goes on after the request and carries it out", true, true, Told::Stored, "USD"},
    {"the COMMIT, the server hangs throughout", true, false, Told::NotKnown, "USD"},
};

TEST(GiveUp, TheUserReadsWhatTheArchiveHoldsOnceTheServerGoesOn) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    auto look = a.openCompanyAgain();
    c.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2025, 'EURO')"));
    const auto restore = qScopeGuard([] { setGivenUpEndBound(0); });
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        c.execute(QStringLiteral("UPDATE parditta SET codval = 'EURO' WHERE anno = 2025"));
        // A server that goes on answers within the bound however slowly the test reaches it.
        setGivenUpEndBound(k.goesOn ? 600000 : 300);
        c.beginTrans();
        c.execute(QStringLiteral("UPDATE parditta SET codval = 'USD' WHERE anno = 2025"));
        const int pid = test::sessionPid(c);
        test::StoppedSession stop(pid);
        ASSERT_TRUE(stop.stopped()) << stop.why().toStdString();
        Seen seen;
        const WaitHandler old = setWaitHandler([&](const QString&) -> std::unique_ptr<WaitShown> {
            return std::make_unique<GivenUpAtTheThirdLook>(seen, [&] {
                if (!k.goesOn) return;
                EXPECT_TRUE(stop.cancelArrived());
                stop.goOn();
            });
        });
        const auto handler = qScopeGuard([&] { setWaitHandler(old); });
        std::optional<WaitEnded> ended;
        try {
            if (!k.commit) c.execute(QStringLiteral("UPDATE parditta SET codval = 'GBP' WHERE anno = 2025"));
            c.commitTrans();
        } catch (const WaitEnded& e) {
            ended = e;
        }
        EXPECT_EQ(seen.turns, 3);
        EXPECT_GE(seen.meanwhile, 1);
        switch (k.told) {
        case Told::NotStored:
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->how(), WaitEnd::GivenUp);
            EXPECT_EQ(ended->description(), waitGivenUpText(serverAtWorkText()));
            EXPECT_TRUE(ended->outcomeKnown());
            // Nothing more runs in the unit, and its COMMIT rolls it back.
            EXPECT_TRUE(c.inTransaction());
            EXPECT_THROW(c.execute(QStringLiteral("UPDATE parditta SET codval = 'CHF' WHERE anno = 2025")),
                         WaitEnded);
            EXPECT_THROW(c.commitTrans(), WaitEnded);
            break;
        case Told::Stored:
            EXPECT_FALSE(ended) << ended->description().toStdString();
            EXPECT_EQ(seen.told, givenUpDoneText());
            break;
        case Told::NotKnown:
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->how(), WaitEnd::GivenUp);
            EXPECT_EQ(ended->description(), givenUpUnknownText(serverAtWorkText()));
            EXPECT_FALSE(ended->outcomeKnown()); // nothing may be settled as not stored
            break;
        }
        EXPECT_FALSE(c.inTransaction());
        // A server that did not answer lost its link: once it goes on, it finds the session
        // ended.
        EXPECT_EQ(c.isLost(), !k.goesOn);
        stop.goOn();
        if (!k.goesOn) {
            ASSERT_TRUE(test::waitUntilEnded(*look, pid));
        }
        EXPECT_EQ(look->openRecordset(QStringLiteral("SELECT codval FROM parditta WHERE anno = 2025")).value(0).toString(),
                  QString::fromLatin1(k.stored));
        // The connection goes on, on a new session when its link went.
        EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT count(*) FROM parditta")).value(0).toInt(), 1);
    }
}

} // namespace
