#pragma once
// A port of this computer that takes every connection and never answers: the system
// completes each connection on its own (the port listens, nothing accepts), and what the
// other end sends stays unread. A server whose program hangs looks so from outside.
#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fer::test {

class SilentPort {
public:
    SilentPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(m_socket, 64) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        m_port = ntohs(at.sin_port);
    }
    ~SilentPort() {
        if (m_socket >= 0) ::close(m_socket);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    // 0 when the port could not be had.
    int port() const { return m_port; }
    // As a server's address is configured: "127.0.0.1:<port>".
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace fer::test
