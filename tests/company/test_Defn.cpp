// The definition of balance and notes: the reconciliation of the reclassification
// archive, the dialog, and the lock of a defined year against every other login.
#include "CompanyFixture.h"

#include "common/Conversions.h"
#include "shell/frmDefn.h"
#include "shell/spDefn.h"
#include "shell/spNota.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace fer::test {
namespace {

// One row of the reclassification archive: the account's totals, the row's shares and its
// item and notes table.
struct Share {
    // A QVariant so that a case can bind NULL and give a row with no account; the others pass the
    // code as text.
    QVariant conto;
    // Numbers parted by single spaces: check() splits on the space and reads four fields from bck
    // and eight from shares by index, so a string with fewer fields would be read out of range.
    const char *bck, *shares; // "opening debit credit previous" and "opening debit credit i1 i2 i3 p1 p2"
    // The defaults describe a row with both its item and its notes table. A case sets sezione,
    // titolo, quadro or prospetto just to take one of these away.
    int sezione = 1;
    const char* titolo = "B";
    int quadro = 3, prospetto = 1;
};

// Feeds QuadDefnCheck() with archives written by hand. No company is selected and no dialog is
// loaded: the globals that the opening of a year would fill are set in SetUp().
class QuadDefnTest : public CompanyTest {
protected:
    // Year 2004 and number 1 must agree with the literals of the INSERT in check(), and the source
    // must be W, because with X the check accepts whatever the archive holds.
    void SetUp() override {
        CompanyTest::SetUp();
        ASSERT_TRUE(useArchives(Backend::SQLite));
        g_Annc = QStringLiteral("2004");
        g_nPdc = QStringLiteral("1");
        g_fRic = QStringLiteral("W");
        g_AnnoCee = 9999;
        g_fAbb = QStringLiteral("O");
    }
    // Replaces the whole of tempcee2 with the given rows and runs the check on it. An empty
    // optional means accepted; otherwise the value is the text of the refusal.
    std::optional<QString> check(const std::vector<Share>& archive) {
        g_cnDitt->execute(QStringLiteral("DELETE FROM tempcee2"));
        for (const Share& s : archive) {
            const QStringList b = QString::fromLatin1(s.bck).split(u' ');
            const QStringList a = QString::fromLatin1(s.shares).split(u' ');
            // The values are bound by position: account, the four totals, the eight shares,
            // section and title, then quadro and prospetto after the literals 2, 1, 0. A new
            // column needs its placeholder and its value at the same place in both lists.
            g_cnDitt->execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, saldoi_bck, progdare_bck, "
                                             "progavere_bck, saldo_finale_pre, saldoi_att, progdare_att, progavere_att, "
                                             "imp1_att, imp2_att, imp3_att, imp1_pre, imp2_pre, sezione, titolo, "
                                             "sotto_titolo, progressivo, sub_progressivo, quadro, prospetto, riga) "
                                             "VALUES (2004, '1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, 1, 0, ?, ?, 0)"),
                              {s.conto, b[0], b[1], b[2], b[3], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], s.sezione,
                               QString::fromLatin1(s.titolo), s.quadro, s.prospetto});
        }
        return QuadDefnCheck();
    }
};

TEST_F(QuadDefnTest, Reconciliation) {
    // Opening 1000, debit 500, credit 300, previous 800, so the closing balance is 1000 + 500 -
    // 300 = 1200. The split account agrees on each figure: openings 600 + 400, debits 300 + 200,
    // credits 100 + 200, current amounts 400 + 100 + 0 + 500 + 100 + 100 = 1200, previous 500 + 0
    // + 200 + 100 = 800. One more 0.0001 in the last share makes the previous total 800.0001, and
    // that is already refused.
    const char* whole = "1000 500 300 800";
    // The two refusals are told apart by their text. The row without item has zero amounts
    // throughout, so its totals agree and it can fail just for being incomplete; the row without
    // account carries amounts of 5 and no item, and must cause neither refusal.
    struct Case {
        const char* name;
        std::vector<Share> archive;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"no rows", {}, nullptr},
        {"one account split in two rows",
         {{"100", whole, "600 300 100 400 100 0 500 0"}, {"100", whole, "400 200 200 500 100 100 200 100"}},
         nullptr},
        {"a difference of 0.0001",
         {{"100", whole, "600 300 100 400 100 0 500 0"}, {"100", whole, "400 200 200 500 100 100 200 100.0001"}},
         "Attenzione! Manca la quadratura.\r\nConto: 100."},
        {"the first failing account stops the check, named when it closes",
         {{"100", whole, "1000 500 300 0 0 0 0 0"}, {"200", whole, "1000 500 300 1200 0 0 800 0"},
          {"300", whole, "0 0 0 0 0 0 0 0"}},
         "Attenzione! Manca la quadratura.\r\nConto: 100."},
        {"a share without notes table",
         {{"100", whole, "1000 500 300 1200 0 0 800 0", 1, "B", 0, 1}},
         "Attenzione! Riclassificazione incompleta.\r\nConto: 100"},
        {"a share without item",
         {{"100", "0 0 0 0", "0 0 0 0 0 0 0 0", 0, "B"}},
         "Attenzione! Riclassificazione incompleta.\r\nConto: 100"},
        {"a row without account takes no part",
         {{QVariant(), "0 0 0 0", "5 5 5 5 5 5 5 5", 0, "", 0, 0}, {"100", whole, "1000 500 300 1200 0 0 800 0"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an emptied archive, so the order of the cases doesn't matter.
        const std::optional<QString> refusal = check(c.archive);
        // The stand-by text "<accettata>" makes an unexpected acceptance readable in the failure
        // message, where an empty optional would have no text to compare.
        if (c.refusal)
            EXPECT_EQ(refusal.value_or(QStringLiteral("<accettata>")), QString::fromLatin1(c.refusal));
        else
            EXPECT_FALSE(refusal) << refusal.value_or(QString()).toStdString();
    }
    // With source X there is nothing to check.
    g_fRic = QStringLiteral("X");
    // Under source W these zero shares against an opening of 1000 would be refused, so the
    // acceptance comes from the source alone.
    EXPECT_FALSE(check({{"100", whole, "0 0 0 0 0 0 0 0"}}));
}

// ---- the dialog on the sample company -------------------------------------------------------

class DefnTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    // Opens the year through the selection dialog, as a user would. The step for that dialog has
    // to be queued before SeleDitt(), which shows it and waits for it.
    void openYear(const QString& code, const QString& year) {
        CreateMainForm();
        ModalDriver driver;
        driver.then(chooseIn(code, year));
        SeleDitt();
        ASSERT_EQ(g_Annc, year);
        // Today is pinned to 14 March 2025, so that the definition date can be compared literally:
        // "14/03/2025" on the dialog, "03142025" in the record.
        g_dOggi = DateValue(QDate(2025, 3, 14));
        // Prompts raised while opening the year are dropped, so the tests count from zero.
        prompts.clear();
    }
    // Reads the definition from the database and not from the globals, which may hold changes not
    // yet stored. After 59 characters of the line come the source, the form, the flag, the date
    // with the month first and the login: "XOS03142025" and then the user. A year never defined
    // gives just "XO", a suspended one "XON".
    QString storedTail() {
        db::Recordset rs = companyDb(g_cDit)->openRecordset(
            QStringLiteral("SELECT des_riga FROM notades WHERE anno = ? AND quadro = 0"), {g_Annc.toInt()});
        return rs.value(0).toString().mid(59);
    }
    // The name must be that of an existing button, since findChild() gives null for an unknown
    // one. click() on a disabled button has no effect, so a locked option stays as it is.
    static void click(frmDefn& d, const char* name) { d.findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }
    static QString shown(frmDefn& d, const char* label) { return d.findChild<QLabel*>(QString::fromLatin1(label))->text(); }
    // Changing the login alone isn't enough: RiLeNota() reads the stored state again, so that the
    // new login meets what the record holds.
    void signInAs(const char* login) {
        g_Login = QString::fromLatin1(login);
        RiLeNota();
    }
};

// The TEST_P cases run once on each backend. The TEST_F cases of the same class name SQLite
// themselves, because GetParam() has no value there.
INSTANTIATE_TEST_SUITE_P(Archivi, DefnTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(DefnTest, DefiningLocksTheYearAgainstAnotherLogin) {
    FER_USE_SAMPLE(GetParam());
    openYear(QStringLiteral("001"), QStringLiteral("2025"));
    {
        // The inner block ends the life of the dialog, and the checks after it depend on that: the
        // count of open forms goes back to 0 and the menu item is enabled again.
        frmDefn d;
        d.Form_Load();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Ferlano: Definizione Bilancio e Nota Integrativa."));
        // Option 1 stands for "not defined" and option 0 for "defined"; the same pair is read
        // throughout these tests.
        EXPECT_TRUE(d.optDefn(1)->isChecked());
        EXPECT_TRUE(d.optDefn(0)->isEnabled());
        EXPECT_FALSE(d.optfAbb(0)->isEnabled());
        EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuBilaDefn"))->isEnabled());
        EXPECT_EQ(FormAperCount(), 1);
        click(d, "optDefn(0)"); // source X: accepted at once
        EXPECT_EQ(g_fDefn, QStringLiteral("S"));
        EXPECT_EQ(shown(d, "lbldDef"), QStringLiteral("14/03/2025"));
        EXPECT_EQ(shown(d, "lblUten").trimmed(), g_Login);
        EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("cmdConf"))->isEnabled());
        click(d, "cmdConf");
        // An empty mode means that no change is pending; "M" marks one not yet stored.
        EXPECT_TRUE(d.mode().isEmpty());
        EXPECT_EQ(storedTail(), QStringLiteral("XOS03142025") + g_Login.left(10));
        EXPECT_EQ(d.ConfDefn(), AnsYes); // idle: closes without asking
    }
    EXPECT_EQ(FormAperCount(), 0);
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuBilaDefn"))->isEnabled());
    EXPECT_EQ(prompts.requests().size(), 0);

    // Another login sees the definition and can change nothing.
    const QString owner = g_Login;
    // The login is replaced here, which is why the owner was saved first for the comparison below.
    signInAs("altro");
    EXPECT_TRUE(NotaDefn());
    {
        frmDefn d;
        d.Form_Load();
        EXPECT_TRUE(d.optDefn(0)->isChecked());
        EXPECT_FALSE(d.optDefn(0)->isEnabled());
        EXPECT_FALSE(d.optDefn(1)->isEnabled());
        EXPECT_EQ(shown(d, "lblUten").trimmed(), owner.left(10));
        EXPECT_EQ(d.ConfDefn(), AnsYes);
    }
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(DefnTest, TheLockHoldsAgainstALoginThatOpenedTheDialogBefore) {
    FER_USE_SAMPLE(GetParam());
    openYear(QStringLiteral("001"), QStringLiteral("2025"));
    const QString owner = g_Login;
    signInAs("altro");
    frmDefn d;
    // The dialog loads while the year is still undefined, so its options are enabled and its state
    // goes stale when the owner stores the definition.
    d.Form_Load();
    ASSERT_TRUE(d.optDefn(0)->isEnabled());
    // Meanwhile the owner defines the year from another program.
    {
        const QString keep = g_Login;
        signInAs(owner.toLatin1().constData());
        g_fDefn = QStringLiteral("S");
        g_dDefn = QStringLiteral("01/03/2025");
        // The user is kept in the form the record can hold, at most ten characters, not as the
        // full login.
        g_uDefn = LoginOfRecord(owner);
        ASSERT_EQ(WritDefnRecord(), DefnStored::Stored);
        // The login is put back by hand and not with signInAs(), which would read the record again
        // and show the definition too early. Flag, date and user go back to undefined for the same
        // reason: the dialog must learn of the lock when it stores.
        g_Login = keep;
        g_fDefn = QStringLiteral("N");
        g_dDefn = g_uDefn = QString(10, u' ');
    }
    click(d, "optDefn(0)");
    click(d, "cmdConf");
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Attenzione! Bilancio e Nota Integrativa sono stati definiti dall'utente ") +
                                      owner.left(10) + QStringLiteral(".\r\nLe modifiche non sono state memorizzate."));
    // The owner's date of 1 March is still there; had the second login overwritten it, the record
    // would show 14 March.
    EXPECT_EQ(storedTail(), QStringLiteral("XOS03012025") + owner.left(10));
    // The dialog shows the owner's definition and lets nothing change.
    EXPECT_TRUE(d.optDefn(0)->isChecked());
    EXPECT_FALSE(d.optDefn(1)->isEnabled());
    EXPECT_TRUE(d.mode().isEmpty());
}

TEST_F(DefnTest, ChangesNotStoredDoNotStayInForce) {
    FER_USE_SAMPLE(Backend::SQLite);
    openYear(QStringLiteral("001"), QStringLiteral("2025"));
    frmDefn d;
    d.Form_Load();
    click(d, "optDefn(0)");
    // Annulla shows the stored state again and leaves the change pending.
    click(d, "cmdAnnu");
    // Loading turns the stored blank flag into "N", so "N" is what Annulla brings back here, while
    // leaving without storing brings back the blank.
    EXPECT_EQ(g_fDefn, QStringLiteral("N"));
    EXPECT_TRUE(d.optDefn(1)->isChecked());
    EXPECT_EQ(d.mode(), QStringLiteral("M"));
    click(d, "optDefn(0)");
    EXPECT_EQ(g_fDefn, QStringLiteral("S"));
    // Esci and No: nothing stored, and the stored state is in force again.
    prompts.answer(AnsNo);
    // The answer is queued before close(), because the question is asked during that call.
    d.show();
    d.close();
    ASSERT_EQ(prompts.texts(), QStringList{QStringLiteral("Confermi le Modifiche?")});
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Nota integrativa."));
    EXPECT_EQ(g_fDefn, QStringLiteral(" ")); // never defined, as stored
    EXPECT_FALSE(NotaDefn());
    EXPECT_EQ(storedTail(), QStringLiteral("XO"));
}

TEST_F(DefnTest, EscAsksAboutAPendingChangeAsEsciDoes) {
    FER_USE_SAMPLE(Backend::SQLite);
    openYear(QStringLiteral("001"), QStringLiteral("2025"));
    frmDefn d;
    d.Form_Load();
    d.show();
    // The size and the height of the help band are measured once the window is on screen, since
    // the layout may still change them before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QSize size = d.size();
    const int band = d.findChild<QLabel*>(QStringLiteral("lblHelp"))->height();
    click(d, "optDefn(0)");
    // Lets a pending layout run, otherwise a change of size caused by the click could go
    // unnoticed.
    QApplication::processEvents();
    EXPECT_EQ(d.size(), size); // the dialog keeps its size
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("lblHelp"))->height(), band);
    // Cancel: the dialog stays, the change pending.
    prompts.answer(AnsCancel);
    QTest::keyClick(&d, Qt::Key_Escape);
    ASSERT_EQ(prompts.texts(), QStringList{QStringLiteral("Confermi le Modifiche?")});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(g_fDefn, QStringLiteral("S"));
    // Yes: stored and closed.
    prompts.answer(AnsYes);
    QTest::keyClick(&d, Qt::Key_Escape);
    // The requests add up over the test: one for the Cancel, one for the Yes.
    EXPECT_EQ(prompts.requests().size(), 2);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(storedTail().left(3), QStringLiteral("XOS"));
}

// The definition state as the dialog reads and changes it.
TEST_F(DefnTest, DefinitionStateChanges) {
    FER_USE_SAMPLE(Backend::SQLite);
    openYear(QStringLiteral("001"), QStringLiteral("2025"));
    const QString me = LoginOfRecord(g_Login);
    const QString blank(10, u' ');
    // A defined year without date and user takes today and the current login; one that has them
    // keeps them, even if they belong to another. A blank flag becomes "N" and clears date and
    // user to ten blanks, while an "N" is left untouched, empty strings included.
    struct Case {
        const char* flag;
        const char* date;
        const char* user;
        const char* flagAfter;
        QString dateAfter;
        QString userAfter;
    } cases[] = {
        {"S", "", "", "S", "14/03/2025", me},
        {"S", "01/02/2024", "altro", "S", "01/02/2024", "altro"},
        {" ", "01/02/2024", "altro", "N", blank, blank},
        {"N", "", "", "N", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        g_fDefn = QString::fromLatin1(c.flag);
        g_dDefn = QString::fromLatin1(c.date);
        g_uDefn = QString::fromLatin1(c.user);
        NormalizeDefn();
        EXPECT_EQ(g_fDefn, QString::fromLatin1(c.flagAfter));
        EXPECT_EQ(g_dDefn, c.dateAfter);
        EXPECT_EQ(g_uDefn, c.userAfter);
    }
    // The last case left the flag at "N", so this is a real change and returns true. Repeating it
    // below changes nothing and returns false.
    EXPECT_TRUE(SetDefn(true));
    EXPECT_EQ(g_dDefn, QStringLiteral("14/03/2025"));
    EXPECT_EQ(g_uDefn, me);
    EXPECT_FALSE(SetDefn(true));
    EXPECT_TRUE(SetDefn(false));
    EXPECT_EQ(g_dDefn, blank);
    EXPECT_EQ(g_uDefn, blank);
    // Form C has no value of its own in g_fAbb: it counts as A there, while g_Forma keeps the C.
    for (auto [forma, abb] : {std::pair{"O", "O"}, std::pair{"A", "A"}, std::pair{"C", "A"}}) {
        SetForma(QString::fromLatin1(forma));
        EXPECT_EQ(g_Forma, QString::fromLatin1(forma));
        EXPECT_EQ(g_fAbb, QString::fromLatin1(abb));
    }
}

TEST_F(DefnTest, ALongLoginKeepsItsOwnDefinition) {
    FER_USE_SAMPLE(Backend::SQLite);
    openYear(QStringLiteral("001"), QStringLiteral("2025"));
    // Sixteen characters, of which the record keeps the first ten, "mario.ross".
    g_Login = QStringLiteral("mario.rossi.2025");
    frmDefn d;
    d.Form_Load();
    click(d, "optDefn(0)");
    click(d, "cmdConf");
    EXPECT_EQ(storedTail(), QStringLiteral("XOS03142025mario.ross"));
    // The state is read back from the record, so the user is now the shortened one. The owner is
    // recognized just if the login is shortened in the same way before the comparison; otherwise
    // he would be locked out of his own definition.
    RiLeNota();
    d.DispDefn();
    EXPECT_TRUE(d.optDefn(1)->isEnabled()); // the one who defined may suspend it again
    click(d, "optDefn(1)");
    click(d, "cmdConf");
    EXPECT_EQ(storedTail(), QStringLiteral("XON"));
}

TEST_P(DefnTest, TheArchiveOfASourceWYearIsCheckedFromTheMainWindow) {
    FER_USE_SAMPLE(GetParam());
    openYear(QStringLiteral("002"), QStringLiteral("2004"));
    ModalDriver driver;
    // Runs while DefnGuard() waits on the dialog. The last click, on Esci, is needed to close it
    // and let the call return; as the change is already stored by then, no question follows.
    driver.then([](QDialog* dlg) {
        auto* d = qobject_cast<frmDefn*>(dlg);
        ASSERT_NE(d, nullptr);
        d->optDefn(0)->click();
        d->findChild<QPushButton*>(QStringLiteral("cmdConf"))->click();
        d->findChild<QPushButton*>(QStringLiteral("cmdEsci"))->click();
    });
    MainForm()->DefnGuard();
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmDefn")});
    // The warning of the changed archive when the dialog loads, then no refusal.
    ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Controllo riclassificazione."));
    EXPECT_EQ(storedTail(), QStringLiteral("WCS03142025") + g_Login.left(10));

    // A share moved off its notes table refuses the next definition.
    signInAs(g_Login.toLatin1().constData());
    // The record read back says "S"; the flag is set to undefined so that the state is that of a
    // year about to be defined again.
    g_fDefn = QStringLiteral("N");
    onCompany(QStringLiteral("002"), QStringLiteral("UPDATE tempcee2 SET quadro = 0 WHERE anno = 2004 AND conto = "
                                                    "'010100002'"));
    // The check is called directly, without the dialog, on the archive changed just before.
    EXPECT_EQ(QuadDefnCheck().value_or(QString()),
              QStringLiteral("Attenzione! Riclassificazione incompleta.\r\nConto: 010100002"));
}

TEST_F(DefnTest, WithoutAnOpenYearTheDialogDoesNotOpen) {
    frmMain* m = CreateMainForm();
    // No step is queued: the driver is here to record the dialogs shown, and its list must stay
    // empty.
    ModalDriver driver;
    m->DefnGuard();
    EXPECT_TRUE(driver.shown.isEmpty());
    ASSERT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Attenzione! Nessun esercizio aperto: scegliere prima la ditta e l'esercizio.")});
}

} // namespace
} // namespace fer::test
