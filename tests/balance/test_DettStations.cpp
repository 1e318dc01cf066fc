// Two stations confirming the account detail of one item of the sample company 001 (2025),
// each on the copy it read: one after the other on both engines (two connections of this
// program), at the same moment on PostgreSQL (each station this test program started again
// to run DettStation.DISABLED_Run alone, held at a gate until both wait).
#include "BalanceFixture.h"

#include "common/Conversions.h"
#include "support/Stations.h"

namespace fer::test {
namespace {

const char* const kStazione = "FER_DETT_STAZIONE";    // the amount the station confirms
const char* const kArchivio = "FER_DETT_STAZIONE_PG"; // the test's database
constexpr int kCancello = 7302;                       // the gate's advisory lock
const QString kConto = QStringLiteral("010100002");
constexpr int kAnno = 2025;

// A station's copy: the detail of the item of account kConto as it read it, and the item
// as its balance editor read it.
struct Copia {
    VoceDett d;
    ReadSet letto;
    QVector<RigaDett> righe;
    VoceBCEE voce;
};

Copia leggi(db::Connection& cn) {
    Copia c;
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo FROM tempcee "
                       "WHERE anno = ? AND conto = ? AND f_cee <> 2"),
        {kAnno, kConto});
    EXPECT_FALSE(rs.eof());
    if (rs.eof()) return c;
    const VoceKey k{qint16(rs.value(0).toInt()), rs.value(1).toString(), qint16(rs.value(2).toInt()),
                    qint16(rs.value(3).toInt()), qint16(rs.value(4).toInt())};
    c.d = {kAnno, k.sezione - 1, k, QStringLiteral("1")};
    c.righe = LeggDett(cn, c.d, &c.letto);
    const BilCEE b = LeggBCEE(cn, kAnno);
    for (const VoceBCEE& v : b.Voci[size_t(c.d.sezi)])
        if (v.key(c.d.sezi) == k) c.voce = v;
    EXPECT_NE(c.voce.codice, 0);
    return c;
}

// Confirms `importo` as the account's amount within the next year, and the item with the
// detail's totals.
SaveOutcome conferma(db::Connection& cn, Copia& c, const QString& importo) {
    for (RigaDett& r : c.righe)
        if (r.conto == kConto) r.imp[0] = cur(importo.toLatin1().constData());
    VoceBCEE nuova = VoceDaDett(c.d.sezi, c.voce, TotaDett(c.d.sezi, c.righe).tot, false);
    const SaveOutcome esito =
        SalvaVoce(cn, c.d, PianDett(c.d, false, {}, c.righe), c.letto, nuova, QStringLiteral("stazione"));
    if (esito == SaveOutcome::Written) c.voce = nuova; // as the balance editor keeps it
    return esito;
}

// The stored amount of the account and the item's first amount.
QStringList memorizzati(db::Connection& cn) {
    db::Recordset a = cn.openRecordset(
        QStringLiteral("SELECT entro_att FROM tempcee WHERE anno = ? AND conto = ?"), {kAnno, kConto});
    db::Recordset v =
        cn.openRecordset(QStringLiteral("SELECT b.importo1 FROM bilcee b JOIN tempcee t ON "
                                        "t.anno = b.anno AND t.sezione = b.sezione AND t.titolo = "
                                        "b.titolo AND t.sotto_titolo = b.sotto_titolo AND "
                                        "t.progressivo = b.progressivo AND t.sub_progressivo = "
                                        "b.sub_progressivo WHERE t.anno = ? AND t.conto = ?"),
                         {kAnno, kConto});
    return {FldCurr(a.field(0)).toSqlString(), FldCurr(v.field(0)).toSqlString()};
}

// The station: reads its copy, confirms its amount and tells the outcome.
TEST(DettStation, DISABLED_Run) {
    g_cnDitt = openStationArchive(qEnvironmentVariable(kArchivio));
    ASSERT_NE(g_cnDitt, nullptr);
    g_nPdc = QStringLiteral("1");
    try {
        Copia c = leggi(*g_cnDitt);
        tellOutcome(int(conferma(*g_cnDitt, c, qEnvironmentVariable(kStazione))));
    } catch (const AppError& e) {
        ADD_FAILURE() << e.description().toStdString();
    }
    g_cnDitt.reset();
}

class DettStations : public BalanceTest {
protected:
    std::unique_ptr<QProcess> station(const QString& importo) {
        return startStation(
            QStringLiteral("DettStation.DISABLED_Run"),
            {{QString::fromLatin1(kStazione), importo},
             {QString::fromLatin1(kArchivio),
              stationArchive(m_archives->commonParams().database, QStringLiteral("ditt001, comune"))}});
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, DettStations, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// The first confirms 45.600, the second, on the copy it read before, 45.700: the second
// writes nothing and is told; read again, its confirmation is stored.
TEST_P(DettStations, TheLaterConfirmationOfAnOlderCopyWritesNothing) {
    if (!sampleCompany()) GTEST_SKIP() << skipReason().toStdString();
    std::unique_ptr<db::Connection> altra = companyDb(QStringLiteral("001"));
    Copia prima = leggi(*g_cnDitt), seconda = leggi(*altra);
    ASSERT_EQ(conferma(*g_cnDitt, prima, QStringLiteral("45600")), SaveOutcome::Written);
    const QStringList dopoPrima = memorizzati(*g_cnDitt);
    EXPECT_EQ(dopoPrima[0], QStringLiteral("45600.0000"));
    EXPECT_EQ(conferma(*altra, seconda, QStringLiteral("45700")), SaveOutcome::Changed);
    EXPECT_EQ(memorizzati(*g_cnDitt), dopoPrima);
    // The first station's own next confirmation compares with what it stored.
    EXPECT_EQ(conferma(*g_cnDitt, prima, QStringLiteral("45650")), SaveOutcome::Written);
    seconda = leggi(*altra);
    EXPECT_EQ(conferma(*altra, seconda, QStringLiteral("45700")), SaveOutcome::Written);
    EXPECT_EQ(memorizzati(*g_cnDitt)[0], QStringLiteral("45700.0000"));
    // Each item total follows its detail: the stored item is the later station's.
    EXPECT_NE(memorizzati(*g_cnDitt)[1], dopoPrima[1]);
}

// At the same moment: one station holds the lock with its first update stopped at a gate
// while the other waits for the lock; one confirmation is stored, the other is told.
TEST_P(DettStations, TwoConfirmationsAtTheSameMoment) {
    if (GetParam() != Backend::PostgreSQL) GTEST_SKIP() << "two stations meet on the server";
    if (!sampleCompany()) GTEST_SKIP() << skipReason().toStdString();
    db::Connection& cn = *g_cnDitt;
    QList<int> esiti;
    {
        Gate gate(cn, QStringLiteral("tempcee"), QStringLiteral("UPDATE"));
        auto a = station(QStringLiteral("45600")), b = station(QStringLiteral("45700"));
        const int attese = gate.openWhenWaiting(
            2, [&] { return a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning; });
        esiti = {stationOutcome(finishStation(*a)), stationOutcome(finishStation(*b))};
        EXPECT_EQ(attese, 2) << "both stations were waiting at the same moment";
    }
    EXPECT_EQ(esiti.count(int(SaveOutcome::Written)), 1);
    EXPECT_EQ(esiti.count(int(SaveOutcome::Changed)), 1);
    const QString stored = memorizzati(cn)[0];
    EXPECT_EQ(stored, esiti[0] == int(SaveOutcome::Written) ? QStringLiteral("45600.0000")
                                                            : QStringLiteral("45700.0000"));
}

} // namespace
} // namespace fer::test
