// The reclassification archive as the editors see it: the quadrature checks before a save,
// the default splits, the derived tables and the save itself on both engines.
#include "company/CompanyFixture.h"

#include "common/Conversions.h"
#include "reclass/spRicl.h"

#include <QThread>
#include <atomic>
#include <thread>

namespace fer::test {
namespace {

// Checks the reclassification rules first on rows built in memory, then the load and the save on
// real archives of both engines. A load returns rows together with a RiclSet describing what was
// read; saveOf turns both into a RiclSave, and WritRicl replaces the loaded rows as a whole or
// leaves the archive as it was, reporting a SaveOutcome. The archive tests share the global
// connections and the year set in SetUp. The last tests add further connections that play a second
// station, changing rows between load and save or saving at the same moment.
Currency amt(const char* text) {
    Currency c;
    EXPECT_TRUE(Currency::parse(QString::fromLatin1(text), c)) << text;
    return c;
}

// An account row: its figures "opening debit credit previous" and its shares
// "i1 i2 i3 opening debit credit p1 p2" (the order of the account window's columns).
RigaRicl row(const char* conto, const char* figures, const char* shares, const char* code = "A - C II",
             qint16 quadro = 6, qint16 prospetto = 1) {
    RigaRicl r;
    r.conto = QString::fromLatin1(conto);
    const QStringList f = QString::fromLatin1(figures).split(u' ');
    r.saldoi_bck = amt(f[0].toLatin1());
    r.progdare_bck = amt(f[1].toLatin1());
    r.progavere_bck = amt(f[2].toLatin1());
    r.saldo_finale_pre = amt(f[3].toLatin1());
    // The final balance is worked out rather than passed: opening plus debit minus credit, so 1000
    // + 500 - 300 gives 1200.
    r.saldo_finale = r.saldoi_bck + r.progdare_bck - r.progavere_bck;
    const QStringList s = QString::fromLatin1(shares).split(u' ');
    // Ties each position of the shares string to its field; changing this order would silently
    // shift the figures of every case below.
    const Share order[] = {Share::Imp1Att, Share::Imp2Att, Share::Imp3Att, Share::SaldoiAtt,
                           Share::ProgdareAtt, Share::ProgavereAtt, Share::Imp1Pre, Share::Imp2Pre};
    for (int i = 0; i < 8; ++i)
        shareOf(r, order[i]) = amt(s[i].toLatin1());
    r.codice_cee = QString::fromLatin1(code);
    r.quadro = quadro;
    r.prospetto = prospetto;
    return r;
}

// Shares that close this account add up to 1200 for the current split, 1000 opening, 500 debit,
// 300 credit and 800 for the previous split.
const char* whole = "1000 500 300 800"; // final balance 1200

// The message counts rows from 1 while QuadIssue::row counts from 0, so an issue at index 0 is
// expected with quad(1, ...).
QString quad(int rowNumber, const char* conto, const QString& hint = QString()) {
    return QStringLiteral("Attenzione! Manca la quadratura.\r\n(Riga %1: Conto %2).").arg(rowNumber).arg(QLatin1String(conto)) +
           hint;
}
QString incomplete(int rowNumber, const char* conto) {
    return QStringLiteral("Attenzione! Riclassificazione Incompleta.\r\n(Riga %1: Conto %2).").arg(rowNumber).arg(QLatin1String(conto));
}
// The item window and the table window add different hints to the same quadrature message; the
// account window adds none.
const QString itemHint = QStringLiteral("\r\n\r\nIl conto di bilancio potrebbe essere\r\nriclassificato in un altro conto CEE.");
const QString tableHint = QStringLiteral("\r\n\r\nIl conto di bilancio potrebbe essere\r\nriclassificato in un altro prospetto.");

// Consecutive rows of one account are summed and compared with its trial balance figures, and an
// issue points at the first row of the run. In the second case the current splits are 400 + 100 +
// 0 and 500 + 100 + 100, together 1200, and the previous ones 500 + 0 and 200 + 100, together 800,
// so nothing is reported. One ten-thousandth more on the previous side is already an issue.
TEST(QuadIssues, ChecksOfTheThreeWindows) {
    struct Case {
        const char* name;
        // The kind decides what is judged: Account looks at all shares and at completeness, Item
        // at the two splits and completeness but not at opening, debit and credit, Table at
        // neither completeness nor the previous split.
        RiclCheck kind;
        QVector<RigaRicl> rows;
        // Order matters: where a row is both incomplete and out of balance, the incompleteness
        // comes first. An account whose shares are all zero is out of balance but not called
        // incomplete.
        QList<QuadIssue> issues;
    } cases[] = {
        {"no rows", RiclCheck::Account, {}, {}},
        {"one account split in two rows",
         RiclCheck::Account,
         {row("100", whole, "400 100 0 600 300 100 500 0"), row("100", whole, "500 100 100 400 200 200 200 100")},
         {}},
        {"a difference of 0.0001",
         RiclCheck::Account,
         {row("100", whole, "400 100 0 600 300 100 500 0"), row("100", whole, "500 100 100 400 200 200 200 100.0001")},
         {{0, quad(1, "100")}}},
        {"the same account in two runs is judged twice, the last one after the loop",
         RiclCheck::Account,
         {row("100", whole, "1200 0 0 1000 500 300 800 0"), row("200", whole, "1200 0 0 1000 500 300 800 0"),
          row("100", whole, "1200 0 0 1000 500 300 800 0"), row("300", whole, "0 0 0 0 0 0 0 0")},
         {{3, quad(4, "300")}}},
        {"incompleteness is said once, rows without amounts never",
         RiclCheck::Account,
         {row("100", whole, "0 0 0 0 0 0 0 0", ""), row("200", whole, "1200 0 0 1000 500 300 800 0", "A - C II", 0),
          row("300", whole, "1200 0 0 1000 500 300 800 0", "A - C II", 6, 0)},
         {{0, quad(1, "100")}, {1, incomplete(2, "200")}}},
        {"the item window judges the two splits and passes over rows without splits",
         RiclCheck::Item,
         {row("100", whole, "1200 0 0 1 2 3 800 0"), row("200", whole, "1000 0 0 0 0 0 800 0", ""),
          row("300", whole, "0 0 0 999 999 999 0 0", "")},
         {{1, incomplete(2, "200")}, {1, quad(2, "200", itemHint)}, {2, quad(3, "300", itemHint)}}},
        {"the table window judges every row without completeness, the last account too",
         RiclCheck::Table,
         {row("100", whole, "1200 0 0 1000 500 300 0 0", "", 0, 0), row("200", whole, "1200 0 0 1000 500 299 0 0")},
         {{1, quad(2, "200", tableHint)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QuadIssue> got = QuadIssues(c.rows, c.kind);
        // Stops the test on a different count, since the loop below indexes both lists together.
        ASSERT_EQ(got.size(), c.issues.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].row, c.issues[i].row);
            EXPECT_EQ(got[i].text, c.issues[i].text);
        }
    }
}

// Current and previous split are filled separately, each only where the account has none, and
// always on the first row of the account.
TEST(QuadIssues, DefaultSplitsOnTheFirstRowOfAccountsWithoutSplit) {
    QVector<RigaRicl> rows{row("100", whole, "0 0 0 0 0 0 0 0"), row("100", whole, "0 0 0 0 0 0 0 0"),
                           row("200", whole, "5 0 0 0 0 0 0 0"), row("300", "0 0 0 0", "0 0 0 0 0 0 0 0"),
                           row("400", "10 0 0 7", "0 0 0 0 0 0 0 0")};
    // The result lists the rows that were changed. Row 1 belongs to the account of row 0, and
    // account 300 has no balance to assign, so both are left out.
    EXPECT_EQ(ApplyDefaultSplits(rows), (QList<int>{0, 2, 4}));
    EXPECT_EQ(rows[0].imp1_att, amt("1200"));
    EXPECT_EQ(rows[0].imp1_pre, amt("800"));
    EXPECT_TRUE(rows[1].imp1_att.isZero());
    EXPECT_EQ(rows[2].imp1_att, amt("5")); // a current split already there
    // Only the previous split was empty here: the 5 stays although the balance is 1200, and 800 is
    // filled in.
    EXPECT_EQ(rows[2].imp1_pre, amt("800"));
    EXPECT_TRUE(rows[3].imp1_att.isZero());
    // 10 + 0 - 0 gives the current default, and the previous balance of 7 goes to the other side.
    EXPECT_EQ(rows[4].imp1_att, amt("10"));
    EXPECT_EQ(rows[4].imp1_pre, amt("7"));
    // The defaults close both splits; the shares of the trial balance stay open.
    EXPECT_EQ(AccountStart(rows, 1), 0);
    // Row 1 leads back to row 0, where its account starts, so the remainders cover both rows. No
    // opening share was assigned, hence the full 1000 is left.
    const Remainders a = AccountRemainders(rows, AccountStart(rows, 1));
    EXPECT_TRUE(a.previous.isZero());
    EXPECT_TRUE(a.current.isZero());
    EXPECT_EQ(a.opening, amt("1000"));
}

// The principal figures begin with opening, debit and credit, against which the rows of the
// derived table are summed.
TEST(DerivedPanel, ADifferenceShownAsOneStillBalances) {
    const Currency principal[6] = {amt("100"), amt("50"), amt("20"), amt("0"), amt("0"), amt("0")};
    RigaProF a;
    a.saldoi_att = amt("99.5");
    a.progdare_att = amt("50");
    a.progavere_att = amt("20");
    DerivedTotals t = DerivedPanel(principal, {a});
    // This is the final balance of the principal table, 100 + 50 - 20; the derived row alone would
    // give 129.5.
    EXPECT_EQ(t.T[6], amt("130"));
    // 100 - 99.5 leaves 0.5, which rounds to 1 on screen and is still tolerated.
    EXPECT_EQ(t.X[0], amt("0.5"));
    EXPECT_TRUE(t.balanced);
    a.progavere_att = amt("21.5"); // credits 1.5 apart: shown as 2
    t = DerivedPanel(principal, {a});
    EXPECT_FALSE(t.balanced);
}

// ---- on the archives -----------------------------------------------------------------

class RiclArchiveTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        // Skipping inside SetUp also keeps the test body from running when the engine is not
        // available.
        if (!useArchives(GetParam())) GTEST_SKIP() << skipReason().toStdString();
        g_Annc = QStringLiteral("2004");
        g_nPdc = QStringLiteral("1");
        // Longer than the user column on purpose: the saves below store it as utente.lun, ten
        // characters.
        g_Login = QStringLiteral("utente.lungo.oltre");
        g_AnnoCee = 9999;
        g_fAbb = QStringLiteral("O");
        // Only the first two rows are accounts a load of 2004 may return. The others are there to
        // be left alone: a row without account, a 'V' mark, a 'P' row of a derived table and a row
        // of the year before.
        const char* stored[] = {
            "(2004, '1', '100', 1000, 500, 300, 800, 1200, 0, 0, 1000, 500, 300, 800, 0, 1, 'C', 2, 0, 0, 6, 1, 1, "
            "'nota', 'S')",
            "(2004, '1', '200', 10, 0, 0, 0, 10, 0, 0, 10, 0, 0, 0, 0, 1, 'C', 2, 0, 0, 6, 1, 2, NULL, NULL)",
            "(2004, '1', NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'C', 2, 0, 0, 6, 1, 1, 'senza conto', NULL)",
            "(2004, 'V', '12/03/05', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
            "(2004, 'P', '', 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '', 0, 1, 0, 6, 2, 1, NULL, NULL)",
            "(2003, '1', '100', 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 'C', 2, 0, 0, 6, 1, 1, NULL, NULL)",
        };
        for (const char* values : stored)
            g_cnDitt->execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, saldoi_att, progdare_att, "
                                             "progavere_att, imp1_pre, imp1_att, imp2_att, imp3_att, saldoi_bck, "
                                             "progdare_bck, progavere_bck, saldo_finale_pre, imp2_pre, sezione, titolo, "
                                             "sotto_titolo, progressivo, sub_progressivo, quadro, prospetto, riga, "
                                             "descrizione, segno) VALUES ") +
                              QString::fromLatin1(values));
    }
    // The stored rows of the year: kind, account, a few columns.
    QStringList stored() {
        // The sort fixes the order of the split rows through imp1_att. COALESCE is needed because
        // SQLite and PostgreSQL place NULL at opposite ends.
        db::Recordset rs = g_cnDitt->openRecordset(
            QStringLiteral("SELECT numero, conto, imp1_att, imp2_att, des_riga, utente, descrizione, segno FROM tempcee2 "
                           "WHERE anno = 2004 ORDER BY numero, COALESCE(conto, ''), imp1_att"));
        QStringList out;
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i)
                cells << (rs.field(i).isNull() ? QStringLiteral("-")
                          : i == 2 || i == 3      ? FldCurr(rs.field(i)).toSqlString()
                                                  : FldText(rs.field(i)));
            out << cells.join(u'|');
        }
        return out;
    }
    RiclSave saveOf(const QVector<RigaRicl>& rows, const RiclSet& set) {
        RiclSave s;
        // The set goes along unchanged, as it is what the save compares with the archive to notice
        // another station's change.
        s.set = set;
        for (const RigaRicl& r : rows) {
            // A rowid of 0 marks a row not stored yet: it is written, but there is nothing of it
            // to replace.
            if (r.rowid) s.loaded << r.rowid;
            s.rows << StoredValues(r);
        }
        return s;
    }
    // Makes the database itself refuse one account, with a trigger on SQLite and a check
    // constraint on PostgreSQL. The constraint can be added only while no stored row carries that
    // account.
    void failInsertsOf(const QString& conto) {
        if (GetParam() == Backend::SQLite)
            g_cnDitt->execute(QStringLiteral("CREATE TRIGGER boom BEFORE INSERT ON tempcee2 WHEN NEW.conto = '%1' "
                                             "BEGIN SELECT RAISE(ABORT, 'riga rifiutata'); END")
                                  .arg(conto));
        else
            g_cnDitt->execute(
                QStringLiteral("ALTER TABLE tempcee2 ADD CONSTRAINT boom CHECK (conto IS NULL OR conto <> '%1')").arg(conto));
    }
    // Has to undo exactly what failInsertsOf created on the same engine, under the same name.
    void allowInserts() {
        g_cnDitt->execute(GetParam() == Backend::SQLite ? QStringLiteral("DROP TRIGGER boom")
                                                        : QStringLiteral("ALTER TABLE tempcee2 DROP CONSTRAINT boom"));
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, RiclArchiveTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(RiclArchiveTest, TheLoadSkipsRowsWithoutAccountAndOtherKinds) {
    const QVector<RigaRicl> rows = LeggRiclRows(QString(), {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].conto, QStringLiteral("100"));
    // SetUp stores no final balance; the load yields 1000 + 500 - 300.
    EXPECT_EQ(rows[0].saldo_finale, amt("1200"));
    EXPECT_EQ(rows[0].descrizione, QStringLiteral("nota"));
    EXPECT_EQ(rows[0].segno, QStringLiteral("S"));
    EXPECT_EQ(rows[0].des_riga, QString()); // no title kept for the row
    // The condition narrows the load further, with its value bound to the placeholder.
    EXPECT_EQ(LeggRiclRows(QStringLiteral("conto = ?"), {QStringLiteral("200")}).size(), 1);
}

TEST_P(RiclArchiveTest, ASaveReplacesTheLoadedRowsOnly) {
    RiclSet set;
    QVector<RigaRicl> rows = LeggRiclRows(QString(), {}, {}, &set);
    // A split of account 100, a title with an apostrophe longer than the column, a share
    // with four decimals.
    RigaRicl split = rows[0];
    // A copy keeps the rowid of its source, so it is cleared to make the split a new row.
    split.rowid = 0;
    split.imp1_att = amt("200.1234");
    // 999.8766 + 200.1234 is again 1200, which shows that all four decimals survive the save.
    rows[0].imp1_att = amt("999.8766");
    split.des_riga = QStringLiteral("L'anno ") + QString(50, u'x');
    rows.insert(1, split);
    int asked = 0;
    RiclSave save = saveOf(rows, set);
    EXPECT_EQ(WritRicl(QStringLiteral("frmRicB"), save, [&] { return ++asked > 0; }), SaveOutcome::Written);
    // The callback is asked once before each of the three rows, and true lets the save go on.
    EXPECT_EQ(asked, 3);
    // The keys of the rows written and the set as stored now: a second save with them
    // replaces, not adds.
    ASSERT_EQ(save.written.size(), 3);
    RiclSave again = saveOf(rows, save.set);
    // The rows in memory still carry the keys from the first load, which the first save has
    // replaced. Without the written keys the second save would name rows that are gone.
    again.loaded = save.written;
    EXPECT_EQ(WritRicl(QStringLiteral("frmRicB"), again, [] { return true; }), SaveOutcome::Written);
    // The apostrophe is stored as a backtick and the title is cut to 40 characters.
    const QString cut = (QStringLiteral("L`anno ") + QString(50, u'x')).left(40);
    // The three rows written carry the user and an empty or filled title, while the rows outside
    // the save keep their NULL in both columns. Account 100 appears once per split, not twice
    // after the second save.
    EXPECT_EQ(stored(), (QStringList{
                            "1|-|0.0000|0.0000|-|-|senza conto|-",
                            "1|100|200.1234|0.0000|" + cut + "|utente.lun|nota|S",
                            "1|100|999.8766|0.0000||utente.lun|nota|S",
                            "1|200|10.0000|0.0000||utente.lun|-|-",
                            "P||0.0000|0.0000|-|-|-|-",
                            "V|12/03/05|-|-|-|-|-|-",
                        }));
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(RiclArchiveTest, ACancelOrAFailureRollsTheWholeSaveBack) {
    const QStringList before = stored();
    RiclSet set;
    QVector<RigaRicl> rows = LeggRiclRows(QString(), {}, {}, &set);
    rows[0].imp1_att = amt("1");
    // The refused account is on the second row, so when the insert fails the first row has already
    // been handled and there is work to roll back.
    rows[1].conto = QStringLiteral("BOOM");
    struct Case {
        const char* name;
        int cancelAt;               // the row before which the user cancels (0: never)
        QList<MsgAnswer> answers;   // to the error handler
        SaveOutcome outcome;
    } cases[] = {
        {"cancel before the second row", 2, {}, SaveOutcome::Cancelled},
        {"a failed insert, ignored", 0, {AnsIgnore}, SaveOutcome::Failed},
        {"a failed insert, retried then ignored", 0, {AnsRetry, AnsIgnore}, SaveOutcome::Failed},
    };
    failInsertsOf(QStringLiteral("BOOM"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        for (MsgAnswer a : c.answers)
            prompts.answer(a);
        int row = 0;
        RiclSave save = saveOf(rows, set);
        // The counter is raised before it is compared: with cancelAt 2 the first call returns true
        // and the second false, and with 0 no call ever cancels.
        EXPECT_EQ(WritRicl(QStringLiteral("frmRicB"), save, [&] { return ++row != c.cancelAt; }), c.outcome);
        EXPECT_EQ(stored(), before);
        // Each failure asks exactly once, so a retry that fails again brings a second prompt.
        EXPECT_EQ(prompts.requests().size(), c.answers.size());
        for (const PromptRequest& r : prompts.requests())
            EXPECT_TRUE(r.text.contains(QStringLiteral("alla routine: WritRicl"))) << r.text.toStdString();
        EXPECT_EQ(prompts.unexpected(), 0);
    }
    // Retry after the cause is gone writes the row.
    prompts.clear();
    // The cause is removed while the question is open, so the repeated attempt finds the insert
    // allowed.
    prompts.onAsk = [this](const PromptRequest&) -> std::optional<PromptReply> {
        allowInserts();
        return PromptReply{AnsRetry, {}};
    };
    // The rows and set of the first load still serve, because the rolled back saves left the
    // archive as it was read.
    RiclSave save = saveOf(rows, set);
    EXPECT_EQ(WritRicl(QStringLiteral("frmRicB"), save, [] { return true; }), SaveOutcome::Written);
    // The handler captures this test object and must not stay set after its use.
    prompts.onAsk = nullptr;
    EXPECT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(stored().join(u'\n').contains(QStringLiteral("|BOOM|")));
}

TEST_P(RiclArchiveTest, DerivedTablesSumTheirRowsAndRefuseWrongPairs) {
    // Row 0 of a prospetto is the title of the table itself. Table 6 - 2 has titles for rows 1 and
    // 3 but none for row 2, which decides below which rows are loaded.
    g_cnComu->execute(QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione) VALUES "
                                     "(6, 0, 0, 'Crediti'), (6, 1, 0, 'Principale'), (6, 2, 0, 'Per area'), "
                                     "(6, 2, 1, 'Italia'), (6, 2, 3, 'Europa'), (6, 3, 0, 'Altro')"));
    // The 7 joins the 5 stored by SetUp on the same row 1, the 9 sits on the untitled row 2, and
    // the last row ties table 6 - 3 to principal table 6 - 4 through progressivo.
    g_cnDitt->execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, saldoi_att, quadro, progressivo, "
                                     "prospetto, riga) VALUES (2004, 'P', '', 7, 6, 1, 2, 1), "
                                     "(2004, 'P', '', 9, 6, 1, 2, 2), (2004, 'P', '', 1, 6, 4, 3, 1)"));
    // An empty text means the pair is accepted: 6 - 2 is already tied to 6 - 1 and may be opened
    // from it again.
    EXPECT_EQ(DerivedRefusal(6, 1, 2), QString());
    EXPECT_EQ(DerivedRefusal(6, 1, 1), QStringLiteral("Il Prospetto 6 - 1 è utilizzato come principale."));
    EXPECT_EQ(DerivedRefusal(6, 1, 3), QStringLiteral("Il Prospetto 6 - 3 è collegato\r\nal prospetto 6 - 4"));
    Currency principal[6];
    RiclSet set;
    QVector<RigaProF> rows = LeggProFRows(6, 1, 2, principal, {}, &set);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].riga, 1);
    EXPECT_EQ(rows[0].des_riga, QStringLiteral("Italia"));
    EXPECT_EQ(rows[0].saldoi_att, amt("12")); // 5 + 7
    // Both stored rows behind the sum are remembered, so that the save can replace them with a
    // single row of 12.
    EXPECT_EQ(rows[0].rowids.size(), 2);
    // Row 3 has a title but no stored amounts and is offered at zero; the untitled row 2 is not
    // offered.
    EXPECT_EQ(rows[1].riga, 3);
    EXPECT_TRUE(rows[1].saldoi_att.isZero());
    // The principal table sums accounts 100 and 200, 1000 + 10; the 2003 row of account 100 would
    // make it 1011.
    EXPECT_EQ(principal[0], amt("1010"));
    EXPECT_EQ(principal[3], amt("1210"));

    // The save keeps the 'P' row of an untitled row (riga 2) and the other tables.
    rows[1].saldoi_att = amt("3");
    RiclSave s;
    s.set = set;
    for (const RigaProF& r : rows) {
        // Each table row may stand for several stored rows or for none, so whole lists of keys are
        // added.
        s.loaded += r.rowids;
        s.rows << StoredValues(r);
    }
    EXPECT_EQ(WritRicl(QStringLiteral("frmRicF"), s, [] { return true; }), SaveOutcome::Written);
    db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral(
        "SELECT riga, saldoi_att, progressivo FROM tempcee2 WHERE numero = 'P' ORDER BY progressivo, riga"));
    QStringList got;
    for (; !rs.eof(); rs.moveNext())
        got << QStringLiteral("%1:%2:%3").arg(FldText(rs.field(0)), FldCurr(rs.field(1)).toSqlString(), FldText(rs.field(2)));
    // Row 1 is now one stored row instead of two, row 2 keeps its 9 untouched, row 3 is new, and
    // the row tied to table 4 is still there.
    EXPECT_EQ(got, (QStringList{"1:12.0000:1", "2:9.0000:1", "3:3.0000:1", "1:1.0000:4"}));
}

// ---- two stations ------------------------------------------------------------------------

// The year's account rows: their number and the accounts stored more than once.
struct Census {
    int rows = 0;
    QStringList doubled;
};
Census census(db::Connection& cn) {
    db::Recordset rs = cn.openRecordset(QStringLiteral(
        "SELECT COALESCE(conto, '-'), COUNT(*) FROM tempcee2 WHERE anno = 2004 AND numero = '1' GROUP BY conto"));
    Census c;
    for (; !rs.eof(); rs.moveNext()) {
        c.rows += rs.value(1).toInt();
        // The sample holds each account once, so a count above 1 means that two saves both added
        // their rows.
        if (rs.value(1).toInt() > 1) c.doubled << rs.value(0).toString();
    }
    return c;
}

// The cases run on the same archive and build on each other: the third adds account 300, which
// makes 4 rows, and the fourth deletes it again. Their order therefore has to stay.
TEST_P(RiclArchiveTest, ASaveAfterAnotherStationsChangeWritesNothing) {
    // What the other station does between this station's load and its save.
    struct Case {
        const char* name;
        QString other; // a statement, or empty: the other station saves the same rows
        SaveOutcome outcome;
        int rows; // the year's account rows afterwards
    } cases[] = {
        {"the other station saved the same rows", QString(), SaveOutcome::Changed, 3},
        {"one row changed in place", QStringLiteral("UPDATE tempcee2 SET imp2_att = 1 WHERE conto = '200'"),
         SaveOutcome::Changed, 3},
        {"a row added to the set",
         QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, imp1_att) VALUES (2004, '1', '300', 5)"),
         SaveOutcome::Changed, 4},
        {"a row of the set deleted", QStringLiteral("DELETE FROM tempcee2 WHERE conto = '300'"), SaveOutcome::Changed, 3},
        {"a change outside the set", QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto) VALUES (2004, 'V', 'x')"),
         SaveOutcome::Written, 3},
    };
    std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RiclSet set;
        // The load comes before the other station acts, so the set describes an archive that is
        // about to change.
        QVector<RigaRicl> rows = LeggRiclRows(QString(), {}, {}, &set);
        if (c.other.isEmpty()) {
            RiclSet theirs;
            const QVector<RigaRicl> read = LeggRiclRows(QString(), {}, {}, &theirs);
            RiclSave first = saveOf(read, theirs);
            // The other station stores the same values, yet its save replaces the rows; equal
            // contents under new rows still count as a change for this station.
            ASSERT_EQ(WritRicl(QStringLiteral("frmRicB"), first, [] { return true; }, {}, other.get()),
                      SaveOutcome::Written);
        } else {
            other->execute(c.other);
        }
        // Taken after the other station's change, so the comparison shows that this station's save
        // added nothing to it.
        const QStringList before = stored();
        rows[0].imp1_att = amt("1");
        RiclSave mine = saveOf(rows, set);
        EXPECT_EQ(WritRicl(QStringLiteral("frmRicB"), mine, [] { return true; }), c.outcome);
        if (c.outcome == SaveOutcome::Changed) {
            EXPECT_EQ(stored(), before);
        }
        const Census after = census(*g_cnDitt);
        EXPECT_EQ(after.rows, c.rows);
        EXPECT_EQ(after.doubled, QStringList());
    }
    // A changed archive is reported only through the outcome; WritRicl itself asks the user
    // nothing.
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(RiclArchiveTest, TwoStationsSavingAtTheSameMomentNeverDoubleARow) {
    if (GetParam() != Backend::PostgreSQL) GTEST_SKIP() << "two stations meet on the server";
    // The title of row 1 makes table 6 - 3 load one row although nothing is stored for it, as the
    // second case needs.
    g_cnComu->execute(QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione) VALUES "
                                     "(6, 1, 0, 'Principale'), (6, 3, 0, 'Per scadenza'), (6, 3, 1, 'Entro un anno')"));
    // Each station read the same rows; the second one saves while the first one writes.
    struct Case {
        const char* name;
        bool derived; // the rows of a derived table that holds none yet, else the account rows
    } cases[] = {{"the account rows of the year", false}, {"a derived table without rows", true}};
    // A third connection is needed to look on, since the other two are busy in their saves.
    std::unique_ptr<db::Connection> watcher = m_archives->openCompanyAgain();
    // True as soon as some session of this database waits for a lock, which here is the second
    // station held up by the first.
    auto secondWaits = [&] {
        return watcher
                   ->openRecordset(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                  "current_database() AND wait_event_type = 'Lock'"))
                   .value(0)
                   .toInt() > 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RiclSave saves[2];
        // Both saves are loaded before either is written, so each one holds a set that is current
        // at that time.
        for (RiclSave& save : saves) {
            if (c.derived) {
                Currency principal[6];
                QVector<RigaProF> rows = LeggProFRows(6, 1, 3, principal, {}, &save.set);
                ASSERT_EQ(rows.size(), 1);
                // With no stored rows there are no keys to replace or miss: the second save can be
                // stopped only by comparing the set again once the first has finished.
                ASSERT_TRUE(rows[0].rowids.isEmpty());
                rows[0].saldoi_att = amt("7");
                save.rows << StoredValues(rows[0]);
            } else {
                const QVector<RigaRicl> rows = LeggRiclRows(QString(), {}, {}, &save.set);
                for (const RigaRicl& r : rows) {
                    save.loaded << r.rowid;
                    save.rows << StoredValues(r);
                }
            }
        }
        std::thread second;
        // Atomic because the waiting loop reads it while the thread runs; the outcome needs no
        // such care, being read after join.
        std::atomic<bool> secondDone = false;
        SaveOutcome secondOutcome = SaveOutcome::Written;
        bool met = false;
        // Before its first row the first station lets the second one start and waits until
        // the second one waits for it.
        auto firstGoesOn = [&] {
            // The callback runs before each row, but the second station is started only at the
            // first one.
            if (second.joinable()) return true;
            second = std::thread([&] {
                // The thread opens a connection of its own, so the two saves are separate sessions
                // and can block each other.
                std::unique_ptr<db::Connection> cn = m_archives->openCompanyAgain();
                secondOutcome = WritRicl(QStringLiteral("frmRicB"), saves[1], [] { return true; }, {}, cn.get());
                cn.reset();
                secondDone = true;
            });
            // Waits at most about ten seconds, 1000 rounds of 10 ms, and ends early if the second
            // station finishes without having waited.
            for (int i = 0; i < 1000 && !secondDone && !met; ++i) {
                met = secondWaits();
                if (!met) QThread::msleep(10);
            }
            return true;
        };
        EXPECT_EQ(WritRicl(QStringLiteral("frmRicB"), saves[0], firstGoesOn), SaveOutcome::Written);
        // The second save can end only after the first has released its lock, so the join comes
        // after the first WritRicl has returned.
        second.join();
        // Without this check the test could pass with the two saves merely running one after the
        // other.
        EXPECT_TRUE(met);
        EXPECT_EQ(secondOutcome, SaveOutcome::Changed);
        if (c.derived) {
            db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral(
                "SELECT COUNT(*) FROM tempcee2 WHERE anno = 2004 AND numero = 'P' AND quadro = 6 AND prospetto = 3"));
            // One row shows that the second station did not add its own copy to the table that was
            // empty when both read it.
            EXPECT_EQ(rs.value(0).toInt(), 1);
        } else {
            const Census after = census(*g_cnDitt);
            EXPECT_EQ(after.rows, 3);
            EXPECT_EQ(after.doubled, QStringList());
        }
    }
    EXPECT_EQ(prompts.requests().size(), 0);
}

} // namespace
} // namespace fer::test
