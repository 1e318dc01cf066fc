/*
 * Translates Qt key events into the numeric codes the key handlers work with: the code of the key,
 * the shift bits and the code of the typed character. The first comes from the Qt key and the
 * keypad flag, the last mostly from the event's text, so one press can give two different numbers:
 * "-" on the main keys is key 189 and character 45.
 */
#include "platform/controls/VbKeys.h"

#include <QKeyEvent>

namespace fer::controls {

int vbKeyCode(const QKeyEvent* e) {
    const int k = e->key();
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vbKeyReturn;
    case Qt::Key_Escape: return vbKeyEscape;
    case Qt::Key_Backspace: return vbKeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vbKeyTab;
    case Qt::Key_Shift: return vbKeyShift;
    case Qt::Key_Control: return vbKeyControl;
    case Qt::Key_Alt: return vbKeyMenu;
    case Qt::Key_Space: return vbKeySpace;
    case Qt::Key_PageUp: return vbKeyPageUp;
    case Qt::Key_PageDown: return vbKeyPageDown;
    case Qt::Key_End: return vbKeyEnd;
    case Qt::Key_Home: return vbKeyHome;
    case Qt::Key_Left: return vbKeyLeft;
    case Qt::Key_Up: return vbKeyUp;
    case Qt::Key_Right: return vbKeyRight;
    case Qt::Key_Down: return vbKeyDown;
    case Qt::Key_Insert: return vbKeyInsert;
    case Qt::Key_Delete: return vbKeyDelete;
    default: break;
    }
    // Both ranges run without gaps, so the offset carries over: F5 is 112 + 4 = 116.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return vbKeyF1 + (k - Qt::Key_F1);
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k; // same codes
    // Other keys that type a character get the code of their key, never the character's own
    // code: "-" is 45 and "'" is 39, the codes of Insert and Right.
    if (e->modifiers() & Qt::KeypadModifier) {
        // Only the operators differ on the keypad: "+" is 107 here and 187 below. Keypad digits
        // have already returned with the codes of the main ones.
        switch (k) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period:
        case Qt::Key_Comma: return 110;
        case Qt::Key_Slash: return 111;
        default: break;
        }
    }
    // Qt names the character, so both characters of a US key are listed together: ";" and ":" give
    // 186. Characters not listed, such as "!", give 0.
    switch (k) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    default: return 0;
    }
}

// The bits add up: Shift with Ctrl is 3, Ctrl with Alt is 6.
int vbShift(const QKeyEvent* e) {
    const Qt::KeyboardModifiers m = e->modifiers();
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

int vbKeyAscii(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    default: break;
    }
    const QString t = e->text();
    if (t.isEmpty()) return 0;
    // Only the first UTF-16 unit counts, so a character outside the basic plane gives its high
    // surrogate.
    const char16_t c = t.at(0).unicode();
    if (c == 0x7F) return 0; // Delete types nothing
    return int(c);
}

} // namespace fer::controls
