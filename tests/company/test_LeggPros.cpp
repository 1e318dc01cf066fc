// The computed notes table loader: sub-tables in slots, the section 16 group totals and
// "di cui" rows, the sub-table headings of section 14, the rounding row and the grand totals.
#include "CompanyFixture.h"

#include "shell/spPros.h"

namespace fer::test {
namespace {

// One record of notaimp for load. Amounts left out of a literal are zero, and imp3 to imp5 have no
// field because load writes 0 for them. The order matters in the short literals: the values after
// des are imp1, imp2, imp6 and imp7, then the sub-table heading.
struct Row {
    int sub, riga;
    const char* des;
    int imp1, imp2 = 0, imp6 = 0, imp7 = 0;
    const char* desSub = "";
};

// Each test hands load a small table; load replaces the contents of notaimp, runs LeggPros and
// leaves the result in the four members below, which the test then reads directly or through
// shown.
class LeggProsTest : public CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so load can count on an open
        // g_cnDitt.
        ASSERT_TRUE(useArchives(Backend::SQLite));
        g_Annc = QStringLiteral("2004");
    }
    void load(int quadro, int prospetto, const std::vector<Row>& table) {
        // Some tests load several tables in turn, and rows of an earlier one would mix with the
        // next.
        g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp"));
        for (const Row& r : table)
            g_cnDitt->execute(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, des_prospetto, sub_prospetto, "
                                             "des_subprospetto, riga, des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7) "
                                             "VALUES (2004, ?, ?, 'Titolo', ?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?)"),
                              {quadro, prospetto, r.sub, QString::fromUtf8(r.desSub), r.riga, QString::fromUtf8(r.des),
                               r.imp1, r.imp2, r.imp6, r.imp7});
        LeggPros(qint16(quadro), qint16(prospetto), rows, totals, rowCount, slotCount);
    }
    // The rows of a slot as "row:description=imp1", empty rows left out.
    QStringList shown(int slot) {
        QStringList out;
        // Element 0 of a slot holds its headings, so the data rows begin at 1.
        for (int r = 1; r <= rowCount; ++r) {
            const RigaPros& x = rows[slot][r];
            // Both must be missing: a total without description ("1:=150") and a described row of
            // amount zero are still listed.
            if (x.des_riga.isEmpty() && x.imp[0].isZero()) continue;
            out << QStringLiteral("%1:%2=%3").arg(r).arg(x.des_riga).arg(x.imp[0].toUnits(Rounding::HalfEven));
        }
        return out;
    }
    ProsRows rows;
    QVector<RigaPros> totals;
    // The counts start at -1 so that the zeros expected for an empty table must have been written
    // by LeggPros.
    int rowCount = -1, slotCount = -1;
};

TEST_F(LeggProsTest, EmptyTablesGiveNothing) {
    // Rows 151 and 152 alone count as no data, so the second table must give the same result as
    // the first.
    for (const std::vector<Row>& table : {std::vector<Row>{}, std::vector<Row>{{0, 151, "Arrotondamenti", 1}, {0, 152, "x", 1}}}) {
        load(3, 1, table);
        EXPECT_EQ(rowCount, 0);
        EXPECT_EQ(slotCount, 0);
        ASSERT_EQ(rows.size(), kProsSlots);
        // With no rows a slot keeps just its heading element.
        EXPECT_EQ(rows[50].size(), 1);
    }
}

TEST_F(LeggProsTest, SubTablesFillSlots) {
    load(5, 1, {{1, 1, "a", 1}, {1, 2, "b", 2}, {1, 3, "c", 3}, {2, 1, "d", 4}, {2, 5, "e", 5}});
    // The row count is the highest row number of the longest sub-table, 5 here, although sub-table
    // 2 has only rows 1 and 5. The slot count is the index of the last slot, so 1 stands for two
    // slots.
    EXPECT_EQ(rowCount, 5);
    EXPECT_EQ(slotCount, 1);
    EXPECT_EQ(shown(0), (QStringList{"1:a=1", "2:b=2", "3:c=3"}));
    EXPECT_EQ(shown(1), (QStringList{"1:d=4", "5:e=5"}));
    EXPECT_EQ(rows[1][0].sub_prospetto, 2);
    EXPECT_EQ(rows[1][0].des_prospetto, QStringLiteral("Titolo"));
    EXPECT_EQ(rows[0][4].des_riga, QString()); // past its own last row
}

TEST_F(LeggProsTest, Section16TotalsAndDiCuiRows) {
    // A non-zero imp2 makes a "di cui" row. In the first case 10 + 20 + 30 = 60 goes to row 4 and
    // pushes the row stored as 4 to 5, its description trimmed and prefixed. A zero sum still
    // takes its place: "x" moves from 3 to 4 and row 3 stays empty. In the last case the second
    // total adds another shift, so "y" goes from 6 to 8.
    struct Case {
        const char* name;
        std::vector<Row> table;
        QList<QStringList> perSlot;
    } cases[] = {
        {"total before the di cui row",
         {{1, 1, "a", 10}, {1, 2, "b", 20}, {1, 3, "c", 30}, {1, 4, " garantiti ", 15, 1}},
         {{"1:a=10", "2:b=20", "3:c=30", "4:T O T A L I=60", "5:di cui garantiti=15"}}},
        {"a group adding up to zero has no total",
         {{1, 1, "a", 10}, {1, 2, "b", -10}, {1, 3, "x", 4, 1}},
         {{"1:a=10", "2:b=-10", "4:di cui x=4"}}},
        {"groups without di cui rows, the last one too",
         {{1, 1, "a", 5}, {1, 2, "b", 6}, {2, 1, "c", 7}},
         {{"1:a=5", "2:b=6", "3:T O T A L I=11"}, {"1:c=7", "2:T O T A L I=7"}}},
        // A second group after the di cui rows moves down past the first total.
        {"two groups in one sub-table",
         {{1, 1, "a", 5}, {1, 2, "b", 5}, {1, 3, "x", 1, 1}, {1, 4, "c", 7}, {1, 5, "d", 8}, {1, 6, "y", 2, 1}},
         {{"1:a=5", "2:b=5", "3:T O T A L I=10", "4:di cui x=1", "5:c=7", "6:d=8", "7:T O T A L I=15",
           "8:di cui y=2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(16, 1, c.table);
        // The slot count is the last index, hence the minus one. It is asserted first because the
        // loop below reads that many slots.
        ASSERT_EQ(slotCount, c.perSlot.size() - 1);
        for (int s = 0; s < c.perSlot.size(); ++s) EXPECT_EQ(shown(s), c.perSlot[s]) << s;
    }
}

TEST_F(LeggProsTest, EquityTablesGetHeadingsAndAGrandTotal) {
    load(14, 8, {{1, 1, "Saldo iniziale", 100}, {1, 2, "voce", 3}, {1, 3, "Saldo finale", 120},
                 {2, 1, "Saldo iniziale", 50}, {2, 2, "voce", 5}, {2, 3, "Saldo finale", 55}});
    // Two sub-tables fill slots 0 and 1, and the grand total is added behind them as slot 2.
    EXPECT_EQ(slotCount, 2);
    EXPECT_EQ(rows[0][0].des_voce, QStringLiteral("Riserva di Utili"));
    EXPECT_EQ(rows[1][0].des_voce, QString());
    EXPECT_EQ(rows[2][0].des_subprospetto, QStringLiteral("TOTALE"));
    EXPECT_EQ(rows[2][0].prospetto, 0);
    // The codes of row 2 are not added up; the amounts are, without descriptions.
    EXPECT_EQ(shown(2), (QStringList{"1:=150", "3:=175"}));
}

TEST_F(LeggProsTest, Section19GrandTotalAndTheRoundingRow) {
    // The grand total takes its description from the last sub-table: 10 + 20 + 30 = 60 appears as
    // "Canoni residui". The 1 in row 151 is imp6, which is what changes that row's description.
    load(19, 1, {{1, 1, "Canoni", 10, 0, 0, 0, "Contratto 1"}, {2, 1, "Canoni", 20, 0, 0, 0, "Contratto 2"},
                 {3, 1, "Canoni residui", 30, 0, 0, 0, "Contratto 3"}, {3, 151, "Arrotondamenti", 0, 0, 1, 0}});
    EXPECT_EQ(slotCount, 3);
    EXPECT_EQ(rows[1][0].des_subprospetto, QStringLiteral("Contratto 2"));
    EXPECT_EQ(shown(3), (QStringList{"1:Canoni residui=60", "151:Arrotondamenti +/- Euro=0"}));
    EXPECT_EQ(rows[2][151].des_riga, QStringLiteral("Arrotondamenti +/- Euro"));
    // A rounding row without rounding keeps its description.
    load(3, 1, {{0, 1, "a", 1}, {0, 151, "Arrotondamenti", 0}});
    EXPECT_EQ(rows[0][151].des_riga, QStringLiteral("Arrotondamenti"));
}

TEST_F(LeggProsTest, MoreSubTablesThanSlotsIsAClearFailure) {
    std::vector<Row> table;
    // The rows are valid one by one; only the number of sub-tables, 52, is too high.
    for (int s = 1; s <= 52; ++s) table.push_back({s, 1, "r", 1});
    try {
        load(5, 1, table);
        // Reached only if load returns, so a silent truncation fails the test too.
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("sottoprospetti"))) << e.description().toStdString();
    }
}

} // namespace
} // namespace fer::test
