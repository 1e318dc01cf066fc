// What the user reads of a unit of work is what the archive holds, decided in one place: before
// the unit's COMMIT was sent its end (given up, a lost link) undoes it; after, the archive is
// asked by the unit's id, on a session of its own. Here on a server of the test's own whose
// commits wait for a standby that never answers (the unit is stored on the server, only the
// confirmation waits), and on sessions whose link goes, or whose process stops.
#include "common/ErrHndl.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionLost.h"
#include "platform/db/LockWait.h"
#include "platform/db/Transaction.h"
#include "support/OwnServer.h"
#include "support/StoppedSession.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

using namespace fer;
using namespace fer::db;
using fer::test::Backend;

namespace {

int sessionOf(Connection& c) {
    return c.openRecordset(QStringLiteral("SELECT pg_backend_pid()")).value(0).toInt();
}

int years(Connection& c, int year) {
    return c.openRecordset(QStringLiteral("SELECT count(*) FROM parditta WHERE anno = ?"), {year}).value(0).toInt();
}

// What the user went through: the waits shown, the program's runs once the wait was to end,
// what was told after the run.
struct Seen {
    int shown = 0;
    int turns = 0;
    int meanwhile = 0;
    int quiet = 0; // the program's runs while nothing was shown
    QString told;
};

class Shown : public WaitShown {
public:
    Shown(Seen& seen, int giveUpAt) : m_seen(seen), m_giveUpAt(giveUpAt) {}
    bool goOn() override { return m_giveUpAt <= 0 || ++m_seen.turns < m_giveUpAt; }
    void meanwhile() override { ++m_seen.meanwhile; }
    void doneAfterAll(const QString& text) override { m_seen.told = text; }

private:
    Seen& m_seen;
    int m_giveUpAt;
};

class Quiet : public WaitShown {
public:
    explicit Quiet(Seen& seen) : m_seen(seen) {}
    bool goOn() override { return true; }
    void meanwhile() override { ++m_seen.quiet; }

private:
    Seen& m_seen;
};

// Installs the handlers for one case: the user gives the shown wait up at look `giveUpAt` (0:
// never).
class Handlers {
public:
    Handlers(Seen& seen, int giveUpAt) {
        m_old = setWaitHandler([&seen, giveUpAt](const QString&) -> std::unique_ptr<WaitShown> {
            ++seen.shown;
            return std::make_unique<Shown>(seen, giveUpAt);
        });
        m_oldQuiet = setQuietHandler([&seen]() -> std::unique_ptr<WaitShown> { return std::make_unique<Quiet>(seen); });
    }
    ~Handlers() {
        setWaitHandler(m_old);
        setQuietHandler(m_oldQuiet);
    }

private:
    WaitHandler m_old;
    QuietHandler m_oldQuiet;
};

} // namespace

// A COMMIT sent with the unit's writes, in one exchange, whose answer goes with the link while
// the server carries it out: the failure is the COMMIT's, whatever statement of the exchange
// the program was reading; the archive is asked by the unit's id and answers that it is
// stored. The same unit given up by the user: stored too, told once ("L'annullamento è giunto
// ..."), and nothing more of the user's action waits, nor begins a unit, nor is told.
TEST(UnitOutcome, ACommitSentIsToldAsTheArchiveHoldsIt) {
    FER_OWN_SERVER(server);
    fer::test::OnOwnServer onIt(server);
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    auto look = a.openCompanyAgain();
    look->setAnotherStation(true);
    // The commits of the sessions that ask for it (synchronous_commit on) wait for a standby
    // that never connects: stored on the server, the confirmation never comes.
    ASSERT_TRUE(fer::test::awaitAStandby(*look, true, [&] { return a.openCompanyAgain(); }));
    const auto restore = qScopeGuard([] { setGivenUpEndBound(0); });
    setGivenUpEndBound(1500);

    struct Case {
        const char* name;
        bool giveUp; // else the link goes (the session ended by the administrator)
        int year;
    } cases[] = {{"the link goes", false, 2014}, {"given up", true, 2015}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Seen seen;
        ScriptedPrompts prompts;
        prompts.answer(AnsOK);
        std::optional<Handlers> handlers;
        std::optional<Outcome> ended;
        {
            Routine road(QStringLiteral("prova"), QStringLiteral("salva"));
            EXPECT_TRUE(road.step([&] {
                inTransaction(c, {{QStringLiteral("SELECT count(*) FROM parditta"), {}}},
                              [&](std::vector<Recordset>&) -> QList<Statement> {
                                  c.execute(QStringLiteral("SET LOCAL synchronous_commit = on"));
                                  const int pid = sessionOf(c);
                                  handlers.emplace(seen, k.giveUp ? 3 : 0);
                                  if (!k.giveUp) {
                                      // Ended once the COMMIT waits for its confirmation.
                                      std::thread([pid, look = a.openCompanyAgain()] {
                                          for (int i = 0; i < 500; ++i) {
                                              QThread::msleep(20);
                                              if (look->openRecordset(QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                                                                     "WHERE pid = ? AND wait_event = 'SyncRep'"),
                                                                      {pid})
                                                      .value(0)
                                                      .toInt() > 0)
                                                  break;
                                          }
                                          look->execute(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
                                      }).detach();
                                  }
                                  return {{QStringLiteral("INSERT INTO parditta (anno) VALUES (?)"), {k.year}},
                                          {QStringLiteral("UPDATE parditta SET codval = 'EURO' WHERE anno = ?"), {k.year}}};
                              });
            }));
            EXPECT_EQ(years(*look, k.year), 1);
            if (k.giveUp) {
                // Told once, as stored; the user's action goes no further: a read that would
                // wait ends at once, unseen; no unit begins.
                EXPECT_EQ(seen.told, givenUpDoneText());
                EXPECT_EQ(Road::ended(), WaitEnd::GivenUp);
                // Another station holds the table (from a thread of its own: the user's action
                // is this thread's).
                std::atomic<bool> held = false, release = false;
                std::thread holder([&] {
                    auto other = a.openCompanyAgain();
                    other->beginTrans();
                    other->execute(QStringLiteral("LOCK TABLE parditta IN ACCESS EXCLUSIVE MODE"));
                    held = true;
                    while (!release) QThread::msleep(10);
                    other->rollbackTrans();
                });
                while (!held) QThread::msleep(10);
                QElapsedTimer t;
                t.start();
                EXPECT_FALSE(road.step([&] { c.openRecordset(QStringLiteral("SELECT count(*) FROM parditta")); }));
                EXPECT_LT(t.elapsed(), 10000);
                EXPECT_FALSE(road.step([&] { c.beginTrans(); }));
                EXPECT_FALSE(c.inTransaction());
                release = true;
                holder.join();
                EXPECT_EQ(seen.shown, 1);
            }
            EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
        }
        handlers.reset();
        EXPECT_FALSE(c.inTransaction());
        // The connection goes on (on a new session when its link went).
        EXPECT_EQ(years(c, k.year), 1);
    }
}

// Once a road's wait has ended, a later statement of the road whose server does not answer
// (its process stopped) is cancelled at once and awaited a short while only, the program
// painting meanwhile; then its link goes. Never a wait without bound and without a sign.
TEST(UnitOutcome, AStatementOfARoadThatEndedIsAwaitedWithABound) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    auto holder = a.openCompanyAgain();
    holder->setAnotherStation(true);
    c.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2025, 'EURO')"));
    const auto restore = qScopeGuard([] { setGivenUpEndBound(0); });
    setGivenUpEndBound(1500);
    Seen seen;
    Handlers handlers(seen, 3);
    ScriptedPrompts prompts;
    prompts.answer(AnsOK);
    Routine road(QStringLiteral("prova"), QStringLiteral("salva"));
    // The first wait, given up: another station holds the row.
    holder->beginTrans();
    holder->execute(QStringLiteral("UPDATE parditta SET codval = 'LIRE' WHERE anno = 2025"));
    EXPECT_FALSE(road.step([&] {
        inTransaction(c, [&] { c.execute(QStringLiteral("UPDATE parditta SET codval = 'USD' WHERE anno = 2025")); });
    }));
    holder->rollbackTrans();
    ASSERT_EQ(prompts.requests().size(), 1);
    // A later read of the road on a session whose process stops.
    const int pid = sessionOf(c);
    fer::test::StoppedSession stop(pid);
    ASSERT_TRUE(stop.stopped()) << stop.why().toStdString();
    const int quietBefore = seen.quiet;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(road.step([&] { c.openRecordset(QStringLiteral("SELECT count(*) FROM parditta")); }));
    EXPECT_LT(t.elapsed(), 8000);
    EXPECT_GT(seen.quiet, quietBefore); // the program painted meanwhile
    EXPECT_EQ(seen.shown, 1);           // unseen
    EXPECT_EQ(prompts.requests().size(), 1); // untold
    EXPECT_TRUE(c.isLost());
    stop.goOn();
}

// The first opening of a server's connection waits for the server as a statement does: a
// server that takes the link and never answers is shown as a wait, which the user gives up;
// the opening then fails at once, saying that the server does not answer.
TEST(UnitOutcome, AnOpeningThatGetsNoAnswerIsAWaitTheUserGivesUp) {
    // A port that takes every link (the system completes it) and never says anything.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    const auto closed = qScopeGuard([silent] { ::close(silent); });
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), size), 0);
    ASSERT_EQ(::listen(silent, 16), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&at), &size), 0);
    Seen seen;
    Handlers handlers(seen, 3);
    ConnectionParams p;
    p.mode = ArchiveMode::Server;
    p.host = QStringLiteral("127.0.0.1");
    p.port = ntohs(at.sin_port);
    p.database = QStringLiteral("studio");
    p.user = QStringLiteral("ferlano");
    QElapsedTimer t;
    t.start();
    QString said;
    try {
        Connection::open(p);
    } catch (const AppError& e) {
        said = e.description();
    }
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_GT(seen.quiet, 0); // painting before the wait showed
    EXPECT_TRUE(said.startsWith(QStringLiteral("Il server non risponde all'indirizzo 127.0.0.1:%1").arg(p.port)))
        << said.toStdString();
}

// A session looks at its link while its statement waits (on servers that can): a link cut
// while the session waits for another's lock ends the session within the link's bound.
TEST(UnitOutcome, ASessionLooksAtItsLinkWhileItWaits) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    const QString interval = c.openRecordset(QStringLiteral("SHOW client_connection_check_interval")).value(0).toString();
    EXPECT_EQ(interval, QStringLiteral("10s"));
}
