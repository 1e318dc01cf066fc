#pragma once
// A network between this computer and a PostgreSQL server of the test's own that the test
// cuts as a cable is cut: from then on nothing goes either way and neither end is told. The
// server runs in a network namespace of its own, joined to this computer by a pair of
// virtual links, and listens there on an address of that network (besides its socket, which
// the test's own connections keep using). It needs root (or CAP_NET_ADMIN and
// CAP_SYS_ADMIN), the kernel's network namespaces and veth links, and iproute2's `ip`.
#include "support/OwnServer.h"

#include <QString>

namespace fer::test {

class CutLink {
public:
    // Moves `server` (started by the test) into the network and starts it there again.
    explicit CutLink(OwnServer& server);
    ~CutLink();
    CutLink(const CutLink&) = delete;
    CutLink& operator=(const CutLink&) = delete;

    bool ready() const { return m_ready; }
    QString why() const { return m_why; }
    // Where the server is reached through the network ("100.64.x.y:port").
    QString server() const { return m_peer + QLatin1Char(':') + QString::number(m_port); }
    QString address() const { return m_peer; }

    void cut();
    // Puts the network back; returns once the server takes a new link through it.
    void mend();

private:
    bool ip(const QStringList& args);
    QString m_netns, m_host, m_peer, m_hostLink, m_peerLink;
    int m_port = 0;
    bool m_made = false;
    bool m_ready = false;
    QString m_why;
};

// In a test body: sets up `name` on `server`, skipping the test (failing it under CI) with
// what it needs when this computer cannot.
#define FER_CUT_LINK(name, server)                                                                            \
    ::fer::test::CutLink name(server);                                                                        \
    if (!name.ready()) {                                                                                      \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << name.why().toStdString();                              \
        GTEST_SKIP() << name.why().toStdString();                                                             \
    }

} // namespace fer::test
