/*
 * Shows a text in the first main window's status bar while the object lives.
 */
#include "common/WaitCursor.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

namespace fer {

WaitCursor::WaitCursor() = default;

WaitCursor::WaitCursor(const QString& doing) : WaitCursor() {
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        auto* main = qobject_cast<QMainWindow*>(w);
        if (!main) continue;
        m_bar = main->statusBar();
        m_bar->showMessage(doing);
        m_bar->repaint();
        break;
    }
}

WaitCursor::~WaitCursor() {
    // Null when no main window was found or its status bar is gone.
    if (m_bar) m_bar->clearMessage();
}

} // namespace fer
