/*
 * Converts twips to pixels and packed BGR values to colours, in both directions, and places
 * widgets by the results.
 */
#include "platform/controls/Units.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace fer::controls {

void CenterOnScreen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = w->frameGeometry().size();
    // move() sets the corner of the frame, so the frame's size is what gets halved.
    w->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

// Halves round away from zero: 22 twips give 1 pixel, 23 give 2, -7.5 give -1.
int twipsToPx(double twips) { return int(std::lround(twips / TwipsPerPixel)); }

QColor vbColor(qint32 value) {
    const quint32 v = quint32(value);
    // With the top bit set the low byte is an index: 0x80000005 gives 5, the palette's Base.
    if (v & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (v & 0xFFu) {
        case 5: return pal.color(QPalette::Base);
        case 8: return pal.color(QPalette::Text);
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 18: return pal.color(QPalette::ButtonText);
        case 23: return pal.color(QPalette::ToolTipText);
        case 24: return pal.color(QPalette::ToolTipBase);
        default: return pal.color(QPalette::Button);
        }
    }
    return QColor(int(v & 0xFFu), int((v >> 8) & 0xFFu), int((v >> 16) & 0xFFu));
}

// Alpha is dropped, and a system colour comes back as its plain RGB, not as its index.
qint32 vbColorValue(const QColor& c) { return qint32(c.red() | (c.green() << 8) | (c.blue() << 16)); }

double widgetLeft(const QWidget* w) { return pxToTwips(w->x()); }
double widgetTop(const QWidget* w) { return pxToTwips(w->y()); }
double widgetWidth(const QWidget* w) { return pxToTwips(w->width()); }
double widgetHeight(const QWidget* w) { return pxToTwips(w->height()); }

void moveWidget(QWidget* w, double left, double top, double width, double height) {
    // Each value is rounded alone: left 22 and width 22 end at pixel 2, though 44 twips round to
    // 3.
    w->setGeometry(twipsToPx(left), twipsToPx(top), std::max(0, twipsToPx(width)), std::max(0, twipsToPx(height)));
}

} // namespace fer::controls
