// The balance of a year as the editor holds it: the load with the account sums, totals
// and result, the write of an item, the checks, the detail arithmetic, the year parameters.
#include "BalanceFixture.h"

#include "common/Conversions.h"

namespace fer::test {
namespace {

using BilMLoad = BalanceTest;

TEST_P(BilMLoad, EmptyYear) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    const BilCEE b = LeggBCEE(*g_cnDitt, 2004);
    for (int s = 0; s < 3; ++s) {
        // nVoci gives the last index of a section, not a count: an empty section gives -1, and the
        // five asset items of the next test give 4.
        EXPECT_EQ(b.nVoci(s), -1);
        EXPECT_EQ(b.Tota[size_t(s)], Coppia{});
    }
    EXPECT_EQ(b.RisPat, Coppia{});
}

// Tota adds the items' own amounts, while saldo_att and saldo_pre are summed from the accounts
// with the same key. So the assets total is 100 + 50 + 10 = 160 for the current year and 80 + 20 =
// 100 for the previous one, although the D accounts also bring a balance of 8.
TEST_P(BilMLoad, ItemsSumsTotalsAndResult) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    item(1, "1 B 2 4 0", "100", "50", "80", "20");
    item(2, "0 B 0 0 0", "999"); // sezione 0: left out
    item(3, "4 B 0 0 0", "999"); // sezione 4: left out
    item(4, "1 _ 0 0 0", "999"); // blank titolo: left out
    // This row has only section, title and first amount filled in. Its 5 must show up neither in
    // the item list nor in the total of 160.
    g_cnDitt->execute(
        QStringLiteral("INSERT INTO bilcee (anno, sezione, titolo, importo1) VALUES (2004, 1, 'B', 5)"));
    item(5, "2 A 9 0 0", "70", "1", "60", "2"); // result row: importo1 and importo3 only
    item(6, "2 A 9 1 0", "5", "0", "4", "0");
    item(7, "2 A 8 0 0", "1000", "0", "1000", "0");
    item(8, "3 A 1 0 0", "300", "7", "200", "9"); // Conto Economico: importo2, importo4 unread
    item(9, "1 C 1 1 2", "10");
    // Inserted after C 1 1 2 but expected before it, which proves that the load orders items by
    // their key and not by codice.
    item(10, "1 C 1 1 1", "0");
    item(11, "1 D 0 0 0", "0");
    item(12, "1 D 0 0 0", "0"); // the same key twice
    // Only A1 and A2 reach the item: 100 + 50 = 150 for the current year and 90 + 10 = 100 for the
    // previous one. A user row (flag 1) counts like a computed one.
    account("1 B 2 4 0", "A1", "100", "90");
    account("1 B 2 4 0", "A2", "50", "10", 1);
    account("1 B 2 4 0", "A3", "1000", "1000", 2);  // removed: not counted
    account("1 B 2 4 0", "A4", "1000", "1000", -1); // null flag: not counted
    account("1 B 2 - 0", "N1", "7", "7");           // null level: no item, the rest goes on
    account("1 B 3 0 0", "X1", "7", "7");           // no item in bilcee
    account("1 C 1 1 2", "S2", "10", "3");
    account("1 C 1 1 1", "S1", "4", "4");
    account("1 C 1 1 3", "S3", "5", "5");
    account("1 D 0 0 0", "D1", "8", "6");
    account("3 A 1 0 0", "E1", "300", "200");
    const BilCEE b = LeggBCEE(*g_cnDitt, 2004);

    ASSERT_EQ(b.nVoci(SezAttivo), 4);
    const VoceBCEE& v = b.Voci[0][0];
    EXPECT_EQ(v.codice, 1);
    EXPECT_EQ(v.sigla, QStringLiteral("B II 4"));
    EXPECT_EQ(v.saldo_att, cur("150"));
    EXPECT_EQ(v.saldo_pre, cur("100"));
    struct Case {
        int pos;
        const char* sigla;
        const char *att, *pre;
    } cases[] = {
        {1, "C I 1 1", "4", "4"}, {2, "C I 1 2", "10", "3"}, {3, "D ", "8", "6"}, {4, "D ", "8", "6"}};
    // Balances are looked up by key, so both D items show the full 8 and 6 instead of sharing
    // them. The sigla of an item with no lower levels keeps the blank after its letter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigla);
        EXPECT_EQ(b.Voci[0][c.pos].sigla, QString::fromLatin1(c.sigla));
        EXPECT_EQ(b.Voci[0][c.pos].saldo_att, cur(c.att));
        EXPECT_EQ(b.Voci[0][c.pos].saldo_pre, cur(c.pre));
    }
    EXPECT_EQ(b.Tota[SezAttivo], (Coppia{cur("160"), cur("100")}));
    // Current year 70 + 1 + 5 + 1000 = 1076, previous year 60 + 2 + 4 + 1000 = 1066. RisPat takes
    // the within amounts of both A 9 rows, 70 + 5 = 75 and 60 + 4 = 64; the A 8 row enters the
    // total alone.
    EXPECT_EQ(b.Tota[SezPassivo], (Coppia{cur("1076"), cur("1066")}));
    EXPECT_EQ(b.RisPat, (Coppia{cur("75"), cur("64")}));
    ASSERT_EQ(b.nVoci(SezEconomico), 0);
    // In the income statement importo[1] is the previous year, read from column importo3, and the
    // last two places stay zero. In the other two sections importo[1] is the beyond amount of the
    // current year, so code that indexes this array has to know the section.
    EXPECT_EQ(b.Voci[2][0].importo, (std::array<Currency, 4>{cur("300"), cur("200"), {}, {}}));
    EXPECT_EQ(b.Tota[SezEconomico], (Coppia{cur("300"), cur("200")}));
    EXPECT_TRUE(ImpoConc(SezEconomico, b.Voci[2][0], 4));
}

TEST_P(BilMLoad, WriteRoundsHalfAwayAndKeepsTheRest) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    item(1, "1 B 2 4 0", "1", "2", "3", "4");
    item(2, "3 A 1 0 0", "1", "2", "3", "4");
    BilCEE b = LeggBCEE(*g_cnDitt, 2004);
    VoceBCEE a = b.Voci[0][0];
    // Each amount is rounded to a whole unit as it is written, halves away from zero: 1234.5
    // becomes 1235, -1234.5 becomes -1235, 0.4999 becomes 0 and -0.5 becomes -1.
    a.importo = {cur("1234.5"), cur("-1234.5"), cur("0.4999"), cur("-0.5")};
    EXPECT_TRUE(WritBCEE(*g_cnDitt, 2004, SezAttivo, a, QStringLiteral("ferlano")));
    VoceBCEE e = b.Voci[2][0];
    // For the income statement the write reverses the mapping of the load: importo[1] = 20 goes to
    // column importo3. Columns importo2 and importo4 keep their stored 2 and 4, and the two 99 are
    // ignored.
    e.importo = {cur("10"), cur("20"), cur("99"), cur("99")};
    EXPECT_TRUE(WritBCEE(*g_cnDitt, 2004, SezEconomico, e, QStringLiteral("ferlano")));
    db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral(
        "SELECT importo1, importo2, importo3, importo4, modifica, utente FROM bilcee ORDER BY codice"));
    const QStringList want[] = {{"1235", "-1235", "0", "-1", "S", "ferlano"},
                                {"10", "2", "20", "4", "S", "ferlano"}};
    for (const QStringList& w : want) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FldCurr(rs.field(i)), cur(w[i].toLatin1().constData())) << i;
        EXPECT_EQ(rs.value(4).toString(), w[4]);
        EXPECT_EQ(rs.value(5).toString(), w[5]);
        rs.moveNext();
    }
    // An update that finds no row is reported by the return value and not by an exception, so a
    // caller has to look at it.
    a.codice = 99; // no such row
    EXPECT_FALSE(WritBCEE(*g_cnDitt, 2004, SezAttivo, a, QStringLiteral("ferlano")));
}

// The suite name here must be the alias used in the TEST_P lines. BilMLoad and BilMSample are the
// same fixture class; only the alias keeps their tests apart. Every test of the suite runs once
// per backend.
INSTANTIATE_TEST_SUITE_P(Archivi, BilMLoad, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// ---- the sample company ------------------------------------------------------------------

using BilMSample = BalanceTest;

// Lists the items with at least one amount that disagrees with its accounts. The break keeps an
// item from being listed once per column, and the income statement stops at column 5 because it
// has only one amount per year.
QStringList redItems(const BilCEE& b, int sezi) {
    QStringList out;
    for (const VoceBCEE& v : b.Voci[size_t(sezi)])
        for (int col = 4; col <= (sezi == SezEconomico ? 5 : 7); ++col)
            if (!ImpoConc(sezi, v, col)) {
                out << v.sigla;
                break;
            }
    return out;
}

TEST_P(BilMSample, ChecksOfTheYears) {
    if (!sampleCompany()) GTEST_SKIP() << skipReason().toStdString();
    for (int anno : {2002, 2003, 2004, 2025}) {
        SCOPED_TRACE(anno);
        const BilCEE b = LeggBCEE(*g_cnDitt, anno);
        ASSERT_GE(b.nVoci(SezAttivo), 0);
        ASSERT_GE(b.nVoci(SezPassivo), 0);
        ASSERT_GE(b.nVoci(SezEconomico), 0);
        // Two independent checks, each with a tolerance of one unit: the balance must square, and
        // the income statement total must equal the result held in the liabilities.
        EXPECT_TRUE(EntroUnita(Quadra(b).att, Currency())) << Quadra(b).att.toSqlString().toStdString();
        EXPECT_TRUE(EntroUnita(b.Tota[SezEconomico].att, b.RisPat.att));
        // Without this check a year whose result and income total are both zero would pass the
        // comparison above and prove nothing.
        EXPECT_FALSE(b.RisPat.att.isZero());
        if (anno != 2004) {
            EXPECT_EQ(redItems(b, SezAttivo), QStringList());
            EXPECT_EQ(redItems(b, SezPassivo), QStringList());
            EXPECT_EQ(redItems(b, SezEconomico), QStringList());
        }
    }
    // 2004: an account moved by the user from B 7 to B 6 (user row with computed value 0)
    // and an account whose flag is null: their items disagree with the accounts.
    const BilCEE b = LeggBCEE(*g_cnDitt, 2004);
    const QStringList red = redItems(b, SezEconomico);
    // Asks that B 6 be among the disagreeing items and not that it be the only one, since the null
    // flag of the other account makes its item disagree as well.
    EXPECT_TRUE(red.contains(QStringLiteral("B 6"))) << red.join(u',').toStdString();
    EXPECT_EQ(redItems(b, SezAttivo), QStringList());
}

TEST_P(BilMSample, LireYear) {
    if (!sampleCompany(QStringLiteral("002"))) GTEST_SKIP() << skipReason().toStdString();
    db::Recordset rs =
        g_cnDitt->openRecordset(QStringLiteral("SELECT COUNT(*) FROM bilcee WHERE anno = 2001"));
    const BilCEE b = LeggBCEE(*g_cnDitt, 2001);
    // Each nVoci is one less than the number of items, hence the 3 for the three sections; an
    // empty one adds -1 + 1 = 0. Equality with the row count also means that no row of the year
    // was left out by the load.
    EXPECT_EQ(b.nVoci(0) + b.nVoci(1) + b.nVoci(2) + 3, rs.value(0).toInt());
    EXPECT_TRUE(EntroUnita(Quadra(b).att, Currency()));
    EXPECT_TRUE(EntroUnita(b.Tota[SezEconomico].att, b.RisPat.att));
    // The year's notes-state record is the sample's.
    const std::optional<ParEser> p = LeggvPar(*g_cnDitt, 2001, QStringLiteral("ferlano"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->lire());
    EXPECT_EQ(OutFormat(*p), QStringLiteral("##,###,###,##0"));
    EXPECT_EQ(InFormat(*p), QStringLiteral("#############0"));
    EXPECT_EQ(Format(cur("10.6"), OutFormat(*p)), QStringLiteral("11"));
}

TEST_P(BilMSample, DefinedYearParameters) {
    if (!sampleCompany()) GTEST_SKIP() << skipReason().toStdString();
    const std::optional<ParEser> p = LeggvPar(*g_cnDitt, 2003, QStringLiteral("ferlano"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->definito());
    // The user name is padded with blanks to ten characters, so the line ends with three blanks
    // after the seven letters of the name.
    EXPECT_EQ(DefnLine(*p), QStringLiteral("Nota definita il 18/05/2004 dall'utente ferlano   "));
    EXPECT_EQ(OutFormat(*p), QStringLiteral("###,###,##0.00"));
    const std::optional<ParEser> q = LeggvPar(*g_cnDitt, 2004, QStringLiteral("ferlano"));
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->definito());
    EXPECT_EQ(DefnLine(*q), QString());
    // 2002 has parameters and no notes record; 1999 neither.
    g_cnDitt->execute(QStringLiteral("DELETE FROM notades WHERE anno = 2002 AND quadro = 0"));
    EXPECT_FALSE(LeggvPar(*g_cnDitt, 2002, QStringLiteral("ferlano")));
    EXPECT_FALSE(LeggvPar(*g_cnDitt, 1999, QStringLiteral("ferlano")));
}

INSTANTIATE_TEST_SUITE_P(Archivi, BilMSample, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// ---- in memory -----------------------------------------------------------------------------

Currency c(const char* t) {
    return cur(t);
}

// In assets and liabilities the within and beyond amounts of a year are added before the
// comparison, so columns 4 and 5 agree or fail together, and so do 6 and 7. 60 + 39 = 99 against
// 100 is exactly one unit off and agrees; 47 + 1 = 48 against 50 does not. The income statement
// compares column 4 and column 5 each on its own, and columns 6 and 7 always agree.
TEST(BilMChecks, OneUnitTolerance) {
    VoceBCEE v;
    v.saldo_att = c("100");
    v.saldo_pre = c("50");
    struct Case {
        int sezi;
        std::array<const char*, 4> imp;
        std::array<bool, 4> ok; // columns 4-7
    } cases[] = {
        {SezAttivo, {"60", "39", "50", "0"}, {true, true, true, true}},        // 1 less: agrees
        {SezAttivo, {"60", "38.9999", "50", "0"}, {false, false, true, true}}, // 1.0001 less
        {SezPassivo, {"100", "0", "47", "1"}, {true, true, false, false}},
        {SezEconomico, {"101", "52", "0", "0"}, {true, false, true, true}},
    };
    for (const Case& k : cases) {
        VoceBCEE x = v;
        for (int i = 0; i < 4; ++i)
            x.importo[size_t(i)] = c(k.imp[size_t(i)]);
        for (int col = 4; col <= 7; ++col)
            EXPECT_EQ(ImpoConc(k.sezi, x, col), k.ok[size_t(col - 4)]) << col;
    }
    EXPECT_TRUE(EntroUnita(c("-1"), Currency()));
    EXPECT_FALSE(EntroUnita(c("1.5"), Currency()));
}

// 1234.5 tells this rule from rounding to the even number, which would give 1234, and -0.5 shows
// that negative halves move away from zero too.
TEST(BilMChecks, Rounding) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234.5", "1235"}, {"-1234.5", "-1235"}, {"1235.5", "1236"}, {"2.4999", "2"}, {"-0.5", "-1"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RounImpo(c(in)), c(out)) << in;
}

// A small balance whose totals already fit its items, because the functions under test move totals
// by differences. Each liability item adds 100 + 10 = 110 and 80 + 5 = 85, twice that is 220 and
// 170, and RisPat is the 100 and 80 of the A 9 item.
BilCEE twoItems() {
    BilCEE b;
    VoceBCEE a;
    a.titolo = QStringLiteral("A");
    a.sotto_titolo = 9;
    a.importo = {c("100"), c("10"), c("80"), c("5")};
    VoceBCEE o = a;
    o.sotto_titolo = 8;
    b.Voci[SezPassivo] = {a, o};
    b.Tota[SezPassivo] = {c("220"), c("170")};
    b.RisPat = {c("100"), c("80")};
    VoceBCEE e;
    e.titolo = QStringLiteral("A");
    e.importo = {c("7"), c("3"), {}, {}};
    b.Voci[SezEconomico] = {e};
    b.Tota[SezEconomico] = {c("7"), c("3")};
    return b;
}

// First case: 100.5 rounds to 101 and the previous year is left alone, so the total is 220 - 110 +
// 101 = 211 and the result 101. Second case: 70.5 and -2.5 round to 71 and -3, and the previous
// total becomes 170 - 85 + 68 = 153.
TEST(BilMChecks, DetailIntoTheItem) {
    struct Case {
        const char* name;
        int sezi, pos;
        ImpoDett t;
        bool prec;
        std::array<const char*, 4> imp;
        Coppia tota, ris;
    } cases[] = {
        {"A IX, previous year kept",
         SezPassivo,
         0,
         {c("100.5"), c("0"), c("1"), c("2")},
         false,
         {"101", "0", "80", "5"},
         {c("211"), c("170")},
         {c("101"), c("80")}},
        {"A IX, previous year too",
         SezPassivo,
         0,
         {c("90"), c("20"), c("70.5"), c("-2.5")},
         true,
         {"90", "20", "71", "-3"},
         {c("220"), c("153")},
         {c("90"), c("71")}},
        {"A VIII moves no result",
         SezPassivo,
         1,
         {c("0"), c("0"), c("0"), c("0")},
         true,
         {"0", "0", "0", "0"},
         {c("110"), c("85")},
         {c("100"), c("80")}},
        {"income statement: beyond amounts not read",
         SezEconomico,
         0,
         {c("8"), c("99"), c("4"), c("99")},
         true,
         {"8", "4", "0", "0"},
         {c("8"), c("4")},
         {c("100"), c("80")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BilCEE b = twoItems();
        const VoceBCEE n = VoceDaDett(k.sezi, b.Voci[size_t(k.sezi)][k.pos], k.t, k.prec);
        // The old item must still be in its place at this call, since its amounts are what
        // SostVoce takes out of the totals. Assigning the new item directly would leave Tota and
        // RisPat behind.
        SostVoce(b, k.sezi, k.pos, n);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b.Voci[size_t(k.sezi)][k.pos].importo[size_t(i)], c(k.imp[size_t(i)])) << i;
        EXPECT_EQ(b.Tota[size_t(k.sezi)], k.tota);
        EXPECT_EQ(b.RisPat, k.ris);
    }
}

TEST(BilMChecks, OverflowChangesNothing) {
    BilCEE b = twoItems();
    // Ten ticks below the largest value, so that taking out the old item and adding the new amount
    // overflows. Item 1 is the A 8 row, which leaves RisPat out of the matter. The new total has
    // to be computed before anything is stored, or the balance would stay half changed after the
    // exception.
    b.Tota[SezPassivo].att = Currency::fromTicks(std::numeric_limits<std::int64_t>::max() - 10);
    const BilCEE before = b;
    VoceBCEE n = b.Voci[SezPassivo][1];
    n.importo[0] = Currency::fromUnits(900000000000000);
    EXPECT_THROW(SostVoce(b, SezPassivo, 1, n), AppError);
    EXPECT_EQ(b.Tota[SezPassivo], before.Tota[SezPassivo]);
    EXPECT_EQ(b.Voci[SezPassivo][1].importo, before.Voci[SezPassivo][1].importo);
}

// Columns 4 to 7 stand for importo[0] to importo[3]. Typing 110,6 over 100 stores 111 and gives
// 220 - 100 + 111 = 231, with the result at 111. For the shown text "100,00" the totals would be
// the same even if it were written again, so only the returned Invariata proves that the cell was
// left alone.
TEST(BilMChecks, CellLeftByTheUser) {
    const QString fmt = QStringLiteral("###,###,##0.00");
    struct Case {
        const char* name;
        int sezi, col;
        const char* text;
        EsitoCella esito;
        Coppia tota, ris;
    } cases[] = {
        {"the shown text changes nothing",
         SezPassivo,
         4,
         "100,00",
         EsitoCella::Invariata,
         {c("220"), c("170")},
         {c("100"), c("80")}},
        {"a number, rounded",
         SezPassivo,
         4,
         "110,6",
         EsitoCella::Aggiornata,
         {c("231"), c("170")},
         {c("111"), c("80")}},
        {"beyond: no result",
         SezPassivo,
         5,
         "0",
         EsitoCella::Aggiornata,
         {c("210"), c("170")},
         {c("100"), c("80")}},
        {"previous within",
         SezPassivo,
         6,
         "90",
         EsitoCella::Aggiornata,
         {c("220"), c("180")},
         {c("100"), c("90")}},
        {"not a number",
         SezPassivo,
         4,
         "cento",
         EsitoCella::NonNumerica,
         {c("220"), c("170")},
         {c("100"), c("80")}},
        {"columns before the amounts",
         SezPassivo,
         3,
         "x",
         EsitoCella::Invariata,
         {c("220"), c("170")},
         {c("100"), c("80")}},
        {"hidden column of the income statement",
         SezEconomico,
         6,
         "5",
         EsitoCella::Invariata,
         {c("7"), c("3")},
         {c("100"), c("80")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BilCEE b = twoItems();
        EXPECT_EQ(AggiCella(b, k.sezi, 0, k.col, QString::fromLatin1(k.text), fmt), k.esito);
        EXPECT_EQ(b.Tota[size_t(k.sezi)], k.tota);
        EXPECT_EQ(b.RisPat, k.ris);
    }
}

// The fields sit at fixed positions after 59 letters: one character each for fRic, Forma and
// fDefn, eight for the date as month, day and year, then the user. A blank fRic becomes X, and
// fAbb follows from Forma: A for C and A, O for O and blank. A date that can't be read gives ten
// blanks without disturbing the user after it, and a text that is too short gives the defaults.
TEST(BilMChecks, NotesStateRecord) {
    const QString letters = QString(59, QLatin1Char('S'));
    struct Case {
        QString text;
        const char *fRic, *forma, *fAbb, *fDefn, *dDefn, *uDefn;
    } cases[] = {
        {letters + QStringLiteral("WCS05182004rossi"), "W", "C", "A", "S", "18/05/2004", "rossi     "},
        {letters + QStringLiteral(" ON        "), "X", "O", "O", "N", "          ", "          "},
        {letters + QStringLiteral("XAS05/18/04bianchi"), "X", "A", "A", "S", "          ", "bianchi   "},
        {QStringLiteral("SSS"), "X", " ", "O", " ", "          ", "          "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        ParEser p;
        ParsStat(k.text, p);
        EXPECT_EQ(p.fRic, QString::fromLatin1(k.fRic));
        EXPECT_EQ(p.Forma, QString::fromLatin1(k.forma));
        EXPECT_EQ(p.fAbb, QString::fromLatin1(k.fAbb));
        EXPECT_EQ(p.fDefn, QString::fromLatin1(k.fDefn));
        EXPECT_EQ(p.dDefn, QString::fromLatin1(k.dDefn));
        EXPECT_EQ(p.uDefn, QString::fromLatin1(k.uDefn));
    }
}

} // namespace
} // namespace fer::test
