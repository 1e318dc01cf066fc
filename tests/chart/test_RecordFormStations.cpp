// Record forms on stations that work on the same record: the notes titles archive of two
// stations (this test program started again to run DeNiStation.DISABLED_Run alone, with the
// window open on the title both change), one after the other and at the same moment, on a
// shared SQLite folder and on PostgreSQL; the same new CEE item or notes title entered on
// two stations (NewRecordStation.DISABLED_Run); and the CEE chart archive, whose change or
// delete finds the item or its link stored anew by another connection.
#include "ArchiveFixture.h"

#include "chart/frmDeNi.h"
#include "chart/frmPCEE.h"
#include "support/Stations.h"

#include <QRadioButton>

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

const char* const kFinestra = "FER_NUOVO_FINESTRA"; // the window: "pcee" or "deni"

// What the window tells when the new record's key is stored already.
QString keyStoredText(const QString& window) {
    return window == QLatin1String("pcee") ? QStringLiteral("Conto già inserito!")
                                           : QStringLiteral("Descrizione già inserita!");
}

// Types into a key box and leaves it, as the focus leaving it does.
void typeAndLeave(controls::edtCampo* box, const QString& text) {
    box->setText(text);
    bool cancel = false;
    Q_EMIT box->Validate(cancel);
    EXPECT_FALSE(cancel) << text.toStdString();
}

// The station: enters a new record as a user does ("&Nuovo", the key, "Vuoi Inserirlo?"
// Sì, the description), waits for the word and confirms: the item Passivo B IX of the
// post-reform chart, or the title of table 2 of section 3. It tells Written when nothing
// was said, Changed when it was told the window's own refusal (the record then stays as
// typed), Failed for any other message.
TEST(NewRecordStation, DISABLED_Run) {
    g_cnComu = openStationArchive(qEnvironmentVariable(kArchivio));
    ASSERT_NE(g_cnComu, nullptr);
    g_Login = QStringLiteral("stazione");
    const QString window = qEnvironmentVariable(kFinestra);
    ScriptedPrompts prompts;
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        return PromptReply{r.buttons == MsgButtons::YesNo ? AnsYes : AnsOK, std::nullopt};
    };
    {
        std::unique_ptr<QWidget> w;
        RecordForm* form = nullptr;
        controls::edtCampo* descrizione = nullptr;
        if (window == QLatin1String("pcee")) {
            auto* pcee = new frmPCEE(QStringLiteral("1"), 9999, QStringLiteral("O"), nullptr);
            w.reset(pcee);
            form = &pcee->form();
            pcee->show();
            QCoreApplication::processEvents();
            form->cmdInse()->click();
            pcee->findChild<QRadioButton*>(QStringLiteral("optFlds(1)"))->click(); // Passivo
            typeAndLeave(pcee->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(0)")), QStringLiteral("B"));
            typeAndLeave(pcee->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(1)")), QStringLiteral("IX"));
            descrizione = pcee->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(4)"));
        } else {
            auto* deni = new frmDeNi(QStringLiteral("1"), nullptr);
            w.reset(deni);
            form = &deni->form();
            deni->show();
            QCoreApplication::processEvents();
            form->cmdInse()->click();
            typeAndLeave(deni->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(0)")), QStringLiteral("3"));
            typeAndLeave(deni->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(1)")), QStringLiteral("2"));
            descrizione = deni->findChild<controls::edtCampo*>(QStringLiteral("txtFlds(3)"));
        }
        ASSERT_TRUE(descrizione->isVisible()) << prompts.texts().join(u'|').toStdString();
        descrizione->setText(QStringLiteral("Nuova voce"));
        readThenWaitForGo();
        prompts.clear();
        form->cmdConf()->click();
        int outcome = int(SaveOutcome::Written);
        if (prompts.texts() == QStringList{keyStoredText(window)}) {
            outcome = int(SaveOutcome::Changed);
            EXPECT_EQ(form->mode(), QStringLiteral("I"));
            EXPECT_EQ(descrizione->Text(), QStringLiteral("Nuova voce"));
        } else if (!prompts.texts().isEmpty()) {
            outcome = int(SaveOutcome::Failed);
        }
        tellOutcome(outcome, prompts.texts().join(u'|').replace(u'\n', u' ').replace(u'\r', u' '));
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
    std::unique_ptr<QProcess> newRecordStation(const QString& window) {
        return startStation(QStringLiteral("NewRecordStation.DISABLED_Run"),
                            {{QString::fromLatin1(kArchivio), stationArchiveOf(m_archives->commonParams())},
                             {QString::fromLatin1(kFinestra), window}});
    }
    QString storedTitle() {
        return g_cnComu->openRecordset(QStringLiteral("SELECT descrizione FROM desni WHERE quadro = 3"))
            .value(0)
            .toString();
    }
    // Gives both stations, which have read, the word to save: one after the other, or at the
    // same moment (on the server both held at their first `event` statement on `table` until
    // both wait; on the folder's archive both wait while the test holds it). Their outputs,
    // the one that stored first first; the stations' outcomes checked: stored, then told.
    QStringList saveBoth(QProcess& a, QProcess& b, bool atOnce, const QString& table, const QString& event) {
        QStringList outputs;
        if (!atOnce) {
            go(a);
            outputs << finishStation(a);
            go(b);
            outputs << finishStation(b);
        } else {
            goAtOnce(*g_cnComu, table, event, a, b);
            outputs << finishStation(a) << finishStation(b);
            if (stationOutcome(outputs[0]) != int(SaveOutcome::Written)) std::swap(outputs[0], outputs[1]);
        }
        EXPECT_EQ(stationOutcome(outputs[0]), int(SaveOutcome::Written)) << outputs[0].toStdString();
        EXPECT_EQ(stationOutcome(outputs[1]), int(SaveOutcome::Changed)) << outputs[1].toStdString();
        return outputs;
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
        const QStringList outputs = saveBoth(*a, *b, atOnce, QStringLiteral("desni"), QStringLiteral("UPDATE"));
        const QString first = shown(outputs[0]);
        EXPECT_TRUE(first == QLatin1String("Prima") || first == QLatin1String("Seconda"))
            << first.toStdString();
        EXPECT_EQ(storedTitle(), first);
        EXPECT_EQ(shown(outputs[1]), first); // the told station shows the title as stored
    }
}

// Two stations enter the same new record, the CEE item Passivo B IX or the title of table 2
// of section 3, one after the other and at the same moment: one record is stored; the other
// station writes nothing and is told the window's own refusal, what it typed still there.
TEST_P(RecordFormStations, TheSameNewRecordOnTwoStationsIsStoredOnce) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    g_cnComu->execute(
        QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione, gruppo, utente) "
                       "VALUES (3, 0, 0, 'Immobilizzazioni', '', 'seed')"));
    g_cnComu->execute(
        QStringLiteral("INSERT INTO pdccee (anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, prog_label, "
                       "sub_progressivo, descrizione, sub_totale, utente) "
                       "VALUES (9999, 'O', 2, 'B', 0, 0, '', 0, 'FONDI PER RISCHI', 'N', 'seed')"));
    const struct {
        const char* window;
        const char* table;
        const char* added; // the new record
    } windows[] = {
        {"pcee", "pdccee", "sezione = 2 AND titolo = 'B' AND sotto_titolo = 9"},
        {"deni", "desni", "quadro = 3 AND prospetto = 2"},
    };
    for (const auto& w : windows)
        for (const bool atOnce : {false, true}) {
            SCOPED_TRACE(std::string(w.window) + (atOnce ? " at the same moment" : " one after the other"));
            const QString table = QString::fromLatin1(w.table);
            const QString added = QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") +
                                  QString::fromLatin1(w.added);
            g_cnComu->execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") +
                              QString::fromLatin1(w.added));
            auto a = newRecordStation(QString::fromLatin1(w.window));
            auto b = newRecordStation(QString::fromLatin1(w.window));
            ASSERT_TRUE(waitUntilRead(*a));
            ASSERT_TRUE(waitUntilRead(*b));
            // Both have found the key free when the first insert is held.
            saveBoth(*a, *b, atOnce, table, QStringLiteral("INSERT"));
            EXPECT_EQ(count(added), 1);
        }
}

} // namespace
} // namespace fer::test
