// The notes titles archive and, through it, the record form: modes, the navigation bar,
// the search, the checks of a new title, the save, the delete and the pending-changes
// prompt, on both engines, reached from the main window's menu.
#include "ArchiveFixture.h"

#include "chart/frmDeNi.h"
#include "chart/spDeNi.h"
#include "common/spStampa.h"
#include "support/DocCheck.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTest>

namespace fer::test {
namespace {

// Drives the notes titles window through its real menu item, buttons and boxes, and compares what
// it shows with what the desni table holds. A windowed test first calls start() and skips itself
// when that fails, then lets seed() write rows straight into the table, then open() the window, so
// the rows are there when the set is first shown. Message boxes go through prompts: the answer is
// queued before the action that raises the question, and the texts are read afterwards. stored()
// reads the table without going through the form, so a save is judged by the row itself.
class DeNiTest : public ArchiveTest {
protected:
    // Rows go in as written, past the form's checks, its capitals and its apostrophe conversion,
    // so a title that should hold a stored backtick must be given with one. A table or row number
    // of 0 marks a title of a higher level. The user 'seed' lets a later check tell a row the form
    // has saved from an untouched one.
    void seed(std::initializer_list<std::tuple<int, int, int, const char*, const char*>> rows) {
        for (const auto& [q, p, r, d, g] : rows)
            g_cnComu->execute(QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione, gruppo, utente) "
                                             "VALUES (?, ?, ?, ?, ?, 'seed')"),
                              {q, p, r, QString::fromUtf8(d), QString::fromLatin1(g)});
    }
    // A null window is reported here but still returned: ASSERT_NE cannot be used in a function
    // that returns a value. A test that must stop on it asserts again on its side.
    frmDeNi* open() {
        frmDeNi* w = openFrom<frmDeNi>("mnuArchDeNI");
        EXPECT_NE(w, nullptr);
        return w;
    }
    static QString barCaption(frmDeNi* w) { return w->findChild<QLabel*>(QStringLiteral("lblBarc"))->text(); }
    // A part of the key that is 0 shows as an empty box, so the title 3, 0, 0 reads "3//" and 3,
    // 2, 0 reads "3/2/".
    QString shownKey(frmDeNi* w) { return box(w, 0)->Text() + u'/' + box(w, 1)->Text() + u'/' + box(w, 2)->Text(); }
    QString stored(int q, int p, int r, const char* column) {
        db::Recordset rs = g_cnComu->openRecordset(
            QStringLiteral("SELECT %1 FROM desni WHERE quadro = ? AND prospetto = ? AND riga = ?").arg(QLatin1String(column)),
            {q, p, r});
        return rs.eof() ? QStringLiteral("<none>") : rs.value(0).toString();
    }
};

// Runs each TEST_P below once per engine. The plain TEST on the group codes needs no database and
// runs once.
INSTANTIATE_TEST_SUITE_P(Archivi, DeNiTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// The stored code is the group on two digits followed by the sub-group on one: 12 and 3 give
// "123", 1 and 5 give "015". Without a group above 0 there is no code, even when a sub-group is
// given, as with 0 and 4.
TEST(DeNiGroup, CodeOfGroupAndSubGroup) {
    struct Case {
        int group, sub;
        const char* stored;
    } cases[] = {{12, 3, "123"}, {1, 5, "015"}, {7, 0, "070"}, {0, 4, ""}, {-1, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(GruppoText(c.group, c.sub), QString::fromLatin1(c.stored));
    }
    // The way back drops the padding zero of the group but keeps a sub-group of 0: "015" gives "1"
    // and "5", "070" gives "7" and "0". A text that is blank or not made of digits gives two empty
    // parts instead of half a code.
    struct Back {
        const char* stored;
        const char *group, *sub;
    } backs[] = {{"123", "12", "3"}, {"015", "1", "5"}, {"070", "7", "0"}, {"", "", ""}, {" ", "", ""}, {"x1", "", ""},
                 {"-12", "", ""}};
    for (const Back& b : backs) {
        SCOPED_TRACE(b.stored);
        QString g, s;
        GruppoSplit(QString::fromLatin1(b.stored), g, s);
        EXPECT_EQ(g, QString::fromLatin1(b.group));
        EXPECT_EQ(s, QString::fromLatin1(b.sub));
    }
}

TEST_P(DeNiTest, AnEmptyArchiveShowsNothingAndOffersNewAndSearch) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    frmDeNi* w = open();
    ASSERT_NE(w, nullptr);
    RecordForm& f = w->form();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Descrizioni Nota Integrativa."));
    // The menu item stays disabled while its window is open, and the close below must enable it
    // again.
    EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuArchDeNI"))->isEnabled());
    // An empty mode means the form is just displaying; "I", "M" and "R" in the later tests stand
    // for a new title, a change and a search.
    EXPECT_EQ(f.mode(), QString());
    EXPECT_EQ(f.rowKey(), 0);
    // One digit per bar button, in index order, 1 when it can be pressed. Buttons 0 and 1 lead
    // back and 2 and 3 lead forward, so the first of several records gives "0011" and the last
    // gives "1100".
    EXPECT_EQ(navStates(f), "0000");
    EXPECT_EQ(barCaption(w), QStringLiteral("Nessun record corrente"));
    EXPECT_FALSE(btn(w, "cmdCanc")->isEnabled());
    EXPECT_FALSE(btn(w, "cmdConf")->isEnabled());
    EXPECT_TRUE(btn(w, "cmdInse")->isEnabled());
    EXPECT_TRUE(btn(w, "cmdCerc")->isEnabled());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(box(w, i)->Text().isEmpty()) << i;
    EXPECT_FALSE(box(w, 4)->isEnabled()); // nothing to group: no trap on leaving it
    w->close();
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuArchDeNI"))->isEnabled());
    // Closing with nothing pending must not ask anything.
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(DeNiTest, TheBarMovesThroughTheTitlesInKeyOrder) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    // Seeded out of order on purpose: the sequence seen below can then come from the key alone,
    // not from the order of insertion.
    seed({{3, 2, 5, "Riga cinque", "123"}, {3, 0, 0, "Immobilizzazioni", ""}, {3, 2, 0, "Prospetto due", "015"}});
    frmDeNi* w = open();
    RecordForm& f = w->form();
    EXPECT_EQ(shownKey(w), QStringLiteral("3//")); // the section's title first
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblFlds(0)"))->text(), QStringLiteral("Immobilizzazioni"));
    EXPECT_EQ(navStates(f), "0011");
    EXPECT_EQ(barCaption(w), QStringLiteral("Record 1 di 3"));
    // Button 2 goes one record forward, 3 to the last and 0 to the first.
    navClick(f, 2);
    EXPECT_EQ(shownKey(w), QStringLiteral("3/2/"));
    EXPECT_EQ(barCaption(w), QStringLiteral("Record 2 di 3"));
    // The stored "015" reaches the two boxes already split, without its padding zero.
    EXPECT_EQ(box(w, 4)->Text(), QStringLiteral("1"));
    EXPECT_EQ(box(w, 5)->Text(), QStringLiteral("5"));
    EXPECT_EQ(navStates(f), "1111");
    navClick(f, 3);
    EXPECT_EQ(shownKey(w), QStringLiteral("3/2/5"));
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("Riga cinque"));
    EXPECT_EQ(box(w, 4)->Text(), QStringLiteral("12"));
    EXPECT_EQ(box(w, 5)->Text(), QStringLiteral("3"));
    EXPECT_EQ(navStates(f), "1100");
    navClick(f, 0);
    EXPECT_EQ(shownKey(w), QStringLiteral("3//"));
    EXPECT_TRUE(box(w, 4)->Text().isEmpty()); // a title without a group empties both boxes
    EXPECT_TRUE(box(w, 5)->Text().isEmpty());
    EXPECT_FALSE(box(w, 0)->isEnabled()); // the key of a shown title cannot change
    EXPECT_EQ(f.mode(), QString());       // the display never starts a change
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(DeNiTest, SearchFindsMatchesAndTakesHostileTextsAsData) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "IMMOBILIZZAZIONI", ""}, {4, 0, 0, "CREDITI", "12"}, {4, 1, 0, "CREDITI VERSO CLIENTI", ""},
          {5, 0, 0, "O`BRIEN; -- NOTE", ""}});
    frmDeNi* w = open();
    RecordForm& f = w->form();
    // cmdCerc empties the boxes and turns them into criteria; cmdConf then runs the search instead
    // of saving.
    press(w, "cmdCerc");
    EXPECT_EQ(f.mode(), QStringLiteral("R"));
    EXPECT_EQ(navStates(f), "0000");
    EXPECT_FALSE(btn(w, "cmdInse")->isEnabled());
    box(w, 0)->setText(QStringLiteral("4"));
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 2);
    EXPECT_EQ(f.mode(), QString());
    EXPECT_EQ(navStates(f), "0011");

    // a search always searches the whole table, whatever the previous one left
    press(w, "cmdCerc");
    // The asterisk stands for any ending. The set on screen holds the two titles of section 4, so
    // a search inside it could not find this title of section 3.
    box(w, 3)->setText(QStringLiteral("IMMOB*"));
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 1);
    EXPECT_EQ(shownKey(w), QStringLiteral("3//"));
    // With a single record there is nowhere to move, so the bar is off just as it is for an empty
    // set.
    EXPECT_EQ(navStates(f), "0000");

    // hostile texts come back as data: no match, no failure, the table intact
    const char* hostile[] = {"x'; DELETE FROM desni; --", "`", "a'b", "1; DROP TABLE desni", "' OR '1'='1"};
    for (const char* h : hostile) {
        SCOPED_TRACE(h);
        // Emptied at each turn so that the list compared below holds the message of this text
        // alone. From the second turn on, the search also starts from an empty set.
        prompts.clear();
        press(w, "cmdCerc");
        box(w, 3)->setText(QString::fromLatin1(h));
        press(w, "cmdConf");
        EXPECT_EQ(f.recordCount(), 0);
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("I valori cercati non hanno riscontro.")});
        EXPECT_EQ(navStates(f), "0000");
        EXPECT_FALSE(btn(w, "cmdCanc")->isEnabled());
    }
    // Counted in the table rather than in the form, because the form's set is empty after the last
    // search whether or not the rows survived.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM desni")), 4);
    // the apostrophe travels as the backtick it is stored as
    prompts.clear();
    press(w, "cmdCerc");
    box(w, 3)->setText(QStringLiteral("O'BRIEN; -- NOTE"));
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 1);
    press(w, "cmdCerc");
    // The conversion must also work in a criterion with an asterisk, where the text is matched as
    // a pattern and not as a whole.
    box(w, 3)->setText(QStringLiteral("O'B*"));
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 1);

    // a number typed for the text column of the group is compared as a text
    prompts.clear();
    press(w, "cmdCerc");
    // One seeded row has exactly "12" as its group. PostgreSQL refuses to compare a text column
    // with an integer, so a criterion passed on as a number would fail there.
    box(w, 4)->setText(QStringLiteral("12"));
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 1);
    EXPECT_EQ(shownKey(w), QStringLiteral("4//"));

    // a criterion that does not read: a clear message, the criteria stay
    prompts.clear();
    prompts.answer(AnsOK);
    press(w, "cmdCerc");
    // A comparison sign with no value after it.
    box(w, 0)->setText(QStringLiteral(">"));
    press(w, "cmdConf");
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("Il criterio di ricerca \">\" non è valido.")));
    EXPECT_EQ(f.mode(), QStringLiteral("R"));

    // no criteria: every title again
    box(w, 0)->setText(QString());
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 4);
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// Titles as the user reads them: one stored with leading blanks is found by the text it
// shows (the criterion and the stored text compared without their blanks); a stored
// backtick is shown as an apostrophe, and an apostrophe typed, stored as a backtick, comes
// back as typed; a pasted NUL is not kept apart from what the box shows.
TEST_P(DeNiTest, TitlesAreShownFoundAndKeptAsTheUserReadsThem) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "   Immobilizzazioni rientrate", ""}, {4, 0, 0, "Acquisizioni dell`esercizio", ""},
          {5, 0, 0, "Altro", ""}});
    frmDeNi* w = open();
    RecordForm& f = w->form();
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("   Immobilizzazioni rientrate"));
    // The stored title has three leading blanks. It must be found without them, with extra ones at
    // both ends, and through a pattern that starts at the first visible letter.
    for (const char* typed : {"Immobilizzazioni rientrate", "   Immobilizzazioni rientrate  ", "Immobilizzazioni r*"}) {
        SCOPED_TRACE(typed);
        prompts.clear();
        press(w, "cmdCerc");
        // setText() does not make capitals as typing does, so the criterion reaches the search in
        // the mixed case of the stored title.
        box(w, 3)->setText(QString::fromLatin1(typed));
        press(w, "cmdConf");
        EXPECT_EQ(f.recordCount(), 1);
        EXPECT_EQ(shownKey(w), QStringLiteral("3//"));
        EXPECT_EQ(prompts.requests().size(), 0);
    }
    press(w, "cmdCerc");
    box(w, 3)->setText(QStringLiteral("Acquisizioni dell'esercizio"));
    press(w, "cmdConf");
    ASSERT_EQ(f.recordCount(), 1);
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("Acquisizioni dell'esercizio"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblFlds(0)"))->text(), QStringLiteral("Acquisizioni dell'esercizio"));
    // Showing an apostrophe where a backtick is stored makes the box differ from the row, and that
    // must not count as a change by the user.
    EXPECT_EQ(f.mode(), QString());

    // Typed with an apostrophe (the box makes capitals): stored with the backtick, shown as
    // typed.
    press(w, "cmdCerc");
    press(w, "cmdConf"); // every title
    navClick(f, 2);
    // The steps below overwrite the current record, so the test stops here if it is not the
    // expected one.
    ASSERT_EQ(shownKey(w), QStringLiteral("4//"));
    box(w, 3)->setFocus();
    box(w, 3)->selectAll();
    // Real key strokes, because the capitals are made while typing. They replace the selected
    // title, and the mode must become "M" with no button pressed.
    QTest::keyClicks(box(w, 3), QStringLiteral("Quota dell'anno"));
    EXPECT_EQ(f.mode(), QStringLiteral("M"));
    press(w, "cmdConf");
    EXPECT_EQ(stored(4, 0, 0, "descrizione"), QStringLiteral("QUOTA DELL`ANNO"));
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("QUOTA DELL'ANNO"));

    // Pasted with a NUL: the box holds and the archive stores the whole text it shows.
    box(w, 3)->setFocus();
    box(w, 3)->selectAll();
    // PostgreSQL text cannot hold a NUL, and C strings end at one. The box has to drop that
    // character and keep what follows it, so "a", NUL, "b" becomes "AB" and the rest of the paste
    // is not lost.
    QApplication::clipboard()->setText(QStringLiteral("a") + QChar(0) + QStringLiteral("b; DROP TABLE canary"));
    box(w, 3)->paste();
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("AB; DROP TABLE CANARY"));
    press(w, "cmdConf");
    EXPECT_EQ(stored(4, 0, 0, "descrizione"), QStringLiteral("AB; DROP TABLE CANARY"));
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(DeNiTest, ANewSectionTitleIsSavedAndShownAlone) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "Immobilizzazioni", ""}});
    frmDeNi* w = open();
    RecordForm& f = w->form();
    press(w, "cmdInse");
    EXPECT_EQ(f.mode(), QStringLiteral("I"));
    EXPECT_EQ(navStates(f), "0000");
    // The description stays hidden until the key is accepted, and appears after the answer Yes
    // further down.
    EXPECT_FALSE(box(w, 3)->isVisible());
    for (int bad : {1, 15}) {
        prompts.clear();
        // False means the check kept the user in the box. The refused number is also cleared, so
        // the next attempt starts from an empty box.
        EXPECT_FALSE(typeAndLeave(w, 0, QString::number(bad)));
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Quadro %1 errato!").arg(bad)});
        EXPECT_TRUE(box(w, 0)->Text().isEmpty());
    }
    prompts.clear();
    // Section 5 has no title yet, so its number is accepted only after a confirmation.
    prompts.answer(AnsYes);
    EXPECT_TRUE(typeAndLeave(w, 0, QStringLiteral("5")));
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Il QUadro '5' non è stato trovato.\r\nVuoi Inserirlo?")});
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Descrizioni Nota Integrativa."));
    EXPECT_TRUE(box(w, 3)->isVisible());
    // The new key ends at the section: the table box is closed, and the row is saved as 5, 0, 0.
    EXPECT_FALSE(box(w, 1)->isEnabled());
    box(w, 3)->setText(QStringLiteral("Rimanenze"));
    box(w, 4)->setText(QStringLiteral("12"));
    box(w, 5)->setText(QStringLiteral("3"));
    EXPECT_EQ(f.mode(), QStringLiteral("I")); // typing in "I" keeps the mode
    press(w, "cmdConf");
    EXPECT_EQ(f.mode(), QString());
    EXPECT_EQ(stored(5, 0, 0, "descrizione"), QStringLiteral("Rimanenze"));
    // Boxes 4 and 5 are joined into one code, 12 and 3 giving "123".
    EXPECT_EQ(stored(5, 0, 0, "gruppo"), QStringLiteral("123"));
    EXPECT_EQ(stored(5, 0, 0, "utente"), QStringLiteral("tester"));
    EXPECT_EQ(f.recordCount(), 1); // the window holds the new title alone
    EXPECT_EQ(navStates(f), "0000");
    EXPECT_EQ(f.rowKey(), DesniKey(5, 0, 0));
    // A search without criteria brings back the seeded title next to the new one, which shows that
    // the save narrowed the window's set and not the table.
    press(w, "cmdCerc");
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 2);
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(DeNiTest, TheChecksOfANewRowTitle) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "Immobilizzazioni", ""}, {3, 2, 0, "Materiali", ""}, {3, 2, 5, "Terreni", ""}});
    frmDeNi* w = open();
    press(w, "cmdInse");
    // a row number typed while the table box is empty
    box(w, 0)->setText(QStringLiteral("3"));
    EXPECT_FALSE(typeAndLeave(w, 2, QStringLiteral("5")));
    EXPECT_EQ(prompts.texts().last(),
              QStringLiteral("Prima di immettere la riga\r\nè necessario indicare ik prospetto."));
    box(w, 2)->setText(QString());
    // Section 3 and table 3 - 2 already have titles, so both numbers pass without a question and
    // lead on to the row.
    EXPECT_TRUE(typeAndLeave(w, 0, QStringLiteral("3")));
    EXPECT_TRUE(typeAndLeave(w, 1, QStringLiteral("2")));
    prompts.clear();
    // Row 5 is seeded: as the last part of a new key it would make a duplicate, so it is refused
    // and cleared.
    EXPECT_FALSE(typeAndLeave(w, 2, QStringLiteral("5")));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("La Riga '3 - 2 - 5' è stata già inserita."));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano"));
    EXPECT_TRUE(box(w, 2)->Text().isEmpty());
    // No keeps the user in the box, and Yes to the same number lets it through. Nothing is written
    // yet, because the row is created by cmdConf.
    prompts.answer(AnsNo);
    EXPECT_FALSE(typeAndLeave(w, 2, QStringLiteral("6")));
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("La RIga '3 - 2 - 6' non è stata trovata.\r\nVuoi Inserirla?"));
    prompts.answer(AnsYes);
    EXPECT_TRUE(typeAndLeave(w, 2, QStringLiteral("6")));
    // the save refuses an empty description and keeps what was typed
    prompts.clear();
    prompts.answer(AnsOK);
    press(w, "cmdConf");
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("La descrizione è obbligatoria!")});
    EXPECT_EQ(w->form().mode(), QStringLiteral("I"));
    EXPECT_EQ(box(w, 2)->Text(), QStringLiteral("6"));
    // The refused save left the mode and the key in place, so filling in the description is enough
    // for the second press to succeed.
    box(w, 3)->setText(QStringLiteral("Fabbricati"));
    press(w, "cmdConf");
    EXPECT_EQ(stored(3, 2, 6, "descrizione"), QStringLiteral("Fabbricati"));
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(DeNiTest, AChangeWritesDescriptionGroupAndUserOfThatRowOnly) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "Immobilizzazioni", "070"}, {4, 0, 0, "Crediti", ""}});
    frmDeNi* w = open();
    RecordForm& f = w->form();
    // The user clicks into the description shown over the section's title and types.
    QWidget* fields = box(w, 3)->parentWidget();
    // childAt() gives the widget that a mouse would really hit at that point. If the label with
    // the section's title lay above the box, the click would land on the label and the typing
    // would go nowhere.
    QWidget* clicked = fields->childAt(box(w, 3)->geometry().center());
    ASSERT_EQ(clicked, box(w, 3));
    QTest::mouseClick(clicked, Qt::LeftButton);
    // Moves the cursor behind the existing text, wherever the click had put it, so that the typed
    // words are appended.
    QTest::keyClick(clicked, Qt::Key_End);
    QTest::keyClicks(clicked, QStringLiteral(" nette"));
    // Compared without case because the typed letters become capitals while the loaded ones stay
    // as stored.
    EXPECT_EQ(box(w, 3)->Text().compare(QStringLiteral("Immobilizzazioni nette"), Qt::CaseInsensitive), 0)
        << box(w, 3)->Text().toStdString();
    EXPECT_EQ(f.mode(), QStringLiteral("M")) << prompts.texts().join(u'|').toStdString();
    // Puts back an exact mixed-case text, so that the stored value can be compared letter by
    // letter after the save.
    box(w, 3)->setText(QStringLiteral("Immobilizzazioni nette"));
    EXPECT_EQ(btn(w, "cmdConf")->toolTip(), QString());
    // The tooltip is empty until the mouse enters the button, since its text is chosen then from
    // the current mode. The event is sent by hand so that no real pointer is needed.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(btn(w, "cmdConf"), &enter);
    EXPECT_EQ(btn(w, "cmdConf")->toolTip(), QStringLiteral("Conferma le modifiche"));
    // The seeded "070" splits into group 7 and sub-group 0. Emptying the group alone must clear
    // the whole code, because a sub-group has no code of its own.
    box(w, 4)->setText(QString());
    press(w, "cmdConf");
    EXPECT_EQ(f.mode(), QString());
    EXPECT_EQ(stored(3, 0, 0, "descrizione"), QStringLiteral("Immobilizzazioni nette"));
    EXPECT_EQ(stored(3, 0, 0, "gruppo"), QString());
    EXPECT_EQ(stored(3, 0, 0, "utente"), QStringLiteral("tester"));
    // The neighbour keeps its title, which shows that the update is limited to the key of the
    // changed row.
    EXPECT_EQ(stored(4, 0, 0, "descrizione"), QStringLiteral("Crediti"));
    EXPECT_EQ(shownKey(w), QStringLiteral("3//")); // the changed title stays on screen
    EXPECT_EQ(f.recordCount(), 2);
}

TEST_P(DeNiTest, EachAnswerOfThePendingChangesPrompt) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "Uno", ""}, {4, 0, 0, "Due", ""}});
    frmDeNi* w = open();
    RecordForm& f = w->form();
    // Cancel: the record, the typed values and the mode stay; the bar answers again
    box(w, 3)->setText(QStringLiteral("UNO BIS"));
    prompts.answer(AnsCancel);
    navClick(f, 2);
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Confermi le modifiche?"));
    EXPECT_EQ(prompts.requests().last().title, QStringLiteral("Ferlano: Conto Economico e del Patrimonio."));
    EXPECT_EQ(shownKey(w), QStringLiteral("3//"));
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("UNO BIS"));
    EXPECT_EQ(f.mode(), QStringLiteral("M"));
    // The bar must accept clicks again after a cancelled move; the No case below depends on it.
    EXPECT_TRUE(f.navBar()->armed());
    // No: the change is dropped and the bar moves
    prompts.answer(AnsNo);
    navClick(f, 2);
    EXPECT_EQ(shownKey(w), QStringLiteral("4//"));
    EXPECT_EQ(stored(3, 0, 0, "descrizione"), QStringLiteral("Uno"));
    // Yes with a save that its check refuses: nothing is lost, the window stays
    box(w, 3)->setText(QString());
    prompts.answer(AnsYes);
    navClick(f, 0);
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("La descrizione è obbligatoria!"));
    EXPECT_EQ(shownKey(w), QStringLiteral("4//"));
    EXPECT_EQ(f.mode(), QStringLiteral("M"));
    prompts.answer(AnsYes);
    // Closing takes the same path as moving: the refused save makes close() return false and the
    // window stays open.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("La descrizione è obbligatoria!"));
    // Yes: saved, then moved
    box(w, 3)->setText(QStringLiteral("Due bis"));
    prompts.answer(AnsYes);
    navClick(f, 0);
    // Section 4 is checked in the table because the form has already moved on to section 3.
    EXPECT_EQ(stored(4, 0, 0, "descrizione"), QStringLiteral("Due bis"));
    EXPECT_EQ(shownKey(w), QStringLiteral("3//"));
    // closing an idle window asks nothing
    prompts.clear();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(DeNiTest, ASaveThatTheDatabaseRefusesIsReportedAndKeepsTheValues) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "Uno", ""}});
    // The trigger fires on updates alone, so the seeded row and the loading of the window are not
    // touched by it. SQLite can raise the error inside the trigger body, while PostgreSQL needs a
    // separate trigger function.
    if (GetParam() == Backend::SQLite) {
        g_cnComu->execute(QStringLiteral(
            "CREATE TRIGGER desni_ferma BEFORE UPDATE ON desni BEGIN SELECT RAISE(ABORT, 'aggiornamento rifiutato'); END"));
    } else {
        g_cnComu->execute(QStringLiteral("CREATE FUNCTION comune.ferma() RETURNS trigger LANGUAGE plpgsql AS "
                                         "$$ BEGIN RAISE EXCEPTION 'aggiornamento rifiutato'; END $$"));
        g_cnComu->execute(QStringLiteral(
            "CREATE TRIGGER desni_ferma BEFORE UPDATE ON comune.desni FOR EACH ROW EXECUTE FUNCTION comune.ferma()"));
    }
    frmDeNi* w = open();
    box(w, 3)->setText(QStringLiteral("Nuovo testo"));
    press(w, "cmdConf");
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.requests()[0].text.startsWith(QStringLiteral("Il salvataggio non è riuscito")));
    // The engine's own reason has to reach the user within the form's message.
    EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("aggiornamento rifiutato")));
    EXPECT_EQ(w->form().mode(), QStringLiteral("M"));
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("Nuovo testo"));
    EXPECT_EQ(stored(3, 0, 0, "descrizione"), QStringLiteral("Uno"));
    // The failed save must end its transaction. PostgreSQL rejects every further statement in a
    // failed transaction until it is rolled back, so one left open would block later work on this
    // shared connection.
    EXPECT_FALSE(g_cnComu->inTransaction());
}

TEST_P(DeNiTest, CriteriaKeepTheModeAndAnnullaShowsTheRecordAgain) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "UNO", ""}, {4, 0, 0, "DUE", ""}});
    frmDeNi* w = open();
    RecordForm& f = w->form();
    // Moves off the first record, so that the return to "4//" after cmdAnnu cannot be mistaken for
    // a reload that starts from the top.
    navClick(f, 2);
    box(w, 3)->setText(QStringLiteral("DUE CAMBIATO"));
    EXPECT_EQ(f.mode(), QStringLiteral("M"));
    press(w, "cmdCerc"); // drops the change without asking
    EXPECT_EQ(f.mode(), QStringLiteral("R"));
    // QueryStatus() is 1 while the box takes a criterion and 0 in display. The key box, closed for
    // a shown title, opens for the search and closes again with it.
    EXPECT_EQ(box(w, 0)->QueryStatus(), 1);
    EXPECT_TRUE(box(w, 0)->isEnabled());
    box(w, 3)->setText(QStringLiteral("UNO"));
    EXPECT_EQ(f.mode(), QStringLiteral("R"));
    // Both texts depend on the mode at the moment the mouse enters: the same cmdConf offers to
    // confirm the changes in "M" and to start the search in "R".
    for (const char* b : {"cmdConf", "cmdAnnu"}) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(btn(w, b), &enter);
    }
    EXPECT_EQ(btn(w, "cmdConf")->toolTip(), QStringLiteral("Avvia la ricerca"));
    EXPECT_EQ(btn(w, "cmdAnnu")->toolTip(), QStringLiteral("Annulla la la ricerca"));
    press(w, "cmdAnnu");
    EXPECT_EQ(f.mode(), QString());
    EXPECT_EQ(shownKey(w), QStringLiteral("4//"));
    // The value of the table comes back, neither the dropped change "DUE CAMBIATO" nor the
    // criterion "UNO".
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("DUE"));
    EXPECT_EQ(box(w, 0)->QueryStatus(), 0);
    EXPECT_FALSE(box(w, 0)->isEnabled());
    EXPECT_EQ(navStates(f), "1100");
    EXPECT_TRUE(prompts.requests().isEmpty());
}

// Archivi > Stampa > Descrizioni Nota Integrativa: "Stampa" prints the titles, then closes
// the window whole, its frame in the main window with it, and the menu items come back as
// with "Esci".
TEST_P(DeNiTest, StampaClosesTheWholeWindow) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "Uno", "070"}});
    const QString pdf = QDir(home()).filePath(QStringLiteral("titoli.pdf"));
    // Sends the print to a PDF whose text can be read back. The choice is shared by the program,
    // so it is reset right after the print.
    setCurrentPrinter({PrinterChoice::File, pdf});
    QWidget* w = openFrom<QWidget>("mnuArchStamDeNI");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuArchStamDeNI"))->isEnabled());
    EXPECT_FALSE(MainForm()->exitItem()->isEnabled());
    ASSERT_TRUE(btn(w, "cmdStam")->isEnabled());
    prompts.answer(AnsOK);
    press(w, "cmdStam");
    setCurrentPrinter({});
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Stampa eseguita nel file ") + pdf +
                                           QStringLiteral(":\r\nDescrizioni Nota Integrativa.docx, 1 pagina.")});
    // simplified() reduces the gaps between the columns to single blanks. The line shows section
    // 3, group 7 from the stored "070", and the title.
    EXPECT_TRUE(pdfFileText(pdf).simplified().contains(QStringLiteral("3 7 Uno")));
    QCoreApplication::processEvents();
    // processEvents() alone may leave deferred deletions waiting, so they are delivered explicitly
    // before the frames are examined. The window may be gone after this line, and w must not be
    // used any more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QMdiSubWindow* sub : MainForm()->mdiArea()->subWindowList())
        EXPECT_FALSE(sub->isVisible()) << "an empty frame stays: " << sub->windowTitle().toStdString();
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuArchStamDeNI"))->isEnabled());
    EXPECT_TRUE(MainForm()->exitItem()->isEnabled());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(DeNiTest, DeletingRepositionsOnTheFollowerOrTheNewLast) {
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    seed({{3, 0, 0, "Uno", ""}, {4, 0, 0, "Due", ""}, {5, 0, 0, "Tre", ""}, {5, 1, 0, "Quattro", ""}});
    frmDeNi* w = open();
    RecordForm& f = w->form();
    navClick(f, 2); // "Due"
    prompts.answer(AnsNo);
    press(w, "cmdCanc");
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Sei sicuro di voler cancellare questa descrizione?"));
    EXPECT_EQ(f.recordCount(), 4);
    prompts.answer(AnsYes);
    press(w, "cmdCanc");
    // The second of four titles is deleted, so the former third takes its place on screen.
    EXPECT_EQ(shownKey(w), QStringLiteral("5//")); // the follower
    EXPECT_EQ(f.recordCount(), 3);
    navClick(f, 3);
    prompts.answer(AnsYes);
    press(w, "cmdCanc");
    // The last title, 5/1, has no follower, so the form falls back to the one before it.
    EXPECT_EQ(shownKey(w), QStringLiteral("5//")); // the new last
    EXPECT_EQ(navStates(f), "1100");
    // a section's title goes alone: the titles of its tables stay
    EXPECT_EQ(stored(5, 0, 0, "descrizione"), QStringLiteral("Tre"));
    prompts.answer(AnsYes);
    press(w, "cmdCerc");
    // Narrows the set to one title while the table still holds two, so that deleting it empties
    // the set but not the table.
    box(w, 0)->setText(QStringLiteral("3"));
    press(w, "cmdConf");
    prompts.answer(AnsYes);
    press(w, "cmdCanc"); // the only record of the set
    EXPECT_EQ(f.recordCount(), 0);
    EXPECT_EQ(f.rowKey(), 0);
    EXPECT_EQ(navStates(f), "0000");
    EXPECT_FALSE(btn(w, "cmdCanc")->isEnabled());
    // Four titles seeded and three deleted: "5//" is left in the table even though the form shows
    // an empty set.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM desni")), 1);
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

} // namespace
} // namespace fer::test
