#pragma once
// A session of the test's PostgreSQL server that hangs as a server does when its process
// stops (SIGSTOP): it takes no statement, answers nothing and ends nothing, while the server
// itself still takes new sessions and cancel requests; it goes on (SIGCONT) when the test
// says, or at the latest when the guard ends, so that no test leaves it stopped.
#include "platform/db/Connection.h"

#include <functional>
#include <memory>

namespace fer::test {

// The server's process of a connection's session.
int sessionPid(db::Connection& cn);

class StoppedSession {
public:
    explicit StoppedSession(int pid);
    ~StoppedSession();
    StoppedSession(const StoppedSession&) = delete;
    StoppedSession& operator=(const StoppedSession&) = delete;

    // Whether the session was stopped (false: the test may not signal the server's
    // processes; the reason in why()).
    bool stopped() const { return m_stopped; }
    QString why() const { return m_why; }
    // Waits until a request to cancel its statement has reached it (the server's signal
    // waits for the process to go on); false after two minutes.
    bool cancelArrived() const;
    void goOn();

private:
    int m_pid;
    bool m_stopped = false;
    QString m_why;
};

// Waits until the session `pid` has ended, as `look` (another session) sees; false after two
// minutes.
bool waitUntilEnded(db::Connection& look, int pid);

// Commits of the server wait for a standby that never answers (`on`: the server names one
// whose confirmation a commit awaits; the commit is done, only its answer waits), or for
// nothing: set from `look` (a superuser's session), and taken once a new session that
// `fresh` opens sees it; false after two minutes. Only the sessions whose synchronous_commit
// is on wait.
bool awaitAStandby(db::Connection& look, bool on, const std::function<std::unique_ptr<db::Connection>()>& fresh);

} // namespace fer::test
