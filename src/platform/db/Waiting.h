#pragma once
// A connection's waits (see LockWait.h): what each statement run awaits, when its wait is
// shown, when it is given up or too long, and the failure that ends it.
#include "platform/db/LockWait.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <optional>

namespace fer::db::detail {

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
    // Called while the statement still waits, every kTickMs or so (the caller pauses between
    // calls): shows the wait once it is long enough and runs the program a moment. False when
    // the wait is to end: given up by the user, past the run's limit, or at once when the
    // waits of its road have ended (Road).
    bool stillWaits();
    bool givenUp() const { return m_givenUp; }
    // Once the user has given up: runs the program a moment (WaitShown::meanwhile) while the
    // statement ends; false once the statement has had givenUpEndBoundMs() to end.
    bool endAwaited();
    // The statement given up went with its link: its server did not answer in time.
    void abandon() { m_abandoned = true; }
    bool abandoned() const { return m_abandoned; }
    // A further end awaited after the statement's (its outcome asked elsewhere): the bound anew.
    void awaitEndAgain() { m_givenUpClock.restart(); }
    // The work given up was done all the same: told once the run ends.
    void doneAfterAll() { m_done = true; }
    // Whether a shown wait is running the program now.
    bool active() const { return m_inside; }
    // The failure of a statement whose wait was ended (by the user when givenUp(), else by
    // the limit, or as its road's waits ended; the road's first end ends the road's waits).
    [[noreturn]] void raiseEnded(const QString& sql) const;
    WaitEnded ended(const QString& sql) const;
    // The failure of a statement given up whose outcome is not known yet.
    [[noreturn]] void raiseUnknown(const QString& sql) const;

private:
    void finish();
    QString awaitedText() const;
    // Runs `fn` on the shown wait, as the program runs: statements of the connection refused.
    template <typename F> auto inside(F&& fn);

    QString m_awaited;    // the run's
    QString m_current;    // the statement's now awaited
    bool m_lock = false;  // the engine waits for a lock (not merely for an answer)
    int m_limitMs = 0;
    int m_runs = 0;       // runs under way (an exchange may run statements of its own)
    QElapsedTimer m_clock; // from the first look at the wait
    bool m_asked = false;  // the handler was asked for a shown wait
    bool m_givenUp = false;
    QElapsedTimer m_givenUpClock; // from the user's answer
    bool m_abandoned = false;
    bool m_done = false; // given up, done all the same
    std::optional<WaitEnd> m_roadEnded; // ended at once: its road's waits had ended
    bool m_inside = false;
    std::unique_ptr<WaitShown> m_shown;
};

} // namespace fer::db::detail
