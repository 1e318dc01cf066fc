/*
 * Shows the rows of an item model in a list and in an editable combo, and turns Qt's selection,
 * key and focus events into signals for the windows. In the list the highlight is the value:
 * setRow and setText_ move it, Row and Text read it, and the handlers connected in setModel report
 * its moves. In the combo the edit line is the value; setText_ lines the current row up with it
 * through findRow, which also checks the text when the focus leaves. Searches by text load the
 * model's remaining rows first.
 */
#include "platform/controls/ListViews.h"

#include "platform/controls/Units.h"
#include "platform/controls/ControlEvents.h"
#include "platform/controls/ShownText.h"
#include "platform/controls/edtCampo.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolTip>

namespace fer::controls {

namespace {
// Models that serve their rows on demand give them all before a search by text.
void fetchAll(QAbstractItemModel* m) {
    while (m && m->canFetchMore(QModelIndex())) {
        const int before = m->rowCount();
        m->fetchMore(QModelIndex());
        // A model that says it has more but adds no row would keep this loop running for ever.
        if (m->rowCount() == before) break;
    }
}
} // namespace


// ---- TDBList ----

TDBList::TDBList(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setItemDelegate(new ShownTextDelegate(this));
}

void TDBList::setModel(QAbstractItemModel* model) {
    // The base class makes a new selection model here, so the handlers below have to be connected
    // again after it, on each call.
    QTableView::setModel(model);
    m_rowPending = false;
    if (!selectionModel()) return;
    // A key moves the current row and selects it in one step; a mouse press moves the
    // current row first and selects it afterwards. The highlight has moved once the new
    // current row is selected (or when no row is current any more).
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        // A mouse press from row 2 to row 5 arrives with 5 current but unselected: Row() gives -1
        // and the flag is set, then the selection change finds Row() at 5 and raises RowChange
        // once. A key finds row 5 selected already and raises it here.
        m_rowPending = cur.isValid() && Row() < 0;
        if (!m_rowPending) Q_EMIT RowChange();
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_rowPending || Row() < 0) return;
        m_rowPending = false;
        Q_EMIT RowChange();
    });
}

// Asks isHidden, not isVisible, so the answer is right before the window is shown too.
bool TDBList::ColumnHeaders() const { return !horizontalHeader()->isHidden(); }
void TDBList::setColumnHeaders(bool on) { horizontalHeader()->setVisible(on); }

int TDBList::Row() const {
    const QModelIndex cur = currentIndex();
    return cur.isValid() && selectionModel()->isRowSelected(cur.row(), QModelIndex()) ? cur.row() : -1;
}

void TDBList::setRow(int row) {
    if (!model()) return;
    // With 100 rows loaded, row 250 loads the rest before it is judged; a row still out of range
    // then clears the highlight, as -1 does.
    if (row >= model()->rowCount()) fetchAll(model());
    if (row < 0 || row >= model()->rowCount()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentIndex(model()->index(row, 0));
    selectRow(row);
    scrollTo(model()->index(row, 0));
}

QString TDBList::Text() const {
    const int r = Row();
    if (r < 0 || !model()) return QString();
    return model()->index(r, m_listField).data().toString();
}

// The comparison is exact, spaces and case included, unlike the combo's findRow; with no match the
// highlight is cleared.
void TDBList::setText_(const QString& text) {
    if (!model()) return;
    fetchAll(model());
    for (int r = 0; r < model()->rowCount(); ++r) {
        if (model()->index(r, m_listField).data().toString() == text) {
            setRow(r);
            return;
        }
    }
    setRow(-1);
}

// Counts the rows loaded so far, so it can grow as a model that serves rows on demand fetches
// more.
int TDBList::ApproxCount() const { return model() ? model()->rowCount() : 0; }

void TDBList::ReBind() {
    if (!model()) return;
    // The reset drops the current row, so its number is read first. The number is restored, not
    // the record: if the rows changed order, another record is highlighted.
    const int r = Row();
    reset();
    if (r >= 0 && r < model()->rowCount()) setRow(r);
}

void TDBList::keyPressEvent(QKeyEvent* e) {
    if (relayKeyEvents(this, e).stopped) {
        // Accepted, so that a stopped key does not go on to the parent widget.
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

QString TDBList::cutTextAt(const QPoint& pos) const {
    const QModelIndex idx = indexAt(pos);
    if (!idx.isValid()) return QString();
    const QString text = shownText(idx.data().toString());
    // The cell's room less the margins the style draws the text within.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With a cell 100 wide and a margin of 3 the room is 94: a text 94 wide counts as whole, one
    // of 95 as cut.
    const int room = visualRect(idx).width() - 2 * margin;
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool TDBList::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const QString text = cutTextAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            // The cell's rectangle makes the tip go away once the pointer leaves that cell.
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
        }
        return true;
    }
    return QTableView::viewportEvent(e);
}

void TDBList::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableView::mouseDoubleClickEvent(e);
    Q_EMIT DblClick();
}

// ---- TDBCombo ----

TDBCombo::TDBCombo(QWidget* parent) : QComboBox(parent) {
    // The edit line exists only from here on; the completer, the disconnect and takeTypedLinesOnly
    // below need it.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    auto* popup = new QTableView(this);
    popup->setSelectionBehavior(QAbstractItemView::SelectRows);
    popup->setSelectionMode(QAbstractItemView::SingleSelection);
    popup->verticalHeader()->hide();
    popup->horizontalHeader()->setStretchLastSection(true);
    popup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    popup->setItemDelegate(new ShownTextDelegate(popup));
    setView(popup);
    // The typed text is the value: leaving the field must not pick a row by a search of its
    // own (the source's find rule may answer a row that does not match).
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    // Qt raises activated for the user's choice only, so setText_ and setListModel cause no
    // ItemChange.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { Q_EMIT ItemChange(); });
    takeTypedLinesOnly(lineEdit());
}

void TDBCombo::setListModel(QAbstractItemModel* m) {
    // A new model can make Qt choose its first row and write that row's text in the edit line, so
    // the text is saved first and put back after the choice is cleared.
    const QString keep = Text();
    setModel(m);
    setCurrentIndex(-1);
    setEditText(keep);
}

QString TDBCombo::Text() const { return lineEdit() ? lineEdit()->text() : currentText(); }

void TDBCombo::setText_(const QString& text) {
    const int r = findRow(text);
    if (r != currentIndex()) setCurrentIndex(r);
    // Must come last, since changing the row rewrites the edit line. "AB " finds the row "AB" but
    // stays "AB " as the value, and a text in no row stays too.
    setEditText(text);
}

int TDBCombo::SelStart() const {
    const QLineEdit* le = lineEdit();
    if (!le) return 0;
    return le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
}

void TDBCombo::setSelStart(int pos) {
    if (lineEdit()) lineEdit()->setCursorPosition(pos);
}

int TDBCombo::SelLength() const { return lineEdit() ? int(lineEdit()->selectedText().size()) : 0; }

void TDBCombo::setSelLength(int n) {
    // Selects from SelStart, so the start is set first: start 2 and length 3 on "ABCDE" select
    // "CDE". Setting the start afterwards drops the selection.
    if (lineEdit()) lineEdit()->setSelection(SelStart(), n);
}

bool TDBCombo::ColumnHeaders() const {
    auto* table = qobject_cast<QTableView*>(view());
    return table && !table->horizontalHeader()->isHidden();
}

void TDBCombo::setColumnHeaders(bool on) {
    if (auto* table = qobject_cast<QTableView*>(view())) table->horizontalHeader()->setVisible(on);
}

// Both sides are trimmed but case counts: " b2 " finds "b2", not "B2". Among duplicates the first
// row wins.
int TDBCombo::findRow(const QString& text) const {
    if (!model()) return -1;
    fetchAll(model());
    const QString t = text.trimmed();
    for (int r = 0; r < model()->rowCount(); ++r)
        if (model()->index(r, modelColumn()).data().toString().trimmed() == t) return r;
    return -1;
}

int TDBCombo::ApproxCount() const { return model() ? model()->rowCount() : 0; }

void TDBCombo::ReBind() {
    const QString keep = Text();
    if (view()) view()->reset();
    setEditText(keep);
}

void TDBCombo::keyPressEvent(QKeyEvent* e) {
    if (relayKeyEvents(this, e).stopped) {
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TDBCombo::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    // The focus going into the combo's own open list does not leave the field.
    if (view() && view()->isVisible()) return;
    // A refused Validate ends here, before NotInList can be raised; a blank text never raises it.
    if (!validateOnLeave(this, e)) return;
    if (m_limitToList && !Text().trimmed().isEmpty() && findRow(Text()) < 0) Q_EMIT NotInList(Text());
}

void TDBCombo::showPopup() {
    // Set before the base class opens the list, so that it opens with this width.
    if (m_dropdownTwips > 0) view()->setMinimumWidth(twipsToPx(m_dropdownTwips));
    QComboBox::showPopup();
}

} // namespace fer::controls
