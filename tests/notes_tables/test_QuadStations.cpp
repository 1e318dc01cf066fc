// Two stations on one PostgreSQL database computing a notes section, or saving one of its
// tables, at the same moment and one after the other. Each station is this test program
// started again to run NotesStation.DISABLED_Run alone, on a connection of its own, with the
// operation and the database in its environment.
//
// "At the same moment" is made certain rather than left to timing: a trigger holds every
// insert into notaimp at a gate (an advisory lock that the test holds) until both stations
// are waiting on a lock, one at the gate, the other at the gate or behind the first one.
#include "QuadFixture.h"

#include "notes_tables/spQuad.h"
#include "types/AppError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace fer::test {
namespace {

const char* const kStazione = "FER_NOTE_STAZIONE";    // "calcolo <quadro>" or "salva <quadro>"
const char* const kArchivio = "FER_NOTE_STAZIONE_PG"; // the test's database and search path
constexpr int kCancello = 7301;                        // the gate's advisory lock

// The station: one computation or one save of table 1 on its own connection; the
// computation's questions answered No.
TEST(NotesStation, DISABLED_Run) {
    const QStringList op = qEnvironmentVariable(kStazione).split(u' ');
    const QStringList pg = qEnvironmentVariable(kArchivio).split(u'\n');
    ASSERT_EQ(op.size(), 2);
    ASSERT_EQ(pg.size(), 2);
    std::optional<db::ConnectionParams> p = pgServer();
    ASSERT_TRUE(p.has_value());
    p->database = pg[0];
    p->searchPath = pg[1];
    g_cnDitt = db::Connection::open(*p);
    g_Annc = QStringLiteral("2004");
    g_fAbb = QStringLiteral("O");
    g_fDefn = QStringLiteral("N");
    ScriptedPrompts prompts;
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply a;
        a.answer = (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel) ? AnsNo : AnsOK;
        return a;
    };
    const qint16 quadro = op[1].toShort();
    try {
        if (op[0] == u"calcolo") {
            EXPECT_TRUE(ElabQuad(quadro));
        } else {
            QuadEditor e(quadro);
            e.apri();
            ASSERT_TRUE(e.haTabella());
            ASSERT_EQ(e.prospetto(), 1);
            e.segnaModifica();
            QString msg;
            EXPECT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        }
    } catch (const AppError& e) {
        ADD_FAILURE() << e.description().toStdString();
    }
    g_cnDitt.reset();
}

class StationsTest : public QuadTest {
protected:
    // Starts a station running `op` on the test's company database.
    std::unique_ptr<QProcess> station(const QString& op) {
        const db::ConnectionParams& c = m_archives->companyParams();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kStazione), op);
        env.insert(QString::fromLatin1(kArchivio), c.database + QLatin1Char('\n') + c.searchPath);
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=NotesStation.DISABLED_Run"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
        return p;
    }
    static void finish(QProcess& p) {
        if (!p.waitForFinished(120000)) p.kill();
        p.waitForFinished();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
    void inSequenza(const QString& op) {
        for (int i = 0; i < 2; ++i) {
            auto s = station(op);
            finish(*s);
        }
    }
    // Both stations started together and held at the gate until both wait.
    void insieme(const QString& op) {
        exec(QStringLiteral("CREATE FUNCTION cancello_nota() RETURNS trigger AS $$ BEGIN "
                            "PERFORM pg_advisory_lock_shared(%1); PERFORM pg_advisory_unlock_shared(%1); "
                            "RETURN NULL; END $$ LANGUAGE plpgsql")
                 .arg(kCancello));
        exec(QStringLiteral("CREATE TRIGGER cancello_nota BEFORE INSERT ON notaimp FOR EACH STATEMENT "
                            "EXECUTE FUNCTION cancello_nota()"));
        exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kCancello));
        auto a = station(op), b = station(op);
        int attese = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000 && a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning) {
            attese = scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_stat_activity s ON s.pid = l.pid "
                                           "WHERE NOT l.granted AND s.datname = current_database()"))
                         .toInt();
            if (attese >= 2) break;
            QThread::msleep(20);
        }
        exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kCancello));
        finish(*a);
        finish(*b);
        EXPECT_EQ(attese, 2) << "both stations were waiting at the same moment";
        exec(QStringLiteral("DROP TRIGGER cancello_nota ON notaimp"));
        exec(QStringLiteral("DROP FUNCTION cancello_nota()"));
    }
    // Keys (anno, quadro, prospetto, sub_prospetto, riga) that more than one row holds.
    int doppie() {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT anno, quadro, prospetto, sub_prospetto, riga "
                                     "FROM notaimp GROUP BY anno, quadro, prospetto, sub_prospetto, riga "
                                     "HAVING COUNT(*) > 1) d"))
            .toInt();
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, StationsTest, ::testing::Values(Backend::PostgreSQL), backendName);

TEST_P(StationsTest, ComputingASectionForTheFirstTime) {
    FER_QUAD_COMPANY("001", "2004");
    // One after the other: the second computation replaces the first one's tables.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 6"));
    inSequenza(QStringLiteral("calcolo 6"));
    const QStringList una = section(6);
    ASSERT_GT(una.size(), 2);
    EXPECT_EQ(doppie(), 0);
    // At the same moment, the section never computed before.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 6"));
    insieme(QStringLiteral("calcolo 6"));
    EXPECT_EQ(doppie(), 0);
    EXPECT_EQ(section(6), una);
}

TEST_P(StationsTest, SavingTheSameTable) {
    FER_QUAD_COMPANY("001", "2004");
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 6"));
    {
        auto s = station(QStringLiteral("calcolo 6"));
        finish(*s);
    }
    const QStringList tabella = rows(6, 1);
    ASSERT_GT(tabella.size(), 2);
    inSequenza(QStringLiteral("salva 6"));
    EXPECT_EQ(doppie(), 0);
    EXPECT_EQ(rows(6, 1), tabella);
    insieme(QStringLiteral("salva 6"));
    EXPECT_EQ(doppie(), 0);
    EXPECT_EQ(rows(6, 1), tabella);
}

} // namespace
} // namespace fer::test
