/*
 * Implements a table whose first rows and columns stay in place while the rest scrolls. The grid
 * itself shows the scrollable cells; three overlay views on the same model and selection show the
 * fixed rows, the fixed columns and their corner, in the margins that placeOverlays() keeps free.
 * The current cell is mirrored in m_row and m_col, and a move is reported as LeaveCell, then
 * EnterCell and RowColChange, while the counters m_reporting and m_leaving hold back nested
 * reports. Merging of fixed cells is queued and done in one pass. Callers give and get sizes in
 * twips; the views hold pixels.
 */
#include "platform/controls/FlexGrid.h"

#include "types/AppError.h"
#include "platform/controls/Units.h"
#include "platform/controls/ControlEvents.h"
#include "platform/controls/ShownText.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <functional>

namespace fer::controls {

namespace {

// These roles keep the numbers exactly as the caller wrote them, next to the brush that Qt paints
// with, so that the getters need not work back from what is drawn.
constexpr int AlignCodeRole = Qt::UserRole + 1;  // the alignment code written to a cell
constexpr int ForeValueRole = Qt::UserRole + 2;  // the Windows colour values written
constexpr int BackValueRole = Qt::UserRole + 3;
constexpr int FontWidthRole = Qt::UserRole + 4;
// At 96 dots per inch a pixel is 15 twips, which makes this 21 pixels.
constexpr int DefaultRowHeightTwips = 315;
constexpr int CellPaddingPx = 6;

// Accepts Italian notation: dots among the digits, a comma before the decimals, a minus in front
// or behind. "1.234,56" and "12,5-" match; "1,234.56", "12/05" and an empty text do not.
bool looksNumeric(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*[-+]?[\d.]*\d(,\d+)?\s*-?\s*\z)"));
    return re.match(text).hasMatch();
}

// Paints the fixed cells on the button face and applies the column alignment to the cells
// that have none of their own. A cell shows its text as the user reads it: a stored
// backtick is an apostrophe (the cell's text itself stays as written).
class FlexDelegate : public ShownTextDelegate {
public:
    explicit FlexDelegate(FlexGrid* grid) : ShownTextDelegate(grid), m_grid(grid) {}

protected:
    // The base runs first because the general alignment is decided on the text it leaves in the
    // option, the one the user sees.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        ShownTextDelegate::initStyleOption(option, index);
        const bool fixed = m_grid->isFixedCell(index.row(), index.column());
        // A background written to the cell wins over the button face.
        if (fixed && !index.data(Qt::BackgroundRole).isValid()) {
            option->backgroundBrush = option->palette.brush(QPalette::Button);
            option->palette.setBrush(QPalette::Text, option->palette.brush(QPalette::ButtonText));
        }
        const QVariant code = index.data(AlignCodeRole);
        // ColAlignment() throws for a column it has no entry for, so m_colAlign must be as long as
        // the matrix is wide whenever cells are painted.
        const int a = code.isValid() ? code.toInt() : m_grid->ColAlignment(index.column());
        option->displayAlignment = flexAlignment(a, option->text);
    }

private:
    FlexGrid* m_grid;
};

// Builds a view that only paints: it takes neither focus nor mouse, and shares the grid's model,
// selection and delegate, so a cell looks the same whichever view shows it. The delegate and the
// default row height are copied from the grid here, so the grid must have its own set before this
// is called.
QTableView* makeOverlay(FlexGrid* grid) {
    auto* v = new QTableView(grid);
    v->setModel(grid->model());
    v->setSelectionModel(grid->selectionModel());
    v->setItemDelegate(grid->itemDelegate());
    v->setFocusPolicy(Qt::NoFocus);
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->setFrameShape(QFrame::NoFrame);
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    // Hidden scroll bars still hold a value; the grid scrolls the overlays by setting it.
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->horizontalHeader()->setMinimumSectionSize(0);
    v->verticalHeader()->setMinimumSectionSize(0);
    v->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setAutoScroll(false);
    v->setWordWrap(false);
    v->setTextElideMode(Qt::ElideNone);
    return v;
}

} // namespace

// Any code outside the nine fixed positions, the general one included, decides by the text:
// "1.234,50" goes to the right, "Totale" to the left, both centred in height.
Qt::Alignment flexAlignment(int code, const QString& text) {
    switch (code) {
    case flexAlignLeftTop: return Qt::AlignLeft | Qt::AlignTop;
    case flexAlignLeftCenter: return Qt::AlignLeft | Qt::AlignVCenter;
    case flexAlignLeftBottom: return Qt::AlignLeft | Qt::AlignBottom;
    case flexAlignCenterTop: return Qt::AlignHCenter | Qt::AlignTop;
    case flexAlignCenterCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case flexAlignCenterBottom: return Qt::AlignHCenter | Qt::AlignBottom;
    case flexAlignRightTop: return Qt::AlignRight | Qt::AlignTop;
    case flexAlignRightCenter: return Qt::AlignRight | Qt::AlignVCenter;
    case flexAlignRightBottom: return Qt::AlignRight | Qt::AlignBottom;
    default: return (looksNumeric(text) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
}

FlexGrid::FlexGrid(QWidget* parent) : QTableWidget(parent) {
    // Cells are made by cloning this item, which lacks the editable flag. The table owns it once
    // it is set.
    auto* proto = new QTableWidgetItem;
    proto->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItemPrototype(proto);
    setItemDelegate(new FlexDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(twipsToPx(DefaultRowHeightTwips));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::StrongFocus);

    // Made after the delegate and the header sizes above, which makeOverlay() copies.
    m_corner = makeOverlay(this);
    m_top = makeOverlay(this);
    m_left = makeOverlay(this);

    // The overlays follow the grid and never lead it. All the views scroll by pixel, so the same
    // value means the same offset. They are moved before Scroll is emitted, so its handlers find
    // the views in step.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        m_top->horizontalScrollBar()->setValue(v);
        Q_EMIT Scroll();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        m_left->verticalScrollBar()->setValue(v);
        Q_EMIT Scroll();
    });

    // Held back until m_colAlign has its two entries; reconcileCurrent() then settles the current
    // cell. The lists of written sizes and merge flags are not sized here, which is why their
    // readers accept a short list and their setters lengthen it.
    ++m_reporting;
    setRowCount(2);
    setColumnCount(2);
    --m_reporting;
    m_colAlign = QVector<int>(2, flexAlignGeneral);
    applyFixed();
    reconcileCurrent();
}

FlexGrid::~FlexGrid() = default;

// ---- matrix ----

void FlexGrid::checkRow(int row) const {
    // A row of -1, which means no current cell, fails here too, so the members that act on the
    // current cell throw on a grid without cells.
    if (row < 0 || row >= rowCount()) throw AppError::subscript();
}

void FlexGrid::checkCol(int col) const {
    if (col < 0 || col >= columnCount()) throw AppError::subscript();
}

void FlexGrid::setRows(int n) {
    if (n < 0) throw AppError::subscript();
    // Qt may move the current cell when its row goes. The move stays silent until the lists below
    // fit the new matrix, and reconcileCurrent() then reports the outcome once.
    ++m_reporting;
    setRowCount(n);
    m_mergeRow.resize(n);
    // -1 marks a row whose height was never written in twips.
    m_rowTwips.resize(n, -1);
    // The clipped count stays when rows are added again: with one fixed row, going to 0 rows and
    // back to 5 leaves none fixed.
    if (m_fixedRows > n) m_fixedRows = n;
    --m_reporting;
    applyFixed();
    reconcileCurrent();
}

void FlexGrid::setCols(int n) {
    if (n < 0) throw AppError::subscript();
    ++m_reporting;
    const int old = columnCount();
    setColumnCount(n);
    m_colAlign.resize(n);
    // Columns that were there before keep the alignment they had.
    for (int c = old; c < n; ++c) m_colAlign[c] = flexAlignGeneral;
    m_mergeCol.resize(n);
    m_colTwips.resize(n, -1);
    if (m_fixedCols > n) m_fixedCols = n;
    --m_reporting;
    applyFixed();
    reconcileCurrent();
}

void FlexGrid::setFixedRows(int n) {
    // As many fixed rows as there are rows is allowed; no cell scrolls then, a case that
    // moveCursor(), ShowCell() and setTopRow() provide for.
    if (n < 0 || n > rowCount()) throw AppError::subscript();
    m_fixedRows = n;
    applyFixed();
    reconcileCurrent();
}

void FlexGrid::setFixedCols(int n) {
    if (n < 0 || n > columnCount()) throw AppError::subscript();
    m_fixedCols = n;
    applyFixed();
    reconcileCurrent();
}

// Which rows and columns each view shows: the cells view the scrollable ones, the top view
// the fixed rows, the left view the fixed columns, the corner both. Only the first rows and
// columns (the fixed ones, now or before) are ever hidden, so only they are visited.
void FlexGrid::applyFixed() {
    // Going from 2 fixed rows to 1 visits max(1, 2) = 2 rows: row 0 stays hidden in the grid and
    // row 1 is shown again. Without the remembered count row 1 would stay hidden.
    const int rows = std::min(rowCount(), std::max(m_fixedRows, m_hiddenRows));
    for (int r = 0; r < rows; ++r) {
        const bool fixed = r < m_fixedRows;
        setRowHidden(r, fixed);
        // The left view drops the fixed rows because the corner shows them. The top view and the
        // corner hide no rows: their height, set in placeOverlays(), cuts off the scrollable ones.
        m_left->setRowHidden(r, fixed);
    }
    m_hiddenRows = std::min(m_fixedRows, rowCount());
    const int cols = std::min(columnCount(), std::max(m_fixedCols, m_hiddenCols));
    for (int c = 0; c < cols; ++c) {
        const bool fixed = c < m_fixedCols;
        setColumnHidden(c, fixed);
        m_top->setColumnHidden(c, fixed);
    }
    m_hiddenCols = std::min(m_fixedCols, columnCount());
    placeOverlays();
    scheduleMerge();
    viewport()->update();
}

void FlexGrid::placeOverlays() {
    int fixedHeight = 0;
    // Measured on the overlays, because the grid hides these rows and columns and a hidden section
    // measures 0.
    for (int r = 0; r < m_fixedRows && r < rowCount(); ++r) fixedHeight += m_top->rowHeight(r);
    int fixedWidth = 0;
    for (int c = 0; c < m_fixedCols && c < columnCount(); ++c) fixedWidth += m_left->columnWidth(c);
    // The margins shrink and shift the viewport at once, so its geometry is read after this line.
    setViewportMargins(fixedWidth, fixedHeight, 0, 0);
    const QRect vp = viewport()->geometry();
    m_corner->setGeometry(vp.left() - fixedWidth, vp.top() - fixedHeight, fixedWidth, fixedHeight);
    m_top->setGeometry(vp.left(), vp.top() - fixedHeight, vp.width(), fixedHeight);
    m_left->setGeometry(vp.left() - fixedWidth, vp.top(), fixedWidth, vp.height());
    m_corner->setVisible(fixedWidth > 0 && fixedHeight > 0);
    m_top->setVisible(fixedHeight > 0);
    m_left->setVisible(fixedWidth > 0);
    // A new size gives the overlays' scroll bars a new range, so the grid's position is set on
    // them again.
    m_top->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_left->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void FlexGrid::resizeEvent(QResizeEvent* e) {
    QTableWidget::resizeEvent(e);
    placeOverlays();
}

void FlexGrid::updateGeometries() {
    // Qt calls this when sections or scroll bars change, and a scroll bar that appears narrows the
    // viewport. The overlays follow it here, but the margins are left alone: changing them resizes
    // the viewport and leads back to this method. m_top is still null while the constructor sets
    // up the headers.
    QTableWidget::updateGeometries();
    if (m_top) {
        const QRect vp = viewport()->geometry();
        m_top->setGeometry(vp.left(), m_top->y(), vp.width(), m_top->height());
        m_left->setGeometry(m_left->x(), vp.top(), m_left->width(), vp.height());
    }
}

// Sizes are set through this in all four views, also where the section is hidden, so that the
// columns and rows line up and a section shown again already has its size.
void FlexGrid::forEachView(const std::function<void(QTableView*)>& fn) const {
    fn(const_cast<FlexGrid*>(this));
    fn(m_top);
    fn(m_left);
    fn(m_corner);
}

// With 1 fixed row and no fixed column, cell (0, 3) is in the top view and cell (1, 3) in the grid
// itself. The other views may hide the cell and would measure it as 0.
QTableView* FlexGrid::viewOf(int row, int col) const {
    const bool fr = row < m_fixedRows;
    const bool fc = col < m_fixedCols;
    if (fr && fc) return m_corner;
    if (fr) return m_top;
    if (fc) return m_left;
    return const_cast<FlexGrid*>(this);
}

// Makes the item on first use, for the writers. The readers go through cellItemIfAny(), which
// answers null for a cell never written and so leaves the table sparse.
QTableWidgetItem* FlexGrid::cellItem(int row, int col) {
    checkRow(row);
    checkCol(col);
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = itemPrototype()->clone();
        setItem(row, col, it);
    }
    return it;
}

const QTableWidgetItem* FlexGrid::cellItemIfAny(int row, int col) const {
    checkRow(row);
    checkCol(col);
    return item(row, col);
}

QTableWidgetItem* FlexGrid::currentCellItem() { return cellItem(m_row, m_col); }

QString FlexGrid::TextMatrix(int row, int col) const {
    const QTableWidgetItem* it = cellItemIfAny(row, col);
    return it ? it->text() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    QTableWidgetItem* it = cellItem(row, col);
    // Rewriting the same text costs neither a repaint nor a merge pass.
    if (it->text() == text) return;
    it->setText(text);
    if (m_mergeCells != flexMergeNever && isFixedCell(row, col)) scheduleMerge();
}

QString FlexGrid::Text() const { return TextMatrix(m_row, m_col); }
void FlexGrid::setText_(const QString& text) { setTextMatrix(m_row, m_col, text); }

// ---- current cell ----

void FlexGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (m_reporting > 0 || m_leaving > 0) {
        // A move made while the matrix is resized, or by the handlers of a cell being left
        // (a commit that redraws the table over its cells and back to the one it left): it
        // takes effect, and is part of the move under way, not one of its own.
        QTableWidget::currentChanged(current, previous);
        // The handlers of the cell left may move about and work on the current cell, so m_row and
        // m_col follow them although nothing is reported. During a resize they are left to
        // reconcileCurrent().
        if (m_leaving > 0) takeCurrent(current.isValid() ? current.row() : -1, current.isValid() ? current.column() : -1);
        return;
    }
    const int row = current.isValid() ? current.row() : -1;
    const int col = current.isValid() ? current.column() : -1;
    if (row == m_row && col == m_col) {
        QTableWidget::currentChanged(current, previous);
        return;
    }
    {
        // The view scrolls to the new cell (a scroll the owner may commit on) and the cell
        // left is reported, its handlers seeing the old cell as the current one.
        const QScopedValueRollback leaving(m_leaving, m_leaving + 1);
        // Kept aside because the scroll inside the base call may run handlers that move the
        // current cell; takeCurrent() puts the old cell back before LeaveCell.
        const int oldRow = m_row, oldCol = m_col;
        QTableWidget::currentChanged(current, previous);
        takeCurrent(oldRow, oldCol);
        Q_EMIT LeaveCell();
    }
    // Outside the block above, so m_leaving is back to its former value and a move made by an
    // EnterCell handler is reported as a move of its own.
    arrive(row, col);
}

// After the moves of the handlers of the cell left: the move goes on to where the user or
// the code sent it, the view's current cell and its selection with it (silently), then the
// arrival is reported.
void FlexGrid::arrive(int row, int col) {
    if (row >= 0 && row < rowCount() && col >= 0 && col < columnCount()) {
        const QModelIndex cur = currentIndex();
        if (!cur.isValid() || cur.row() != row || cur.column() != col) {
            // Only the view's own current cell and selection are put right here. Auto-scroll is
            // off so that the correction does not scroll the table a second time.
            ++m_reporting;
            const bool autoScroll = hasAutoScroll();
            setAutoScroll(false);
            setCurrentCell(row, col);
            setAutoScroll(autoScroll);
            --m_reporting;
        }
    } else if (row >= 0 && rowCount() > 0 && columnCount() > 0) {
        // the handlers took the cell's row or column away: the nearest cell that is left
        row = std::min(row, rowCount() - 1);
        col = std::min(std::max(col, 0), columnCount() - 1);
        // Comes back once: the clamped cell is inside the matrix and takes the first branch. If
        // row 9 was the target and the handlers left 5 rows, the move ends in row 4.
        return arrive(row, col);
    } else {
        row = col = -1;
    }
    // Set before the signals, whose handlers read the new cell as the current one. With no cell
    // left it becomes -1, -1 and no arrival is reported.
    takeCurrent(row, col);
    if (row >= 0) {
        Q_EMIT EnterCell();
        Q_EMIT RowColChange();
    }
}

// Each move also shrinks the selection to the one cell, so RowSel and ColSel have to be written
// after Row and Col.
void FlexGrid::takeCurrent(int row, int col) {
    m_row = row;
    m_col = col;
    m_rowSel = row;
    m_colSel = col;
}

// After the matrix changed shape: a current cell that went is replaced, and the change
// is reported (LeaveCell only when the old cell is still there).
void FlexGrid::reconcileCurrent() {
    if (m_leaving > 0) return; // the move under way settles the current cell
    QModelIndex cur = currentIndex();
    if (!cur.isValid() && rowCount() > 0 && columnCount() > 0) {
        // Without an earlier cell the first scrollable one is taken: (1, 1) with one fixed row and
        // one fixed column. An earlier cell that went is replaced by the nearest row and column
        // that remain.
        const int r = m_row >= 0 ? std::min(m_row, rowCount() - 1) : std::min(m_fixedRows, rowCount() - 1);
        const int c = m_col >= 0 ? std::min(m_col, columnCount() - 1) : std::min(m_fixedCols, columnCount() - 1);
        ++m_reporting;
        const bool autoScroll = hasAutoScroll();
        setAutoScroll(false);
        setCurrentCell(r, c);
        setAutoScroll(autoScroll);
        --m_reporting;
        cur = currentIndex();
    }
    const int row = cur.isValid() ? cur.row() : -1;
    const int col = cur.isValid() ? cur.column() : -1;
    if (row == m_row && col == m_col) return;
    if (m_row >= 0 && m_row < rowCount() && m_col >= 0 && m_col < columnCount()) {
        const QScopedValueRollback leaving(m_leaving, m_leaving + 1);
        Q_EMIT LeaveCell();
    }
    arrive(row, col);
}

void FlexGrid::moveCurrent(int row, int col) {
    checkRow(row);
    checkCol(col);
    // Code may walk the current cell over the whole table without the view jumping along;
    // ShowCell() is the call that scrolls.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    setCurrentCell(row, col);
    setAutoScroll(autoScroll);
}

// Row and Col are two moves, each with its own events: going from (1, 1) to (3, 2) by Row and then
// Col passes through (3, 1).
void FlexGrid::setRow(int row) { moveCurrent(row, m_col < 0 ? 0 : m_col); }
void FlexGrid::setCol(int col) { moveCurrent(m_row < 0 ? 0 : m_row, col); }

void FlexGrid::setRowSel(int row) {
    checkRow(row);
    m_rowSel = row;
    if (m_row < 0 || m_colSel < 0) return;
    // Stretches the selection from the current cell to the selection's end. The current cell does
    // not move, so no cell events follow.
    selectionModel()->select(QItemSelection(model()->index(m_row, m_col), model()->index(m_rowSel, m_colSel)),
                             QItemSelectionModel::ClearAndSelect);
}

void FlexGrid::setColSel(int col) {
    checkCol(col);
    m_colSel = col;
    if (m_row < 0 || m_rowSel < 0) return;
    selectionModel()->select(QItemSelection(model()->index(m_row, m_col), model()->index(m_rowSel, m_colSel)),
                             QItemSelectionModel::ClearAndSelect);
}

void FlexGrid::ShowCell(int row, int col) {
    checkRow(row);
    checkCol(col);
    // A fixed cell is already in place along its fixed direction, so the first scrollable row or
    // column stands in for it there. A corner cell needs no scrolling at all.
    if (row >= m_fixedRows && col >= m_fixedCols) scrollTo(model()->index(row, col));
    else if (row >= m_fixedRows) scrollTo(model()->index(row, m_fixedCols < columnCount() ? m_fixedCols : col));
    else if (col >= m_fixedCols && m_fixedRows < rowCount()) scrollTo(model()->index(m_fixedRows, col));
}

// The user moves among the scrollable cells only.
QModelIndex FlexGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex idx = QTableWidget::moveCursor(action, modifiers);
    if (!idx.isValid()) return idx;
    // With one fixed row and one fixed column, a target of (0, 0) becomes (1, 1). When no cell
    // scrolls, the current cell stays.
    if (idx.row() < m_fixedRows || idx.column() < m_fixedCols) {
        if (m_fixedRows >= rowCount() || m_fixedCols >= columnCount()) return currentIndex();
        idx = model()->index(std::max(idx.row(), m_fixedRows), std::max(idx.column(), m_fixedCols));
    }
    return idx;
}

// ---- events ----

void FlexGrid::keyPressEvent(QKeyEvent* e) {
    const KeyRelay keys = relayKeyEvents(this, e);
    // A character passed on to the table would start Qt's search by typing and move the current
    // cell. Esc has a character too but goes on to the switch, which leaves it to the window.
    if (keys.stopped || (keys.ascii != 0 && e->key() != Qt::Key_Escape)) {
        e->accept(); // typed characters are the window's
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: QTableWidget::keyPressEvent(e); return;
    case Qt::Key_Insert:
    case Qt::Key_Delete: e->accept(); return;
    default: e->ignore(); return; // Esc and the function keys may serve the window
    }
}

// A dialog that shows sends its focused widget a focus of its own before its window is
// active (and so before it takes any input): no focus a user gave, and the owner's handlers
// of GotFocus (which let pending events run) must not run halfway through the showing.
void FlexGrid::focusInEvent(QFocusEvent* e) {
    QTableWidget::focusInEvent(e);
    const bool showing = e->reason() == Qt::TabFocusReason && !e->spontaneous() && !isActiveWindow();
    if (isFieldFocusChange(e) && !showing) Q_EMIT GotFocus();
}

void FlexGrid::focusOutEvent(QFocusEvent* e) {
    QTableWidget::focusOutEvent(e);
    if (isFieldFocusChange(e)) Q_EMIT LostFocus();
}

void FlexGrid::mousePressEvent(QMouseEvent* e) {
    // Noted at the press, because a click counts by where it began: a press in the empty area
    // below the last row gives no Click, wherever the button is released.
    m_pressInCells = indexAt(e->position().toPoint()).isValid();
    QTableWidget::mousePressEvent(e);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* e) {
    QTableWidget::mouseReleaseEvent(e);
    if (m_pressInCells && e->button() == Qt::LeftButton) Q_EMIT Click();
    // The mark serves one release; a release without a press before it reports nothing.
    m_pressInCells = false;
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableWidget::mouseDoubleClickEvent(e);
    if (indexAt(e->position().toPoint()).isValid() && e->button() == Qt::LeftButton) Q_EMIT DblClick();
}

// ---- format string, sizes, alignment ----

void FlexGrid::setFormatString(const QString& format) {
    // Columns stand before the semicolon and row headings after it, both split at "|".
    // "<Codice|^Data|>Importo" makes three columns aligned left, centre and right, with those
    // words in row 0 if it is fixed. The number of columns becomes the number of entries, so
    // columns beyond them are dropped, and an empty format leaves one column.
    m_formatString = format;
    const int semi = format.indexOf(QLatin1Char(';'));
    const QString colPart = semi >= 0 ? format.left(semi) : format;
    const QString rowPart = semi >= 0 ? format.mid(semi + 1) : QString();
    const QStringList items = colPart.split(QLatin1Char('|'));
    setCols(int(items.size()));
    if (rowCount() < 1) setRows(1);
    for (int c = 0; c < items.size(); ++c) {
        QString text = items.at(c);
        if (!text.isEmpty()) {
            const QChar a = text.at(0);
            // An entry without one of these marks leaves the column's alignment as it was.
            if (a == QLatin1Char('<')) m_colAlign[c] = flexAlignLeftCenter;
            else if (a == QLatin1Char('^')) m_colAlign[c] = flexAlignCenterCenter;
            else if (a == QLatin1Char('>')) m_colAlign[c] = flexAlignRightCenter;
            if (a == QLatin1Char('<') || a == QLatin1Char('^') || a == QLatin1Char('>')) text.remove(0, 1);
        }
        if (m_fixedRows > 0) setTextMatrix(0, c, text);
        // The width now comes from the heading, so a width written earlier in twips no longer
        // holds.
        m_colTwips[c] = -1;
        forEachView([&](QTableView* v) { v->setColumnWidth(c, TextWidthPx(text)); });
    }
    if (!rowPart.isEmpty()) {
        const QStringList rows = rowPart.split(QLatin1Char('|'));
        if (rowCount() < rows.size()) setRows(int(rows.size()));
        // Entry 0 belongs to row 0, whose first cell the column part has already filled:
        // ";|Gennaio|Febbraio" writes rows 1 and 2. Rows are added when there are too few, never
        // removed.
        for (int r = 1; r < rows.size(); ++r)
            if (columnCount() > 0) setTextMatrix(r, 0, rows.at(r));
    }
    placeOverlays();
    viewport()->update();
}

int FlexGrid::TextWidthPx(const QString& text) const {
    return fontMetrics().horizontalAdvance(text) + 2 * CellPaddingPx;
}

double FlexGrid::ColWidth(int col) const {
    checkCol(col);
    // Passing the first scrollable row picks the grid or the left view, the two in which a column
    // is measured where it is not hidden.
    const int px = viewOf(m_fixedRows, col)->columnWidth(col);
    const int written = m_colTwips.value(col, -1);
    // Pixels cannot hold every twip value: at 15 twips a pixel, 1000 would come back as 990 or
    // 1005. The written value is answered as long as it still gives the width in use; after any
    // other resize the pixels are converted.
    return written >= 0 && twipsToPx(written) == px ? written : pxToTwips(px);
}

void FlexGrid::setColWidth(int col, int twips) {
    checkCol(col);
    const int px = std::max(0, twipsToPx(twips));
    if (m_colTwips.size() < columnCount()) m_colTwips.resize(columnCount(), -1);
    // A negative width is kept as 0, so it cannot be mistaken for the -1 of a width never written.
    m_colTwips[col] = std::max(0, twips);
    forEachView([&](QTableView* v) { v->setColumnWidth(col, px); });
    // Only a fixed column changes the margins and the place of the overlays.
    if (col < m_fixedCols) placeOverlays();
}

double FlexGrid::RowHeight(int row) const {
    checkRow(row);
    // As for the columns: the view asked is one that does not hide the row.
    const int px = viewOf(row, m_fixedCols)->rowHeight(row);
    const int written = m_rowTwips.value(row, -1);
    return written >= 0 && twipsToPx(written) == px ? written : pxToTwips(px);
}

void FlexGrid::setRowHeight(int row, int twips) {
    checkRow(row);
    const int px = std::max(0, twipsToPx(twips));
    if (m_rowTwips.size() < rowCount()) m_rowTwips.resize(rowCount(), -1);
    m_rowTwips[row] = std::max(0, twips);
    forEachView([&](QTableView* v) { v->setRowHeight(row, px); });
    if (row < m_fixedRows) placeOverlays();
}

int FlexGrid::ColAlignment(int col) const {
    if (col < 0 || col >= m_colAlign.size()) throw AppError::subscript();
    return m_colAlign.at(col);
}

void FlexGrid::setColAlignment(int col, int code) {
    checkCol(col);
    m_colAlign[col] = code;
    // The delegate looks the alignment up at each painting, so a repaint is enough and no cell is
    // touched.
    forEachView([](QTableView* v) { v->viewport()->update(); });
}

int FlexGrid::CellAlignment() const {
    const QTableWidgetItem* it = cellItemIfAny(m_row, m_col);
    const QVariant v = it ? it->data(AlignCodeRole) : QVariant();
    return v.isValid() ? v.toInt() : ColAlignment(m_col);
}

void FlexGrid::setCellAlignment(int code) { currentCellItem()->setData(AlignCodeRole, code); }

void FlexGrid::setCellFont(const std::function<void(QFont&)>& change) {
    QTableWidgetItem* it = currentCellItem();
    // The change is made on the font the cell shows now, so setting bold and then italic leaves
    // both.
    QFont f = it->data(Qt::FontRole).isValid() ? it->font() : font();
    change(f);
    it->setFont(f);
}

static QFont fontOf(const QTableWidgetItem* it, const QFont& gridFont) {
    // An item without a font of its own answers the application's default font, not the grid's, so
    // the role is tested first.
    return it && it->data(Qt::FontRole).isValid() ? it->font() : gridFont;
}

bool FlexGrid::CellFontBold() const { return fontOf(cellItemIfAny(m_row, m_col), font()).bold(); }
void FlexGrid::setCellFontBold(bool on) { setCellFont([on](QFont& f) { f.setBold(on); }); }
bool FlexGrid::CellFontItalic() const { return fontOf(cellItemIfAny(m_row, m_col), font()).italic(); }
void FlexGrid::setCellFontItalic(bool on) { setCellFont([on](QFont& f) { f.setItalic(on); }); }
bool FlexGrid::CellFontStrikeThrough() const { return fontOf(cellItemIfAny(m_row, m_col), font()).strikeOut(); }
void FlexGrid::setCellFontStrikeThrough(bool on) { setCellFont([on](QFont& f) { f.setStrikeOut(on); }); }
bool FlexGrid::CellFontUnderline() const { return fontOf(cellItemIfAny(m_row, m_col), font()).underline(); }
void FlexGrid::setCellFontUnderline(bool on) { setCellFont([on](QFont& f) { f.setUnderline(on); }); }
QString FlexGrid::CellFontName() const { return fontOf(cellItemIfAny(m_row, m_col), font()).family(); }
void FlexGrid::setCellFontName(const QString& name) { setCellFont([&name](QFont& f) { f.setFamily(name); }); }
// Qt answers -1 here for a font whose size was set in pixels.
float FlexGrid::CellFontSize() const { return float(fontOf(cellItemIfAny(m_row, m_col), font()).pointSizeF()); }
void FlexGrid::setCellFontSize(float points) {
    // Qt accepts no point size of 0 or less, so such a value leaves the font unchanged.
    if (points <= 0) return;
    setCellFont([points](QFont& f) { f.setPointSizeF(points); });
}

float FlexGrid::CellFontWidth() const {
    const QTableWidgetItem* it = cellItemIfAny(m_row, m_col);
    return it ? it->data(FontWidthRole).toFloat() : 0.0f;
}

// Kept only to be read back by CellFontWidth(); the cell's font is not changed.
void FlexGrid::setCellFontWidth(float points) { currentCellItem()->setData(FontWidthRole, points); }

qint32 FlexGrid::CellForeColor() const {
    const QTableWidgetItem* it = cellItemIfAny(m_row, m_col);
    const QVariant v = it ? it->data(ForeValueRole) : QVariant();
    // A cell never coloured answers the default of its kind, fixed or scrollable.
    return v.isValid() ? v.toInt() : (isFixedCell(m_row, m_col) ? qint32(0x80000012) : vbWindowText);
}

void FlexGrid::setCellForeColor(qint32 color) {
    QTableWidgetItem* it = currentCellItem();
    // The number is for the getter, the brush for the painting; both are written together so that
    // they agree.
    it->setData(ForeValueRole, color);
    it->setForeground(vbColor(color));
}

qint32 FlexGrid::CellBackColor() const {
    const QTableWidgetItem* it = cellItemIfAny(m_row, m_col);
    const QVariant v = it ? it->data(BackValueRole) : QVariant();
    return v.isValid() ? v.toInt() : (isFixedCell(m_row, m_col) ? vbButtonFace : vbWindowBackground);
}

void FlexGrid::setCellBackColor(qint32 color) {
    QTableWidgetItem* it = currentCellItem();
    it->setData(BackValueRole, color);
    // This background is also what stops the delegate from painting a fixed cell on the button
    // face.
    it->setBackground(vbColor(color));
}

// ---- merging ----

void FlexGrid::setMergeCells(int mode) {
    m_mergeCells = mode;
    scheduleMerge();
}

bool FlexGrid::MergeRow(int row) const {
    checkRow(row);
    // A list shorter than the matrix means that the rows beyond it do not merge.
    return row < m_mergeRow.size() && m_mergeRow.at(row);
}

void FlexGrid::setMergeRow(int row, bool on) {
    checkRow(row);
    if (m_mergeRow.size() < rowCount()) m_mergeRow.resize(rowCount());
    m_mergeRow[row] = on;
    scheduleMerge();
}

bool FlexGrid::MergeCol(int col) const {
    checkCol(col);
    return col < m_mergeCol.size() && m_mergeCol.at(col);
}

void FlexGrid::setMergeCol(int col, bool on) {
    checkCol(col);
    if (m_mergeCol.size() < columnCount()) m_mergeCol.resize(columnCount());
    m_mergeCol[col] = on;
    scheduleMerge();
}

void FlexGrid::scheduleMerge() {
    // However many cells and flags change in a row, one pass is queued and runs when control
    // returns to the event loop. Until then the old spans are still in place.
    if (m_mergePending) return;
    m_mergePending = true;
    QMetaObject::invokeMethod(this, [this] { applyMerge(); }, Qt::QueuedConnection);
}

// Neighbouring fixed cells with the same text become one: along a row whose MergeRow is
// set, and down a column whose MergeCol is set. The scrollable cells never merge, so that
// each stays a cell of its own for editing.
void FlexGrid::applyMerge() {
    // Cleared first, so that a change made from here on queues a pass of its own.
    m_mergePending = false;
    for (QTableView* v : {m_top, m_left, m_corner}) v->clearSpans();
    if (m_mergeCells == flexMergeNever) return;
    const int rows = rowCount();
    const int cols = columnCount();
    QVector<QVector<bool>> covered(rows, QVector<bool>(cols, false));
    // Numbers the four views: 3 the corner, 2 the top, 1 the left, 0 the scrollable cells. A block
    // stays within one number, because a span cannot reach from one view into another.
    auto region = [this](int r, int c) { return int(r < m_fixedRows) * 2 + int(c < m_fixedCols); };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (covered[r][c] || !isFixedCell(r, c)) continue;
            const QString t = TextMatrix(r, c);
            // Blank neighbours stay apart, although their texts are equal.
            if (t.trimmed().isEmpty()) continue;
            const int reg = region(r, c);
            int c2 = c;
            // First as far right as the row allows, then down. With "Importo" in columns 1 and 2
            // of row 0 and MergeRow set there, c2 ends at 2 and the block is one row by two
            // columns.
            while (MergeRow(r) && c2 + 1 < cols && region(r, c2 + 1) == reg && !covered[r][c2 + 1] &&
                   TextMatrix(r, c2 + 1) == t)
                ++c2;
            int r2 = r;
            auto rowMatches = [&](int rr) {
                if (rr >= rows || region(rr, c) != reg) return false;
                // A block wider than one cell goes down only as a full rectangle: the next row
                // must merge too, and each of its columns must have MergeCol and the same text. A
                // single column needs only its own MergeCol.
                if (c2 > c && !MergeRow(rr)) return false;
                for (int cc = c; cc <= c2; ++cc)
                    if (!MergeCol(cc) || covered[rr][cc] || TextMatrix(rr, cc) != t) return false;
                return true;
            };
            while (rowMatches(r2 + 1)) ++r2;
            // Marked so that the loops pass over these cells and no later block overlaps this one.
            for (int rr = r; rr <= r2; ++rr)
                for (int cc = c; cc <= c2; ++cc) covered[rr][cc] = true;
            if (r2 > r || c2 > c) viewOf(r, c)->setSpan(r, c, r2 - r + 1, c2 - c + 1);
        }
    }
}

// ---- scrolling and geometry ----

int FlexGrid::TopRow() const {
    const int r = rowAt(0);
    // No row lies at the top of the viewport when none scrolls; the first scrollable row, or 0,
    // stands in.
    if (r >= 0) return r;
    return m_fixedRows < rowCount() ? m_fixedRows : 0;
}

void FlexGrid::setTopRow(int row) {
    checkRow(row);
    const int r = std::max(row, m_fixedRows);
    if (r >= rowCount()) return;
    // The row's position is relative to the present scroll, so the scroll is added back: scrolled
    // by 100 with the row 50 pixels down gives 150. The scroll bar limits the value, so a row near
    // the end may stop below the top.
    verticalScrollBar()->setValue(rowViewportPosition(r) + verticalScrollBar()->value());
}

QRect FlexGrid::cellRect(int row, int col) const {
    checkRow(row);
    checkCol(col);
    QTableView* v = viewOf(row, col);
    QRect r = v->visualRect(model()->index(row, col));
    // visualRect() counts from the viewport of the view that shows the cell; adding where that
    // viewport lies gives coordinates of the whole grid. A cell scrolled out of sight still gets a
    // rectangle, outside the visible area.
    const QPoint origin = v == this ? viewport()->pos() : v->pos() + v->viewport()->pos();
    return r.translated(origin);
}

double FlexGrid::CellLeft() const { return pxToTwips(cellRect(m_row, m_col).x()); }
double FlexGrid::CellTop() const { return pxToTwips(cellRect(m_row, m_col).y()); }
double FlexGrid::CellWidth() const { return pxToTwips(cellRect(m_row, m_col).width()); }
double FlexGrid::CellHeight() const { return pxToTwips(cellRect(m_row, m_col).height()); }

double FlexGrid::ColPos(int col) const {
    checkCol(col);
    // Measured on a scrollable row where there is one, else on row 0; a column has the same x in
    // the view above and the view below.
    const int row = col < m_fixedCols || m_fixedRows >= rowCount() ? 0 : m_fixedRows;
    return pxToTwips(cellRect(rowCount() > 0 ? row : 0, col).x());
}

double FlexGrid::RowPos(int row) const {
    checkRow(row);
    // Likewise any column serves to measure a row, and the first scrollable one is taken when it
    // exists.
    const int col = m_fixedCols < columnCount() ? m_fixedCols : 0;
    return pxToTwips(cellRect(row, col).y());
}

double FlexGrid::Left() const { return widgetLeft(this); }
void FlexGrid::setLeft(double twips) { move(twipsToPx(twips), y()); }
double FlexGrid::Top() const { return widgetTop(this); }
void FlexGrid::setTop(double twips) { move(x(), twipsToPx(twips)); }
double FlexGrid::Width() const { return widgetWidth(this); }
// A negative width or height becomes 0; positions may be negative.
void FlexGrid::setWidth(double twips) { resize(std::max(0, twipsToPx(twips)), height()); }
double FlexGrid::Height() const { return widgetHeight(this); }
void FlexGrid::setHeight(double twips) { resize(width(), std::max(0, twipsToPx(twips))); }
void FlexGrid::Move(double left, double top, double width, double height) { moveWidget(this, left, top, width, height); }

} // namespace fer::controls
