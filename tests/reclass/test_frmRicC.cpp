// The CEE item reclassification window on the sample year 2004 of company 002.
#include "RiclWindowFixture.h"

#include "reclass/frmRicB.h"
#include "reclass/frmRicC.h"
#include "reclass/frmRicP.h"

#include <QTimer>

namespace fer::test {
namespace {

using C = frmRicC;

// Runs each test on a fresh window of this kind, taking the backend as its parameter through
// GetParam().
class RicCTest : public RiclWindowTest {
protected:
    // A failed open is only recorded here and the null pointer still returned, so a test that must
    // stop at that point needs its own ASSERT_NE.
    C* openC() {
        C* w = openWindow<C>("mnuRiclBCEE");
        EXPECT_NE(w, nullptr);
        return w;
    }
};

// Runs every TEST_P of this suite twice, once on SQLite and once on PostgreSQL, with backendName
// supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Archivi, RicCTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(RicCTest, ChoosesAnItemAndShowsItsPanels) {
    FER_USE_SAMPLE(GetParam());
    open002();
    C* w = openC();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Riclassificazione Conto CEE."));
    // The grid stays disabled until an item is picked, since it has no rows to show before that.
    EXPECT_FALSE(w->GRDNota->isEnabled());
    QStringList list = entries(w->TDBPCEE);
    // removeDuplicates() returns how many entries it took out, so 0 means that each item is listed
    // once even when several accounts share it.
    EXPECT_EQ(list.removeDuplicates(), 0);
    EXPECT_TRUE(list.first().startsWith(QStringLiteral("A - B I")));
    EXPECT_TRUE(list.last().startsWith(QStringLiteral("E - E")));

    // The blanks after the code belong to the search text: "A - C II" alone is also the beginning
    // of "A - C III".
    pick(w->TDBPCEE, QStringLiteral("A - C II   "));
    EXPECT_TRUE(w->GRDNota->isEnabled());
    // nRicl is the index of the last row and Fixed that of the first, so the row count is their
    // difference plus one.
    ASSERT_EQ(w->nRicl - C::Fixed + 1, 3);
    EXPECT_TRUE(text(w, QStringLiteral("lblFlds(1)")).contains(QStringLiteral("STATO PATRIMONIALE ATTIVO")));
    // 050100001 is split over this item (80%) and another one (20%): its current
    // remainder is the part on the other item, in red.
    const int r = rowOf(w, "050100001");
    // The cursor goes to the second of the account's two rows, while the expected figure is built
    // from both: the panel has to sum the account, not the current row.
    at(w, r + 1, C::ColImp1Att);
    const RigaRicl& f = w->aRicl[r];
    // All three current amounts of both rows count as placed on this item. With a closing balance
    // of 1000 split 80 to 20, onItem would be 800 and the label would show 200.
    const Currency onItem = w->aRicl[r].imp1_att + w->aRicl[r + 1].imp1_att + w->aRicl[r].imp2_att +
                            w->aRicl[r + 1].imp2_att + w->aRicl[r].imp3_att + w->aRicl[r + 1].imp3_att;
    EXPECT_EQ(text(w, QStringLiteral("lblQuad(1)")), Format(f.saldo_finale - onItem, QStringLiteral("#,###,###,###,##0")));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblQuad(1)"))->palette().color(QPalette::WindowText),
              controls::vbColor(controls::vbRed));
    // This label totals the first amount over every row of the item, whichever account holds the
    // cursor.
    Currency total;
    for (int i = C::Fixed; i <= w->nRicl; ++i)
        total += w->aRicl[i].imp1_att;
    EXPECT_EQ(text(w, QStringLiteral("lblTota(7)")), Format(total, QStringLiteral("#,###,###,###,##0")));
    // Rows are neither inserted, deleted nor appended.
    key(Qt::Key_Insert);
    // No answer is prepared for a question here; the request count of zero further down shows that
    // Delete does not even ask.
    key(Qt::Key_Delete);
    at(w, w->nRicl, C::ColN);
    key(Qt::Key_Return);
    EXPECT_EQ(w->nRicl - C::Fixed + 1, 3);
    EXPECT_TRUE(w->Oper.isEmpty());
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(RicCTest, PendingChangesWhenAnotherItemIsChosen) {
    FER_USE_SAMPLE(GetParam());
    open002();
    C* w = openC();
    pick(w->TDBPCEE, QStringLiteral("A - C II   "));
    const int r = rowOf(w, "060100001");
    edit(w, r, C::ColImp2Att, QStringLiteral("500"));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));
    // Kept so that the combo's text can be compared after the refusal: Cancel must put the old
    // item back, not just leave the rows alone.
    const QString shown = w->TDBPCEE->Text();

    // The answer is queued before the pick because the question comes up while the pick is still
    // being handled.
    prompts.answer(AnsCancel);
    pick(w->TDBPCEE, QStringLiteral("A - C IV"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Confermi le Modifiche?")});
    EXPECT_EQ(w->TDBPCEE->Text(), shown);
    EXPECT_EQ(cell(w, r, C::ColImp2Att), QStringLiteral("500"));

    // Annulla gives back what is stored.
    w->cmdAnnu->click();
    // The stored amount is 0, so seeing it again shows that the 500 was dropped and not written on
    // the way.
    EXPECT_EQ(cell(w, r, C::ColImp2Att), QStringLiteral("0"));
    EXPECT_TRUE(w->Oper.isEmpty());

    // Annulla cleared Oper, so a new edit is needed for the next pick to have something to ask
    // about.
    edit(w, r, C::ColImp2Att, QStringLiteral("500"));
    prompts.clear();
    prompts.answer(AnsNo);
    pick(w->TDBPCEE, QStringLiteral("A - C IV"));
    EXPECT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(w->Oper.isEmpty());
    // Answering No discards the edit and goes on to the chosen item, whose code fills exactly
    // these eight characters.
    EXPECT_EQ(w->aRicl[C::Fixed].codice_cee.left(8), QStringLiteral("A - C IV"));
    // There is no filter on year or account, so a 500 written to any row at all would be found.
    db::Recordset rs = query(QStringLiteral("SELECT COUNT(*) FROM tempcee2 WHERE imp2_att = 500"));
    EXPECT_EQ(rs.value(0).toInt(), 0);
}

TEST_P(RicCTest, ASavedSplitIsReadBack) {
    FER_USE_SAMPLE(GetParam());
    open002();
    C* w = openC();
    pick(w->TDBPCEE, QStringLiteral("A - C II   "));
    const int r = rowOf(w, "060100001");
    edit(w, r, C::ColImp2Att, QStringLiteral("500"));
    okToChecks();
    {
        // The block limits the recorder's life to this one save. The comparison is on the whole
        // list, so the check must come before the writing and no other caption may appear.
        ProgressCaptions shown;
        w->cmdConf->click();
        EXPECT_EQ(shown.seen, (QStringList{QStringLiteral("Controllo quadrature in corso ..."),
                                           QStringLiteral("Aggiornamento Conto CEE in corso ...")}));
    }
    QStringList checks;
    for (const PromptRequest& q : prompts.requests())
        checks << q.text;
    // The texts are joined because the save may ask about other rows too. The 500 was added
    // without lowering another amount, and the account stands on the third row of the item, hence
    // "Riga 3".
    EXPECT_TRUE(checks.join(u'\n').contains(
        QStringLiteral("(Riga 3: Conto 060100001).\r\n\r\nIl conto di bilancio potrebbe essere\r\nriclassificato in un altro conto CEE.")));
    EXPECT_TRUE(w->Oper.isEmpty());
    db::Recordset rs = query(QStringLiteral("SELECT COUNT(*) FROM tempcee2 WHERE anno = 2004 AND conto = '060100001' "
                                            "AND imp2_att = 500"));
    // Exactly one row: a save that inserted the row again without replacing the old one would give
    // 2.
    EXPECT_EQ(rs.value(0).toInt(), 1);
    closeWindow(w);
    // Takes away the handler that answers questions, so the reopened window is read without
    // automatic replies.
    prompts.onAsk = nullptr;
    C* again = openC();
    pick(again->TDBPCEE, QStringLiteral("A - C II   "));
    EXPECT_EQ(cell(again, rowOf(again, "060100001"), C::ColImp2Att), QStringLiteral("500"));
}

// Both rounds work on the same archive, and the second starts from what the first left stored. The
// amounts therefore differ (500 and 7, then 600 and 8), so that no count is met by a value of the
// earlier round.
TEST_P(RicCTest, TwoWindowsOfOneSessionNeverDoubleARow) {
    FER_USE_SAMPLE(GetParam());
    open002();
    // A window that read the rows before the CEE item window saved some of them.
    struct Case {
        const char* name;
        // Returns the common base class, which lets one loop body drive both kinds of window; the
        // column numbers come with the case because each window has its own layout.
        std::function<frmRiclAccounts*()> open;
        int colImp2, colImp3;
        const char* saved; // what the CEE item window saves
        const char* typed; // what the other window saves
    } cases[] = {
        {"the account window", [this] { return openWindow<frmRicB>("mnuRiclBila"); }, frmRicB::ColImp2Att,
         frmRicB::ColImp3Att, "500", "7"},
        {"the principal table window",
         [this] {
             auto* p = openWindow<frmRicP>("mnuRiclProsPadr");
             pick(p->TDBQuad, QStringLiteral("06"));
             pick(p->TDBPros, QStringLiteral("01"));
             return p;
         },
         frmRicP::ColImp2, frmRicP::ColImp3, "600", "8"},
    };
    // The argument is appended to the WHERE clause, so it must begin with " AND" or be empty to
    // count all the account rows of the year.
    auto count = [this](const QString& where) {
        return query(QStringLiteral("SELECT COUNT(*) FROM tempcee2 WHERE anno = 2004 AND numero = '1'") + where)
            .value(0)
            .toInt();
    };
    // Taken once, before either round: no save here may change the number of rows, whether it
    // writes or is refused.
    const int rows = count(QString());
    const QString account = QStringLiteral(" AND conto = '060100001'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        okToChecks();
        frmRiclAccounts* other = c.open();
        ASSERT_NE(other, nullptr);
        ASSERT_GE(rowOf(other, "060100001"), 0);

        C* w = openC();
        pick(w->TDBPCEE, QStringLiteral("A - C II   "));
        edit(w, rowOf(w, "060100001"), C::ColImp2Att, QString::fromLatin1(c.saved));
        w->cmdConf->click();
        const QString saved = account + QStringLiteral(" AND imp2_att = ") + QString::fromLatin1(c.saved);
        EXPECT_EQ(count(saved), 1);
        closeWindow(w);

        // The other window's save of the rows as it read them writes nothing and shows the
        // rows as stored.
        prompts.clear();
        const QString typed = QString::fromLatin1(c.typed);
        // A different column from the one just saved is edited, so the stale save and the stored
        // value can be told apart afterwards.
        edit(other, rowOf(other, "060100001"), c.colImp3, typed);
        other->cmdConf->click();
        const QStringList said = prompts.texts().filter(QStringLiteral("I dati sono stati modificati"));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("I dati sono stati modificati da un'altra finestra o postazione: ")));
        EXPECT_EQ(count(QString()), rows);
        EXPECT_EQ(count(account), 1);
        EXPECT_EQ(count(account + QStringLiteral(" AND imp3_att = ") + typed), 0);
        // The row is looked up again because the refused save has reloaded the grid.
        const int r = rowOf(other, "060100001");
        EXPECT_EQ(cell(other, r, c.colImp2), QString::fromLatin1(c.saved));

        // Read again, its save writes.
        edit(other, r, c.colImp3, typed);
        other->cmdConf->click();
        EXPECT_EQ(count(QString()), rows);
        // Both amounts must be on the same single row: the second save adds its own value and
        // keeps the one saved by the CEE item window.
        EXPECT_EQ(count(saved + QStringLiteral(" AND imp3_att = ") + typed), 1);
        // A window with changes still pending asks on closing; the answer is queued only in that
        // case, so none is left over for the next round.
        if (!other->Oper.isEmpty()) prompts.answer(AnsNo);
        closeWindow(other);
    }
}

TEST_P(RicCTest, ASaveWaitsForTheSaveOfAnotherWindow) {
    FER_USE_SAMPLE(GetParam());
    open002();
    okToChecks();
    auto* p = openWindow<frmRicP>("mnuRiclProsPadr");
    pick(p->TDBQuad, QStringLiteral("05"));
    pick(p->TDBPros, QStringLiteral("01"));
    // The edit below goes to the first row, which exists only if the last index is not below
    // Fixed.
    ASSERT_GE(p->nRicl, frmRicP::Fixed);
    edit(p, frmRicP::Fixed, frmRicP::ColSaldoi, QStringLiteral("3"));
    C* w = openC();
    pick(w->TDBPCEE, QStringLiteral("A - C II   "));
    edit(w, rowOf(w, "060100001"), C::ColImp2Att, QStringLiteral("500"));
    prompts.clear();
    // The other window's Conferma, pressed while this window's save runs.
    QTimer::singleShot(0, p->cmdConf, &QPushButton::click);
    // The zero timer fires when this save lets events through, so the other click arrives in the
    // middle of it.
    w->cmdConf->click();
    EXPECT_EQ(prompts.texts().filter(QStringLiteral("È in corso il salvataggio di un'altra finestra")).size(), 1);
    // The refused window keeps its change pending, while the save that was already running
    // completes undisturbed.
    EXPECT_EQ(p->Oper, QStringLiteral("M"));
    EXPECT_TRUE(w->Oper.isEmpty());
    // Once the first save has ended the other one writes.
    p->cmdConf->click();
    EXPECT_TRUE(p->Oper.isEmpty());
    // Confirms in the archive that the repeated save wrote the amount, and on one row only.
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM tempcee2 WHERE anno = 2004 AND quadro = 5 AND prospetto = 1 "
                                   "AND saldoi_att = 3"))
                  .value(0)
                  .toInt(),
              1);
}

} // namespace
} // namespace fer::test
