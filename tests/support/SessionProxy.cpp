/*
 * Carries PostgreSQL sessions between a loopback port and a server, on one background thread that
 * polls the sockets and may delay, stop or swallow what goes through. The constructor opens the
 * listener and a wake pipe and starts run(); the destructor writes to the pipe, and run() ends its
 * sessions before the thread is joined. For each client accepted, run() opens its own link to the
 * server and copies bytes both ways, cutting the server's stream into protocol messages to learn
 * the process id and the end of the start-up. The test's thread talks to it through atomics and
 * one mutex-guarded list.
 */
#include "support/SessionProxy.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fer::test {

namespace {

// The codes a client sends in place of a protocol version when it first asks for an encrypted
// link.
constexpr quint32 kSslRequest = 80877103, kGssRequest = 80877104;

// Reads four bytes in network order, so 00 00 00 08 gives 8. The copy is there because `at` need
// not be aligned; the caller makes sure that at + 4 bytes are present.
quint32 number(const QByteArray& b, int at) {
    quint32 n;
    std::memcpy(&n, b.constData() + at, 4);
    return ntohl(n);
}

// One send() may take just a part, hence the loop. MSG_NOSIGNAL turns a link closed by the other
// end into a false result, where a SIGPIPE would end the test program.
bool sendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// Whether the process `pid` stands stopped, looked at for two seconds at most.
void awaitStopped(int pid) {
    for (int i = 0; i < 200; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return;
        const QByteArray s = stat.readAll();
        // The process name stands in parentheses and may itself hold blanks or parentheses, so the
        // state is sought after the last ')': in "123 (postgres) T" that is index 13, and the
        // state is at 15.
        const qsizetype close = s.lastIndexOf(')');
        if (close > 0 && s.size() > close + 2 && (s[close + 2] == 'T' || s[close + 2] == 't')) return;
        QThread::msleep(10);
    }
}

// Returns a connected socket that the caller must close, or -1. A host that begins with '/' is a
// socket folder: "/tmp/pg" with port 0 leads to "/tmp/pg/.s.PGSQL.5432".
int connectToServer(const db::ConnectionParams& p) {
    const int port = p.port > 0 ? p.port : 5432;
    if (p.host.startsWith(QLatin1Char('/'))) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        const QByteArray path = (p.host + QStringLiteral("/.s.PGSQL.%1").arg(port)).toLocal8Bit();
        std::strncpy(at.sun_path, path.constData(), sizeof at.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    const QByteArray host = (p.host.isEmpty() ? QStringLiteral("localhost") : p.host).toLocal8Bit();
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0) return -1;
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

} // namespace

// One client with its link to the server. The sockets are plain numbers that copies of the struct
// share, so nothing closes them but end() in run(); a client of -1 marks a session that is over.
struct SessionProxy::Session {
    int client = -1, server = -1;
    Hold how = Hold::Nothing;
    bool sslAnswer = false; // the server's next byte answers a request for an encrypted link
    bool started = false;   // the server said it is ready for the first statement
    bool held = false;
    int pid = 0;            // the server's process of the session
    QByteArray fromServer;  // what the server sent that is not passed on yet
    QByteArray withheld;    // what the program sent that is kept from the server
};

SessionProxy::SessionProxy(const db::ConnectionParams& server) : m_server(server) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // The address carries port 0, so the system picks a free one and getsockname() tells which.
    // When a step fails, m_port stays 0 and no thread starts; the destructor still closes what was
    // opened.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(m_listener, 64) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
        ::pipe(m_wake) != 0)
        return;
    m_port = ntohs(at.sin_port);
    m_thread = std::thread([this] { run(); });
}

SessionProxy::~SessionProxy() {
    if (m_thread.joinable()) {
        // run() may be asleep in poll() without a limit, and this byte is what wakes it. The
        // descriptors are closed after the join, since the thread uses them until then.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
        m_thread.join();
    }
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
}

QList<int> SessionProxy::heldProcesses() const {
    const std::lock_guard lock(m_mutex);
    return m_heldProcesses;
}

void SessionProxy::run() {
    const auto heldNow = [this](int pid) {
        {
            const std::lock_guard lock(m_mutex);
            m_heldProcesses << pid;
        }
        // Raised after the process is in the list, so that a test which sees held() reach 1 finds
        // that process in heldProcesses().
        ++m_held;
    };
    std::vector<Session> sessions;
    const auto end = [](Session& s) {
        // A stopped process cannot notice that its link is gone, so it is set going again before
        // the sockets are closed.
        if (s.held && s.how == Hold::StoppedAtFirstStatement && s.pid > 0) ::kill(s.pid, SIGCONT);
        for (int* fd : {&s.client, &s.server})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    };
    for (;;) {
        // Rebuilt at each turn: the wake pipe, the listener, then two slots for each session
        // carried at that moment, client before server. The first session has slots 2 and 3, the
        // second 4 and 5.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Session& s : sessions) {
            fds.push_back({s.client, POLLIN, 0});
            fds.push_back({s.server, POLLIN, 0});
        }
        // What is withheld is looked at a tick at a time until the test lets it through.
        const bool withholds = std::any_of(sessions.begin(), sessions.end(),
                                           [](const Session& s) { return !s.withheld.isEmpty(); });
        // letThrough() sets a flag and wakes nobody, hence the 20 ms while bytes are withheld;
        // otherwise the thread sleeps until a descriptor has something. An interrupted poll is
        // begun again.
        if (::poll(fds.data(), nfds_t(fds.size()), withholds ? 20 : -1) < 0) continue;
        if (m_letThrough)
            for (Session& s : sessions)
                if (!s.withheld.isEmpty() && s.server >= 0) {
                    if (!sendAll(s.server, s.withheld.constData(), s.withheld.size())) end(s);
                    s.withheld.clear();
                }
        // The byte is never read: its arrival alone leaves the loop.
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? connectToServer(m_server) : -1;
            if (server >= 0) {
                Session s;
                s.client = client;
                s.server = server;
                // Copied as the session begins, so a later hold() leaves this session as it is.
                s.how = m_hold;
                sessions.push_back(s);
            } else if (client >= 0) {
                ::close(client);
            }
        }
        for (size_t i = 0; i < sessions.size(); ++i) {
            Session& s = sessions[i];
            const short fromClient = fds[2 + 2 * i].revents, fromServer = fds[3 + 2 * i].revents;
            char buffer[65536];
            // A hang-up or an error counts as well as data: recv() then gives 0 or less and the
            // session ends.
            if (fromClient) {
                const ssize_t n = ::recv(s.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    end(s);
                    continue;
                }
                // A request for encryption is 8 bytes, its length and then its code: 00 00 00 08
                // 04 D2 16 2F carries 80877103. The server answers it with one bare byte, which
                // the cutting into messages below would misread without this mark.
                if (!s.started && n == 8) {
                    const QByteArray b(buffer, 8);
                    const quint32 code = number(b, 4);
                    s.sslAnswer = code == kSslRequest || code == kGssRequest;
                }
                // The session's first statement: its process stops before it can take it.
                if (s.started && s.how == Hold::StoppedAtFirstStatement && !s.held && s.pid > 0) {
                    ::kill(s.pid, SIGSTOP);
                    // The signal takes effect a little after kill() returns, so the statement is
                    // passed on, further down, after the process is seen stopped or the wait runs
                    // out.
                    awaitStopped(s.pid);
                    s.held = true;
                    heldNow(s.pid);
                }
                if (s.how == Hold::Withheld && !m_letThrough) {
                    s.withheld.append(buffer, n);
                    // Marked on the session alone: a withheld session has no known process yet and
                    // does not count in held().
                    s.held = true;
                } else if (!sendAll(s.server, buffer, n)) {
                    end(s);
                }
            }
            // The client's half above may just have ended the session and closed this socket.
            if (fromServer && s.server >= 0) {
                const ssize_t n = ::recv(s.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    end(s);
                    continue;
                }
                s.fromServer.append(buffer, n);
                QByteArray pass;
                if (s.sslAnswer && !s.fromServer.isEmpty()) {
                    pass += s.fromServer.left(1);
                    s.fromServer.remove(0, 1);
                    s.sslAnswer = false;
                }
                // Whole messages: a type, a length that counts itself, the rest.
                while (!(s.held && s.how == Hold::Silent) && s.fromServer.size() >= 5) {
                    // The type byte is not in the length: 'Z' 00 00 00 05 and one state byte make
                    // 1 + 5 = 6. A message that has arrived in part stays in fromServer until a
                    // later read completes it.
                    const qsizetype size = 1 + qsizetype(number(s.fromServer, 1));
                    if (s.fromServer.size() < size) break;
                    const char type = s.fromServer[0];
                    // The process id follows the type and the length, in bytes 5 to 8. The server
                    // sends this message before its first 'Z', so the id is known when the first
                    // statement comes.
                    if (type == 'K' && size >= 9) s.pid = int(number(s.fromServer, 5));
                    // Added before the look at 'Z' below, so a silent session still hands on the
                    // 'Z' itself; the loop then stops at its condition and the rest stays in
                    // fromServer.
                    pass += s.fromServer.left(size);
                    s.fromServer.remove(0, size);
                    if (type == 'Z' && !s.started) {
                        s.started = true;
                        // Silent from now on: what the server says stays here.
                        if (s.how == Hold::Silent) {
                            s.held = true;
                            heldNow(s.pid);
                        }
                    }
                }
                if (!pass.isEmpty() && !sendAll(s.client, pass.constData(), pass.size())) end(s);
            }
        }
        // Removed after the walk, because removing inside it would shift later sessions away from
        // their poll slots.
        std::erase_if(sessions, [](const Session& s) { return s.client < 0; });
    }
    for (Session& s : sessions) end(s);
}

} // namespace fer::test
