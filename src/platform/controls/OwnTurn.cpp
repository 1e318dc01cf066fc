#include "platform/controls/OwnTurn.h"

#include "platform/controls/SystemInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>

namespace fer::controls {

namespace {

// The user's input kept during a turn: the event, the object it was sent to (the widget typed
// at or aimed at, a shortcut's owner) and the window it was typed in (a top-level window, or
// a window of the multiple-document area). A click (or a turn of the wheel) keeps the widget
// it was made on and where on it: it goes to that widget or nowhere. A key that would have
// acted on a window of work it was typed ahead of (pressed a button of it, closed it) stays
// for its own window. A key that a modal window kept from its window (typed before a question
// came up in the middle of a command) keeps the event loop that window came up in: the input
// waits for the action under way in that loop, as it waits for the action of a turn.
struct Kept {
    Kept(std::unique_ptr<QEvent> e, QObject* o, QWidget* w) : event(std::move(e)), to(o), place(w) {}
    std::unique_ptr<QEvent> event;
    QPointer<QObject> to;
    QPointer<QWidget> place;
    QPointer<QWidget> target;
    QPointF at;
    bool stays = false;
    int level = -1; // -1: the loop that lets the input go
    // A key typed ahead of a question that it would have answered (its letter, Enter, Escape,
    // Space): meant for the question, it never reaches the window below.
    bool answers = false;
    // Typed at the wait's window, or while it showed: the user's typing for his field.
    bool atWait = false;
    // When it was kept (read as it came: a turn runs the events), in the order of moments.
    quint64 keptAt = 0;
};

// A change of the active window or of the focus held back during a turn, with the reason the
// focus moved (a field left for another, or its window no longer the active one).
struct Held {
    QPointer<QWidget> widget;
    QEvent::Type type;
    Qt::FocusReason reason = Qt::OtherFocusReason;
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
    QList<Held> activations;
    QList<Held> focus;
    std::deque<Kept> kept;
    OwnTurn::InputRelease inputRelease;
    const QEvent* delivering = nullptr; // the kept event being delivered now
    bool inDelivery = false;
    QObject* gate = nullptr;
    // Where the user was typing when the turns began: the keys typed at a window of a turn
    // that keeps the typing go there.
    QPointer<QWidget> typingAt;
    // At a window that keeps the typing: the key last offered to it as a shortcut, and the
    // keys whose press acted on it (their release stays there).
    int offered = 0;
    QList<int> acted;
    // Past the bound: the keys and buttons whose press was refused (so is their release).
    QList<int> refusedKeys;
    Qt::MouseButtons refusedButtons;
    // A kept press delivered nowhere (its widget went): its release goes nowhere either.
    bool pressDropped = false;
    // A key typed ahead into a window of work, being delivered there: the window, the event
    // loop's level it is delivered at, and whether it met a button or the window itself.
    QPointer<QWidget> aheadInto;
    int aheadLevel = 0;
    bool aheadActed = false;
    // The program's clock, and the window system's beside it (seeInput).
    QElapsedTimer clock;
    bool clockSet = false;
    qint64 clockOffset = 0;
    // The buttons whose press went nowhere, made before the window under it showed.
    Qt::MouseButtons droppedButtons;
    // The keys typed ahead of a question that were dropped (so is their release).
    QList<int> droppedKeys;
    // The delivery of the input kept has been asked (the level of the event loop whose
    // actions it waits for) and has not run yet.
    bool deliveryAsked = false;
    int askedLevel = 0;
    // The bound of what holds input back: a timer of its own that looks, while anything is
    // held, how many of its looks in a row found the same hold.
    QTimer* bound = nullptr;
    int releaseLooks = 0;
    int keptLooks = 0;
    // Each turn under way: the level of the event loop it began in, and when it last ran the
    // program.
    QHash<const OwnTurn*, std::pair<int, qint64>> life;
};
Turns& turns() {
    static Turns t;
    return t;
}

// The desktop's beep for input refused or dropped.
int g_beeps = 0;
void refuse() {
    ++g_beeps;
    QApplication::beep();
}

bool onProgramThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<const QApplication*>(app) && QThread::currentThread() == app->thread();
}

// When the user typed or clicked, on the program's clock. The window system stamps its input
// with a clock of its own: the smallest difference seen between the program's clock and the
// stamp of a key (the time the program took at best to read it) sets the two side by side, so
// that a stamp plus that difference is the latest moment the input can have been made. A
// difference that grows by a minute or more is a new clock (it wrapped, or restarted). The
// keys set it, not the mouse, whose stamps some senders make up (to keep clicks apart).
qint64 nowMs() {
    Turns& t = turns();
    if (!t.clock.isValid()) t.clock.start();
    return t.clock.elapsed();
}
void seeInput(ulong stamp) {
    Turns& t = turns();
    const qint64 d = nowMs() - qint64(stamp);
    if (!t.clockSet || d < t.clockOffset || d - t.clockOffset > 60000) t.clockOffset = d;
    t.clockSet = true;
}
// The property of a top-level window: when it last came on screen (its first exposure after
// it was shown), on the program's clock.
constexpr char kShownAt[] = "ferMostrataAlle";
// And the level of the event loop it was shown in: the loop of the action that showed it (a
// modal window's own loop runs above it).
constexpr char kShownInLoop[] = "ferMostrataNelCiclo";
int loopLevel() { return QThread::currentThread()->loopLevel(); }
// And whether it came up once the turns had ended, while their release waited.
constexpr char kAskedInRelease[] = "ferChiestaNelRilascio";
// The property of a window (a top-level one, or one of a multiple-document area): when it was
// last shown, in the order of moments in which input is kept and windows come up.
constexpr char kCameAt[] = "ferComparsaAlle";
quint64 g_moment = 0;
QWidget* widgetOf(const QWindow* window);
// Whether `o` belongs to a window shown that came up while the turns' release waits, no turn
// under way (null: whether one is shown).
bool askedInRelease(const QObject* o) {
    const Turns& t = turns();
    if (!t.active.isEmpty() || !t.releasing) return false;
    if (!o) {
        const QList<QWidget*> tops = QApplication::topLevelWidgets();
        return std::any_of(tops.begin(), tops.end(), [](const QWidget* w) {
            return w->isVisible() && w->property(kAskedInRelease).toBool();
        });
    }
    const QWidget* w = o->isWidgetType() ? static_cast<const QWidget*>(o)->window()
                       : o->isWindowType() ? widgetOf(static_cast<const QWindow*>(o))
                                           : nullptr;
    return w && w->isVisible() && w->property(kAskedInRelease).toBool();
}
int shownInLoop(const QWidget* w) {
    const QVariant level = w ? w->property(kShownInLoop) : QVariant();
    return level.isValid() ? level.toInt() : -1;
}
QWidget* widgetOf(const QWindow* window);
void markAnswers(QWidget* box);
void noteShown(QObject* o, const QEvent* e) {
    if (e->type() == QEvent::Show && qobject_cast<QMdiSubWindow*>(o)) o->setProperty(kCameAt, ++g_moment);
    if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
        o->setProperty(kCameAt, ++g_moment);
        o->setProperty(kShownAt, QVariant());
        o->setProperty(kShownInLoop, loopLevel());
        o->setProperty(kAskedInRelease, turns().active.isEmpty() && turns().releasing);
        markAnswers(static_cast<QWidget*>(o));
    } else if (e->type() == QEvent::Expose && o->isWindowType() && static_cast<QWindow*>(o)->isExposed())
        if (QWidget* w = widgetOf(static_cast<QWindow*>(o)); w && !w->property(kShownAt).isValid())
            w->setProperty(kShownAt, nowMs());
}
// Whether the input stamped `stamp` was made before the user could see the window `w`:
// before it came on screen, or in the tenth of a second after (quicker than anyone takes in
// a window that comes up: a key pressed then was meant for what was there before).
constexpr qint64 kSeenAfterMs = 100;
bool madeBefore(ulong stamp, const QWidget* w) {
    const QVariant shown = w->property(kShownAt);
    return turns().clockSet && shown.isValid() &&
           qint64(stamp) + turns().clockOffset < shown.toLongLong() + kSeenAfterMs;
}
// Whether it was made once the user had seen `w` (known from the clocks).
bool seenBefore(ulong stamp, const QWidget* w) {
    const QVariant shown = w->property(kShownAt);
    return turns().clockSet && shown.isValid() &&
           qint64(stamp) + turns().clockOffset >= shown.toLongLong() + kSeenAfterMs;
}

// The bound of what holds input back: every kLookMs while anything is held the program looks
// at it; kBoundLooks looks in a row at the same hold (the program ran its events meanwhile,
// it was not busy) end it. A turn whose road has not run the program for kTurnBoundMs has
// outlived it.
constexpr int kLookMs = 200;
constexpr int kBoundLooks = 4;
constexpr qint64 kTurnBoundMs = 2000;
void armBound();
void turnEnded(OwnTurn* turn);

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

// Input that ends what a press began.
bool isRelease(QEvent::Type t) {
    return t == QEvent::KeyRelease || t == QEvent::MouseButtonRelease;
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
    Turns& t = turns();
    const QEvent* e = k.event.get();
    QWidget* top = k.place;
    QWidget* target = k.target;
    QPointF p = static_cast<const QSinglePointEvent*>(e)->position();
    if (e->type() == QEvent::MouseButtonRelease) {
        if (std::exchange(t.pressDropped, false)) return nullptr;
        if (top && target && target->window() == top) p = target->mapTo(top, k.at);
    } else {
        bool there = top && target && target->isVisible() && target->isEnabled() && target->window() == top &&
                     !windowCameSince(top, k.keptAt);
        if (there) {
            p = target == top ? k.at : target->mapTo(top, k.at);
            there = under(top, p) == target;
        }
        if (e->type() != QEvent::Wheel) t.pressDropped = !there;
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
    Turns& t = turns();
    const QEvent* before = std::exchange(t.delivering, e);
    QCoreApplication::sendEvent(to, e);
    t.delivering = before;
}

// The window that takes a key typed ahead in a window it blocks now: a modal window of work
// (a table, a form) that the action the key followed opened, where the user goes on typing,
// as a busy desktop program hands its keys to the window that has the focus when it reads
// them. Never a question or a notice: a key typed before a box showed never answers it. Nor
// does a key typed ahead act on a window of work: it goes into its fields (moves, types,
// ticks an option), but a key that would press one of its buttons (Enter on its default
// button, Space on a button, an access key, a shortcut) or close it (Escape) is refused
// there, and stays, with the keys after it, for the window it was typed in.
bool takesTypedAhead(const QWidget* modal) {
    return modal && modal->isVisible() && !OwnTurn::isOwn(modal) && !qobject_cast<const QMessageBox*>(modal) &&
           !qobject_cast<const QInputDialog*>(modal) && !qobject_cast<const QProgressDialog*>(modal);
}

// While a key typed ahead is delivered into `into`: whether it met what acts on that window.
class AheadDelivery {
public:
    explicit AheadDelivery(QWidget* into)
        : m_into(std::exchange(turns().aheadInto, into)),
          m_level(std::exchange(turns().aheadLevel, QThread::currentThread()->loopLevel())),
          m_acted(std::exchange(turns().aheadActed, false)) {}
    ~AheadDelivery() {
        Turns& t = turns();
        t.aheadInto = m_into;
        t.aheadLevel = m_level;
        t.aheadActed = m_acted;
    }
    AheadDelivery(const AheadDelivery&) = delete;
    AheadDelivery& operator=(const AheadDelivery&) = delete;
    static bool acted() { return turns().aheadActed; }

    // Whether `e` to `o` is what a key typed ahead makes of it on its window's buttons or on
    // the window itself: a shortcut, or a key that reaches a button (not an option or a check
    // box, which are fields) or, passed on by the fields, the window. Only at the event loop's
    // level of the delivery: a box that the key's work opens is the user's own to answer.
    static bool acts(QObject* o, const QEvent* e) {
        const Turns& t = turns();
        if (!t.aheadInto || QThread::currentThread()->loopLevel() != t.aheadLevel) return false;
        if (o->isWidgetType() && static_cast<QWidget*>(o)->window() != t.aheadInto) return false;
        if (e->type() == QEvent::Shortcut) return true;
        if (e->type() != QEvent::KeyPress || !o->isWidgetType()) return false;
        if (o == t.aheadInto) return true;
        return qobject_cast<QAbstractButton*>(o) && !qobject_cast<QCheckBox*>(o) &&
               !qobject_cast<QRadioButton*>(o);
    }

private:
    QPointer<QWidget> m_into;
    int m_level;
    bool m_acted;
};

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
    Turns& t = turns();
    if (t.inDelivery) return;
    t.inDelivery = true;
    t.deliveryAsked = false;
    t.keptLooks = 0;
    while (!t.kept.empty() && !OwnTurn::held()) {
        Kept& next = t.kept.front();
        if (!next.place || !next.place->isVisible()) {
            t.kept.pop_front(); // its window went: nothing takes it
            continue;
        }
        QWidget* into = nullptr;
        if (blocked(next.place)) {
            into = typedAheadInto(next);
            if (!into) break;
        }
        // A key typed ahead of a question, meant for it: the question is over, the key
        // reaches nothing (the desktop's beep says so), its release neither.
        if (const auto* key = dynamic_cast<const QKeyEvent*>(next.event.get())) {
            const bool release = key->type() == QEvent::KeyRelease;
            if (next.answers || (release && t.droppedKeys.removeOne(key->key()))) {
                if (!release) {
                    t.droppedKeys << key->key();
                    refuse();
                }
                t.kept.pop_front();
                continue;
            }
        }
        Kept k = std::move(next);
        t.kept.pop_front();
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
        t.kept.push_front(std::move(k));
        break;
    }
    t.inDelivery = false;
}

// The delivery of the input kept, once the program may take it: once the actions under way in
// the event loop it is let go in are over, or, for input that a modal window kept from its
// window, those of the loop that window came up in.
void askDelivery() {
    Turns& t = turns();
    if (t.kept.empty()) return;
    const auto post = [] { Later(qApp, [] { deliverKept(); }); };
    const int front = t.kept.front().level;
    const int level = front >= 0 ? std::min(front, loopLevel()) : loopLevel();
    if (t.deliveryAsked && level == t.askedLevel) return; // asked already
    t.deliveryAsked = true;
    t.askedLevel = level;
    armBound();
    if (t.inputRelease)
        t.inputRelease(level, post);
    else
        post();
}

// Lets go of what the turns put off, once none is under way.
void letGo() {
    Turns& t = turns();
    t.releaseAsked = false;
    if (!t.active.isEmpty()) return; // a new turn: let go when it ends
    t.releasing = false;
    t.releaseLooks = 0;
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

// Whether the kept input has reached its bound for `e`: past it, a press (of a key or a
// button, a turn of the wheel, a shortcut, a close) is refused with the desktop's beep, and so
// is the release of a press refused; the release of a press kept is kept.
bool pastBound(const QEvent* e) {
    Turns& t = turns();
    if (e->type() == QEvent::KeyRelease)
        return t.refusedKeys.removeOne(static_cast<const QKeyEvent*>(e)->key());
    if (e->type() == QEvent::MouseButtonRelease) {
        const Qt::MouseButton b = static_cast<const QMouseEvent*>(e)->button();
        if (!t.refusedButtons.testFlag(b)) return false;
        t.refusedButtons.setFlag(b, false);
        return true;
    }
    const auto presses = std::count_if(t.kept.begin(), t.kept.end(),
                                       [](const Kept& k) { return !isRelease(k.event->type()); });
    if (presses < kKeptBound) return false;
    if (e->type() == QEvent::KeyPress) t.refusedKeys << static_cast<const QKeyEvent*>(e)->key();
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
        t.refusedButtons.setFlag(static_cast<const QMouseEvent*>(e)->button());
    refuse();
    return true;
}

// Keeps the user's input `e` to `o` for delivery after the turn: taken, so that it goes to no
// other widget now (a close leaves its window open until it is delivered). A click on a window
// keeps the widget it was made on and where. `stays`: it waits for its own window. `level`: the
// event loop whose actions it waits for (-1: the one it is let go in).
bool keep(QObject* o, QEvent* e, QWidget* place, bool stays = false, int level = -1) {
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
                const auto& kept = turns().kept;
                const auto press = std::find_if(kept.rbegin(), kept.rend(), [o](const Kept& c) {
                    return c.to == o && (c.event->type() == QEvent::MouseButtonPress ||
                                         c.event->type() == QEvent::MouseButtonDblClick);
                });
                if (press != kept.rend()) k.target = press->target;
            }
            if (k.target) k.at = k.target == place ? p : k.target->mapFrom(place, p);
        }
        k.atWait = OwnTurn::windowShown();
        k.keptAt = ++g_moment;
        turns().kept.push_back(std::move(k));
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

// The field of the window `w` that takes what is typed at it: the one with the focus there,
// else the window itself.
QWidget* fieldOf(QWidget* w) { return w->focusWidget() ? w->focusWidget() : w; }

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

// Where the user types now: the field that has the focus, else the field of the window he
// works in; never a window of a turn.
QWidget* typingNow() {
    QWidget* typing = QApplication::focusWidget();
    if (!typing)
        if (QWidget* window = workingWindow())
            typing = fieldOf(window);
    return typing && !OwnTurn::isOwn(typing) ? typing : nullptr;
}

// The user's typing at a window of a turn that keeps it (kKeepsTyping: the wait's window).
// Escape and the access keys of its buttons act on it (their release stays there with them);
// a lone modifier goes nowhere (the keys it modifies carry it); any other key, Enter and
// Space included, is kept for the field where the user was typing as the turns began, and
// delivered after the turn with the keys typed before the window showed, in order.
bool typedAtTheTurnsWindow(QObject* o, QEvent* e) {
    const QWidget* w = o->isWidgetType() ? static_cast<QWidget*>(o)->window() : nullptr;
    if (!w || !w->property(kKeepsTyping).toBool()) return false;
    Turns& t = turns();
    const auto key = [e] { return static_cast<const QKeyEvent*>(e)->key(); };
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        t.offered = key();
        return false;
    case QEvent::Shortcut:
        t.acted << t.offered;
        return false;
    case QEvent::KeyPress:
        if (key() == Qt::Key_Escape || isAccessKey(w, e)) {
            t.acted << key();
            return false;
        }
        if (!isModifier(key())) break;
        e->accept();
        return true;
    case QEvent::KeyRelease:
        if (t.acted.removeOne(key())) return false;
        if (!isModifier(key())) break;
        e->accept();
        return true;
    case QEvent::InputMethod:
        break;
    default:
        return false; // its buttons take the mouse
    }
    QWidget* at = t.typingAt;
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
        Turns& t = turns();
        const QEvent::Type type = e->type();
        noteShown(o, e);
        // A key typed ahead into a window of work that would act on it: refused there.
        if (AheadDelivery::acts(o, e)) {
            t.aheadActed = true;
            e->accept();
            return true;
        }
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
            hold(type == QEvent::FocusIn || type == QEvent::FocusOut ? turns().focus : turns().activations, w, e);
            return true;
        }
        // A window's own timer (its update request) is painting.
        if (type == QEvent::Timer) return !o->isWindowType() && !OwnTurn::isOwn(o) && o != t.bound;
        if (type == QEvent::SockAct || type == QEvent::SockClose) {
            // What ends the program (the session's end) is heard whatever the program does.
            if (OwnTurn::isOwn(o) || o->property(kPassesTurns).toBool()) return false;
            // Nor is the window system's connection ever held back: the user's input and the
            // windows' own come that way.
            if (auto* n = qobject_cast<QSocketNotifier*>(o); n && n->socket() == windowSystemSocket()) return false;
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

// Whether `e`, a key typed ahead of the question `box`, would have answered it: its default
// button's Enter, Escape, Space on its focused button, a button's letter or access key.
bool wouldAnswer(const QWidget* box, const QKeyEvent& e) {
    const auto* question = qobject_cast<const QMessageBox*>(box);
    if (!question || e.type() != QEvent::KeyPress) return false;
    switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        return true;
    default:
        break;
    }
    if (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const QList<QAbstractButton*> buttons = question->buttons();
    return std::any_of(buttons.begin(), buttons.end(), [&](const QAbstractButton* b) {
        return !b->shortcut().isEmpty() && int(b->shortcut()[0].key() & ~Qt::KeyboardModifierMask) == e.key();
    });
}

// A question came up: the keys kept for the windows it blocks that would answer it were typed
// ahead of it, meant for it (the user saw it coming); they never reach the window below. The
// typing at a wait's window, or while it showed, is the user's for his field.
void markAnswers(QWidget* box) {
    if (!qobject_cast<QMessageBox*>(box) || !box->isModal()) return;
    for (Kept& k : turns().kept)
        if (!k.atWait && k.place && k.place->window() != box && k.event->type() == QEvent::KeyPress &&
            wouldAnswer(box, *static_cast<const QKeyEvent*>(k.event.get())))
            k.answers = true;
}

// A key kept for `place`, below the modal window `modal` (see keep); `ahead`: typed ahead of
// it (not behind the answer to it).
bool keepBelow(QWidget* to, const QKeyEvent& key, QWidget* place, QWidget* modal, bool ahead, bool stays = false) {
    installGate(); // which hands on what it keeps once the window takes input again
    const std::unique_ptr<QKeyEvent> copy(key.clone());
    const std::size_t before = turns().kept.size();
    keep(to, copy.get(), place, stays, shownInLoop(modal));
    if (ahead && !stays && turns().kept.size() > before && wouldAnswer(modal, key))
        turns().kept.back().answers = true;
    return true;
}

// A key the window system brings (judgeSystemInput), sent where routeKey says.
bool judgeKey(SystemInput& in, const std::function<bool()>& passOn) {
    seeInput(in.stamp);
    KeyFacts f;
    QWidget* modal = nullptr; // the modal window the key meets
    QWidget* below = nullptr; // the window typed at under it
    QWidget* now = nullptr;   // for a key sent to a window gone: the window that has the keyboard
    QWindow* sentTo = in.window;
    f.windowGone = !sentTo || (!sentTo->isVisible() && sentTo->type() != Qt::Popup);
    if (f.windowGone) {
        QWindow* focus = QGuiApplication::focusWindow();
        now = focus ? widgetOf(focus) : nullptr;
        f.focusShown = now && now->isVisible();
        QWidget* gone = sentTo ? widgetOf(sentTo) : nullptr;
        if (!gone) f.focusShown = true; // nothing known of where it was typed: as Qt sends it
        if (gone && !f.focusShown) {
            modal = gone;
            below = QApplication::activeModalWidget();
            if (!below || below == gone || !below->isVisible())
                below = gone->parentWidget() ? gone->parentWidget()->window() : nullptr;
            if (below && !below->isVisible()) below = nullptr;
        }
    } else if (QWindow* blocker = blockerOf(sentTo)) {
        below = widgetOf(sentTo);
        modal = widgetOf(blocker);
        f.blocked = below && modal;
    } else if (QWidget* w = widgetOf(sentTo); w && w == QApplication::activeModalWidget()) {
        f.toModal = true;
        modal = w;
        below = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    }
    if (modal && !f.windowGone) {
        f.modalOwn = OwnTurn::isOwn(modal);
        f.seen = seenBefore(in.stamp, modal);
        f.unseen = madeBefore(in.stamp, modal);
        f.modalIsWork = takesTypedAhead(modal);
    }
    QWidget* to = below ? fieldOf(below) : nullptr;
    QWidget* place = to ? placeOf(to) : nullptr;
    f.keptForBelow = place && keptFor(place);
    const QKeyEvent key = in.keyEvent();
    switch (routeKey(f)) {
    case KeyWay::AsSent:
        return passOn();
    case KeyWay::ToModal:
        in.window = modal->windowHandle();
        return passOn();
    case KeyWay::TypingInModal: {
        if (f.blocked && !place) return passOn();
        installGate(); // which refuses what would act
        if (f.blocked) in.window = modal->windowHandle(); // Qt goes on with it there, to its focused field
        {
            const AheadDelivery typed(modal);
            const bool accepted = passOn();
            if (!AheadDelivery::acted()) return accepted;
        }
        // It would have acted on the window: it waits for the window below.
        return place ? keepBelow(to, key, place, modal, true, true) : true;
    }
    case KeyWay::KeepForBelow:
        if (f.blocked && !place) return passOn();
        // With no window below it goes nowhere.
        return place ? keepBelow(to, key, place, modal, !f.windowGone) : true;
    case KeyWay::TypingInFocus: {
        if (!now || OwnTurn::isOwn(now)) return passOn();
        in.window = now->windowHandle();
        installGate(); // which refuses what would act
        {
            const AheadDelivery typed(now);
            const bool accepted = passOn();
            if (!AheadDelivery::acted()) return accepted;
        }
        // It would have acted on that window: when it is the one below the window gone (the
        // key typed right behind the answer to a box, for the window the user is back in), it
        // waits for it, after the action that showed the box; else it goes nowhere.
        QWidget* gone = sentTo ? widgetOf(sentTo) : nullptr;
        QWidget* back = gone && gone->parentWidget() ? gone->parentWidget()->window() : nullptr;
        if (back != now) return true;
        QWidget* field = fieldOf(now);
        return keepBelow(field, key, placeOf(field), gone, false);
    }
    }
    return passOn();
}

// A click the window system brings: one made before the modal window it is sent to came up (on
// the window below, where the pointer was) goes nowhere, its release with it.
bool judgeButton(SystemInput& in, const std::function<bool()>& passOn) {
    Turns& t = turns();
    if (in.type == QEvent::MouseButtonRelease) {
        if (!t.droppedButtons.testFlag(in.button)) return passOn();
        t.droppedButtons.setFlag(in.button, false);
        return true;
    }
    QWidget* modal = in.window ? widgetOf(in.window) : nullptr;
    if (!modal || modal != QApplication::activeModalWidget() || OwnTurn::isOwn(modal) ||
        !madeBefore(in.stamp, modal))
        return passOn();
    t.droppedButtons.setFlag(in.button);
    return true;
}

} // namespace

QWidget* workingWindow() {
    QWidget* active = QApplication::activeWindow();
    return active ? active : QApplication::activeModalWidget();
}

void keepKeysTypedAhead() {
    if (!onProgramThread()) return;
    judgeSystemInput([](SystemInput& in, const std::function<bool()>& passOn) {
        return in.kind == SystemInput::Key ? judgeKey(in, passOn) : judgeButton(in, passOn);
    });
    installGate();
    // Ahead of the application's other filters (a button's keys): a key typed ahead is judged
    // before anything acts on it.
    qApp->installEventFilter(turns().gate);
}

KeyWay routeKey(const KeyFacts& f) {
    // Sent to a window gone: typing for the window that has the keyboard now, else kept for
    // the window below the one gone, for after the action that showed it.
    if (f.windowGone) return f.focusShown ? KeyWay::TypingInFocus : KeyWay::KeepForBelow;
    // Sent to a window blocked by a modal window the user has seen: made for that one.
    if (f.blocked && f.seen && !f.modalOwn) return KeyWay::ToModal;
    // Typed ahead of a modal window (sent to the one below it, or to it before it was seen): a
    // window of work takes it as typing, unless keys for the window below wait already; a
    // question, a notice or a turn's window never takes it.
    if (f.blocked || (f.toModal && !f.modalOwn && f.unseen))
        return f.modalIsWork && !f.keptForBelow ? KeyWay::TypingInModal : KeyWay::KeepForBelow;
    return KeyWay::AsSent;
}

OwnTurn::OwnTurn(const QList<QObject*>& own) {
    if (!onProgramThread()) return;
    for (QObject* o : own)
        if (o) m_own << o;
    installGate();
    Turns& t = turns();
    if (!held() || !t.typingAt) t.typingAt = typingNow();
    t.active << this;
    t.life.insert(this, {loopLevel(), nowMs()});
    armBound();
}

OwnTurn::~OwnTurn() { turnEnded(this); }

namespace {

void turnEnded(OwnTurn* turn) {
    Turns& t = turns();
    t.life.remove(turn);
    if (!t.active.removeOne(turn) || !t.active.isEmpty()) return;
    t.releasing = true;
    armBound();
    if (t.releaseAsked) return;
    t.releaseAsked = true;
    if (t.release)
        t.release(letGo);
    else
        letGo();
}

void lookAtTheHolds() {
    Turns& t = turns();
    // A turn that outlived its gesture: its road runs the program no more (the program runs at
    // the level of the event loop it began in, or below, and the turn has not run it for the
    // bound).
    for (OwnTurn* turn : QList<OwnTurn*>(t.active)) {
        const auto [level, ranAt] = t.life.value(turn);
        if (loopLevel() <= level && nowMs() - ranAt > kTurnBoundMs) turnEnded(turn);
    }
    // The release of the turns that never comes.
    if (t.active.isEmpty() && t.releasing && !askedInRelease(nullptr)) {
        if (++t.releaseLooks >= kBoundLooks) letGo();
    } else {
        t.releaseLooks = 0;
    }
    // Input kept for a window that takes input, that nothing delivers.
    const bool takes = !OwnTurn::held() && !t.kept.empty() &&
                       (!t.kept.front().place || !t.kept.front().place->isVisible() ||
                        !blocked(t.kept.front().place) || typedAheadInto(t.kept.front()));
    if (!takes) {
        t.keptLooks = 0;
    } else if (!t.deliveryAsked) {
        askDelivery();
    } else if (++t.keptLooks >= kBoundLooks) {
        // Asked, but what it waits for never ends: delivered now, as the program takes what is
        // typed now (it runs its events, no turn holds it), that it answers again and nothing
        // typed is lost.
        t.keptLooks = 0;
        deliverKept();
    }
    if (!OwnTurn::held() && t.kept.empty() && t.bound) t.bound->stop();
}

void armBound() {
    Turns& t = turns();
    if (!t.bound) {
        t.bound = new QTimer(t.gate ? static_cast<QObject*>(t.gate) : qApp);
        t.bound->setInterval(kLookMs);
        QObject::connect(t.bound, &QTimer::timeout, [] { lookAtTheHolds(); });
    }
    if (!t.bound->isActive()) t.bound->start();
}

} // namespace

void OwnTurn::run() {
    if (auto it = turns().life.find(this); it != turns().life.end()) it->second = nowMs();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool OwnTurn::held() {
    const Turns& t = turns();
    return !t.active.isEmpty() || t.releasing;
}

void OwnTurn::setRelease(Release release) { turns().release = std::move(release); }

void OwnTurn::setInputRelease(InputRelease release) { turns().inputRelease = std::move(release); }

bool OwnTurn::inputKept() { return !turns().kept.empty(); }

OwnTurn::State OwnTurn::state() {
    const Turns& t = turns();
    State s;
    s.turns = int(t.active.size());
    s.releasing = t.releasing;
    s.kept = int(t.kept.size());
    for (const Kept& k : t.kept)
        s.answers += k.answers ? 1 : 0;
    s.deliveryAsked = t.deliveryAsked;
    s.notifiersOff = int(std::count_if(t.notifiers.begin(), t.notifiers.end(),
                                       [](const QPointer<QSocketNotifier>& n) { return n && !n->isEnabled(); }));
    s.later = int(t.later.size());
    s.clockSet = t.clockSet;
    s.clockOffsetMs = t.clockOffset;
    s.bounded = t.bound && t.bound->isActive();
    s.beeps = g_beeps;
    return s;
}

int OwnTurn::beeps() { return g_beeps; }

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
