#pragma once
// What every window of the program shares on the desktop:
//  - Qt's own dialogs and buttons (print and file dialogs, standard buttons) in Italian,
//    from the translations installed with Qt;
//  - window titles without trailing blanks (titles made of padded stored texts), dialogs
//    and message boxes at least as wide as their title needs, so that the window manager
//    shows the title whole;
//  - Enter pressing the focused button in every window, not only in dialogs;
//  - the style's own icons of menu and tool bars read as the PNG images they are, without
//    asking every image plugin whether it knows them.
// Each is installed once on the application; further calls do nothing.
#include <QString>

class QIcon;
class QPixmap;
class QWidget;

namespace fer::controls {

// Installs Qt's Italian translations; false when they are not installed on this computer.
bool loadQtTranslations();
// The width a top-level window needs to show its title whole in its title bar (the text in
// the title font, the icon and the title-bar buttons).
int titleWidth(const QWidget* window);
// From now on every title loses its trailing blanks, and every dialog and message box is
// widened to its title's width when shown.
void fitWindowsToTitles();
// From now on Enter (and Return) press the focused push button of any window, and a button's
// access key clicks it at once.
void buttonsTakeTheirKeys();
// From now on the application's style serves the extension buttons of menu and tool bars
// (shown when the bar is too narrow for its items) from its PNG images read as PNG; the
// pictures are those the style draws, only the format is not guessed.
void readStyleIconsAsPng();
// From now on the fills Qt's raster painter splits among helper threads go to one helper,
// started at the first such fill, instead of one per core: the pixels are the same, and a
// start that paints its first windows does not wait for a thread per core to be created.
void paintWithOneHelperThread();
// The program's picture at the size asked: a ledger page with the euro sign.
QPixmap programLogo(int size);
// The program's icon, which its windows and child windows carry: the picture above, drawn
// when a title bar shows it.
QIcon programIcon();

} // namespace fer::controls
