#pragma once
// The one way window routines report an unexpected failure, and learn what to do next.
//
// A window routine runs its work as steps:
//
//     Routine r(QStringLiteral("frmMain"), QStringLiteral("mnuBilaStam_click"));
//     r.step([&] { ... });               // a failure asks Abort / Retry / Ignore
//     r.step(sql, [&] { ... sql ... });  // the SQL text shown with the failure
//     if (r.stopped()) return;
//
// Retry runs the failed step again, Ignore goes on with the next step, Abort ends the
// program at once (no window is unloaded, nothing is released).
#include "common/prompt/Prompt.h"
#include "common/types/AppError.h"

#include <QString>
#include <functional>
#include <optional>

namespace fer {

// The current failure (what ErrHndl reads and clears).
struct CurrentError {
    long number = 0;
    QString description;
    QString source;
    long lastDllError = 0;
};
void setCurrentError(const AppError& e);
void setCurrentError(long number, const QString& description, const QString& source, long lastDllError = 0);
std::optional<CurrentError> currentError();
void clearCurrentError();

// The message ErrHndl shows for the current failure (lines joined by CR LF).
QString ErrHndlText(const CurrentError& e, const QString& module, const QString& routine, const QString& query);

// Shows the current failure (critical icon, Abort/Retry/Ignore, title "Ferlano: Errore non
// previsto."), clears it and returns the answer (AnsAbort, AnsRetry, AnsIgnore).
MsgAnswer ErrHndl(const QString& module, const QString& routine, const QString& query);

// Ends the program at once, as Abort does. Tests replace the way it ends.
[[noreturn]] void EndProgram(int code = 0);
void setEndProgramHook(std::function<void(int)> hook); // the hook must not return (throw)

// Thrown by the test hook of EndProgram so that tests can see the program would end.
struct ProgramEnded {
    int code;
};

class Routine {
public:
    Routine(QString module, QString routine) : m_module(std::move(module)), m_routine(std::move(routine)) {}

    // Runs one step; returns true when it completed, false when it failed and was ignored.
    bool step(const std::function<void()>& fn) { return step(QString(), fn); }
    bool step(const QString& sql, const std::function<void()>& fn);

    // The SQL text that the running step is sending (shown when it fails).
    void setSql(const QString& sql) { m_sql = sql; }
    bool failed() const { return m_failed; } // some step failed and was ignored
    bool stopped() const { return false; }    // Abort never returns

    const QString& module() const { return m_module; }
    const QString& routine() const { return m_routine; }

private:
    QString m_module;
    QString m_routine;
    QString m_sql;
    bool m_failed = false;
};

// For event handlers that have no failure path of their own: runs fn, and a failure is
// reported through ErrHndl under the window's and the handler's names instead of ending
// the program (Retry runs the handler again; Abort ends the program).
void guarded(const QString& module, const QString& handler, const std::function<void()>& fn);

} // namespace fer
