// The input kept while the turns hold the program, and its delivery once they are over: each
// key to the field of its window that has the focus then, each click to the widget it was made
// on or nowhere, in the order it came (rules 2, 4, 5, 9 and 10 of OwnTurn.h); and the
// activations and focus held back, told as things then stand.
#include "platform/controls/InputGate.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace fer::controls::gate {

namespace {

// The desktop's beep for input refused or dropped.
void refuse() {
    ++InputGate::current().beeps;
    QApplication::beep();
}

// The widget under `p` in the top-level window `top` (the window itself where none is).
QWidget* under(QWidget* top, const QPointF& p) {
    QWidget* w = top->childAt(p.toPoint());
    return w ? w : top;
}

// Whether a window of the program came up after `at` and is still up: a top-level window or
// dialog, or a window of the multiple-document area of `top`. The user clicked at what the
// screen showed before it came (a menu of the window below, a field of it).
bool windowCameSince(const QWidget* top, quint64 at) {
    const auto came = [at](const QWidget* w) {
        const QVariant shown = w->property(kCameAt);
        return w->isVisible() && shown.isValid() && shown.toULongLong() > at;
    };
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    if (std::any_of(tops.begin(), tops.end(), [&](const QWidget* w) {
            return (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog) && came(w);
        }))
        return true;
    const QList<QMdiSubWindow*> inside = top->findChildren<QMdiSubWindow*>();
    return std::any_of(inside.begin(), inside.end(), came);
}

// A kept click (or turn of the wheel) as its window takes it now: where the widget it was made
// on is now, or nowhere (null) when that widget went, hides, is off or lies under another
// one, so that it never presses what came meanwhile to its place, or when a window came up
// since it was made (a command's window the click did not see). A release goes where its
// press went (the same spot of the same widget), or nowhere with it.
std::unique_ptr<QEvent> aimedNow(const Kept& k) {
    InputGate& g = InputGate::current();
    const QEvent* e = k.event.get();
    QWidget* top = k.place;
    QWidget* target = k.target;
    QPointF p = static_cast<const QSinglePointEvent*>(e)->position();
    if (e->type() == QEvent::MouseButtonRelease) {
        if (std::exchange(g.input.pressDropped, false)) return nullptr;
        if (top && target && target->window() == top) p = target->mapTo(top, k.at);
    } else {
        bool there = top && target && target->isVisible() && target->isEnabled() && target->window() == top &&
                     !windowCameSince(top, k.keptAt);
        if (there) {
            p = target == top ? k.at : target->mapTo(top, k.at);
            there = under(top, p) == target;
        }
        if (e->type() != QEvent::Wheel) g.input.pressDropped = !there;
        if (!there) return nullptr;
    }
    const QPointF global =
        top ? top->mapToGlobal(p) : static_cast<const QSinglePointEvent*>(e)->globalPosition();
    if (e->type() == QEvent::Wheel) {
        const auto* w = static_cast<const QWheelEvent*>(e);
        auto out = std::make_unique<QWheelEvent>(p, global, w->pixelDelta(), w->angleDelta(), w->buttons(),
                                                 w->modifiers(), w->phase(), w->inverted(), w->source(),
                                                 w->pointingDevice());
        out->setTimestamp(w->timestamp());
        return out;
    }
    const auto* m = static_cast<const QMouseEvent*>(e);
    auto out = std::make_unique<QMouseEvent>(m->type(), p, p, global, m->button(), m->buttons(),
                                             m->modifiers(), m->pointingDevice());
    out->setTimestamp(m->timestamp());
    return out;
}

// Delivers one kept event as the program would have taken it.
void deliver(Kept& k) {
    QEvent* e = k.event.get();
    QObject* to = k.to;
    std::unique_ptr<QEvent> aimed;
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
        if (isClick(e->type()) && to && to->isWindowType()) {
            aimed = aimedNow(k);
            if (!aimed) return;
            e = aimed.get();
        }
        break;
    }
    if (!to) return;
    InputGate& g = InputGate::current();
    const QEvent* before = std::exchange(g.input.delivering, e);
    QCoreApplication::sendEvent(to, e);
    g.input.delivering = before;
}

// Whether the kept input has reached its bound for `e`: past it, a press (of a key or a
// button, a turn of the wheel, a shortcut, a close) is refused with the desktop's beep, and so
// is the release of a press refused; the release of a press kept is kept.
bool pastBound(const QEvent* e) {
    InputGate& g = InputGate::current();
    if (e->type() == QEvent::KeyRelease)
        return g.input.refusedKeys.removeOne(static_cast<const QKeyEvent*>(e)->key());
    if (e->type() == QEvent::MouseButtonRelease) {
        const Qt::MouseButton b = static_cast<const QMouseEvent*>(e)->button();
        if (!g.input.refusedButtons.testFlag(b)) return false;
        g.input.refusedButtons.setFlag(b, false);
        return true;
    }
    const auto presses = std::count_if(g.input.kept.begin(), g.input.kept.end(),
                                       [](const Kept& k) { return !isRelease(k.event->type()); });
    if (presses < kKeptBound) return false;
    if (e->type() == QEvent::KeyPress) g.input.refusedKeys << static_cast<const QKeyEvent*>(e)->key();
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
        g.input.refusedButtons.setFlag(static_cast<const QMouseEvent*>(e)->button());
    refuse();
    return true;
}

} // namespace

void hold(QList<Held>& held, QWidget* w, const QEvent* e) {
    const Qt::FocusReason reason = e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut
                                       ? static_cast<const QFocusEvent*>(e)->reason()
                                       : Qt::OtherFocusReason;
    for (Held& h : held)
        if (h.widget == w) {
            h.type = e->type();
            h.reason = reason;
            return;
        }
    held.append({w, e->type(), reason});
}

// What the turns held back of the activation and the focus, told as things stand now: a window
// (or widget) is told that it is active, or has the focus, or not, when that is not what it was
// last told; a change of the focus with the reason it had (a window that only stopped being the
// active one did not leave its field).
void tellActivation(QList<Held> activations, QList<Held> focus) {
    for (const auto& [w, type, reason] : activations) {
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
    for (const auto& [w, type, reason] : focus) {
        if (!w) continue;
        const bool has = QApplication::focusWidget() == w;
        if ((type == QEvent::FocusIn) != has) continue;
        QFocusEvent e(type, reason);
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

// Whether input kept for the window of `place` waits to be delivered (what comes for it
// meanwhile goes after).
bool keptFor(const QWidget* place) {
    for (const Kept& k : InputGate::current().input.kept)
        if (k.place && k.place->window() == place->window()) return true;
    return false;
}

QWidget* typedAheadInto(const Kept& k) {
    if (k.stays) return nullptr;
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
    InputGate& g = InputGate::current();
    if (g.input.inDelivery) return;
    g.input.inDelivery = true;
    g.input.deliveryAsked = false;
    g.bound.keptLooks = 0;
    while (!g.input.kept.empty() && !OwnTurn::held()) {
        Kept& next = g.input.kept.front();
        if (!next.place || !next.place->isVisible()) {
            g.input.kept.pop_front(); // its window went: nothing takes it
            continue;
        }
        QWidget* into = nullptr;
        if (blocked(next.place)) {
            into = typedAheadInto(next);
            if (!into) break;
        }
        // A key typed ahead of a question, meant for it: the question is over, the key
        // reaches nothing (the desktop's beep says so), its release neither, when it was kept
        // with it (made at the question, it went there).
        if (next.answers) {
            if (next.event->type() == QEvent::KeyPress) {
                const int key = static_cast<const QKeyEvent*>(next.event.get())->key();
                const auto release = std::find_if(g.input.kept.begin() + 1, g.input.kept.end(), [key](const Kept& k) {
                    const QEvent::Type t = k.event->type();
                    return (t == QEvent::KeyPress || t == QEvent::KeyRelease) &&
                           static_cast<const QKeyEvent*>(k.event.get())->key() == key;
                });
                if (release != g.input.kept.end() && release->event->type() == QEvent::KeyRelease)
                    release->answers = true;
                refuse();
            }
            g.input.kept.pop_front();
            continue;
        }
        Kept k = std::move(next);
        g.input.kept.pop_front();
        if (!into) {
            deliver(k);
            continue;
        }
        Kept ahead{std::unique_ptr<QEvent>(k.event->clone()), into, into};
        const AheadDelivery typed(into);
        deliver(ahead);
        if (!AheadDelivery::acted()) continue;
        // It would have acted on the window: it waits for its own, and the rest after it.
        k.stays = true;
        g.input.kept.push_front(std::move(k));
        break;
    }
    if (g.input.kept.empty()) {
        g.input.refusedKeys.clear();
        g.input.refusedButtons = {};
        g.input.pressDropped = false;
    }
    g.input.inDelivery = false;
}

// The delivery of the input kept, once the program may take it: once the actions under way in
// the event loop it is let go in are over, or, for input that a modal window kept from its
// window, those of the loop that window came up in.
void askDelivery() {
    InputGate& g = InputGate::current();
    if (g.input.kept.empty()) return;
    const auto post = [] { Later(qApp, [] { deliverKept(); }); };
    const int front = g.input.kept.front().level;
    const int level = front >= 0 ? std::min(front, loopLevel()) : loopLevel();
    if (g.input.deliveryAsked && level == g.input.askedLevel) return; // asked already
    g.input.deliveryAsked = true;
    g.input.askedLevel = level;
    armBound();
    if (g.input.release)
        g.input.release(level, post);
    else
        post();
}

// The window the user's input `e` to `o` came in: a shortcut's, the one of the field typed at.
QWidget* placeOf(QObject* o, const QEvent* e) {
    if (e->type() == QEvent::Shortcut) return placeOf(QApplication::focusWidget());
    if (o->isWindowType()) return isClick(e->type()) ? widgetOf(static_cast<QWindow*>(o)) : nullptr;
    return o->isWidgetType() ? placeOf(static_cast<QWidget*>(o)) : nullptr;
}

// Keeps the user's input `e` to `o` for delivery after the turn: taken, so that it goes to no
// other widget now (a close leaves its window open until it is delivered). A click on a window
// keeps the widget it was made on and where. `stays`: it waits for its own window. `level`: the
// event loop whose actions it waits for (-1: the one it is let go in).
bool keep(QObject* o, QEvent* e, QWidget* place, bool stays, int level) {
    if (!pastBound(e)) {
        Kept k{std::unique_ptr<QEvent>(e->clone()), o, place};
        k.stays = stays;
        k.level = level;
        if (o->isWindowType() && isClick(e->type())) {
            // The widget under the pointer; for a release, the one its press was kept for.
            const QPointF p = static_cast<const QSinglePointEvent*>(e)->position();
            if (e->type() != QEvent::MouseButtonRelease) {
                k.target = under(place, p);
            } else {
                const auto& kept = InputGate::current().input.kept;
                const auto press = std::find_if(kept.rbegin(), kept.rend(), [o](const Kept& c) {
                    return c.to == o && (c.event->type() == QEvent::MouseButtonPress ||
                                         c.event->type() == QEvent::MouseButtonDblClick);
                });
                if (press != kept.rend()) k.target = press->target;
            }
            if (k.target) k.at = k.target == place ? p : k.target->mapFrom(place, p);
        }
        k.atWait = OwnTurn::windowShown();
        k.keptAt = ++InputGate::current().clocks.moment;
        InputGate::current().input.kept.push_back(std::move(k));
        armBound();
        // Kept while no turn holds the program (a key typed ahead of a window, or behind
        // input that waits): its delivery is asked now, nothing else would ask it.
        if (!OwnTurn::held()) askDelivery();
    }
    if (e->type() == QEvent::Close)
        e->ignore();
    else
        e->accept();
    return true;
}

} // namespace fer::controls::gate
