// Record forms on stations that work on the same record: the notes titles archive of two
// stations (this test program started again to run DeNiStation.DISABLED_Run alone, with the
// window open on the title both change), one after the other and at the same moment, on a
// shared SQLite folder and on PostgreSQL; and the CEE chart archive, whose change or delete
// finds the item or its link stored anew by another connection.
#include "ArchiveFixture.h"

#include "chart/frmDeNi.h"
#include "support/Stations.h"

#include <QThread>

namespace fer::test {
namespace {

const char* const kArchivio = "FER_DENI_ARCHIVIO"; // the station's common archive
const char* const kTesto = "FER_DENI_TESTO";       // the description it confirms

// The station: opens the notes titles archive on the only title, waits for the word, types
// its description and confirms; tells whether it was told of another's save, and the
// description its window shows at the end.
TEST(DeNiStation, DISABLED_Run) {
    g_cnComu = openStationArchive(qEnvironmentVariable(kArchivio));
    ASSERT_NE(g_cnComu, nullptr);
    g_Login = QStringLiteral("stazione");
    ScriptedPrompts prompts;
    prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> {
        return PromptReply{AnsOK, std::nullopt};
    };
    {
        frmDeNi w(QStringLiteral("1"), nullptr);
        w.show();
        QCoreApplication::processEvents();
        auto* descrizione = w.findChild<controls::edtCampo*>(QStringLiteral("txtFlds(3)"));
        ASSERT_TRUE(w.form().hasRecord());
        readThenWaitForGo();
        descrizione->setText(qEnvironmentVariable(kTesto));
        EXPECT_EQ(w.form().mode(), QStringLiteral("M"));
        w.form().cmdConf()->click();
        const bool told = prompts.texts().contains(StoredChangedText());
        tellOutcome(int(told ? SaveOutcome::Changed : SaveOutcome::Written), descrizione->Text());
        EXPECT_TRUE(w.form().mode().isEmpty());
    }
    g_cnComu.reset();
}

class RecordFormStations : public ArchiveTest {
protected:
    std::unique_ptr<QProcess> station(const QString& testo) {
        return startStation(QStringLiteral("DeNiStation.DISABLED_Run"),
                            {{QString::fromLatin1(kArchivio), stationArchiveOf(m_archives->commonParams())},
                             {QString::fromLatin1(kTesto), testo}});
    }
    QString storedTitle() {
        return g_cnComu->openRecordset(QStringLiteral("SELECT descrizione FROM desni WHERE quadro = 3"))
            .value(0)
            .toString();
    }
    // What the station's window showed at the end.
    static QString shown(const QString& output) {
        const qsizetype at = output.indexOf(QStringLiteral("esito "));
        return at < 0 ? QString() : output.mid(at).section(u'\n', 0, 0).section(u' ', 2).trimmed();
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, RecordFormStations, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// Both stations show the title, then each confirms its own description: the first is
// stored; the second writes nothing, is told, and its window shows the first's text.
TEST_P(RecordFormStations, TheNotesTitleOfTheSecondStationDoesNotOverwriteTheFirsts) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    g_cnComu->execute(
        QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione, gruppo, utente) "
                       "VALUES (3, 0, 0, 'Immobilizzazioni', '', 'seed')"));
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at the same moment" : "one after the other");
        g_cnComu->execute(
            QStringLiteral("UPDATE desni SET descrizione = 'Immobilizzazioni' WHERE quadro = 3"));
        auto a = station(QStringLiteral("Prima")), b = station(QStringLiteral("Seconda"));
        ASSERT_TRUE(waitUntilRead(*a));
        ASSERT_TRUE(waitUntilRead(*b));
        QStringList outputs;
        if (!atOnce) {
            go(*a);
            outputs << finishStation(*a);
            go(*b);
            outputs << finishStation(*b);
            EXPECT_EQ(stationOutcome(outputs[0]), int(SaveOutcome::Written));
            EXPECT_EQ(stationOutcome(outputs[1]), int(SaveOutcome::Changed));
        } else {
            const auto running = [&] {
                return a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning;
            };
            if (GetParam() == Backend::PostgreSQL) {
                Gate gate(*g_cnComu, QStringLiteral("desni"), QStringLiteral("UPDATE"));
                go(*a);
                go(*b);
                EXPECT_EQ(gate.openWhenWaiting(2, running), 2)
                    << "both stations were saving at the same moment";
                outputs << finishStation(*a) << finishStation(*b);
            } else {
                // The folder's archive is held while both start their saves.
                g_cnComu->beginTrans();
                g_cnComu->execute(QStringLiteral("DELETE FROM desni WHERE 1 = 0"));
                go(*a);
                go(*b);
                QThread::msleep(1500);
                EXPECT_TRUE(running());
                g_cnComu->commitTrans();
                outputs << finishStation(*a) << finishStation(*b);
            }
            if (stationOutcome(outputs[0]) != int(SaveOutcome::Written)) std::swap(outputs[0], outputs[1]);
            EXPECT_EQ(stationOutcome(outputs[0]), int(SaveOutcome::Written));
            EXPECT_EQ(stationOutcome(outputs[1]), int(SaveOutcome::Changed));
        }
        const QString first = shown(outputs[0]);
        EXPECT_TRUE(first == QLatin1String("Prima") || first == QLatin1String("Seconda"))
            << first.toStdString();
        EXPECT_EQ(storedTitle(), first);
        EXPECT_EQ(shown(outputs[1]), first); // the told station shows the title as stored
    }
}

} // namespace
} // namespace fer::test
