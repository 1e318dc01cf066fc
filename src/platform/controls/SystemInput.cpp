/*
 * Catches window-system events before Qt dispatches them, copies key and mouse-button ones into a
 * SystemInput and hands that to a single judge function. The judge's answer becomes the handler's
 * answer to Qt. Events of other kinds, and those that arrive with no judge set or off the
 * application's thread, go straight on to Qt.
 */
#include "platform/controls/SystemInput.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace fer::controls {

namespace {

class Handler : public QWindowSystemEventHandler {
public:
    SystemInputJudge judge;

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* e) override {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!judge || !app || QThread::currentThread() != app->thread())
            return QWindowSystemEventHandler::sendEvent(e);
        if (e->type == QWindowSystemInterfacePrivate::Key) {
            auto* k = static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(e);
            if (k->keyType != QEvent::KeyPress && k->keyType != QEvent::KeyRelease)
                return QWindowSystemEventHandler::sendEvent(e);
            SystemInput in;
            in.kind = SystemInput::Key;
            in.type = k->keyType;
            in.window = k->window.data();
            in.stamp = k->timestamp;
            in.key = k->key;
            in.modifiers = k->modifiers;
            in.text = k->unicode;
            in.scanCode = k->nativeScanCode;
            in.virtualKey = k->nativeVirtualKey;
            in.nativeModifiers = k->nativeModifiers;
            in.repeat = k->repeat;
            in.repeatCount = k->repeatCount;
            // The callback refers to `in` and `e` in this call, so it may run only before the
            // judge returns; input kept for later needs its own copy of `in`. The window is
            // written back first, so that a change made by the judge decides where Qt delivers the
            // key.
            return judge(in, [&] {
                k->window = in.window.data();
                return QWindowSystemEventHandler::sendEvent(e);
            });
        }
        if (e->type == QWindowSystemInterfacePrivate::Mouse) {
            auto* m = static_cast<QWindowSystemInterfacePrivate::MouseEvent*>(e);
            if (m->buttonType != QEvent::MouseButtonPress && m->buttonType != QEvent::MouseButtonRelease &&
                m->buttonType != QEvent::MouseButtonDblClick)
                return QWindowSystemEventHandler::sendEvent(e);
            SystemInput in;
            in.kind = SystemInput::Button;
            in.type = m->buttonType;
            in.window = m->window.data();
            in.stamp = m->timestamp;
            in.modifiers = m->modifiers;
            in.button = m->button;
            return judge(in, [&] {
                m->window = in.window.data();
                return QWindowSystemEventHandler::sendEvent(e);
            });
        }
        return QWindowSystemEventHandler::sendEvent(e);
    }
};

// Built and installed on the first call and never deleted, because Qt keeps the bare pointer.
Handler* handler() {
    static Handler* h = nullptr;
    if (!h) {
        h = new Handler;
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(h);
    }
    return h;
}

} // namespace

// Only for an input of kind Key: a Button one has a mouse type and default key fields.
QKeyEvent SystemInput::keyEvent() const {
    return QKeyEvent(type, key, modifiers, scanCode, virtualKey, nativeModifiers, text, repeat, repeatCount);
}

// Replaces the judge set before; an empty function ends the judging, as sendEvent tests for it.
void judgeSystemInput(SystemInputJudge judge) { handler()->judge = std::move(judge); }

QWindow* blockerOf(QWindow* window) {
    if (!window || !QGuiApplicationPrivate::instance()) return nullptr;
    // The blocking window Qt names for a window-modal one is the ancestor it blocks: the modal
    // window is the one on top.
    return QGuiApplicationPrivate::instance()->isWindowBlocked(window) ? QGuiApplication::modalWindow() : nullptr;
}

} // namespace fer::controls
