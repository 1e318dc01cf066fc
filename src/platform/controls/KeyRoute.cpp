// Where a key or a click that the window system brings goes (the rules of keepKeysTypedAhead
// in OwnTurn.h): what routeKey decides from the facts gathered here, the clocks that tell when
// the input was made, and the moments at which the windows came up and were seen; and the
// keys kept that a question coming up finds typed ahead of it.
#include "platform/controls/InputGate.h"

#include "platform/controls/SystemInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace fer::controls {

namespace gate {

// When the user typed or clicked, on the program's clock. The window system stamps its input
// with a clock of its own: the smallest difference seen between the program's clock and the
// stamp of a key (the time the program took at best to read it) sets the two side by side, so
// that a stamp plus that difference is the latest moment the input can have been made. A
// difference that grows by a minute or more is a new clock (it wrapped, or restarted). The
// keys set it, not the mouse, whose stamps some senders make up (to keep clicks apart).
qint64 nowMs() {
    InputGate& g = InputGate::current();
    if (!g.clocks.clock.isValid()) g.clocks.clock.start();
    return g.clocks.clock.elapsed();
}
// The level of the event loop the program runs in now.
int loopLevel() { return QThread::currentThread()->loopLevel(); }

namespace {

void seeInput(ulong stamp) {
    InputGate& g = InputGate::current();
    const qint64 d = nowMs() - qint64(stamp);
    if (!g.clocks.set || d < g.clocks.offset || d - g.clocks.offset > 60000) g.clocks.offset = d;
    g.clocks.set = true;
}
// The property of a top-level window: when it last came on screen (its first exposure after
// it was shown), on the program's clock.
constexpr char kShownAt[] = "ferMostrataAlle";
// And the level of the event loop it was shown in: the loop of the action that showed it (a
// modal window's own loop runs above it).
constexpr char kShownInLoop[] = "ferMostrataNelCiclo";
// And whether it came up once the turns had ended, while their release waited.
constexpr char kAskedInRelease[] = "ferChiestaNelRilascio";

int shownInLoop(const QWidget* w) {
    const QVariant level = w ? w->property(kShownInLoop) : QVariant();
    return level.isValid() ? level.toInt() : -1;
}

// Whether the input stamped `stamp` was made before the user could see the window `w`:
// before it came on screen, or in the tenth of a second after (quicker than anyone takes in
// a window that comes up: a key pressed then was meant for what was there before).
constexpr qint64 kSeenAfterMs = 100;
bool madeBefore(ulong stamp, const QWidget* w) {
    const InputGate::Clocks& c = InputGate::current().clocks;
    const QVariant shown = w->property(kShownAt);
    return c.set && shown.isValid() && qint64(stamp) + c.offset < shown.toLongLong() + kSeenAfterMs;
}
// Whether it was made once the user had seen `w` (known from the clocks).
bool seenBefore(ulong stamp, const QWidget* w) {
    const InputGate::Clocks& c = InputGate::current().clocks;
    const QVariant shown = w->property(kShownAt);
    return c.set && shown.isValid() && qint64(stamp) + c.offset >= shown.toLongLong() + kSeenAfterMs;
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

// A key kept for `place`, below the modal window `modal` (see keep); `ahead`: typed ahead of
// it (not behind the answer to it).
bool keepBelow(QWidget* to, const QKeyEvent& key, QWidget* place, QWidget* modal, bool ahead, bool stays = false) {
    installGate(); // which hands on what it keeps once the window takes input again
    const std::unique_ptr<QKeyEvent> copy(key.clone());
    std::deque<Kept>& kept = InputGate::current().input.kept;
    const std::size_t before = kept.size();
    keep(to, copy.get(), place, stays, shownInLoop(modal));
    if (ahead && !stays && kept.size() > before && wouldAnswer(modal, key)) kept.back().answers = true;
    return true;
}

} // namespace

// The widget of a top-level window.
QWidget* widgetOf(const QWindow* window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

// Whether `o` belongs to a window shown that came up while the turns' release waits, no turn
// under way (null: whether one is shown).
bool askedInRelease(const QObject* o) {
    const InputGate& g = InputGate::current();
    if (!g.turns.active.isEmpty() || !g.turns.releasing) return false;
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

void noteShown(QObject* o, const QEvent* e) {
    InputGate& g = InputGate::current();
    if (e->type() == QEvent::Show && o->isWidgetType()) {
        auto* w = static_cast<QWidget*>(o);
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w)) w->setProperty(kCameAt, ++g.clocks.moment);
        if (!w->isWindow()) return;
        w->setProperty(kShownAt, QVariant());
        w->setProperty(kShownInLoop, loopLevel());
        w->setProperty(kAskedInRelease, g.turns.active.isEmpty() && g.turns.releasing);
        markAnswers(w);
    } else if (e->type() == QEvent::Expose && o->isWindowType() && static_cast<QWindow*>(o)->isExposed())
        if (QWidget* w = widgetOf(static_cast<QWindow*>(o)); w && !w->property(kShownAt).isValid())
            w->setProperty(kShownAt, nowMs());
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

AheadDelivery::AheadDelivery(QWidget* into)
    : m_into(std::exchange(InputGate::current().ahead.into, into)),
      m_level(std::exchange(InputGate::current().ahead.level, QThread::currentThread()->loopLevel())),
      m_acted(std::exchange(InputGate::current().ahead.acted, false)) {}

AheadDelivery::~AheadDelivery() {
    InputGate& g = InputGate::current();
    g.ahead.into = m_into;
    g.ahead.level = m_level;
    g.ahead.acted = m_acted;
}

bool AheadDelivery::acted() { return InputGate::current().ahead.acted; }

bool AheadDelivery::acts(QObject* o, const QEvent* e) {
    const InputGate& g = InputGate::current();
    if (!g.ahead.into || QThread::currentThread()->loopLevel() != g.ahead.level) return false;
    if (o->isWidgetType() && static_cast<QWidget*>(o)->window() != g.ahead.into) return false;
    if (e->type() == QEvent::Shortcut) return true;
    if (e->type() != QEvent::KeyPress || !o->isWidgetType()) return false;
    if (o == g.ahead.into) return true;
    return qobject_cast<QAbstractButton*>(o) && !qobject_cast<QCheckBox*>(o) &&
           !qobject_cast<QRadioButton*>(o);
}

// A question came up: the keys kept for the windows it blocks that would answer it were typed
// ahead of it, meant for it (the user saw it coming); they never reach the window below. The
// typing at a wait's window, or while it showed, is the user's for his field.
void markAnswers(QWidget* box) {
    if (!qobject_cast<QMessageBox*>(box) || !box->isModal()) return;
    for (Kept& k : InputGate::current().input.kept)
        if (!k.atWait && k.place && k.place->window() != box && k.event->type() == QEvent::KeyPress &&
            wouldAnswer(box, *static_cast<const QKeyEvent*>(k.event.get())))
            k.answers = true;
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
    InputGate& g = InputGate::current();
    if (in.type == QEvent::MouseButtonRelease) {
        if (!g.ahead.droppedButtons.testFlag(in.button)) return passOn();
        g.ahead.droppedButtons.setFlag(in.button, false);
        return true;
    }
    QWidget* modal = in.window ? widgetOf(in.window) : nullptr;
    if (!modal || modal != QApplication::activeModalWidget() || OwnTurn::isOwn(modal) ||
        !madeBefore(in.stamp, modal))
        return passOn();
    g.ahead.droppedButtons.setFlag(in.button);
    return true;
}

} // namespace gate

void keepKeysTypedAhead() {
    if (!gate::onProgramThread()) return;
    judgeSystemInput([](SystemInput& in, const std::function<bool()>& passOn) {
        return in.kind == SystemInput::Key ? gate::judgeKey(in, passOn) : gate::judgeButton(in, passOn);
    });
    gate::installGate();
    // Ahead of the application's other filters (a button's keys): a key typed ahead is judged
    // before anything acts on it.
    qApp->installEventFilter(InputGate::current().filter);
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

} // namespace fer::controls
