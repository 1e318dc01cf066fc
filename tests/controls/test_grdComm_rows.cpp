// Rows, row keys and cell arrays of the grid controller, driven by the grid's own keys.
#include "common/grdComm.h"
#include "common/prompt/Prompt.h"
#include "types/AppError.h"
#include "platform/controls/FlexGrid.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using fer::grdComm;
using fer::controls::FlexGrid;

namespace {

// Every test works on a grid of three columns and one heading row, and reads the order of the
// controller's signals from events. The scripted prompts answer message boxes, so no test waits
// for a user.
class GridRows : public ::testing::Test {
protected:
    void SetUp() override {
        grid = new FlexGrid(&host);
        c.InitGrid(grid, 0, QStringLiteral("Prova"), QStringLiteral("    |<A|<B"), 1, 0, 0, 0);
        const char* names[] = {"Click", "RowDeleted", "RowInserted", "RowAppended", "AfterDeleteRow", "AfterInsertRow",
                               "AfterAppendRow", "BeforeDeleteRow", "BeforeInsertRow", "BeforeAppendRow"};
        // The signals stand in the same order as the names above, because the loop pairs them by
        // index; a new one must go into both arrays at the same place and raise the loop's bound.
        void (grdComm::*sigs[])() = {&grdComm::Click, &grdComm::RowDeleted, &grdComm::RowInserted,
                                     &grdComm::RowAppended, &grdComm::AfterDeleteRow, &grdComm::AfterInsertRow,
                                     &grdComm::AfterAppendRow, &grdComm::BeforeDeleteRow, &grdComm::BeforeInsertRow,
                                     &grdComm::BeforeAppendRow};
        for (int i = 0; i < 10; ++i) {
            const QString n = QString::fromLatin1(names[i]);
            QObject::connect(&c, sigs[i], [this, n] { events << n; });
        }
        // KeyDown takes its arguments by reference and does not fit the array type, so it is
        // connected on its own and logged with its key code.
        QObject::connect(&c, &grdComm::KeyDown, [this](int& k, int&) { events << QStringLiteral("KeyDown %1").arg(k); });
    }

    // `data` data rows under the fixed row; row r carries key keys[r-1], texts "r<r>a"/"r<r>b"
    // and cell entries r*10+c.
    void fill(int data, const QList<qint32>& keys) {
        // Rows must be set before InitBkmk, which sizes the arrays from it.
        c.setRows(c.FixedRows() + data);
        c.InitBkmk();
        for (int r = c.FixedRows(); r < c.Rows(); ++r) {
            // QList::value gives 0 past the end, so fill(9, {}) leaves every data row with key 0.
            c.setbkmk(r, keys.value(r - 1));
            c.setTextMatrix(r, 1, QStringLiteral("r%1a").arg(r));
            c.setTextMatrix(r, 2, QStringLiteral("r%1b").arg(r));
            for (int col = 0; col < c.Cols(); ++col) {
                // The entries differ from those of a reset row (0, true and a blank), so a row
                // that was moved can be told from one that was reset. Row 2, column 1 holds 21,
                // -21, false and 'c'.
                c.setni_rig(r, col, r * 10 + col);
                c.setni_col(r, col, -(r * 10 + col));
                c.setni_edt(r, col, false);
                c.setni_tip(r, col, QString(QChar('a' + r)));
            }
        }
        // Drops what the filling itself raised, so tests compare only the events of their own
        // steps.
        events.clear();
    }

    // The key goes to the grid widget, not to the controller, so the tests also cover the way from
    // one to the other.
    void press(Qt::Key k) { QTest::keyClick(grid, k); }

    fer::ScriptedPrompts prompts;
    QWidget host;
    FlexGrid* grid = nullptr;
    grdComm c;
    QStringList events;
};

TEST_F(GridRows, InsertMovesTheRowsBelowWithTheirKeysEntriesAndTexts) {
    fill(5, {11, 12, 13, 14, 15}); // rows 0..5
    c.setRow(3);
    press(Qt::Key_Insert);
    ASSERT_EQ(c.Rows(), 7);
    for (int r = 4; r <= 6; ++r) {
        // Old row 3 with key 13 is now row 4: 10 + 4 - 1 = 13. Texts and cell entries must shift
        // by the same one row, or a key would end up beside another row's data.
        EXPECT_EQ(c.bkmk(r), 10 + r - 1);
        EXPECT_EQ(c.TextMatrix(r, 1), QStringLiteral("r%1a").arg(r - 1));
        EXPECT_EQ(c.ni_rig(r, 2), (r - 1) * 10 + 2);
        EXPECT_EQ(c.ni_tip(r, 0), QString(QChar('a' + r - 1)));
    }
    EXPECT_EQ(c.bkmk(3), 0);
    EXPECT_EQ(c.TextMatrix(3, 1), QString());
    for (int col = 0; col < c.Cols(); ++col) {
        EXPECT_TRUE(c.ni_edt(3, col));
        EXPECT_EQ(c.ni_tip(3, col), QStringLiteral(" "));
        EXPECT_EQ(c.ni_rig(3, col), 0);
    }
    EXPECT_EQ(c.Row(), 3);
    EXPECT_EQ(c.Col(), 1); // the first editable column
    EXPECT_EQ(c.TextMatrix(3, 0), QStringLiteral(">>"));
    // An insert that succeeds uses up the key: no KeyDown follows. AfterInsertRow comes before
    // RowInserted.
    EXPECT_EQ(events, QStringList({"BeforeInsertRow", "AfterInsertRow", "RowInserted"}));
}

TEST_F(GridRows, DeleteKeepsTheKeysOfDeletedRowsForTheSave) {
    fill(4, {17, 0, 23, 30});
    c.setRow(1);
    press(Qt::Key_Delete); // key 17
    EXPECT_EQ(c.Rows(), 4);
    EXPECT_EQ(c.bkmk(1), 0);
    EXPECT_EQ(c.TextMatrix(1, 1), QStringLiteral("r2a"));
    EXPECT_EQ(c.ni_rig(1, 1), 21);
    // The row that moved up has key 0, so it is removed without adding to the deleted keys, and 23
    // lands right after 17.
    press(Qt::Key_Delete); // key 0: nothing to delete in the archive
    press(Qt::Key_Delete); // key 23
    EXPECT_EQ(c.Rows(), 2);
    // n_dbmk is the last index in use, not a count: two keys are kept at 0 and 1. It is also 0
    // when the list is empty, so dBmk(0) has to be looked at as well.
    EXPECT_EQ(c.n_dbmk(), 1);
    EXPECT_EQ(c.dBmk(0), 17);
    EXPECT_EQ(c.dBmk(1), 23);
    EXPECT_EQ(c.bkmk(1), 30);
    EXPECT_EQ(events.count(QStringLiteral("RowDeleted")), 3);
    EXPECT_FALSE(events.contains(QStringLiteral("KeyDown 46")));
}

TEST_F(GridRows, DeleteOnTheOnlyDataRowEmptiesIt) {
    fill(1, {5});
    // The data row is already current after fill. It cannot go, since a data row must remain under
    // the heading, so it is cleared and its key 5 still joins the deleted ones.
    press(Qt::Key_Delete);
    EXPECT_EQ(c.Rows(), 2);
    EXPECT_EQ(c.TextMatrix(1, 1), QString());
    EXPECT_EQ(c.bkmk(1), 0);
    EXPECT_TRUE(c.ni_edt(1, 2));
    EXPECT_EQ(c.dBmk(0), 5);
    EXPECT_EQ(events, QStringList({"BeforeDeleteRow", "AfterDeleteRow", "RowDeleted"}));
}

TEST_F(GridRows, AVetoedDeleteChangesNothing) {
    fill(3, {7, 8, 9});
    // The controller reads the permission after raising BeforeDeleteRow, so a handler can refuse
    // by clearing it. The fixture's own handler was connected earlier and logs the name first.
    QObject::connect(&c, &grdComm::BeforeDeleteRow, [this] { c.setCanDeleteRow(false); });
    c.setRow(2);
    press(Qt::Key_Delete);
    EXPECT_EQ(c.Rows(), 4);
    EXPECT_EQ(c.bkmk(2), 8);
    EXPECT_EQ(c.TextMatrix(2, 1), QStringLiteral("r2a"));
    EXPECT_EQ(c.dBmk(0), 0);
    // A refused key is passed on as KeyDown; 46 is the code of Delete.
    EXPECT_EQ(events, QStringList({"BeforeDeleteRow", "KeyDown 46"}));
}

TEST_F(GridRows, RowKeysOnAHeadingRowOrAGridWithoutDataRowsDoNothing) {
    fill(2, {1, 2});
    c.setRow(0); // a heading row made current by code
    press(Qt::Key_Delete);
    press(Qt::Key_Insert);
    EXPECT_EQ(c.Rows(), 3);
    EXPECT_EQ(c.TextMatrix(0, 1), QStringLiteral("A"));
    EXPECT_EQ(c.bkmk(1), 1);
    // The Before signals are raised even where no row can be changed, so their handlers must not
    // take a data row for granted.
    EXPECT_EQ(events, QStringList({"BeforeDeleteRow", "KeyDown 46", "BeforeInsertRow", "KeyDown 45"}));

    events.clear();
    c.setRows(1); // headings only
    press(Qt::Key_Delete);
    press(Qt::Key_Insert);
    EXPECT_EQ(c.Rows(), 1);
    EXPECT_EQ(events, QStringList({"BeforeDeleteRow", "KeyDown 46", "BeforeInsertRow", "KeyDown 45"}));
}

TEST_F(GridRows, InsertRefusesAFullListWithItsMessage) {
    fill(9, {});
    c.setMaxRows(10);
    c.setRow(2);
    // The answer is queued before the key press because the message comes up while the key is
    // handled.
    prompts.answer(fer::AnsOK);
    press(Qt::Key_Insert);
    // MaxRows counts the heading too: 10 rows are 9 data rows. The row is refused although the
    // message is answered with OK.
    EXPECT_EQ(c.Rows(), 10);
    ASSERT_EQ(prompts.requests().size(), 1);
    const fer::PromptRequest& msg = prompts.requests().first();
    EXPECT_EQ(msg.text, QStringLiteral("Impossibile aggiungere righe!\r\nL'elenco è pieno"));
    EXPECT_EQ(msg.title, QStringLiteral("Prova"));
    EXPECT_EQ(msg.icon, fer::MsgIcon::Information);
    EXPECT_EQ(msg.buttons, fer::MsgButtons::OKCancel);
    EXPECT_EQ(events, QStringList({"BeforeInsertRow", "KeyDown 45"}));

    c.setMaxRows(0); // no limit
    press(Qt::Key_Insert);
    EXPECT_EQ(c.Rows(), 11);
}

TEST_F(GridRows, EnterMovesDownAndAppendsOnTheLastRowUnderTheLimit) {
    fill(3, {});
    c.setRow(1);
    c.setCol(2);
    press(Qt::Key_Return);
    EXPECT_EQ(c.Row(), 2);
    EXPECT_EQ(c.Col(), 1); // the first column after the fixed ones
    EXPECT_EQ(c.TextMatrix(2, 0), QStringLiteral(">>"));
    EXPECT_EQ(c.TextMatrix(1, 0), QString());
    // Enter raises KeyDown first, unlike Insert and Delete, and BeforeAppendRow even when it only
    // moves down.
    EXPECT_EQ(events, QStringList({"KeyDown 13", "BeforeAppendRow"}));

    events.clear();
    // At the limit Enter appends nothing and shows no message, whereas Insert does show one.
    c.setMaxRows(4); // Rows is 4: at the limit
    c.setRow(3);
    press(Qt::Key_Return);
    EXPECT_EQ(c.Rows(), 4);
    EXPECT_EQ(events, QStringList({"KeyDown 13", "BeforeAppendRow"})); // nothing appended, nothing told

    events.clear();
    c.setMaxRows(0);
    c.setCol(2);
    press(Qt::Key_Return);
    EXPECT_EQ(c.Rows(), 5);
    EXPECT_EQ(c.Row(), 4);
    EXPECT_EQ(c.Col(), 1);
    EXPECT_EQ(c.bkmk(4), 0);
    // The appended row gets the minimum row height, 315 when InitGrid is given 0.
    EXPECT_EQ(c.ColHeight(4), 315);
    EXPECT_EQ(events, QStringList({"KeyDown 13", "BeforeAppendRow", "AfterAppendRow", "RowAppended"}));
}

TEST_F(GridRows, ArraysGrowOnAccessWithResetRows) {
    c.setRows(10);
    c.InitBkmk(); // arrays reach row 9
    c.setni_edt(9, 1, false);
    // Reading is enough to make the arrays grow, so a getter can change the controller's state.
    EXPECT_EQ(c.bkmk(40), 0); // all five arrays now reach row 40
    // Row 10 is the first new row and row 40 the last, which would show a reset that starts or
    // stops one row off.
    for (int r : {10, 25, 39, 40}) {
        EXPECT_EQ(c.bkmk(r), 0);
        EXPECT_TRUE(c.ni_edt(r, 2)) << r;
        EXPECT_EQ(c.ni_tip(r, 1), QStringLiteral(" ")) << r;
    }
    EXPECT_FALSE(c.ni_edt(9, 1)); // kept

    // A second controller starts with arrays of its own, so here the growth comes from ni_edt and
    // not from bkmk.
    grdComm d;
    d.InitGrid(grid, 0, QString(), QStringLiteral("|||"), 1, 0, 0, 0);
    d.setRows(10);
    d.InitBkmk();
    EXPECT_TRUE(d.ni_edt(40, 2)); // ni_edt alone grows
    EXPECT_TRUE(d.ni_edt(12, 3));
    EXPECT_EQ(d.n_dbmk(), 0);
}

TEST_F(GridRows, CellEntriesKeepTheirWidthAndOneCharacter) {
    fill(1, {});
    // The entries hold 16 bits, from -32768 to 32767. Values outside throw instead of wrapping
    // round.
    EXPECT_THROW(c.setni_rig(1, 1, 40000), fer::AppError);
    EXPECT_THROW(c.setni_col(1, 1, -32769), fer::AppError);
    c.setni_rig(1, 1, -32768);
    EXPECT_EQ(c.ni_rig(1, 1), -32768);
    c.setni_tip(1, 1, QStringLiteral("XYZ"));
    EXPECT_EQ(c.ni_tip(1, 1), QStringLiteral("X"));
    c.setni_tip(1, 1, QString());
    EXPECT_EQ(c.ni_tip(1, 1), QStringLiteral(" "));
    // Only rows grow on access; a column outside the arrays or a negative row throws.
    EXPECT_THROW(c.ni_edt(1, 100), fer::AppError);
    EXPECT_THROW(c.bkmk(-1), fer::AppError);
}

TEST_F(GridRows, InitBkmkFitsTheArraysAndEmptiesTheDeletedKeys) {
    fill(3, {4, 5, 6});
    c.setRow(3);
    press(Qt::Key_Delete);
    ASSERT_EQ(c.dBmk(0), 6);
    c.setRows(2);
    c.InitBkmk();
    EXPECT_EQ(c.n_dbmk(), 0);
    EXPECT_EQ(c.dBmk(0), 0);
    // Row 1 had key 4 until now. InitBkmk clears the last row it keeps, so keys must be written
    // after it, as fill does.
    EXPECT_EQ(c.bkmk(1), 0); // the last row is reset
    c.setRows(4);
    EXPECT_EQ(c.Rows(), 4); // writing Rows leaves the arrays alone
}

} // namespace
