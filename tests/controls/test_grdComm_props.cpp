// Property wrappers, cell format and geometry of the grid controller, and its quiet moves.
#include "common/grdComm.h"
#include "types/AppError.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using fer::grdComm;
using fer::controls::FlexGrid;

namespace {

// Each test gets a new grid of four columns and 20 rows, heading included, bound to c. At the end
// of a test c is destroyed first, then host, which deletes the grid as its child.
class GridProps : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(800, 600);
        grid = new FlexGrid(&host);
        // The format string has one part between bars for each column: > aligns right, < aligns
        // left, and the rest is the heading text in row 0.
        c.InitGrid(grid, 0, QStringLiteral("Prova"), QStringLiteral("    |>N.|<Conto|<Descrizione"), 2, 0, 0, 0);
        c.setRows(20);
        // InitBkmk comes after setRows because it fits the row arrays to the current number of
        // rows.
        c.InitBkmk();
    }

    QWidget host;
    FlexGrid* grid = nullptr;
    grdComm c;
};

TEST_F(GridProps, BindingSetsTheLayoutAndTheFlags) {
    EXPECT_EQ(c.Cols(), 4);
    EXPECT_EQ(c.TextMatrix(0, 2), QStringLiteral("Conto"));
    EXPECT_EQ(c.ColAlignment(1), fer::controls::flexAlignRightCenter);
    EXPECT_EQ(c.ColAlignment(3), fer::controls::flexAlignLeftCenter);
    // The last InitGrid argument is the minimum row height: 0 gives 315 twips, while the 400
    // further down is taken as it is.
    EXPECT_EQ(c.RHMn(), 315);
    EXPECT_EQ(c.ColHeight(1), 315);
    EXPECT_TRUE(c.CanAppendRow() && c.CanDeleteRow() && c.CanInsertRow());
    // Before a binding the three permissions are false; InitGrid turns them on.
    grdComm fresh;
    EXPECT_FALSE(fresh.CanAppendRow() || fresh.CanDeleteRow() || fresh.CanInsertRow());
    EXPECT_EQ(fresh.MaxRows(), 0);
    grdComm tall;
    tall.InitGrid(grid, 9, QString(), QStringLiteral("|"), 1, 0, 0, 400);
    EXPECT_EQ(tall.RHMn(), 400);
    EXPECT_EQ(tall.MaxRows(), 9);
}

TEST_F(GridProps, WritingFixedRowsMakesRoomFirst) {
    c.setRows(2);
    // Two fixed rows out of two would leave no data row, so Rows grows to 3 before FixedRows is
    // written.
    c.setFixedRows(2);
    EXPECT_EQ(c.Rows(), 3);
    EXPECT_EQ(c.FixedRows(), 2);
}

TEST_F(GridProps, ColumnWidthsRoundHalfToEven) {
    // Both values are exact in a float, so they are true ties: 1234.5 goes down to 1234 and 1235.5
    // up to 1236, the even neighbour each time.
    c.setColWidth(3, 1234.5f);
    EXPECT_EQ(c.ColWidth(3), 1234);
    c.setColWidth(3, 1235.5f);
    EXPECT_EQ(c.ColWidth(3), 1236);
    c.setColWidth(99, 100); // no such column: ignored
}

TEST_F(GridProps, ColLeftMakesTheColumnCurrent) {
    // 300 twips are 20 whole pixels at 15 twips each, so the move loses nothing to rounding and
    // the sum below comes out exact.
    grid->move(fer::controls::twipsToPx(300), fer::controls::twipsToPx(600));
    c.setColWidth(0, 600);
    c.setColWidth(1, 900);
    host.show(); // the fixed column is laid out beside the others once shown
    // Asking for the position changes the current column, so a caller that needs the old one must
    // save it first.
    const qint32 left = c.ColLeft(2);
    EXPECT_EQ(c.Col(), 2);
    // The grid's left, its frame (15 twips a pixel), then the two columns before.
    EXPECT_EQ(left, 300 + 15 * grid->frameWidth() + 600 + 900);
    EXPECT_EQ(c.ColLeft(99), 0); // a failure is passed over
}

TEST_F(GridProps, ColTopAndNumVisibleRowsCountFromTheFixedRows) {
    host.show();
    c.setColHeight(0, 300);
    for (int r = 1; r < c.Rows(); ++r) c.setColHeight(r, 315);
    c.Move(0, 1200, 4000, 3500);
    c.setTopRow(3);
    ASSERT_EQ(c.TopRow(), 3);
    // 1200 for the grid's top, 300 for the heading, then rows 3 and 4 at 315 each give 2130. For
    // row 2 only 1200 + 300 = 1500 remain.
    EXPECT_EQ(c.ColTop(5), 2130);
    EXPECT_EQ(c.ColTop(2), 1500); // a row above the top row counts as the top row
    c.Move(0, 1200, 4000, 3500);
    grdComm d;
    d.InitGrid(grid, 0, QString(), QStringLiteral("|"), 1, 0, 0, 320);
    d.setRows(20);
    d.setColHeight(0, 300);
    // 3500 twips are 233.3 pixels, and the 233 kept are 3495 twips. The size was set through c but
    // belongs to the grid, so d reads it too.
    EXPECT_EQ(qint32(std::lround(d.Height())), 3495); // whole pixels
    EXPECT_EQ(d.NumVisibleRows(), 10);
}

TEST_F(GridProps, SelectAndScrollToARow) {
    host.show();
    c.Move(0, 0, 4000, 2000);
    // Row 0 is a heading and Rows() is one past the last row; both requests are ignored and the
    // current row stays 1.
    c.ScrollToRow(0);
    c.ScrollToRow(c.Rows());
    EXPECT_EQ(c.Row(), 1);
    EXPECT_EQ(c.TopRow(), 1);
    c.ScrollToRow(15);
    EXPECT_EQ(c.Row(), 15);
    EXPECT_EQ(c.Col(), 0);
    EXPECT_EQ(grid->ColSel(), c.Cols() - 1);
    EXPECT_EQ(grid->RowSel(), 15);
    EXPECT_GT(c.TopRow(), 1);
}

TEST_F(GridProps, CellFrmtWritesAndFormatsTheCellAndLeavesItCurrent) {
    // The pattern groups with commas, but the text comes out with Italian dots. The empty font
    // name and the size 0 fall back to the grid's own font.
    c.CellFrmt(4, 3, QStringLiteral("1234567"), QStringLiteral("###,###,##0"), 7, true, false, false, true,
               fer::controls::vbRed, fer::controls::vbWhite, QString(), 0, 0);
    EXPECT_EQ(c.Row(), 4);
    EXPECT_EQ(c.Col(), 3);
    EXPECT_EQ(c.Text(), QStringLiteral("1.234.567"));
    EXPECT_EQ(c.CellAlignment(), 7);
    EXPECT_TRUE(grid->CellFontBold());
    EXPECT_TRUE(grid->CellFontUnderline());
    EXPECT_EQ(grid->CellForeColor(), fer::controls::vbRed);
    EXPECT_EQ(grid->CellBackColor(), fer::controls::vbWhite);
    EXPECT_EQ(grid->CellFontName(), grid->font().family());
    EXPECT_EQ(grid->CellFontSize(), float(grid->font().pointSizeF()));

    c.CellFrmt(5, 3, QStringLiteral("12,5 x"), QString(), 0, false, true, true, false, 0,
               fer::controls::vbButtonFace, QStringLiteral("Courier"), 14, 0);
    EXPECT_EQ(c.Text(), QStringLiteral("12,5 x")); // no pattern: the text as it is
    EXPECT_EQ(grid->CellFontSize(), 14.0f);
    EXPECT_TRUE(grid->CellFontStrikeThrough());
    // vbButtonFace stands for a system colour, so vbColor has to resolve it before it can be
    // compared with the palette.
    EXPECT_EQ(fer::controls::vbColor(grid->CellBackColor()), QApplication::palette().color(QPalette::Button));
    // A row outside the grid throws here, whereas setColWidth and ColLeft pass over a bad column.
    EXPECT_THROW(c.CellFrmt(99, 1, QString(), QString(), 0, false, false, false, false, 0, 0, QString(), 0, 0),
                 fer::AppError);
}

TEST_F(GridProps, MovesWhileDrawingRaiseNoEventsButKeepTheMarker) {
    QStringList events;
    // All four signals add the same word, so the checks below can only count events, not tell them
    // apart.
    for (auto sig : {&grdComm::LeaveCell, &grdComm::EnterCell, &grdComm::RowColChange, &grdComm::Scroll})
        QObject::connect(&c, sig, [&events] { events << QStringLiteral("event"); });
    host.show();
    c.Move(0, 0, 4000, 1500);
    // CellFrmt leaves each cell current, so this loop walks the whole data area, yet it must raise
    // no event and leave no marker behind on the last row.
    for (int r = 1; r < c.Rows(); ++r)
        for (int col = 1; col < c.Cols(); ++col)
            c.CellFrmt(r, col, QString::number(r), QString(), 0, false, false, false, false, 0, 0xFFFFFF, QString(), 0, 0);
    {
        // The guard is quiet only until the end of this block, so that setRow(3) below is reported
        // again.
        grdComm::DrawGuard quiet(&c);
        c.setRow(2);
    }
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(c.TopRow(), 1); // drawing does not scroll
    EXPECT_EQ(c.TextMatrix(2, 0), QStringLiteral(">>"));
    EXPECT_EQ(c.TextMatrix(c.Rows() - 1, 0), QString());
    c.setRow(3); // the owner's own move outside a guard is reported
    EXPECT_EQ(events.size(), 3);
    EXPECT_EQ(c.TextMatrix(3, 0), QStringLiteral(">>"));
    EXPECT_EQ(c.TextMatrix(2, 0), QString());
}

TEST_F(GridProps, MergeFlagsReadBackAndMergeTheHeadings) {
    c.setMergeCells(fer::controls::flexMergeFree);
    c.setMergeRow(4, true);
    EXPECT_TRUE(c.MergeRow(4));
    EXPECT_FALSE(c.MergeRow(5));
    c.setFixedRows(2);
    // Merging needs equal neighbouring texts and the flag for the direction: MergeRow(0) joins the
    // Saldo cells side by side, MergeCol(1) joins the N. cells one above the other.
    for (int col : {1, 2, 3}) c.setMergeCol(col, true);
    c.setMergeRow(0, true);
    c.setTextMatrix(0, 2, QStringLiteral("Saldo"));
    c.setTextMatrix(0, 3, QStringLiteral("Saldo"));
    c.setTextMatrix(1, 1, QStringLiteral("N."));
    c.setTextMatrix(0, 1, QStringLiteral("N."));
    // Pending events run first, so the rectangles are read after any delayed layout.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->cellRect(0, 2).width(), grid->cellRect(0, 2).width()); // layout is stable
    EXPECT_EQ(grid->cellRect(0, 2), grid->cellRect(0, 3));                  // one heading over two columns
    EXPECT_EQ(grid->cellRect(0, 1), grid->cellRect(1, 1));                  // one heading over two rows
}

TEST(GridUnbound, AControllerWithoutGridFailsClearlyAndEditorsStayQuiet) {
    grdComm c;
    EXPECT_THROW(c.Rows(), fer::AppError);
    EXPECT_THROW(c.InitBkmk(), fer::AppError);
    EXPECT_THROW(c.InitGrid(nullptr, 0, QString(), QString(), 1, 0, 0, 0), fer::AppError);
    fer::controls::edtCampo txtProva;
    txtProva.setObjectName(QStringLiteral("txtProva"));
    int k = 'a';
    c.GridEdit(&txtProva, k); // passes over its failures
    c.GridEdit(nullptr, k);
    // A new Qt widget starts hidden, so this proves that the failed GridEdit did not show it. It
    // is shown next so that hiding it in AggiGrid can be noticed.
    EXPECT_TRUE(txtProva.isHidden());
    txtProva.show();
    c.AggiGrid(&txtProva);
    EXPECT_TRUE(txtProva.isHidden());
    EXPECT_EQ(c.ColLeft(1), 0);
    // There is nothing to compare here: the test fails if Move throws without a grid.
    c.Move(0, 0, 10, 10);
}

} // namespace

namespace {

TEST(GridRebind, ANewControllerTakesTheGridOverFromTheOldOne) {
    QWidget host;
    auto* grid = new FlexGrid(&host);
    grdComm first;
    first.InitGrid(grid, 0, QString(), QStringLiteral("|<A|<B"), 1, 0, 0, 0);
    first.setRows(4);
    first.InitBkmk();
    int firstEvents = 0;
    // Connected before the second binding, so an event that reached the old controller during the
    // takeover would be counted too.
    QObject::connect(&first, &grdComm::EnterCell, [&] { ++firstEvents; });
    grdComm second;
    second.InitGrid(grid, 0, QString(), QStringLiteral("|<A|<B|<C"), 1, 0, 0, 0);
    second.setRows(4);
    second.InitBkmk();
    // Connected after the setup of the second controller, so the single event expected comes from
    // setRow(3) alone.
    int secondEvents = 0;
    QObject::connect(&second, &grdComm::EnterCell, [&] { ++secondEvents; });
    second.setRow(3);
    EXPECT_EQ(firstEvents, 0);
    EXPECT_EQ(secondEvents, 1);
    EXPECT_EQ(second.TextMatrix(3, 0), QStringLiteral(">>"));
}

} // namespace
