#include "platform/db/LockWait.h"

#include "platform/db/CommitNotKnown.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionLost.h"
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
// began at, how its waits ended, what the user was (or is to be) told of it, and whether he
// was told.
struct RoadFrame {
    int level = 0;
    std::optional<WaitEnd> ended;
    QString text;
    bool told = false;
    bool stored = false; // a unit of it was stored
};
thread_local QVarLengthArray<RoadFrame, 4> t_roads;

int loopLevel() { return QThread::currentThread()->loopLevel(); }
RoadFrame* currentRoad() { return t_roads.isEmpty() ? nullptr : &t_roads.last(); }

WaitHandler& handler() {
    static WaitHandler h;
    return h;
}
QuietHandler& quietHandler() {
    static QuietHandler h;
    return h;
}
WaitHandler currentHandler() {
    QMutexLocker lock(&g_handlerMutex);
    return handler();
}
QuietHandler currentQuietHandler() {
    QMutexLocker lock(&g_handlerMutex);
    return quietHandler();
}
} // namespace

WaitEnded::WaitEnded(WaitEnd how, const QString& description, const QString& sql, Outcome outcome)
    : AppError(ErrDatabase, description, dbErrorSource(), sql), m_how(how), m_outcome(outcome) {}

Busy::Busy(const QString& description, const QString& sql)
    : AppError(ErrDatabase, description, dbErrorSource(), sql) {}

CommitNotKnown::CommitNotKnown(const QString& description, const QString& sql)
    : AppError(ErrDatabase, description, dbErrorSource(), sql) {}

std::optional<Outcome> unitOutcome(const std::exception& e) {
    if (const auto* w = dynamic_cast<const WaitEnded*>(&e)) return w->outcome();
    if (const auto* l = dynamic_cast<const ConnectionLost*>(&e)) {
        if (l->loss().outcomeUnknown) return Outcome::NotKnown;
        return l->loss().stored ? Outcome::Stored : Outcome::NotStored;
    }
    if (dynamic_cast<const Busy*>(&e)) return Outcome::NotStored;
    if (dynamic_cast<const CommitNotKnown*>(&e)) return Outcome::NotKnown;
    return std::nullopt;
}

Road::Road() {
    const int level = loopLevel();
    // Begun in the loop of the road under way (or one it runs inside): part of that road.
    if (!t_roads.isEmpty() && t_roads.last().level >= level) return;
    t_roads.append(RoadFrame{level, std::nullopt, QString(), false, false});
    m_own = true;
}

Road::~Road() {
    if (!m_own || t_roads.isEmpty()) return;
    const bool stored = t_roads.last().stored;
    t_roads.removeLast();
    // What a window opened by the gesture stored is the gesture's.
    if (stored && !t_roads.isEmpty()) t_roads.last().stored = true;
}

std::optional<WaitEnd> Road::ended() {
    const RoadFrame* r = currentRoad();
    return r ? r->ended : std::nullopt;
}

QString Road::endText() {
    const RoadFrame* r = currentRoad();
    return r ? r->text : QString();
}

bool Road::told() {
    const RoadFrame* r = currentRoad();
    return r && r->told;
}

void Road::setTold() {
    if (RoadFrame* r = currentRoad()) r->told = true;
}

void Road::takeBack() {
    if (RoadFrame* r = currentRoad()) *r = RoadFrame{r->level, std::nullopt, QString(), false, r->stored};
}

void Road::unitStored() {
    if (RoadFrame* r = currentRoad()) r->stored = true;
}

bool Road::stored() {
    const RoadFrame* r = currentRoad();
    return r && r->stored;
}

void Road::end(WaitEnd how, const QString& text) {
    RoadFrame* r = currentRoad();
    if (!r || r->ended) return;
    r->ended = how;
    r->text = text;
}

void Road::endEnclosing() {
    const RoadFrame* r = currentRoad();
    if (!r || !r->ended || !r->told) return;
    const RoadFrame ended = *r;
    for (RoadFrame& f : t_roads)
        if (!f.ended) {
            f.ended = ended.ended;
            f.text = ended.text;
            f.told = true;
        }
}

WaitHandler setWaitHandler(WaitHandler h) {
    QMutexLocker lock(&g_handlerMutex);
    WaitHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

QuietHandler setQuietHandler(QuietHandler h) {
    QMutexLocker lock(&g_handlerMutex);
    QuietHandler old = std::move(quietHandler());
    quietHandler() = std::move(h);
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

QString serverLockedText() {
    return QStringLiteral("L'archivio è impegnato da un'altra postazione.");
}

QString serverAtWorkText() {
    return QStringLiteral("Il server degli archivi non ha ancora risposto: nessun'altra postazione impegna i dati "
                          "di questa operazione, il server è ancora al lavoro o è bloccato.");
}

QString serverSilentText(const QString& place) {
    return QStringLiteral("Il server degli archivi (%1) non risponde.").arg(place);
}

QString waitGivenUpText(const QString& awaited) {
    return awaited + QStringLiteral("\r\nL'operazione è stata annullata: le modifiche in corso non sono state "
                                    "registrate.");
}

QString readGivenUpText(const QString& awaited) {
    return awaited +
           QStringLiteral("\r\nL'operazione è stata annullata: i dati non sono stati letti e nulla è stato "
                          "modificato.");
}

QString storedNotReadText() {
    return QStringLiteral(
        "Le modifiche sono state registrate, ma i dati non sono stati riletti dall'archivio.");
}

QString storedGivenUpText(const QString& awaited) {
    return awaited + QStringLiteral("\r\nL'operazione è stata annullata dopo la registrazione. ") +
           storedNotReadText();
}

QString storedTooLongText(const QString& awaited) {
    return awaited + QStringLiteral("\r\nL'attesa ha superato il tempo massimo dopo la registrazione. ") +
           storedNotReadText();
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

QString tooLongUnknownText(const QString& awaited) {
    return awaited + QStringLiteral("\r\nL'attesa ha superato il tempo massimo e il server non ha ancora risposto: "
                                    "non si può ancora sapere se le modifiche sono state registrate. Riaprire "
                                    "i dati tra qualche istante per verificarlo.");
}

QString givingUpText() {
    return QStringLiteral("Interruzione dell'operazione in corso: attendere qualche istante.");
}

QString askingOutcomeText() {
    return QStringLiteral("Verifica presso l'archivio di quanto è stato registrato: attendere qualche istante.");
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
    w.finish();
}

Waiting::Run::~Run() {
    if (--m_w.m_runs == 0) m_w.finish();
}

void Waiting::finish() {
    if (m_done) {
        if (WaitShown* told = m_shown ? m_shown.get() : m_quiet.get()) told->doneAfterAll(givenUpDoneText());
    }
    m_shown.reset();
    m_quiet.reset();
    m_clock.invalidate();
    m_asked = false;
    m_stop.reset();
    m_roadHow.reset();
    m_endClock.invalidate();
    m_abandoned = false;
    m_done = false;
    m_look = nullptr;
    m_lookClock.invalidate();
    m_cause = WaitCause::NotKnownYet;
}

template <typename F> auto Waiting::inside(F&& fn) {
    m_inside = true;
    const auto out = qScopeGuard([this] { m_inside = false; });
    return fn();
}

QString Waiting::awaitedText() const {
    if (m_lock) return m_current.isEmpty() ? fileBusyText() : m_current;
    switch (m_cause) {
    case WaitCause::AnotherSession:
        return m_current.isEmpty() ? serverLockedText() : m_current;
    case WaitCause::ServerAtWork:
        return serverAtWorkText();
    case WaitCause::NoAnswer:
        return m_silentText.isEmpty() ? serverSilentText(QStringLiteral("?")) : m_silentText;
    case WaitCause::NotKnownYet:
        break;
    }
    // Not asked (no look at the cause): what the statement names, as on a file.
    if (!m_probe || !m_probing) return m_current.isEmpty() ? serverSlowText() : m_current;
    return serverSlowText();
}

void Waiting::lookAtCause(qint64 waited) {
    if (m_lock || !m_probe || !m_probing) return;
    // A look now and then: what the statement waits for may change while it waits.
    constexpr int kLookAgainMs = 3000;
    if (!m_look && waited >= kCauseAskedAfterMs &&
        (!m_lookClock.isValid() || m_lookClock.elapsed() >= kLookAgainMs)) {
        m_look = m_probe();
        m_lookClock.start();
    }
    if (!m_look) return;
    const WaitCause found = m_look();
    if (found == WaitCause::NotKnownYet) return;
    m_look = nullptr;
    if (found == m_cause) return;
    m_cause = found;
    if (m_shown) m_shown->setAwaited(awaitedText());
}

void Waiting::stopNow(Stop why) {
    m_stop = why;
    m_endClock.start();
    if (m_shown) m_shown->ending(givingUpText());
}

bool Waiting::stillWaits() {
    if (m_stop) return false;
    // The road has ended its waits: this one ends at its first look, unseen.
    if (const std::optional<WaitEnd> road = Road::ended()) {
        m_roadHow = road;
        stopNow(Stop::RoadEnded);
        return false;
    }
    if (!m_clock.isValid()) m_clock.start();
    const qint64 waited = m_clock.elapsed();
    if (m_limitMs > 0 && waited >= m_limitMs) {
        stopNow(Stop::TooLong);
        return false;
    }
    lookAtCause(waited);
    if (!m_asked) {
        // A file's wait is always for another connection; a server's is shown once the server
        // said what it waits for (or, when it does not say, once its look has had its time).
        const bool told = m_lock || m_cause != WaitCause::NotKnownYet ||
                          (!(m_probe && m_probing) && !m_current.isEmpty());
        const bool asking = !m_lock && m_probe && m_probing && m_cause == WaitCause::NotKnownYet;
        if (waited >= (told ? kWaitShownAfterMs : asking ? kCauseShownAfterMs : kSlowShownAfterMs)) {
            m_asked = true;
            m_quiet.reset();
            if (const WaitHandler h = currentHandler()) m_shown = h(awaitedText());
            if (m_shown && m_changesNothing) m_shown->changesNothing();
        }
    }
    if (!m_shown) {
        // Not shown yet: the program paints meanwhile, and nothing else of it starts.
        if (waited >= kCauseAskedAfterMs) {
            if (!m_quiet)
                if (const QuietHandler q = currentQuietHandler()) m_quiet = q();
            if (m_quiet) inside([this] { m_quiet->meanwhile(); });
        }
        return true;
    }
    const bool goOn = inside([this] { return m_shown->goOn(); });
    if (!goOn) {
        // Given up: the statement ends as soon as the engine lets it; the shown wait says so.
        stopNow(Stop::GivenUp);
        return false;
    }
    return true;
}

bool Waiting::endAwaited() {
    // Unseen so far (a road's end, a link that broke): the program paints all the same.
    WaitShown* shown = m_shown ? m_shown.get() : m_quiet.get();
    if (!shown)
        if (const QuietHandler q = currentQuietHandler()) shown = (m_quiet = q()).get();
    if (shown) inside([shown] { shown->meanwhile(); });
    return m_endClock.isValid() && m_endClock.elapsed() < givenUpEndBoundMs();
}

void Waiting::awaitEndAgain(const QString& saying) {
    m_endClock.restart();
    if (m_shown && !saying.isEmpty()) m_shown->ending(saying);
}

WaitEnd Waiting::how() const {
    if (m_roadHow) return *m_roadHow;
    return m_stop == Stop::GivenUp ? WaitEnd::GivenUp : WaitEnd::TooLong;
}

WaitEnded Waiting::readEnded(const QString& sql) const {
    return ended(sql, Road::outcomeSoFar(), true);
}

WaitEnded Waiting::ended(const QString& sql, Outcome outcome, bool read) const {
    const WaitEnd end = how();
    const bool ownEnd = !m_roadHow && (m_stop == Stop::GivenUp || m_clock.isValid());
    QString text;
    if (m_roadHow && outcome != Outcome::NotKnown && !Road::endText().isEmpty()) {
        text = Road::endText(); // as the road's first end said
    } else if (outcome == Outcome::Stored) {
        // A read after the gesture's save: the changes are stored, the data not read again.
        text = end == WaitEnd::GivenUp ? storedGivenUpText(awaitedText()) : storedTooLongText(awaitedText());
    } else if (end == WaitEnd::GivenUp) {
        text = outcome == Outcome::NotKnown ? givenUpUnknownText(awaitedText())
               : read                       ? readGivenUpText(awaitedText())
                                            : waitGivenUpText(awaitedText());
    } else if (outcome == Outcome::NotKnown) {
        text = tooLongUnknownText(awaitedText());
    } else if (m_current.isEmpty() && (m_lock || m_cause == WaitCause::NotKnownYet)) {
        // Ended by the limit, nobody named what was awaited: the program's general words.
        text = Connection::waitEndedText();
    } else {
        text = waitTooLongText(awaitedText());
    }
    if (ownEnd) Road::end(end, text);
    return WaitEnded(end, text, sql, outcome);
}

void Waiting::raiseEnded(const QString& sql, Outcome outcome) const {
    throw ended(sql, outcome);
}

void Waiting::raiseReadEnded(const QString& sql) const {
    throw readEnded(sql);
}

void Waiting::doneAfterAll() {
    if (m_stop != Stop::GivenUp) return; // not given up: done as any statement is
    m_done = true;
    // The user asked to stop: nothing more of the road waits, and he is told once.
    Road::end(WaitEnd::GivenUp, givenUpDoneText());
    Road::setTold();
    // The gesture it is part of goes on without another wait shown or another box: what it
    // reads after the save is read when the server answers at once, else left.
    Road::endEnclosing();
}

} // namespace detail

} // namespace fer::db
