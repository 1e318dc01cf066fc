/*
 * Feeds input into Qt's window system queue, below the widgets, so that it takes the road of real
 * typing and clicks. The queue functions only leave events there; readQueued() has them delivered,
 * and typeAtOnce does both in turn. KeyTrail listens on the whole application and, after each Up
 * or Down, compares the grid's row with what its view and marker show.
 */
#include "support/HeldKeys.h"

#include "platform/controls/FlexGrid.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace fer::test {

void queueKeys(QWindow* window, const QVector<HeldKey>& keys, unsigned long stamp) {
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    for (const HeldKey& k : keys) {
        // With no stamp given, each key reads the clock anew, its press and release sharing the
        // moment.
        const unsigned long at = stamp ? stamp : windowSystemTime();
        QWindowSystemInterface::handleKeyEvent<Queued>(window, at, QEvent::KeyPress, k.key, k.modifiers,
                                                       k.text);
        QWindowSystemInterface::handleKeyEvent<Queued>(window, at, QEvent::KeyRelease, k.key, k.modifiers,
                                                       k.text);
    }
}

void queueClick(QWindow* window, const QPointF& at, unsigned long stamp) {
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    const QPointF global = window->mapToGlobal(at.toPoint());
    QWindowSystemInterface::handleMouseEvent<Queued>(window, stamp, at, global, Qt::LeftButton,
                                                     Qt::LeftButton, QEvent::MouseButtonPress);
    // The buttons held are none here, as the left one is already up when its release is reported.
    QWindowSystemInterface::handleMouseEvent<Queued>(window, stamp, at, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease);
}

void queueKey(QWindow* window, int type, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text,
              unsigned long stamp) {
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, stamp ? stamp : windowSystemTime(), QEvent::Type(type), key, modifiers, text);
}

void readQueued() {
    while (QWindowSystemInterface::windowSystemEventsQueued() > 0) QCoreApplication::processEvents();
    // One more turn, for what handling the last input has posted.
    QCoreApplication::processEvents();
}

// Read from the timer Qt itself stamps input with, so that the two can be compared.
unsigned long windowSystemTime() {
    return QWindowSystemInterfacePrivate::eventTime.elapsed();
}

void typeAtOnce(QWidget* window, const QVector<HeldKey>& keys) {
    QWindow* handle = window->window()->windowHandle();
    // A widget has no window handle until its native window is made: nothing is typed then.
    if (!handle) return;
    queueKeys(handle, keys);
    readQueued();
}

void typeAtOnce(QWidget* window, Qt::Key key, int n) { typeAtOnce(window, QVector<HeldKey>(n, HeldKey{key, {}})); }

KeyTrail::KeyTrail(controls::FlexGrid* grid) : m_grid(grid) { QCoreApplication::instance()->installEventFilter(this); }

bool KeyTrail::eventFilter(QObject* o, QEvent* e) {
    // Once per key: where it is delivered first, the focused widget of the grid's window (a
    // key the widget leaves goes on to its parents).
    auto* to = e->type() == QEvent::KeyRelease ? qobject_cast<QWidget*>(o) : nullptr;
    // The filter sees the same key for the QWindow, the focused widget and perhaps its parents;
    // without this test one key would add several rows.
    if (!to || to->window() != m_grid->window() || to != to->window()->focusWidget()) return false;
    const int k = static_cast<QKeyEvent*>(e)->key();
    // The release comes once the press has been handled whole: the key's outcome.
    if (k == Qt::Key_Up || k == Qt::Key_Down) note();
    // Never consumes the event: the grid must still get it.
    return false;
}

void KeyTrail::note() {
    const int r = m_grid->Row();
    rows << r;
    QStringList why;
    const QModelIndex cur = m_grid->currentIndex();
    // Row() and Col() are the grid's own idea of the current cell, currentIndex() the view's:
    // either may move without the other.
    if (cur.row() != r || cur.column() != m_grid->Col())
        why << QStringLiteral("vista %1,%2").arg(cur.row()).arg(cur.column());
    for (const QModelIndex& i : m_grid->selectionModel()->selectedIndexes())
        if (i.row() != r) why << QStringLiteral("selezione %1").arg(i.row());
    // A row is noted when it has the marker and is not current, or is current and lacks it. With
    // row 3 current and ">>" left on row 2, both 2 and 3 are listed.
    for (int row = m_grid->FixedRows(); row < m_grid->Rows(); ++row)
        if ((m_grid->TextMatrix(row, 0) == QLatin1String(">>")) != (row == r)) why << QStringLiteral(">> %1").arg(row);
    if (!why.isEmpty()) disagree << QStringLiteral("riga %1: ").arg(r) + why.join(u' ');
}

} // namespace fer::test

namespace fer::test {

// Delivered before the call returns, unlike the queued keys and clicks.
void windowSystemActivates(QWindow* window) {
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(window);
}

} // namespace fer::test
