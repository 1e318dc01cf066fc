#pragma once
// Units of the window layouts: twips (15 to a pixel) and the Windows colour values
// (BGR: red = 255, blue = &HFF0000; negative values name a system colour). Every
// conversion of either goes through here.
#include <QColor>
#include <QtGlobal>

class QWidget;

namespace fer::controls {

constexpr int TwipsPerPixel = 15;

// Centres a top-level window on the screen it is on (or the primary one).
void CenterOnScreen(QWidget* w);

// Twips to whole pixels (nearest).
int twipsToPx(double twips);
// Pixels to twips.
inline double pxToTwips(int px) { return double(px) * TwipsPerPixel; }

// A Windows colour value as a colour. System colours (0x80000000 | index) map to the
// application palette: 5 window, 8 window text, 15 button face, 18 button text, 13/14
// highlight and its text, 23/24 tooltip text and background; other indexes give the
// button face.
QColor vbColor(qint32 value);
// A colour as a Windows colour value (&H00BBGGRR).
qint32 vbColorValue(const QColor& color);

// Named Windows colour values the windows use.
constexpr qint32 vbBlack = 0x000000;
constexpr qint32 vbWhite = 0xFFFFFF;
constexpr qint32 vbRed = 0x0000FF;
constexpr qint32 vbBlue = 0xFF0000;
constexpr qint32 vbButtonFace = qint32(0x8000000F);
constexpr qint32 vbWindowBackground = qint32(0x80000005);
constexpr qint32 vbWindowText = qint32(0x80000008);
constexpr qint32 vbInfoBackground = qint32(0x80000018);

// Geometry of a widget in its parent, in twips.
double widgetLeft(const QWidget* w);
double widgetTop(const QWidget* w);
double widgetWidth(const QWidget* w);
double widgetHeight(const QWidget* w);
// Moves and sizes a widget in its parent by twips (nearest pixel).
void moveWidget(QWidget* w, double left, double top, double width, double height);

} // namespace fer::controls
