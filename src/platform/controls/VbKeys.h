#pragma once
// Key codes as the windows' key handlers see them: the key-down code of the key
// (Enter 13, Esc 27, Left 37, Up 38, Right 39, Down 40, Insert 45, Delete 46, letters by
// their capital, digits by their character, the other typing keys by the code of their
// key on a US keyboard: "-" 189, "." 190, "'" 222), the shift state (1 Shift, 2 Ctrl, 4 Alt)
// and the character code of a typed key (Enter 13, Esc 27, Backspace 8, else the
// character; 0 when the key types nothing).
#include <QtGlobal>

class QKeyEvent;

namespace fer::controls {

enum VbKey : int {
    vbKeyBack = 8,
    vbKeyTab = 9,
    vbKeyReturn = 13,
    vbKeyShift = 16,
    vbKeyControl = 17,
    vbKeyMenu = 18,
    vbKeyEscape = 27,
    vbKeySpace = 32,
    vbKeyPageUp = 33,
    vbKeyPageDown = 34,
    vbKeyEnd = 35,
    vbKeyHome = 36,
    vbKeyLeft = 37,
    vbKeyUp = 38,
    vbKeyRight = 39,
    vbKeyDown = 40,
    vbKeyInsert = 45,
    vbKeyDelete = 46,
    vbKeyF1 = 112,
};

int vbKeyCode(const QKeyEvent* e);
int vbShift(const QKeyEvent* e);
int vbKeyAscii(const QKeyEvent* e);

} // namespace fer::controls
