/*
 * Each object pushes one entry on Qt's override-cursor stack and pops it when destroyed.
 */
#include "platform/controls/WaitCursor.h"

#include <QApplication>

namespace fer::controls {

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace fer::controls
