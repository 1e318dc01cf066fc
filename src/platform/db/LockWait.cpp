#include "platform/db/LockWait.h"

#include "platform/db/Connection.h"
#include "platform/db/Waiting.h"

#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <atomic>

namespace fer::db {

namespace {
QMutex g_handlerMutex;
std::atomic<int> g_givenUpEndMs{0};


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
            // The shown wait takes over from the unseen one: what the unseen one kept of the
            // user's input stays kept (nothing of the program runs between the two).
            if (const WaitHandler h = currentHandler()) m_shown = inside([&] { return h(awaitedText()); });
            if (m_shown) m_quiet.reset();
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

} // namespace detail

} // namespace fer::db
