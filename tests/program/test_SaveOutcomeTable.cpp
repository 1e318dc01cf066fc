// What a save tells when the server is in its way, over every save road of the program: for
// each road (a station, RoadStation.h, reaches it through the menus, makes an edit and saves)
// and each thing the server does to the save
//  - a lock from outside: a session of the test holds the table the save writes (LOCK TABLE
//    ... IN ACCESS EXCLUSIVE MODE);
//  - the server's process of the station's session stopped (SIGSTOP) just before the save;
//  - a COMMIT whose confirmation waits: commits wait for a standby that never answers (the
//    unit is stored, only the answer waits);
//  - the link cut during the COMMIT: the station reaches the server through a network of the
//    test's own (support/CutLink.h), the COMMIT is made slow (a deferred trigger that sleeps),
//    and the network is cut once the server runs it; the server goes on and commits;
// and each answer of the user
//  - "Annulla" in each wait window (the lost connection's box answered Annulla), or
//  - waiting: the test ends the lock, lets the process go on, lets the confirmation come; on
//    the cut link the station waits for the link's bound and answers the lost connection's
//    box Annulla;
// the station shows at most one box about the save's outcome, none "Errore non previsto", and
// what it says is what the archive holds once every session has ended or the server has
// finished: "stored" the rows as the save writes them, "not stored" the rows unchanged, "not
// known yet" either; no box at all means the save went through, stored. Its event loop never
// stops for 3 s or more from the click to the end.
//
// Every case applies to every road: each save writes its rows in a unit that ends in a
// COMMIT. The rows as the save writes them are those of a save that met nothing, on the same
// data (the road's first run). Each case starts from the sample loaded anew, on a PostgreSQL
// server of the test's own (its settings change).
#include "../company/CompanyFixture.h"
#include "RoadStation.h"
#include "SaveRoads.h"

#include "support/CutLink.h"
#include "support/OwnServer.h"
#include "support/Stations.h"
#include "support/StoppedSession.h"

#include <QFile>
#include <QTemporaryDir>
#include <iostream>
#include <optional>

namespace fer::test {
namespace {

// What the server does to the save.
enum class Server { Lock, Stopped, SlowConfirm, CutAtCommit };

struct Cell {
    Server server;
    bool giveUp; // "Annulla" (else the user waits)
};

const Cell kCells[] = {
    {Server::Lock, true},        {Server::Lock, false},        {Server::Stopped, true},
    {Server::Stopped, false},    {Server::SlowConfirm, true},  {Server::SlowConfirm, false},
    {Server::CutAtCommit, true}, {Server::CutAtCommit, false},
};

std::string cellName(const Cell& c) {
    const char* server = "";
    switch (c.server) {
    case Server::Lock: server = "a lock from outside"; break;
    case Server::Stopped: server = "the session's process stopped"; break;
    case Server::SlowConfirm: server = "the COMMIT's confirmation waits"; break;
    case Server::CutAtCommit: server = "the link cut during the COMMIT"; break;
    }
    return std::string(server) + (c.giveUp ? ", Annulla" : ", waiting");
}

// The link's bound of a station behind the network the test cuts, and how long the server
// runs a slow COMMIT: past the bound, so that the station has given the link up before the
// server commits.
constexpr int kLinkBoundS = 4;
constexpr int kSlowCommitS = 8;

class SaveOutcomeTable : public RoadStationTest, public ::testing::WithParamInterface<SaveRoad> {
protected:
    // A deferred trigger on the road's table that sleeps once in each COMMIT of a unit that
    // wrote it.
    void slowCommits() {
        const QString table = QString::fromLatin1(GetParam().table);
        look->execute(QStringLiteral("CREATE FUNCTION lento() RETURNS trigger AS $$ BEGIN "
                                     "IF current_setting('ferlano.lento', true) IS DISTINCT FROM 'si' THEN "
                                     "PERFORM set_config('ferlano.lento', 'si', true); PERFORM pg_sleep(%1); END IF; "
                                     "RETURN NULL; END $$ LANGUAGE plpgsql")
                          .arg(kSlowCommitS));
        look->execute(QStringLiteral("CREATE CONSTRAINT TRIGGER lento AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                     "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION lento()")
                          .arg(table));
    }
    void runCell(const Cell& c, CutLink& link);
};

void SaveOutcomeTable::runCell(const Cell& c, CutLink& link) {
    const SaveRoad& road = GetParam();
    if (c.server == Server::CutAtCommit && !linkReady(link, road.name, cellName(c))) return;
    ASSERT_TRUE(prepare(road)) << skipReason().toStdString();
    RoadOrders orders{QString::fromLatin1(road.name), c.giveUp ? QStringLiteral("annulla") : QStringLiteral("attendi")};
    if (c.server == Server::CutAtCommit) {
        orders.server = link.server();
        orders.linkBound = kLinkBoundS;
    }
    // The user gives the COMMIT's wait up once the server is in its way: the confirmation
    // awaited, the link cut.
    const QTemporaryDir gates;
    const bool gated = c.giveUp && (c.server == Server::SlowConfirm || c.server == Server::CutAtCommit);
    if (gated) orders.gate = gates.filePath(QStringLiteral("annulla"));
    const auto openGate = [&] {
        if (gated) QFile(orders.gate).open(QIODevice::WriteOnly);
    };
    auto st = startRoadStation(orders);
    StationSessions sessions;
    ASSERT_TRUE(stationReady(*st, sessions));
    const int saving = road.common ? sessions.common : sessions.company;
    const QStringList before = rowsNow();
    std::optional<StoppedSession> stop;
    switch (c.server) {
    case Server::Lock:
        look->beginTrans();
        look->execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(QLatin1String(road.table)));
        break;
    case Server::Stopped:
        stop.emplace(saving);
        ASSERT_TRUE(stop->stopped()) << stop->why().toStdString();
        break;
    case Server::SlowConfirm:
        ASSERT_TRUE(awaitAStandby(*look, true, [this] { return fresh(); }));
        break;
    case Server::CutAtCommit:
        slowCommits();
        break;
    }
    go(*st);
    // What the test saw of the station meanwhile, for the report.
    QStringList seen;
    // Done: the station has told what it went through.
    const auto done = [&](int ms) { return saidWithin(*st, QStringLiteral("esito"), ms); };
    // The user waits: the block ends once the wait is shown (or, shown nowhere, after a while).
    // The user gives up: the block stays until the station is done (or a while has passed).
    const auto meanwhile = [&] {
        if (!c.giveUp) {
            if (!saidWithin(*st, QStringLiteral("attende"), 30000)) seen << "no wait shown within 30 s";
        } else if (!done(60000)) {
            seen << "not done within 60 s of the save while the server stayed in its way";
        }
    };
    switch (c.server) {
    case Server::Lock:
        meanwhile();
        look->rollbackTrans();
        break;
    case Server::Stopped:
        meanwhile();
        stop->goOn();
        break;
    case Server::SlowConfirm:
        if (!sessionWaitingFor(*look, QStringLiteral("SyncRep"), 60000)) seen << "no COMMIT waited for its confirmation";
        openGate();
        meanwhile();
        EXPECT_TRUE(awaitAStandby(*look, false, [this] { return fresh(); }));
        break;
    case Server::CutAtCommit: {
        const int pid = sessionWaitingFor(*look, QStringLiteral("PgSleep"), 60000);
        if (pid) {
            link.cut();
        } else {
            seen << "no COMMIT ran on the server";
        }
        openGate();
        if (!done(120000)) seen << "not done within 120 s of the cut";
        break;
    }
    }
    const QString out = stationOutput(*st);
    // The archive as it stays: every session of the station ended, or done with its work.
    if (!settleSessions(*look, 120000)) seen << "a session still ran 120 s after the station";
    if (c.server == Server::CutAtCommit) link.mend();
    const QStringList after = rowsNow();
    const RoadReport r = readReport(out);
    const Held h = held(before, after);
    std::cout << "[cell] " << road.name << " / " << cellName(c) << ": " << reportLine(r, h)
              << (seen.isEmpty() ? std::string() : "\n    seen: " + seen.join(QStringLiteral("; ")).toStdString())
              << std::endl;
    EXPECT_TRUE(r.told) << out.toStdString();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral("; ")).toStdString();
    expectToldAsHeld(r, h);
}

TEST_P(SaveOutcomeTable, TheBoxSaysWhatTheArchiveHolds) {
    FER_OWN_SERVER(server);
    // Only the cases of the cut link need the network; the others go on without it.
    CutLink link(server);
    OnOwnServer onIt(server);
    referenceRun(GetParam());
    ASSERT_FALSE(HasFailure());
    for (const Cell& c : kCells) {
        SCOPED_TRACE(cellName(c));
        runCell(c, link);
    }
}

INSTANTIATE_TEST_SUITE_P(Strade, SaveOutcomeTable, ::testing::ValuesIn(saveRoads()),
                         [](const ::testing::TestParamInfo<SaveRoad>& info) { return std::string(info.param.name); });

} // namespace
} // namespace fer::test
