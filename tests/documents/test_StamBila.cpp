// The balance body's pass over the CEE items: the level events, the totals and their
// exceptions, the result rows, on small years and on the sample company.
#include "DocumentsFixture.h"

#include "common/RunTime.h"

namespace fer::test {
namespace {

Currency cur(const char* text) {
    Currency c;
    Currency::parse(QString::fromLatin1(text), c);
    return c;
}
Quad quad(const char* a, const char* b = "0", const char* c = "0", const char* d = "0") {
    return {cur(a), cur(b), cur(c), cur(d)};
}
QString q4(const char* a, const char* b = "0", const char* c = "0", const char* d = "0") { return quadText(quad(a, b, c, d)); }

using StamBilaTest = DocumentsTest;
INSTANTIATE_TEST_SUITE_P(Archivi, StamBilaTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

class StamBilaRows : public DocumentsTest {
protected:
    bool emptyYear() {
        if (!useArchives(GetParam())) return false;
        g_Annc = QStringLiteral("2004");
        g_nPdc = QStringLiteral("1");
        return true;
    }
    // One bilcee row: "sezione titolo sotto_titolo progressivo sub_progressivo" ("-" a null) and amounts.
    void item(const char* key, const char* i1, const char* i2 = "0", const char* i3 = "0", const char* i4 = "0") {
        const QStringList k = QString::fromLatin1(key).split(u' ');
        auto lv = [&](int i) -> QVariant { return k[i] == QLatin1String("-") ? QVariant() : QVariant(k[i]); };
        g_cnDitt->execute(QStringLiteral("INSERT INTO bilcee (anno, sezione, titolo, sotto_titolo, progressivo, "
                                         "sub_progressivo, prog_label, descrizione, importo1, importo2, importo3, importo4) "
                                         "VALUES (2004, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {lv(0), lv(1), lv(2), lv(3), lv(4), QStringLiteral("%1").arg(k[3].toInt(), 2, 10, QLatin1Char('0')), QStringLiteral("Voce %1").arg(QString::fromLatin1(key)),
                           QString::fromLatin1(i1), QString::fromLatin1(i2), QString::fromLatin1(i3), QString::fromLatin1(i4)});
    }
    // The pass on the local statement of the balance (the same on both engines).
    BilaEnd run(RecordingWriter& w, BilaTotals& t, const BilaHooks& h = {}) {
        return StamBila(*g_cnDitt, StamBilaQuery(false, BilaSource::Bilcee, 9999, QStringLiteral("O"), 2004, g_nPdc),
                        BilaSource::Bilcee, t, w, h);
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, StamBilaRows, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(StamBilaRows, AnEmptyYearCallsNothing) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    RecordingWriter w;
    BilaTotals t;
    bool started = false;
    EXPECT_EQ(run(w, t, {[&](int) { started = true; }, {}, {}, {}}), BilaEnd::Empty);
    EXPECT_FALSE(started);
    EXPECT_TRUE(w.events.isEmpty());
}

TEST_P(StamBilaRows, LevelsTotalsAndTheirExceptions) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    item("1 A 0 1 0", "70");            // A A 01: in the titolo as in the section
    item("1 A 0 2 0", "5");
    item("1 B 1 1 0", "100", "0", "90");
    item("1 B 1 1 1", "30", "0", "20"); // sub-items of B I 01: lines, not in the item
    item("1 B 1 2 0", "10");
    item("1 B 3 2 0", "40", "60");
    item("1 B 3 2 1", "4", "6");        // sub-item of B III 02: in the item
    item("1 C 2 1 - ", "999");          // a null level: skipped, no group closed
    item("2 A 1 0 0", "300");
    item("3 A 0 1 0", "1000", "0", "900");
    item("3 B 0 6 0", "-600", "0", "-500"); // costs change sign
    item("3 C 0 15 0", "50");
    item("3 E 0 20 0", "20");
    item("3 E 0 22 0", "-100", "0", "-80");  // taxes change sign, stay out of the titolo
    item("3 E 0 23 0", "370");               // the result item: in its own total only
    RecordingWriter w;
    BilaTotals t;
    int rows = 0, count = 0;
    bool ended = false;
    ASSERT_EQ(run(w, t, {[&](int n) { count = n; }, [&](int) { ++rows; return false; }, [&] { ended = true; }, {}}),
              BilaEnd::Done);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(rows, 15);
    EXPECT_TRUE(ended);
    const QStringList expected{
        // the first row closes the initial key, for which no template has a bookmark
        "Prog 0 0 00 00  | " + q4("0") + " | sub ", "Sott 0 0 00 | " + q4("0"), "Tito 0 0 | " + q4("0"),
        "Sezi 0 | " + q4("0"),
        "Prog A A 00 01 01 | " + q4("70") + " | sub ", "Prog A A 00 02 02 | " + q4("5") + " | sub ",
        "Sott A A 00 | " + q4("0"), "Tito A A | " + q4("75"),
        "Prog A B 01 01 01 | " + q4("100", "0", "90") + " | sub 01", "Prog A B 01 02 02 | " + q4("10") + " | sub ",
        "Sott A B 01 | " + q4("140", "0", "110"),
        "Prog A B 03 02 02 | " + q4("44", "66") + " | sub 01", "Sott A B 03 | " + q4("44", "66"),
        "Tito A B | " + q4("184", "66", "110"), "Sezi A | " + q4("259", "66", "110"),
        "Prog P A 01 00 00 | " + q4("44", "66") + " | sub ", "Sott P A 01 | " + q4("300"), "Tito P A | " + q4("300"),
        "Sezi P | " + q4("300"),
        "Prog E A 00 01 01 | " + q4("1000", "0", "900") + " | sub ", "Sott E A 00 | " + q4("0"),
        "Tito E A | " + q4("1000", "0", "900"),
        "Prog E B 00 06 06 | " + q4("600", "0", "500") + " | sub ", "Sott E B 00 | " + q4("0"),
        "Tito E B | " + q4("600", "0", "500"), "Diff | " + q4("400", "0", "400"),
        "Prog E C 00 15 15 | " + q4("50") + " | sub ", "Sott E C 00 | " + q4("0"), "Tito E C | " + q4("50"),
        "Prog E E 00 20 20 | " + q4("20") + " | sub ", "Prog E E 00 22 22 | " + q4("100", "0", "80") + " | sub ",
        "Prog E E 00 23 23 | " + q4("370") + " | sub ", "Sott E E 00 | " + q4("0"), "Tito E E | " + q4("20"),
        "Sezi E | " + q4("1670", "0", "1400"), "Esub | " + q4("470", "0", "400"), "Util | " + q4("370", "0", "320")};
    ASSERT_EQ(w.events.size(), expected.size()) << w.events.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(w.events[i], expected[i]);
    EXPECT_EQ(t.TotImps, quad("100", "0", "80"));
}

TEST_P(StamBilaRows, ADescriptionlessRowKeepsThePreviousOneAndSubItemsAreBuffered) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    item("3 A 0 5 0", "10");
    item("3 A 0 5 1", "1");
    item("3 A 0 5 2", "2");
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET descrizione = NULL WHERE sub_progressivo = 2"));
    RecordingWriter w;
    BilaTotals t;
    run(w, t);
    // The buffer as the item's writer saw it: its two records, the second with the first's text.
    struct Buf : RecordingWriter {
        QVector<RigaSubP> seen;
        void StamProg(BilaTotals& t, const QString& s, const QString& ti, const QString& so, const QString& p,
                      const QString& l, const QString& d) override {
            if (p == QLatin1String("05")) seen = t.VociSubP.mid(1, t.nSubP);
            RecordingWriter::StamProg(t, s, ti, so, p, l, d);
        }
    } b;
    BilaTotals t2;
    run(b, t2);
    ASSERT_EQ(b.seen.size(), 2);
    EXPECT_EQ(b.seen[0].sub_progressivo, QStringLiteral("01"));
    EXPECT_EQ(b.seen[1].descrizione, QStringLiteral("Voce 3 A 0 5 1"));
    EXPECT_EQ(b.seen[1].importo, quad("2"));
    EXPECT_EQ(b.first(QStringLiteral("Prog E A 00 05")), QStringLiteral("Prog E A 00 05 05 | ") + q4("13") + " | sub 01 02");
}

TEST_P(StamBilaRows, ACancelLeavesTheOpenGroupsAndTheResultUnwritten) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    item("1 B 1 1 0", "1");
    item("1 B 1 2 0", "2");
    item("3 A 0 1 0", "3");
    RecordingWriter w;
    BilaTotals t;
    bool ended = false;
    EXPECT_EQ(run(w, t, {{}, [](int pos) { return pos == 3; }, [&] { ended = true; }, {}}), BilaEnd::Cancelled);
    EXPECT_TRUE(ended);
    EXPECT_EQ(w.events.last(), QStringLiteral("Prog A B 01 01 01 | ") + q4("1") + " | sub ");
    RecordingWriter w2;
    BilaTotals t2;
    EXPECT_EQ(run(w2, t2, {{}, {}, {}, [] { return true; }}), BilaEnd::Cancelled) << "asked again after the last row";
    EXPECT_TRUE(w2.starting(QStringLiteral("Util")).isEmpty());
    EXPECT_TRUE(w2.starting(QStringLiteral("Sezi E")).isEmpty());
}

TEST_P(StamBilaRows, ASecondRunStartsItsResultAfresh) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    item("3 A 0 1 0", "1000");
    BilaTotals t; // kept by the window from one run to the next
    RecordingWriter first;
    run(first, t);
    EXPECT_EQ(first.events.last(), QStringLiteral("Util | ") + q4("1000"));
    g_cnDitt->execute(QStringLiteral("DELETE FROM bilcee"));
    item("3 C 0 15 0", "50"); // no titolo A in this year
    RecordingWriter second;
    run(second, t);
    EXPECT_EQ(second.events.last(), QStringLiteral("Util | ") + q4("50"));
}

TEST_P(StamBilaRows, TheArchiveSourceSumsBeyondFiveYearsAndTurnsItsSigns) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    auto share = [&](const char* sez, const char* tit, int prog, const char* a1, const char* a2, const char* a3,
                     const char* p1, const char* p2) {
        g_cnDitt->execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, sezione, titolo, sotto_titolo, "
                                         "progressivo, sub_progressivo, descrizione, imp1_att, imp2_att, imp3_att, "
                                         "imp1_pre, imp2_pre) VALUES (2004, '1', 'C', ?, ?, 0, ?, 0, 'x', ?, ?, ?, ?, ?)"),
                          {QString::fromLatin1(sez), QString::fromLatin1(tit), prog, QString::fromLatin1(a1),
                           QString::fromLatin1(a2), QString::fromLatin1(a3), QString::fromLatin1(p1), QString::fromLatin1(p2)});
    };
    share("2", "D", 4, "-10", "-20", "-30", "-1", "-2"); // two accounts on one item
    share("2", "D", 4, "-5", "0", "0", "0", "0");
    share("3", "A", 1, "-100", "0", "0", "-90", "0");
    share("3", "B", 6, "60", "0", "0", "50", "0");
    share("3", "E", 21, "-7", "0", "0", "0", "0");
    share("3", "E", 22, "8", "0", "0", "0", "0");
    RecordingWriter w;
    BilaTotals t;
    ASSERT_EQ(StamBila(*g_cnDitt, StamBilaQuery(false, BilaSource::Tempcee2, 9999, QStringLiteral("O"), 2004, g_nPdc),
                       BilaSource::Tempcee2, t, w),
              BilaEnd::Done);
    EXPECT_EQ(w.first(QStringLiteral("Prog P D 00 04")), QStringLiteral("Prog P D 00 04  | ") + q4("15", "50", "1", "2") + " | sub ");
    EXPECT_EQ(w.first(QStringLiteral("Tito E A")), QStringLiteral("Tito E A | ") + q4("100", "0", "90"));
    EXPECT_EQ(w.first(QStringLiteral("Tito E B")), QStringLiteral("Tito E B | ") + q4("60", "0", "50"));
    EXPECT_EQ(w.first(QStringLiteral("Util")), QStringLiteral("Util | ") + q4("39", "0", "40"));
}

// The sample company: the level events of an ordinary, a post-2003, an abridged year from the
// reclassification archive and a lire year, in whole units, with the balance sheet in balance
// and the result of the income statement equal to the year's result in the equity.
TEST_P(StamBilaTest, TheSampleYears) {
    FER_USE_SAMPLE(GetParam());
    struct Case {
        const char *code, *year, *fRic, *attivo, *attivoServer, *util;
    } cases[] = {
        {"001", "2004", "X", "2913053.0000", nullptr, "121450.0000"},
        {"001", "2003", "X", "2728995.0000", nullptr, "88700.0000"},
        {"002", "2004", "W", "306034.0000", nullptr, "13420.0000"},
        // The lire year, abridged as its notes record says (the depreciation fund B II 1 a
        // in the chart read in both archive modes).
        {"002", "2001", "X", "540524021.0000", nullptr, "18123487.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        try {
            ASSERT_TRUE(openYear(QString::fromLatin1(c.code), QString::fromLatin1(c.year)));
        } catch (const std::exception& x) {
            FAIL() << x.what() << prompts.texts().join(QLatin1Char('\n')).toStdString();
        } catch (...) {
            FAIL() << prompts.texts().join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(g_fRic, QString::fromLatin1(c.fRic));
        RecordingWriter w;
        BilaTotals t;
        ASSERT_EQ(StamBila(t, w), BilaEnd::Done);
        EXPECT_EQ(w.events.mid(0, 4), (QStringList{"Prog 0 0 00 00  | " + q4("0") + " | sub ", "Sott 0 0 00 | " + q4("0"),
                                                   "Tito 0 0 | " + q4("0"), "Sezi 0 | " + q4("0")}));
        const QStringList sezi = w.starting(QStringLiteral("Sezi "));
        ASSERT_EQ(sezi.size(), 4);
        const QStringList a = sezi[1].section(QLatin1String(" | "), 1).split(u' ');
        const QStringList p = sezi[2].section(QLatin1String(" | "), 1).split(u' ');
        const bool server = g_Modo == QLatin1String("1");
        EXPECT_EQ(a[0], QString::fromLatin1(server && c.attivoServer ? c.attivoServer : c.attivo));
        if (!(server && c.attivoServer)) {
            EXPECT_EQ(cur(a[0].toLatin1()) + cur(a[1].toLatin1()),
                      cur(p[0].toLatin1()) + cur(p[1].toLatin1()))
                << "Attivo = Passivo";
        }
        EXPECT_EQ(cur(a[2].toLatin1()) + cur(a[3].toLatin1()), cur(p[2].toLatin1()) + cur(p[3].toLatin1()));
        EXPECT_EQ(w.first(QStringLiteral("Util")).section(QLatin1String(" | "), 1).section(u' ', 0, 0),
                  QString::fromLatin1(c.util));
        // The result of the year stands in the equity as Passivo A IX.
        const QString risPat = w.first(QStringLiteral("Sott P A 09")).section(QLatin1String(" | "), 1).section(u' ', 0, 0);
        EXPECT_EQ(risPat, QString::fromLatin1(c.util));
        // Esub less the taxes item is the result.
        const Currency esub = cur(w.first(QStringLiteral("Esub")).section(QLatin1String(" | "), 1).section(u' ', 0, 0).toLatin1());
        EXPECT_EQ(esub - t.TotImps[0], cur(c.util));
        EXPECT_EQ(w.events.last(), QStringLiteral("Util | ") + quadText(t.RisuEcon));
    }
}

} // namespace
} // namespace fer::test
