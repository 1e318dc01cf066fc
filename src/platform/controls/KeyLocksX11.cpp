// The keyboard's Caps Lock indicator read from X11. In a file of its own, built on its own:
// X11's headers define macros (None, KeyPress, Status ...) that clash with Qt's names.
#include <QGuiApplication>

#ifdef FER_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace fer::controls {

bool readX11CapsLock(bool& on) {
#ifdef FER_HAVE_X11
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return false;
    unsigned int state = 0;
    if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &state) != Success) return false;
    on = state & 1u;
    return true;
#else
    (void)on;
    return false;
#endif
}

} // namespace fer::controls

namespace fer::controls {

int windowSystemSocket() {
#ifdef FER_HAVE_X11
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->display() ? ConnectionNumber(x11->display()) : -1;
#else
    return -1;
#endif
}

} // namespace fer::controls
