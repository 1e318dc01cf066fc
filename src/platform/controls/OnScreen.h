#pragma once
// A window that the program shows while it goes on working (the splash, the main window, a
// progress window of a load that does not yield): on screen painted, never as an empty frame
// while the work that follows holds the program. Its showing waits, half a second at most,
// for the desktop to put it on screen (its input waiting meanwhile), then paints it.
class QWidget;

namespace fer::controls {

void ShowPainted(QWidget* w);

} // namespace fer::controls
