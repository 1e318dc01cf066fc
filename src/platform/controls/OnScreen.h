#pragma once
// A window that the program shows while it goes on working (the splash, the main window, a
// progress window of a load that does not yield): on screen painted, never as an empty frame
// while the work that follows holds the program. Its showing waits, half a second at most,
// for the desktop to put it on screen, then paints it. The wait sleeps until the desktop
// answers; meanwhile every window paints, the user's input waits for the program (nothing
// typed is lost), and nothing else of the program starts: the timers and sockets of other
// objects are held back until the window is painted (a road's turn, OwnTurn.h).
class QWidget;

namespace fer::controls {

void ShowPainted(QWidget* w);

} // namespace fer::controls
