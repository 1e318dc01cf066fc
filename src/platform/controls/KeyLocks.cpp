#include "platform/controls/KeyLocks.h"

#include <QApplication>
#include <QKeyEvent>

namespace fer::controls {

// The keyboard's Caps Lock indicator, where the desktop is X11 (KeyLocksX11.cpp: X11's
// headers define names that clash with Qt's).
bool readX11CapsLock(bool& on);

namespace {

// The lock bit of an X11 key event's state (LockMask).
constexpr quint32 kX11Lock = 0x2;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

} // namespace

KeyLocks& KeyLocks::instance() {
    static KeyLocks* locks = new KeyLocks(qApp);
    return *locks;
}

KeyLocks::KeyLocks(QObject* parent) : QObject(parent) {
    if (qApp) qApp->installEventFilter(this);
    readKeyboard();
}

void KeyLocks::setCapsLock(bool on) {
    if (on == m_caps) return;
    m_caps = on;
    Q_EMIT capsLockChanged(on);
}

void KeyLocks::readKeyboard() {
    bool on = false;
    if (onX11() && readX11CapsLock(on)) setCapsLock(on);
}

bool KeyLocks::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::ApplicationActivate: readKeyboard(); break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!onX11() || !o->isWidgetType()) break;
        auto* k = static_cast<QKeyEvent*>(e);
        const bool locked = k->nativeModifiers() & kX11Lock;
        // The event's state is the one before the key: Caps Lock pressed turns it over.
        if (k->key() == Qt::Key_CapsLock) {
            if (e->type() == QEvent::KeyPress && !k->isAutoRepeat()) setCapsLock(!locked);
        } else {
            setCapsLock(locked);
        }
        break;
    }
    default: break;
    }
    return false;
}

} // namespace fer::controls
