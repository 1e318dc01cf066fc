// The balance of a year in whole units: every amount rounded, the rounding differences on
// the equity reserve and on the income statement's line of the year's scheme, a line the
// year lacks added with the chart's caption, differences of the figures in cents left
// where they are; from the balance and from the reclassification archive, on both engines.
#include "chart/WholeUnits.h"
#include "generator/Sample.h"
#include "support/TestDb.h"

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace fer::test {
namespace {

class WholeUnitsTest : public ::testing::TestWithParam<Backend> {
protected:
    bool open() {
        m_archives = std::make_unique<Archives>(GetParam());
        if (!m_archives->ready()) return false;
        sample::writeChart(m_archives->comune());
        return true;
    }
    db::Connection& ditta() { return m_archives->ditta(); }
    // One row of the year: "sezione titolo sotto_titolo progressivo sub_progressivo" and the
    // four amounts (this year within, beyond, last year within, beyond).
    void bilcee(int anno, const char* key, const char* a1, const char* a3 = "0", const char* a2 = "0") {
        const QStringList k = QString::fromLatin1(key).split(u' ');
        ditta().execute(QStringLiteral("INSERT INTO bilcee (anno, sezione, titolo, sotto_titolo, progressivo, "
                                       "sub_progressivo, prog_label, descrizione, importo1, importo2, importo3, "
                                       "importo4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                        {anno, k[0], k[1], k[2], k[3], k[4], k[3], QStringLiteral("voce ") + QString::fromLatin1(key),
                         QString::fromLatin1(a1), QString::fromLatin1(a2), QString::fromLatin1(a3)});
    }
    // One account share of the reclassification archive, in the account's own sign.
    void share(int anno, const char* key, const char* current, const char* previous = "0") {
        const QStringList k = QString::fromLatin1(key).split(u' ');
        ditta().execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, sezione, titolo, sotto_titolo, "
                                       "progressivo, sub_progressivo, descrizione, imp1_att, imp2_att, imp3_att, "
                                       "imp1_pre, imp2_pre) VALUES (?, '1', '010100001', ?, ?, ?, ?, ?, 'conto', ?, "
                                       "0, 0, ?, 0)"),
                        {anno, k[0], k[1], k[2], k[3], k[4], QString::fromLatin1(current),
                         QString::fromLatin1(previous)});
    }
    // The rows as "key|this year|last year" with "+ caption" for a line added by the rule.
    static QStringList lines(const QVector<BalanceRow>& rows) {
        QStringList out;
        for (const BalanceRow& r : rows) {
            QString s = QStringLiteral("%1 %2 %3 %4 %5|")
                            .arg(r.key.sezione)
                            .arg(r.key.titolo)
                            .arg(r.key.sotto_titolo)
                            .arg(r.key.progressivo)
                            .arg(r.key.sub_progressivo);
            s += r.importo[0].toSqlString() + u'|' + r.importo[2].toSqlString();
            if (r.added) s += QStringLiteral(" + ") + r.descrizione;
            out << s;
        }
        return out;
    }
    std::unique_ptr<Archives> m_archives;
};
INSTANTIATE_TEST_SUITE_P(Archivi, WholeUnitsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

#define OPEN_OR_SKIP()                                                                          \
    if (!open()) {                                                                              \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_archives->skipReason().toStdString();  \
        GTEST_SKIP() << m_archives->skipReason().toStdString();                                 \
    }

// A balance in cents that squares: cash 100.40 twice (last year 50.60), capital 150 (30),
// result 50.80 (20.60), revenues 100.40 (40.30), costs 49.60 (19.70). In whole units the
// assets are 200 against 201, the income statement gives 50 against the result's 51 (last
// year 20 against 21).
void squaringYear(const std::function<void(const char*, const char*, const char*)>& row) {
    row("1 C 4 1 0", "100.40", "50.60");
    row("1 C 4 3 0", "100.40", "0");
    row("2 A 1 0 0", "150", "30");
    row("2 A 9 90 0", "50.80", "20.60");
    row("3 A 0 1 0", "100.40", "40.30");
    row("3 B 0 6 0", "-49.60", "-19.70");
}

TEST_P(WholeUnitsTest, TheRoundingLinesOfEachScheme) {
    OPEN_OR_SKIP();
    struct Case {
        int anno;
        const char* fAbb;
        QStringList expected;
    } cases[] = {
        // Up to 2015: the ordinary chart's rounding reserve and the extraordinary income.
        {2004, "O",
         {"1 C 4 1 0|100.0000|51.0000", "1 C 4 3 0|100.0000|0.0000", "2 A 1 0 0|150.0000|30.0000",
          "2 A 7 4 0|-1.0000|0.0000 + riserva per differenza da arrotondamento all'unità di euro",
          "2 A 9 90 0|51.0000|21.0000", "3 A 0 1 0|100.0000|40.0000", "3 B 0 6 0|-50.0000|-20.0000",
          "3 E 0 20 0|1.0000|1.0000 + proventi, con separata indicazione delle plusvalenze da alienazioni i cui "
          "ricavi non sono iscrivibili al n. 5)"}},
        // From 2016 the scheme has no extraordinary section: the other revenues.
        {2016, "O",
         {"1 C 4 1 0|100.0000|51.0000", "1 C 4 3 0|100.0000|0.0000", "2 A 1 0 0|150.0000|30.0000",
          "2 A 7 4 0|-1.0000|0.0000 + riserva per differenza da arrotondamento all'unità di euro",
          "2 A 9 90 0|51.0000|21.0000", "3 A 0 1 0|100.0000|40.0000", "3 A 0 5 2|1.0000|1.0000 + altri",
          "3 B 0 6 0|-50.0000|-20.0000"}},
        // The abridged chart holds the reserve in the other reserves.
        {2004, "A",
         {"1 C 4 1 0|100.0000|51.0000", "1 C 4 3 0|100.0000|0.0000", "2 A 1 0 0|150.0000|30.0000",
          "2 A 7 0 0|-1.0000|0.0000 + Altre riserve", "2 A 9 90 0|51.0000|21.0000", "3 A 0 1 0|100.0000|40.0000",
          "3 B 0 6 0|-50.0000|-20.0000", "3 E 0 20 0|1.0000|1.0000 + proventi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.anno) + c.fAbb);
        ditta().execute(QStringLiteral("DELETE FROM bilcee"));
        squaringYear([&](const char* k, const char* a1, const char* a3) { bilcee(c.anno, k, a1, a3); });
        const QVector<BalanceRow> rows =
            WholeUnitBalance(ditta(), BilaSource::Bilcee, c.anno, 9999, QString::fromLatin1(c.fAbb), QString());
        EXPECT_EQ(lines(rows), c.expected);
    }
}

TEST_P(WholeUnitsTest, ALossGoesOnTheChargesLineThatTheYearHolds) {
    OPEN_OR_SKIP();
    // Revenues 70.50 and charges 20.20 give 51 against the result's 50: the unit is a charge.
    for (const int anno : {2004, 2016}) {
        SCOPED_TRACE(anno);
        bilcee(anno, "1 C 4 1 0", "300.30");
        bilcee(anno, "2 A 1 0 0", "250");
        bilcee(anno, "2 A 9 90 0", "50.30");
        bilcee(anno, "3 A 0 1 0", "70.50");
        bilcee(anno, anno == 2004 ? "3 E 0 21 0" : "3 B 0 14 0", "-20.20");
        const QStringList got =
            lines(WholeUnitBalance(ditta(), BilaSource::Bilcee, anno, 9999, QStringLiteral("O"), QString()));
        EXPECT_EQ(got, (QStringList{"1 C 4 1 0|300.0000|0.0000", "2 A 1 0 0|250.0000|0.0000",
                                    "2 A 9 90 0|50.0000|0.0000", "3 A 0 1 0|71.0000|0.0000",
                                    anno == 2004 ? "3 E 0 21 0|-21.0000|0.0000" : "3 B 0 14 0|-21.0000|0.0000"}));
    }
}

TEST_P(WholeUnitsTest, DifferencesOfTheFiguresInCentsStay) {
    OPEN_OR_SKIP();
    // Assets 1000.40 against a capital of 900, a result of 0 against revenues of 10.60: the
    // rounding moves nothing that the figures do not already miss.
    bilcee(2004, "1 C 4 1 0", "1000.40");
    bilcee(2004, "2 A 1 0 0", "900");
    bilcee(2004, "3 A 0 1 0", "10.60");
    EXPECT_EQ(lines(WholeUnitBalance(ditta(), BilaSource::Bilcee, 2004, 9999, QStringLiteral("O"), QString())),
              (QStringList{"1 C 4 1 0|1000.0000|0.0000", "2 A 1 0 0|900.0000|0.0000", "3 A 0 1 0|11.0000|0.0000"}));
}

TEST_P(WholeUnitsTest, TheArchiveKeepsTheAccountsSigns) {
    OPEN_OR_SKIP();
    // The squaring year as account shares (credits negative), the cash in two shares.
    squaringYear([&](const char* k, const char* a1, const char* a3) {
        const QString key = QString::fromLatin1(k);
        const bool credit = key.startsWith(u'2') || key.startsWith(u'3');
        auto sign = [&](const char* v) {
            const QString t = QString::fromLatin1(v);
            return (credit ? (t.startsWith(u'-') ? t.mid(1) : u'-' + t) : t).toLatin1();
        };
        share(2004, k, sign(a1).constData(), sign(a3).constData());
    });
    const QStringList got =
        lines(WholeUnitBalance(ditta(), BilaSource::Tempcee2, 2004, 9999, QStringLiteral("O"), QStringLiteral("1")));
    EXPECT_EQ(got, (QStringList{"1 C 4 1 0|100.0000|51.0000", "1 C 4 3 0|100.0000|0.0000", "2 A 1 0 0|-150.0000|-30.0000",
                                "2 A 7 4 0|1.0000|0.0000 + riserva per differenza da arrotondamento all'unità di euro",
                                "2 A 9 90 0|-51.0000|-21.0000", "3 A 0 1 0|-100.0000|-40.0000",
                                "3 B 0 6 0|50.0000|20.0000",
                                "3 E 0 20 0|-1.0000|-1.0000 + proventi, con separata indicazione delle plusvalenze "
                                "da alienazioni i cui ricavi non sono iscrivibili al n. 5)"}));
}

TEST(WholeUnit, HalvesGoAwayFromZero) {
    const struct {
        const char *in, *out;
    } cases[] = {{"12.50", "13.0000"}, {"-12.50", "-13.0000"}, {"0.49", "0.0000"}, {"-0.51", "-1.0000"},
                 {"2.5", "3.0000"}};
    for (const auto& c : cases) {
        Currency v;
        ASSERT_TRUE(Currency::parse(QString::fromLatin1(c.in), v));
        EXPECT_EQ(WholeUnit(v).toSqlString(), QString::fromLatin1(c.out)) << c.in;
    }
}

} // namespace
} // namespace fer::test
