// The waits of a road (a window's routine and all it calls): once the user has given one of
// its waits up, or the statement limit has ended it, nothing more of the road waits. A later
// statement that another station holds up ends at once, unseen and without another box; a
// statement that is answered at once still runs; "Riprova" on the limit's box waits again;
// the next road waits as before. On a file (the company's write lock) and on a server (a row
// another transaction changed), another station's transaction holding what the road wants.
// Once a unit of the road was stored, a read that follows it and ends so tells that the
// changes are stored.
#include "common/ErrHndl.h"
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace fer::test {
namespace {

// Records what each shown wait awaited; a wait is given up at its second turn when asked.
class Waits {
public:
    explicit Waits(const bool& giveUp) {
        m_old = db::setWaitHandler([this, &giveUp](const QString& awaited) -> std::unique_ptr<db::WaitShown> {
            shown << awaited;
            return std::make_unique<Turns>(giveUp);
        });
    }
    ~Waits() { db::setWaitHandler(m_old); }
    QStringList shown;

private:
    struct Turns : db::WaitShown {
        explicit Turns(const bool& giveUp) : m_giveUp(giveUp) {}
        bool goOn() override { return !(m_giveUp && ++m_turns >= 2); }
        const bool& m_giveUp;
        int m_turns = 0;
    };
    db::WaitHandler m_old;
};

const QString kAwaited = QStringLiteral("I parametri dell'esercizio 2025 sono in registrazione su un'altra postazione.");

class RoadWaits : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(Archivi, RoadWaits, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(RoadWaits, ARoadWhoseWaitEndedWaitsNoMore) {
    FER_ARCHIVES(a, GetParam());
    db::Connection& cn = a.ditta();
    cn.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2025, 'EURO')"));
    const QString write = QStringLiteral("UPDATE parditta SET codval = ? WHERE anno = 2025");
    const QString read = QStringLiteral("SELECT COUNT(*) FROM parditta");

    struct Case {
        const char* name;
        bool giveUp;                // the user gives the first wait up (else the limit ends it)
        QList<MsgAnswer> answers;   // to the boxes of the road
        int waitsShown;             // in the road
        int boxes;
    } cases[] = {
        {"given up", true, {AnsOK}, 1, 1},
        {"past the limit, Annulla", false, {AnsCancel}, 1, 1},
        {"past the limit, Riprova then Annulla", false, {AnsRetry, AnsCancel}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another station's transaction holds the row (on a file, the company's archive).
        const std::unique_ptr<db::Connection> holder = a.openCompanyAgain();
        holder->setAnotherStation(true);
        holder->beginTrans();
        holder->execute(write, {QStringLiteral("LIRE")});
        cn.setCommandTimeout(c.giveUp ? 30 : 1);
        Waits waits(c.giveUp);
        ScriptedPrompts prompts;
        for (MsgAnswer answer : c.answers) prompts.answer(answer);
        const db::Connection::Awaiting named(cn, kAwaited);
        {
            Routine road(QStringLiteral("test"), QStringLiteral("strada"));
            EXPECT_FALSE(road.step([&] { db::inTransaction(cn, [&] { cn.execute(write, {QStringLiteral("USD")}); }); }));
            // The rest of the road: a statement held up ends at once, unseen and untold; one
            // answered at once runs.
            EXPECT_FALSE(road.step([&] { cn.execute(write, {QStringLiteral("CHF")}); }));
            int rows = -1;
            EXPECT_TRUE(road.step([&] { rows = cn.openRecordset(read).value(0).toInt(); }));
            EXPECT_EQ(rows, 1);
        }
        EXPECT_EQ(waits.shown.size(), c.waitsShown);
        EXPECT_EQ(waits.shown.value(0), kAwaited);
        EXPECT_EQ(prompts.requests().size(), c.boxes) << prompts.texts().join(u'\n').toStdString();
        EXPECT_EQ(prompts.unexpected(), 0);
        EXPECT_FALSE(cn.inTransaction());

        // The next road waits again, and goes on once the other station has ended.
        holder->rollbackTrans();
        Routine next(QStringLiteral("test"), QStringLiteral("dopo"));
        EXPECT_TRUE(next.step([&] { cn.execute(write, {QStringLiteral("EURO")}); }));
        EXPECT_EQ(prompts.requests().size(), c.boxes);
    }
    // A road that began inside a loop the first one runs (a modal window's action) is a road
    // of its own: its waits are shown.
    const std::unique_ptr<db::Connection> holder = a.openCompanyAgain();
    holder->setAnotherStation(true);
    holder->beginTrans();
    holder->execute(write, {QStringLiteral("LIRE")});
    cn.setCommandTimeout(30);
    const bool giveUp = true;
    Waits waits(giveUp);
    ScriptedPrompts prompts;
    prompts.answer(AnsOK).answer(AnsOK);
    {
        Routine road(QStringLiteral("test"), QStringLiteral("strada"));
        EXPECT_FALSE(road.step([&] { cn.execute(write, {QStringLiteral("USD")}); }));
        QEventLoop modal;
        QTimer::singleShot(0, &modal, [&] {
            Routine inner(QStringLiteral("test"), QStringLiteral("finestra"));
            EXPECT_FALSE(inner.step([&] { cn.execute(write, {QStringLiteral("CHF")}); }));
            modal.quit();
        });
        modal.exec();
    }
    EXPECT_EQ(waits.shown.size(), 2);
    EXPECT_EQ(prompts.requests().size(), 2);
    holder->rollbackTrans();
}

// A read that follows a stored unit of the road (the save's re-read) and that another
// station holds up, its wait given up or ended by the limit: the one box says that the changes
// were stored and the data not read again, also when the unit was stored by a modal window
// the road opened or by a write outside a transaction; a road that stored nothing, or only
// the program's own records (Connection::OwnRecords), says that nothing was read nor changed
// (given up) or done (the limit). On a server: on a file a read never waits for another
// connection's writes.
TEST(RoadWaitsAfterASave, AReadThatEndsSaysTheChangesAreStored) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    db::Connection& cn = a.ditta();
    cn.execute(QStringLiteral("INSERT INTO parditta (anno, codval) VALUES (2025, 'EURO')"));
    const QString write = QStringLiteral("UPDATE parditta SET codval = ? WHERE anno = 2025");
    const QString read = QStringLiteral("SELECT codval FROM parditta WHERE anno = 2025");
    enum class Stored { Here, InAModalWindow, Alone, OwnRecord, Nothing };
    const struct Case {
        const char* name;
        bool giveUp; // else the limit ends the wait
        Stored stored;
        QString told;
        MsgButtons buttons;
    } cases[] = {
        {"given up", true, Stored::Here, db::storedGivenUpText(kAwaited), MsgButtons::OKOnly},
        {"past the limit", false, Stored::Here, db::storedTooLongText(kAwaited), MsgButtons::OKOnly},
        {"given up, stored by a modal window", true, Stored::InAModalWindow, db::storedGivenUpText(kAwaited),
         MsgButtons::OKOnly},
        {"given up, stored by a write alone", true, Stored::Alone, db::storedGivenUpText(kAwaited),
         MsgButtons::OKOnly},
        {"given up, the program's own record stored", true, Stored::OwnRecord, db::readGivenUpText(kAwaited),
         MsgButtons::OKOnly},
        {"given up, nothing stored", true, Stored::Nothing, db::readGivenUpText(kAwaited),
         MsgButtons::OKOnly},
        {"past the limit, nothing stored", false, Stored::Nothing,
         db::waitTooLongText(kAwaited) +
             QStringLiteral("\r\n\r\nRiprova ripete l'operazione; Annulla vi rinuncia."),
         MsgButtons::RetryCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cn.setCommandTimeout(c.giveUp ? 30 : 1);
        const bool giveUp = c.giveUp;
        Waits waits(giveUp);
        ScriptedPrompts prompts;
        prompts.answer(c.buttons == MsgButtons::RetryCancel ? AnsCancel : AnsOK);
        const db::Connection::Awaiting named(cn, kAwaited);
        const std::unique_ptr<db::Connection> holder = a.openCompanyAgain();
        holder->setAnotherStation(true);
        std::optional<db::Outcome> outcome;
        {
            Routine road(QStringLiteral("test"), QStringLiteral("strada"));
            const auto save = [&] {
                db::inTransaction(cn, [&] { cn.execute(write, {QStringLiteral("USD")}); });
            };
            if (c.stored == Stored::Here) {
                EXPECT_TRUE(road.step(save));
            } else if (c.stored == Stored::Alone || c.stored == Stored::OwnRecord) {
                EXPECT_TRUE(road.step([&] {
                    std::optional<db::Connection::OwnRecords> own;
                    if (c.stored == Stored::OwnRecord) own.emplace(cn);
                    cn.execute(write, {QStringLiteral("USD")});
                }));
            } else if (c.stored == Stored::InAModalWindow) {
                QEventLoop modal;
                QTimer::singleShot(0, &modal, [&] {
                    Routine window(QStringLiteral("test"), QStringLiteral("finestra"));
                    EXPECT_TRUE(window.step(save));
                    modal.quit();
                });
                modal.exec();
            }
            // Another station holds the table the read wants.
            holder->beginTrans();
            holder->execute(QStringLiteral("LOCK TABLE parditta IN ACCESS EXCLUSIVE MODE"));
            EXPECT_FALSE(road.step([&] {
                try {
                    cn.openRecordset(read);
                } catch (const AppError& e) {
                    outcome = db::unitOutcome(e);
                    throw;
                }
            }));
        }
        holder->rollbackTrans();
        EXPECT_EQ(outcome, c.stored == Stored::Nothing || c.stored == Stored::OwnRecord
                               ? db::Outcome::NotStored
                               : db::Outcome::Stored);
        ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'\n').toStdString();
        EXPECT_EQ(prompts.requests().front().text, c.told);
        EXPECT_EQ(prompts.requests().front().buttons, c.buttons);
        EXPECT_EQ(prompts.unexpected(), 0);
        EXPECT_EQ(cn.openRecordset(read).value(0).toString().trimmed(),
                  c.stored == Stored::Nothing ? QStringLiteral("EURO") : QStringLiteral("USD"));
        cn.execute(write, {QStringLiteral("EURO")});
    }
}

} // namespace
} // namespace fer::test
