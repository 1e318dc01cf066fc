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
// commit, and the connection opens anew at its next statement.
//
// What the user then reads is what the archive holds, decided in one place for every unit of
// work (Connection): before the unit's COMMIT was sent, the end (given up, too long, a lost
// link) means that the unit was undone (Outcome::NotStored); after it was sent, the archive is
// asked, by the unit's id on a session of its own (bounded, painting), and the unit was stored
// (the run returns as done, and the shown wait tells a user who gave it up,
// WaitShown::doneAfterAll), not stored, or its outcome is not known yet (WaitEnded or
// ConnectionLost say so, Outcome::NotKnown). Windows show that outcome and decide nothing.
//
// The outcome the user reads is the gesture's (Road): once a unit of it was stored, a later
// end that undoes no unit of its own (the read that follows the save, its wait given up or
// too long, its link lost) says that the changes were stored and that the data were not read
// again (Outcome::Stored, storedNotReadText()); the window then shows what it stored, or
// reads the archive again at the user's next command.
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
#include "types/AppError.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace fer::db {

// How a wait was ended.
enum class WaitEnd { GivenUp, TooLong };

// What the archive holds of a unit of work (a transaction, or a write outside one) that did
// not end as asked: nothing of it (it was undone, or will be once its session ends), all of it
// (its COMMIT was carried out), or not known yet (its COMMIT was sent and the server has not
// said, nor could it be asked, what became of it). A failure that ends no unit of its own (a
// read) tells the gesture's: Stored once a unit of its road was stored, else NotStored.
enum class Outcome { NotStored, Stored, NotKnown };

// A statement whose wait was ended: its description says what was awaited and what the
// archive holds of the work, in the program's words.
class WaitEnded : public AppError {
public:
    WaitEnded(WaitEnd how, const QString& description, const QString& sql, Outcome outcome = Outcome::NotStored);
    WaitEnd how() const { return m_how; }
    // NotKnown when the work given up may still be stored: its COMMIT reached the server,
    // which has not told its outcome yet (the description says so). Nothing may then be
    // settled as if it had not been stored. Stored when what ended was a read that followed
    // a unit of the gesture that was stored.
    Outcome outcome() const { return m_outcome; }
    bool outcomeKnown() const { return m_outcome != Outcome::NotKnown; }

private:
    WaitEnd m_how;
    Outcome m_outcome;
};

// A statement refused because its connection is taken by other work of this program (a wait
// shown, a save that lets the user interface run): nothing of it was done.
class Busy : public AppError {
public:
    Busy(const QString& description, const QString& sql = QString());
};

// What the archive holds of the unit of work that a failure of the layer ended (a wait ended,
// a link lost, a file's COMMIT that the disk failed: CommitNotKnown.h): nothing when the
// failure was no such end (an error of a statement, which
// leaves its unit to its caller, or a failure outside the layer).
std::optional<Outcome> unitOutcome(const std::exception& e);

// The road of one action of the user: a window's routine and all it calls, its statements
// on every connection of the thread. Once one of its waits has ended (given up by the user,
// or past the statement limit), none of its statements waits any more: a statement that the
// server or the file does not answer at once ends as that wait ended (WaitEnded, the same
// WaitEnd), with no wait shown; and no new unit of work begins (a BEGIN, or a write outside a
// transaction, is refused without being sent), so that nothing is stored after the user was
// told what the archive holds. This lasts until the road ends or its end is taken back (the
// user asks to try again). Roads nest as the event loops do: a road started inside a loop
// that an earlier road runs (the action of a modal window it opened) is a road of its own,
// and a road started in the same loop belongs to the one under way. Without a road a wait
// ends its statement alone. Nothing here throws.
class Road {
public:
    Road();
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // How a wait of the road under way ended (nothing: none did, or no road is under way).
    static std::optional<WaitEnd> ended();
    // What the user was (or is to be) told of that end: the first failure's description.
    static QString endText();
    // Whether the user was told of that end (told once for the road).
    static bool told();
    static void setTold();
    // The user asks the road to try again: its waits are shown again.
    static void takeBack();
    // Ends the road's waits (the first end counts), saying `text`.
    static void end(WaitEnd how, const QString& text);
    // The road under way ended and was told (whatever its outcome): the roads
    // it runs inside (a window opened by another's command, whose closing goes on with that
    // command) end as it did, told already, so that nothing of the user's gesture waits again
    // for the server that was in the way, nor tells of it a second time.
    static void endEnclosing();
    // A unit of work of the road under way was stored (its COMMIT carried out); the road it
    // runs inside learns it when it ends. Told by the database layer.
    static void unitStored();
    // Whether a unit of the road under way (or of a road it ran) was stored.
    static bool stored();
    // What the archive holds of the gesture's work when a failure ends no unit of its own.
    static Outcome outcomeSoFar() { return stored() ? Outcome::Stored : Outcome::NotStored; }

private:
    bool m_own = false; // the road began here (else this routine is part of the one under way)
};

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
// The ends of a wait, after what was awaited.
QString waitGivenUpText(const QString& awaited);
// A read given up that followed nothing stored: nothing was read, nothing changed.
QString readGivenUpText(const QString& awaited);
QString waitTooLongText(const QString& awaited);
// What a gesture whose changes were stored says when what followed the save did not end (the
// data read again): alone (after a lost link), or after what the wait awaited, given up or
// ended by the limit.
QString storedNotReadText();
QString storedGivenUpText(const QString& awaited);
QString storedTooLongText(const QString& awaited);
// A wait given up whose work was stored all the same (the server committed it before the
// request to stop reached it), and one whose outcome the server has not told yet; the same
// for a wait that the limit ended.
QString givenUpDoneText();
QString givenUpUnknownText(const QString& awaited);
QString tooLongUnknownText(const QString& awaited);
// What a shown wait says while its statement ends after the user gave it up, and while the
// archive is asked what it holds.
QString givingUpText();
QString askingOutcomeText();

} // namespace fer::db
