#include "platform/controls/OwnTurn.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QWidget>
#include <QSocketNotifier>
#include <QThread>

namespace fer::controls {

namespace {

// What the turns of the program's thread share.
struct Turns {
    QList<OwnTurn*> active;
    bool releasing = false; // the last turn ended; the release has not let go yet
    bool releaseAsked = false;
    OwnTurn::Release release;
    QList<QPointer<QSocketNotifier>> notifiers; // turned off during a turn, on again after
    QList<QPair<QPointer<QObject>, std::function<void()>>> later;
    // The activation and focus events held back from other windows' widgets: the last one of
    // each kind for each widget.
    QList<QPair<QPointer<QWidget>, QEvent::Type>> activations;
    QList<QPair<QPointer<QWidget>, QEvent::Type>> focus;
    QObject* gate = nullptr;
};
Turns& turns() {
    static Turns t;
    return t;
}

bool onProgramThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<const QApplication*>(app) && QThread::currentThread() == app->thread();
}

// The user's input to a window.
bool isInput(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// A change of the active window or of the focus, which wakes a window's own work (an MDI
// area activates a child window, which reads its data; an editor that loses the focus stores
// what was typed).
bool isActivation(QEvent::Type t) {
    switch (t) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        return true;
    default:
        return false;
    }
}

void hold(QList<QPair<QPointer<QWidget>, QEvent::Type>>& held, QWidget* w, QEvent::Type t) {
    for (auto& [widget, type] : held)
        if (widget == w) {
            type = t;
            return;
        }
    held.append({w, t});
}

// What the turns held back of the activation and the focus, told as things stand now: a window
// (or widget) is told that it is active, or has the focus, or not, when that is not what it was
// last told.
void tellActivation(QList<QPair<QPointer<QWidget>, QEvent::Type>> activations,
                    QList<QPair<QPointer<QWidget>, QEvent::Type>> focus) {
    for (const auto& [w, type] : activations) {
        if (!w) continue;
        if (type == QEvent::ActivationChange) {
            QEvent e(QEvent::ActivationChange);
            QCoreApplication::sendEvent(w, &e);
            continue;
        }
        const bool active = w->isActiveWindow();
        if ((type == QEvent::WindowActivate) != active) continue; // told already, or to be told
        QEvent e(type);
        QCoreApplication::sendEvent(w, &e);
    }
    for (const auto& [w, type] : focus) {
        if (!w) continue;
        const bool has = QApplication::focusWidget() == w;
        if ((type == QEvent::FocusIn) != has) continue;
        QFocusEvent e(type, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(w, &e);
    }
}

// Lets go of what the turns put off, once none is under way.
void letGo() {
    Turns& t = turns();
    t.releaseAsked = false;
    if (!t.active.isEmpty()) return; // a new turn: let go when it ends
    t.releasing = false;
    tellActivation(std::exchange(t.activations, {}), std::exchange(t.focus, {}));
    for (const QPointer<QSocketNotifier>& n : std::exchange(t.notifiers, {}))
        if (n) n->setEnabled(true);
    for (auto& [context, fn] : std::exchange(t.later, {}))
        if (context) Later(context, std::move(fn));
}

// Holds back, during a turn, what the turn lets no other object start.
class Gate : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!OwnTurn::held()) return false;
        const QEvent::Type type = e->type();
        // The user's input (the program's own sending is no input); the input of a window
        // goes on to its widgets, where it is sorted out. A refused close leaves its window
        // open (a close event is accepted unless ignored).
        if (isInput(type)) {
            if (!e->spontaneous() || o->isWindowType() || OwnTurn::isOwn(o)) return false;
            e->ignore();
            return true;
        }
        // Another window's activation or focus: told once the turn is over (what the window
        // does when it is activated, as reading its data, waits for the road).
        if (isActivation(type)) {
            if (!o->isWidgetType() || OwnTurn::isOwn(o)) return false;
            auto* w = static_cast<QWidget*>(o);
            hold(type == QEvent::FocusIn || type == QEvent::FocusOut ? turns().focus : turns().activations, w, type);
            return true;
        }
        // A window's own timer (its update request) is painting.
        if (type == QEvent::Timer) return !o->isWindowType() && !OwnTurn::isOwn(o);
        if (type == QEvent::SockAct || type == QEvent::SockClose) {
            // What ends the program (the session's end) is heard whatever the program does.
            if (OwnTurn::isOwn(o) || o->property(kPassesTurns).toBool()) return false;
            // Off until the turn is over: it tells again then (what it watches is still there).
            if (auto* n = qobject_cast<QSocketNotifier*>(o); n && n->isEnabled()) {
                n->setEnabled(false);
                turns().notifiers << n;
            }
            return true;
        }
        return false;
    }
};

} // namespace

OwnTurn::OwnTurn(const QList<QObject*>& own) {
    if (!onProgramThread()) return;
    for (QObject* o : own)
        if (o) m_own << o;
    Turns& t = turns();
    if (!t.gate) {
        t.gate = new Gate;
        t.gate->setParent(qApp);
        qApp->installEventFilter(t.gate);
    }
    t.active << this;
}

OwnTurn::~OwnTurn() {
    Turns& t = turns();
    if (!t.active.removeOne(this) || !t.active.isEmpty()) return;
    t.releasing = true;
    if (t.releaseAsked) return;
    t.releaseAsked = true;
    if (t.release)
        t.release(letGo);
    else
        letGo();
}

void OwnTurn::run() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool OwnTurn::held() {
    const Turns& t = turns();
    return !t.active.isEmpty() || t.releasing;
}

void OwnTurn::setRelease(Release release) { turns().release = std::move(release); }

bool OwnTurn::isOwn(const QObject* o) {
    for (const OwnTurn* turn : turns().active)
        for (const QPointer<QObject>& own : turn->m_own)
            for (const QObject* p = o; p && own; p = p->parent())
                if (p == own) return true;
    return false;
}

void Later(QObject* context, std::function<void()> fn) {
    if (!context) return;
    QMetaObject::invokeMethod(
        context,
        [context = QPointer<QObject>(context), fn = std::move(fn)]() mutable {
            if (!context) return;
            if (onProgramThread() && OwnTurn::held()) {
                turns().later.append({context, std::move(fn)});
                return;
            }
            fn();
        },
        Qt::QueuedConnection);
}

} // namespace fer::controls
