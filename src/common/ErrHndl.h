#pragma once
// The one way window routines report an unexpected failure, and learn what to do next.
//
// A window routine runs its work as steps:
//
//     Routine r(QStringLiteral("frmMain"), QStringLiteral("mnuBilaStam_click"));
//     r.step([&] { ... });               // a failure asks Abort / Retry / Ignore
//     r.step(sql, [&] { ... sql ... });  // the SQL text shown with the failure
//     r.step([&] { r.setSql(s); cn.execute(s); ... });  // or set it while the step runs
//     if (r.failed()) { ... }            // some step failed and the user chose Ignore
//
// Retry runs the failed step again (from its start), Ignore goes on with the next step
// (step() returns false), Abort ends the program at once: no window is unloaded, nothing
// is released.
//
// The query shown with a failure is the SQL text carried by the failure itself when it has
// one (the database layer puts the statement it was sending there), else the routine's
// current SQL text: the one given to the last step(sql, fn), or set with setSql(). Like a
// routine's own "sql" variable, it stays until the next step(sql, fn) or setSql().
//
// A step catches fer::AppError and any other exception (reported as an internal error,
// number 51); fer::ProgramEnded (thrown by the test hook of EndProgram) passes through.
//
// A failure because the link to the server broke (db::ConnectionLost) is no unexpected
// error: it gets a box of its own (what happened, what was not done, where the server is;
// Riprova / Annulla) and no SQL, number or module. Riprova answers Retry, Annulla Ignore;
// after Annulla the same routine asks no more about a lost link: its later steps that find
// the link lost are given up without a box.
//
// Nor is a wait for another station that ended (db::WaitEnded, platform/db/LockWait.h): its
// box says what was awaited and that nothing was done, without SQL, number or module. Given
// up by the user: an information box (OK), and the step is given up; ended by the statement
// limit: Riprova / Annulla, as for a lost link. A routine is a road of the database layer
// (db::Road): once one of its waits has ended, nothing more of it waits, and the later steps
// that end so give up without another box; Riprova takes the end back.
//
// Nor is a file's COMMIT that the disk failed (db::CommitNotKnown): its box says that what the
// archive holds of the work is not known yet (OK), and the step is given up.
//
// Nor is a statement refused because other work of this program holds the archive (db::Busy):
// its box says so (OK), and the step is given up.
//
// Once a unit of the routine's road was stored, a wait ended or a link lost after it (the read
// that follows the save) says so, in the database layer's words, in one box with OK alone:
// the changes are stored, the data were not read again.
//
// While a routine lives the pointer is the hourglass (what the window does reads or writes
// the archives); a question asked meanwhile, or a dialog shown, has the normal pointer
// (common/prompt/Pointer.h).
#include "common/prompt/Pointer.h"
#include "common/prompt/Prompt.h"
#include "platform/db/ConnectionLost.h"
#include "platform/db/LockWait.h"
#include "types/AppError.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace fer {

// The current failure (what ErrHndl reads and clears).
struct CurrentError {
    long number = 0;
    QString description;
    QString source;
    long lastDllError = 0; // the operating system's last error code; 0 when not from a system call
    std::optional<db::LinkLoss> lost; // the link to the server broke
    std::optional<db::WaitEnd> waited{}; // a wait for another station was ended
    db::Outcome outcome = db::Outcome::NotStored; // what the archive holds of the work a wait ended
    bool busy = false; // refused: other work of this program holds the archive (db::Busy)
};
void setCurrentError(const AppError& e);
void setCurrentError(long number, const QString& description, const QString& source, long lastDllError = 0);
std::optional<CurrentError> currentError();
void clearCurrentError();

// Number and description of a failure that is not an AppError (another C++ exception).
enum : long { ErrInternal = 51, ErrOutOfMemory = 7 };

// The message ErrHndl shows for the current failure (lines joined by CR LF).
QString ErrHndlText(const CurrentError& e, const QString& module, const QString& routine, const QString& query);

// The message of a lost link to the server: what happened, `undone` (what the action did
// not do; by default what the failure tells; the changes stored, when the gesture stored them
// before), the server's host and port.
QString LostText(const db::LinkLoss& loss, const QString& undone = QString());

// Shows the current failure (critical icon, Abort/Retry/Ignore, title "Ferlano: Errore non
// previsto."), clears it and returns the answer (AnsAbort, AnsRetry, AnsIgnore). A lost
// link shows LostText instead (Riprova: AnsRetry, Annulla: AnsIgnore); an ended wait its
// own text (see the top of this file).
MsgAnswer ErrHndl(const QString& module, const QString& routine, const QString& query,
                  const QString& undone = QString());

// How many boxes of a lost link have been answered in this run of the program.
quint64 LostLinkBoxesAnswered();
// While one lives, a step that finds the link to the server lost gives up without a box:
// for work that follows an action whose own box has just told the user (one action, one
// box).
class LostLinkAlreadyTold {
public:
    LostLinkAlreadyTold();
    ~LostLinkAlreadyTold();
    LostLinkAlreadyTold(const LostLinkAlreadyTold&) = delete;
    LostLinkAlreadyTold& operator=(const LostLinkAlreadyTold&) = delete;
};

// Ends the program at once, as Abort does. Tests replace the way it ends.
[[noreturn]] void EndProgram(int code = 0);
void setEndProgramHook(std::function<void(int)> hook); // the hook must not return (throw)
// Last work before the program ends at once, such as the release of the per-login lock:
// it runs once, before the test hook, and a failure in it is ignored.
void setEndProgramCleanup(std::function<void()> cleanup);

// Thrown by the test hook of EndProgram so that tests can see the program would end.
struct ProgramEnded {
    int code;
};

class Routine {
public:
    Routine(QString module, QString routine) : m_module(std::move(module)), m_routine(std::move(routine)) {}

    // Runs one step; returns true when it completed, false when it failed and was ignored.
    // This form keeps the routine's current SQL text.
    bool step(const std::function<void()>& fn);
    // Sets the routine's current SQL text, then runs the step.
    bool step(const QString& sql, const std::function<void()>& fn);

    // The SQL text that the running step is sending (shown when it fails).
    void setSql(const QString& sql) { m_sql = sql; }
    // What the user is told the routine did not do when the link to the server is lost
    // ("Il prospetto non è stato registrato.").
    void setUndone(const QString& undone) { m_undone = undone; }
    const QString& sql() const { return m_sql; }
    bool failed() const { return m_failed; } // some step failed and was ignored
    bool stopped() const { return false; }    // Abort never returns

    const QString& module() const { return m_module; }
    const QString& routine() const { return m_routine; }

private:
    BusyPointer m_busy;
    db::Road m_road;
    QString m_module;
    QString m_routine;
    QString m_sql;
    QString m_undone;
    bool m_failed = false;
    bool m_lostGivenUp = false; // Annulla on a lost link: later losses ask nothing
};

// The steps of a display that goes on when one of them cannot read the archive (the read that
// follows a save, its wait given up or its link lost): each step runs, what can be shown is
// shown (after a lost link nothing more of the road waits for the server), and the first
// failure (an AppError) is raised by end(), for the routine's one box.
class KeepShowing {
public:
    void step(const std::function<void()>& fn);
    void end();

private:
    std::exception_ptr m_failed;
};

// For event handlers that have no failure path of their own: runs fn, and a failure is
// reported through ErrHndl under the window's and the handler's names instead of ending
// the program (Retry runs the handler again; Ignore leaves it; Abort ends the program).
// Returns true when fn completed. `undone`: as Routine::setUndone.
bool guarded(const QString& module, const QString& handler, const std::function<void()>& fn,
             const QString& undone = QString());

} // namespace fer
