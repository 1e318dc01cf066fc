// Sections 16 and 19 on two stations, on a shared SQLite folder and on PostgreSQL: a station
// that waits in the due-date or contract dialog holds nothing, so that another station opens,
// computes and saves the section meanwhile without waiting, and what the first then types is
// stored beside the other's; two stations that answer at the same moment or one after the
// other store both answers (one sub-table when they typed the same). Each waiting station is
// this test program started again to run SubTableStation.DISABLED_Run alone, on a connection
// of its own; the other station is the test itself.
#include "QuadFixture.h"

#include "support/Stations.h"

#include "notes_tables/spQuad.h"
#include "types/AppError.h"

#include <QProcess>

namespace fer::test {
namespace {

const char* const kStazione = "FER_SUBP_STAZIONE"; // "<quadro> <the value it types>"
const char* const kArchivio = "FER_SUBP_ARCHIVIO"; // the company archive (stationArchiveOf)

// Every box a station was shown, as it tells them.
QString boxes(const ScriptedPrompts& prompts) {
    return prompts.texts().join(u'|');
}

// The station: opens a section never computed; its dialog tells the test it is shown and
// waits for the word, then confirms the value. Tells whether the section opened, and its
// boxes.
TEST(SubTableStation, DISABLED_Run) {
    const QString op = qEnvironmentVariable(kStazione);
    const qint16 quadro = op.section(u' ', 0, 0).toShort();
    const QString value = op.section(u' ', 1);
    ScriptedPrompts prompts;
    ASSERT_TRUE(openStationYear(kArchivio, prompts));
    setSlctChooser([&](const SlctRequest&) -> std::optional<SlctAnswer> {
        readThenWaitForGo();
        return SlctAnswer(value);
    });
    bool opened = false;
    try {
        QuadEditor e(quadro);
        opened = e.apri();
    } catch (const AppError& e) {
        ADD_FAILURE() << e.description().toStdString();
    }
    setSlctChooser({});
    tellOutcome(opened ? 1 : 0, boxes(prompts));
    g_cnDitt.reset();
}

struct Values {
    int quadro;
    const char* missing; // the box before the first dialog of a section with nothing stored
    const char* typed[3];
    const char* stored[3]; // as des_subprospetto
};
const Values kCases[] = {
    {16,
     "Non ci sono date di versamento!",
     {"31/12/2026", "30/06/2026", "31/03/2027"},
     {"20261231", "20260630", "20270331"}},
    {19,
     "Non ci sono contratti!",
     {"LS/2026/A", "LS/2026/B1", "LS/2026/B2"},
     {"LS/2026/A", "LS/2026/B1", "LS/2026/B2"}},
};

class SubTableStations : public QuadTest {
protected:
    std::unique_ptr<QProcess> station(int quadro, const QString& value) {
        return startStation(
            QStringLiteral("SubTableStation.DISABLED_Run"),
            {{QString::fromLatin1(kStazione), QStringLiteral("%1 %2").arg(quadro).arg(value)},
             {QString::fromLatin1(kArchivio), stationArchiveOf(m_archives->companyParams())}});
    }
    // The sub-tables of table 1 as "number:title", by number.
    QStringList subTables(int quadro) {
        QStringList out;
        for (db::Recordset rs = g_cnDitt->openRecordset(
                 QStringLiteral(
                     "SELECT DISTINCT sub_prospetto, des_subprospetto FROM notaimp WHERE anno = 2004 AND "
                     "quadro = ? AND prospetto = 1 ORDER BY sub_prospetto"),
                 {quadro});
             !rs.eof(); rs.moveNext())
            out << QStringLiteral("%1:%2").arg(rs.value(0).toInt()).arg(rs.value(1).toString().trimmed());
        return out;
    }
    // Keys (anno, quadro, prospetto, sub_prospetto, riga) that more than one row holds.
    int doubles() {
        return scalar(
                   QStringLiteral("SELECT COUNT(*) FROM (SELECT anno, quadro, prospetto, sub_prospetto, riga "
                                  "FROM notaimp GROUP BY anno, quadro, prospetto, sub_prospetto, riga "
                                  "HAVING COUNT(*) > 1) d"))
            .toInt();
    }
    // What a station told: it opened the section (1) and the boxes it was shown.
    static QString told(const QString& output) {
        const qsizetype at = output.indexOf(QStringLiteral("esito "));
        return at < 0 ? output : output.mid(at + 6).section(u'\n', 0, 0).trimmed();
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, SubTableStations, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// One station waits in the dialog of a section never computed; meanwhile the other opens
// the section (its own dialog answered), computes it again with a second value and saves
// its first table, none of it waiting: the first station holds no transaction and no lock.
// Then the first confirms: its value is stored as a third sub-table, the others' kept.
TEST_P(SubTableStations, OneStationTypesWhileTheOtherOpensComputesAndSaves) {
    FER_QUAD_COMPANY("001", "2004");
    // A wait for the first station would end in the statement limit: short here.
    g_cnDitt->setCommandTimeout(5);
    for (const Values& c : kCases) {
        SCOPED_TRACE(c.quadro);
        exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = ?"), {c.quadro});
        auto first = station(c.quadro, QString::fromLatin1(c.typed[0]));
        ASSERT_TRUE(waitUntilRead(*first)) << finishStation(*first).toStdString();
        if (GetParam() == Backend::PostgreSQL)
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                            "current_database() AND state LIKE 'idle in transaction%'")),
                      QStringLiteral("0"))
                << "a station holds a transaction while its dialog waits";
        prompts->clear();
        try {
            QuadEditor other(qint16(c.quadro));
            slctAnswers << SlctAnswer(QString::fromLatin1(c.typed[1]));
            EXPECT_TRUE(other.apri());
            slctAnswers << SlctAnswer(QString::fromLatin1(c.typed[2]));
            EXPECT_TRUE(other.rielabora());
            ASSERT_TRUE(other.haTabella());
            other.segnaModifica();
            QString msg;
            EXPECT_EQ(other.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        } catch (const AppError& e) {
            ADD_FAILURE() << "the other station: " << e.description().toStdString();
        }
        EXPECT_EQ(boxes(*prompts), QString::fromLatin1(c.missing));
        go(*first);
        EXPECT_EQ(told(finishStation(*first)), QStringLiteral("1 ") + QString::fromLatin1(c.missing));
        EXPECT_EQ(subTables(c.quadro),
                  (QStringList{QStringLiteral("1:") + QString::fromLatin1(c.stored[1]),
                               QStringLiteral("2:") + QString::fromLatin1(c.stored[2]),
                               QStringLiteral("3:") + QString::fromLatin1(c.stored[0])}));
        EXPECT_EQ(doubles(), 0);
    }
}

// Two stations wait in the dialog of a section never computed, then confirm one after the
// other or at the same moment (on the server both held until both wait for a lock; on the
// folder both wait while the test holds the archive): both answers are stored, each under a
// number of its own; the same value typed twice is one sub-table.
TEST_P(SubTableStations, TwoStationsAnswerTheDialog) {
    FER_QUAD_COMPANY("001", "2004");
    const Values& loans = kCases[0];
    const Values& leasing = kCases[1];
    const struct {
        int quadro;
        const char *missing, *a, *b;
        QStringList stored; // in either order of the stations
    } cases[] = {
        {16, loans.missing, loans.typed[0], loans.typed[1], {loans.stored[0], loans.stored[1]}},
        {19, leasing.missing, leasing.typed[0], leasing.typed[0], {leasing.stored[0]}},
    };
    for (const auto& c : cases) {
        for (const bool atOnce : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2")
                             .arg(c.quadro)
                             .arg(atOnce ? "at once" : "one after the other")
                             .toStdString());
            exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = ?"), {c.quadro});
            auto a = station(c.quadro, QString::fromLatin1(c.a)),
                 b = station(c.quadro, QString::fromLatin1(c.b));
            ASSERT_TRUE(waitUntilRead(*a)) << finishStation(*a).toStdString();
            ASSERT_TRUE(waitUntilRead(*b)) << finishStation(*b).toStdString();
            QStringList out;
            if (!atOnce) {
                go(*a);
                out << finishStation(*a);
                go(*b);
                out << finishStation(*b);
            } else {
                goAtOnce(*g_cnDitt, QStringLiteral("notaimp"), QStringLiteral("INSERT"), *a, *b);
                out << finishStation(*a) << finishStation(*b);
            }
            for (const QString& o : out)
                EXPECT_EQ(told(o), QStringLiteral("1 ") + QString::fromLatin1(c.missing)) << o.toStdString();
            QStringList titles;
            for (const QString& t : subTables(c.quadro))
                titles << t.section(u':', 1);
            titles.sort();
            QStringList expected = c.stored;
            expected.sort();
            EXPECT_EQ(titles, expected);
            EXPECT_EQ(subTables(c.quadro).size(), c.stored.size());
            EXPECT_EQ(doubles(), 0);
        }
    }
}

} // namespace
} // namespace fer::test
