// In-cell editing through the demo window, with real key events on the focused widget.
#include "frmDemo.h"

#include "common/prompt/Prompt.h"
#include "support/HeldKeys.h"

#include <QApplication>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using fer::test::frmDemo;

namespace {

// Drives a demo window's grid as a user would: each test builds the window with open(), puts the
// current cell with at(), sends keys with type() or key() to whatever holds the focus, then
// compares the text in the grid with the record of the same index in aRighe. Row 0 is the heading,
// the records start at 1 and an empty row closes the list, so sample() gives four rows with the
// empty one at 3. Message boxes are answered from prompts, and an answer has to be queued before
// the key that raises the box.
class DemoGrid : public ::testing::Test {
protected:
    using Riga = frmDemo::Riga;

    // A second call in the same test replaces the window, so settings made on the old one's
    // editors and grid are gone and must be made again. The function returns void because the
    // ASSERT macros need it.
    void open(qint16 maxRows = 9999, const QList<Riga>& rows = sample()) {
        w = std::make_unique<frmDemo>(maxRows);
        w->LoadRows(rows);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->grdDemo->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w->grdDemo);
        // Loading and focusing may have recorded events; tests count from an empty list.
        w->events.clear();
    }

    // The second record leaves importo, tipo and causale unset, which gives the tests blank cells
    // in row 2 beside the filled ones of row 1.
    static QList<Riga> sample() {
        Riga a;
        a.key = 17;
        a.codice = QStringLiteral("CASS");
        a.descrizione = QStringLiteral("Cassa contanti");
        a.importo = QStringLiteral("1.500");
        a.stato = QStringLiteral("S");
        a.tipo = QStringLiteral("Attivo");
        a.causale = QStringLiteral("02");
        Riga b;
        b.key = 23;
        b.codice = QStringLiteral("BANC");
        b.descrizione = QStringLiteral("abc");
        b.stato = QStringLiteral("N");
        return {a, b};
    }

    QWidget* focus() const { return QApplication::focusWidget(); }
    void key(Qt::Key k) { QTest::keyClick(focus(), k); }
    // The focus is looked up again for each character, because the first one typed on the grid
    // opens an editor and the rest must go there. Text has to stay within Latin-1: toLatin1()
    // turns any other character into 0.
    void type(const QString& text) {
        for (QChar ch : text) QTest::keyClick(focus(), ch.toLatin1());
    }
    // Moves the current cell from code and then forgets the events this raised, so a count made
    // afterwards covers only the keys that follow. It does not touch the focus: an editor left
    // open would still receive the next key.
    void at(int row, int col) {
        w->clsGrid->setRow(row);
        w->clsGrid->setCol(col);
        w->events.clear();
    }
    QString cell(int row, int col) const { return w->clsGrid->TextMatrix(row, col); }

    // Declared before the window so that it is destroyed after it, members being destroyed in
    // reverse order.
    fer::ScriptedPrompts prompts;
    std::unique_ptr<frmDemo> w;
};

TEST_F(DemoGrid, TypingOpensTheEditorOnTheCellAndEnterCommits) {
    open();
    at(3, frmDemo::ColCodi); // the empty last row
    type(QStringLiteral("x"));
    ASSERT_FALSE(w->txtCodi->isHidden());
    EXPECT_EQ(focus(), w->txtCodi);
    EXPECT_EQ(w->txtCodi->Text(), QStringLiteral("X")); // mask "L": a capital
    EXPECT_EQ(w->txtCodi->SelStart(), 1);
    // cellRect() is in the grid's coordinates while the editor is placed in those of the window,
    // hence the grid's own position is added.
    EXPECT_EQ(w->txtCodi->geometry().topLeft(),
              w->grdDemo->pos() + w->grdDemo->cellRect(3, frmDemo::ColCodi).topLeft());
    EXPECT_EQ(cell(3, 0), QStringLiteral(">>"));
    // The mask refuses the 7 here, so x, y, 7, z ends as XYZ.
    type(QStringLiteral("y7z"));
    key(Qt::Key_Return);
    EXPECT_TRUE(w->txtCodi->isHidden());
    EXPECT_EQ(focus(), w->grdDemo);
    EXPECT_EQ(cell(3, frmDemo::ColCodi), QStringLiteral("XYZ"));
    EXPECT_EQ(w->aRighe[3].codice, QStringLiteral("XYZ"));
    EXPECT_EQ(w->clsGrid->Row(), 3); // Enter in the editor does not move
}

// Keys that type punctuation are characters, never the navigation keys that share their
// character codes ("-" Insert, "." Delete, "'" Right, "(" Down, "&" Up, "%" Left).
TEST_F(DemoGrid, PunctuationTypedInACellIsTextAndMovesNothing) {
    open();
    at(1, frmDemo::ColDesc);
    const QString text = QStringLiteral("-dell'anno (50%) & c.");
    type(text);
    ASSERT_FALSE(w->txtDesc->isHidden());
    EXPECT_EQ(focus(), w->txtDesc);
    EXPECT_EQ(w->txtDesc->Text(), text);
    key(Qt::Key_Return);
    // The opening "-" taken for Insert would have put a blank row at 1, making five rows and
    // pushing BANC from row 2 to row 3.
    EXPECT_EQ(w->clsGrid->Rows(), 4);
    EXPECT_EQ(w->clsGrid->Row(), 1);
    EXPECT_EQ(w->clsGrid->Col(), frmDemo::ColDesc);
    EXPECT_EQ(cell(1, frmDemo::ColDesc), text);
    EXPECT_EQ(cell(2, frmDemo::ColCodi), QStringLiteral("BANC"));
}

// A stored backtick is an apostrophe on screen and in the editor; an edit that leaves the
// text as shown leaves the cell's stored text, a changed one takes what was typed.
TEST_F(DemoGrid, AStoredBacktickIsShownAndEditedAsAnApostrophe) {
    QList<Riga> rows = sample();
    rows[0].descrizione = QStringLiteral("Acquisizioni dell`esercizio");
    open(9999, rows);
    // Asks the delegate for the text it would paint, since the model goes on holding the backtick.
    // With a delegate of another type it gives an empty string and the comparisons fail.
    const auto shown = [&](int row, int col) {
        auto* d = qobject_cast<QStyledItemDelegate*>(w->grdDemo->itemDelegate());
        return d ? d->displayText(w->grdDemo->model()->index(row, col).data(), QLocale()) : QString();
    };
    EXPECT_EQ(shown(1, frmDemo::ColDesc), QStringLiteral("Acquisizioni dell'esercizio"));
    EXPECT_EQ(cell(1, frmDemo::ColDesc), QStringLiteral("Acquisizioni dell`esercizio"));
    at(1, frmDemo::ColDesc);
    // A space typed on the grid opens the editor with the cell's text and is not itself inserted.
    type(QStringLiteral(" "));
    EXPECT_EQ(w->txtDesc->Text(), QStringLiteral("Acquisizioni dell'esercizio"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(1, frmDemo::ColDesc), QStringLiteral("Acquisizioni dell`esercizio"));
    type(QStringLiteral(" "));
    w->txtDesc->end(false);
    type(QStringLiteral("!"));
    key(Qt::Key_Return);
    // A changed text is stored whole as the editor held it, so the backtick that nobody touched
    // becomes an apostrophe in the cell too.
    EXPECT_EQ(cell(1, frmDemo::ColDesc), QStringLiteral("Acquisizioni dell'esercizio!"));
    EXPECT_EQ(shown(1, frmDemo::ColDesc), QStringLiteral("Acquisizioni dell'esercizio!"));
    EXPECT_EQ(w->aRighe[1].descrizione, QStringLiteral("Acquisizioni dell'esercizio!"));
}

// The dot in "1.500" groups thousands and is dropped for editing. With the caret at the end, 0, x,
// 0 adds two zeros to 1500, the x being refused, and the commit groups 150000 again as 150.000.
TEST_F(DemoGrid, AnAmountIsEditedInItsEntryFormatAndCommittedInItsDisplayFormat) {
    open();
    at(1, frmDemo::ColImpo); // "1.500"
    type(QStringLiteral(" "));
    EXPECT_EQ(w->txtImpo->Text(), QStringLiteral("1500"));
    key(Qt::Key_End);
    type(QStringLiteral("0x0"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(1, frmDemo::ColImpo), QStringLiteral("150.000"));
    EXPECT_EQ(w->aRighe[1].importo, QStringLiteral("150.000"));
}

// The amount must not be formatted while it is being typed. For "9,5" the field holds "9" with the
// caret after it, then "9,5", and only Enter makes it "9,50". The "-5" case also needs a lone
// minus, not yet a number, to stand as the first character.
TEST_F(DemoGrid, AnAmountOpenedByATypedDigitHoldsJustThatDigitUntilCommitted) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    for (const Case& c : {Case{"9,5", "9,50"}, Case{"1234,56", "1.234,56"}, Case{"7", "7,00"}, Case{"0,5", "0,50"}, Case{"-5", "-5,00"}}) {
        // A new window for each case, so that row 2 has its amount empty again and no earlier
        // commit is left in it.
        open();
        // Format strings write the decimals with a point and the groups with a comma; the
        // resulting text has them the other way round, as 1234,56 stored as 1.234,56 shows.
        w->txtImpo->setinformat(QStringLiteral("##########0.00"));
        w->txtImpo->setoutformat(QStringLiteral("###,###,##0.00"));
        at(2, frmDemo::ColImpo); // empty
        const QString typed = QString::fromLatin1(c.typed);
        type(typed.left(1));
        EXPECT_EQ(w->txtImpo->Text(), typed.left(1)) << c.typed;
        EXPECT_EQ(w->txtImpo->SelStart(), 1) << c.typed;
        type(typed.mid(1));
        EXPECT_EQ(w->txtImpo->Text(), typed) << c.typed;
        key(Qt::Key_Return);
        EXPECT_EQ(cell(2, frmDemo::ColImpo), QString::fromLatin1(c.stored)) << c.typed;
        EXPECT_EQ(w->aRighe[2].importo, QString::fromLatin1(c.stored)) << c.typed;
    }
}

// A quick click on a button right after a click on a grid cell: the button's release is
// already waiting when its press comes in, and the grid loses the focus inside that press.
TEST_F(DemoGrid, AQuickClickOnAButtonAfterAGridCellIsNotLost) {
    open();
    auto* cmd = new QPushButton(QStringLiteral("Conferma"), w.get());
    cmd->setGeometry(w->grdDemo->geometry().left(), w->grdDemo->geometry().bottom() + 8, 120, 30);
    cmd->show();
    int clicks = 0;
    QObject::connect(cmd, &QPushButton::clicked, cmd, [&] { ++clicks; });
    // Mouse events go to the viewport, so the cell's centre is brought from the grid's coordinates
    // to the viewport's.
    const QPoint inCell = w->grdDemo->cellRect(1, frmDemo::ColDesc).center() - w->grdDemo->viewport()->pos();
    QTest::mouseClick(w->grdDemo->viewport(), Qt::LeftButton, {}, inCell);
    ASSERT_EQ(w->clsGrid->Row(), 1);
    ASSERT_EQ(w->clsGrid->Col(), frmDemo::ColDesc);
    ASSERT_EQ(focus(), w->grdDemo);

    const QPoint onButton = cmd->rect().center();
    // Queued before the press is sent: if handling the press runs the event loop, as a commit on
    // losing the focus may, the release arrives inside it. Otherwise processEvents() below
    // delivers it. Either way the button must count one click and not stay down.
    QTimer::singleShot(0, cmd, [&] { QTest::mouseRelease(cmd, Qt::LeftButton, {}, onButton); });
    QTest::mousePress(cmd, Qt::LeftButton, {}, onButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(cmd->isDown());
    EXPECT_EQ(focus(), cmd);
    EXPECT_EQ(cell(1, 0), QString()); // the grid's marker goes with the focus

    // A click into the grid and another quick click on the button: each counts once.
    QTest::mouseClick(w->grdDemo->viewport(), Qt::LeftButton, {}, inCell);
    ASSERT_EQ(focus(), w->grdDemo);
    EXPECT_EQ(cell(1, 0), QStringLiteral(">>"));
    QTimer::singleShot(0, cmd, [&] { QTest::mouseRelease(cmd, Qt::LeftButton, {}, onButton); });
    QTest::mousePress(cmd, Qt::LeftButton, {}, onButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 2);
}

TEST_F(DemoGrid, EscDropsTheEdit) {
    open();
    at(1, frmDemo::ColDesc);
    // The first letter replaces the cell's text instead of adding to it, so "nuovo" would be the
    // whole new value if Esc let it through.
    type(QStringLiteral("nuovo"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(w->txtDesc->isHidden());
    EXPECT_EQ(focus(), w->grdDemo);
    EXPECT_EQ(cell(1, frmDemo::ColDesc), QStringLiteral("Cassa contanti"));
    EXPECT_EQ(w->aRighe[1].descrizione, QStringLiteral("Cassa contanti"));
}

TEST_F(DemoGrid, SpaceOpensWithTheCellTextAndAKeyTheMaskRefusesOpensEmpty) {
    open();
    at(2, frmDemo::ColDesc);
    type(QStringLiteral(" "));
    EXPECT_EQ(w->txtDesc->Text(), QStringLiteral("abc"));
    key(Qt::Key_Escape);
    at(3, frmDemo::ColCodi);
    type(QStringLiteral("7"));
    EXPECT_FALSE(w->txtCodi->isHidden());
    EXPECT_EQ(w->txtCodi->Text(), QString());
    key(Qt::Key_Escape);
    key(Qt::Key_Backspace); // a control key opens nothing
    EXPECT_TRUE(w->txtCodi->isHidden());
}

// Inside the text the arrows move the caret; at either end they commit and move one column,
// reported by a single RowColChange. A space opens the editor with the caret at the end, so Right
// leaves at once, while Left first goes from 4 to 3 in "abcd" and leaves only after Home.
TEST_F(DemoGrid, LeftAndRightLeaveTheEditorOnlyAtTheCaretEnds) {
    open();
    at(2, frmDemo::ColDesc);
    type(QStringLiteral(" ")); // "abc", caret at the end
    key(Qt::Key_Right);
    EXPECT_EQ(w->clsGrid->Col(), frmDemo::ColImpo);
    EXPECT_TRUE(w->txtDesc->isHidden());
    EXPECT_EQ(w->events.count(QStringLiteral("RowColChange")), 1);

    at(2, frmDemo::ColDesc);
    type(QStringLiteral(" "));
    type(QStringLiteral("d")); // "abcd"
    key(Qt::Key_Left);
    EXPECT_FALSE(w->txtDesc->isHidden());
    EXPECT_EQ(w->txtDesc->SelStart(), 3);
    key(Qt::Key_Home);
    w->events.clear();
    key(Qt::Key_Left); // at the start: commit, one column left
    EXPECT_TRUE(w->txtDesc->isHidden());
    EXPECT_EQ(cell(2, frmDemo::ColDesc), QStringLiteral("abcd"));
    EXPECT_EQ(w->aRighe[2].descrizione, QStringLiteral("abcd"));
    EXPECT_EQ(w->clsGrid->Col(), frmDemo::ColCodi);
    EXPECT_EQ(w->events.count(QStringLiteral("RowColChange")), 1);
    EXPECT_EQ(w->events.last(), QStringLiteral("RowColChange"));

    // In the first column after the fixed ones Left does nothing.
    at(2, frmDemo::ColNume);
    // This column has no editor of its own, so the test opens txtDesc on it by calling GridEdit
    // directly with 32, the code of a space.
    int space = 32;
    w->clsGrid->GridEdit(w->txtDesc, space);
    // With the caret elsewhere Left would just move it, and the check would say nothing about the
    // first column.
    w->txtDesc->setSelStart(0);
    key(Qt::Key_Left);
    EXPECT_FALSE(w->txtDesc->isHidden());
    EXPECT_EQ(w->clsGrid->Col(), frmDemo::ColNume);
}

TEST_F(DemoGrid, UpAndDownMoveRowsCommittingFirst) {
    open();
    at(2, frmDemo::ColDesc);
    type(QStringLiteral("q"));
    key(Qt::Key_Up);
    EXPECT_EQ(w->clsGrid->Row(), 1);
    EXPECT_EQ(cell(2, frmDemo::ColDesc), QStringLiteral("q"));
    EXPECT_EQ(cell(1, 0), QStringLiteral(">>"));
    EXPECT_EQ(cell(2, 0), QString());
    EXPECT_EQ(w->events.count(QStringLiteral("RowColChange")), 1);
    // The move gave the focus back to the grid, so this letter opens a new edit on row 1.
    type(QStringLiteral("w"));
    key(Qt::Key_Up); // on the first data row: nothing
    EXPECT_EQ(w->clsGrid->Row(), 1);
    // The refused Up commits nothing: "w" is still in the open editor and reaches the cell only
    // with the Down that follows.
    EXPECT_EQ(focus(), w->txtDesc);
    key(Qt::Key_Down);
    EXPECT_EQ(w->clsGrid->Row(), 2);
    EXPECT_EQ(cell(1, frmDemo::ColDesc), QStringLiteral("w"));
}

// The limit counts the heading row. With 5, the four rows present allow one more; once there are
// five, Down shows the end-of-list message and keeps the editor open.
TEST_F(DemoGrid, DownOnTheLastRowAppendsWhileUnderTheLimit) {
    open(5); // rows 0..3: heading, two records, the empty row
    at(3, frmDemo::ColCodi);
    type(QStringLiteral("abc"));
    key(Qt::Key_Down);
    ASSERT_EQ(w->clsGrid->Rows(), 5);
    EXPECT_EQ(w->clsGrid->Row(), 4);
    EXPECT_EQ(w->clsGrid->Col(), frmDemo::ColCodi); // the column stays
    EXPECT_EQ(cell(3, frmDemo::ColCodi), QStringLiteral("ABC")); // committed into the old last row
    EXPECT_EQ(w->aRighe.size(), 5);
    EXPECT_EQ(w->aRighe[3].codice, QStringLiteral("ABC"));
    EXPECT_EQ(w->clsGrid->bkmk(4), 0);
    EXPECT_EQ(cell(4, 0), QStringLiteral(">>"));
    EXPECT_EQ(cell(4, frmDemo::ColNume), QStringLiteral("4"));
    EXPECT_TRUE(w->events.contains(QStringLiteral("RowAppended")));
    EXPECT_FALSE(w->events.contains(QStringLiteral("BeforeAppendRow")));

    type(QStringLiteral("d"));
    // The box is raised and answered inside the next key(), so its answer has to be waiting
    // already.
    prompts.answer(fer::AnsOK);
    key(Qt::Key_Down); // Rows 5 = MaxRows
    EXPECT_EQ(w->clsGrid->Rows(), 5);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().text, QStringLiteral("Fine dell'elenco."));
    EXPECT_EQ(prompts.requests().first().title, QStringLiteral("Ferlano"));
    EXPECT_EQ(prompts.requests().first().icon, fer::MsgIcon::Exclamation);
    EXPECT_EQ(focus(), w->txtCodi); // the edit goes on
}

// A limit of 0 means that Down appends nothing, not that rows are unlimited. The first pass tests
// this with appending allowed, the second a limit of 9999 with appending forbidden; both end in
// the same message.
TEST_F(DemoGrid, DownOnTheLastRowWithNoLimitOrAVetoEndsTheList) {
    for (bool veto : {false, true}) {
        open(veto ? 9999 : 0);
        w->clsGrid->setCanAppendRow(!veto);
        at(3, frmDemo::ColCodi);
        type(QStringLiteral("a"));
        // The prompts outlive the window of the first pass, so its recorded message is cleared or
        // the second pass would find two.
        prompts.clear();
        prompts.answer(fer::AnsOK);
        key(Qt::Key_Down);
        EXPECT_EQ(w->clsGrid->Rows(), 4) << veto;
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Fine dell'elenco.")}) << veto;
    }
}

// Insert at row 2 puts a blank record with key 0 there and moves BANC, key 23, to row 3. Deleting
// row 1 then moves both up, leaving NUOV at 1 and BANC at 2. If aRighe missed either shift, the
// save would write one row's figures under another's key.
TEST_F(DemoGrid, InsertAndDeleteKeepTheWindowsRecordsInStep) {
    open();
    at(2, frmDemo::ColDesc);
    key(Qt::Key_Insert);
    ASSERT_EQ(w->clsGrid->Rows(), 5);
    EXPECT_EQ(w->aRighe[3].key, 23);
    EXPECT_EQ(w->aRighe[2].key, 0);
    EXPECT_EQ(w->clsGrid->Col(), frmDemo::ColCodi);
    EXPECT_EQ(cell(3, frmDemo::ColNume), QStringLiteral("3"));
    type(QStringLiteral("nuov"));
    key(Qt::Key_Return);

    at(1, frmDemo::ColCodi);
    prompts.answer(fer::AnsNo); // refused
    key(Qt::Key_Delete);
    EXPECT_EQ(w->clsGrid->Rows(), 5);
    EXPECT_EQ(cell(1, frmDemo::ColCodi), QStringLiteral("CASS"));
    prompts.answer(fer::AnsYes);
    key(Qt::Key_Delete);
    EXPECT_EQ(w->clsGrid->Rows(), 4);
    EXPECT_EQ(cell(1, frmDemo::ColCodi), QStringLiteral("NUOV"));
    EXPECT_EQ(w->aRighe[1].codice, QStringLiteral("NUOV"));
    EXPECT_EQ(w->aRighe[2].key, 23);

    // The deleted record is remembered by its key, 17. NUOV has key 0 and counts as inserted, BANC
    // is listed as updated although none of its cells was edited, and the empty last row is not
    // counted.
    const frmDemo::SavePlan plan = w->PlanSave();
    EXPECT_EQ(plan.deleted, QList<qint32>{17});
    EXPECT_EQ(plan.updated, QList<qint32>{23});
    EXPECT_EQ(plan.inserted, 1);
}

TEST_F(DemoGrid, TheOptionFrameTakesItsLetters) {
    open();
    at(1, frmDemo::ColStat); // "S"
    // A letter that names an option goes straight into the cell without showing the frame; only
    // the space opens it, on the option matching the stored value.
    type(QStringLiteral("n"));
    EXPECT_EQ(cell(1, frmDemo::ColStat), QStringLiteral("N")); // written at once
    EXPECT_TRUE(w->fmeStat->isHidden());
    type(QStringLiteral("x")); // no option: nothing
    EXPECT_EQ(cell(1, frmDemo::ColStat), QStringLiteral("N"));

    at(2, frmDemo::ColStat); // "N"
    type(QStringLiteral(" "));
    EXPECT_FALSE(w->fmeStat->isHidden());
    EXPECT_EQ(focus(), w->optStat[1]);
    EXPECT_TRUE(w->optStat[1]->isChecked());
    // The click changes the frame's value alone; the cell and the record get it with Enter.
    w->optStat[0]->click(); // the user picks "S"
    EXPECT_EQ(w->fmeStat->Value(), QStringLiteral("S"));
    key(Qt::Key_Return);
    EXPECT_TRUE(w->fmeStat->isHidden());
    EXPECT_EQ(cell(2, frmDemo::ColStat), QStringLiteral("S"));
    EXPECT_EQ(w->aRighe[2].stato, QStringLiteral("S"));

    at(3, frmDemo::ColStat); // empty: the space chooses the first option
    type(QStringLiteral(" "));
    EXPECT_EQ(w->fmeStat->Value(), QStringLiteral("S"));
    key(Qt::Key_Escape);
}

// The letters y and n set the box, but the cell stores "S" when checked and an empty text when
// not, never the letter typed.
TEST_F(DemoGrid, TheCheckBoxTakesItsLetters) {
    open();
    at(2, frmDemo::ColAtti);
    type(QStringLiteral("y"));
    EXPECT_FALSE(w->chkAtti->isHidden());
    EXPECT_TRUE(w->chkAtti->isChecked());
    const QRect c = w->grdDemo->cellRect(2, frmDemo::ColAtti).translated(w->grdDemo->pos());
    EXPECT_EQ(w->chkAtti->geometry().center().y(), c.center().y()); // centred on the cell
    key(Qt::Key_Return); // the controller leaves the check box shown: the window's commit hides it
    EXPECT_EQ(cell(2, frmDemo::ColAtti), QStringLiteral("S"));
    EXPECT_TRUE(w->aRighe[2].attivo);
    EXPECT_TRUE(w->chkAtti->isHidden());

    type(QStringLiteral("n"));
    EXPECT_FALSE(w->chkAtti->isChecked());
    key(Qt::Key_Return);
    EXPECT_EQ(cell(2, frmDemo::ColAtti), QString());
    // The cell is empty here, so opening it by a space shows the box already flipped to checked,
    // and the second space flips it back.
    type(QStringLiteral(" "));
    EXPECT_TRUE(w->chkAtti->isChecked()); // the space flips
    type(QStringLiteral(" "));
    EXPECT_FALSE(w->chkAtti->isChecked());
}

// Unlike in the text editors, Up and Down in a list editor choose an entry and must not commit or
// change the row: from "02" Up goes to "01" with the grid still on row 1.
TEST_F(DemoGrid, ComboEditorsSearchAndKeepTheirArrowKeys) {
    open();
    at(2, frmDemo::ColTipo);
    type(QStringLiteral("p"));
    EXPECT_EQ(w->cmbTipo->currentText(), QStringLiteral("Passivo"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(2, frmDemo::ColTipo), QStringLiteral("Passivo"));

    at(1, frmDemo::ColCaus); // "02"
    type(QStringLiteral(" "));
    EXPECT_EQ(w->TDBCaus->Text(), QStringLiteral("02"));
    key(Qt::Key_Up); // the list takes it, the grid row stays
    EXPECT_EQ(w->clsGrid->Row(), 1);
    EXPECT_EQ(w->TDBCaus->Text(), QStringLiteral("01"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(1, frmDemo::ColCaus), QStringLiteral("01"));
}

TEST_F(DemoGrid, ADoubleClickOpensTheEditorWithTheCellText) {
    open();
    at(1, frmDemo::ColDesc);
    const QPoint p = w->grdDemo->cellRect(1, frmDemo::ColDesc).center() - w->grdDemo->viewport()->pos();
    QTest::mouseDClick(w->grdDemo->viewport(), Qt::LeftButton, {}, p);
    EXPECT_FALSE(w->txtDesc->isHidden());
    EXPECT_EQ(w->txtDesc->Text(), QStringLiteral("Cassa contanti"));
}

// An editor can be refused by the row, by the column or by the window. The first is tried by
// calling GridEdit on row 0 itself, the others with keys sent to the grid.
TEST_F(DemoGrid, NothingOpensOnAHeadingRowOrAColumnWithoutEditorOrInAReadOnlyWindow) {
    open();
    int k = 'a';
    w->clsGrid->setRow(0);
    w->clsGrid->GridEdit(w->txtCodi, k);
    EXPECT_TRUE(w->txtCodi->isHidden());
    at(1, frmDemo::ColNume); // no editor for "N."
    type(QStringLiteral("5"));
    EXPECT_EQ(focus(), w->grdDemo);
    w->readOnly = true;
    at(1, frmDemo::ColDesc);
    type(QStringLiteral("z"));
    key(Qt::Key_Insert);
    key(Qt::Key_Delete);
    key(Qt::Key_Return);
    EXPECT_EQ(focus(), w->grdDemo);
    EXPECT_EQ(w->clsGrid->Rows(), 4);
    // In a read-only window Delete must stop before its question, not merely ignore the answer.
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_F(DemoGrid, AGridWithoutDataRowsTakesKeysWithoutHarm) {
    open(0, {});
    // Loading an empty list still leaves the blank closing row; cutting to one row removes that as
    // well.
    w->clsGrid->setRows(1); // headings only
    for (Qt::Key k : {Qt::Key_A, Qt::Key_Space, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Down}) key(k);
    EXPECT_EQ(w->clsGrid->Rows(), 1);
    // Enter adds this row even with the limit of 0 under which Down appends nothing, and aRighe
    // grows with it, one entry for each grid row including the heading.
    key(Qt::Key_Return); // Enter adds the first row
    EXPECT_EQ(w->clsGrid->Rows(), 2);
    EXPECT_EQ(w->aRighe.size(), 2);
}

// Grid windows whose commit, when a cell is left, writes their figures again cell by cell
// (the totals, the numbers of the rows) and comes back to the cell it stored: arrow keys
// typed at once, a held key, move one row each, the current cell, its highlight and the
// row marker together, in every column and when the grid scrolls; each move reports the
// cell it leaves and the one it enters once.
TEST_F(DemoGrid, HeldArrowKeysMoveOneRowEachWhileTheCommitRedraws) {
    QList<Riga> rows;
    for (int i = 1; i <= 40; ++i) {
        Riga r;
        r.key = i;
        r.descrizione = QStringLiteral("Riga %1").arg(i);
        r.importo = QString::number(i * 10);
        rows << r;
    }
    open(9999, rows);
    fer::grdComm* g = w->clsGrid;
    QObject::connect(g, &fer::grdComm::LeaveCell, w.get(), [g] {
        // The cell being left is noted first and set again at the end, so that the redraw does not
        // decide where the arrow key moves from.
        const int row = g->Row(), col = g->Col();
        for (int r = g->FixedRows(); r < g->Rows(); ++r)
            g->CellFrmt(r, frmDemo::ColNume, QString::number(r), QString(), 7, false, false, false, false, 0,
                        0xFFFFFF, QString(), 0, 0);
        g->setRow(row);
        g->setCol(col);
    });
    // The last row must lie below the visible part, or the long run of Down keys would never make
    // the grid scroll.
    ASSERT_GT(w->grdDemo->rowViewportPosition(g->Rows() - 1), w->grdDemo->viewport()->height());
    fer::test::KeyTrail trail(w->grdDemo);
    // Each run starts where the one before it ended: 1 down to 31, up to 18, down to 24, up to 15.
    // Changing a count or the order also changes the row checked at the end.
    const struct {
        int col;
        Qt::Key key;
        int n;
    } cases[] = {
        {frmDemo::ColImpo, Qt::Key_Down, 30}, // from row 1, the grid scrolling
        {frmDemo::ColImpo, Qt::Key_Up, 13},
        {frmDemo::ColDesc, Qt::Key_Down, 6},
        {frmDemo::ColDesc, Qt::Key_Up, 9},
    };
    at(1, frmDemo::ColImpo);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.key == Qt::Key_Down ? " Down" : " Up") << " in column " << c.col);
        // The column is changed before the events and the trail are cleared, so this move is not
        // counted among those of the keys.
        if (g->Col() != c.col) g->setCol(c.col);
        w->events.clear();
        trail.rows.clear();
        const int start = g->Row();
        fer::test::typeAtOnce(w.get(), c.key, c.n);
        QList<int> expected;
        // Every row passed is expected, not just the last: 13 Up from 31 must give 30, 29 and so
        // on to 18, with none skipped or repeated.
        for (int i = 1; i <= c.n; ++i) expected << start + (c.key == Qt::Key_Down ? i : -i);
        EXPECT_EQ(trail.rows, expected);
        EXPECT_EQ(g->Col(), c.col);
        // Exactly one of each per key: the setRow and setCol calls made by the commit itself must
        // not add to the counts.
        EXPECT_EQ(w->events.count(QStringLiteral("LeaveCell")), c.n);
        EXPECT_EQ(w->events.count(QStringLiteral("EnterCell")), c.n);
        EXPECT_EQ(w->events.count(QStringLiteral("RowColChange")), c.n);
    }
    EXPECT_TRUE(trail.disagree.isEmpty()) << trail.disagree.join(u'|').toStdString();
    // The digits typed after a held key go into the cell reached.
    fer::test::typeAtOnce(w.get(), {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_7, QStringLiteral("7")},
                                    {Qt::Key_Return, QStringLiteral("\r")}});
    // The last run ended on row 15 in the description column; two more Down lead to 17, where the
    // 7 opens the editor and Enter stores it.
    EXPECT_EQ(g->Row(), 17);
    EXPECT_EQ(w->aRighe[17].descrizione, QStringLiteral("7"));
}

} // namespace
