// The account detail of an item: the rows it shows, the restore view, totals and marking,
// and the save as a plan of statements with its effect on tempcee.
#include "BalanceFixture.h"

namespace fer::test {
namespace {

// An id of 0 marks a row that was never stored. The four amounts are within and beyond for the
// current year, then for the previous one; in the income statement the second is the previous
// year.
RigaDett row(qint64 id, const char* conto, std::array<const char*, 4> imp, const char* saldoAtt = "0",
             const char* saldoPre = "0") {
    RigaDett r;
    r.id = id;
    r.conto = QString::fromLatin1(conto);
    for (int i = 0; i < 4; ++i)
        r.imp[size_t(i)] = cur(imp[size_t(i)]);
    r.saldo_att = cur(saldoAtt);
    r.saldo_pre = cur(saldoPre);
    return r;
}

// The "*" row counts in the totals, 100 + 500 = 600, while the row with an empty code is left out
// with all its 999. The sums add within and beyond, 600 + 20 = 620.
TEST(DettTotals, TotalsAndMarking) {
    const QVector<RigaDett> rows = {row(1, "A1", {"100", "20", "50", "0"}, "121", "49"),
                                    row(0, "*", {"500", "0", "0", "0"}),
                                    row(2, "", {"999", "999", "999", "999"}, "5", "5")};
    const SommeDett s = TotaDett(SezAttivo, rows);
    EXPECT_EQ(s.tot.eAtt, cur("600"));
    EXPECT_EQ(s.tot.oAtt, cur("20"));
    EXPECT_EQ(s.tot.ePre, cur("50"));
    EXPECT_EQ(s.tot.oPre, cur("0"));
    EXPECT_EQ(s.somme, (Coppia{cur("620"), cur("50")}));
    // A difference of exactly 1 is not marked; 1.01 is; a "*" row has computed value 0.
    struct Case {
        // Row A1 has 100 + 20 = 120 against 121 and 50 against 49, both one unit off and unmarked.
        // E1 has 10 against 11, unmarked, and 7 against 5, marked; its columns 6 and 7 are never
        // marked.
        RigaDett r;
        int sezi;
        std::array<bool, 4> red;
    } cases[] = {
        {rows[0], SezAttivo, {false, false, false, false}},
        {row(1, "A1", {"100", "20", "50", "0"}, "121.01", "48.99"), SezAttivo, {true, true, true, true}},
        {rows[1], SezAttivo, {true, true, false, false}},
        {row(1, "E1", {"10", "7", "0", "0"}, "11", "5"), SezEconomico, {false, true, false, false}},
    };
    for (const Case& k : cases)
        for (int col = 4; col <= 7; ++col)
            EXPECT_EQ(RigaMarcata(k.sezi, k.r, col), k.red[size_t(col - 4)]) << col;
    const SommeDett e = TotaDett(SezEconomico, {row(1, "E1", {"10", "7", "3", "3"})});
    EXPECT_EQ(e.tot.eAtt, cur("10"));
    EXPECT_EQ(e.tot.ePre, cur("7"));
    EXPECT_EQ(e.tot.oAtt, Currency());
    EXPECT_EQ(e.somme, (Coppia{cur("10"), cur("7")}));
}

// The plan has a fixed order: the restore, the removals, then updates and inserts in the order of
// the rows. Amounts go in unrounded, as 1.2345 shows. For the income statement the second grid
// amount moves to the third place of the statement, so 10 and 7 become 10, 0, 7, 0.
TEST(DettPlan, GridStatesToStatements) {
    VoceDett bs{2004, SezAttivo, {1, QStringLiteral("B"), 2, 1, 0}, QStringLiteral("1")};
    VoceDett ce{2004, SezEconomico, {3, QStringLiteral("B"), 0, 7, 0}, QStringLiteral("1")};
    auto upd = [](qint64 id, const char* a, const char* b, const char* c, const char* d) {
        return IstrDett{IstrDett::Aggiorna, id, {}, {}, {cur(a), cur(b), cur(c), cur(d)}};
    };
    auto rem = [](qint64 id) { return IstrDett{IstrDett::Rimuovi, id, {}, {}, {}}; };
    const IstrDett restore{IstrDett::Ripristina, 0, {}, {}, {}};
    struct Case {
        const char* name;
        VoceDett d;
        bool restore;
        QList<qint64> deleted;
        QVector<RigaDett> rows;
        QVector<IstrDett> plan;
    } cases[] = {
        {"no change: every stored row updated with its amounts",
         bs,
         false,
         {},
         {row(1, "A1", {"1.2345", "2", "3", "4"}), row(2, "A2", {"5", "6", "7", "8"}),
          row(0, "", {"0", "0", "0", "0"})},
         {upd(1, "1.2345", "2", "3", "4"), upd(2, "5", "6", "7", "8")}},
        {"deleted rows, a never stored one left out",
         bs,
         false,
         {7, 0, 9},
         {row(1, "A1", {"1", "0", "0", "0"})},
         {rem(7), rem(9), upd(1, "1", "0", "0", "0")}},
        {"a stored row whose code was emptied is removed",
         bs,
         false,
         {},
         {row(3, "", {"1", "1", "1", "1"})},
         {rem(3)}},
        {"new rows: an account inserted, '*' and empty not stored",
         bs,
         false,
         {},
         {row(0, "*", {"500", "0", "0", "0"}), row(0, " ", {"1", "0", "0", "0"}),
          row(0, "C9", {"1", "2", "3", "4"})},
         {IstrDett{
             IstrDett::Inserisci, 0, QStringLiteral("C9"), {}, {cur("1"), cur("2"), cur("3"), cur("4")}}}},
        {"restore first",
         bs,
         true,
         {},
         {row(1, "A1", {"10", "0", "20", "0"})},
         {restore, upd(1, "10", "0", "20", "0")}},
        {"income statement: beyond amounts are 0",
         ce,
         false,
         {},
         {row(1, "E1", {"10", "7", "99", "99"})},
         {upd(1, "10", "0", "7", "0")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QVector<IstrDett> plan = PianDett(k.d, k.restore, k.deleted, k.rows);
        // Stops the test when the sizes differ, because the loop below indexes both plans with the
        // same i.
        ASSERT_EQ(plan.size(), k.plan.size());
        for (int i = 0; i < plan.size(); ++i)
            EXPECT_TRUE(plan[i] == k.plan[i]) << i;
    }
}

using DettDb = BalanceTest;

// In f_cee, 0 is a computed row, 1 one added by the user and 2 a computed row the user removed.
struct Stored {
    QString conto;
    int f_cee;
    Currency entro_att, oltre_att;
};

// Reads the table directly, so it also returns the removed rows that LeggDett hides. The order by
// conto is what lets the tests refer to rows by index.
QList<Stored>
stored(const char* where = "sezione = 1 AND titolo = 'B' AND sotto_titolo = 2 AND progressivo = 1") {
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral("SELECT conto, f_cee, entro_att, oltre_att FROM tempcee WHERE ") +
        QString::fromLatin1(where) + QStringLiteral(" ORDER BY conto"));
    QList<Stored> out;
    for (; !rs.eof(); rs.moveNext())
        out.append({rs.value(0).toString(), rs.value(1).toInt(), rs.value(2).value<Currency>(),
                    rs.value(3).value<Currency>()});
    return out;
}

// Follows one item through load, save and restore; each step starts from the rows the step before
// left in tempcee. The second C0, on progressivo 2, is there to catch a statement that selects by
// account alone.
TEST_P(DettDb, LoadSaveRestore) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    const qint64 c0 = account("1 B 2 1 0", "C0", "100", "80", 0, "60", "40");
    const qint64 u1 = account("1 B 2 1 0", "U1", "0", "0", 1, "5", "0", "5");
    account("1 B 2 1 0", "R2", "30", "30", 2);
    account("1 B 2 2 0", "C0", "7", "7", 2); // the same account on another item
    const VoceDett d{2004, SezAttivo, {1, QStringLiteral("B"), 2, 1, 0}, QStringLiteral("1")};

    // R2 has flag 2 and is not loaded, so two of the three rows of the item come back.
    QVector<RigaDett> rows = LeggDett(*g_cnDitt, d);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].conto, QStringLiteral("C0"));
    EXPECT_EQ(rows[0].imp, (std::array<Currency, 4>{cur("60"), cur("40"), cur("80"), cur("0")}));
    EXPECT_EQ(rows[0].saldo_att, cur("100"));
    EXPECT_EQ(rows[1].id, u1);

    // Both removed, one account added: C0 kept as removed, U1 gone, N1 inserted as the user's.
    rows.append(row(0, "N1", {"9", "1", "0", "0"}));
    rows[0].conto.clear();
    // The two removals take different roads: U1 through the list of deleted ids, C0 through its
    // emptied code. The effect depends on the stored flag: a computed row stays with f_cee 2 so
    // that it can be restored, a user row is deleted.
    WritDett(*g_cnDitt, d, PianDett(d, false, {u1}, {rows[0], rows[2]}));
    QList<Stored> s = stored();
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0].conto, QStringLiteral("C0"));
    EXPECT_EQ(s[0].f_cee, 2);
    EXPECT_EQ(s[1].conto, QStringLiteral("N1"));
    EXPECT_EQ(s[1].f_cee, 1);
    EXPECT_EQ(s[1].entro_att, cur("9"));
    EXPECT_EQ(s[2].conto, QStringLiteral("R2"));
    EXPECT_EQ(LeggDett(*g_cnDitt, d).size(), 1);

    // The restore view shows the computed rows with their balances; saved, it gives them
    // back with f_cee 0 and drops the user's rows; the other item keeps its flag.
    const QVector<RigaDett> rest = ResetDet(*g_cnDitt, d);
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest[0].id, c0);
    EXPECT_EQ(rest[0].imp, (std::array<Currency, 4>{cur("100"), {}, cur("80"), {}}));
    WritDett(*g_cnDitt, d, PianDett(d, true, {}, rest));
    s = stored();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].f_cee, 0);
    EXPECT_EQ(s[0].entro_att, cur("100"));
    EXPECT_EQ(s[0].oltre_att, Currency());
    EXPECT_EQ(s[1].conto, QStringLiteral("R2"));
    EXPECT_EQ(s[1].f_cee, 0);
    // value(0) yields a default row with flag 0 when nothing is found, so a lost row fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(stored("progressivo = 2").value(0).f_cee, 2);

    // The balance sums follow the flags.
    const QHash<VoceKey, SaldiVoce> sums = SommaSaldi(*g_cnDitt, 2004);
    // C0 and R2 are both computed rows again, hence 100 + 30; before the restore both were flagged
    // as removed.
    EXPECT_EQ(sums.value(d.voce).saldo_att, cur("130"));
}

// This reader skips removed rows but keeps those with a null flag and passes the null on as an
// empty optional, whereas the sums of the balance leave such rows out. B1 comes before B2 although
// it was inserted later.
TEST_P(DettDb, NotesReaderOfATitle) {
    if (!emptyYear()) GTEST_SKIP() << skipReason().toStdString();
    account("3 B 0 7 0", "B2", "1", "1", 0);
    account("3 B 0 6 0", "B1", "2", "2", -1);
    account("3 B 0 6 0", "B0", "3", "3", 2);
    account("3 A 0 1 0", "A1", "4", "4", 0);
    const QVector<TempCeeRow> rows = LeggContTito(*g_cnDitt, 2004, 3, QStringLiteral("B"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].conto, QStringLiteral("B1"));
    EXPECT_FALSE(rows[0].f_cee.has_value());
    EXPECT_EQ(rows[1].conto, QStringLiteral("B2"));
    EXPECT_EQ(rows[1].voce.progressivo, 7);
    EXPECT_EQ(rows[1].entro_att, cur("1"));
}

// Only the DettDb tests need a database and run once per backend; the totals and plan tests above
// work in memory and run once.
INSTANTIATE_TEST_SUITE_P(Archivi, DettDb, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

} // namespace
} // namespace fer::test
