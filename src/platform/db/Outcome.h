#pragma once
// The outcome of a unit of work and of the user's gesture, and the words that say it.
//
// What the user reads of a unit of work that a wait's end, a lost link or the disk ended is
// what the archive holds, decided here for every unit: before the unit's COMMIT was sent, the end (given up,
// too long, a lost link) means that the unit was undone (Outcome::NotStored); after it was sent, the archive
// is asked, by the unit's id on a session of its own (bounded, painting), and the unit was stored (the run
// returns as done, and the shown wait tells a user who gave it up, WaitShown::doneAfterAll), not stored, or
// its outcome is not known yet (WaitEnded or ConnectionLost say so, Outcome::NotKnown). Windows show that
// outcome and decide nothing.
//
// The outcome the user reads is the gesture's (Road): once a unit of it was stored, a later
// end that undoes no unit of its own (the read that follows the save, its wait given up or
// too long, its link lost) says that the changes were stored and that the data were not read
// again (Outcome::Stored, storedNotReadText()); the window then shows what it stored, or
// reads the archive again at the user's next command.
//
// Outcome.cpp holds all of it: the connection's ends of a unit (settleStopped, askOutcome,
// raiseLoss, decideFileUnits), the words of a wait's end (detail::Waiting::ended), and the
// gesture's memory of what it stored (Road).
#include "types/AppError.h"

#include <QString>
#include <exception>
#include <functional>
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
    WaitEnded(WaitEnd how, const QString& description, const QString& sql,
              Outcome outcome = Outcome::NotStored);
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
    // Runs `then` once no road begun in the thread's event loop of level `loopLevel` (or in
    // one it runs) is under way: at once when none is, else when the last of them ends. The
    // level is the current loop's, or an outer one's (the loop a modal window that runs its
    // own came up in).
    static void whenNoneIn(int loopLevel, std::function<void()> then);
    // What the archive holds of the gesture's work when a failure ends no unit of its own.
    static Outcome outcomeSoFar() { return stored() ? Outcome::Stored : Outcome::NotStored; }

private:
    bool m_own = false; // the road began here (else this routine is part of the one under way)
};

// The title of the box that tells how a wait ended (the operation, after the program's name):
// it says what its text says of the work, as the archive holds it: given up and nothing
// stored, "Operazione annullata."; ended by the limit and nothing stored, "Operazione non
// eseguita."; stored (the data not read again, or stored after all), "Modifiche registrate.";
// not known yet, "Registrazione non confermata.".
QString waitEndTitle(WaitEnd how, Outcome outcome);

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

} // namespace fer::db
