// The waits of a station (RoadStation.h) whose server does not answer, and what it tells
// after them:
//  - another window of the road activated during the reclassification save's wait, the
//    station's server not answering: nothing of that window runs inside the wait (its reads
//    would wait too, and "Annulla" would end theirs), the first Annulla ends the save, and the
//    one box says what the archive holds;
//  - a save whose COMMIT's confirmation waited, given up and stored all the same: the road's
//    read after it meets a server that stops answering, and is bounded and painting;
//  - one Annulla ends the road: nothing more of it waits for the server that did not answer;
//  - with the station's own session stopped and no other station at work, neither the wait
//    nor the box speaks of another station;
//  - the company chooser, whose years wait for another station's hold, is answered once they
//    are read;
//  - a station whose link is cut while it waits for another station's lock: the server ends
//    its session within about the link's bound, while the other station keeps its lock;
// and the sign-in on a server that takes the connection and never answers shows its wait,
// keeps painting and ends on Annulla.
#include "RoadStation.h"
#include "SaveRoads.h"

#include "common/LockWaitWindow.h"
#include "shell/spInizio.h"
#include "support/CutLink.h"
#include "support/GapWatch.h"
#include "support/OwnServer.h"
#include "support/SilentPort.h"
#include "support/Stations.h"
#include "support/StoppedSession.h"
#include "support/WaitWindowProbe.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>
#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

namespace fer::test {
namespace {

class RoadStations : public RoadStationTest {
protected:
    // Starts the station for `orders` and waits until it has read; its sessions and the rows
    // its save writes, as before the save.
    std::unique_ptr<QProcess> started(const RoadOrders& orders) {
        auto st = startRoadStation(orders);
        if (!stationReady(*st, sessions)) return nullptr;
        before = rowsNow();
        return st;
    }
    // The station's output once it has ended; the sessions settled, what the archive holds.
    RoadReport finished(QProcess& st, const char* what) {
        const QString out = stationOutput(st);
        EXPECT_TRUE(settleSessions(*look, 120000)) << "a session of the station still ran";
        const RoadReport r = readReport(out);
        held = changedOrNot(before, rowsNow());
        std::cout << "[" << what << "] " << m_road->name << ": " << reportLine(r, held) << std::endl;
        EXPECT_TRUE(r.told) << out.toStdString();
        return r;
    }
    int saving() const { return m_road->common ? sessions.common : sessions.company; }
    // Whether the station has told its outcome within `ms`.
    static bool done(QProcess& st, int ms) { return saidWithin(st, QStringLiteral("esito"), ms); }

    StationSessions sessions;
    QStringList before;
    Held held = Held::Other;
};

// The reclassification save of company 002 with another reclassification window open behind
// it; the station's sessions stopped (its server does not answer). During the save's wait the
// window system activates the main window and the other window. Until the first Annulla no
// other wait is shown (the other window's activation runs none of its reads inside the wait),
// that Annulla ends the save within a few seconds, and the one box says what is stored.
TEST_F(RoadStations, AnotherWindowActivatedDuringTheReclassificationSavesWaitRunsNothingInIt) {
    const SaveRoad& road = saveRoad(QStringLiteral("riclassificazione"));
    FER_PREPARE(road);
    RoadOrders orders{QString::fromLatin1(road.name), QStringLiteral("annulla")};
    orders.activate = true;
    auto st = started(orders);
    ASSERT_TRUE(st);
    StoppedSession company(sessions.company), common(sessions.common);
    ASSERT_TRUE(company.stopped() && common.stopped()) << company.why().toStdString();
    go(*st);
    const bool told = done(*st, 60000);
    company.goOn();
    common.goOn();
    const RoadReport r = finished(*st, "activated during the wait");
    EXPECT_TRUE(told) << "not done within 60 s of the save while the server did not answer";
    expectToldAsHeld(r, held);
    ASSERT_FALSE(r.givenUp.isEmpty()) << "no wait window shown";
    EXPECT_LT(r.end - r.givenUp[0], 5000) << "the save went on after Annulla";
    int shownFirst = 0;
    for (const ShownWait& w : r.windows) shownFirst += w.at <= r.givenUp[0] ? 1 : 0;
    EXPECT_EQ(shownFirst, 1) << "waits shown before the first Annulla";
}

// The record form's and the notes tables editor's save whose COMMIT waits for its
// confirmation (a standby that never answers), given up: the COMMIT is done all the same.
// Another station's hold of the table queues behind the save; the station's session stops
// right after the COMMIT's answer (the station reads it only once the session is stopped,
// RoadOrders::commitGate), so that the road's read after the COMMIT meets a server that does
// not answer, whatever the computer's load. The station is done within a while, still
// painting, and its one box says the save was stored.
TEST_F(RoadStations, AReadAfterAStoredGivenUpCommitMeetsAServerThatStopsAnswering) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    for (const char* name : {"archivio", "prospetto"}) {
        SCOPED_TRACE(name);
        const SaveRoad& road = saveRoad(QString::fromLatin1(name));
        FER_PREPARE(road);
        const QTemporaryDir gates;
        RoadOrders orders{QString::fromLatin1(road.name), QStringLiteral("annulla")};
        orders.gate = gates.filePath(QStringLiteral("annulla"));
        orders.commitGate = gates.filePath(QStringLiteral("commit"));
        auto st = started(orders);
        ASSERT_TRUE(st);
        ASSERT_TRUE(awaitAStandby(*look, true, [this] { return fresh(); }));
        go(*st);
        ASSERT_NE(sessionWaitingFor(*look, QStringLiteral("SyncRep"), 60000), 0) << "no COMMIT waited";
        // The other station's hold, in a thread of its own: it waits behind the save's unit.
        std::atomic<bool> release = false;
        std::thread other([&] {
            std::unique_ptr<db::Connection> cn = fresh();
            cn->setAnotherStation(true);
            cn->execute(QStringLiteral("SET synchronous_commit = off"));
            cn->beginTrans();
            cn->execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(QLatin1String(road.table)));
            while (!release) QThread::msleep(10);
            cn->rollbackTrans();
        });
        const auto joined = qScopeGuard([&] {
            release = true;
            other.join();
        });
        EXPECT_NE(sessionWaitingFor(*look, QStringLiteral("Lock"), 30000), 0) << "the hold did not queue";
        QFile(orders.gate).open(QIODevice::WriteOnly); // the user gives the wait up
        // The COMMIT carried out all the same and answered; the station reads its answer once
        // its session is stopped.
        std::optional<StoppedSession> stop;
        QStringList seen;
        if (!saidWithin(*st, QStringLiteral("commit"), 60000))
            seen << "the COMMIT given up was not carried out";
        else if (!idleOnItsLink(*look, saving()))
            seen << "the session did not end its COMMIT";
        else
            stop.emplace(saving());
        QFile(orders.commitGate).open(QIODevice::WriteOnly);
        release = true;
        const bool told = done(*st, 30000);
        // The road's read reached the stopped session: its wait, ended with the road's, asked it
        // to stop.
        const bool met = stop && stop->stopped() && stop->cancelArrived();
        if (stop) stop->goOn();
        EXPECT_TRUE(awaitAStandby(*look, false, [this] { return fresh(); }));
        const RoadReport r = finished(*st, "read after a stored given-up COMMIT");
        EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(met) << "the road's read after the COMMIT did not meet the stopped session";
        EXPECT_TRUE(told) << "not done within 30 s while the server did not answer its read";
        EXPECT_EQ(held, Held::Stored);
        expectToldAsHeld(r, held);
    }
}

// One "Annulla" ends the road: the notes tables editor's "&Salva" and "&Rielabora" with the
// station's sessions stopped, and with the table held from outside; the user gives the first
// wait up and no other. The road is over within a few seconds of it, while the server stays
// in the way, and its one box says what the archive holds.
TEST_F(RoadStations, OneAnnullaEndsTheRoad) {
    const struct {
        const char* road;
        bool stopped; // the station's sessions stopped (else the table held)
    } cases[] = {{"prospetto", true}, {"prospetto", false}, {"rielabora", true}, {"rielabora", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.road) + (c.stopped ? ", the sessions stopped" : ", the table held"));
        const SaveRoad& road = saveRoad(QString::fromLatin1(c.road));
        FER_PREPARE(road);
        auto st = started({QString::fromLatin1(road.name), QStringLiteral("una")});
        ASSERT_TRUE(st);
        std::optional<StoppedSession> company, common;
        if (c.stopped) {
            company.emplace(sessions.company);
            common.emplace(sessions.common);
            ASSERT_TRUE(company->stopped() && common->stopped()) << company->why().toStdString();
        } else {
            look->beginTrans();
            look->execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(QLatin1String(road.table)));
        }
        go(*st);
        const bool told = done(*st, 40000);
        if (c.stopped) {
            company->goOn();
            common->goOn();
        } else {
            look->rollbackTrans();
        }
        const RoadReport r = finished(*st, "one Annulla");
        EXPECT_TRUE(told) << "the road still waited 40 s after the save";
        ASSERT_FALSE(r.givenUp.isEmpty()) << "no wait window shown";
        EXPECT_LT(r.end - r.givenUp[0], 5000) << "the road went on after Annulla";
        expectToldAsHeld(r, held);
    }
}

// The station's own session stopped, no other session holding anything: the waits and the
// box say nothing of another station.
TEST_F(RoadStations, NoOtherStationIsNamedWhenNoneHoldsAnything) {
    for (const char* name : {"prospetto", "archivio"}) {
        SCOPED_TRACE(name);
        const SaveRoad& road = saveRoad(QString::fromLatin1(name));
        FER_PREPARE(road);
        auto st = started({QString::fromLatin1(road.name), QStringLiteral("annulla")});
        ASSERT_TRUE(st);
        StoppedSession stop(saving());
        ASSERT_TRUE(stop.stopped()) << stop.why().toStdString();
        go(*st);
        const bool told = done(*st, 60000);
        stop.goOn();
        const RoadReport r = finished(*st, "no other station");
        EXPECT_TRUE(told) << "not done within 60 s of the save";
        EXPECT_FALSE(r.windows.isEmpty()) << "no wait window shown";
        const QString elsewhere = QStringLiteral("su un'altra postazione");
        for (const ShownWait& w : r.windows) EXPECT_FALSE(w.named.contains(elsewhere)) << w.named.toStdString();
        for (const ShownBox& b : r.boxes) EXPECT_FALSE(b.text.contains(elsewhere)) << b.text.toStdString();
        expectToldAsHeld(r, held);
    }
}

// The company chooser opens while another station holds the company's table of years: its
// years are read once the hold ends (the program painting meanwhile), then the station
// chooses its year and saves as ever.
TEST_F(RoadStations, TheChoosersYearsWaitForAnotherStationsHold) {
    const SaveRoad& road = saveRoad(QStringLiteral("stati"));
    FER_PREPARE(road);
    std::unique_ptr<db::Connection> other = fresh();
    other->setAnotherStation(true);
    other->beginTrans();
    other->execute(QStringLiteral("LOCK TABLE parditta IN ACCESS EXCLUSIVE MODE"));
    auto st = startRoadStation({QString::fromLatin1(road.name), QStringLiteral("attendi")});
    const int waiter = sessionWaitingFor(*look, QStringLiteral("Lock"), 60000);
    QTest::qWait(1500); // the chooser's read has waited a while
    other->rollbackTrans();
    EXPECT_GT(waiter, 0) << "the chooser's read never waited for the hold";
    ASSERT_TRUE(stationReady(*st, sessions));
    before = rowsNow();
    go(*st);
    const RoadReport r = finished(*st, "years read after another station's hold");
    expectToldAsHeld(r, held);
}

// A station behind a network of the test's own saves a record form while another station
// (the test) holds the table; once the save waits for it the network is cut. The server ends
// the station's session within about the link's bound, undoing what it began, while the other
// station keeps its lock.
TEST_F(RoadStations, TheServerEndsASessionCutWhileItWaitsForALock) {
    FER_OWN_SERVER(server);
    FER_CUT_LINK(link, server);
    OnOwnServer onIt(server);
    constexpr int kBoundS = 4;
    const SaveRoad& road = saveRoad(QStringLiteral("archivio"));
    FER_PREPARE(road);
    RoadOrders orders{QString::fromLatin1(road.name)};
    orders.server = link.server();
    orders.linkBound = kBoundS;
    auto st = started(orders);
    ASSERT_TRUE(st);
    look->beginTrans();
    look->execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(QLatin1String(road.table)));
    go(*st);
    const int waiting = sessionWaitingFor(*look, QStringLiteral("Lock"), 60000);
    ASSERT_NE(waiting, 0) << "the save did not wait for the lock";
    // Watched from a session outside the lock holder's transaction: a transaction sees the
    // sessions as they were at its first look.
    const std::unique_ptr<db::Connection> watcher = fresh();
    link.cut();
    QElapsedTimer sinceCut;
    sinceCut.start();
    bool ended = false;
    while (!ended && sinceCut.elapsed() < 3 * kBoundS * 1000) {
        ended = watcher->openRecordset(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {waiting})
                    .value(0)
                    .toInt() == 0;
        if (!ended) QThread::msleep(50);
    }
    const qint64 after = sinceCut.elapsed();
    const int holding = look->openRecordset(QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = pg_backend_pid() "
                                                           "AND granted AND mode = 'AccessExclusiveLock'"))
                            .value(0)
                            .toInt();
    look->rollbackTrans();
    stationOutput(*st);
    link.mend();
    std::cout << "[cut while waiting for a lock] the server " << (ended ? "ended" : "still kept")
              << " the station's session " << after << " ms after the cut" << std::endl;
    EXPECT_TRUE(ended) << "the server still kept the session " << after << " ms after the cut";
    EXPECT_LT(after, (2 * kBoundS + 2) * 1000);
    EXPECT_GT(holding, 0) << "the other station lost its lock";
}

// The sign-in on a server that takes the connection and never answers: the program shows its
// wait, keeps painting, and ends the sign-in within a few seconds of Annulla.
class SignInWait : public ShellTest {};

TEST_F(SignInWait, APortThatTakesTheConnectionAndNeverAnswers) {
    const SilentPort port;
    ASSERT_GT(port.port(), 0);
    writeCfg({"1", "", "/ferlano/", QDir(home()).filePath(QStringLiteral("documenti")), "Studio", "Pavia", "ferlano",
              "", port.server()});
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply a;
        a.answer = r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel ? AnsNo
                   : r.buttons == MsgButtons::RetryCancel                                 ? AnsCancel
                                                                                          : AnsOK;
        return a;
    };
    QElapsedTimer clock;
    std::optional<GapWatch> gaps;
    qint64 givenUpAt = -1;
    WaitWindowProbe probe([&](LockWaitWindow* w) {
        givenUpAt = clock.elapsed();
        WaitWindowProbe::giveUp(w);
    });
    ModalDriver driver; // the sign-in confirmed once; any dialog after it cancelled
    driver.then([&](QDialog* d) {
        type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("x"));
        gaps.emplace();
        clock.start();
        click(d, QStringLiteral("cmdOK"));
    });
    try {
        Main();
    } catch (const ProgramEnded&) {
    }
    ASSERT_TRUE(gaps);
    const qint64 over = clock.elapsed(), gap = gaps->stop();
    DestroyMainForm();
    std::cout << "[sign-in on a silent port] wait window " << (probe.answered ? "shown" : "not shown")
              << ", Annulla at " << givenUpAt << " ms, over at " << over << " ms, largest gap " << gap << " ms; boxes: "
              << prompts.texts().join(QStringLiteral(" / ")).toStdString() << std::endl;
    EXPECT_TRUE(probe.answered) << "no wait window while the sign-in waited for the server";
    if (probe.answered) {
        EXPECT_LT(over - givenUpAt, 5000) << "the sign-in went on after Annulla";
    }
    EXPECT_LT(gap, 3000) << "the event loop stopped for " << gap << " ms";
}

} // namespace
} // namespace fer::test
