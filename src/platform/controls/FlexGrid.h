#pragma once
// The grid of the grid windows: a text matrix of Rows x Cols cells whose first FixedRows
// rows and FixedCols columns are fixed (headings and the marker column: they do not
// scroll and cannot be made current by the user), with per-column widths and alignments,
// per-row heights, per-cell alignment, font and colours, merged heading cells, a current
// cell and a selection. Sizes are in twips, colours are Windows colour values (Units.h).
//
// The grid reports every change of its current cell, made by the user or by code:
// LeaveCell (Row/Col still the old cell), EnterCell, then RowColChange. A change made by
// code does not scroll the grid (ShowCell does). The handlers of LeaveCell may move the
// current cell themselves (a commit that redraws the table cell by cell and comes back to
// the cell it left): those moves take effect at once and are not reported, and the change
// under way then goes on to the cell it was headed for, so that every move the user makes
// moves the current cell and its highlight together, once. KeyDown comes for every key, KeyPress for
// every key that types a character (Enter 13, Esc 27, Backspace 8 included); a handler
// that sets the code to 0 stops the key there.
//
// Row and column indexes outside the grid raise a subscript failure (fer::AppError).
#include <QPointer>
#include <QTableWidget>
#include <QVector>

class QTableView;

namespace fer::controls {

// Cell alignment codes of the grid.
enum FlexAlign : int {
    flexAlignLeftTop = 0,
    flexAlignLeftCenter = 1,
    flexAlignLeftBottom = 2,
    flexAlignCenterTop = 3,
    flexAlignCenterCenter = 4,
    flexAlignCenterBottom = 5,
    flexAlignRightTop = 6,
    flexAlignRightCenter = 7,
    flexAlignRightBottom = 8,
    flexAlignGeneral = 9, // texts left, numbers right
};

// MergeCells settings (any value but flexMergeNever merges the flagged rows and columns).
enum FlexMerge : int { flexMergeNever = 0, flexMergeFree = 1, flexMergeRestrictRows = 2, flexMergeRestrictColumns = 3, flexMergeRestrictAll = 4 };

Qt::Alignment flexAlignment(int code, const QString& text);

class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    // Size of the matrix.
    int Rows() const { return rowCount(); }
    void setRows(int n);
    int Cols() const { return columnCount(); }
    void setCols(int n);
    int FixedRows() const { return m_fixedRows; }
    void setFixedRows(int n); // at most Rows
    int FixedCols() const { return m_fixedCols; }
    void setFixedCols(int n); // at most Cols

    // Texts.
    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    QString Text() const; // current cell
    void setText_(const QString& text);

    // Current cell and selection (RowSel/ColSel: the other corner of the selected range).
    int Row() const { return m_row; }
    void setRow(int row);
    int Col() const { return m_col; }
    void setCol(int col);
    int RowSel() const { return m_rowSel; }
    void setRowSel(int row);
    int ColSel() const { return m_colSel; }
    void setColSel(int col);
    // Scrolls the grid so that the cell is in view.
    void ShowCell(int row, int col);

    // Column headings, alignments and widths: items separated by "|", each an optional
    // "<" (left), "^" (centre) or ">" (right) and the heading of row 0. Sets Cols.
    QString FormatString() const { return m_formatString; }
    void setFormatString(const QString& format);
    // The width, in pixels, a column takes for a text: the text and the cell's margins.
    int TextWidthPx(const QString& text) const;

    // Widths and heights in twips.
    double ColWidth(int col) const;
    void setColWidth(int col, int twips);
    double RowHeight(int row) const;
    void setRowHeight(int row, int twips);

    int ColAlignment(int col) const;
    void setColAlignment(int col, int code);

    // Format of the current cell.
    int CellAlignment() const;
    void setCellAlignment(int code);
    bool CellFontBold() const;
    void setCellFontBold(bool on);
    bool CellFontItalic() const;
    void setCellFontItalic(bool on);
    bool CellFontStrikeThrough() const;
    void setCellFontStrikeThrough(bool on);
    bool CellFontUnderline() const;
    void setCellFontUnderline(bool on);
    QString CellFontName() const;
    void setCellFontName(const QString& name);
    float CellFontSize() const;
    void setCellFontSize(float points);
    float CellFontWidth() const; // kept as written (0 for the font's own width)
    void setCellFontWidth(float points);
    qint32 CellForeColor() const; // Windows colour values
    void setCellForeColor(qint32 color);
    qint32 CellBackColor() const;
    void setCellBackColor(qint32 color);

    // Merging of equal neighbouring heading texts: rows (MergeRow) and columns (MergeCol)
    // of the fixed area whose flag is set.
    int MergeCells() const { return m_mergeCells; }
    void setMergeCells(int mode);
    bool MergeRow(int row) const;
    void setMergeRow(int row, bool on);
    bool MergeCol(int col) const;
    void setMergeCol(int col, bool on);

    // The first scrollable row in view.
    int TopRow() const;
    void setTopRow(int row);

    // Geometry of the current cell within the grid, in twips.
    double CellLeft() const;
    double CellTop() const;
    double CellWidth() const;
    double CellHeight() const;
    // Left of a column and top of a row within the grid, in twips, as shown now.
    double ColPos(int col) const;
    double RowPos(int row) const;
    // The rectangle of a cell in the grid's own coordinates (pixels), as shown now.
    QRect cellRect(int row, int col) const;

    // Place of the grid in its container, in twips.
    double Left() const;
    void setLeft(double twips);
    double Top() const;
    void setTop(double twips);
    double Width() const;
    void setWidth(double twips);
    double Height() const;
    void setHeight(double twips);
    void Move(double left, double top, double width, double height);

    bool isFixedCell(int row, int col) const { return row < m_fixedRows || col < m_fixedCols; }

Q_SIGNALS:
    void Click();
    void DblClick();
    void EnterCell();
    void LeaveCell();
    void GotFocus();
    void LostFocus();
    void RowColChange();
    void Scroll();
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;

private:
    void checkRow(int row) const;
    void checkCol(int col) const;
    QTableWidgetItem* cellItem(int row, int col);
    const QTableWidgetItem* cellItemIfAny(int row, int col) const;
    QTableWidgetItem* currentCellItem();
    void moveCurrent(int row, int col);
    void reconcileCurrent();
    void arrive(int row, int col);
    void takeCurrent(int row, int col);
    void applyFixed();
    void placeOverlays();
    void scheduleMerge();
    void applyMerge();
    QTableView* viewOf(int row, int col) const;
    void forEachView(const std::function<void(QTableView*)>& fn) const;
    void setCellFont(const std::function<void(QFont&)>& change);

    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_hiddenRows = 0; // rows and columns hidden in the cells view (the fixed ones)
    int m_hiddenCols = 0;
    int m_row = -1;
    int m_col = -1;
    int m_rowSel = -1;
    int m_colSel = -1;
    int m_mergeCells = flexMergeNever;
    int m_reporting = 0; // >0 while the matrix is resized: cell changes are reported after
    int m_leaving = 0;   // >0 while a move reports the cell it leaves
    bool m_mergePending = false;
    bool m_pressInCells = false;
    QString m_formatString;
    QVector<int> m_colAlign;
    QVector<int> m_colTwips; // the widths and heights as written (-1: as shown), so that a
    QVector<int> m_rowTwips; // value reads back as it was written while the pixels agree
    QVector<bool> m_mergeRow;
    QVector<bool> m_mergeCol;
    QTableView* m_top = nullptr;    // fixed rows over the scrollable columns
    QTableView* m_left = nullptr;   // fixed columns beside the scrollable rows
    QTableView* m_corner = nullptr; // fixed rows x fixed columns
};

} // namespace fer::controls
