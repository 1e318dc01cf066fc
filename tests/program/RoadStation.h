#pragma once
// A station that saves through a window as a user does (SaveRoads.h), for the tests of what a
// save tells when the server is in its way. It is this test program started again to run
// RoadStation.DISABLED_Run alone, with the sample company open (ProgramStation.h). It reaches
// the save, says its sessions on the server ("sessioni <company's> <common's>") and that it
// has read ("letto"), and clicks the save at the test's word. From the click on:
//  - each wait shown is said ("attende <what it names>", Stations.h, and "finestra <ms after
//    the click> <what it names>"); the user answers the wait windows as told: "annulla"
//    gives each up once it has shown for a few turns, "una" the first only, "attendi" none;
//    with a gate (a file the test makes) only once the gate is there; each Annulla is said
//    ("annullato <ms>");
//  - the boxes are answered: the lost connection's "Annulla", No to questions (Yes to the
//    road's own deletion), OK to notices;
//  - the largest gap of its event loop (support/GapWatch.h) is measured until the road is
//    over and what it put off has run;
//  - with a commit gate (RoadOrders::commitGate) the save's COMMIT is held as the server
//    answers it ("commit"), until the test has stopped the session or cut the link.
// Then it says when the road was over ("fine <ms>"), the gap ("salto <ms>"), the wait windows
// shown ("finestre <n>"), what the road's window shows then ("mostra <fact>", RoadSeen, and
// "poi <fact>" after its next command), every
// box shown after the click ("box <buttons> <title> | <text>", newlines as "\n"), and its
// outcome ("esito 1").
#include "../company/CompanyFixture.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <memory>
#include <vector>

namespace fer::test {

class CutLink;

// A save road (SaveRoads.h) and what its save writes.
struct SaveRoad {
    const char* name;
    const char* table; // a table the save writes (what a lock from outside holds)
    bool common;       // saved on the common connection (else on the company's)
    QStringList rows;  // what the save writes: queries whose first column is the row's xmin
    bool taxonomy;     // its window wants the taxonomy's release stored
    const char* setUp; // run once the station has read: leaves the save something to change (or null)
};
void PrintTo(const SaveRoad& r, std::ostream* os);
const std::vector<SaveRoad>& saveRoads();
const SaveRoad& saveRoad(const QString& name);

struct RoadOrders {
    RoadOrders(QString r, QString u = QStringLiteral("attendi")) : road(std::move(r)), user(std::move(u)) {}
    QString road;
    QString user; // "annulla", "una" or "attendi"
    QString server;   // the server the station reaches ("host:port"; empty: the test's)
    int linkBound = 0;     // the link's bound in seconds (0: the program's)
    bool activate = false; // during the first wait another window of the road is activated
    QString gate;     // the user gives no wait up before this file is there
    QString commitGate; // the save's COMMIT answered only once this file is there (CommitHold)
    int limit = 0;      // the statement limit from the click on, in seconds (0: the program's)
    bool nextCommand = false; // a window left to be read again is given its next command (RoadSeen)
};

// What a trigger of the test says (a warning) when a COMMIT that wrote its table runs.
inline constexpr char kCommitSign[] = "ferlano: commit";

// Starts the station (the test's configuration, the sample open as the road needs).
std::unique_ptr<QProcess> startRoadStation(const RoadOrders& orders);

// The station's sessions on the server.
struct StationSessions {
    int company = 0;
    int common = 0;
};
// Waits until the station has said its sessions and that it has read; false, with a failure
// that shows its output, when it ended first or did not within kStationWaitMs (it is then
// ended). Unlike the waits of Stations.h these go on after an earlier case of the test failed:
// each case of a table stands alone.
bool readyToSave(QProcess& p, StationSessions& sessions);
// The station's output once it has ended (kStationWaitMs at most, then it is ended); one that
// had to be ended, or that failed, is a failure.
QString stationOutput(QProcess& p);
// Whether the server's process `pid` (a station's session) waits for its client's next
// statement, as `look` (another session) and the system see it, within a minute: idle, and
// asleep on its link (the answer of its last statement sent).
bool idleOnItsLink(db::Connection& look, int pid);

// A box the station showed after the click.
struct ShownBox {
    QString buttons; // "OKOnly", "RetryCancel", "YesNo", ...
    QString title;
    QString text; // newlines as "\n"
};

// A wait window the station showed after the click.
struct ShownWait {
    qint64 at; // ms after the click
    QString named;
};

// What the station told of its road.
struct RoadReport {
    bool told = false; // it said its outcome
    qint64 gap = -1;   // the largest gap of its event loop, ms
    qint64 end = -1;   // the road over, ms after the click
    QList<ShownWait> windows;
    QStringList waits;     // what each shown wait named
    QList<qint64> givenUp; // each Annulla, ms after the click
    QList<ShownBox> boxes;
    QStringList shown; // what the road's window showed then (RoadSeen::shown)
    QStringList after; // and after its next command (RoadSeen::after)
};
RoadReport readReport(const QString& output);

// What a box says of the save, by its words: not known yet ("non si può" ... "sapere"), not
// stored ("non sono state registrate", "non è stato registrato", "nulla è stato scritto",
// "nulla è stato modificato", "non è stata eseguita", and the roads' own "Aggiornamento
// annullato!", "non è stata aggiornata"), stored ("sono state registrate", "aveva già registrato", a document
// "creato e salvato", an update's "Elaborazione terminata."), or none of them.
enum class Told { Stored, NotStored, NotKnown, Other };
Told toldBy(const QString& text);
const char* toldName(Told t);
// The boxes that tell an outcome: the notices, the lost connection's box, and the question
// that comes after a document stored ("... è stato creato e salvato ... Vuoi vederlo?"); the
// questions before a save and at closing, and the balance editor's note on its figures
// shown again ("Attenzione! Alcuni importi ...") do not.
QList<ShownBox> outcomeBoxes(const RoadReport& r);

// What the archive holds after a save: the rows as before it, as the save writes them, or
// else.
enum class Held { Unchanged, Stored, Other };
const char* heldName(Held h);
// What the station told against what the archive holds: none of its boxes "Errore non
// previsto", at most one about the save's outcome, and what it says is what the archive
// holds ("not known yet" either way); no box means the save went through, stored. Its event
// loop never stopped for 3 s or more.
void expectToldAsHeld(const RoadReport& r, Held held);
// A line for the test's output: the boxes, what the archive holds, the gap, the waits.
std::string reportLine(const RoadReport& r, Held held);

// The stations' tests: the sample loaded anew for a road, the test's look at it.
class RoadStationTest : public CompanyTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The sample loaded anew, the test's look at the road's company (a session of another
    // station), the taxonomy's release stored when the road's window wants it. The stations'
    // commits wait for a standby once one is named; the test's do not. False: skipped (the
    // reason in skipReason()).
    bool prepare(const SaveRoad& road);
    // readyToSave(), then what leaves the road's save something to change.
    bool stationReady(QProcess& p, StationSessions& sessions);
    // A new session on the road's company.
    std::unique_ptr<db::Connection> fresh();
    // The rows the road's save writes, as stored now, sorted; each "<query>|<xmin>|<values>".
    QStringList rowsNow();
    // The archive after a save whose rows were `before`: unchanged, or changed (stored).
    static Held changedOrNot(const QStringList& before, const QStringList& after) {
        return after == before ? Held::Unchanged : Held::Stored;
    }
    // The road's first run: a save that meets nothing is stored (a box it shows says so), and
    // `reference` takes the rows as the save writes them. What the station told.
    RoadReport referenceRun(const SaveRoad& road);
    // The archive after a save whose rows were `before`: unchanged, as the reference run
    // wrote them, or else.
    Held held(const QStringList& before, const QStringList& after) const;
    // Whether a case on a link the test cuts can run; when it cannot, it is not run (a failure
    // under CI), and the test's output says why.
    static bool linkReady(const CutLink& link, const char* road, const std::string& cell);

    std::unique_ptr<db::Connection> look;
    const SaveRoad* m_road = nullptr;
    QStringList reference; // the rows as the reference run's save wrote them, without their xmin
};

#define FER_PREPARE(road)                                                                    \
    if (!prepare(road)) {                                                                    \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << skipReason().toStdString();           \
        GTEST_SKIP() << skipReason().toStdString();                                          \
    }

} // namespace fer::test
