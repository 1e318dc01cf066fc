// Two stations on one PostgreSQL database computing a notes section, or saving one of its
// tables, at the same moment and one after the other. Each station is this test program
// started again to run NotesStation.DISABLED_Run alone, on a connection of its own, with the
// operation and the database in its environment; or, one after the other, two editors of
// this program each on a connection of its own.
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
#include <QRegularExpression>
#include <QThread>
#include <iostream>

namespace fer::test {
namespace {

// "calcolo <quadro>", "salva <quadro>" or "modifica <quadro> <prospetto> <cell> <text>"
// (the text into the cell-th text cell of the table, then the save)
const char* const kStazione = "FER_NOTE_STAZIONE";
const char* const kArchivio = "FER_NOTE_STAZIONE_PG"; // the test's database and search path
constexpr int kCancello = 7301;                        // the gate's advisory lock

// The editable text cells of the table shown, as (grid line, column).
QList<QPair<int, int>> textCells(QuadEditor& e) {
    QList<QPair<int, int>> out;
    const PianoQuad pl = e.piano();
    for (int line = 0; line < pl.righe.size(); ++line)
        for (int col = 0; col < pl.righe[line].size(); ++col)
            if (pl.righe[line][col].edit && pl.righe[line][col].tipo == u"s") out << qMakePair(line + 1, col);
    return out;
}

// Opens table `prospetto` of a section (false when the section does not list it).
bool openTable(QuadEditor& e, int prospetto) {
    e.apri();
    for (int i = 0; i < e.lista().size(); ++i) {
        e.vai(i == 0 ? 0 : 2);
        if (e.prospetto() == prospetto) return true;
    }
    return false;
}

// Types `text` into the k-th text cell.
void typeText(QuadEditor& e, int k, const QString& text) {
    const QList<QPair<int, int>> cells = textCells(e);
    ASSERT_GT(cells.size(), k);
    bool svuota = false;
    EXPECT_EQ(e.commit(cells[k].first, cells[k].second, text, svuota), QString());
}

// The station: one computation or one save of table 1 on its own connection; the
// computation's questions answered No.
TEST(NotesStation, DISABLED_Run) {
    const QStringList op = qEnvironmentVariable(kStazione).split(u' ');
    const QStringList pg = qEnvironmentVariable(kArchivio).split(u'\n');
    ASSERT_GE(op.size(), 2);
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
        } else if (op[0] == u"modifica") {
            ASSERT_EQ(op.size(), 5);
            QuadEditor e(quadro);
            ASSERT_TRUE(openTable(e, op[2].toInt()));
            typeText(e, op[3].toInt(), op[4]);
            QString msg;
            const QuadEditor::Esito esito = e.registra(msg);
            // What the station did, for the test to read.
            std::cout << "esito " << int(esito) << " " << msg.left(30).toStdString() << std::endl;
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
    // Waits for a station; what it wrote on its output.
    static QString finish(QProcess& p) {
        if (!p.waitForFinished(120000)) p.kill();
        p.waitForFinished();
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        return out;
    }
    // The outcome a modifying station told (-1 when none).
    static int esito(const QString& out) {
        static const QRegularExpression re(QStringLiteral("esito (\\d+)"));
        const QRegularExpressionMatch m = re.match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    void inSequenza(const QString& op) {
        for (int i = 0; i < 2; ++i) {
            auto s = station(op);
            finish(*s);
        }
    }
    // Both stations started together and held at the gate until both wait; what each wrote.
    QStringList insieme(const QString& op) { return insieme(op, op); }
    QStringList insieme(const QString& op, const QString& op2) {
        exec(QStringLiteral("CREATE FUNCTION cancello_nota() RETURNS trigger AS $$ BEGIN "
                            "PERFORM pg_advisory_lock_shared(%1); PERFORM pg_advisory_unlock_shared(%1); "
                            "RETURN NULL; END $$ LANGUAGE plpgsql")
                 .arg(kCancello));
        exec(QStringLiteral("CREATE TRIGGER cancello_nota BEFORE INSERT ON notaimp FOR EACH STATEMENT "
                            "EXECUTE FUNCTION cancello_nota()"));
        exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kCancello));
        auto a = station(op), b = station(op2);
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
        const QStringList out{finish(*a), finish(*b)};
        EXPECT_EQ(attese, 2) << "both stations were waiting at the same moment";
        exec(QStringLiteral("DROP TRIGGER cancello_nota ON notaimp"));
        exec(QStringLiteral("DROP FUNCTION cancello_nota()"));
        return out;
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

// Two stations edit different text cells of one table, each on the copy it loaded: the
// later save writes nothing and is told, and the earlier one's text stays; a station that
// loads after a save keeps it. At the same moment and one after the other.
TEST_P(StationsTest, TheLaterSaveOfAnOlderCopyWritesNothing) {
    FER_QUAD_COMPANY("001", "2004");
    auto con = [&](const char* text) { return rows(12, 1).join(u'\n').contains(QLatin1String(text)); };

    // One after the other, each on its own connection: both loaded the same table.
    std::unique_ptr<db::Connection> altra = m_archives->openCompanyAgain();
    QuadEditor mia(12), sua(12);
    ASSERT_TRUE(openTable(mia, 1));
    std::swap(g_cnDitt, altra);
    ASSERT_TRUE(openTable(sua, 1));
    std::swap(g_cnDitt, altra);
    typeText(mia, 0, QStringLiteral("Prima stazione"));
    QString msg;
    ASSERT_EQ(mia.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    std::swap(g_cnDitt, altra);
    typeText(sua, 1, QStringLiteral("Seconda stazione"));
    EXPECT_EQ(sua.registra(msg), QuadEditor::Esito::Modificato);
    EXPECT_EQ(msg, StoredChangedText());
    // The later window shows the table as stored, its change gone; typed again, it is kept.
    EXPECT_FALSE(sua.modificato());
    EXPECT_TRUE(con("Prima stazione"));
    EXPECT_FALSE(con("Seconda stazione"));
    EXPECT_TRUE(std::any_of(sua.rg.begin(), sua.rg.end(), [](const RigaQuad& r) {
        return r.des_riga.startsWith(QLatin1String("Prima stazione"));
    }));
    typeText(sua, 1, QStringLiteral("Seconda stazione"));
    EXPECT_EQ(sua.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    std::swap(g_cnDitt, altra);
    EXPECT_TRUE(con("Prima stazione"));
    EXPECT_TRUE(con("Seconda stazione"));

    // At the same moment: one of the two saves, the other is told; one text is stored.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 12 AND prospetto = 1"));
    {
        auto s = station(QStringLiteral("calcolo 12"));
        finish(*s);
    }
    const QStringList out =
        insieme(QStringLiteral("modifica 12 1 0 StazioneA"), QStringLiteral("modifica 12 1 1 StazioneB"));
    const QList<int> esiti{esito(out[0]), esito(out[1])};
    EXPECT_EQ(esiti.count(int(QuadEditor::Esito::Registrato)), 1) << out.join(u'\n').toStdString();
    EXPECT_EQ(esiti.count(int(QuadEditor::Esito::Modificato)), 1) << out.join(u'\n').toStdString();
    EXPECT_NE(con("StazioneA"), con("StazioneB"));
    EXPECT_EQ(doppie(), 0);

    // One station after the other, each loading what the one before stored: both kept.
    for (const char* op : {"modifica 12 1 0 StazioneC", "modifica 12 1 1 StazioneD"}) {
        auto st = station(QString::fromLatin1(op));
        EXPECT_EQ(esito(finish(*st)), int(QuadEditor::Esito::Registrato));
    }
    EXPECT_TRUE(con("StazioneC"));
    EXPECT_TRUE(con("StazioneD"));
}

} // namespace
} // namespace fer::test
