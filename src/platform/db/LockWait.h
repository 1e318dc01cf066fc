#pragma once
// A statement that waits: for another station's lock (an advisory lock of a save, rows that
// another transaction changed, on a file the database's write lock that another connection
// holds) or for a server that is slow to answer, or does not answer at all.
//
// The layer never blocks the program for the whole wait: on a server it sends the statement
// and waits on the link for the answer, on a file the engine's busy wait calls back, and past
// a short delay (kWaitShownAfterMs, kSlowShownAfterMs) the statement asks the wait handler that
// the layers above install for a shown wait, naming what it awaits. On a file that is another
// connection's writes (the text of Connection::Awaiting, of the statement's `awaited`, or a
// text of its own); on a server the server is first asked, on a session of its own, what the
// statement waits for: another session's lock (named as above), the server's own work, or a
// server that takes no new session (serverAtWorkText, serverSilentText), so that the user
// never looks for a colleague who is not there. The shown wait then runs the program a moment
// at each turn (goOn: painting, timers, the user's answer in its window) until the answer
// comes, or until the user gives up: the statement is then cancelled (on a server a cancel
// request, sent from a thread of its own, on a file the busy wait ends) and fails with
// WaitEnded (GivenUp). A wait that the statement limit ends (on a server the server's own
// statement limit, or this side's a little later for a server that does not answer at all; on
// a file the busy wait's bound) fails with WaitEnded (TooLong).
//
// Once a wait is to end, for whatever reason, its statement is awaited a short while more
// (givenUpEndBoundMs), the program painting meanwhile (the shown wait saying what is being
// done, or an unseen one) but taking no input; a server that does not answer by then (a
// server that hangs) loses the link: the session is closed, so that nothing it began can
// commit, and the connection opens anew at its next statement. What the user is then told of
// the work, and of the gesture it is part of, is decided in Outcome.h.
//
// While a shown wait runs the program, every statement on the waiting connection is refused
// (Busy, Connection::busyText()): it would run inside the unit that waits. The shown wait
// lets nothing else of the program start meanwhile (common/LockWaitWindow.h).
//
// A wait ends its road too (Road): once the user has given a wait up, or the statement limit
// has ended it, nothing more of the same action waits and no new unit of it begins; what it
// still sends is answered at once or ends as that wait did.
//
// Without a handler (tools, threads other than the program's own) the statement just waits,
// its bound the same.
#include "platform/db/Outcome.h"
#include "types/AppError.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace fer::db {

// A wait shown to the user; it closes when destroyed.
class WaitShown {
public:
    virtual ~WaitShown() = default;
    // Runs the program for a moment; false once the user has given up waiting.
    virtual bool goOn() = 0;
    // What is awaited, said anew (the server told what the statement waits for).
    virtual void setAwaited(const QString& text) { (void)text; }
    // The wait is to end (given up, or too long): `text` says what is being done meanwhile
    // (the statement stopped, the archive asked what it holds); nothing more is asked of the
    // user.
    virtual void ending(const QString& text) { (void)text; }
    // What is awaited changes nothing in the archives (the opening of a connection): giving
    // it up leaves them as they are, and the wait says so.
    virtual void changesNothing() {}
    // While the statement ends: runs the program's painting and timers for a moment, never
    // the user's input.
    virtual void meanwhile() {}
    // The work the user gave up was done all the same (`text` says so): told to the user
    // after the statement's run.
    virtual void doneAfterAll(const QString& text) { (void)text; }
};

// Gives the shown wait of a statement that waits for `awaited` (a sentence), or null to wait
// without showing anything. Called on the thread of the connection.
using WaitHandler = std::function<std::unique_ptr<WaitShown>(const QString& awaited)>;
// Installs the handler; returns the one it replaces.
WaitHandler setWaitHandler(WaitHandler handler);
// The shown wait of something else that waits for another station as a statement does (a
// lock on a file of a shared folder), named by `awaited`: the handler's, null without one.
std::unique_ptr<WaitShown> showWait(const QString& awaited);
// Gives the unseen wait of a statement that ends without a window (its road's waits had ended,
// a link that broke): it shows nothing and takes no input, but the program paints meanwhile
// (meanwhile()) and nothing else of it starts. Null: nothing runs meanwhile.
using QuietHandler = std::function<std::unique_ptr<WaitShown>()>;
QuietHandler setQuietHandler(QuietHandler handler);

// A statement that has waited this long is shown as waiting: one whose wait is known (it
// names what it awaits, or the engine waits for a lock) at once, one that may merely be slow
// a little later. On a server the wait is shown once the server has told what it waits for
// (asked on a session of its own after kCauseAskedAfterMs), at kCauseShownAfterMs at the
// latest. From kCauseAskedAfterMs on the program paints while it waits, shown or not.
inline constexpr int kWaitShownAfterMs = 400;
inline constexpr int kSlowShownAfterMs = 1500;
inline constexpr int kCauseAskedAfterMs = 200;
inline constexpr int kCauseShownAfterMs = 4000;

// How long a server's statement given up is still awaited before its link is abandoned:
// ample for a cancelled statement to end on a server that answers. A test may set another
// bound (0: this one).
inline constexpr int kGivenUpEndMs = 3000;
int givenUpEndBoundMs();
void setGivenUpEndBound(int ms);

// What a statement awaits when nobody named it: on a file, another connection's writes; on a
// server, an answer (a lock, or a slow statement), before the server told which.
QString fileBusyText();
QString serverSlowText();
// What a server's wait awaits as the server told it on a session of its own: another session
// holds what the statement needs (named by the statement when it names it); no session holds
// it and the server is still at work; the server takes no new session (`place`: where it is).
QString serverLockedText();
QString serverAtWorkText();
QString serverSilentText(const QString& place);
// What a shown wait says while its statement ends after the user gave it up, and while the
// archive is asked what it holds.
QString givingUpText();
QString askingOutcomeText();

} // namespace fer::db
