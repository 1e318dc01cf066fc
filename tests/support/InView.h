#pragma once
// Where a control shows: whole inside its window (no parent cuts it), and inside what the
// main window's client area shows or brings into view with its scroll bars.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QWidget>

namespace fer::test {

// The rectangle of `w` in `top`'s coordinates.
inline QRect rectIn(QWidget* w, QWidget* top) { return {w->mapTo(top, QPoint(0, 0)), w->size()}; }

// Whether `w` shows whole inside `top`: shown, and none of its parents up to `top` cuts it.
inline bool wholeIn(QWidget* w, QWidget* top) {
    if (!w->isVisibleTo(top)) return false;
    QRect shown = rectIn(w, top);
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        shown &= rectIn(p, top);
        if (p == top) break;
    }
    return shown.size() == w->size();
}

// What the client area shows, or brings into view with its scroll bars, in the coordinates
// of its viewport.
inline QRect reachOf(const QMdiArea* mdi) {
    const QScrollBar* h = mdi->horizontalScrollBar();
    const QScrollBar* v = mdi->verticalScrollBar();
    return mdi->viewport()->rect().adjusted(h->minimum() - h->value(), v->minimum() - v->value(),
                                            h->maximum() - h->value(), v->maximum() - v->value());
}

// Whether `w`, in a child window of the main window's client area, shows whole in its
// window and the area shows it or scrolls to it.
inline bool inReach(const QMdiArea* mdi, QWidget* w) {
    QWidget* sub = w;
    while (sub && !qobject_cast<QMdiSubWindow*>(sub)) sub = sub->parentWidget();
    return sub && wholeIn(w, sub) && reachOf(mdi).contains(rectIn(w, mdi->viewport()));
}

} // namespace fer::test
