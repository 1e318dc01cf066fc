#include "platform/controls/OnScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

namespace fer::controls {

void ShowPainted(QWidget* w) {
    w->show();
    w->raise();
    QElapsedTimer waited;
    waited.start();
    while (w->windowHandle() && !w->windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    w->repaint();
    // What was painted (and what went from the screen meanwhile) reaches the desktop now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace fer::controls
