/*
 * Shows the progress of a long operation in a small borderless window that the caller drives. The
 * window does no work and stops nothing itself: a press of the cancel button only sets a flag,
 * which the caller has to poll while letting events be processed. printWaitOn adapts any progress
 * bar to the callbacks of a print's wait.
 */
#include "shell/frmProg.h"

#include "platform/controls/Units.h"
#include "common/spStampa.h"

#include <QCoreApplication>

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace fer {

using controls::twipsToPx;

frmProg::frmProg(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmProg"));
    // Showing the window leaves the keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(twipsToPx(7425), twipsToPx(1110));
    m_lbl = new QLabel(this);
    m_lbl->setObjectName(QStringLiteral("lblProg"));
    m_lbl->setFrameShape(QFrame::Box);
    m_lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = m_lbl->font();
    f.setBold(true);
    f.setPointSizeF(9.75);
    m_lbl->setFont(f);
    m_lbl->setFixedHeight(twipsToPx(435));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prbProg"));
    m_bar->setTextVisible(false);
}

// The button is created, and the window made taller, only at the first call with true. Switching
// off hides the button but keeps the added height, and a press already recorded is not cleared.
void frmProg::setCancelable(bool on) {
    if (on && !m_cancel) {
        m_cancel = new QPushButton(QStringLiteral("Ann&ulla"), this);
        m_cancel->setObjectName(QStringLiteral("cmdAnnu"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
        resize(width(), height() + m_cancel->sizeHint().height() + 8);
    }
    if (m_cancel) m_cancel->setVisible(on);
}

void frmProg::resizeEvent(QResizeEvent*) {
    // The label across the top at full width (its height kept), the bar below with the rest
    // (above the cancel button when there is one).
    const int h = m_lbl->height();
    m_lbl->setGeometry(0, 0, width(), h);
    // With a height of 100, a label of 29 and a button of 24, b is 32: the bar gets 39 pixels and
    // the button starts at 72, with 4 pixels free above and below it.
    const int b = m_cancel && m_cancel->isVisibleTo(this) ? m_cancel->sizeHint().height() + 8 : 0;
    m_bar->setGeometry(0, h, width(), height() - h - b);
    if (b) {
        const QSize sz = m_cancel->sizeHint();
        m_cancel->setGeometry((width() - sz.width()) / 2, height() - b + 4, sz.width(), sz.height());
    }
}

void frmProg::showEvent(QShowEvent*) { CenterOnScreen(this); }

// The callbacks keep the bare pointer, so the bar must outlive the returned PrintWait.
PrintWait printWaitOn(QProgressBar* bar) {
    PrintWait wait;
    wait.step = [bar](const QString& step) {
        bar->setFormat(step);
        bar->setTextVisible(true);
        // Paints at once, without waiting for the event loop.
        bar->repaint();
    };
    wait.tick = [bar] {
        // Ticks alone never reach the end: with a maximum of 100, 92 moves to 99, while 93 stays.
        if (bar->value() < bar->maximum() - 7) bar->setValue(bar->value() + 7);
        // Keeps the windows painted during the wait. Clicks and keys stay queued, so the user
        // cannot start another command from inside a tick.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    return wait;
}

} // namespace fer
