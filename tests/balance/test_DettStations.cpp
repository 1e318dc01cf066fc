// Two stations confirming the account detail of one item of the sample company 001 (2025),
// each on the copy it read: one after the other on both engines (two connections of this
// program), at the same moment on PostgreSQL (each station this test program started again
// to run DettStation.DISABLED_Run alone, held at a gate until both wait).
#include "BalanceFixture.h"

#include "common/Conversions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <iostream>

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
    const QStringList pg = qEnvironmentVariable(kArchivio).split(u'\n');
    ASSERT_EQ(pg.size(), 2);
    std::optional<db::ConnectionParams> p = pgServer();
    ASSERT_TRUE(p.has_value());
    p->database = pg[0];
    p->searchPath = pg[1];
    g_cnDitt = db::Connection::open(*p);
    g_nPdc = QStringLiteral("1");
    try {
        Copia c = leggi(*g_cnDitt);
        std::cout << "esito " << int(conferma(*g_cnDitt, c, qEnvironmentVariable(kStazione))) << std::endl;
    } catch (const AppError& e) {
        ADD_FAILURE() << e.description().toStdString();
    }
    g_cnDitt.reset();
}

class DettStations : public BalanceTest {
protected:
    std::unique_ptr<QProcess> station(const QString& importo) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kStazione), importo);
        env.insert(QString::fromLatin1(kArchivio),
                   m_archives->commonParams().database + QStringLiteral("\nditt001, comune"));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=DettStation.DISABLED_Run"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
        return p;
    }
    // The outcome a station told (-1 when none).
    static int finish(QProcess& p) {
        if (!p.waitForFinished(120000)) p.kill();
        p.waitForFinished();
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        static const QRegularExpression re(QStringLiteral("esito (\\d+)"));
        const QRegularExpressionMatch m = re.match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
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
    cn.execute(QStringLiteral("CREATE FUNCTION cancello_dett() RETURNS trigger AS $$ BEGIN "
                              "PERFORM pg_advisory_lock_shared(%1); PERFORM pg_advisory_unlock_shared(%1); "
                              "RETURN NULL; END $$ LANGUAGE plpgsql")
                   .arg(kCancello));
    cn.execute(QStringLiteral("CREATE TRIGGER cancello_dett BEFORE UPDATE ON tempcee FOR EACH STATEMENT "
                              "EXECUTE FUNCTION cancello_dett()"));
    cn.execute(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kCancello));
    auto a = station(QStringLiteral("45600")), b = station(QStringLiteral("45700"));
    int attese = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning) {
        attese = cn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_stat_activity s ON "
                                                 "s.pid = l.pid WHERE NOT l.granted AND s.datname = "
                                                 "current_database()"))
                     .value(0)
                     .toInt();
        if (attese >= 2) break;
        QThread::msleep(20);
    }
    cn.execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kCancello));
    const QList<int> esiti{finish(*a), finish(*b)};
    EXPECT_EQ(attese, 2) << "both stations were waiting at the same moment";
    cn.execute(QStringLiteral("DROP TRIGGER cancello_dett ON tempcee"));
    cn.execute(QStringLiteral("DROP FUNCTION cancello_dett()"));
    EXPECT_EQ(esiti.count(int(SaveOutcome::Written)), 1);
    EXPECT_EQ(esiti.count(int(SaveOutcome::Changed)), 1);
    const QString stored = memorizzati(cn)[0];
    EXPECT_EQ(stored, esiti[0] == int(SaveOutcome::Written) ? QStringLiteral("45600.0000")
                                                            : QStringLiteral("45700.0000"));
}

} // namespace
} // namespace fer::test
