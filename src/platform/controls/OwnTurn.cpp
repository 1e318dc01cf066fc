#include "platform/controls/OwnTurn.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QWidget>
#include <QWindow>
#include <QSocketNotifier>
#include <QThread>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>

namespace fer::controls {

namespace {

// The user's input kept during a turn: the event, the object it was sent to (the widget typed
// at or aimed at, a shortcut's owner) and the window it was typed in (a top-level window, or
// a window of the multiple-document area).
struct Kept {
    std::unique_ptr<QEvent> event;
    QPointer<QObject> to;
    QPointer<QWidget> place;
};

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
    std::deque<Kept> kept;
    OwnTurn::Release inputRelease;
    const QEvent* delivering = nullptr; // the kept event being delivered now
    bool inDelivery = false;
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

// The user's input that a turn keeps for later while no window of it is shown: what a busy
// program would take once it is free again.
bool isKept(QEvent::Type t) {
    static constexpr QEvent::Type kept[] = {
        QEvent::KeyPress,           QEvent::KeyRelease,         QEvent::InputMethod,
        QEvent::Shortcut,           QEvent::MouseButtonPress,   QEvent::MouseButtonRelease,
        QEvent::MouseButtonDblClick, QEvent::Wheel,             QEvent::ContextMenu,
        QEvent::Close,
    };
    return std::find(std::begin(kept), std::end(kept), t) != std::end(kept);
}

// The mouse's buttons and wheel, which a window sorts out to the widget under the pointer
// (and gives the focus to).
bool isClick(QEvent::Type t) {
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
           t == QEvent::Wheel;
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

// The window a widget is in, as the user sees it: its top-level window, or its window of the
// multiple-document area.
QWidget* placeOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->isWindow() || qobject_cast<QMdiSubWindow*>(p)) return p;
    return nullptr;
}

// Whether another window of the program blocks `place` (a modal window that is neither it nor
// one it opened).
bool blocked(const QWidget* place) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    for (const QWidget* w = place->window(); w; w = w->parentWidget())
        if (w == modal) return false;
    return true;
}

// The widget of a top-level window.
QWidget* widgetOf(const QWindow* window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

// Whether input kept for the window of `place` waits to be delivered (what comes for it
// meanwhile goes after).
bool keptFor(const QWidget* place) {
    for (const Kept& k : turns().kept)
        if (k.place && k.place->window() == place->window()) return true;
    return false;
}

void askDelivery();

// Delivers one kept event as the program would have taken it.
void deliver(Kept& k) {
    QEvent* e = k.event.get();
    QObject* to = k.to;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod: {
        // Typed in its window: to the field that has the focus there now (the editor a key
        // before it opened), else to the widget typed at.
        QWidget* focus = k.place->focusWidget();
        if (focus && placeOf(focus) == k.place) to = focus;
        break;
    }
    case QEvent::Close:
        if (auto* w = qobject_cast<QWidget*>(to)) w->close();
        return;
    case QEvent::Shortcut:
        if (auto* w = qobject_cast<QWidget*>(to); w && !w->isEnabled()) return;
        if (to && to->property("enabled").isValid() && !to->property("enabled").toBool()) return;
        break;
    default:
        break;
    }
    if (!to) return;
    Turns& t = turns();
    const QEvent* before = std::exchange(t.delivering, e);
    QCoreApplication::sendEvent(to, e);
    t.delivering = before;
}

// The window that takes a key typed ahead in a window it blocks now: a modal window of work
// (a table, a form) that the action the key followed opened, where the user goes on typing,
// as a busy desktop program hands its keys to the window that has the focus when it reads
// them. Never a question or a notice: a key typed before a box showed never answers it.
bool takesTypedAhead(const QWidget* modal) {
    return modal && modal->isVisible() && !OwnTurn::isOwn(modal) && !qobject_cast<const QMessageBox*>(modal) &&
           !qobject_cast<const QInputDialog*>(modal) && !qobject_cast<const QProgressDialog*>(modal);
}
QWidget* typedAheadInto(const Kept& k) {
    switch (k.event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        break;
    default:
        return nullptr; // a click or a shortcut was aimed at its own window
    }
    QWidget* modal = QApplication::activeModalWidget();
    return takesTypedAhead(modal) ? modal : nullptr;
}

// Delivers the input kept, in order, while the program may take it; stops when a turn holds
// the program again (the rest goes after the new turn's input) or when the window of the next
// one is blocked and does not pass its keys on (it goes on when that window takes input
// again).
void deliverKept() {
    Turns& t = turns();
    if (t.inDelivery) return;
    t.inDelivery = true;
    while (!t.kept.empty() && !OwnTurn::held()) {
        Kept& next = t.kept.front();
        if (!next.place || !next.place->isVisible()) {
            t.kept.pop_front(); // its window went: nothing takes it
            continue;
        }
        if (blocked(next.place)) {
            QWidget* into = typedAheadInto(next);
            if (!into) break;
            next.place = into;
            next.to = into;
        }
        Kept k = std::move(next);
        t.kept.pop_front();
        deliver(k);
    }
    t.inDelivery = false;
}

// The delivery of the input kept, once the program may take it.
void askDelivery() {
    Turns& t = turns();
    if (t.kept.empty()) return;
    const auto post = [] { Later(qApp, [] { deliverKept(); }); };
    if (t.inputRelease)
        t.inputRelease(post);
    else
        post();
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
    askDelivery();
}

// The window the user's input `e` to `o` came in: a shortcut's, the one of the field typed at.
QWidget* placeOf(QObject* o, const QEvent* e) {
    if (e->type() == QEvent::Shortcut) return placeOf(QApplication::focusWidget());
    if (o->isWindowType()) return isClick(e->type()) ? widgetOf(static_cast<QWindow*>(o)) : nullptr;
    return o->isWidgetType() ? placeOf(static_cast<QWidget*>(o)) : nullptr;
}

// Keeps the user's input `e` to `o` for delivery after the turn: taken, so that it goes to no
// other widget now (a close leaves its window open until it is delivered).
bool keep(QObject* o, QEvent* e, QWidget* place) {
    turns().kept.push_back(Kept{std::unique_ptr<QEvent>(e->clone()), o, place});
    if (e->type() == QEvent::Close)
        e->ignore();
    else
        e->accept();
    return true;
}

// Holds back, during a turn, what the turn lets no other object start.
class Gate : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        Turns& t = turns();
        const QEvent::Type type = e->type();
        // A kept event delivered now, and what its window makes of it for its widgets.
        if (t.delivering) return false;
        if (!OwnTurn::held()) {
            // Once a turn is over, what comes while its input is delivered goes after it.
            if (t.kept.empty()) return false;
            if (type == QEvent::WindowUnblocked) {
                askDelivery();
                return false;
            }
            if (!isKept(type) || (!e->spontaneous() && type != QEvent::Shortcut)) return false;
            QWidget* place = placeOf(o, e);
            if (!place || !keptFor(place)) return false;
            return keep(o, e, place);
        }
        // The user's input (the program's own sending is no input, but a shortcut that the
        // user's keys chose); the input of a window goes on to its widgets, where it is sorted
        // out, but for the mouse's buttons, which are kept as the window takes them: a click
        // moves the focus only once it is delivered. A refused close leaves its window open (a
        // close event is accepted unless ignored).
        if (isInput(type) || type == QEvent::Shortcut) {
            if (o->isWindowType() && e->spontaneous() && isClick(type) && !OwnTurn::windowShown())
                if (QWidget* place = placeOf(o, e); place && !OwnTurn::isOwn(place)) return keep(o, e, place);
            if ((!e->spontaneous() && type != QEvent::Shortcut) || o->isWindowType() || OwnTurn::isOwn(o))
                return false;
            if (!OwnTurn::windowShown()) {
                // No window of the turn shown: the user goes on typing as in a busy program.
                // A key's own widget is asked whether it takes the key before a shortcut does.
                if (type == QEvent::ShortcutOverride) return false;
                if (isKept(type))
                    if (QWidget* place = placeOf(o, e)) return keep(o, e, place);
            }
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

void installGate() {
    Turns& t = turns();
    if (t.gate) return;
    t.gate = new Gate;
    t.gate->setParent(qApp);
    qApp->installEventFilter(t.gate);
}

// The keys the window system sends to a window that a modal window of the program blocks now:
// typed there before the modal window came up (the desktop had not moved the keyboard to it
// yet), which Qt would drop. A window of work takes them as the user's next typing; for a
// question or a notice they are kept until the window typed at takes input again. Those
// blocked by a window of a turn are refused, as its window refuses them.
class TypedAhead : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* e) override {
        if (e->type == QWindowSystemInterfacePrivate::Key && onProgramThread())
            if (take(static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(e))) return true;
        return QWindowSystemEventHandler::sendEvent(e);
    }

private:
    static bool take(QWindowSystemInterfacePrivate::KeyEvent* k) {
        QWindow* blocker = nullptr;
        if (!k->window || !QGuiApplicationPrivate::instance()->isWindowBlocked(k->window, &blocker) || !blocker)
            return false;
        QWidget* typedIn = widgetOf(k->window);
        QWidget* modal = widgetOf(blocker);
        if (!typedIn || !modal || OwnTurn::isOwn(modal) || qobject_cast<QProgressDialog*>(modal)) return false;
        if (takesTypedAhead(modal)) {
            k->window = blocker; // Qt goes on with it there, to the field that has the focus
            return false;
        }
        QWidget* to = typedIn->focusWidget() ? typedIn->focusWidget() : typedIn;
        QWidget* place = placeOf(to);
        if (!place) return false;
        QKeyEvent key(k->keyType, k->key, k->modifiers, k->nativeScanCode, k->nativeVirtualKey, k->nativeModifiers,
                      k->unicode, k->repeat, k->repeatCount);
        installGate(); // which hands it on once the window takes input again
        return keep(to, &key, place);
    }
};

} // namespace

void keepKeysTypedAhead() {
    static TypedAhead* handler = nullptr;
    if (handler || !onProgramThread()) return;
    handler = new TypedAhead;
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(handler);
    installGate();
}

OwnTurn::OwnTurn(const QList<QObject*>& own) {
    if (!onProgramThread()) return;
    for (QObject* o : own)
        if (o) m_own << o;
    installGate();
    turns().active << this;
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

void OwnTurn::setInputRelease(Release release) { turns().inputRelease = std::move(release); }

bool OwnTurn::inputKept() { return !turns().kept.empty(); }

bool OwnTurn::windowShown() {
    for (const OwnTurn* turn : turns().active)
        for (const QPointer<QObject>& own : turn->m_own)
            if (own && own->isWidgetType() && static_cast<const QWidget*>(own.data())->isVisible()) return true;
    return false;
}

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
