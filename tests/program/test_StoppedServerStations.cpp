// A save of the notes tables editor on a server whose session of the station hangs (its
// process stopped), given up with "Annulla". Station 2 is the program (this test program
// started again to run StoppedServerStation.DISABLED_Run alone) with the sample company 001's
// year 2025 open on a server of the test's own, section 3's tables open; the test, station 1,
// stops station 2's session on the server and gives station 2 the word to save. After
// "Annulla" the program keeps painting (its timer fires and its windows repaint) and ends
// its wait while the session is still stopped; what it tells is what the archive holds once
// the session goes on:
//  - the session stopped before the save began: its first read given up, told that nothing
//    was read nor changed, and once the session goes on it finds itself ended, and stores
//    nothing;
//  - the session stopped while the save's COMMIT waited (for a standby that confirms
//    commits, which never answers): the save's outcome is not known yet, and is told so;
//    once the session goes on, the COMMIT is carried out: "not stored" would have been
//    false;
//  - the same, the session going on after the request to stop reached it, while the program
//    still waits for its answer: stored, and told so.
#include "../company/CompanyFixture.h"
#include "ProgramStation.h"

#include "common/LockWaitWindow.h"
#include "common/grdComm.h"
#include "notes_docs/frmNota.h"
#include "notes_tables/frmQuad.h"
#include "platform/db/LockWait.h"
#include "support/WaitWindowProbe.h"
#include "support/OwnServer.h"
#include "support/Stations.h"
#include "support/StoppedSession.h"

#include <QPushButton>
#include <QThread>
#include <iostream>

namespace fer::test {
namespace {

const char* const kCfg = "FER_FERMO_CFG";       // mode, folder, server path, server, login, password
const char* const kBound = "FER_FERMO_LIMITE";  // the wait's bound after Annulla, in ms

// A line of the station's output: newlines kept apart.
std::string line(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(u'\n', QStringLiteral("\\n")).toStdString();
}

class StoppedServerStation : public CompanyTest {};

TEST_F(StoppedServerStation, DISABLED_Run) {
    db::setGivenUpEndBound(qEnvironmentVariableIntValue(kBound));
    OpenAsStation(qEnvironmentVariable(kCfg), documents(), prompts);
    ASSERT_FALSE(HasFatalFailure());
    frmNota* nota = openWorkbench(3);
    ASSERT_NE(nota, nullptr);
    // Station 2's look at its wait: once the wait window has shown for a few turns with the
    // other windows repainting, "Annulla"; then the turns and repaints until the save has
    // ended.
    std::unique_ptr<WaitWindowProbe> probe;
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* w = qobject_cast<frmQuad*>(d);
        ASSERT_NE(w, nullptr);
        // The tables as computed on opening; the session that will save them.
        std::cout << "sessione " << sessionPid(*g_cnDitt) << std::endl;
        readThenWaitForGo();
        probe = std::make_unique<WaitWindowProbe>([](LockWaitWindow* w) {
            std::cout << "annullato 1" << std::endl;
            WaitWindowProbe::giveUp(w);
        });
        click(w, QStringLiteral("cmdSave"));
        w->done(0);
    });
    nota->cmdMPro->click();
    ASSERT_TRUE(probe);
    QCoreApplication::processEvents(); // what is told after the save's end
    std::cout << "dopo " << probe->turnsAfter << ' ' << probe->paintsAfter << std::endl;
    for (const PromptRequest& r : prompts.requests()) std::cout << "box " << line(r.title + " | " + r.text) << std::endl;
    tellOutcome(1);
}

enum class Told { NotStored, NotKnown, Stored };

struct Case {
    const char* name;
    bool atCommit;  // stopped while the COMMIT waits (else before the save begins)
    bool goesOn;    // the session goes on once the request to stop has reached it
    Told told;
};

const Case kCases[] = {
    {"stopped before the save", false, false, Told::NotStored},
    {"stopped at the COMMIT", true, false, Told::NotKnown},
    {"stopped at the COMMIT, going on after the request to stop", true, true, Told::Stored},
};

// What the wait names, before the save (its first read) as at the COMMIT: no other station
// holds what the save needs (the server, asked on a session of its own, says so), the
// station's own session does not answer.
QString awaited(const Case&) { return db::serverAtWorkText(); }

class StoppedServerStations : public CompanyTest {
protected:
    // The rows of section 3 as stored, each with the transaction that wrote it.
    QStringList stored(db::Connection& cn) {
        return rowsOf(cn, QStringLiteral("SELECT xmin::text, riga, imp1 FROM notaimp WHERE anno = 2025 AND quadro = 3 "
                                         "ORDER BY prospetto, sub_prospetto, riga"));
    }
    // Commits of the database wait for a standby that never answers (`on`), or for nothing.
    void standbyAwaited(db::Connection& cn, bool on) {
        ASSERT_TRUE(awaitAStandby(cn, on, [this] { return companyDb(QStringLiteral("001")); }))
            << "the server did not take the setting";
    }
};

TEST_F(StoppedServerStations, AfterAnnullaTheProgramPaintsAndTellsWhatTheArchiveHolds) {
    FER_OWN_SERVER(server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    std::unique_ptr<db::Connection> look = companyDb(QStringLiteral("001"));
    look->setAnotherStation(true);
    // The stations' commits wait for a standby once one is named; the test's do not.
    look->execute(QStringLiteral("ALTER DATABASE %1 SET synchronous_commit = on").arg(g_PthServ.section(u'/', 1, 1)));
    look->execute(QStringLiteral("SET synchronous_commit = off"));
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        // A station that goes on is awaited as long as the test takes to let it.
        auto st = startStation(QStringLiteral("StoppedServerStation.DISABLED_Run"),
                               {{QString::fromLatin1(kCfg), StationConfig()},
                                {QString::fromLatin1(kBound), k.goesOn ? QStringLiteral("600000") : QString()}});
        QString session;
        ASSERT_TRUE(waitForLine(*st, QStringLiteral("sessione"), &session));
        const int pid = session.toInt();
        ASSERT_TRUE(waitUntilRead(*st)) << finishStation(*st).toStdString();
        const QStringList before = stored(*look);
        ASSERT_FALSE(before.isEmpty());
        std::optional<StoppedSession> stop;
        if (k.atCommit) {
            standbyAwaited(*look, true);
            go(*st);
            // The save's COMMIT waits for the standby.
            bool waits = false;
            for (int i = 0; i < 6000 && !waits; ++i) {
                waits = look->openRecordset(QStringLiteral("SELECT wait_event FROM pg_stat_activity WHERE pid = ?"),
                                            {pid})
                            .value(0)
                            .toString() == QLatin1String("SyncRep");
                if (!waits) QThread::msleep(20);
            }
            ASSERT_TRUE(waits);
            stop.emplace(pid);
        } else {
            stop.emplace(pid);
            go(*st);
        }
        ASSERT_TRUE(stop->stopped()) << stop->why().toStdString();
        QString cancelled;
        EXPECT_TRUE(waitForLine(*st, QStringLiteral("annullato"), &cancelled));
        EXPECT_EQ(cancelled, QStringLiteral("1"));
        if (k.goesOn) {
            EXPECT_TRUE(stop->cancelArrived());
            stop->goOn();
        }
        // The program ends its wait while the session is still stopped.
        const bool ended = st->waitForFinished(120000);
        stop->goOn();
        const QString out = finishStation(*st);
        SCOPED_TRACE(out.toStdString());
        EXPECT_TRUE(ended) << "the program waited for the stopped session";
        EXPECT_EQ(stationOutcome(out), 1);
        if (k.atCommit) standbyAwaited(*look, false);
        if (!k.goesOn) {
            ASSERT_TRUE(waitUntilEnded(*look, pid));
        }

        QStringList boxes;
        for (const QString& l : out.split(u'\n'))
            if (l.startsWith(QStringLiteral("box "))) boxes << l.mid(4).trimmed();
        QString told;
        switch (k.told) {
        case Told::NotStored:
            told = QStringLiteral("Ferlano: Operazione annullata. | ") + db::readGivenUpText(awaited(k));
            EXPECT_EQ(stored(*look), before);
            break;
        case Told::NotKnown:
            told = QStringLiteral("Ferlano: Registrazione non confermata. | ") + db::givenUpUnknownText(awaited(k));
            EXPECT_NE(stored(*look), before); // carried out once the session went on
            break;
        case Told::Stored:
            told = QStringLiteral("Ferlano: Modifiche registrate. | ") + db::givenUpDoneText();
            EXPECT_NE(stored(*look), before);
            break;
        }
        // Told once, in the program's words; no other box of the wait.
        EXPECT_EQ(boxes.filter(QString::fromStdString(line(told))).size(), 1) << boxes.join(u'\n').toStdString();
        for (const QString& b : boxes)
            for (const char* never : {"Errore", "Connessione al server", "Operazione annullata", "Attesa dell'archivio",
                                      "Modifiche registrate", "Registrazione non confermata"})
                if (b != QString::fromStdString(line(told))) {
                    EXPECT_FALSE(b.contains(QString::fromUtf8(never))) << b.toStdString();
                }
        // It painted while it waited after Annulla (a session that goes on ends the wait
        // sooner than any turn of the timer may come).
        if (!k.goesOn) {
            const QStringList after = out.section(QStringLiteral("dopo "), 1).section(u'\n', 0, 0).split(u' ');
            EXPECT_GE(after.value(0).toInt(), 1);
            EXPECT_GE(after.value(1).toInt(), 1);
        }
    }
}

} // namespace
} // namespace fer::test
