#pragma once
// A connection's waits (see LockWait.h): what each statement run awaits, when its wait is
// shown, when it is to end (given up by the user, too long, or its road's waits ended), how
// long the statement then has to end, and the failure that ends it.
#include "platform/db/LockWait.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace fer::db::detail {

// What a statement that a server keeps waiting waits for, as the server tells on a session of
// its own: another session holds what it needs (a lock); nothing holds it, the server is still
// at work on it (a slow statement, a commit awaiting its confirmation, a process that hangs);
// or the server does not take a new session in time.
enum class WaitCause { NotKnownYet, AnotherSession, ServerAtWork, NoAnswer };
// Starts a look at the cause of the wait now under way; the function it gives answers
// NotKnownYet until the look has ended. Called on the connection's thread; the look runs
// beside it.
using CauseProbe = std::function<std::function<WaitCause()>()>;

class Waiting {
public:
    // Milliseconds between two looks at a statement that still waits.
    static constexpr int kTickMs = 20;

    // One statement run (or one exchange of several): `awaited` names what it waits for
    // (empty: the engine's own text, `lock` telling whether the engine knows it waits for a
    // lock), `limitSeconds` bounds the wait on this side (0: none). Refused (AppError,
    // Connection::busyText()) while a shown wait of the connection runs the program. Its
    // end closes the shown wait.
    class Run {
    public:
        Run(Waiting& w, const QString& awaited, int limitSeconds, bool lock);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        Waiting& m_w;
    };

    // The statement of the exchange now awaited names what it waits for (empty: the run's).
    void awaiting(const QString& awaited) { m_current = awaited.isEmpty() ? m_awaited : awaited; }
    // How the cause of a server's wait is looked at (none: a file's waits, whose cause is
    // always another connection), and what a server that takes no new session is called.
    void setCauseProbe(CauseProbe probe, QString silentText) {
        m_probe = std::move(probe);
        m_silentText = std::move(silentText);
    }
    // While set, the waits ask the server nothing about their cause (the wait for a new link).
    void setProbing(bool on) { m_probing = on; }
    // While set, what the waits await changes nothing in the archives (the opening of a link):
    // the shown wait says that giving it up leaves them as they are.
    void setChangesNothing(bool on) { m_changesNothing = on; }
    // Called while the statement still waits, every kTickMs or so (the caller pauses between
    // calls): shows the wait once it is long enough and runs the program a moment. False when
    // the wait is to end: given up by the user, past the run's limit, or at once when the
    // waits of its road have ended (Road). From then on the statement has endBoundMs() to end.
    bool stillWaits();
    // The wait was told to end (stillWaits() answered false), for whatever reason.
    bool stopping() const { return m_stop.has_value(); }
    bool givenUp() const { return m_stop == Stop::GivenUp; }
    // It ended at once because the waits of its road had ended.
    bool roadEnded() const { return m_roadHow.has_value(); }
    // Once the wait is to end: runs the program a moment (its painting, never the user's
    // input) while the statement ends; false once the statement has had givenUpEndBoundMs()
    // to end since the wait was told to end (or since awaitEndAgain()).
    bool endAwaited();
    // The statement whose wait ended went with its link: its server did not answer in time.
    void abandon() { m_abandoned = true; }
    bool abandoned() const { return m_abandoned; }
    // A further end awaited after the statement's (its outcome asked elsewhere): the bound
    // anew; the shown wait says `saying` meanwhile (when given).
    void awaitEndAgain(const QString& saying = QString());
    // Whether a shown wait is running the program now.
    bool active() const { return m_inside; }

    // How the wait ended (given up, too long, or as its road's had), as WaitEnded tells it.
    WaitEnd how() const;
    // The failure of a statement whose wait was ended, with what the archive holds of the work
    // it belonged to (`outcome`); `read`: a read outside a unit, which changed nothing. Ends
    // the road's waits (Road).
    WaitEnded ended(const QString& sql, Outcome outcome = Outcome::NotStored, bool read = false) const;
    [[noreturn]] void raiseEnded(const QString& sql, Outcome outcome = Outcome::NotStored) const;
    // The same for a read outside a unit: it tells the gesture's outcome (Road::outcomeSoFar():
    // the changes stored, the data not read again; or, nothing stored, that nothing was read
    // nor changed).
    WaitEnded readEnded(const QString& sql) const;
    [[noreturn]] void raiseReadEnded(const QString& sql) const;
    // The user gave the work up and the archive stored it all the same: the road's waits end
    // (the user asked to stop), and the user is told once, after the run.
    void doneAfterAll();
    // What the wait awaits now, as the user reads it.
    QString awaitedText() const;

private:
    enum class Stop { GivenUp, TooLong, RoadEnded };
    void finish();
    void stopNow(Stop why);
    // Looks at the cause of the wait (a server's), and says it on the shown wait when it changes.
    void lookAtCause(qint64 waited);
    // Runs `fn` on the shown wait, as the program runs: statements of the connection refused.
    template <typename F> auto inside(F&& fn);

    QString m_awaited;    // the run's
    QString m_current;    // the statement's now awaited
    bool m_lock = false;  // the engine waits for a lock (not merely for an answer)
    int m_limitMs = 0;
    int m_runs = 0;       // runs under way (an exchange may run statements of its own)
    QElapsedTimer m_clock; // from the first look at the wait
    bool m_asked = false;  // the handler was asked for a shown wait
    std::optional<Stop> m_stop;
    std::optional<WaitEnd> m_roadHow; // how the road's waits had ended, when this one ended with them
    QElapsedTimer m_endClock; // from the end of the wait (or awaitEndAgain)
    bool m_abandoned = false;
    bool m_done = false; // given up, stored all the same
    bool m_inside = false;
    std::unique_ptr<WaitShown> m_shown;
    std::unique_ptr<WaitShown> m_quiet; // unseen: the program paints while nothing is shown
    CauseProbe m_probe;
    QString m_silentText;
    bool m_probing = true;
    bool m_changesNothing = false;
    std::function<WaitCause()> m_look; // the look under way
    QElapsedTimer m_lookClock;         // since it began
    WaitCause m_cause = WaitCause::NotKnownYet;
};

} // namespace fer::db::detail
