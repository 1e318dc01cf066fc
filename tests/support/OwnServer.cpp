/*
 * Runs a PostgreSQL server of the test's own through shell scripts, all started by script() on the
 * same "pg" folder under m_dir. The constructor starts it and the destructor stops it; stop() and
 * start() let a test interrupt it between the two. OnOwnServer points an environment variable at
 * the server's connection file while it lives.
 */
#include "support/OwnServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace fer::test {

OwnServer::OwnServer() {
    QString out;
    // What the script printed, errors included, becomes part of the reason for skipping.
    m_ready = m_dir.isValid() && script(QStringLiteral("pg_start.sh"), {}, &out);
    if (!m_ready) m_skip = QStringLiteral("Server PostgreSQL proprio non avviato: ") + out;
}

// Runs even after a failed start, while m_dir still exists: members go after this body.
OwnServer::~OwnServer() {
    script(QStringLiteral("pg_stop.sh"), {});
}

QString OwnServer::conninfoFile() const {
    return QDir(m_dir.path()).filePath(QStringLiteral("pg/conninfo"));
}

QString OwnServer::dataFolder() const {
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("pg/cluster")));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // The file holds a path, trimmed of its line end: "/a/b\n" gives "/a/b/data".
    return QString::fromLocal8Bit(f.readAll()).trimmed() + QStringLiteral("/data");
}

bool OwnServer::stop() {
    return script(QStringLiteral("pg_ctl.sh"), {QStringLiteral("stop")});
}
bool OwnServer::start() {
    return script(QStringLiteral("pg_ctl.sh"), {QStringLiteral("start")});
}

bool OwnServer::startIn(const QString& netns, const QString& address) {
    // The prefix makes the command "ip netns exec <netns> bash pg_ctl.sh <folder> start
    // <address>", run inside that network namespace.
    return script(QStringLiteral("pg_ctl.sh"), {QStringLiteral("start"), address}, nullptr,
                  {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), netns});
}

bool OwnServer::script(const QString& name, const QStringList& args, QString* output, const QStringList& within) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command = within + QStringList{QStringLiteral("bash"),
                                                     QDir(QStringLiteral(FER_PG_SCRIPTS)).filePath(name),
                                                     QDir(m_dir.path()).filePath(QStringLiteral("pg"))} +
                                args;
    p.start(command.first(), command.mid(1));
    const bool done = p.waitForFinished(120000);
    if (output) *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    // A script still running after two minutes counts as failed, as does a crash or a nonzero
    // exit.
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The old value is read before it is overwritten, so nested objects must end in reverse order.
OnOwnServer::OnOwnServer(const OwnServer& server) : m_previous(qgetenv("FERLANO_TEST_PG_FILE")) {
    qputenv("FERLANO_TEST_PG_FILE", server.conninfoFile().toLocal8Bit());
}

OnOwnServer::~OnOwnServer() {
    qputenv("FERLANO_TEST_PG_FILE", m_previous);
}

} // namespace fer::test
