#include "platform/controls/OnScreen.h"

#include "platform/controls/OwnTurn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace fer::controls {

namespace {

// How long the desktop has to put the window on screen.
constexpr int kExposeBoundMs = 500;

// Ends the wait at each expose event of the window (whether it says the window is on screen
// is then asked of the window). A window put on screen is painted as its expose event is
// handled.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow* window, QEventLoop& wait) : m_wait(wait) { window->installEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose) {
            m_seen = true;
            m_wait.quit();
        }
        return false;
    }

private:
    QEventLoop& m_wait;
    bool m_seen = false;
};

} // namespace

void ShowPainted(QWidget* w) {
    w->show();
    w->raise();
    QWindow* window = w->windowHandle();
    if (!window) return;
    QEventLoop wait;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
    const ExposeWatch watch(window, wait);
    const OwnTurn turn({w, &bound});
    bound.start(kExposeBoundMs);
    while (!window->isExposed() && bound.isActive())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    // Painted as it came on screen; a window that was there already is painted now.
    if (!watch.seen()) w->repaint();
    // What was painted (and what went from the screen meanwhile) reaches the desktop now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace fer::controls
