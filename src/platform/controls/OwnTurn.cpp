// A road's turn: its start and end, the release of what the turns put off, the bound that ends
// every hold by itself, Later, and what the program asks of the turns (OwnTurn.h). The state
// they share is the input gate's (InputGate.h).
#include "platform/controls/OwnTurn.h"

#include "platform/controls/InputGate.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace fer::controls {

namespace gate {

bool onProgramThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<const QApplication*>(app) && QThread::currentThread() == app->thread();
}

void turnEnded(OwnTurn* turn) {
    InputGate& g = InputGate::current();
    g.turns.life.remove(turn);
    if (!g.turns.active.removeOne(turn) || !g.turns.active.isEmpty()) return;
    g.turns.releasing = true;
    armBound();
    if (g.turns.releaseAsked) return;
    g.turns.releaseAsked = true;
    if (g.turns.release)
        g.turns.release(letGo);
    else
        letGo();
}

// Lets go of what the turns put off, once none is under way.
void letGo() {
    InputGate& g = InputGate::current();
    g.turns.releaseAsked = false;
    if (!g.turns.active.isEmpty()) return; // a new turn: let go when it ends
    g.turns.releasing = false;
    g.bound.releaseLooks = 0;
    tellActivation(std::exchange(g.held.activations, {}), std::exchange(g.held.focus, {}));
    for (const QPointer<QSocketNotifier>& n : std::exchange(g.turns.notifiers, {}))
        if (n) n->setEnabled(true);
    for (auto& [context, fn] : std::exchange(g.turns.later, {}))
        if (context) Later(context, std::move(fn));
    askDelivery();
}

namespace {

// The bound of what holds input back: every kLookMs while anything is held the program looks
// at it; kBoundLooks looks in a row at the same hold (the program ran its events meanwhile,
// it was not busy) end it. A turn whose road has not run the program for kTurnBoundMs has
// outlived it.
constexpr int kLookMs = 200;
constexpr int kBoundLooks = 4;
constexpr qint64 kTurnBoundMs = 2000;

void lookAtTheHolds() {
    InputGate& g = InputGate::current();
    // A turn that outlived its gesture: its road runs the program no more (the program runs at
    // the level of the event loop it began in, or below, and the turn has not run it for the
    // bound).
    for (OwnTurn* turn : QList<OwnTurn*>(g.turns.active)) {
        const auto [level, ranAt] = g.turns.life.value(turn);
        if (loopLevel() <= level && nowMs() - ranAt > kTurnBoundMs) turnEnded(turn);
    }
    // The release of the turns that never comes.
    if (g.turns.active.isEmpty() && g.turns.releasing && !askedInRelease(nullptr)) {
        if (++g.bound.releaseLooks >= kBoundLooks) letGo();
    } else {
        g.bound.releaseLooks = 0;
    }
    // Input kept for a window that takes input, that nothing delivers.
    const bool takes = !OwnTurn::held() && !g.input.kept.empty() &&
                       (!g.input.kept.front().place || !g.input.kept.front().place->isVisible() ||
                        !blocked(g.input.kept.front().place) || typedAheadInto(g.input.kept.front()));
    if (!takes) {
        g.bound.keptLooks = 0;
    } else if (!g.input.deliveryAsked) {
        askDelivery();
    } else if (++g.bound.keptLooks >= kBoundLooks) {
        // Asked, but what it waits for never ends: delivered now, as the program takes what is
        // typed now (it runs its events, no turn holds it), that it answers again and nothing
        // typed is lost.
        g.bound.keptLooks = 0;
        deliverKept();
    }
    if (!OwnTurn::held() && g.input.kept.empty() && g.bound.timer) g.bound.timer->stop();
}

} // namespace

void armBound() {
    InputGate& g = InputGate::current();
    if (!g.bound.timer) {
        g.bound.timer = new QTimer(g.filter ? static_cast<QObject*>(g.filter) : qApp);
        g.bound.timer->setInterval(kLookMs);
        QObject::connect(g.bound.timer, &QTimer::timeout, [] { lookAtTheHolds(); });
    }
    if (!g.bound.timer->isActive()) g.bound.timer->start();
}

} // namespace gate

QWidget* workingWindow() {
    QWidget* active = QApplication::activeWindow();
    return active ? active : QApplication::activeModalWidget();
}

OwnTurn::OwnTurn(const QList<QObject*>& own) {
    if (!gate::onProgramThread()) return;
    for (QObject* o : own)
        if (o) m_own << o;
    gate::installGate();
    InputGate& g = InputGate::current();
    if (!held() || !g.wait.typingAt) g.wait.typingAt = gate::typingNow();
    g.turns.active << this;
    g.turns.life.insert(this, {gate::loopLevel(), gate::nowMs()});
    gate::armBound();
}

OwnTurn::~OwnTurn() { gate::turnEnded(this); }

void OwnTurn::run() {
    InputGate& g = InputGate::current();
    if (auto it = g.turns.life.find(this); it != g.turns.life.end()) it->second = gate::nowMs();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool OwnTurn::held() {
    const InputGate& g = InputGate::current();
    return !g.turns.active.isEmpty() || g.turns.releasing;
}

void OwnTurn::setRelease(Release release) { InputGate::current().turns.release = std::move(release); }

void OwnTurn::setInputRelease(InputRelease release) {
    InputGate::current().input.release = std::move(release);
}

bool OwnTurn::inputKept() { return !InputGate::current().input.kept.empty(); }

OwnTurn::State OwnTurn::state() {
    const InputGate& g = InputGate::current();
    State s;
    s.turns = int(g.turns.active.size());
    s.releasing = g.turns.releasing;
    s.kept = int(g.input.kept.size());
    for (const gate::Kept& k : g.input.kept)
        s.answers += k.answers && k.event->type() == QEvent::KeyPress ? 1 : 0;
    s.deliveryAsked = g.input.deliveryAsked;
    s.notifiersOff = int(std::count_if(g.turns.notifiers.begin(), g.turns.notifiers.end(),
                                       [](const QPointer<QSocketNotifier>& n) { return n && !n->isEnabled(); }));
    s.later = int(g.turns.later.size());
    s.clockSet = g.clocks.set;
    s.clockOffsetMs = g.clocks.offset;
    s.bounded = g.bound.timer && g.bound.timer->isActive();
    s.beeps = g.beeps;
    return s;
}

int OwnTurn::beeps() { return InputGate::current().beeps; }

bool OwnTurn::windowShown() {
    for (const OwnTurn* turn : InputGate::current().turns.active)
        for (const QPointer<QObject>& own : turn->m_own)
            if (own && own->isWidgetType() && static_cast<const QWidget*>(own.data())->isVisible()) return true;
    return false;
}

bool OwnTurn::isOwn(const QObject* o) {
    for (const OwnTurn* turn : InputGate::current().turns.active)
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
            if (gate::onProgramThread() && OwnTurn::held()) {
                InputGate::current().turns.later.append({context, std::move(fn)});
                return;
            }
            fn();
        },
        Qt::QueuedConnection);
}

} // namespace fer::controls
