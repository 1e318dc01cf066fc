#pragma once
// A way to a PostgreSQL server of the test through a port of the test's own (127.0.0.1), for
// the openings that meet a server which takes the link and then keeps the program waiting.
// Each session it carries is passed on as it is, or, for the sessions that begin once the test
// asked it:
//  - silent: the server's start-up and authentication reach the program, and nothing after
//    them (the program's first statement, the driver's own included, is never answered);
//  - stopped at its first statement: the server's process of the session is stopped
//    (SIGSTOP) as the session's first statement reaches it, so that the server takes no more
//    of it, answers nothing and ends nothing;
//  - withheld: nothing the program sends reaches the server (a request to cancel a
//    statement, which travels on a link of its own, among them) until the test lets it
//    through.
// Its end ends the sessions it carries and lets every stopped process go on first.
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace fer::test {

class SessionProxy {
public:
    enum class Hold { Nothing, Silent, StoppedAtFirstStatement, Withheld };

    // Towards `server`'s host (a socket folder or a host name) and port.
    explicit SessionProxy(const db::ConnectionParams& server);
    ~SessionProxy();
    SessionProxy(const SessionProxy&) = delete;
    SessionProxy& operator=(const SessionProxy&) = delete;

    // 0 when the port could not be had.
    int port() const { return m_port; }
    // As a server's address is configured: "127.0.0.1:<port>".
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // How the sessions that begin from now on are carried.
    void hold(Hold how) { m_hold = how; }
    // What the withheld sessions' program sent, and sends from now on, reaches the server.
    void letThrough() { m_letThrough = true; }
    // The sessions held so far: silent past their start-up, or their process stopped.
    int held() const { return m_held; }
    // The server's processes of those sessions, as their start-up named them.
    QList<int> heldProcesses() const;

private:
    void run();
    struct Session;

    db::ConnectionParams m_server;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<Hold> m_hold{Hold::Nothing};
    std::atomic<int> m_held{0};
    std::atomic<bool> m_letThrough{false};
    mutable std::mutex m_mutex;
    QList<int> m_heldProcesses; // under m_mutex
    std::thread m_thread;
};

} // namespace fer::test
