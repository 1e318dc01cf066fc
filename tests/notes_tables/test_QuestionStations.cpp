// A section's computation on two stations, on a shared SQLite folder and on PostgreSQL: a
// station that leaves a question of the computation, or one of its warnings, open holds no
// transaction and no lock, so that the other station opens, computes and saves that section
// and another meanwhile without waiting; the first then answers and its computation runs with
// the answers it was given. The waiting station is this test program started again to run
// QuestionStation.DISABLED_Run alone, on a connection of its own; the other station is the
// test itself.
#include "QuadFixture.h"

#include "support/Stations.h"

#include "notes_tables/spQuad.h"
#include "types/AppError.h"

#include <QProcess>

namespace fer::test {
namespace {

const char* const kStazione = "FER_DOMANDA_STAZIONE"; // "<quadro>|<the box it leaves open>"
const char* const kArchivio = "FER_DOMANDA_ARCHIVIO"; // the company archive (stationArchiveOf)
const char* const kAnno = "2025";

// A reply to every box: `a` (Yes or No) to a question, OK to a message.
std::optional<PromptReply> risposta(const PromptRequest& r, MsgAnswer a) {
    PromptReply reply;
    reply.answer = (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel) ? a : AnsOK;
    return reply;
}
auto tutte(MsgAnswer a) {
    return [a](const PromptRequest& r) { return risposta(r, a); };
}

// The station: opens the section and computes it again ("&Rielabora"); at the first box it
// was told of it tells the test and waits for the word, then answers. Tells whether the
// computations ran, and the boxes it was shown.
TEST(QuestionStation, DISABLED_Run) {
    const QString op = qEnvironmentVariable(kStazione);
    const qint16 quadro = op.section(u'|', 0, 0).toShort();
    const QString aperta = op.section(u'|', 1);
    ScriptedPrompts prompts;
    ASSERT_TRUE(openStationYear(kArchivio, prompts, QString::fromLatin1(kAnno)));
    bool tenuta = false;
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        if (!tenuta && r.text.startsWith(aperta)) {
            tenuta = true;
            readThenWaitForGo();
        }
        return risposta(r, AnsYes);
    };
    bool fatto = false;
    try {
        QuadEditor e(quadro);
        // A section never computed is computed as it opens: its box is left open there.
        fatto = e.apri() && e.rielabora();
    } catch (const AppError& e) {
        ADD_FAILURE() << e.description().toStdString();
    }
    tellOutcome(fatto ? 1 : 0, prompts.texts().join(u'|'));
    g_cnDitt.reset();
}

struct Caso {
    int quadro;
    const char* aperta; // the box the station leaves open
    // The station's answers change what the section stores (its computation is the last);
    // else the other station's computation is the last, and stores with the other's answers.
    bool risposta;
};
const Caso kCasi[] = {
    {3, "Lettura saldi Nota Integrativa Precedenti?", true},
    {12, "Leggo i dati dal Bilancio CEE?", true},
    {8, "Vuoi solo TOTALI per mastro?", true},
    {7, "ATTENZIONE!!! Movimenti dell'esercizio non riportati nel prospetto", false},
};

class QuestionStations : public QuadTest {
protected:
    std::unique_ptr<QProcess> station(const Caso& c) {
        return startStation(
            QStringLiteral("QuestionStation.DISABLED_Run"),
            {{QString::fromLatin1(kStazione), QStringLiteral("%1|%2").arg(c.quadro).arg(QString::fromLatin1(c.aperta))},
             {QString::fromLatin1(kArchivio), stationArchiveOf(m_archives->companyParams())}});
    }
    // What a station told: 1 when its computation ran, then the boxes it was shown.
    static QString told(const QString& output) {
        const qsizetype at = output.indexOf(QStringLiteral("esito "));
        return at < 0 ? output : output.mid(at + 6).section(u'\n', 0, 0).trimmed();
    }
    // This station opens section `quadro`, computes it again and saves its first table; false
    // with the reason in `why` when something refused or failed.
    bool openComputeSave(int quadro, QString& why) {
        try {
            QuadEditor e{qint16(quadro)};
            if (!e.apri() || !e.rielabora() || !e.haTabella()) {
                why = QStringLiteral("section %1 not computed").arg(quadro);
                return false;
            }
            e.segnaModifica();
            if (e.registra(why) != QuadEditor::Esito::Registrato) return false;
        } catch (const AppError& e) {
            why = e.description();
            return false;
        }
        return true;
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, QuestionStations, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// For each question of the computation (the carry-forward on section 3, the data source on
// 12, the mastro totals on 8) and a warning on its way (a movement of 7.1 left out), one
// station leaves the box open; the other opens, computes and saves that section and section
// 11, none of it waiting (a wait would end in the statement limit, or the file's busy wait).
// Then the first answers Yes: its computation stores what a computation answered Yes stores,
// not what the other's No left.
TEST_P(QuestionStations, OneStationLeavesABoxOpenWhileTheOtherComputesAndSaves) {
    FER_QUAD_COMPANY("001", "2025");
    g_cnDitt->setCommandTimeout(5);
    // Last year's first rows of section 3 carried forward make the answer show in this year's
    // tables; a movement typed in table 7.1 for a security the balance no longer has is
    // told on the way.
    exec(QStringLiteral("UPDATE notaimp SET imp1 = imp1 + 1000 WHERE anno = 2024 AND quadro = 3 AND riga = 1"));
    exec(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, des_prospetto, sub_prospetto, "
                        "des_subprospetto, riga, des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7) VALUES "
                        "(2025, 7, 1, 'ATTIVITA` FINANZIARIE', 0, '', 99, 'titoli venduti', 0, 0, 0, 0, 100, 0, 0)"));
    for (const Caso& c : kCasi) {
        prompts->onAsk = tutte(AnsNo);
        SCOPED_TRACE(c.aperta);
        auto first = station(c);
        ASSERT_TRUE(waitUntilRead(*first)) << finishStation(*first).toStdString();
        if (GetParam() == Backend::PostgreSQL)
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                            "current_database() AND state LIKE 'idle in transaction%'")),
                      QStringLiteral("0"))
                << "a station holds a transaction while its box waits";
        QString why;
        EXPECT_TRUE(openComputeSave(c.quadro, why)) << why.toStdString();
        EXPECT_TRUE(openComputeSave(11, why)) << why.toStdString();
        const QStringList alNo = section(c.quadro);
        go(*first);
        const QString t = told(finishStation(*first));
        EXPECT_TRUE(t.startsWith(QStringLiteral("1 "))) << t.toStdString();
        EXPECT_TRUE(t.contains(QString::fromLatin1(c.aperta))) << t.toStdString();
        const QStringList stored = section(c.quadro);
        // The same answers here store the same tables.
        prompts->onAsk = tutte(c.risposta ? AnsYes : AnsNo);
        try {
            EXPECT_TRUE(ElabQuad(qint16(c.quadro)));
        } catch (const AppError& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        EXPECT_EQ(section(c.quadro), stored);
        if (c.risposta) EXPECT_NE(stored, alNo);
    }
}

} // namespace
} // namespace fer::test
