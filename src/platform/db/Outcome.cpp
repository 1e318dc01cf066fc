#include "platform/db/Outcome.h"

#include "platform/db/CommitNotKnown.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionLost.h"
#include "platform/db/ServerLink.h"
#include "platform/db/Pg.h"
#include "platform/db/Waiting.h"

#include <QSqlError>
#include <QThread>
#include <QVarLengthArray>
#include <libpq-fe.h>

namespace fer::db {

namespace {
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
// What waits for the roads of an event loop to end: the loop's level, the work.
thread_local QList<std::pair<int, std::function<void()>>> t_afterRoads;

int loopLevel() { return QThread::currentThread()->loopLevel(); }
RoadFrame* currentRoad() { return t_roads.isEmpty() ? nullptr : &t_roads.last(); }
bool roadsFrom(int level) { return !t_roads.isEmpty() && t_roads.last().level >= level; }
} // namespace

// ---------------------------------------------------------------------------------------
// What a failure ended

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

// ---------------------------------------------------------------------------------------
// The gesture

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
    QList<std::function<void()>> ready;
    for (auto it = t_afterRoads.begin(); it != t_afterRoads.end();) {
        if (roadsFrom(it->first)) {
            ++it;
            continue;
        }
        ready << std::move(it->second);
        it = t_afterRoads.erase(it);
    }
    for (const std::function<void()>& f : ready) f();
}

void Road::whenNoneIn(int level, std::function<void()> then) {
    if (!then) return;
    if (!roadsFrom(level)) {
        then();
        return;
    }
    t_afterRoads.append({level, std::move(then)});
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

// ---------------------------------------------------------------------------------------
// The words

QString waitEndTitle(WaitEnd how, Outcome outcome) {
    switch (outcome) {
    case Outcome::Stored:
        return QStringLiteral("Modifiche registrate.");
    case Outcome::NotKnown:
        return QStringLiteral("Registrazione non confermata.");
    case Outcome::NotStored:
        break;
    }
    return how == WaitEnd::GivenUp ? QStringLiteral("Operazione annullata.")
                                   : QStringLiteral("Operazione non eseguita.");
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

QString waitTooLongText(const QString& awaited) {
    return awaited + QStringLiteral("\r\nL'attesa ha superato il tempo massimo: l'operazione non è stata "
                                    "eseguita, riprovare tra qualche istante.");
}

// ---------------------------------------------------------------------------------------
// A unit's end, decided by what the archive holds

ConnectionLost::ConnectionLost(const QString& description, const QString& sql, LinkLoss loss)
    : AppError(ErrDatabase, description, dbErrorSource(), sql), m_loss(std::move(loss)) {
    // Nothing of a unit went with the link: what the gesture stored before stays stored.
    m_loss.stored = !m_loss.changesLost && !m_loss.outcomeUnknown && (m_loss.stored || Road::stored());
}

void Connection::raiseLoss(const QSqlError& error, const QString& sql, bool transaction, bool silent, bool unknown) {
    const QString notKnown = QStringLiteral(" Non si può sapere se le modifiche in corso sono state registrate: "
                                            "verificarlo quando il server risponde di nuovo.");
    const auto lost = [&](LinkLoss loss) {
        loss.changesLost = transaction && !unknown;
        loss.outcomeUnknown = unknown;
        return loss;
    };
    if (silent) {
        // The link's own time-outs ended it: a new one would wait as long before failing.
        countLinkLoss();
        const LinkLoss loss = lost(serverPlace());
        throw ConnectionLost(lostText() + QStringLiteral("il server non risponde all'indirizzo ") + placeText(loss) +
                                 QLatin1Char('.') + (unknown ? notKnown : QString()) + detailLine(driverText(error)),
                             sql, loss);
    }
    try {
        reopen();
    } catch (const ConnectionLost& e) {
        throw ConnectionLost(e.description() + (unknown ? notKnown : QString()), sql, lost(e.loss()));
    }
    countLinkLoss();
    LinkLoss loss = lost(serverPlace());
    loss.reopened = true;
    throw ConnectionLost(
        lostText() +
            (unknown       ? QStringLiteral("la connessione è stata riaperta.") + notKnown
             : transaction ? QStringLiteral("la connessione è stata riaperta, ma le modifiche in corso non "
                                            "sono state registrate: ripetere l'operazione.")
                           : QStringLiteral("la connessione è stata riaperta, ma l'operazione in corso non "
                                            "è stata completata: ripeterla.")) +
            detailLine(driverText(error)),
        sql, loss);
}

Outcome Connection::askOutcome(qint64 xid) {
    if (xid < 0) return Outcome::NotKnown; // a write outside a unit: its id was never known
    m_waiting->awaitEndAgain(askingOutcomeText());
    switch (detail::pgTransactionOutcome(serverLink(), xid, *m_waiting)) {
    case detail::PgOutcome::Committed:
        return Outcome::Stored;
    case detail::PgOutcome::RolledBack:
        return Outcome::NotStored;
    case detail::PgOutcome::Unknown:
        break;
    }
    m_unknownUnit = xid;
    return Outcome::NotKnown;
}

std::function<bool()> Connection::watchUnitEnd(qint64 xid) const {
    if (mode() != ArchiveMode::Server || xid < 0) return [] { return true; };
    return detail::pgWatchTransactionEnd(serverLink(), xid);
}

void Connection::settleStopped(pg_conn* handle, bool ok, const QSqlError& error, bool begins, bool commits,
                               bool commitSent, const QString& sql) {
    const qint64 xid = m_inTransaction || begins ? m_unitId : -1;
    // The server answered (a cancelled statement, or one that ended before the request to
    // stop reached it): the session goes on.
    if (!m_waiting->abandoned() && (ok || (!error.nativeErrorCode().isEmpty() && !linkEndedCode(error.nativeErrorCode())))) {
        if (commits && ok) { // carried out before the stop took effect: stored
            endUnit();
            m_waiting->doneAfterAll();
            return;
        }
        if (begins || commits) {
            // The unit is this call's own: undone now (a COMMIT refused, or a statement of its
            // exchange, leaves the transaction open).
            if (PQtransactionStatus(handle) != PQTRANS_IDLE) {
                m_inTransaction = true;
                try {
                    rollbackTrans();
                } catch (const AppError&) {
                }
            }
            endUnit();
            throw m_waiting->ended(sql);
        }
        // A read outside a unit tells the gesture's outcome (Road).
        const WaitEnded notDone = m_inTransaction ? m_waiting->ended(sql) : m_waiting->readEnded(sql);
        // The caller's unit: nothing more runs in it, and its end rolls it back, whatever the
        // statement did.
        if (m_inTransaction) {
            m_givenUpUnit = notDone.description();
            m_givenUpHow = notDone.how();
        }
        throw notDone;
    }
    // No answer in time: the link goes, so that nothing of the unit can commit any more (the
    // server, when it goes on, reads to the end of what it was sent and finds the session
    // ended); the next statement opens the connection anew.
    detail::pgAbandon(handle);
    const bool callersUnit = m_inTransaction && !begins && !commits;
    loseLink();
    m_transactionLost = false;
    dropDriver();
    if (!commitSent) {
        const WaitEnded notDone =
            callersUnit || begins || commits ? m_waiting->ended(sql) : m_waiting->readEnded(sql);
        if (callersUnit) {
            m_givenUpUnit = notDone.description();
            m_givenUpHow = notDone.how();
        }
        endUnit(callersUnit);
        throw notDone;
    }
    endUnit();
    // The COMMIT (or a write outside a unit) was sent: what became of it is the archive's to
    // say, asked on a session of its own.
    const Outcome outcome = askOutcome(xid);
    if (outcome == Outcome::Stored) {
        m_waiting->doneAfterAll();
        return;
    }
    throw m_waiting->ended(sql, outcome);
}

void Connection::endUnit(bool keepGivenUp) {
    m_inTransaction = false;
    m_unitId = -1;
    if (!keepGivenUp) m_givenUpUnit.clear();
}

void Connection::raiseGivenUpUnit(const QString& sql) const {
    throw WaitEnded(m_givenUpHow, m_givenUpUnit, sql);
}

void Connection::refuseAfterRoadEnd(const QString& sql) const {
    const std::optional<WaitEnd> how = Road::ended();
    if (!how) return;
    const QString told = Road::endText();
    throw WaitEnded(*how, told.isEmpty() ? waitEndedText() : told, sql, Road::outcomeSoFar());
}

void Connection::raiseTransactionLost(const QString& sql) {
    LinkLoss loss = serverPlace();
    loss.reopened = !m_lost;
    loss.changesLost = true;
    throw ConnectionLost(
        lostText() + QStringLiteral("le modifiche in corso non sono state registrate: ripetere l'operazione."),
        sql, loss);
}

void Connection::unitStored() const {
    if (m_ownRecords == 0) Road::unitStored();
}

bool Connection::decideFileUnits() {
    if (mode() != ArchiveMode::Local) return true;
    if (m_inTransaction) return false;
    // A unit of the layer's own that writes the file's header as it stands (its user version)
    // and commits: the file's log goes on past what a failed COMMIT left in it. It stores
    // nothing of the user's gesture.
    const OwnRecords own(*this);
    try {
        beginTrans();
        const QString version = openRecordset(QStringLiteral("PRAGMA main.user_version")).value(0).toString();
        execute(QStringLiteral("PRAGMA main.user_version = %1").arg(version.toLongLong()));
        commitTrans();
        return true;
    } catch (const AppError&) {
        if (m_inTransaction) {
            try {
                rollbackTrans();
            } catch (const AppError&) {
            }
        }
        return false;
    }
}

namespace detail {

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
