// The element tables of a release (filters by chart variant and form, the restored name,
// the lookups) and the roll-up of the leaves into the totals.
#include "XbrlFixture.h"

#include "platform/db/WriteCount.h"
#include "support/Stations.h"

#include <QProcess>

namespace fer::test {
namespace {

class XbrlTables : public XbrlCase {};

INSTANTIATE_TEST_SUITE_P(Archivi, XbrlTables, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// Which elements each chart variant and form keeps.
TEST_P(XbrlTables, FiltersByVariantAndForm) {
    if (!open()) GTEST_SKIP() << skipReason().toStdString();
    // One leaf per (tipo_bilancio, tipo_conto); id = 10 * form + group.
    const char* forms[] = {"O", "A", "S", "C"};
    const char* groups[] = {"P", "E", "O", "I"};
    for (int f = 0; f < 4; ++f)
        for (int g = 0; g < 4; ++g)
            tas(10 * (f + 1) + g, "P", forms[f], groups[g],
                QStringLiteral("El%1%2").arg(QLatin1String(forms[f]), QLatin1String(groups[g])));
    // Another release is never read.
    tas(99, "P", "O", "P", QStringLiteral("Vecchio"), 0, 1, QDate(2009, 2, 16));
    struct Case {
        const char* fAbb;
        const char* forma;
        const char* kept[3]; // names by group, joined
    } cases[] = {
        {"O", "O", {"ElOP", "ElOE", "ElOO"}},
        {"A", "A", {"ElAP ElSP", "ElAE ElSE", "ElOO ElAO ElSO"}},
        {"A", "C", {"ElSP", "ElAE ElSE", "ElOO ElAO ElSO"}},
        // The compact form narrows only the abridged chart.
        {"O", "C", {"ElOP", "ElOE", "ElOO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fAbb) + "/" + c.forma);
        g_fAbb = QString::fromLatin1(c.fAbb);
        g_Forma = QString::fromLatin1(c.forma);
        XbrlExport r = run();
        r.XbrlTass();
        for (int g = 0; g < 3; ++g) {
            QStringList names;
            for (const qint32 id : r.TabeVoci[g].ids) names << r.TabeVoci[g].voci[id].DesVoce;
            EXPECT_EQ(names.join(u' '), QString::fromLatin1(c.kept[g])) << "gruppo " << g;
        }
    }
}

TEST_P(XbrlTables, NamesBoundsAndLookups) {
    if (!open()) GTEST_SKIP() << skipReason().toStdString();
    const QString cut = QStringLiteral(
        "ProventiOneriFinanziariAltriProventiFinanziariTitoliIscrittiImmobilizzazioniNonCostituisconoPartecipazioni"
        "TitoliIscrittiAttivoCircolanteNonCostituisco");
    ASSERT_EQ(cut.size(), 150);
    tas(5, "P", "O", "E", cut);
    tas(7, "P", "O", "P", QStringLiteral("  Crediti  "));
    tas(9, "P", "O", "P", QStringLiteral("Crediti"));
    tas(8, "C", "O", "P", QStringLiteral("Totale"), 3, -1);
    tas(12, "P", "O", "P", QString());
    tas(30, "P", "O", "X", QStringLiteral("SenzaGruppo"));
    XbrlExport r = run();
    r.XbrlTass();
    EXPECT_EQ(r.TabeVoci[1].voci[5].DesVoce, cut + QStringLiteral("noPartecipazioni"));
    EXPECT_EQ(r.TabeVoci[1].voci[5].DesVoce.size(), 166);
    EXPECT_EQ(r.TabeVoci[0].voci[7].DesVoce, QStringLiteral("Crediti"));
    EXPECT_EQ(r.TabeVoci[0].Min, 7);
    EXPECT_EQ(r.TabeVoci[0].Max, 12);
    EXPECT_EQ(r.TabeVoci[2].Min, 9999999);
    EXPECT_EQ(r.TabeVoci[2].Max, 0);
    EXPECT_EQ(r.LimVoce, 12);
    EXPECT_EQ(r.LimTota, 8);
    EXPECT_EQ(r.TabeTota[0].voci[8].IdPadre, 3);
    EXPECT_EQ(r.TabeTota[0].voci[8].OpeTota, -1);

    // A name twice: the smaller id. Exact, case-sensitive; the empty name is never found.
    EXPECT_EQ(r.CercVoce(0, QStringLiteral("Crediti")), 7);
    EXPECT_EQ(r.CercTota(0, QStringLiteral("Totale")), 8);
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(r.CercVoce(0, QStringLiteral("crediti")), 0);
    EXPECT_EQ(r.CercVoce(0, QString()), 0);
    EXPECT_EQ(r.CercTota(2, QStringLiteral("Totale")), 0);
    EXPECT_EQ(warnings(), (QStringList{
                              QStringLiteral("Attenzione! non ho trovato la voce per il totale \r\ncrediti"),
                              QStringLiteral("Attenzione! non ho trovato la voce per il totale \r\n"),
                              QStringLiteral("Attenzione! non ho trovato il totale della voce \r\nTotale"),
                          }));
    EXPECT_EQ(prompts.requests().first().title, QStringLiteral("Ferlano: Crea File XBRL Bilancio CEE."));

    // "+" adds both amounts, anything else subtracts them.
    r.SommVoce(0, 7, Currency::fromUnits(100), Currency::fromUnits(40), QStringLiteral("+"));
    r.SommVoce(0, 7, Currency::fromUnits(30), Currency::fromUnits(50), QStringLiteral("-"));
    r.SommVoce(0, 7, Currency::fromUnits(1), Currency::fromUnits(1), QString());
    EXPECT_EQ(units(r.TabeVoci[0].voci[7].ImpAttu), 69);
    EXPECT_EQ(units(r.TabeVoci[0].voci[7].ImpPrec), -11);

    // A second load starts from zero amounts.
    r.XbrlTass();
    EXPECT_TRUE(r.TabeVoci[0].voci[7].ImpAttu.isZero());
}

// Another station: this program started again, a process of its own, that runs on the
// archive named in its environment the statements given there (one a line), as a release
// update of that station writes the release's rows.
const char* const kStationArchive = "FER_XBRL_STAZIONE";
const char* const kStationSql = "FER_XBRL_SQL";

TEST(XbrlStation, DISABLED_Write) {
    const QStringList archive = qEnvironmentVariable(kStationArchive).split(u'\n');
    std::unique_ptr<db::Connection> cn;
    if (archive.value(0) == QLatin1String("sqlite")) {
        db::ConnectionParams p;
        p.sqliteFile = archive.value(1);
        cn = db::Connection::open(p);
    } else {
        cn = openStationArchive(archive.mid(1).join(u'\n'));
    }
    ASSERT_TRUE(cn);
    for (const QString& sql : qEnvironmentVariable(kStationSql).split(u'\n', Qt::SkipEmptyParts)) cn->execute(sql);
    tellOutcome(1);
}

// The tables of one run serve the next with zero amounts, and are read again once another
// station wrote the release: an element added, an element loaded again under a new name.
// The station is another process: nothing this process counts of its own writes moves.
TEST_P(XbrlTables, ReadAgainAfterTheReleaseChanged) {
    if (!open()) GTEST_SKIP() << skipReason().toStdString();
    tas(7, "P", "O", "P", QStringLiteral("Crediti"));
    auto names = [](XbrlExport& r) {
        r.XbrlTass();
        QStringList n;
        for (const qint32 id : r.TabeVoci[0].ids)
            n << r.TabeVoci[0].voci[id].DesVoce;
        return n.join(u' ');
    };
    XbrlExport first = run();
    EXPECT_EQ(names(first), QStringLiteral("Crediti"));
    first.SommVoce(0, 7, Currency::fromUnits(100), Currency::fromUnits(40), QStringLiteral("+"));
    XbrlExport second = run();
    EXPECT_EQ(names(second), QStringLiteral("Crediti"));
    EXPECT_TRUE(second.TabeVoci[0].voci[7].ImpAttu.isZero());
    EXPECT_EQ(units(first.TabeVoci[0].voci[7].ImpAttu), 100);

    const db::ConnectionParams& p = g_cnComu->params();
    const QString archive = GetParam() == Backend::SQLite
                                ? QStringLiteral("sqlite\n") + p.sqliteFile
                                : QStringLiteral("server\n") + stationArchive(p.database, p.searchPath);
    auto station = [&](const QStringList& statements) {
        const quint64 writes = db::writesSoFar();
        std::unique_ptr<QProcess> s = startStation(
            QStringLiteral("XbrlStation.DISABLED_Write"),
            {{QString::fromLatin1(kStationArchive), archive}, {QString::fromLatin1(kStationSql), statements.join(u'\n')}});
        EXPECT_EQ(stationOutcome(finishStation(*s)), 1);
        EXPECT_EQ(db::writesSoFar(), writes);
    };
    const QString element = QStringLiteral(
        "INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, descrizione, ordine, "
        "id_padre, operazione) VALUES (%1, '2011-01-04', 'P', 'O', 'P', '%2', %1, 0, 1)");
    station({element.arg(9).arg(QStringLiteral("Debiti"))});
    XbrlExport third = run();
    EXPECT_EQ(names(third), QStringLiteral("Crediti Debiti"));
    station({QStringLiteral("DELETE FROM tasson WHERE id = 7"),
             element.arg(10).arg(QStringLiteral("CreditiVersoClienti"))});
    XbrlExport fourth = run();
    EXPECT_EQ(names(fourth), QStringLiteral("Debiti CreditiVersoClienti"));
}

TEST_P(XbrlTables, AnEmptyReleaseFindsNothing) {
    if (!open()) GTEST_SKIP() << skipReason().toStdString();
    XbrlExport r = run();
    r.XbrlTass();
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(r.TabeVoci[g].Min, 9999999);
        EXPECT_EQ(r.TabeTota[g].Max, 0);
    }
    EXPECT_EQ(r.CercVoce(0, QStringLiteral("X")), 0);
    EXPECT_EQ(prompts.requests().size(), 1);
    // The roll-up of empty groups says nothing.
    prompts.clear();
    r.XbrlTota();
    EXPECT_TRUE(prompts.requests().isEmpty());
}

// The roll-up: T(-1) under P(1) under R(-1); a leaf of 100 under T.
class XbrlRollUp : public XbrlCase {
protected:
    void SetUp() override {
        XbrlCase::SetUp();
        if (!open()) GTEST_SKIP() << skipReason().toStdString();
        tas(1, "P", "O", "P", QStringLiteral("R"));
        tas(2, "C", "O", "P", QStringLiteral("R"), 0, -1);
        tas(3, "P", "O", "P", QStringLiteral("P"));
        tas(4, "C", "O", "P", QStringLiteral("P"), 2, 1);
        tas(5, "P", "O", "P", QStringLiteral("T"));
        tas(6, "C", "O", "P", QStringLiteral("T"), 4, -1);
        leaf(7, "O", "P", QStringLiteral("L"), 6);
        leaf(9, "O", "P", QStringLiteral("M"), 4, 1);
    }
    qint64 cur(XbrlExport& r, int id) { return units(r.TabeVoci[0].voci[id].ImpAttu); }
    qint64 pre(XbrlExport& r, int id) { return units(r.TabeVoci[0].voci[id].ImpPrec); }
};

INSTANTIATE_TEST_SUITE_P(Archivi, XbrlRollUp, ::testing::Values(Backend::SQLite), backendName);

TEST_P(XbrlRollUp, SignsAlongTheClimb) {
    XbrlExport r = run();
    r.XbrlTass();
    // The leaf of T itself: its own total T has -1.
    r.SommVoce(0, 5, Currency::fromUnits(100), Currency(), QStringLiteral("+"));
    r.SommVoce(0, 9, Currency(), Currency::fromUnits(50), QStringLiteral("+"));
    r.XbrlTota();
    EXPECT_EQ(cur(r, 7), 0);
    EXPECT_EQ(cur(r, 5), 100); // T receives the leaf with +, copied back
    EXPECT_EQ(cur(r, 3), -100); // P: T enters with -1
    EXPECT_EQ(cur(r, 1), -100); // R: P enters with 1
    // A leaf with only a previous amount is rolled up as well.
    EXPECT_EQ(pre(r, 3), 50);
    EXPECT_EQ(pre(r, 1), 50);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'|').toStdString();
}

TEST_P(XbrlRollUp, ATotalWhoseLeavesCancelOutIsWrittenAsZero) {
    XbrlExport r = run();
    r.XbrlTass();
    // P's twin leaf has an amount of its own; its children cancel out: 100 under T (-1)
    // and 100 under M (1) give P = -100 + 100 = 0, P's own 30 included = 30.
    r.SommVoce(0, 7, Currency::fromUnits(100), Currency(), QStringLiteral("+"));
    r.SommVoce(0, 9, Currency::fromUnits(100), Currency(), QStringLiteral("+"));
    r.XbrlTota();
    EXPECT_EQ(cur(r, 3), 0);
    EXPECT_EQ(cur(r, 1), 0);
    r.XbrlTass();
    r.SommVoce(0, 3, Currency::fromUnits(30), Currency(), QStringLiteral("+"));
    r.XbrlTota();
    EXPECT_EQ(cur(r, 3), 30);
    EXPECT_EQ(cur(r, 1), 30);
}

TEST_P(XbrlRollUp, ACycleOfParentsEndsTheClimb) {
    // R's parent is T: T -> P -> R -> T.
    g_cnComu->execute(QStringLiteral("UPDATE tasson SET id_padre = 6 WHERE id = 2"));
    XbrlExport r = run();
    r.XbrlTass();
    r.SommVoce(0, 7, Currency::fromUnits(100), Currency(), QStringLiteral("+"));
    r.SommVoce(0, 9, Currency::fromUnits(10), Currency(), QStringLiteral("+"));
    r.XbrlTota();
    // L reaches T, P and R, then meets T again; M reaches P, R and T, then meets P again.
    EXPECT_EQ(cur(r, 5), 90);
    EXPECT_EQ(cur(r, 3), -90);
    EXPECT_EQ(cur(r, 1), -90);
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("Attenzione! i totali della Tassonomia formano un ciclo: \r\nT")});
}

TEST_P(XbrlRollUp, MissingTwinsWarnAndCancelStopsEverything) {
    tas(20, "P", "O", "P", QStringLiteral("Orfana"));
    tas(21, "C", "O", "P", QStringLiteral("SoloTotale"), 0, 1);
    XbrlExport r = run();
    r.XbrlTass();
    r.SommVoce(0, 20, Currency::fromUnits(5), Currency(), QStringLiteral("+"));
    r.XbrlTota();
    EXPECT_EQ(cur(r, 20), 5);
    EXPECT_EQ(warnings(), (QStringList{QStringLiteral("Attenzione! non ho trovato il totale della voce \r\nOrfana"),
                                       QStringLiteral("Attenzione! non ho trovato la voce per il totale \r\nSoloTotale")}));

    prompts.clear();
    r.XbrlTass();
    r.SommVoce(0, 7, Currency::fromUnits(100), Currency(), QStringLiteral("+"));
    r.fAnnu = true;
    r.XbrlTota();
    EXPECT_EQ(cur(r, 5), 0);
    EXPECT_EQ(units(r.TabeTota[0].voci[6].ImpAttu), 0);
    EXPECT_TRUE(prompts.requests().isEmpty());
}

} // namespace
} // namespace fer::test
