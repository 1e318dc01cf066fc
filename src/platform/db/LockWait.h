#pragma once
// A statement that waits: for another station's lock (an advisory lock of a save, rows that
// another transaction changed, on a file the database's write lock that another connection
// holds) or for a server that is slow to answer.
//
// The layer never blocks the program for the whole wait: on a server it sends the statement
// and waits on the link for the answer, on a file the engine's busy wait calls back, and past
// a short delay (kWaitShownAfterMs, kSlowShownAfterMs) the statement asks the wait handler that
// the layers above install for a shown wait, naming what it awaits (the text of Connection::Awaiting, of the
// statement's `awaited`, or a text of its own). The shown wait then runs the program a moment
// at each turn (goOn: painting, timers, the user's answer in its window) until the answer
// comes, or until the user gives up: the statement is then cancelled (on a server a cancel
// request, sent from a thread of its own, on a file the busy wait ends) and fails with
// WaitEnded (GivenUp). A wait that the statement limit ends (the command time-out: on a
// server the server's own statement limit, on a file the busy wait's bound) fails with
// WaitEnded (TooLong). Either way nothing of the statement is written, and the caller's unit
// rolls back.
//
// On a server, a statement given up is awaited a short while more (givenUpEndBoundMs), the
// program painting meanwhile but taking no input; one whose server does not answer by then
// (a server that hangs) is abandoned with its link: the session is closed, so that nothing
// it began can commit, and the connection opens anew at its next statement. What the user
// then reads is what the archive holds: a COMMIT given up whose server committed all the
// same ends as done (the shown wait tells the user, WaitShown::doneAfterAll), and one whose
// outcome nobody can know yet fails with WaitEnded (GivenUp) saying so (givenUpUnknownText).
//
// While a shown wait runs the program, every statement on the waiting connection is refused
// (Busy, Connection::busyText()): it would run inside the unit that waits. The shown wait
// lets nothing else of the program start meanwhile (common/LockWaitWindow.h).
//
// A wait ends its road too (Road): once the user has given a wait up, or the statement limit
// has ended it, nothing more of the same action waits; what it still sends is answered at
// once or ends as that wait did.
//
// Without a handler (tools, threads other than the program's own) the statement just waits,
// its bound the same.
#include "types/AppError.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace fer::db {

// How a wait was ended.
enum class WaitEnd { GivenUp, TooLong };

// A statement whose wait was ended: its description says what was awaited and that nothing
// of the operation was done, in the program's words.
class WaitEnded : public AppError {
public:
    WaitEnded(WaitEnd how, const QString& description, const QString& sql, bool outcomeKnown = true);
    WaitEnd how() const { return m_how; }
    // False when the work given up may still be stored: its COMMIT reached the server, which
    // has not told its outcome yet (the description says so). Nothing may then be settled
    // as if it had not been stored.
    bool outcomeKnown() const { return m_known; }

private:
    WaitEnd m_how;
    bool m_known;
};

// A statement refused because its connection is taken by other work of this program (a wait
// shown, a save that lets the user interface run): nothing of it was done.
class Busy : public AppError {
public:
    Busy(const QString& description, const QString& sql = QString());
};

// The road of one action of the user: a window's routine and all it calls, its statements
// on every connection of the thread. Once one of its waits has ended (given up by the user,
// or past the statement limit), none of its statements waits any more: a statement that the
// server or the file does not answer at once ends as that wait ended (WaitEnded, the same
// WaitEnd), with no wait shown, until the road ends or its end is taken back (the user asks
// to try again). Roads nest as the event loops do: a road started inside a loop that an
// earlier road runs (the action of a modal window it opened) is a road of its own, and a
// road started in the same loop belongs to the one under way. Without a road a wait ends its
// statement alone. Nothing here throws.
class Road {
public:
    Road();
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // How a wait of the road under way ended (nothing: none did, or no road is under way).
    static std::optional<WaitEnd> ended();
    // Whether the user was told of that end (told once for the road).
    static bool told();
    static void setTold();
    // The user asks the road to try again: its waits are shown again.
    static void takeBack();

private:
    bool m_own = false; // the road began here (else this routine is part of the one under way)
};

// A wait shown to the user; it closes when destroyed.
class WaitShown {
public:
    virtual ~WaitShown() = default;
    // Runs the program for a moment; false once the user has given up waiting (the window
    // then goes at once).
    virtual bool goOn() = 0;
    // After the user gave up, while the statement ends: runs the program's painting and
    // timers for a moment, never the user's input.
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

// A statement that has waited this long is shown as waiting: one whose wait is known (it
// names what it awaits, or the engine waits for a lock) at once, one that may merely be slow
// a little later.
inline constexpr int kWaitShownAfterMs = 400;
inline constexpr int kSlowShownAfterMs = 1500;

// How long a server's statement given up is still awaited before its link is abandoned:
// ample for a cancelled statement to end on a server that answers. A test may set another
// bound (0: this one).
inline constexpr int kGivenUpEndMs = 3000;
int givenUpEndBoundMs();
void setGivenUpEndBound(int ms);

// What a statement awaits when nobody named it: on a file, another connection's writes; on a
// server, an answer (a lock, or a slow statement).
QString fileBusyText();
QString serverSlowText();
// The ends of a wait, after what was awaited.
QString waitGivenUpText(const QString& awaited);
QString waitTooLongText(const QString& awaited);
// A wait given up whose work was stored all the same (the server committed it before the
// request to stop reached it), and one whose outcome the server has not told yet.
QString givenUpDoneText();
QString givenUpUnknownText(const QString& awaited);

} // namespace fer::db
