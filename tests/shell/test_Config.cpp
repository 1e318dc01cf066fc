// Ferlano.CFG read and written whole, the password in the keyring, the connection
// parameters of both archive modes, the server list and the shell launcher's codes.
#include "ShellFixture.h"

#include <QDateTime>

#include "chart/spComTas.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"
#include "shell/CfgFile.h"
#include "shell/ConnParams.h"
#include "shell/spNota.h"
#include "shell/lbShellEx.h"
#include "support/DiskCallsLog.h"
#include "support/FifoWatch.h"
#include "support/PeakMemory.h"
#include "support/Stations.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace fer::test {
namespace {

class ConfigTest : public ShellTest {};

// What a reader of a file says when it refuses it (empty when it reads it).
QString refusalOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const AppError& e) {
        return e.description();
    } catch (const LinkFileError& e) {
        return e.text;
    }
    return QString();
}

// The services the database service file `path` lists, the system's folder being `etc`.
QStringList serviceNames(const QString& path, const QString& etc) {
    qputenv("PGSERVICEFILE", path.toUtf8());
    qputenv("PGSYSCONFDIR", etc.toUtf8());
    const QStringList names = PgServiceNames();
    qunsetenv("PGSERVICEFILE");
    qunsetenv("PGSYSCONFDIR");
    return names;
}

CfgValues sample() {
    return CfgValues{QStringLiteral("1"), QStringLiteral("/arch"), QStringLiteral("/orve/"), QStringLiteral("/docs"),
                     QStringLiteral("Studio Rossi"), QStringLiteral("Pavia"), QStringLiteral("mario"),
                     QStringLiteral("se;gre'to"), QStringLiteral("db1:5433")};
}

TEST_F(ConfigTest, RoundTripKeepsThePasswordInTheKeyringOnly) {
    const QString path = CfgPath();
    EXPECT_EQ(WriteCfg(path, sample(), 9), PasswordKept::Keyring);
    const QStringList lines = cfgLines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[7].startsWith(QLatin1String(kCfgKeyringMarker))) << lines[7].toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("se;gre"));
    EXPECT_EQ(QDir(home()).entryList(QDir::Files), QStringList{QStringLiteral("Ferlano.CFG")}); // no temporary left

    const CfgValues back = CfgFromLines(lines, CfgValues{}, path);
    EXPECT_EQ(back.Password, QStringLiteral("se;gre'to"));
    EXPECT_EQ(back.Server, QStringLiteral("db1:5433"));
    EXPECT_EQ(back.DittUtil, QStringLiteral("Studio Rossi"));

    // An empty password: line 8 empty and the keyring entry gone.
    CfgValues none = sample();
    none.Password.clear();
    EXPECT_EQ(WriteCfg(path, none, 9), PasswordKept::None);
    EXPECT_EQ(cfgLines()[7], QString());
    EXPECT_TRUE(keyring.secrets.isEmpty());
}

// Ferlano.CFG and the remembered password in the keyring change together. The disk fails at
// each call of the file's writing (EIO): before the rename the file stays as it was and reads
// the password it read; after it (the folder's sync) the file is in place and reads the new
// one. A keyring that stops answering once it took the new password (or, for a password no
// longer remembered, at once) keeps a password that the file does not name: the next start
// removes it. For a password changed and for one no longer remembered.
TEST_F(ConfigTest, TheFileAndTheKeyringChangeTogether) {
    const QString path = CfgPath();
    const QString old = QStringLiteral("vecchia");
    const struct Case {
        const char* failing; // the call that fails: its line starts so
        bool inPlace;
        bool keyringStops; // the keyring stops answering after the new password
    } cases[] = {
        {"sync ", false, false}, {"rename ", false, false}, {"folder ", true, false},
        {"sync ", false, true},  {"rename ", false, true},  {"folder ", true, true},
    };
    const auto only = [](const QString& password) { return password.isEmpty() ? QStringList() : QStringList{password}; };
    for (const bool remembered : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(remembered ? "a new password, " : "no password, ") + c.failing +
                         (c.keyringStops ? "the keyring stops" : ""));
            keyring.secrets.clear();
            CfgValues before = sample();
            before.Password = old;
            keyring.answers = -1;
            ASSERT_EQ(WriteCfg(path, before, 9), PasswordKept::Keyring);
            const QStringList kept = cfgLines();
            CfgValues now = sample();
            now.DittUtil = QStringLiteral("Studio Verdi");
            if (!remembered) now.Password.clear();
            keyring.answers = c.keyringStops ? (remembered ? 1 : 0) : -1;
            QString said;
            os::DiskFault notSure;
            {
                DiskCallsLog disk;
                disk.failWhen([&c](const QString& line) { return line.startsWith(QLatin1String(c.failing)); });
                try {
                    WriteCfg(path, now, 9, &notSure);
                } catch (const AppError& e) {
                    said = e.description();
                }
            }
            keyring.answers = -1;
            const QString reads = CfgFromLines(cfgLines(), CfgValues{}, path).Password;
            if (c.inPlace) {
                EXPECT_EQ(said, QString());
                EXPECT_TRUE(notSure);
                EXPECT_EQ(cfgLines()[4], QStringLiteral("Studio Verdi"));
                EXPECT_EQ(reads, remembered ? now.Password : QString());
            } else {
                // The kept file signs in with the password it did.
                EXPECT_EQ(cfgLines(), kept);
                EXPECT_EQ(said,
                          QStringLiteral("Impossibile scrivere il file di configurazione %1: il disco ha dato un errore.")
                                  .arg(path) +
                              QStringLiteral("\nDettaglio: Input/output error"));
                EXPECT_EQ(reads, old);
            }
            if (!c.keyringStops) {
                EXPECT_EQ(keyring.secrets.values(), only(reads));
            }
            ClearCfgLeftovers(path, cfgLines());
            EXPECT_EQ(keyring.secrets.values(), only(reads));
        }
    }
}

// A start while another program writes the file leaves that write to end as it would: its
// temporary stays, and the password it stored for the file it is about to put in place.
TEST_F(ConfigTest, AStartLeavesAWriteUnderWayToEnd) {
    ASSERT_EQ(WriteCfg(CfgPath(), sample(), 9), PasswordKept::Keyring);
    CfgValues now = sample();
    now.Password = QStringLiteral("nuova");
    QStringList during;
    {
        // The start comes as the new file's temporary is synced: the keyring holds the new
        // password beside the one the file in place names.
        DiskCallsLog disk;
        disk.failWhen([&](const QString& line) {
            if (line.startsWith(QStringLiteral("sync "))) {
                ClearCfgLeftovers(CfgPath(), cfgLines());
                during = QDir(home()).entryList({QStringLiteral("Ferlano.CFG*")}, QDir::Files);
            }
            return false;
        });
        EXPECT_EQ(WriteCfg(CfgPath(), now, 9), PasswordKept::Keyring);
    }
    EXPECT_EQ(during.size(), 2) << during.join(u' ').toStdString();
    EXPECT_EQ(CfgFromLines(cfgLines(), CfgValues{}, CfgPath()).Password, QStringLiteral("nuova"));
    EXPECT_EQ(keyring.secrets.values(), QStringList{QStringLiteral("nuova")});
}

TEST_F(ConfigTest, WithoutAKeyringThePasswordIsNotRemembered) {
    keyring.available = false;
    EXPECT_EQ(WriteCfg(CfgPath(), sample(), 9), PasswordKept::NotKept);
    EXPECT_EQ(cfgLines()[7], QString());
}

// A session bus of the test's own, as a desktop's: its daemon reads a configuration in the
// test's folder that names no folder of the computer's, so that the services it starts on
// demand are those the test gives (each a name and the program the bus starts for it) and none
// that the computer has installed (a desktop's keyring among them).
class OwnSessionBus {
public:
    explicit OwnSessionBus(const QList<QPair<QString, QString>>& services) {
        const QDir dir(m_dir.path());
        dir.mkdir(QStringLiteral("services"));
        for (const auto& [name, program] : services) {
            QFile f(dir.filePath(QStringLiteral("services/") + name + QStringLiteral(".service")));
            if (f.open(QIODevice::WriteOnly))
                f.write("[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=" + program.toUtf8() + "\n");
        }
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        if (config.open(QIODevice::WriteOnly))
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <listen>unix:dir=" + m_dir.path().toUtf8() + "</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <servicedir>" + dir.filePath(QStringLiteral("services")).toUtf8() + "</servicedir>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n");
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (m_daemon.waitForReadyRead(10000)) address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~OwnSessionBus() {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QString folder() const { return m_dir.path(); }
    QString address; // empty when the daemon did not start

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// The program's own look at the session bus: a keyring service running there, or one that
// the bus starts on demand, counts as a keyring; without one, no keyring service is asked
// (nor waited for). The program runs in a process of its own on a bus of the test's own,
// with the desktop keyring rather than a stand-in; a monitor of that bus sees every call, and
// none goes to a keyring service.
TEST_F(ConfigTest, AMissingKeyringIsNotAsked) {
    if (qEnvironmentVariableIsSet("FER_TEST_BUS_KEYRING")) {
        os::KeyringBackend* standIn = os::setKeyringBackend(nullptr);
        const bool keyringThere = qEnvironmentVariable("FER_TEST_BUS_KEYRING") == QLatin1String("1");
        EXPECT_EQ(os::keyringPresent(), keyringThere);
        if (!keyringThere) {
            EXPECT_EQ(WriteCfg(CfgPath(), sample(), 9), PasswordKept::NotKept);
            CfgValues none = sample();
            none.Password.clear();
            EXPECT_EQ(WriteCfg(CfgPath(), none, 9), PasswordKept::None);
            EXPECT_EQ(os::keyringRead(QStringLiteral("x")), std::nullopt);
        }
        os::setKeyringBackend(standIn);
        return;
    }
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> services; // what the bus starts on demand
        bool keyring;
    } cases[] = {
        {"a desktop without a keyring", {}, false},
        {"a keyring that the bus starts on demand", {{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/bin/false")}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnSessionBus bus(c.services);
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--address"), bus.address});
        const auto seen = [&] { return monitor.peek(monitor.bytesAvailable()); };
        // Watching once it tells of its own name on the bus.
        ASSERT_TRUE(waitWhileRunning({&monitor}, [&] { return seen().contains("NameAcquired"); }, "the bus monitor"));

        const auto program = startStation(QStringLiteral("ConfigTest.AMissingKeyringIsNotAsked"),
                                          {{QStringLiteral("FER_TEST_BUS_KEYRING"), c.keyring ? QStringLiteral("1") : QStringLiteral("0")},
                                           {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address}});
        finishStation(*program);
        // The monitor has written every call of the program once it writes that the bus saw the
        // program go: its name given up by its connection (name, old owner, new owner "").
        static const QRegularExpression gone(QStringLiteral("string \"(:[0-9.]+)\"\\s+string \"\\1\"\\s+string \"\""));
        ASSERT_TRUE(waitWhileRunning({&monitor}, [&] { return gone.match(QString::fromUtf8(seen())).hasMatch(); },
                                     "the bus monitor seeing the program go"));
        const QByteArray calls = monitor.readAll();
        monitor.kill();
        monitor.waitForFinished();
        EXPECT_TRUE(calls.contains("ListActivatableNames")) << "the program did not look at the bus";
        for (const char* service : {"destination=org.freedesktop.secrets", "destination=org.kde.kwalletd"})
            EXPECT_FALSE(calls.contains(service)) << service;
    }
}

// A keyring that answers after the program stopped waiting for it (one that asks the user to
// unlock it, one that the bus starts and that never comes): the call counts as unanswered and
// the program goes on; the late answer, when it comes, reaches the call that waits for it and
// the program runs on. The keyring is one that the test's own bus starts and that ends when
// told, failing, without taking its name: the bus then answers the call with that failure.
TEST_F(ConfigTest, AKeyringThatAnswersLateIsLeftToAnswer) {
    if (const QString answerNow = qEnvironmentVariable("FER_TEST_LATE_KEYRING"); !answerNow.isEmpty()) {
        os::KeyringBackend* standIn = os::setKeyringBackend(nullptr);
        os::setKeyringTimeoutMs(200);
        EXPECT_TRUE(os::keyringPresent());
        EXPECT_EQ(os::keyringRead(QStringLiteral("x")), std::nullopt);
        EXPECT_EQ(os::keyringCallsUnanswered(), 1);
        QFile told(answerNow);
        EXPECT_TRUE(told.open(QIODevice::WriteOnly));
        told.close();
        EXPECT_TRUE(QTest::qWaitFor([] { return os::keyringCallsUnanswered() == 0; }, kStationWaitMs))
            << "the keyring's answer did not come";
        os::setKeyringTimeoutMs(0);
        os::setKeyringBackend(standIn);
        return;
    }
    QTemporaryDir dir;
    const QString release = QDir(dir.path()).filePath(QStringLiteral("rispondi"));
    const QString keyring = QDir(dir.path()).filePath(QStringLiteral("portachiavi"));
    QFile script(keyring);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nwhile [ ! -e '" + release.toUtf8() + "' ]; do sleep 0.05; done\nexit 1\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    OwnSessionBus bus({{QStringLiteral("org.freedesktop.secrets"), keyring}});
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    const auto program = startStation(QStringLiteral("ConfigTest.AKeyringThatAnswersLateIsLeftToAnswer"),
                                      {{QStringLiteral("FER_TEST_LATE_KEYRING"), release},
                                       {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address}});
    finishStation(*program);
}

TEST_F(ConfigTest, ReadingLines) {
    // CR LF or LF; eight lines leave the server empty; a plain line 8 is the password itself.
    writeCfg({"0", "/a", "/s/", "/d", "Ditta", "Città", "orve", "chiaro"});
    CfgValues v = CfgFromLines(cfgLines(), CfgValues{}, CfgPath());
    EXPECT_EQ(v.Modo, QStringLiteral("0"));
    EXPECT_EQ(v.CittUtil, QStringLiteral("Città"));
    EXPECT_EQ(v.Password, QStringLiteral("chiaro"));
    EXPECT_EQ(v.Server, QString());
    // The dialog's reading keeps the defaults of the lines missing.
    writeCfg({"0", "/a"});
    v = CfgFromLines(cfgLines(), CfgDefaults(), CfgPath());
    EXPECT_EQ(v.PthServ, QStringLiteral("/usr/orve/"));
    EXPECT_EQ(v.Login, QStringLiteral("orve"));
}

TEST_F(ConfigTest, AFileThatCannotBeWrittenIsReportedInItalian) {
    QFile blocker(QDir(home()).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        WriteCfg(QDir(home()).filePath(QStringLiteral("file/Ferlano.CFG")), sample(), 9);
        FAIL() << "no failure";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Impossibile scrivere il file di configurazione")));
    }
}

// A temporary left by a write that was killed is removed by the next write, however fresh
// (its writer's lock is free), as is one of an earlier version untouched for an hour; files
// that only look alike, and the temporary of a write under way (its writer holds its lock),
// stay.
TEST_F(ConfigTest, AStaleTemporaryOfTheFileIsRemovedByTheNextWrite) {
    const QDir h(home());
    const auto make = [&](const char* name, int ageSeconds) {
        QFile f(h.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\n");
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    make("Ferlano.CFG.aB3dE9", 3600);
    make("Ferlano.CFG.x1y2z3", 5);
    make("Ferlano.CFG.bak", 3600);
    make("Ferlano.CFG.abc-12", 3600);
    make("Ferlano.CFG.ab", 3600);
    make("Ferlano.CFG.pagine", 3600);
    make("Altro.CFG.aB3dE9", 3600);
    os::StagedFile underWay(CfgPath(), QStringLiteral("Ferlano.CFG."));
    ASSERT_TRUE(underWay.isOpen());
    const QString live = QFileInfo(underWay.path()).fileName();
    EXPECT_EQ(WriteCfg(CfgPath(), CfgValues{}, 9), PasswordKept::None);
    QStringList left = h.entryList({QStringLiteral("*.CFG*")}, QDir::Files);
    left.sort();
    QStringList expected{"Altro.CFG.aB3dE9", "Ferlano.CFG", "Ferlano.CFG.ab", "Ferlano.CFG.abc-12", "Ferlano.CFG.bak",
                         "Ferlano.CFG.pagine", live};
    expected.sort();
    EXPECT_EQ(left, expected);
    // The write under way ends as it would have.
    ASSERT_TRUE(underWay.write("0\n"));
    EXPECT_TRUE(underWay.publish());
    EXPECT_EQ(cfgLines(), QStringList{QStringLiteral("0")});
}

TEST_F(ConfigTest, LocalCommonFileIgnoresAFinalSeparator) {
    EXPECT_EQ(LocalCommonFile(QStringLiteral("/x/arch")), QStringLiteral("/x/arch/comune.db"));
    EXPECT_EQ(LocalCommonFile(QStringLiteral("/x/arch/")), QStringLiteral("/x/arch/comune.db"));
    EXPECT_EQ(LocalCommonFile(QStringLiteral("/x/arch\\")), QStringLiteral("/x/arch/comune.db"));
}

TEST_F(ConfigTest, ServerNames) {
    QFile user(QDir(home()).filePath(QStringLiteral("pg_service.conf")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("# servizi\n[studio]\nhost=db1\n\n[ orve ]\nport=5433\n");
    user.close();
    QDir(home()).mkdir(QStringLiteral("etc"));
    QFile sys(QDir(home()).filePath(QStringLiteral("etc/pg_service.conf")));
    ASSERT_TRUE(sys.open(QIODevice::WriteOnly));
    sys.write("[orve]\n[sede]\n");
    sys.close();
    qputenv("PGSERVICEFILE", user.fileName().toUtf8());
    qputenv("PGSYSCONFDIR", QDir(home()).filePath(QStringLiteral("etc")).toUtf8());
    EXPECT_EQ(PgServiceNames(), (QStringList{"studio", "orve", "sede"}));

    struct Case {
        const char* server;
        const char* service;
        const char* host;
        int port;
    } cases[] = {
        {"studio", "studio", "", 0},
        {"db1.studio.it:5433", "", "db1.studio.it", 5433},
        {"/run/postgresql:5432", "", "/run/postgresql", 5432},
        {"db1", "", "db1", 0},
        {"", "", "", 0},
    };
    for (const Case& c : cases) {
        const db::ConnectionParams p = ServerParams(QStringLiteral("/usr/orve/"), QString::fromLatin1(c.server),
                                                    QStringLiteral(" mario "), QStringLiteral(" pw "), QStringLiteral("comune"));
        EXPECT_EQ(p.service, QString::fromLatin1(c.service)) << c.server;
        EXPECT_EQ(p.serviceFile, p.service.isEmpty() ? QString() : user.fileName()) << c.server;
        EXPECT_EQ(p.host, QString::fromLatin1(c.host)) << c.server;
        EXPECT_EQ(p.port, c.port) << c.server;
        EXPECT_EQ(p.database, QStringLiteral("orve"));
        EXPECT_EQ(p.user, QStringLiteral("mario"));
        EXPECT_EQ(p.password, QStringLiteral("pw"));
    }
    // A service that the user's file does not define is the system file's.
    EXPECT_EQ(PgServiceFile(QStringLiteral("orve")), user.fileName());
    EXPECT_EQ(PgServiceFile(QStringLiteral("sede")), sys.fileName());
    EXPECT_EQ(PgServiceFile(QStringLiteral("nessuno")), QString());
    qunsetenv("PGSERVICEFILE");
    qunsetenv("PGSYSCONFDIR");
}

// The files the program reads whole from outside its documents are read within the limit of
// their kind, the same on every road that reads them: a file a byte past it is not read at
// all, and the reader says why with the file's name (the service file then lists no
// services); at the limit it is read. Ferlano.CFG, NOTA.CFG, the database service file, the
// taxonomy and link files.
TEST_F(ConfigTest, FilesPastTheLimitOfTheirKindAreNotRead) {
    QDir(home()).mkdir(QStringLiteral("etc"));
    const struct Road {
        const char* file;
        qint64 limit;
        QByteArray head; // the file's first line; comment lines fill it up to its size
        std::function<QString(const QString&)> read;
    } roads[] = {
        {"Ferlano.CFG", os::kMaxConfigBytes, "0\n",
         [&](const QString& path) { return refusalOf([&] { ReadCfgLines(path); }); }},
        {"NOTA.CFG", os::kMaxConfigBytes, "\"A\",\"SI\",\"SI\",\"Titolo\"\n",
         [&](const QString& path) { return refusalOf([&] { ReadNotaCfg(path); }); }},
        {"pg_service.conf", os::kMaxConfigBytes, "[studio]\n",
         [&](const QString& path) {
             return serviceNames(path, QDir(home()).filePath(QStringLiteral("etc"))) == QStringList{QStringLiteral("studio")}
                        ? QString()
                        : QStringLiteral("oltre il limite");
         }},
        {"tasson.agg", os::kMaxTaxonomyBytes, "\n", [&](const QString& path) { return refusalOf([&] { LeggTassFile(path); }); }},
        {"pdctas.def", os::kMaxLinkFileBytes, "\n", [&](const QString& path) { return refusalOf([&] { LeggLinkFile(path); }); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.file);
        const QString path = QDir(home()).filePath(QString::fromLatin1(road.file));
        for (const qint64 size : {road.limit + 1, road.limit}) {
            SCOPED_TRACE(size);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(road.head);
            QByteArray filler;
            while (filler.size() < (1 << 16)) filler += "# riga di commento\n";
            while (f.size() + filler.size() <= size) f.write(filler);
            f.write(QByteArray(size - f.size(), ' '));
            f.close();
            ASSERT_EQ(QFileInfo(path).size(), size);
            const QString said = road.read(path);
            if (size > road.limit) {
                EXPECT_TRUE(said.contains(QStringLiteral("oltre il limite"))) << said.toStdString();
                if (road.file != std::string("pg_service.conf"))
                    EXPECT_TRUE(said.contains(QString::fromLatin1(road.file))) << said.toStdString();
            } else {
                EXPECT_FALSE(said.contains(QStringLiteral("oltre il limite"))) << said.toStdString();
            }
        }
        QFile::remove(path);
    }
}

// A file past its limit is told with its size and the limit in one unit: megabytes when the
// file passes a limit of megabytes by a megabyte or more, else kilobytes, both rounded up.
TEST_F(ConfigTest, ASizePastTheLimitIsSaidInTheLimitsUnit) {
    const struct Case {
        qint64 size, limit;
        const char* said;
    } cases[] = {
        {32LL << 20, os::kMaxTaxonomyBytes, "è di 32 MB, oltre il limite di 8 MB"},
        {(12LL << 20) + 1, os::kMaxTaxonomyBytes, "è di 13 MB, oltre il limite di 8 MB"},
        {(8LL << 20) + 1, os::kMaxTaxonomyBytes, "è di 8193 KB, oltre il limite di 8192 KB"},
        {(2LL << 20) + 1, os::kMaxLinkFileBytes, "è di 2049 KB, oltre il limite di 2048 KB"},
        {os::kMaxKeptFileBytes + 1, os::kMaxKeptFileBytes, "è di 5 KB, oltre il limite di 4 KB"},
        {20LL << 20, os::kMaxKeptFileBytes, "è di 20480 KB, oltre il limite di 4 KB"},
    };
    const QString path = QDir(home()).filePath(QStringLiteral("grande"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(c.size)); // a file with holes: its size, none of its disk
        f.close();
        EXPECT_EQ(os::readSmallFile(path, c.limit).refusal, QString::fromUtf8(c.said));
    }
    QFile::remove(path);
}

// A named pipe in the place of a file read whole from outside is told as such and not waited
// on (the program would hang until something wrote to it): Ferlano.CFG, NOTA.CFG, the
// database service file (which then lists no services).
TEST_F(ConfigTest, APipeInPlaceOfAFileIsToldNotWaitedOn) {
    QDir(home()).mkdir(QStringLiteral("etc"));
    const QString pipe = QStringLiteral("non è un file ordinario, ma una pipe con nome");
    const struct Road {
        const char* file;
        std::function<QString(const QString&)> read;
        QString said;
    } roads[] = {
        {"Ferlano.CFG", [](const QString& path) { return refusalOf([&] { ReadCfgLines(path); }); },
         QStringLiteral("Impossibile leggere il file di configurazione %1: ") + pipe},
        {"NOTA.CFG", [](const QString& path) { return refusalOf([&] { ReadNotaCfg(path); }); },
         QStringLiteral("Il file \"%1\" non è leggibile: ") + pipe + QLatin1Char('.')},
        {"pg_service.conf",
         [&](const QString& path) {
             return serviceNames(path, QDir(home()).filePath(QStringLiteral("etc"))).join(QLatin1Char(' '));
         },
         QString()},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.file);
        const QString path = QDir(home()).filePath(QString::fromLatin1(road.file));
        const FifoWatch watch(path);
        ASSERT_TRUE(watch.made());
        const QString said = road.read(path);
        EXPECT_FALSE(watch.opened()) << "the pipe was opened to read";
        EXPECT_EQ(said, road.said.contains(QStringLiteral("%1")) ? road.said.arg(path) : road.said);
    }
}

// The taxonomy and link files are read within a few hundred megabytes at the limit of their
// kind, in the shapes that take the most memory for their size: the shortest lines a valid
// file can have (the most elements or links), and blank lines; a file of one line of
// separators is refused in little more than its size.
TEST_F(ConfigTest, TaxonomyAndLinkFilesAtTheirLimitAreReadInLittleMemory) {
    QByteArray shortest;
    for (qint64 id = 1;; ++id) {
        const QByteArray line = QByteArray::number(id) + ",04/01/2011,P,O,P,x,0,0,0,\n";
        if (shortest.size() + line.size() > os::kMaxTaxonomyBytes) break;
        shortest += line;
    }
    const struct Case {
        const char* name;
        QByteArray bytes;
        std::function<qsizetype(const QString&)> read;
    } cases[] = {
        {"tasson.agg, shortest elements", shortest, [](const QString& p) { return LeggTassFile(p).size(); }},
        {"tasson.agg, blank lines", QByteArray(os::kMaxTaxonomyBytes, '\n'),
         [](const QString& p) { return LeggTassFile(p).size(); }},
        {"pdctas.def, shortest links", QByteArray(os::kMaxLinkFileBytes / 11 * 11, ',').replace(",,,,,,,,,,,", ",,,,,,,,,,\n"),
         [](const QString& p) { return LeggLinkFile(p).size(); }},
        {"pdctas.def, blank lines", QByteArray(os::kMaxLinkFileBytes, '\n'),
         [](const QString& p) { return LeggLinkFile(p).size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(home()).filePath(QString::fromLatin1(c.name).section(QLatin1Char(','), 0, 0));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        }
        ASSERT_TRUE(resetPeakMemory()) << "/proc/self/clear_refs";
        const qint64 before = peakMemory();
        qsizetype read = -1;
        try {
            read = c.read(path);
        } catch (const LinkFileError& e) {
            FAIL() << e.text.toStdString();
        }
        const qint64 taken = peakMemory() - before;
        std::printf("%s (%lld byte): %lld righe, %lld MB\n", c.name, qint64(c.bytes.size()), qint64(read), taken >> 20);
        EXPECT_EQ(read, c.bytes.startsWith('\n') ? 0 : c.bytes.count('\n'));
        EXPECT_LT(taken, 300LL << 20);
        QFile::remove(path);
    }
    // One line of separators as large as the file may be: refused for its fields as the line
    // is met, in little more memory than the file's size (not its size in fields).
    const struct Refused {
        const char* file;
        qint64 size;
        int fields;
        std::function<void(const QString&)> read;
    } refused[] = {
        {"tasson.agg", os::kMaxTaxonomyBytes, 9, [](const QString& p) { LeggTassFile(p); }},
        {"pdctas.def", os::kMaxLinkFileBytes, 10, [](const QString& p) { LeggLinkFile(p); }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.file);
        const QString path = QDir(home()).filePath(QString::fromLatin1(r.file));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(QByteArray(r.size, ',')), r.size);
        }
        ASSERT_TRUE(resetPeakMemory()) << "/proc/self/clear_refs";
        const qint64 before = peakMemory();
        QString said;
        try {
            r.read(path);
        } catch (const LinkFileError& e) {
            said = e.text;
        }
        const qint64 taken = peakMemory() - before;
        EXPECT_EQ(said, QStringLiteral("Il file %1 non è valido: alla riga 1 ci sono %2 campi invece di %3.")
                            .arg(QString::fromLatin1(r.file))
                            .arg(r.size)
                            .arg(r.fields));
        EXPECT_LT(taken, r.size + (16LL << 20));
        QFile::remove(path);
    }
}

TEST(ShellExecTest, ErrorTable) {
    struct Case {
        int code;
        long number;
        const char* message;
    } cases[] = {
        {2, 53, "File not found"},
        {3, 76, "Path not found"},
        {0, 7, "Out of memory"},
        {28, 286, "The file could not be opened due to time out. Please try again in a moment."},
        {31, -2147220456L + 31, "No application is associated with this file type."},
        {12, -2147220456L + 12, "An error occurred occurred whilst trying to open or print the selected file."},
    };
    for (const Case& c : cases) {
        const ShellError e = ShellExecError(c.code);
        EXPECT_EQ(e.number, c.number) << c.code;
        EXPECT_EQ(e.message, QString::fromLatin1(c.message)) << c.code;
        EXPECT_TRUE(e.source.endsWith(QStringLiteral(".GShell")));
    }
}

TEST(ShellExecTest, ShownOrHiddenAndTheResultCode) {
    os::LaunchRequest seen;
    int answer = os::LaunchOk;
    os::setLaunchHook([&](const os::LaunchRequest& r) {
        seen = r;
        return answer;
    });
    EXPECT_TRUE(ShellExec(QStringLiteral("/bin/prog"), {}, QStringLiteral("/tmp"), QStringLiteral("open"), nullptr));
    EXPECT_FALSE(seen.shown); // a folder without arguments: hidden
    EXPECT_TRUE(ShellExec(QStringLiteral("/bin/prog"), {}, QString(), QStringLiteral("open"), nullptr));
    EXPECT_TRUE(seen.shown); // neither: shown normally
    answer = -1;
    EXPECT_TRUE(ShellExec(QStringLiteral("/bin/prog"), {QStringLiteral("a b")}, QString(), QString(), nullptr));
    EXPECT_EQ(seen.arguments, QStringList{QStringLiteral("a b")});
    answer = 2;
    ShellError e;
    EXPECT_FALSE(ShellExec(QStringLiteral("/bin/prog"), {}, QString(), QString(), nullptr, &e));
    EXPECT_EQ(e.number, 53);
    os::setLaunchHook(nullptr);
    // The real launcher: a file that is not there.
    EXPECT_FALSE(ShellExec(QStringLiteral("/nonesiste/ic_xbrl"), {QStringLiteral("x")}, QString(), QString(), nullptr, &e));
    EXPECT_EQ(e.number, 53);
}

} // namespace
} // namespace fer::test
