// The CEE chart lookups (item codes, path descriptions, chart descriptions), the account
// balances and descriptions, and the reclassification and template warnings, on the
// sample chart in both engines.
#include "chart/spCOmBil.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "generator/Sample.h"
#include "support/TestDb.h"

#include <ostream>

// The tests build a sample chart per engine, hand its connections to the globals that the routines
// under test work through, and compare codes, descriptions, balances and messages with expected
// values. The fixture's open() must succeed before a routine that needs the archives is called,
// and TearDown() gives the connections back. The codes are also tested without an archive, since
// composing and parsing them is plain text work. PrintTo stands in the global namespace, where
// QString lives, so that googletest finds it by argument-dependent lookup and prints readable text
// when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace fer::test {
namespace {

// The suite has parameterised tests (TEST_P, once per engine) and plain ones (TEST_F, on SQLite
// alone). Googletest builds a new fixture for each test, so the recorded prompts start out empty
// every time.
class ChartTest : public ::testing::TestWithParam<Backend> {
protected:
    // The engine comes in as an argument because GetParam() may not be called from a TEST_F test.
    // On false, m_archives stays set, as the skip macro still reads its skipReason().
    bool open(Backend backend) {
        m_archives = std::make_unique<Archives>(backend);
        if (!m_archives->ready()) return false;
        // The chart is written through m_archives before the connection pointers are moved out of
        // it; from then on the tests reach the databases through the globals.
        sample::writeChart(m_archives->comune());
        g_cnComu = std::move(m_archives->comunePtr());
        g_cnDitt = std::move(m_archives->dittaPtr());
        // Plan 1 and year 2004 are the keys that the account rows inserted by the tests must carry
        // to be counted.
        g_nPdc = QStringLiteral("1");
        g_Annc = QStringLiteral("2004");
        return true;
    }
    // Googletest calls this before it destroys the fixture, so the connections are released while
    // m_archives still exists. It also runs after a skipped test, when resetting an empty pointer
    // does nothing.
    void TearDown() override {
        g_cnDitt.reset();
        g_cnComu.reset();
        g_fRic.clear();
    }
    ScriptedPrompts prompts;
    std::unique_ptr<Archives> m_archives;
};

// This is a macro because FAIL() and GTEST_SKIP() return from the function they stand in: inside a
// helper they would leave only the helper, and the test would go on without a database. With CI
// set, a missing engine is a failure; elsewhere the test is skipped.
#define OPEN_OR_SKIP(backend)                                                                   \
    if (!open(backend)) {                                                                       \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_archives->skipReason().toStdString();  \
        GTEST_SKIP() << m_archives->skipReason().toStdString();                                 \
    }

INSTANTIATE_TEST_SUITE_P(Archivi, ChartTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(ChartTest, EveryItemOfTheFourChartsRoundTrips) {
    OPEN_OR_SKIP(GetParam());
    db::Recordset rs = g_cnComu->openRecordset(QStringLiteral(
        "SELECT anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, descrizione FROM pdccee "
        "ORDER BY anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo"));
    // Counted so that an empty or shortened chart cannot pass: with no rows the loop would check
    // nothing.
    int items = 0;
    for (; !rs.eof(); rs.moveNext()) {
        const qint16 anno = qint16(rs.value(0).toInt());
        const QString abbr = rs.value(1).toString();
        const qint16 sez = qint16(rs.value(2).toInt()), sot = qint16(rs.value(4).toInt());
        const qint16 prog = qint16(rs.value(5).toInt()), sub = qint16(rs.value(6).toInt());
        const QString tit = rs.value(3).toString();
        const QString description = rs.value(7).toString();
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4 %5 %6 %7").arg(anno).arg(abbr).arg(sez).arg(tit).arg(sot).arg(prog).arg(sub)
                         .toStdString());
        QString code, desc;
        CodiCCEE(anno, abbr, sez, tit, sot, prog, sub, code, desc);
        ASSERT_EQ(code.size(), 16);
        // Starting values that no item has, so an output that DecoCCEE leaves unwritten shows up
        // as a mismatch.
        qint16 s = -1, so = -1, p = -1, sp = -1;
        QString t = QStringLiteral("?");
        DecoCCEE(code, s, t, so, p, sp);
        EXPECT_EQ(s, sez);
        EXPECT_EQ(t, tit);
        EXPECT_EQ(so, sot);
        EXPECT_EQ(p, prog);
        EXPECT_EQ(sp, sub);
        // One line per level present, the item's own description last.
        const QStringList lines = desc.split(QStringLiteral("\r\n"));
        // Each line ends with \r\n, so the split yields one empty piece after the last line; that
        // is why 1 is subtracted below.
        ASSERT_EQ(lines.last(), QString());
        // Section and title always give a line, and each further level above zero adds one:
        // section 1, title B, sotto 1, prog 77, sub 0 gives 2 + 1 + 1 + 0 = 4 lines.
        EXPECT_EQ(lines.size() - 1, 2 + (sot > 0) + (prog > 0) + (sub > 0)) << desc.toStdString();
        // In the path text, sections, titles and subtitles are in capitals, while items with a
        // prog or sub keep the case stored in the chart. DescCCEE, checked below, returns the
        // stored case at every level.
        const QString own = (prog > 0 || sub > 0) ? description : description.toUpper();
        // The text starts after a label padded to five characters and "- ", hence position 7, as
        // in "77   - ".
        EXPECT_EQ(lines[lines.size() - 2].mid(7), own);
        EXPECT_EQ(DescCCEE(anno, abbr, sez, tit, sot, prog, sub), description);
        ++items;
    }
    EXPECT_GE(items, 400);
}

// Counting from 0, a code has the section letter at 0 (1, 2, 3 become A, P, E), the title at 4,
// the Roman numeral at 6 to 10, the number at 11 to 13 and the sub letter at 14. So 1, B, 18, 3,
// 26 becomes "A - B XVIII03 z ". Section 0 or a blank title gives no code.
TEST(CodiceCEE, CodesAndTheirParsing) {
    struct Case {
        int sezione;
        const char* titolo;
        int sotto, prog, sub;
        const char* code;
    } cases[] = {
        {1, "B", 2, 1, 0, "A - B II   01   "},  {3, "C", 0, 16, 4, "E - C      16 d "},
        {2, "A", 0, 0, 0, "P - A           "},  {1, "C", 8, 0, 0, "A - C VIII       "},
        {2, "A", 9, 100, 0, "P - A IX   100  "}, {1, "B", 18, 3, 26, "A - B XVIII03 z "},
        {0, "B", 1, 1, 1, ""},                   {1, "", 1, 1, 1, ""},
        {1, " ", 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const QString code = CodiceCEE(qint16(c.sezione), QString::fromLatin1(c.titolo), qint16(c.sotto), qint16(c.prog),
                                       qint16(c.sub));
        EXPECT_EQ(code, QString::fromLatin1(c.code).left(16)) << c.code;
        if (code.isEmpty()) continue;
        qint16 s, so, p, sp;
        QString t;
        DecoCCEE(code, s, t, so, p, sp);
        EXPECT_EQ(std::tuple(int(s), t, int(so), int(p), int(sp)),
                  std::tuple(c.sezione, QString::fromLatin1(c.titolo), c.sotto, c.prog, c.sub))
            << c.code;
    }
    // Texts that CodiceCEE would not compose: each field is read on its own, so in the last case
    // an unknown section and a non-numeric number give 0 while the title and the letter b (2) are
    // still taken.
    struct Parse {
        const char* code;
        int sezione;
        const char* titolo;
        int sotto, prog, sub;
    } parses[] = {
        {"", 0, "", 0, 0, 0},
        {"A - B II   01", 1, "B", 2, 1, 0},     // no letter field: 0 whatever the variable held
        {"A - B II   01 A ", 1, "B", 2, 1, 0},  // a capital letter gives 0
        {"A - B II   01   x", 1, "B", 2, 1, 0}, // position 15 blank
        {"e - b      xy b ", 0, "b", 0, 0, 2},
    };
    for (const Parse& c : parses) {
        // Preset to values that no case expects, to prove that every output is overwritten.
        qint16 s = 9, so = 9, p = 9, sp = 9;
        QString t = QStringLiteral("Z");
        DecoCCEE(QString::fromLatin1(c.code), s, t, so, p, sp);
        EXPECT_EQ(std::tuple(int(s), t, int(so), int(p), int(sp)),
                  std::tuple(c.sezione, QString::fromLatin1(c.titolo), c.sotto, c.prog, c.sub))
            << c.code;
    }
}

TEST_F(ChartTest, PathDescriptionsAndLevelLookups) {
    OPEN_OR_SKIP(Backend::SQLite);
    // Preset so that the check shows both outputs being cleared for section 0.
    QString code = QStringLiteral("x"), desc = QStringLiteral("x");
    CodiCCEE(9999, QStringLiteral("O"), 0, QStringLiteral("B"), 1, 1, 0, code, desc);
    EXPECT_TRUE(code.isEmpty() && desc.isEmpty());
    // A level missing from the chart keeps its line, empty after " - ".
    CodiCCEE(9999, QStringLiteral("O"), 1, QStringLiteral("B"), 1, 77, 0, code, desc);
    EXPECT_EQ(desc, QStringLiteral("A    - STATO PATRIMONIALE ATTIVO\r\n"
                                   "B    - IMMOBILIZZAZIONI, CON SEPARATA INDICAZIONE DI QUELLE CONCESSE IN LOCAZIONE "
                                   "FINANZIARIA\r\n"
                                   "I    - IMMOBILIZZAZIONI IMMATERIALI\r\n"
                                   "77   - \r\n"));
    EXPECT_EQ(DescTito(9999, QStringLiteral("O"), 2, QString()), QString());
    EXPECT_EQ(DescSott(9999, QStringLiteral("O"), 1, QStringLiteral("B"), 0), QString());
    EXPECT_EQ(DescProg(9999, QStringLiteral("O"), 1, QStringLiteral("B"), 1, 0), QString());
    EXPECT_EQ(DescSubP(9999, QStringLiteral("O"), 1, QStringLiteral("B"), 1, 1, 0), QString());
    // DescLabe also returns the number read from the label: " 1 " is accepted despite its spaces
    // and sets prog to 1, and a call without a label sets it back to 0.
    qint16 prog = 9;
    EXPECT_EQ(DescLabe(9999, QStringLiteral("O"), 1, QStringLiteral("A"), 0, prog, QStringLiteral(" 1 ")),
              QStringLiteral("di cui parte già richiamata"));
    EXPECT_EQ(prog, 1);
    EXPECT_EQ(DescLabe(9999, QStringLiteral("O"), 1, QStringLiteral("A"), 0, prog, QString()), QString());
    EXPECT_EQ(prog, 0);
}

TEST_P(ChartTest, AccountBalancesAndDescriptions) {
    OPEN_OR_SKIP(GetParam());
    db::Connection& c = *g_cnComu;
    db::Connection& d = *g_cnDitt;
    // The four accounts cover modifica 0, 1 with an own text in pdcdes, 1 without one, and null.
    c.execute(QStringLiteral("INSERT INTO pdc (numero, codice, descrizione, modifica) VALUES ('1', '010100001', "
                             "'Costi di impianto', '0'), ('1', '010100002', 'Software', '1'), ('1', '010100005', "
                             "'Fabbricati', '1'), ('1', '010100006', 'Macchine', NULL)"));
    d.execute(QStringLiteral("INSERT INTO pdcdes (numero, codice, descrizione) VALUES ('1', '010100001', 'Propria'), "
                             "('1', '010100002', 'Software proprio'), ('1', '010100006', 'Macchine proprie')"));
    c.execute(QStringLiteral("INSERT INTO ordcee (riga, numero, conto) VALUES (1, '1', '900100001')"));
    // A balance is the d columns minus the a columns, with nulls as zero: 100 - 40 = 60 for
    // 010100001 and 10 - 30 = -20 for 010100002. The rows of 999 belong to another plan or year
    // and must stay out.
    d.execute(QStringLiteral("INSERT INTO pdctot (numero, anno, codice, d01, a01, d05, a05, d02, a03) VALUES "
                             "('1', 2004, '010100001', 100, 40, NULL, NULL, 0, 0), "
                             "('1', 2004, '010100002', NULL, NULL, 10, 30, 0, 0), "
                             "('1', 2004, '010100003', 0, 0, 0, 0, 50, 50), "
                             "('1', 2004, '900100001', 7, 0, 0, 0, 0, 0), "
                             "('2', 2004, '010100001', 999, 0, 0, 0, 0, 0), ('1', 2003, '010100001', 999, 0, 0, 0, 0, 0)"));
    // The range 010100001 to 900100001 gives 60 - 20 + 0 = 40, not 47: the account listed in
    // ordcee is left out there, yet asked for alone it gives its 7. A reversed range finds
    // nothing.
    struct Case {
        const char *from, *to;
        int balance;
        bool nonZero;
    } cases[] = {{"010100001", "010100001", 60, true},  {"010100002", "010100002", -20, true},
                 {"010100003", "010100003", 0, false},  {"010100001", "010100003", 40, true},
                 {"010100001", "900100001", 40, true},  {"900100001", "900100001", 7, true},
                 {"010100003", "010100001", 0, false},  {"500000000", "600000000", 0, false}};
    for (const Case& k : cases) {
        // Both days must give the same balance: the amounts in d05 and a05 count on 31 January
        // too.
        for (QDate day : {QDate(2004, 1, 31), QDate(2004, 12, 31)}) {
            // Preset to 123, so a zero result proves that the balance was written.
            Currency b = Currency::fromUnits(123);
            EXPECT_EQ(SaldCont(QString::fromLatin1(k.from), QString::fromLatin1(k.to), DateValue(day), b), k.nonZero)
                << k.from << " " << k.to;
            EXPECT_EQ(b, Currency::fromUnits(k.balance)) << k.from << " " << k.to;
        }
    }
    // False marks an account listed in ordcee, true an ordinary one.
    EXPECT_FALSE(CntrOrdi(QStringLiteral("900100001")));
    EXPECT_TRUE(CntrOrdi(QStringLiteral("010100001")));

    // DescCont takes the own text from pdcdes only when modifica is 1 and such a text exists;
    // otherwise it keeps the one in pdc.
    EXPECT_EQ(DescCont(QStringLiteral("010100001")), QStringLiteral("Costi di impianto")); // modifica 0
    EXPECT_EQ(DescCont(QStringLiteral("010100002")), QStringLiteral("Software proprio"));
    EXPECT_EQ(DescCont(QStringLiteral("010100005")), QStringLiteral("Fabbricati"));        // no own text
    EXPECT_EQ(DescCont(QStringLiteral("010100006")), QStringLiteral("Macchine"));          // modifica null
    EXPECT_EQ(DescCont(QStringLiteral("010100009")), QString());
    QString text = QStringLiteral("x");
    // Unlike DescCont, LeggDesc prefers the own text even with modifica 0, and falls back to pdc
    // when there is none.
    LeggDesc(QStringLiteral("1"), QStringLiteral("010100001"), text);
    EXPECT_EQ(text, QStringLiteral("Propria"));
    LeggDesc(QStringLiteral("1"), QStringLiteral("010100005"), text);
    EXPECT_EQ(text, QStringLiteral("Fabbricati"));
    // The apostrophe must not break the query, and the text left by the previous call must be
    // cleared.
    LeggDesc(QStringLiteral("1"), QStringLiteral("o'brien"), text);
    EXPECT_EQ(text, QString());
}

TEST_F(ChartTest, Warnings) {
    OPEN_OR_SKIP(Backend::SQLite);
    g_fRic = QStringLiteral("W");
    CntrRicl(); // no marks
    // Only marks with both an account and a user are reported, so the first and third rows stay
    // out. The 2003 row is listed although the current year is 2004, and its user name is trimmed.
    g_cnDitt->execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, utente) VALUES (2004, 'V', NULL, 'anna'), "
                                     "(2003, 'V', '12/03/05', ' mario '), (2004, 'V', '15/03/05', NULL), "
                                     "(2004, 'V', '16/03/05', 'luca')"));
    g_fRic = QStringLiteral("X");
    CntrRicl(); // source X
    // Covers both calls above: source W without marks, and source X with marks present.
    EXPECT_EQ(prompts.requests().size(), 0);
    g_fRic = QStringLiteral("W");
    CntrRicl();
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("A T T E N Z I O N E ! ! !\r\nl'archivio riclassificazione\r\n"
                                                 "(tempcee2) è stato modificato:\r\n"
                                                 "\r\ndall'utente mario in data 12/03/05\r\n"
                                                 "\r\ndall'utente luca in data 16/03/05\r\n"
                                                 "\r\nI dati riclassificati potrebbero non\r\n"
                                                 "corrispondere con i dati di bilancio."));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Controllo riclassificazione."));
    EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Exclamation);

    ModeCorr(QString(), QStringLiteral("Stampa Bilancio"));
    // The prompts accumulate within a test, so this message has index 1.
    EXPECT_EQ(prompts.texts()[1], QStringLiteral("Modello documento corrotto: \r\nrif. \r\nAvvisa l'assistenza tecnica."));
    EXPECT_EQ(prompts.requests()[1].title, QStringLiteral("Ferlano: Stampa Bilancio."));
    EXPECT_EQ(prompts.requests()[1].icon, MsgIcon::Information);
}

} // namespace
} // namespace fer::test
