#include "platform/db/LockWait.h"

#include "platform/db/Connection.h"
#include "platform/db/Waiting.h"

#include <QMutex>
#include <QThread>
#include <QVarLengthArray>

namespace fer::db {

namespace {
QMutex g_handlerMutex;

// The roads under way on this thread, the latest last: each with the event loop level it
// began at, how its waits ended and whether the user was told.
struct RoadFrame {
    int level = 0;
    std::optional<WaitEnd> ended;
    bool told = false;
};
thread_local QVarLengthArray<RoadFrame, 4> t_roads;

int loopLevel() { return QThread::currentThread()->loopLevel(); }
RoadFrame* currentRoad() { return t_roads.isEmpty() ? nullptr : &t_roads.last(); }
WaitHandler& handler() {
    static WaitHandler h;
    return h;
}
WaitHandler currentHandler() {
    QMutexLocker lock(&g_handlerMutex);
    return handler();
}
} // namespace

WaitEnded::WaitEnded(WaitEnd how, const QString& description, const QString& sql)
    : AppError(ErrDatabase, description, dbErrorSource(), sql), m_how(how) {}

Busy::Busy(const QString& description, const QString& sql)
    : AppError(ErrDatabase, description, dbErrorSource(), sql) {}

Road::Road() {
    const int level = loopLevel();
    // Begun in the loop of the road under way (or one it runs inside): part of that road.
    if (!t_roads.isEmpty() && t_roads.last().level >= level) return;
    t_roads.append(RoadFrame{level});
    m_own = true;
}

Road::~Road() {
    if (m_own && !t_roads.isEmpty()) t_roads.removeLast();
}

std::optional<WaitEnd> Road::ended() {
    const RoadFrame* r = currentRoad();
    return r ? r->ended : std::nullopt;
}

bool Road::told() {
    const RoadFrame* r = currentRoad();
    return r && r->told;
}

void Road::setTold() {
    if (RoadFrame* r = currentRoad()) r->told = true;
}

void Road::takeBack() {
    if (RoadFrame* r = currentRoad()) *r = RoadFrame{r->level};
}

WaitHandler setWaitHandler(WaitHandler h) {
    QMutexLocker lock(&g_handlerMutex);
    WaitHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

QString fileBusyText() {
    return QStringLiteral("L'archivio è in registrazione su un'altra postazione.");
}

QString serverSlowText() {
    return QStringLiteral("L'archivio non ha ancora risposto: può essere impegnato da un'altra postazione.");
}

QString waitGivenUpText(const QString& awaited) {
    return awaited + QStringLiteral("\r\nL'operazione è stata annullata: le modifiche in corso non sono state "
                                    "registrate.");
}

QString waitTooLongText(const QString& awaited) {
    return awaited + QStringLiteral("\r\nL'attesa ha superato il tempo massimo: l'operazione non è stata "
                                    "eseguita, riprovare tra qualche istante.");
}

namespace detail {

Waiting::Run::Run(Waiting& w, const QString& awaited, int limitSeconds, bool lock) : m_w(w) {
    if (w.m_inside) throw Busy(Connection::busyText());
    if (w.m_runs++ > 0) return; // a statement the run itself sends (a reopening, a probe)
    w.m_awaited = w.m_current = awaited;
    w.m_lock = lock;
    w.m_limitMs = limitSeconds > 0 ? limitSeconds * 1000 : 0;
    w.m_clock.invalidate();
    w.m_asked = false;
    w.m_givenUp = false;
    w.m_roadEnded.reset();
}

Waiting::Run::~Run() {
    if (--m_w.m_runs == 0) m_w.finish();
}

void Waiting::finish() {
    m_shown.reset();
    m_clock.invalidate();
    m_asked = false;
    m_givenUp = false;
    m_roadEnded.reset();
}

QString Waiting::awaitedText() const {
    if (!m_current.isEmpty()) return m_current;
    return m_lock ? fileBusyText() : serverSlowText();
}

bool Waiting::stillWaits() {
    if (m_givenUp || m_roadEnded) return false;
    // The road has ended its waits: this one ends at its first look, unseen.
    if ((m_roadEnded = Road::ended())) return false;
    if (!m_clock.isValid()) m_clock.start();
    const qint64 waited = m_clock.elapsed();
    if (m_limitMs > 0 && waited >= m_limitMs) return false;
    const bool known = m_lock || !m_current.isEmpty();
    if (!m_asked && waited >= (known ? kWaitShownAfterMs : kSlowShownAfterMs)) {
        m_asked = true;
        if (const WaitHandler h = currentHandler()) m_shown = h(awaitedText());
    }
    if (!m_shown) return true;
    m_inside = true;
    bool goOn = false;
    try {
        goOn = m_shown->goOn();
    } catch (...) {
        m_inside = false;
        throw;
    }
    m_inside = false;
    if (!goOn) {
        // Given up: the window goes at once, the statement ends as soon as the engine lets it.
        m_givenUp = true;
        m_shown.reset();
    }
    return goOn;
}

void Waiting::raiseEnded(const QString& sql) const {
    const WaitEnd how = m_roadEnded ? *m_roadEnded : m_givenUp ? WaitEnd::GivenUp : WaitEnd::TooLong;
    // The road's first end (of a statement that did wait): nothing more of it waits.
    if (!m_roadEnded && (m_givenUp || m_clock.isValid())) {
        if (RoadFrame* r = currentRoad(); r && !r->ended) r->ended = how;
    }
    if (how == WaitEnd::GivenUp) throw WaitEnded(WaitEnd::GivenUp, waitGivenUpText(awaitedText()), sql);
    // Ended by the limit. Nobody named what was awaited: the program's general words.
    if (m_current.isEmpty()) throw WaitEnded(WaitEnd::TooLong, Connection::waitEndedText(), sql);
    throw WaitEnded(WaitEnd::TooLong, waitTooLongText(m_current), sql);
}

} // namespace detail

} // namespace fer::db
