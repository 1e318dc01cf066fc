#include "support/CutLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fer::test {

CutLink::CutLink(OwnServer& server) {
    // Names and a network of four addresses of this process's own (100.64.0.0/10 is no
    // office's network), so that test programs that run at once do not meet.
    const qint64 pid = QCoreApplication::applicationPid();
    const qint64 n = pid % (1 << 20);
    const QString net = QStringLiteral("100.%1.%2.").arg(64 + (n >> 14)).arg((n >> 6) & 0xff);
    const int first = int(n & 0x3f) << 2;
    m_netns = QStringLiteral("fercut%1").arg(pid);
    m_host = net + QString::number(first + 1);
    m_peer = net + QString::number(first + 2);
    const QString hostLink = m_hostLink = QStringLiteral("fch%1").arg(pid),
                  peerLink = m_peerLink = QStringLiteral("fcn%1").arg(pid);
    m_made = ip({QStringLiteral("netns"), QStringLiteral("add"), m_netns});
    if (!m_made) return;
    if (!ip({QStringLiteral("link"), QStringLiteral("add"), hostLink, QStringLiteral("type"), QStringLiteral("veth"),
             QStringLiteral("peer"), QStringLiteral("name"), peerLink, QStringLiteral("netns"), m_netns}) ||
        !ip({QStringLiteral("addr"), QStringLiteral("add"), m_host + QStringLiteral("/30"), QStringLiteral("dev"), hostLink}) ||
        !ip({QStringLiteral("link"), QStringLiteral("set"), hostLink, QStringLiteral("up")}) ||
        !ip({QStringLiteral("-n"), m_netns, QStringLiteral("addr"), QStringLiteral("add"), m_peer + QStringLiteral("/30"),
             QStringLiteral("dev"), peerLink}) ||
        !ip({QStringLiteral("-n"), m_netns, QStringLiteral("link"), QStringLiteral("set"), peerLink, QStringLiteral("up")}) ||
        !ip({QStringLiteral("-n"), m_netns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
             QStringLiteral("up")}))
        return;
    // The server takes this computer's sessions on the network as it takes local ones.
    QFile hba(QDir(server.dataFolder()).filePath(QStringLiteral("pg_hba.conf")));
    if (!hba.open(QIODevice::Append) || hba.write(QByteArrayLiteral("host all all 100.64.0.0/10 trust\n")) < 0) {
        m_why = QStringLiteral("pg_hba.conf of the test's server cannot be written");
        return;
    }
    hba.close();
    QFile conninfo(server.conninfoFile());
    if (conninfo.open(QIODevice::ReadOnly)) m_port = QString::fromUtf8(conninfo.readAll()).split(u' ').value(1).toInt();
    if (m_port <= 0 || !server.stop() || !server.startIn(m_netns, m_peer)) {
        m_why = QStringLiteral("the test's server cannot be started in the network namespace %1").arg(m_netns);
        return;
    }
    m_ready = true;
}

CutLink::~CutLink() {
    if (m_made) ip({QStringLiteral("netns"), QStringLiteral("delete"), m_netns}); // its link pair goes with it
}

void CutLink::cut() {
    // The server's end of the pair goes down: what this computer sends is dropped, nothing
    // comes back, and neither end hears of it.
    ip({QStringLiteral("-n"), m_netns, QStringLiteral("link"), QStringLiteral("set"), m_peerLink, QStringLiteral("down")});
}

void CutLink::mend() {
    ip({QStringLiteral("-n"), m_netns, QStringLiteral("link"), QStringLiteral("set"), m_peerLink, QStringLiteral("up")});
    // What this computer learnt of the server's end while it did not answer is forgotten,
    // and the server takes a new link again before this returns (two minutes at most).
    ip({QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("dev"), m_hostLink});
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(m_port));
    inet_pton(AF_INET, m_peer.toLatin1().constData(), &to.sin_addr);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool taken = ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        ::close(s);
        if (taken) return;
        QThread::msleep(50);
    }
}

bool CutLink::ip(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"), args);
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!done && m_why.isEmpty())
        m_why = QStringLiteral("cutting a network needs root (or CAP_NET_ADMIN and CAP_SYS_ADMIN), network "
                               "namespaces and veth links in the kernel, and iproute2: `ip %1` failed: %2")
                    .arg(args.join(u' '), p.error() == QProcess::FailedToStart
                                              ? p.errorString()
                                              : QString::fromLocal8Bit(p.readAll()).trimmed());
    return done;
}

} // namespace fer::test
