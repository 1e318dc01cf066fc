#include "platform/db/LockWait.h"

#include "platform/db/Connection.h"
#include "platform/db/Waiting.h"

#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QVarLengthArray>
#include <atomic>

namespace fer::db {

namespace {
QMutex g_handlerMutex;
std::atomic<int> g_givenUpEndMs{0};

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

// The first end of a road's wait (of a statement that did wait, not one ended at once because
// its road had ended): nothing more of the road waits.
void endRoad(WaitEnd how) {
    if (RoadFrame* r = currentRoad(); r && !r->ended) r->ended = how;
}
WaitHandler& handler() {
    static WaitHandler h;
    return h;
}
WaitHandler currentHandler() {
    QMutexLocker lock(&g_handlerMutex);
    return handler();
}
} // namespace

WaitEnded::WaitEnded(WaitEnd how, const QString& description, const QString& sql, bool outcomeKnown)
    : AppError(ErrDatabase, description, dbErrorSource(), sql), m_how(how), m_known(outcomeKnown) {}

Busy::Busy(const QString& description, const QString& sql)
    : AppError(ErrDatabase, description, dbErrorSource(), sql) {}

Road::Road() {
    const int level = loopLevel();
    // Begun in the loop of the road under way (or one it runs inside): part of that road.
    if (!t_roads.isEmpty() && t_roads.last().level >= level) return;
    t_roads.append(RoadFrame{level, std::nullopt, false});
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
    if (RoadFrame* r = currentRoad()) *r = RoadFrame{r->level, std::nullopt, false};
}

WaitHandler setWaitHandler(WaitHandler h) {
    QMutexLocker lock(&g_handlerMutex);
    WaitHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

std::unique_ptr<WaitShown> showWait(const QString& awaited) {
    const WaitHandler h = currentHandler();
    return h ? h(awaited) : nullptr;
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

QString givenUpDoneText() {
    return QStringLiteral("L'annullamento è giunto quando l'archivio aveva già registrato le modifiche: le "
                          "modifiche sono state registrate.");
}

QString givenUpUnknownText(const QString& awaited) {
    return awaited + QStringLiteral("\r\nL'operazione è stata annullata, ma il server non ha ancora risposto: "
                                    "non si può ancora sapere se le modifiche sono state registrate. Riaprire "
                                    "i dati tra qualche istante per verificarlo.");
}

int givenUpEndBoundMs() {
    const int ms = g_givenUpEndMs;
    return ms > 0 ? ms : kGivenUpEndMs;
}

void setGivenUpEndBound(int ms) { g_givenUpEndMs = ms; }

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
    w.m_givenUpClock.invalidate();
    w.m_abandoned = false;
    w.m_done = false;
    w.m_roadEnded.reset();
}

Waiting::Run::~Run() {
    if (--m_w.m_runs == 0) m_w.finish();
}

void Waiting::finish() {
    if (m_shown && m_done) m_shown->doneAfterAll(givenUpDoneText());
    m_shown.reset();
    m_clock.invalidate();
    m_asked = false;
    m_givenUp = false;
    m_givenUpClock.invalidate();
    m_abandoned = false;
    m_done = false;
    m_roadEnded.reset();
}

template <typename F> auto Waiting::inside(F&& fn) {
    m_inside = true;
    const auto out = qScopeGuard([this] { m_inside = false; });
    return fn();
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
    const bool goOn = inside([this] { return m_shown->goOn(); });
    if (!goOn) {
        // Given up: the window has gone, the statement ends as soon as the engine lets it.
        m_givenUp = true;
        m_givenUpClock.start();
    }
    return goOn;
}

bool Waiting::endAwaited() {
    if (m_shown) inside([this] { m_shown->meanwhile(); });
    return m_givenUpClock.isValid() && m_givenUpClock.elapsed() < givenUpEndBoundMs();
}

void Waiting::raiseEnded(const QString& sql) const {
    throw ended(sql);
}

WaitEnded Waiting::ended(const QString& sql) const {
    const WaitEnd how = m_roadEnded ? *m_roadEnded : m_givenUp ? WaitEnd::GivenUp : WaitEnd::TooLong;
    if (!m_roadEnded && (m_givenUp || m_clock.isValid())) endRoad(how);
    if (how == WaitEnd::GivenUp) return WaitEnded(WaitEnd::GivenUp, waitGivenUpText(awaitedText()), sql);
    // Ended by the limit. Nobody named what was awaited: the program's general words.
    if (m_current.isEmpty()) return WaitEnded(WaitEnd::TooLong, Connection::waitEndedText(), sql);
    return WaitEnded(WaitEnd::TooLong, waitTooLongText(m_current), sql);
}

void Waiting::raiseUnknown(const QString& sql) const {
    endRoad(WaitEnd::GivenUp);
    throw WaitEnded(WaitEnd::GivenUp, givenUpUnknownText(awaitedText()), sql, false);
}

} // namespace detail

} // namespace fer::db
