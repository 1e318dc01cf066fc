// The gate that holds back, during a turn, what the turn lets no other object start (rules
// 1, 2, 3 and 7 of OwnTurn.h): the user's input to other windows kept or refused, their
// activations and focus held, their timers and sockets put off; and the typing at a wait's
// window, which goes to the field the user was in.
#include "platform/controls/InputGate.h"

#include "platform/controls/SystemInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace fer::controls {

InputGate& InputGate::current() {
    static InputGate g;
    return g;
}

namespace gate {

// The mouse's buttons and wheel, which a window sorts out to the widget under the pointer
// (and gives the focus to).
bool isClick(QEvent::Type t) {
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
           t == QEvent::Wheel;
}

// Input that ends what a press began.
bool isRelease(QEvent::Type t) {
    return t == QEvent::KeyRelease || t == QEvent::MouseButtonRelease;
}

// The field of the window `w` that takes what is typed at it: the one with the focus there,
// else the window itself.
QWidget* fieldOf(QWidget* w) { return w->focusWidget() ? w->focusWidget() : w; }

// Where the user types now: the field that has the focus, else the field of the window he
// works in; never a window of a turn.
QWidget* typingNow() {
    QWidget* typing = QApplication::focusWidget();
    if (!typing)
        if (QWidget* window = workingWindow())
            typing = fieldOf(window);
    return typing && !OwnTurn::isOwn(typing) ? typing : nullptr;
}

namespace {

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

// The user's typing: what a key does, and the shortcut a key chose.
bool isTyping(QEvent::Type t) {
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::InputMethod ||
           t == QEvent::Shortcut;
}

// A key that only modifies the others (they carry it along with them).
bool isModifier(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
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

// Whether `e`, a key typed at the window `w`, is the access key of one of its buttons (that
// acts on it, or would if the button were on).
bool isAccessKey(const QWidget* w, const QEvent* e) {
    const auto* k = static_cast<const QKeyEvent*>(e);
    if (!(k->modifiers() & Qt::AltModifier)) return false;
    const QKeySequence typed(QKeyCombination(k->modifiers() & ~Qt::KeypadModifier, Qt::Key(k->key())));
    const QList<QAbstractButton*> buttons = w->findChildren<QAbstractButton*>();
    return std::any_of(buttons.begin(), buttons.end(), [&](const QAbstractButton* b) {
        return !b->shortcut().isEmpty() && b->shortcut() == typed;
    });
}

// The user's typing at a window of a turn that keeps it (kKeepsTyping: the wait's window).
// Escape and the access keys of its buttons act on it (their release stays there with them);
// a lone modifier goes nowhere (the keys it modifies carry it); any other key, Enter and
// Space included, is kept for the field where the user was typing as the turns began, and
// delivered after the turn with the keys typed before the window showed, in order.
bool typedAtTheTurnsWindow(QObject* o, QEvent* e) {
    const QWidget* w = o->isWidgetType() ? static_cast<QWidget*>(o)->window() : nullptr;
    if (!w || !w->property(kKeepsTyping).toBool()) return false;
    InputGate& g = InputGate::current();
    const auto key = [e] { return static_cast<const QKeyEvent*>(e)->key(); };
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        g.wait.offered = key();
        return false;
    case QEvent::Shortcut:
        g.wait.acted << g.wait.offered;
        return false;
    case QEvent::KeyPress:
        if (key() == Qt::Key_Escape || isAccessKey(w, e)) {
            g.wait.acted << key();
            return false;
        }
        if (!isModifier(key())) break;
        e->accept();
        return true;
    case QEvent::KeyRelease:
        if (g.wait.acted.removeOne(key())) return false;
        if (!isModifier(key())) break;
        e->accept();
        return true;
    case QEvent::InputMethod:
        break;
    default:
        return false; // its buttons take the mouse
    }
    QWidget* at = g.wait.typingAt;
    if (!at || !at->isVisible()) {
        e->accept(); // the window typed in went: nothing takes it
        return true;
    }
    return keep(at, e, placeOf(at));
}

// Holds back, during a turn, what the turn lets no other object start.
class Gate : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        InputGate& g = InputGate::current();
        const QEvent::Type type = e->type();
        noteShown(o, e);
        // A key typed ahead into a window of work that would act on it: refused there.
        if (AheadDelivery::acts(o, e)) {
            g.ahead.acted = true;
            e->accept();
            return true;
        }
        // A kept event delivered now, and what its window makes of it for its widgets.
        if (g.input.delivering) return false;
        if (!OwnTurn::held()) {
            // Once a turn is over, what comes while its input is delivered goes after it.
            if (g.input.kept.empty()) return false;
            if (type == QEvent::WindowUnblocked) {
                askDelivery();
                return false;
            }
            if (!isKept(type) || (!e->spontaneous() && type != QEvent::Shortcut)) return false;
            QWidget* place = placeOf(o, e);
            if (!place || !keptFor(place)) return false;
            return keep(o, e, place);
        }
        // A window that came up once the turns had ended, while their release waits (a question
        // the road asks before its work is over): the user's to answer now.
        if (askedInRelease(o)) return false;
        // The user's input (the program's own sending is no input, but a shortcut that the
        // user's keys chose); the input of a window goes on to its widgets, where it is sorted
        // out, but for the mouse's buttons, which are kept as the window takes them: a click
        // moves the focus only once it is delivered. A refused close leaves its window open (a
        // close event is accepted unless ignored).
        if (isInput(type) || type == QEvent::Shortcut) {
            if (o->isWindowType() && e->spontaneous() && isClick(type) && !OwnTurn::windowShown())
                if (QWidget* place = placeOf(o, e); place && !OwnTurn::isOwn(place)) return keep(o, e, place);
            if ((!e->spontaneous() && type != QEvent::Shortcut) || o->isWindowType()) return false;
            if (OwnTurn::isOwn(o)) return typedAtTheTurnsWindow(o, e);
            // A key's own widget is asked whether it takes the key before a shortcut does.
            if (type == QEvent::ShortcutOverride) return false;
            // The user goes on typing as in a busy program, a window of the turn shown or not;
            // the rest of his input is kept while none is shown, and refused once one is, as a
            // modal window refuses it.
            if (isTyping(type) || (isKept(type) && !OwnTurn::windowShown()))
                if (QWidget* place = placeOf(o, e)) return keep(o, e, place);
            e->ignore();
            return true;
        }
        // Another window's activation or focus: told once the turn is over (what the window
        // does when it is activated, as reading its data, waits for the road).
        if (isActivation(type)) {
            if (!o->isWidgetType() || OwnTurn::isOwn(o)) return false;
            auto* w = static_cast<QWidget*>(o);
            hold(type == QEvent::FocusIn || type == QEvent::FocusOut ? g.held.focus : g.held.activations, w, e);
            return true;
        }
        // A window's own timer (its update request) is painting.
        if (type == QEvent::Timer) return !o->isWindowType() && !OwnTurn::isOwn(o) && o != g.bound.timer;
        if (type == QEvent::SockAct || type == QEvent::SockClose) {
            // What ends the program (the session's end) is heard whatever the program does.
            if (OwnTurn::isOwn(o) || o->property(kPassesTurns).toBool()) return false;
            // Nor is the window system's connection ever held back: the user's input and the
            // windows' own come that way.
            if (auto* n = qobject_cast<QSocketNotifier*>(o); n && n->socket() == windowSystemSocket()) return false;
            // Off until the turn is over: it tells again then (what it watches is still there).
            if (auto* n = qobject_cast<QSocketNotifier*>(o); n && n->isEnabled()) {
                n->setEnabled(false);
                g.turns.notifiers << n;
            }
            return true;
        }
        return false;
    }
};

} // namespace

void installGate() {
    InputGate& g = InputGate::current();
    if (g.filter) return;
    g.filter = new Gate;
    g.filter->setParent(qApp);
    qApp->installEventFilter(g.filter);
}

} // namespace gate

} // namespace fer::controls
