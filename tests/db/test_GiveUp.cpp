// A statement given up while the server's session hangs (its process stopped): the program
// runs meanwhile and is held no longer than the short bound after the answer; the work
// given up is undone whatever the server then does with the statement, and what the user is
// told is what the archive holds once the server goes on: not stored, stored (a COMMIT that
// the server carried out all the same), or not known yet (a COMMIT whose server still hangs).
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "platform/db/PgOpen.h"
#include "support/SessionProxy.h"
#include "support/StoppedSession.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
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

namespace {

// The threads of this process that carry the openings' name, as the system lists them.
int openingThreads() {
    int n = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == detail::kOpeningThreadName) ++n;
    }
    return n;
}

// The user gives every shown wait up at its second look.
class GivenUp : public WaitShown {
public:
    bool goOn() override { return ++m_turns < 2; }

private:
    int m_turns = 0;
};

} // namespace

// Openings given up against a server that answers the link's start-up and then says nothing
// (the driver's own first statement is never answered): each ends its link as it is given up,
// so that its thread ends and the server ends its session. Five in a row: afterwards, once the
// server has noticed the links' end (a bounded wait), no opening's thread is left and the
// server, asked on a session of its own, counts none of their sessions.
TEST(GiveUp, AnOpeningGivenUpEndsItsLinkItsThreadAndItsSession) {
    const std::optional<ConnectionParams> server = fer::test::pgServer();
    FER_LEAVE_WITHOUT_PG(server);
    fer::test::SessionProxy proxy(*server);
    ASSERT_GT(proxy.port(), 0);
    proxy.hold(fer::test::SessionProxy::Hold::Silent);
    ConnectionParams through = *server;
    through.host = QStringLiteral("127.0.0.1");
    through.port = proxy.port();
    const int before = openingThreads();
    {
        const WaitHandler old = setWaitHandler([](const QString&) { return std::make_unique<GivenUp>(); });
        const auto handler = qScopeGuard([&] { setWaitHandler(old); });
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            try {
                Connection::open(through);
                ADD_FAILURE() << "opened";
            } catch (const WaitEnded& e) {
                EXPECT_EQ(e.how(), WaitEnd::GivenUp);
            }
        }
    }
    ASSERT_EQ(proxy.held(), 5);
    const QList<int> sessions = proxy.heldProcesses();
    QStringList pids;
    for (int pid : sessions) pids << QString::number(pid);
    const std::unique_ptr<Connection> look = Connection::open(*server);
    const auto alive = [&] {
        return look->openRecordset(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ANY(?::int[])"),
                                   {QLatin1Char('{') + pids.join(QLatin1Char(',')) + QLatin1Char('}')})
            .value(0)
            .toInt();
    };
    QElapsedTimer waited;
    waited.start();
    while ((openingThreads() > before || alive() > 0) && waited.elapsed() < 30000) QThread::msleep(100);
    EXPECT_LE(openingThreads(), before);
    EXPECT_EQ(alive(), 0) << pids.join(u' ').toStdString();
}
