#include "platform/controls/OwnTurn.h"

#include <QApplication>
#include <QEvent>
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

// Lets go of what the turns put off, once none is under way.
void letGo() {
    Turns& t = turns();
    t.releaseAsked = false;
    if (!t.active.isEmpty()) return; // a new turn: let go when it ends
    t.releasing = false;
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
        // A window's own timer (its update request) is painting.
        if (type == QEvent::Timer) return !o->isWindowType() && !OwnTurn::isOwn(o);
        if (type == QEvent::SockAct || type == QEvent::SockClose) {
            if (OwnTurn::isOwn(o)) return false;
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
