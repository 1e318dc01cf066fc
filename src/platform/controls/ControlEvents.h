#pragma once
// The events that the windows' controls raise alike: the key events (KeyDown with the key
// code, then KeyPress with the character; a handler that sets either to 0 stops the key,
// a handler may change the character) and the validation when the focus leaves a field
// (a handler that sets Cancel keeps the focus in it).
#include "platform/controls/VbKeys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace fer::controls {

struct KeyRelay {
    bool stopped = false; // a handler set the code or the character to 0
    int typed = 0;        // the character the key typed (0 for none)
    int ascii = 0;        // the character after the handlers
};

template <class W>
KeyRelay relayKeyEvents(W* w, QKeyEvent* e) {
    KeyRelay r;
    int code = vbKeyCode(e);
    int shift = vbShift(e);
    if (code != 0) {
        Q_EMIT w->KeyDown(code, shift);
        if (code == 0) {
            r.stopped = true;
            return r;
        }
    }
    r.typed = r.ascii = vbKeyAscii(e);
    if (r.ascii != 0) {
        Q_EMIT w->KeyPress(r.ascii);
        r.stopped = r.ascii == 0;
    }
    return r;
}

// Whether a focus change is one the windows see: not the window losing or taking the
// activation, nor a popup opening.
inline bool isFieldFocusChange(const QFocusEvent* e) {
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

// When the focus leaves a shown field: asks its Validate handlers; on Cancel the focus
// comes back (once the change under way is over). Returns whether the field was left.
template <class W>
bool validateOnLeave(W* w, const QFocusEvent* e) {
    if (!isFieldFocusChange(e) || !w->isVisible() || !w->isEnabled()) return false;
    bool cancel = false;
    Q_EMIT w->Validate(cancel);
    if (!cancel) return true;
    QTimer::singleShot(0, w, [w] {
        if (w->isVisible() && w->isEnabled()) w->setFocus(Qt::OtherFocusReason);
    });
    return false;
}

} // namespace fer::controls
