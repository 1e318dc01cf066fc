#pragma once
// Keys typed faster than the program takes them, as a user's typing or a held key reaches
// it: each press and release queued at once in the window system's queue of input events,
// where a yield of the program that lets no input through leaves them waiting, then all of
// them delivered to the focused widget of `window`'s window.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <Qt>

class QWidget;
class QWindow;
class QPointF;

namespace fer::controls {
class FlexGrid;
}

namespace fer::test {

struct HeldKey {
    Qt::Key key;
    QString text; // the character it types, empty for a key that types none
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

void typeAtOnce(QWidget* window, const QVector<HeldKey>& keys);
// The same keys queued for `window` (a window of the window system, which may go before they
// are read), read only once the program runs its events; `stamp`, when given, is the moment
// the window system says they were typed (windowSystemTime()).
void queueKeys(QWindow* window, const QVector<HeldKey>& keys, unsigned long stamp = 0);
// A click of the left button at `at` (in the window) queued as the window system queues it,
// stamped `stamp`.
void queueClick(QWindow* window, const QPointF& at, unsigned long stamp);
// One press or release of a key queued for `window` as the window system queues it, stamped
// `stamp` (0: now).
void queueKey(QWindow* window, int type, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = {}, unsigned long stamp = 0);
// Runs the program's events until the window system's queue of input is read.
void readQueued();
// The window system gives the keyboard to `window` (null: to no window of the program), at once.
void windowSystemActivates(QWindow* window);
// The window system's clock, as it stamps the input it queues.
unsigned long windowSystemTime();
// The same key `n` times.
void typeAtOnce(QWidget* window, Qt::Key key, int n);

// After every Up or Down that reaches the grid's window: the grid's current row, and whether
// the current cell, its highlight (the view's current cell and selection) and the row marker
// ">>" were on that one row.
class KeyTrail : public QObject {
public:
    explicit KeyTrail(controls::FlexGrid* grid);
    QList<int> rows;      // the current row after each key
    QStringList disagree; // where they were not together, row by row

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void note();
    controls::FlexGrid* m_grid;
};

} // namespace fer::test
