// A statement that waits for another connection's lock, on a file (the database's write
// lock) and on the server (a row another transaction changed, an advisory lock): it is shown
// through the wait handler with what it awaits, the program runs meanwhile, and the wait ends
// as the holder ends, as the user gives it up or at the statement limit, in the program's
// words and with nothing written. Both connections are the test's own, in one thread: the
// holder ends from inside the shown wait.
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "platform/db/Transaction.h"
#include "support/SessionProxy.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace fer;
using namespace fer::db;
using fer::test::Backend;

namespace {

// A shown wait whose turns the test scripts: `turn` gets the number of the turn (from 1)
// and answers whether to go on waiting.
class ScriptedWait : public WaitShown {
public:
    explicit ScriptedWait(std::function<bool(int)> turn) : m_turn(std::move(turn)) {}
    bool goOn() override { return m_turn(++m_turns); }

private:
    std::function<bool(int)> m_turn;
    int m_turns = 0;
};

// Installs a handler that records what each wait awaited and scripts its turns. With
// `lockWaitsOnly`, a wait for a server merely slow to answer (a loaded machine: nobody holds
// anything) is not recorded and goes on: the script acts on the lock's wait alone.
class WaitScript {
public:
    explicit WaitScript(std::function<bool(int)> turn, bool lockWaitsOnly = false) {
        m_old = setWaitHandler([this, turn, lockWaitsOnly](const QString& awaited) -> std::unique_ptr<WaitShown> {
            if (lockWaitsOnly && awaited == serverAtWorkText()) {
                return std::make_unique<SlowUntilLocked>(*this, turn);
            }
            shown << awaited;
            return std::make_unique<ScriptedWait>(turn);
        });
    }
    ~WaitScript() { setWaitHandler(m_old); }
    QStringList shown;

private:
    // Goes on until the server tells that another session holds what it awaits; scripted
    // from then on.
    class SlowUntilLocked : public WaitShown {
    public:
        SlowUntilLocked(WaitScript& script, std::function<bool(int)> turn) : m_script(script), m_turn(std::move(turn)) {}
        bool goOn() override { return !m_locked || m_turn(++m_turns); }
        void setAwaited(const QString& text) override {
            if (m_locked || text == serverAtWorkText()) return;
            m_locked = true;
            m_script.shown << text;
        }

    private:
        WaitScript& m_script;
        std::function<bool(int)> m_turn;
        bool m_locked = false;
        int m_turns = 0;
    };

private:
    WaitHandler m_old;
};

// The holder of the lock: another connection in a transaction.
enum class Holding { Row, AdvisoryLock };
// How the wait ends.
enum class Ending { HolderEnds, UserGivesUp, Limit };

struct Case {
    const char* name;
    Holding holding;
    bool named;       // the waiting statement names what it awaits
    bool inExchange;  // the waiting statement goes with a transaction's start, as a read
    Ending ending;
};

const Case kCases[] = {
    {"a row, the holder ends", Holding::Row, true, false, Ending::HolderEnds},
    {"a row, given up", Holding::Row, true, false, Ending::UserGivesUp},
    {"a row, at the limit", Holding::Row, true, false, Ending::Limit},
    {"a row, unnamed, given up", Holding::Row, false, false, Ending::UserGivesUp},
    {"a lock with a transaction's start, the holder ends", Holding::AdvisoryLock, true, true, Ending::HolderEnds},
    {"a lock with a transaction's start, given up", Holding::AdvisoryLock, true, true, Ending::UserGivesUp},
};

const QString kAwaited = QStringLiteral("Il quadro 3 della Nota Integrativa 2025 è in registrazione su un'altra postazione.");

class LockWaitTest : public ::testing::TestWithParam<Backend> {};

TEST_P(LockWaitTest, AWaitIsShownAndEndsAsTheHolderOrTheUserOrTheLimitSays) {
    FER_ARCHIVES(a, GetParam());
    const bool server = GetParam() == Backend::PostgreSQL;
    Connection& c = a.ditta();
    c.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2025, 'EURO')"));
    const QString lockSql = QStringLiteral("SELECT pg_advisory_xact_lock(7311)");
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        // On a file every lock is the database's write lock.
        if (!server && k.holding == Holding::AdvisoryLock && !k.inExchange) continue;
        auto holder = a.openCompanyAgain();
        holder->beginTrans();
        holder->execute(QStringLiteral("UPDATE parditta SET codval = 'LIRE' WHERE anno = 2025"));
        if (server && k.holding == Holding::AdvisoryLock) holder->execute(lockSql);
        c.setCommandTimeout(k.ending == Ending::Limit ? 1 : 30);

        int turns = 0;
        QString refused;
        WaitScript script([&](int turn) {
            turns = turn;
            if (turn == 1) {
                // The waiting connection takes no statement meanwhile.
                try {
                    c.openRecordset(QStringLiteral("SELECT COUNT(*) FROM parditta"));
                } catch (const AppError& e) {
                    refused = e.description();
                }
            }
            if (turn == 3 && k.ending == Ending::HolderEnds) holder->commitTrans();
            return !(turn == 3 && k.ending == Ending::UserGivesUp);
        }, true);
        std::optional<WaitEnded> ended;
        try {
            if (k.inExchange) {
                // The waiting statement is a read sent with the start of a unit.
                const Statement waits = server ? Statement{lockSql, {}, kAwaited}
                                               : Statement{QStringLiteral("DELETE FROM parditta WHERE 1 = 0"), {}, kAwaited};
                inTransaction(c, {waits}, [&](std::vector<Recordset>&) -> QList<Statement> {
                    return {{QStringLiteral("UPDATE parditta SET codval = 'USD' WHERE anno = 2025"), {}}};
                });
            } else {
                std::optional<Connection::Awaiting> named;
                if (k.named) named.emplace(c, kAwaited);
                inTransaction(c, [&] {
                    c.execute(QStringLiteral("UPDATE parditta SET codval = 'USD' WHERE anno = 2025"));
                });
            }
        } catch (const WaitEnded& e) {
            ended = e;
        }
        // On a server the wait is named once the server told that another session holds the row.
        const QString awaited = k.named ? kAwaited : server ? serverLockedText() : fileBusyText();
        EXPECT_EQ(script.shown, QStringList{awaited});
        EXPECT_EQ(refused, Connection::busyText());
        EXPECT_FALSE(c.inTransaction());
        if (holder->inTransaction()) holder->rollbackTrans();
        const QString stored =
            c.openRecordset(QStringLiteral("SELECT codval FROM parditta WHERE anno = 2025")).value(0).toString();
        switch (k.ending) {
        case Ending::HolderEnds:
            EXPECT_FALSE(ended) << ended->description().toStdString();
            EXPECT_EQ(stored, QStringLiteral("USD"));
            break;
        case Ending::UserGivesUp:
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->how(), WaitEnd::GivenUp);
            EXPECT_EQ(ended->description(), waitGivenUpText(awaited));
            EXPECT_EQ(turns, 3); // no look after the answer
            EXPECT_EQ(stored, QStringLiteral("EURO"));
            break;
        case Ending::Limit:
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->how(), WaitEnd::TooLong);
            EXPECT_EQ(ended->description(), waitTooLongText(awaited));
            EXPECT_EQ(stored, QStringLiteral("EURO"));
            break;
        }
        c.execute(QStringLiteral("UPDATE parditta SET codval = 'EURO' WHERE anno = 2025"));
    }
}

// A statement that does not wait shows nothing: the handler is never asked.
TEST_P(LockWaitTest, AStatementThatDoesNotWaitShowsNothing) {
    FER_ARCHIVES(a, GetParam());
    WaitScript script([](int) { return true; });
    Connection& c = a.ditta();
    inTransaction(c, [&] {
        for (int i = 0; i < 50; ++i)
            c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (?)"), {2000 + i});
    });
    EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT COUNT(*) FROM parditta")).value(0).toInt(), 50);
    EXPECT_TRUE(script.shown.isEmpty());
}

// The user gives a wait up as its statement ends: the request to cancel it, which travels on
// a link of its own, reaches the server only after the statement's answer (held back on the
// way, then let through). It cancels nothing that the connection sends later: the unit's
// ROLLBACK leaves no transaction open, and the next statement that waits for another session
// ends as that session does.
TEST(LockWaitLateCancel, ARequestThatArrivesAfterItsStatementCancelsNothingLater) {
    const std::optional<ConnectionParams> server = fer::test::pgServer();
    FER_LEAVE_WITHOUT_PG(server);
    fer::test::SessionProxy proxy(*server);
    ASSERT_GT(proxy.port(), 0);
    ConnectionParams through = *server;
    through.host = QStringLiteral("127.0.0.1");
    through.port = proxy.port();
    const std::unique_ptr<Connection> c = Connection::open(through);
    const std::unique_ptr<Connection> holder = Connection::open(*server);
    holder->setAnotherStation(true);
    // A lock of this process's own: nothing else on the server takes it.
    const QString lockSql = QStringLiteral("SELECT pg_advisory_xact_lock(7312, %1)").arg(::getpid());

    // Given up at its second look, the request held back; the holder ends while the statement
    // ends, and the request goes on a while later.
    int meanwhile = 0;
    class GivenUpAsItEnds : public WaitShown {
    public:
        GivenUpAsItEnds(fer::test::SessionProxy& proxy, std::function<void(int)> meanwhile)
            : m_proxy(proxy), m_meanwhile(std::move(meanwhile)) {}
        bool goOn() override {
            m_proxy.hold(fer::test::SessionProxy::Hold::Withheld); // the links begun from now on
            return ++m_turns < 2;
        }
        void meanwhile() override { m_meanwhile(++m_runs); }

    private:
        fer::test::SessionProxy& m_proxy;
        std::function<void(int)> m_meanwhile;
        int m_turns = 0, m_runs = 0;
    };
    WaitHandler old = setWaitHandler([&](const QString&) -> std::unique_ptr<WaitShown> {
        return std::make_unique<GivenUpAsItEnds>(proxy, [&](int run) {
            meanwhile = run;
            if (run == 1) holder->commitTrans();
            if (run == 10) proxy.letThrough();
        });
    });
    auto restore = qScopeGuard([&] { setWaitHandler(old); });
    holder->beginTrans();
    holder->execute(lockSql);
    std::optional<WaitEnded> ended;
    c->beginTrans();
    try {
        c->execute(lockSql);
    } catch (const WaitEnded& e) {
        ended = e;
    }
    // Done all the same, but given up: the unit rolls back.
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->how(), WaitEnd::GivenUp);
    EXPECT_GE(meanwhile, 10); // the connection went on once the request had reached the server
    c->rollbackTrans();
    EXPECT_FALSE(c->isLost());
    EXPECT_EQ(c->openRecordset(QStringLiteral("SELECT 1")).value(0).toInt(), 1);

    // The next wait ends as its holder does, at the holder's end; what was held back goes on
    // meanwhile.
    int turns = 0;
    setWaitHandler([&](const QString&) -> std::unique_ptr<WaitShown> {
        return std::make_unique<ScriptedWait>([&](int turn) {
            turns = turn;
            if (turn == 1) proxy.letThrough();
            if (turn == 25) holder->commitTrans();
            return true;
        });
    });
    holder->beginTrans();
    holder->execute(lockSql);
    EXPECT_NO_THROW(c->execute(lockSql));
    EXPECT_GE(turns, 25);
    EXPECT_FALSE(c->inTransaction());
    EXPECT_EQ(c->openRecordset(QStringLiteral("SELECT 1")).value(0).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Archivi, LockWaitTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         fer::test::backendName);

// A server that stops answering (its process for the connection stopped, SIGSTOP): the start,
// the commit and the rollback of a transaction and the key of a new row wait for it as every
// statement does: the wait is shown (saying that no other station holds anything: the server
// itself has not answered), and the statement goes on once the server answers again.
TEST(LockWaitPaused, EveryStatementWaitsAsAWait) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    const int pid = c.openRecordset(QStringLiteral("SELECT pg_backend_pid()")).value(0).toInt();
    const QString insert =
        QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, residuo, utilizzo) VALUES ('02', '0', 1, 0)");
    struct Case {
        const char* name;
        std::function<void()> before, paused;
    } cases[] = {
        {"BEGIN", [] {}, [&] { c.beginTrans(); }},
        {"COMMIT", [&] { c.beginTrans(); c.execute(insert); }, [&] { c.commitTrans(); }},
        {"ROLLBACK", [&] { c.beginTrans(); c.execute(insert); }, [&] { c.rollbackTrans(); }},
        {"lastval", [&] { c.execute(insert); }, [&] { EXPECT_GT(c.lastInsertId(), 0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.before();
        std::atomic<bool> shown = false;
        WaitScript script([&](int turn) {
            if (turn == 1) {
                shown = true;
                ::kill(pid_t(pid), SIGCONT);
            }
            return true;
        });
        ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
        // A statement that waits unseen would wait for ever: the server goes on by itself
        // after a while.
        std::thread later([&] {
            for (int i = 0; i < 1500 && !shown; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(pid_t(pid), SIGCONT);
        });
        k.paused();
        later.join();
        // Nothing holds what the statement needs: the server itself is told as not answering.
        EXPECT_EQ(script.shown, QStringList{serverAtWorkText()});
        if (c.inTransaction()) c.rollbackTrans();
    }
}

} // namespace
