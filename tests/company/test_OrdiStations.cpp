// Two stations saving the memorandum accounts of the sample's chart 1, each on the grid it
// read before the other saved, each linking its own account to an element: one after the
// other and at the same moment, on a shared SQLite folder and on PostgreSQL. Each station is
// this test program started again to run OrdiStation.DISABLED_Run alone.
#include "CompanyFixture.h"

#include "chart/spOrdi.h"
#include "shell/spComDit.h"
#include "support/Stations.h"

namespace fer::test {
namespace {

const char* const kComune = "FER_ORDI_COMUNE";     // the station's common archive
const char* const kDitta = "FER_ORDI_DITTA";       // its company archive (account names)
const char* const kConto = "FER_ORDI_CONTO";       // the account it links
const char* const kElemento = "FER_ORDI_ELEMENTO"; // the element it links it to

// The station: reads the grid, waits for the word, links its account and saves.
TEST(OrdiStation, DISABLED_Run) {
    g_cnComu = openStationArchive(qEnvironmentVariable(kComune));
    g_cnDitt = openStationArchive(qEnvironmentVariable(kDitta));
    ASSERT_NE(g_cnComu, nullptr);
    ASSERT_NE(g_cnDitt, nullptr);
    g_nPdc = QStringLiteral("1");
    try {
        LettoOrdi letto;
        QVector<RigaOrdi> rows = LeggOrdiRows(g_nPdc, &letto);
        readThenWaitForGo();
        for (RigaOrdi& r : rows)
            if (r.conto == qEnvironmentVariable(kConto)) {
                r.idTasson = qEnvironmentVariable(kElemento);
                r.operazione = QStringLiteral("+");
            }
        tellOutcome(int(WritOrdiRows(g_nPdc, rows, {}, letto)));
    } catch (const AppError& e) {
        ADD_FAILURE() << e.description().toStdString();
    }
    g_cnDitt.reset();
    g_cnComu.reset();
}

class OrdiStations : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    std::unique_ptr<QProcess> station(const QString& conto, const QString& elemento) {
        db::ConnectionParams ditta = m_archives->companyParams();
        if (GetParam() == Backend::SQLite)
            ditta.sqliteFile = CompanyDbFile(g_PthLoca, QStringLiteral("001"));
        else
            ditta.searchPath = QStringLiteral("ditt001, comune");
        db::ConnectionParams comune = m_archives->commonParams();
        if (GetParam() == Backend::SQLite)
            comune.sqliteFile = QDir(g_PthLoca).filePath(QStringLiteral("comune.db"));
        return startStation(QStringLiteral("OrdiStation.DISABLED_Run"),
                            {{QString::fromLatin1(kComune), stationArchiveOf(comune)},
                             {QString::fromLatin1(kDitta), stationArchiveOf(ditta)},
                             {QString::fromLatin1(kConto), conto},
                             {QString::fromLatin1(kElemento), elemento}});
    }
    // Two memorandum elements of the ordinary form that no account of the chart links yet.
    QStringList freeElements() {
        QStringList out;
        db::Recordset rs = comune().openRecordset(QStringLiteral(
            "SELECT id FROM tasson WHERE tipo_tassonomia = 'P' AND tipo_bilancio = 'O' AND tipo_conto = 'O' "
            "AND id NOT IN (SELECT id_tasson FROM ordtas WHERE id_tasson IS NOT NULL) ORDER BY id"));
        for (; !rs.eof() && out.size() < 2; rs.moveNext())
            out << rs.value(0).toString();
        return out;
    }
    // The element each of the two accounts is linked to.
    QStringList links() {
        QStringList out;
        for (const char* conto : {"900100001", "900200001"})
            out << comune()
                       .openRecordset(
                           QStringLiteral("SELECT id_tasson FROM ordtas WHERE num_pdc = '1' AND conto = ?"),
                           {QString::fromLatin1(conto)})
                       .value(0)
                       .toString();
        return out;
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, OrdiStations, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// Each station links its own account on the grid it read before the other saved. One save
// is stored whole; the other writes nothing and is told, so no link is lost without a word.
TEST_P(OrdiStations, TheSecondSaveOfAnOlderGridWritesNothingAndIsTold) {
    FER_USE_SAMPLE(GetParam());
    const QStringList before = links();
    const QStringList elements = freeElements();
    ASSERT_EQ(elements.size(), 2);
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at the same moment" : "one after the other");
        comune().execute(QStringLiteral("UPDATE ordtas SET id_tasson = ? WHERE num_pdc = '1' AND conto = ?"),
                         {before[0].toInt(), QStringLiteral("900100001")});
        comune().execute(QStringLiteral("UPDATE ordtas SET id_tasson = ? WHERE num_pdc = '1' AND conto = ?"),
                         {before[1].toInt(), QStringLiteral("900200001")});
        auto a = station(QStringLiteral("900100001"), elements[0]);
        auto b = station(QStringLiteral("900200001"), elements[1]);
        ASSERT_TRUE(waitUntilRead(*a));
        ASSERT_TRUE(waitUntilRead(*b));
        QList<int> outcomes;
        if (!atOnce) {
            go(*a);
            outcomes << stationOutcome(finishStation(*a));
            go(*b);
            outcomes << stationOutcome(finishStation(*b));
            EXPECT_EQ(outcomes, (QList<int>{int(SaveOutcome::Written), int(SaveOutcome::Changed)}));
            EXPECT_EQ(links(), (QStringList{elements[0], before[1]}));
            continue;
        }
        // On the server the first save stops at its first update while the other waits for the
        // lock; on the folder the archive is held until both wait for it.
        goAtOnce(comune(), QStringLiteral("ordcee"), QStringLiteral("UPDATE"), *a, *b);
        outcomes << stationOutcome(finishStation(*a)) << stationOutcome(finishStation(*b));
        EXPECT_EQ(outcomes.count(int(SaveOutcome::Written)), 1);
        EXPECT_EQ(outcomes.count(int(SaveOutcome::Changed)), 1);
        EXPECT_EQ(links(), outcomes[0] == int(SaveOutcome::Written) ? (QStringList{elements[0], before[1]})
                                                                    : (QStringList{before[0], elements[1]}));
    }
}

} // namespace
} // namespace fer::test
