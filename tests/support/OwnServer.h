#pragma once
// A PostgreSQL server of a test's own (a cluster started by tests/pg/pg_start.sh in a
// folder of the test), for the tests that stop the server and start it again under an
// open program: the run's shared server must never go away under the other tests.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace fer::test {

class OwnServer {
public:
    OwnServer();  // starts it (ready() false, with the reason, when it cannot)
    ~OwnServer(); // stops it and removes its cluster
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool ready() const { return m_ready; }
    QString skipReason() const { return m_skip; }
    // "socketdir port user dbname", as FERLANO_TEST_PG_FILE names it.
    QString conninfoFile() const;

    // The cluster's data folder (pg_hba.conf).
    QString dataFolder() const;

    // Stops the server (fast: its sessions are ended) and starts it again on the same socket.
    bool stop();
    bool start();
    // Starts it again inside the network namespace `netns`, listening on `address` as well.
    bool startIn(const QString& netns, const QString& address);

private:
    bool script(const QString& name, const QStringList& args, QString* output = nullptr,
                const QStringList& within = {});
    QTemporaryDir m_dir;
    bool m_ready = false;
    QString m_skip;
};

// In a test body: starts `name`, skipping (or failing under CI) when it cannot.
#define FER_OWN_SERVER(name)                                                                                 \
    ::fer::test::OwnServer name;                                                                             \
    if (!name.ready()) {                                                                                     \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << name.skipReason().toStdString();                      \
        GTEST_SKIP() << name.skipReason().toStdString();                                                     \
    }

// While alive, pgServer() and Archives use `server` in place of the run's server.
class OnOwnServer {
public:
    explicit OnOwnServer(const OwnServer& server);
    ~OnOwnServer();

private:
    QByteArray m_previous;
};

} // namespace fer::test
