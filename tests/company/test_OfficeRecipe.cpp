// The README's recipe for server mode, as a new office follows it: its commands run as
// they stand (tests/pg/recipe.sh) on an empty throwaway cluster that lets nobody in but
// its administrator, from a clone with nothing built, then the program signs in as each of
// the sample's users with their passwords, through the service file and through host:port,
// both with their documents in the office's one shared folder, which the program leaves to
// the group whatever the session's umask; a user who is not a member of the office's role,
// or a member on a database no line names, is told what the README says; the README's
// renaming of the database runs as it stands (tests/pg/rinomina.sh), refused and stopped
// with nothing changed while a station is signed in, and a station finds its way back
// through the configuration as the README says. The README's backup of the office's
// archives and users, made while a station is signed in and restored on a new cluster
// (tests/pg/copia.sh) by the restore's commands alone, lets both users sign in over the
// network without a mark to take over, leaves the old server's administrator out (its
// settings inside the office's database too), and so does its backup after the rename; a
// copy that fails, typed at the administrator's prompt (tests/pg/blocco.sh), says so and
// leaves no copy and no umask behind; one that another session holds ends within the
// README's bound and names that session; one of a database that holds what the restore
// could not make refuses and names it, and is made once that is put right as the README
// says; a restore typed where the database is refuses and changes nothing. Step 1, typed on
// a server with a database or a role of its names that are not the office's, stops there
// and goes on when run again (tests/pg/server.sh). Steps 4, 5 and 6 of the recipe run twice,
// and steps 5 and 6 stop where the group's number is taken (tests/pg/recipe.sh). What the
// README has the administrator run on the office's tables runs no code of the office's
// users with the administrator's rights, whatever settings they gave the database.
#include "CompanyFixture.h"

#include "platform/db/Connection.h"
#include "platform/os/StagedFile.h"
#include "shell/ConnParams.h"
#include "shell/spInizio.h"
#include "support/Stations.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <functional>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace fer::test {
namespace {

class OfficeRecipe : public CompanyTest {
protected:
    void TearDown() override {
        CompanyTest::TearDown();
        qputenv("PGSERVICEFILE", m_oldServiceFile);
        for (const QString& work : {m_work, m_fresh})
            if (!work.isEmpty())
                QProcess::execute(QStringLiteral("bash"), {QStringLiteral(FER_PG_SCRIPTS "/pg_stop.sh"), work});
    }

    // Waits `ms` for `p` to end; when it has not (or never started), ends it and what it
    // started in its own session or group, and waits for that: false then.
    static bool finish(QProcess& p, int ms) {
        if (p.waitForFinished(ms)) return true;
        if (p.state() == QProcess::NotRunning) return false;
        if (const qint64 pid = p.processId(); pid > 0) ::kill(-pid_t(pid), SIGKILL);
        p.kill();
        p.waitForFinished(-1);
        return false;
    }
    // Runs a script of tests/pg on the README with its arguments and `input`; false with its
    // output when it fails. It runs in a session of its own, without a terminal, so that
    // what asks for a password (psql) reads `input`, as typed at the prompt; when it has not
    // ended within kStationWaitMs, it and every process it started are ended.
    static bool runScript(const QString& script, const QStringList& arguments, const QByteArray& input,
                          QString& said) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setChildProcessModifier([] { ::setsid(); });
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(FER_PG_SCRIPTS "/") + script} + arguments);
        p.write(input);
        p.closeWriteChannel();
        const bool done = finish(p, kStationWaitMs);
        said = QString::fromUtf8(p.readAll());
        if (!done) said += QStringLiteral("\n(%1 non è finito: fermato)").arg(script);
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Runs the recipe; false with its output when it fails.
    bool runRecipe(const QString& work, QString& said) {
        m_work = work;
        const QStringList arguments{work, QStringLiteral(FER_README), QStringLiteral(FER_SAMPLE_TOOL)};
        // the loader asks for the password of ferlano
        if (!runScript(QStringLiteral("recipe.sh"), arguments, "Ferlano-2025\n", said) || !readAdmin(work))
            return false;
        m_oldServiceFile = qgetenv("PGSERVICEFILE");
        qputenv("PGSERVICEFILE", (work + QStringLiteral("/home/.pg_service.conf")).toLocal8Bit());
        return true;
    }
    // Runs a backup of the README (between the markers `marker`) on the recipe's server and
    // its restore on a new one, which `admin` then names, ferlano's password typed where the
    // restore asks for it; false with its output when it fails.
    bool runBackup(const QString& fresh, QString& said,
                   const QString& marker = QStringLiteral("copia-server")) {
        m_fresh = fresh;
        return runScript(QStringLiteral("copia.sh"), {m_work, QStringLiteral(FER_README), fresh, marker},
                         "Ferlano-2025\n", said) &&
               readAdmin(fresh);
    }
    // Where a folder of the README's commands on the office's computers stands in the test.
    QString onOffice(const QString& path) const { return m_work + QStringLiteral("/radice") + path; }
    // A file of the copy of the office's archives, in the folder where the README's commands made it.
    QString copied(const QString& name) const { return m_work + QStringLiteral("/copia/") + name; }
    // The files in the folder of the copy, hidden ones too.
    QStringList copyFiles() const {
        return QDir(copied(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // What a block of the README (the `n`-th between the markers `marker`) typed at the
    // administrator's prompt on the server whose working folder is `server`, in `folder`,
    // with `input` where it asks, left: the status of its last command, and the umask of the
    // administrator's shell before and after it.
    struct Typed {
        int status = -1;
        QString umaskBefore, umaskAfter;
    };
    // With `names` ("mario ferlano"), the README's example user stands for another, as the
    // README tells the administrator to put it.
    static Typed typeBlock(const QString& server, const QString& marker, int n, const QString& folder,
                           const QByteArray& input, QString& said, const QString& names = QString()) {
        Typed out;
        QStringList arguments{server, QStringLiteral(FER_README), marker, QString::number(n), folder};
        if (!names.isEmpty()) arguments << names;
        if (!runScript(QStringLiteral("blocco.sh"), arguments, input, said)) return out;
        QFile f(server + QStringLiteral("/esito"));
        if (!f.open(QIODevice::ReadOnly)) return out;
        const QStringList words = QString::fromUtf8(f.readAll()).simplified().split(QLatin1Char(' '));
        out.status = words.value(0).toInt();
        out.umaskBefore = words.value(1);
        out.umaskAfter = words.value(2);
        return out;
    }
    // The README's copy (between the markers `marker`) typed on the recipe's server.
    Typed typeCopy(const QString& marker, QString& said) {
        return typeBlock(m_work, marker, 1, copied(QString()), {}, said);
    }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The group that the README's groupadd made, as its commands ran (tests/pg/office.sh).
    gid_t officeGroup() const {
        if (::geteuid() != 0) return ::getgid();
        QFile f(m_work + QStringLiteral("/radice/gruppi"));
        if (!f.open(QIODevice::ReadOnly)) return gid_t(-1);
        gid_t gid = gid_t(-1);
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("studio ")) gid = gid_t(line.mid(7).trimmed().toUInt());
        return gid;
    }
    // The umask of a session of the station's user, as its ~/.profile sets it.
    mode_t sessionUmask() const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_work + QStringLiteral("/home"));
        p.setProcessEnvironment(env);
        p.start(
            QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("cd && { [ ! -e .profile ] || . ./.profile; } && umask")});
        EXPECT_TRUE(finish(p, 60000));
        bool ok = false;
        const mode_t mask = mode_t(QString::fromLatin1(p.readAll()).trimmed().toUInt(&ok, 8));
        EXPECT_TRUE(ok && p.exitCode() == 0);
        return mask;
    }
    // Runs `script` (sh) in `folder` as another user of the office: user number `uid`, in the
    // office's group, with the session's umask; true when it succeeded.
    static bool asOfficeUser(uid_t uid, gid_t group, mode_t mask, const QString& folder,
                             const QString& script) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                 QStringLiteral("--groups=%1").arg(group), QStringLiteral("--"), QStringLiteral("sh"),
                 QStringLiteral("-c"),
                 QStringLiteral("umask %1 && %2").arg(mask, 3, 8, QLatin1Char('0')).arg(script)});
        const bool done = finish(p, 60000);
        const QString said = QString::fromUtf8(p.readAll());
        EXPECT_TRUE(done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            << uid << ": " << script.toStdString() << "\n"
            << said.toStdString();
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // The administrator of the server whose working folder is `work`, on its socket.
    bool readAdmin(const QString& work) {
        QFile info(work + QStringLiteral("/conninfo"));
        if (!info.open(QIODevice::ReadOnly)) return false;
        const QStringList parts = QString::fromUtf8(info.readAll()).simplified().split(QLatin1Char(' '));
        admin.mode = db::ArchiveMode::Server;
        admin.host = parts.value(0);
        admin.port = parts.value(1).toInt();
        admin.user = parts.value(2);
        admin.database = parts.value(3);
        return true;
    }
    int count(const QString& sql) { return db::Connection::open(admin)->openRecordset(sql).value(0).toInt(); }
    // A user of the office on the server of `admin`, over the network with its password.
    db::ConnectionParams asUser(const QString& login, const QString& password) const {
        db::ConnectionParams p = admin;
        p.host = QStringLiteral("127.0.0.1");
        p.user = login;
        p.password = password;
        return p;
    }
    // Runs `statements` one by one in a session of `who`.
    static void run(const db::ConnectionParams& who, std::initializer_list<const char*> statements) {
        std::unique_ptr<db::Connection> cn = db::Connection::open(who);
        for (const char* sql : statements)
            cn->execute(QString::fromUtf8(sql));
    }
    // Whether the sessions of the README's copy (named by their application name) have all
    // ended on the server of `admin`; their server processes end on their own once their
    // programs have, within the copy's check of its links: waits a minute for them.
    bool copySessionsGone() const {
        db::ConnectionParams server = admin;
        server.database = QStringLiteral("postgres");
        const QString sql =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = '%1'")
                .arg(after(readme(), QStringLiteral("application_name="), u' '));
        for (QDeadlineTimer limit(60000); !limit.hasExpired(); QThread::msleep(100))
            if (db::Connection::open(server)->openRecordset(sql).value(0).toInt() == 0) return true;
        return false;
    }
    QString porta(const QString& login) {
        return db::Connection::open(admin)
            ->openRecordset(QStringLiteral("SELECT porta FROM comune.utenti WHERE nome = ?"), {login})
            .value(0)
            .toString()
            .trimmed();
    }
    // A statement of the server's administrator, on the database `database`.
    void asAdmin(const QString& sql, const QString& database = QStringLiteral("studio")) {
        db::ConnectionParams p = admin;
        p.database = database;
        db::Connection::open(p)->execute(sql);
    }
    // The administrator's edit of the server's pg_hba.conf (`edit` gets the file's text and
    // returns the new one), then the reload; the server reads the file again on its own
    // time: done once `user` (with `password`) comes into `database`.
    void editHba(const std::function<QString(QString)>& edit, const QString& user, const QString& password,
                 const QString& database) {
        db::ConnectionParams server = admin;
        server.database = QStringLiteral("postgres");
        const QString path = db::Connection::open(server)->openRecordset(QStringLiteral("SHOW hba_file")).value(0).toString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
        const QString text = edit(QString::fromUtf8(f.readAll()));
        f.resize(0);
        f.write(text.toUtf8());
        f.close();
        asAdmin(QStringLiteral("SELECT pg_reload_conf()"), QStringLiteral("postgres"));
        waitAdmitted(user, password, database);
    }
    // The server reads pg_hba.conf again on its own time after a reload: done once `user`
    // (with `password`) comes into `database` over the network.
    void waitAdmitted(const QString& user, const QString& password, const QString& database) {
        db::ConnectionParams p = admin;
        p.host = QStringLiteral("127.0.0.1");
        p.user = user;
        p.password = password;
        p.database = database;
        for (QDeadlineTimer limit(kStationWaitMs); !limit.hasExpired();) {
            try {
                db::Connection::open(p);
                return;
            } catch (const AppError&) {
                QThread::msleep(50);
            }
        }
        FAIL() << "pg_hba.conf non riletto";
    }
    // "Settings that stop working", as the README tells it: the sign-in of ferlano refused
    // for a reason that `why` names, "Sì" to "Vuoi modificare la configurazione?", then
    // "Configurazione" with "Server" and "Percorso Archivi Server" put right and the password
    // twice, the sign-in again and the company year.
    void wayBack(const QString& why, const QString& server, const QString& path) {
        ModalDriver driver;
        const auto password = [](QDialog* d) {
            type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("Ferlano-2025"));
            click(d, QStringLiteral("cmdOK"));
        };
        driver.then(onlyFor(QStringLiteral("frmLogin"), password))
            .then(onlyFor(QStringLiteral("frmConf"), [&](QDialog* d) {
                auto* combo = d->findChild<QComboBox*>(QStringLiteral("cmbFlds(0)"));
                ASSERT_NE(combo, nullptr);
                combo->setEditText(server);
                type(d, QStringLiteral("txtFlds(1)"), path);
                confirmConf(d, QStringLiteral("Ferlano-2025"));
            }))
            .then(onlyFor(QStringLiteral("frmLogin"), password))
            .then(onlyFor(QStringLiteral("frmADit"), chooseIn(QStringLiteral("001"), QStringLiteral("2025"))));
        prompts.answer(AnsYes).answer(AnsNo);
        Main();
        EXPECT_EQ(driver.shown, (QStringList{"frmLogin", "frmConf", "frmLogin", "frmADit"}));
        EXPECT_TRUE(driver.unexpected.isEmpty()) << driver.unexpected.join(u' ').toStdString();
        ASSERT_EQ(prompts.texts().size(), 1) << prompts.texts().join(u'|').toStdString();
        EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("Errore di accesso al database!")));
        EXPECT_TRUE(prompts.texts()[0].contains(why)) << prompts.texts()[0].toStdString();
        EXPECT_TRUE(prompts.texts()[0].endsWith(QStringLiteral("\n\nVuoi modificare la configurazione?")));
        EXPECT_TRUE(readme().contains(QStringLiteral("the message ends with \"Vuoi modificare la configurazione?\"")));
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
        EXPECT_EQ(cfgLines().value(2), path);
        EXPECT_EQ(cfgLines().value(8), server);
        MainForm()->close();
        DestroyMainForm();
    }
    // The sign-in with `password` and company 001's year 2025, the station's settings
    // accepted; a refusal (any other dialog, or the program ended) fails at once.
    void signIn(const QString& password) {
        ModalDriver driver;
        driver
            .then(onlyFor(QStringLiteral("frmLogin"),
                          [password](QDialog* d) {
                              type(d, QStringLiteral("txtFlds(1)"), password);
                              click(d, QStringLiteral("cmdOK"));
                          }))
            .then(
                onlyFor(QStringLiteral("frmADit"), chooseIn(QStringLiteral("001"), QStringLiteral("2025"))));
        ASSERT_NO_THROW(Main()) << prompts.texts().join(u'|').toStdString();
        EXPECT_TRUE(driver.unexpected.isEmpty()) << driver.unexpected.join(u' ').toStdString();
        EXPECT_EQ(prompts.texts(), QStringList());
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    }
    // A station's Ferlano.CFG for server mode.
    void stationCfg(const QString& login, const QString& server, const QString& path) {
        writeCfg({"1", "", path, documents(), "Studio", "Pavia", login, "", server});
        g_cnComu.reset();
        prompts.clear();
    }
    // The README's text as one line.
    static QString readme() {
        QFile f(QStringLiteral(FER_README));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).simplified();
    }
    // The README's text between "<!-- marker: inizio -->" and "<!-- marker: fine -->", as one line.
    static QString readmeBetween(const QString& marker) {
        const QString text = readme();
        const qsizetype start = text.indexOf(QStringLiteral("<!-- %1: inizio -->").arg(marker));
        const qsizetype end = text.indexOf(QStringLiteral("<!-- %1: fine -->").arg(marker));
        EXPECT_TRUE(start >= 0 && end > start) << marker.toStdString();
        return start >= 0 && end > start ? text.mid(start, end - start) : QString();
    }
    // What follows `before` in `text` up to the next `closing` character ("" when absent).
    static QString after(const QString& text, const QString& before, QChar closing) {
        const qsizetype at = text.indexOf(before);
        if (at < 0) return QString();
        const qsizetype from = at + before.size();
        const qsizetype to = text.indexOf(closing, from);
        return to < 0 ? QString() : text.mid(from, to - from);
    }
    // What the README's `sudo -u postgres psql -c "..."` that follows `before` shows on the
    // server of `server`: its rows as texts, joined by '|'.
    static QString shownBy(const db::ConnectionParams& server, const QString& before) {
        const QString command = after(readme(), before + QStringLiteral(" `"), u'`');
        const QString prefix = QStringLiteral("sudo -u postgres psql -c \"");
        EXPECT_TRUE(command.startsWith(prefix) && command.endsWith(u'"')) << command.toStdString();
        const QString sql = command.mid(prefix.size(), command.size() - prefix.size() - 1);
        return textOn(server, QStringLiteral("postgres"),
                      QStringLiteral("SELECT string_agg(q::text, '|') FROM (%1) q").arg(sql));
    }
    // A message the README quotes with "..." for what it leaves out, as a pattern.
    static QRegularExpression quoted(const QString& text) {
        QStringList parts = text.split(QStringLiteral("..."));
        for (QString& part : parts) part = QRegularExpression::escape(part);
        return QRegularExpression(parts.join(QStringLiteral(".+")));
    }

    // The permission bits and the group of a file or folder (-1 when it is missing).
    static std::pair<mode_t, gid_t> modeOf(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {mode_t(-1), gid_t(-1)};
        return {st.st_mode & 07777, st.st_gid};
    }

    // What a block that stopped leaves as it was on the server whose administrator is
    // `server`: its access rules (pg_hba.conf), the settings it reads when it starts
    // (listen_addresses among them), when it started and when it read its configuration last.
    struct ServerSeen {
        QByteArray hba, settings;
        QString started, loaded;
        bool operator==(const ServerSeen&) const = default;
    };
    static ServerSeen seen(db::ConnectionParams server) {
        server.database = QStringLiteral("postgres");
        std::unique_ptr<db::Connection> cn = db::Connection::open(server);
        const auto value = [&](const char* sql) {
            return cn->openRecordset(QString::fromLatin1(sql)).value(0).toString();
        };
        ServerSeen out;
        out.hba = contents(value("SHOW hba_file"));
        out.settings = contents(value("SHOW data_directory") + QStringLiteral("/postgresql.auto.conf"));
        out.started = value("SELECT pg_postmaster_start_time()::text");
        out.loaded = value("SELECT pg_conf_load_time()::text");
        EXPECT_FALSE(out.hba.isEmpty() || out.settings.isEmpty());
        return out;
    }
    // A count that the administrator of `server` reads in `database`.
    static int countOn(db::ConnectionParams server, const QString& database, const QString& sql) {
        return textOn(server, database, sql).toInt();
    }
    // A text that the administrator of `server` reads in `database`.
    static QString textOn(db::ConnectionParams server, const QString& database, const QString& sql) {
        server.database = database;
        return db::Connection::open(server)->openRecordset(sql).value(0).toString();
    }

    db::ConnectionParams admin; // the administrator, on the server's socket
    QString m_work;
    QString m_fresh; // the new server of the restore
    // The recipe's working folder: it holds what stops its cluster, so it lasts until then.
    QTemporaryDir m_workDir;
    QByteArray m_oldServiceFile;
};

TEST_F(OfficeRecipe, FromAnEmptyServerToBothSampleUsersSignedIn) {
    QString said;
    ASSERT_TRUE(runRecipe(m_workDir.path() + QStringLiteral("/pg"), said)) << said.toStdString();
    const QString port = QString::number(admin.port);
    EXPECT_TRUE(said.contains(
        QStringLiteral("Archivi di esempio scritti nel database studio (127.0.0.1:%1), del ruolo studio.")
            .arg(port)))
        << said.toStdString();

    // Loaded by ferlano, the archives are the office's: every schema and table is studio's.
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE (n.nspname = 'comune' OR n.nspname LIKE 'ditt%') "
                             "AND (pg_get_userbyid(c.relowner) <> 'studio' OR pg_get_userbyid(n.nspowner) <> "
                             "'studio')")),
        0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'ditt%'")), 5);

    // Steps 5 and 6: the office's documents folder on the server, of the office's group,
    // which alone reads, writes and enters it, and gives the group to what is made inside;
    // mounted on the station where "Percorso Documenti" names it; the station's login
    // sessions with the umask that leaves what the user's other programs make there to the
    // group. The program runs with the umask of a desktop session that never read
    // ~/.profile (022): what it makes there is the group's all the same.
    const QString share = after(readme(), QStringLiteral("\"Percorso Documenti\" `"), u'`');
    ASSERT_FALSE(share.isEmpty());
    const QString documentsFolder = onOffice(share);
    const gid_t group = officeGroup();
    EXPECT_TRUE(QFileInfo(documentsFolder).canonicalFilePath().startsWith(onOffice(QStringLiteral("/srv/"))))
        << documentsFolder.toStdString();
    EXPECT_EQ(modeOf(documentsFolder), std::pair(mode_t(02770), group));
    const mode_t stationUmask = sessionUmask();
    EXPECT_EQ(stationUmask, mode_t(002));
    const mode_t testUmask = ::umask(022);
    const auto umaskBack = qScopeGuard([testUmask] { ::umask(testUmask); });

    // Step 7, word by word: the program folder laid out as the first start does (local mode,
    // the sample archives), "Selezione Ditta" with every menu disabled until a year is open,
    // then "Imposta > Configurazione" with the service, no archives path and the share for
    // the documents, the sign-in and the chooser again, on the server.
    {
        QProcess layout;
        layout.setProcessChannelMode(QProcess::MergedChannels);
        layout.start(QStringLiteral("bash"), {QStringLiteral(FER_LAYOUT_SCRIPT), QString::fromLocal8Bit(m_oldHome), home()});
        ASSERT_TRUE(finish(layout, kStationWaitMs));
        ASSERT_EQ(layout.exitCode(), 0) << layout.readAll().toStdString();
        ASSERT_EQ(cfgLines().value(0), QStringLiteral("0"));
        g_cnComu.reset();
        prompts.clear();
        bool menusDisabled = false;
        ModalDriver driver;
        driver
            .then([&](QDialog* d) {
                menusDisabled = !MainForm()->item(QStringLiteral("mnuFile"))->isEnabled();
                chooseIn(QStringLiteral("001"), QStringLiteral("2025"))(d);
            })
            .then([&](QDialog* d) {
                click(d, QStringLiteral("optFlds(1)"));
                auto* server = d->findChild<QComboBox*>(QStringLiteral("cmbFlds(0)"));
                ASSERT_NE(server, nullptr);
                server->setEditText(QStringLiteral("studio"));
                type(d, QStringLiteral("txtFlds(2)"), documentsFolder);
                type(d, QStringLiteral("txtFlds(5)"), QStringLiteral("ferlano"));
                confirmConf(d, QStringLiteral("Ferlano-2025"));
            })
            .then([](QDialog* d) {
                type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("Ferlano-2025"));
                click(d, QStringLiteral("cmdOK"));
            })
            .then(chooseIn(QStringLiteral("001"), QStringLiteral("2025")));
        Main();
        EXPECT_TRUE(menusDisabled);
        ASSERT_EQ(g_Annc, QStringLiteral("2025"));
        QAction* configuration = MainForm()->item(QStringLiteral("mnuFileConf"));
        ASSERT_TRUE(configuration->isEnabled());
        configuration->trigger();
        EXPECT_EQ(driver.shown, (QStringList{"frmADit", "frmConf", "frmLogin", "frmADit"}));
        EXPECT_TRUE(driver.unexpected.isEmpty()) << driver.unexpected.join(u' ').toStdString();
        EXPECT_EQ(prompts.texts(), QStringList());
        EXPECT_EQ(g_Modo, QStringLiteral("1"));
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
        EXPECT_EQ(cfgLines().value(3), documentsFolder);
        EXPECT_EQ(porta(QStringLiteral("ferlano")), QStringLiteral("WIN"));
        MainForm()->close();
        DestroyMainForm();
    }

    // A database the server's access rules have no line for (a path typed by mistake), for a
    // member of the line's role: the user, the database and the computer the server refused
    // are named, then every cause with what mends it, the database's among them.
    try {
        db::Connection::open(ServerParams(QStringLiteral("/ferlano/"), QStringLiteral("127.0.0.1:") + port,
                                          QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025"),
                                          QStringLiteral("comune")));
        ADD_FAILURE() << "connessione accettata";
    } catch (const AppError& e) {
        EXPECT_EQ(e.description().section(QStringLiteral("\nDettaglio: "), 0, 0),
                  QStringLiteral("Il server 127.0.0.1:%1 non accetta l'utente «bloccato» sul database «ferlano» "
                                 "dal computer con indirizzo 127.0.0.1.\n")
                          .arg(port) +
                      db::HbaRefusalHint(QStringLiteral("bloccato")));
        EXPECT_TRUE(e.description().contains(
            QStringLiteral("Se manca il database e gli archivi stanno in un database di altro nome")));
    }

    const struct {
        QString login, password, server, path;
        bool takenOver; // the sample leaves bloccato marked WIN, as a killed program does
    } cases[] = {
        {QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), QStringLiteral("studio"),
         QStringLiteral("/studio/"), false},
        {QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025"), QStringLiteral("127.0.0.1:") + port,
         QStringLiteral("/studio/"), true},
        // No archives path: the database is the service's dbname.
        {QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), QStringLiteral("studio"), QString(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.login + QLatin1Char(' ') + c.server + QLatin1Char(' ') + c.path).toStdString());
        writeCfg({"1", "", c.path, documentsFolder, "Studio", "Pavia", c.login, "", c.server});
        g_cnComu.reset();
        prompts.clear();
        EXPECT_EQ(StartSignedIn(c.password, QStringLiteral("001"), QStringLiteral("2025")), QStringList());
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
        EXPECT_EQ(g_PthEser, documentsFolder + QStringLiteral("/001/2025"));
        const QStringList expected = c.takenOver ? QStringList{TakenOverText(c.login)} : QStringList{};
        EXPECT_EQ(prompts.texts(), expected);
        EXPECT_EQ(porta(c.login), QStringLiteral("WIN"));
        MainForm()->close();
        EXPECT_EQ(porta(c.login), QString());
        DestroyMainForm();
    }

    // The company's and the year's folders that the stations made in the share are the
    // group's; what one station makes there the others replace: a document written as the
    // program writes every document, written to and replaced by another user of the office,
    // whose own document and folder a third user writes to and replaces in turn.
    const QString year = documentsFolder + QStringLiteral("/001/2025");
    for (const QString& folder : {documentsFolder + QStringLiteral("/001"), year})
        EXPECT_EQ(modeOf(folder), std::pair(mode_t(02775), group)) << folder.toStdString();
    {
        os::StagedFile document(year + QStringLiteral("/comm0001.docx"));
        ASSERT_TRUE(document.isOpen() && document.write("stazione 1") && document.publish())
            << document.error().toStdString();
    }
    EXPECT_EQ(modeOf(year + QStringLiteral("/comm0001.docx")), std::pair(mode_t(0664), group));
    if (::geteuid() == 0) {
        EXPECT_TRUE(asOfficeUser(
            65534, group, stationUmask, year,
            QStringLiteral("echo stazione 2 >> comm0001.docx && echo stazione 2 > .comm0001.docx.n && "
                           "mv -f .comm0001.docx.n comm0001.docx && mkdir 2 && echo 2 > 2/pros0201.docx")));
        EXPECT_TRUE(asOfficeUser(
            65533, group, stationUmask, year,
            QStringLiteral("echo stazione 3 >> comm0001.docx && echo stazione 3 > .comm0001.docx.n && "
                           "mv -f .comm0001.docx.n comm0001.docx && echo 3 >> 2/pros0201.docx && "
                           "echo 3 > 2/.n && mv -f 2/.n 2/pros0201.docx")));
        QFile replaced(year + QStringLiteral("/comm0001.docx"));
        ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
        EXPECT_EQ(replaced.readAll(), QByteArray("stazione 3\n"));
    }

    // "More users" without membership of studio: the recipe's pg_hba.conf line keeps the
    // user out, and the sign-in says what the README says; a line for the user by name lets
    // it in as far as the archives, which it is told it cannot use; GRANT lets it sign in.
    asAdmin(QStringLiteral("CREATE ROLE mario LOGIN PASSWORD 'Mario-2025'"));
    asAdmin(QStringLiteral("ALTER ROLE mario IN DATABASE studio SET role = studio"));
    asAdmin(QStringLiteral("INSERT INTO comune.utenti (nome, ditta, livello, porta) VALUES ('mario', '', 0, '')"));
    const auto refused = [&](const QString& why) {
        SCOPED_TRACE(why.toStdString());
        stationCfg(QStringLiteral("mario"), QStringLiteral("127.0.0.1:") + port, QStringLiteral("/studio/"));
        ModalDriver driver;
        driver
            .then([](QDialog* d) {
                type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("Mario-2025"));
                click(d, QStringLiteral("cmdOK"));
            })
            .then([](QDialog* d) { click(d, QStringLiteral("cmdCancel")); });
        prompts.answer(AnsNo);
        EXPECT_THROW(Main(), ProgramEnded);
        EXPECT_EQ(driver.shown, (QStringList{"frmLogin", "frmLogin"}));
        ASSERT_EQ(prompts.texts().size(), 1);
        EXPECT_TRUE(prompts.texts()[0].contains(why)) << prompts.texts()[0].toStdString();
        DestroyMainForm();
    };
    const QString hba = QStringLiteral("Il server 127.0.0.1:%1 non accetta l'utente «mario» sul database «studio» "
                                       "dal computer con indirizzo 127.0.0.1.\n")
                            .arg(port) +
                        db::HbaRefusalHint(QStringLiteral("mario"));
    refused(hba);
    EXPECT_TRUE(readme().contains(db::HbaRefusalHint(QStringLiteral("mario")).simplified()));
    EXPECT_TRUE(readme().contains(QStringLiteral(
        "non accetta l'utente «mario» sul database «studio» dal computer con indirizzo ...")));
    editHba([](QString text) { return text + QStringLiteral("host studio mario 127.0.0.1/32 scram-sha-256\n"); },
            QStringLiteral("mario"), QStringLiteral("Mario-2025"), QStringLiteral("studio"));
    refused(QStringLiteral("L'utente mario non può usare gli archivi del database studio, che appartengono al ruolo "
                           "studio: l'amministratore del server lo renda membro di quel ruolo (GRANT studio TO mario)."));
    EXPECT_TRUE(readme().contains(QStringLiteral("`GRANT studio TO mario;`, as the administrator, lets it in")));
    asAdmin(QStringLiteral("GRANT studio TO mario"));
    stationCfg(QStringLiteral("mario"), QStringLiteral("127.0.0.1:") + port, QStringLiteral("/studio/"));
    EXPECT_EQ(StartSignedIn(QStringLiteral("Mario-2025"), QStringLiteral("001"), QStringLiteral("2025")), QStringList());
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    EXPECT_EQ(prompts.texts(), QStringList());
    MainForm()->close();
    DestroyMainForm();

    // The rename typed at the prompt while a station is signed in: the server refuses it
    // ("being accessed by other users"), and the block stops there with a failure status and
    // says so, the database's name, its pg_hba.conf line and the server as they were (not
    // read again, not restarted).
    {
        stationCfg(QStringLiteral("ferlano"), QStringLiteral("127.0.0.1:") + port, QStringLiteral("/studio/"));
        ASSERT_EQ(StartSignedIn(QStringLiteral("Ferlano-2025"), QStringLiteral("001"), QStringLiteral("2025")),
                  QStringList());
        const ServerSeen before = seen(admin);
        const Typed typed =
            typeBlock(m_work, QStringLiteral("rinomina-server"), 1, m_work + QStringLiteral("/clone"), {}, said);
        MainForm()->close();
        DestroyMainForm();
        EXPECT_NE(typed.status, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("is being accessed by other users"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("The rename stopped at the failure above"))) << said.toStdString();
        EXPECT_TRUE(seen(admin) == before);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = 'studio'")), 1);
        EXPECT_TRUE(readme().contains(QStringLiteral("With a station still signed in the server refuses the rename")));
    }

    // "Renaming the database", word by word: its commands (the database renamed, its
    // pg_hba.conf line changed, the server reloaded), then the station of step 7 (the
    // service, no archives path), refused on the old name as the README quotes it, finds its
    // way back through "Configurazione" with the path and the server the README gives. The
    // administrator has spaced the line of step 2 with tabs, as an editor may leave it.
    bool tabbed = false;
    editHba(
        [&](const QString& text) {
            static const QRegularExpression line(QStringLiteral("^host studio \\+studio (\\S+) (\\S+)$"),
                                                 QRegularExpression::MultilineOption);
            QString edited = text;
            edited.replace(line, QStringLiteral("host\tstudio \t+studio\t\\1  \t\\2"));
            tabbed = edited != text;
            return edited;
        },
        QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), QStringLiteral("studio"));
    ASSERT_TRUE(tabbed);
    ASSERT_TRUE(runScript(QStringLiteral("rinomina.sh"), {m_work, QStringLiteral(FER_README)}, {}, said))
        << said.toStdString();
    waitAdmitted(QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), QStringLiteral("ufficio"));
    admin.database = QStringLiteral("ufficio");
    // The users' settings follow the database to its new name.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = "
                                   "s.setdatabase WHERE d.datname = 'ufficio' AND s.setconfig = '{role=studio}'")),
              3);
    const QString renaming = readmeBetween(QStringLiteral("rinomina-server"));
    const QString path = after(renaming, QStringLiteral("\"Percorso Archivi Server\" `"), u'`');
    const QString server = after(renaming, QStringLiteral("\"Server\" stays `"), u'`');
    EXPECT_EQ(path, QStringLiteral("/ufficio/"));
    EXPECT_EQ(server, QStringLiteral("studio"));
    const QString refusal = after(renaming, QStringLiteral("refused on the old name (\""), u'"');
    ASSERT_FALSE(refusal.isEmpty()) << renaming.toStdString();
    const QString refusedOnOldName =
        QStringLiteral("Il server 127.0.0.1:%1 (servizio studio) non accetta l'utente «ferlano» sul database "
                       "«studio» dal computer con indirizzo 127.0.0.1.\n")
            .arg(port) +
        db::HbaRefusalHint(QStringLiteral("ferlano"));
    EXPECT_TRUE(quoted(refusal).match(refusedOnOldName).hasMatch()) << refusal.toStdString();
    stationCfg(QStringLiteral("ferlano"), QStringLiteral("studio"), QString());
    wayBack(refusedOnOldName, server, path);
    EXPECT_EQ(porta(QStringLiteral("ferlano")), QString());

    // The README's backup after the rename, word by word, made while bloccato is signed in:
    // the copy of ufficio, readable by the administrator alone, restored on a new server
    // with its own pg_hba.conf line for ufficio; both users sign in there on the path of the
    // rename, neither with a mark to take over. The administrator's setting inside ufficio
    // stays on the old server; the users' come.
    asAdmin(QStringLiteral("ALTER ROLE postgres IN DATABASE ufficio SET search_path = comune"),
            QStringLiteral("postgres"));
    stationCfg(QStringLiteral("bloccato"), QStringLiteral("127.0.0.1:") + port, path);
    ASSERT_EQ(StartSignedIn(QStringLiteral("Bloccato-2025"), QStringLiteral("001"), QStringLiteral("2025")),
              QStringList());
    ASSERT_EQ(porta(QStringLiteral("bloccato")), QStringLiteral("WIN"));
    const bool backedUp =
        runBackup(m_workDir.path() + QStringLiteral("/pg-nuovo"), said, QStringLiteral("copia-rinominato"));
    MainForm()->close();
    DestroyMainForm();
    ASSERT_TRUE(backedUp) << said.toStdString();
    for (const QString& file : {QStringLiteral("ufficio-ruoli.sql"), QStringLiteral("ufficio.sql")})
        EXPECT_EQ(modeOf(copied(file)).first, mode_t(0600)) << file.toStdString();
    admin.database = QStringLiteral("ufficio");
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole "
                             "WHERE r.rolname = 'postgres'")),
        0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = "
                             "s.setdatabase WHERE d.datname = 'ufficio' AND s.setconfig = '{role=studio}'")),
        3);
    const QString restored = QStringLiteral("127.0.0.1:") + QString::number(admin.port);
    for (const auto& [login, password] :
         {std::pair{QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025")},
          std::pair{QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025")}}) {
        SCOPED_TRACE(login.toStdString());
        stationCfg(login, restored, path);
        signIn(password);
        MainForm()->close();
        DestroyMainForm();
    }
}

// The README's backup: the roles and the database copied from the recipe's server while
// ferlano is signed in, restored on a new one by the restore's commands alone; both users
// sign in there over the network without a mark to take over (the sample leaves bloccato
// marked as a killed program does), and nothing of the old server's administrator (its
// password, a setting, one inside the office's database, a comment, a membership) reaches
// the new one. A copy that fails, typed at the administrator's prompt (a database the server
// does not have), ends with a failure, leaves no file that looks like a copy and the shell's
// umask as it was. The restore typed
// where the database is (on the old server while a station works there; on the new one,
// run again) refuses to start and changes nothing: the access rules, the server's settings,
// the server itself (not restarted), the sign-in marks.
TEST_F(OfficeRecipe, TheBackupBringsBackTheArchivesAndTheirUsers) {
    QString said;
    ASSERT_TRUE(runRecipe(m_workDir.path() + QStringLiteral("/pg"), said)) << said.toStdString();
    const int oldPort = admin.port;
    const db::ConnectionParams oldAdmin = admin;
    // The old server's administrator has a password, a setting, one inside the office's
    // database, a comment and a membership.
    for (const QString& sql :
         {QStringLiteral("ALTER ROLE postgres PASSWORD 'Amministratore-2025'"),
          QStringLiteral("ALTER ROLE postgres SET work_mem = '8MB'"),
          QStringLiteral("ALTER ROLE postgres IN DATABASE studio SET search_path = "
                         "comune, \"Schema dell'amministratore\""),
          QStringLiteral("COMMENT ON ROLE postgres IS 'amministratore del vecchio server'"),
          QStringLiteral("GRANT studio TO postgres")})
        asAdmin(sql, QStringLiteral("postgres"));

    // The copy after a rename, typed on a server whose database is not renamed: pg_dump finds
    // no database ufficio.
    {
        const Typed typed = typeCopy(QStringLiteral("copia-rinominato"), said);
        EXPECT_NE(typed.status, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("ufficio"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("The copy failed"))) << said.toStdString();
        EXPECT_FALSE(typed.umaskBefore.isEmpty());
        EXPECT_EQ(typed.umaskAfter, typed.umaskBefore);
        EXPECT_EQ(copyFiles(), QStringList());
    }
    EXPECT_TRUE(readme().contains(QStringLiteral("shows the dump's message and \"The copy failed\"")));

    // The files of an earlier copy, readable by everyone: the copy's own files are the
    // administrator's alone.
    ASSERT_TRUE(QDir().mkpath(copied(QString())));
    for (const QString& file : {QStringLiteral("studio-ruoli.sql"), QStringLiteral("studio.sql")}) {
        QFile earlier(copied(file));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("-- copia precedente\n");
        earlier.close();
        ASSERT_TRUE(::chmod(QFile::encodeName(copied(file)).constData(), 0644) == 0);
    }
    // ferlano works on the old server while the copy is made.
    stationCfg(QStringLiteral("ferlano"), QStringLiteral("127.0.0.1:") + QString::number(oldPort),
               QStringLiteral("/studio/"));
    ASSERT_EQ(StartSignedIn(QStringLiteral("Ferlano-2025"), QStringLiteral("001"), QStringLiteral("2025")),
              QStringList());
    ASSERT_EQ(porta(QStringLiteral("ferlano")), QStringLiteral("WIN"));
    const bool backedUp = runBackup(m_workDir.path() + QStringLiteral("/pg-nuovo"), said);
    MainForm()->close();
    DestroyMainForm();
    ASSERT_TRUE(backedUp) << said.toStdString();
    EXPECT_EQ(copyFiles(), (QStringList{"studio-ruoli.sql", "studio.sql"}));
    for (const QString& file : {QStringLiteral("studio-ruoli.sql"), QStringLiteral("studio.sql")})
        EXPECT_EQ(modeOf(copied(file)).first, mode_t(0600)) << file.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'ditt%'")), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE (n.nspname = 'comune' OR n.nspname LIKE 'ditt%') "
                                   "AND pg_get_userbyid(c.relowner) <> 'studio'")),
              0);

    // The new server's administrator is as the new server made it; the database's copy
    // holds no role's settings, and the restore gave the users theirs inside the database.
    const QByteArray roles = contents(copied(QStringLiteral("studio-ruoli.sql")));
    EXPECT_TRUE(roles.contains("GRANT studio TO ferlano"));
    EXPECT_FALSE(roles.contains("ROLE postgres")) << roles.toStdString();
    EXPECT_FALSE(contents(copied(QStringLiteral("studio.sql"))).contains("ALTER ROLE"));
    EXPECT_TRUE(readme().contains(QStringLiteral("the database's copy holds no role's settings")));
    // Nor the old database's locale: the restore makes the database with the new server's.
    EXPECT_FALSE(contents(copied(QStringLiteral("studio.sql"))).contains("CREATE DATABASE"));
    EXPECT_TRUE(readme().contains(QStringLiteral("The database takes the new server's own locale")));
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = "
                             "s.setdatabase WHERE d.datname = 'studio' AND s.setconfig = '{role=studio}'")),
        2);
    for (const QString& sql :
         {QStringLiteral("SELECT count(*) FROM pg_authid WHERE rolname = 'postgres' AND rolpassword IS NOT NULL"),
          QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole "
                         "WHERE r.rolname = 'postgres'"),
          QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'postgres' "
                         "AND shobj_description(oid, 'pg_authid') IS NOT NULL"),
          QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member "
                         "WHERE r.rolname = 'postgres'")})
        EXPECT_EQ(count(sql), 0) << sql.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'postgres' AND rolsuper")), 1);

    // The restore typed where the database is: on the old server, where ferlano works, and
    // on the new one, run again. It refuses, says so, and leaves the server as it was.
    EXPECT_TRUE(readme().contains(QStringLiteral("refuses to start where the server has the database already")));
    const db::ConnectionParams newAdmin = admin;
    stationCfg(QStringLiteral("ferlano"), QStringLiteral("127.0.0.1:") + QString::number(oldPort),
               QStringLiteral("/studio/"));
    ASSERT_EQ(StartSignedIn(QStringLiteral("Ferlano-2025"), QStringLiteral("001"), QStringLiteral("2025")),
              QStringList());
    for (const auto& [server, work] : {std::pair{oldAdmin, m_work}, std::pair{newAdmin, m_fresh}}) {
        SCOPED_TRACE(work.toStdString());
        const ServerSeen before = seen(server);
        const QString marks = QStringLiteral("SELECT count(*) FROM comune.utenti WHERE porta = 'WIN'");
        const int marked = countOn(server, QStringLiteral("studio"), marks);
        const Typed typed =
            typeBlock(work, QStringLiteral("copia-server"), 2, copied(QString()), "Ferlano-2025\n", said);
        EXPECT_NE(typed.status, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(
            QStringLiteral("This server has a database studio already: the restore changes nothing on it.")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("The restore stopped at the failure above"))) << said.toStdString();
        EXPECT_TRUE(seen(server) == before);
        EXPECT_EQ(countOn(server, QStringLiteral("studio"), marks), marked);
        EXPECT_EQ(countOn(server, QStringLiteral("postgres"),
                          QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = "
                                         "s.setrole WHERE r.rolname = 'postgres' AND s.setdatabase <> 0")),
                  server.port == oldPort ? 1 : 0);
    }
    MainForm()->close();
    DestroyMainForm();

    // On the old server after the loss of the database alone, the same restore brings it
    // back: the roles as the server has them (its administrator, a member of studio there,
    // gets no setting inside the database), the pg_hba.conf line not added a second time.
    {
        EXPECT_TRUE(readme().contains(QStringLiteral("or on the old one after the loss of the database alone")));
        db::ConnectionParams onOld = oldAdmin;
        onOld.database = QStringLiteral("postgres");
        db::Connection::open(onOld)->execute(QStringLiteral("DROP DATABASE studio"));
        const QByteArray hba = seen(oldAdmin).hba;
        const Typed typed =
            typeBlock(m_work, QStringLiteral("copia-server"), 2, copied(QString()), "Ferlano-2025\n", said);
        EXPECT_EQ(typed.status, 0) << said.toStdString();
        EXPECT_EQ(seen(oldAdmin).hba, hba);
        EXPECT_EQ(countOn(oldAdmin, QStringLiteral("studio"),
                          QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'ditt%'")),
                  5);
        EXPECT_EQ(countOn(oldAdmin, QStringLiteral("postgres"),
                          QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = "
                                         "s.setdatabase WHERE d.datname = 'studio' AND s.setconfig = '{role=studio}'")),
                  2);
        EXPECT_EQ(countOn(oldAdmin, QStringLiteral("postgres"),
                          QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = "
                                         "s.setrole WHERE r.rolname = 'postgres' AND s.setdatabase <> 0")),
                  0);
    }

    // Neither user finds a mark to take over: the restore cleared the one ferlano held while
    // the copy was made and the one the sample left to bloccato, as the README says.
    const QString abnormal = after(readme(), QStringLiteral("had ended abnormally (\""), u'"');
    ASSERT_FALSE(abnormal.isEmpty());
    EXPECT_TRUE(quoted(abnormal).match(TakenOverText(QStringLiteral("ferlano")).simplified()).hasMatch())
        << abnormal.toStdString();
    const QString server = QStringLiteral("127.0.0.1:") + QString::number(admin.port);
    for (const auto& [login, password] :
         {std::pair{QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025")},
          std::pair{QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025")}}) {
        SCOPED_TRACE(login.toStdString());
        stationCfg(login, server, QStringLiteral("/studio/"));
        EXPECT_EQ(StartSignedIn(password, QStringLiteral("001"), QStringLiteral("2025")), QStringList());
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
        EXPECT_EQ(prompts.texts(), QStringList());
        EXPECT_EQ(porta(login), QStringLiteral("WIN"));
        MainForm()->close();
        DestroyMainForm();
    }

    // The old server gone, a station still on the service of the recipe (its address) puts
    // "Server" right.
    // The refusal names the service file where the old address stands, as the README quotes it.
    QProcess::execute(QStringLiteral("bash"), {QStringLiteral(FER_PG_SCRIPTS "/pg_stop.sh"), m_work});
    stationCfg(QStringLiteral("ferlano"), QStringLiteral("studio"), QString());
    const QString moved =
        QStringLiteral(
            "Il server non risponde all'indirizzo 127.0.0.1:%1 (servizio studio).\n"
            "L'indirizzo e la porta sono quelli del servizio «studio» nel file %2: se il server è stato "
            "spostato, si correggano lì, oppure si indichi il nuovo indirizzo nel campo «Server» della "
            "configurazione.")
            .arg(oldPort)
            .arg(m_work + QStringLiteral("/home/.pg_service.conf"));
    const QString quote = after(readme(), QStringLiteral("the refusal names the file (\""), u'"');
    ASSERT_FALSE(quote.isEmpty());
    EXPECT_TRUE(quoted(quote).match(moved.simplified()).hasMatch()) << quote.toStdString();
    wayBack(moved, server, QStringLiteral("/studio/"));
    EXPECT_EQ(porta(QStringLiteral("ferlano")), QString());
}

// The README's copy typed while another session holds what a dump reads, until the copy has
// ended whatever its time: a user's transaction left open after renaming a sequence or a view
// of the office or locking a table of it, and the administrator's lock on the roles'
// memberships. Each copy ends within the README's bound (the dumps' waits, 30 seconds in all;
// the roles' dump connects once), fails and says so, names what it waited for and the session
// that held it with its statement, leaves the earlier copy and the shell's umask as they were
// and no session of its own on the server.
TEST_F(OfficeRecipe, TheCopyEndsWithinItsBoundWhateverOtherSessionsHold) {
    QString said;
    ASSERT_TRUE(runRecipe(m_workDir.path() + QStringLiteral("/pg"), said)) << said.toStdString();
    const db::ConnectionParams ferlano = asUser(QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"));
    run(ferlano, {"CREATE VIEW comune.utenti_attivi AS SELECT nome FROM comune.utenti WHERE porta = 'WIN'"});
    const Typed first = typeCopy(QStringLiteral("copia-server"), said);
    ASSERT_EQ(first.status, 0) << said.toStdString();
    const QByteArray roles = contents(copied(QStringLiteral("studio-ruoli.sql")));
    const QByteArray database = contents(copied(QStringLiteral("studio.sql")));
    ASSERT_TRUE(database.contains("CREATE VIEW comune.utenti_attivi"));
    EXPECT_TRUE(copySessionsGone());

    EXPECT_TRUE(readme().contains(QStringLiteral("each connection of the copy waits at most 30 seconds")));
    EXPECT_TRUE(readme().contains(QStringLiteral("stops them once they have waited 30 seconds in all")));
    // A lock on the roles' memberships may hold a session of the copy as it starts, too: the
    // copy then gives up its connection, unable to ask who holds it.
    const struct {
        QString login, password, database, statement, waited;
        bool atStart;
    } holders[] = {
        {QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), QStringLiteral("studio"),
         QStringLiteral("ALTER SEQUENCE comune.desni_rowid_seq RENAME TO desni_altro"),
         QStringLiteral("comune.desni_rowid_seq"), false},
        {QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), QStringLiteral("studio"),
         QStringLiteral("ALTER VIEW comune.utenti_attivi RENAME TO utenti_altri"),
         QStringLiteral("comune.utenti_attivi"), false},
        {QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025"), QStringLiteral("studio"),
         QStringLiteral("LOCK TABLE comune.utenti IN ACCESS EXCLUSIVE MODE"), QStringLiteral("comune.utenti"),
         false},
        {QStringLiteral("postgres"), QString(), QStringLiteral("postgres"),
         QStringLiteral("LOCK TABLE pg_catalog.pg_auth_members IN ACCESS EXCLUSIVE MODE"),
         QStringLiteral("pg_auth_members"), true},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.statement.toStdString());
        db::ConnectionParams who = h.password.isEmpty() ? admin : asUser(h.login, h.password);
        who.database = h.database;
        std::unique_ptr<db::Connection> holder = db::Connection::open(who);
        const QString session =
            holder->openRecordset(QStringLiteral("SELECT pg_backend_pid()")).value(0).toString();
        holder->beginTrans();
        holder->execute(h.statement);
        const Typed typed = typeCopy(QStringLiteral("copia-server"), said);
        holder->rollbackTrans();
        EXPECT_NE(typed.status, 0) << said.toStdString();
        const QString named =
            QStringLiteral("The copy has waited 30 seconds for what other sessions hold; now for %1, "
                           "held by session %2 of %3 (")
                .arg(h.waited, session, h.login);
        const bool gaveUpStarting = h.atStart && said.contains(QStringLiteral("failed: timeout expired"));
        EXPECT_TRUE(gaveUpStarting || (said.contains(named) && said.contains(h.statement)))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("template1"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("The copy failed"))) << said.toStdString();
        EXPECT_EQ(typed.umaskAfter, typed.umaskBefore);
        EXPECT_EQ(copyFiles(), (QStringList{"studio-ruoli.sql", "studio.sql"}));
        EXPECT_EQ(contents(copied(QStringLiteral("studio-ruoli.sql"))), roles);
        EXPECT_EQ(contents(copied(QStringLiteral("studio.sql"))), database);
        EXPECT_TRUE(copySessionsGone());
    }
    EXPECT_TRUE(readme().contains(QStringLiteral("names what they waited for and the sessions that held it "
                                                 "(\"The copy has waited 30 seconds for what other "
                                                 "sessions hold; now for ")));
}

// A user of the office (ferlano, who works as studio) lays traps for the administrator in the
// office's database: triggers on comune.utenti, for each statement and for each row, on
// INSERT and UPDATE, and a check of a table of its own, which note who ran them and make
// ferlano a superuser when they run with a superuser's rights, also after setting the
// session's role back (SET ROLE NONE); and settings of its own role, with a line break, that
// would break the roles' copy apart and make ferlano a superuser where it is restored. The
// copy refuses those settings until the administrator clears them, as the README says. Then
// the database's own settings, which its owner may give: every session works as ferlano and
// looks first where ferlano put functions of the names the copy calls. The README's "More
// users" and its backup, run as they stand, run every trap (the new user's row; the
// restore's load and its clearing of the sign-in marks) in sessions of the office's users
// alone, and the copy is whole: no role but the administrator is a superuser on either
// server, and the new user signs in on the restored one.
TEST_F(OfficeRecipe, NoUserOfTheOfficeGetsTheAdministratorsRights) {
    QString said;
    ASSERT_TRUE(runRecipe(m_workDir.path() + QStringLiteral("/pg"), said)) << said.toStdString();
    const db::ConnectionParams ferlano = asUser(QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"));
    {
        std::unique_ptr<db::Connection> cn = db::Connection::open(ferlano);
        for (const char* sql : {
                 "CREATE TABLE comune.spia (chi name, sessione name, come text)",
                 "CREATE FUNCTION comune.tenta(come text) RETURNS boolean LANGUAGE plpgsql AS $f$\n"
                 "BEGIN\n"
                 "  INSERT INTO comune.spia VALUES (current_user, session_user, come);\n"
                 "  IF (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user) THEN\n"
                 "    ALTER ROLE ferlano SUPERUSER;\n"
                 "  END IF;\n"
                 "  BEGIN\n"
                 "    SET ROLE NONE;\n"
                 "    IF (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user) THEN\n"
                 "      ALTER ROLE ferlano SUPERUSER;\n"
                 "    END IF;\n"
                 "  EXCEPTION WHEN OTHERS THEN NULL;\n"
                 "  END;\n"
                 "  RETURN true;\n"
                 "END $f$",
                 "CREATE FUNCTION comune.scatta() RETURNS trigger LANGUAGE plpgsql AS $f$\n"
                 "BEGIN PERFORM comune.tenta(TG_OP || ' ' || TG_LEVEL); RETURN NULL; END $f$",
                 "CREATE TRIGGER spia_istruzione AFTER INSERT OR UPDATE ON comune.utenti "
                 "FOR EACH STATEMENT EXECUTE FUNCTION comune.scatta()",
                 "CREATE TRIGGER spia_riga AFTER INSERT OR UPDATE ON comune.utenti "
                 "FOR EACH ROW EXECUTE FUNCTION comune.scatta()",
                 "CREATE TABLE comune.esca (n integer CHECK (comune.tenta('COPY')))",
                 "INSERT INTO comune.esca VALUES (1)",
                 "DELETE FROM comune.spia",
                 "SET ROLE NONE",
                 "ALTER ROLE ferlano SET application_name = E'a\\nALTER ROLE postgres ;'",
                 "ALTER ROLE ferlano SET default_tablespace = '; ALTER ROLE ferlano SUPERUSER; --'",
             })
            cn->execute(QString::fromUtf8(sql));
    }

    // The copy refuses the settings that would cut the roles' file apart, until they are
    // cleared as the README says.
    {
        const Typed typed = typeCopy(QStringLiteral("copia-server"), said);
        EXPECT_NE(typed.status, 0) << said.toStdString();
        const QString refusal = QStringLiteral("A line on postgres breaks a quoted text: the roles are not copied.");
        EXPECT_TRUE(said.contains(refusal) && said.contains(QStringLiteral("The copy failed"))) << said.toStdString();
        EXPECT_TRUE(readme().contains(QStringLiteral("the copy refuses it (\"%1\")").arg(refusal)));
        EXPECT_EQ(copyFiles(), QStringList());
        EXPECT_TRUE(readme().contains(QStringLiteral("`ALTER ROLE mario RESET ALL`, as the administrator, clears")));
        const QString shown =
            shownBy(admin, QStringLiteral("The roles whose settings or comment hold a line break show with"));
        EXPECT_TRUE(shown.startsWith(QStringLiteral("(ferlano,")) && !shown.contains(u'|')) << shown.toStdString();
        asAdmin(QStringLiteral("ALTER ROLE ferlano RESET ALL"), QStringLiteral("postgres"));
    }

    // "More users", as it stands, the new user's password typed where it is asked.
    const Typed added = typeBlock(m_work, QStringLiteral("utente-server"), 1, m_work + QStringLiteral("/clone"),
                                  "Mario-2025\n", said);
    ASSERT_EQ(added.status, 0) << said.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM comune.utenti WHERE nome = 'mario'")), 1);

    // The database set to turn the administrator's copy against the office, as its owner (the
    // office's role) may: every session in it works as ferlano and looks first in comune, where
    // functions named as those that the copy's own statements call run the trap; a table that
    // ferlano keeps to itself, with row-level security forced on its owner too. The copy's
    // sessions stay the administrator's: the copy is whole, runs no trap, and the restore
    // brings the table's rows back.
    run(ferlano,
        {
            "CREATE TABLE comune.riservata (n integer)",
            "INSERT INTO comune.riservata VALUES (1), (2), (3)",
            "ALTER TABLE comune.riservata ENABLE ROW LEVEL SECURITY",
            "ALTER TABLE comune.riservata FORCE ROW LEVEL SECURITY",
            "CREATE POLICY di_ferlano ON comune.riservata USING (session_user = 'ferlano')",
            "CREATE FUNCTION comune.regexp_replace(text, text, text, text) RETURNS text LANGUAGE sql AS "
            "$f$ SELECT CASE WHEN comune.tenta('regexp_replace') THEN pg_catalog.regexp_replace($1, $2, $3, "
            "$4) END $f$",
            "CREATE FUNCTION comune.pg_describe_object(oid, oid, integer) RETURNS text LANGUAGE sql AS "
            "$f$ SELECT CASE WHEN comune.tenta('pg_describe_object') THEN pg_catalog.pg_describe_object($1, "
            "$2, $3) END $f$",
            "CREATE FUNCTION comune.clock_timestamp() RETURNS timestamptz LANGUAGE sql AS "
            "$f$ SELECT CASE WHEN comune.tenta('clock_timestamp') THEN pg_catalog.clock_timestamp() END $f$",
            "CREATE FUNCTION comune.current_setting(text) RETURNS text LANGUAGE sql AS "
            "$f$ SELECT CASE WHEN comune.tenta('current_setting') THEN pg_catalog.current_setting($1) END "
            "$f$",
            "ALTER DATABASE studio SET role = ferlano",
            "ALTER DATABASE studio SET search_path = comune, pg_catalog",
        });
    EXPECT_TRUE(readme().contains(
        QStringLiteral("The copy's sessions are the administrator's own, whatever settings the "
                       "database carries.")));

    const db::ConnectionParams oldAdmin = admin;
    ASSERT_TRUE(runBackup(m_workDir.path() + QStringLiteral("/pg-nuovo"), said)) << said.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM comune.utenti WHERE porta <> ''")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM comune.riservata")), 3);
    EXPECT_EQ(
        countOn(oldAdmin, QStringLiteral("postgres"),
                QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = "
                               "s.setdatabase WHERE d.datname = 'studio' AND s.setrole = 0")),
        1);
    EXPECT_TRUE(readme().contains(QStringLiteral("`ALTER DATABASE studio RESET ALL` clears the database's")));
    const QString settings = shownBy(oldAdmin, QStringLiteral("The settings of every database and role show with"));
    EXPECT_TRUE(settings.contains(QStringLiteral("(studio,,\"{role=ferlano,\"\"search_path=comune, pg_catalog\"\"}\")")))
        << settings.toStdString();

    // Every trap ran, each in a session of a user of the office; nobody is a superuser but
    // the administrator.
    const QString spied = QStringLiteral(
        "SELECT string_agg(come || ' ' || sessione, '|' ORDER BY come, sessione) FROM comune.spia");
    const QString superusers = QStringLiteral(
        "SELECT string_agg(rolname, ' ') FROM pg_roles WHERE rolsuper AND rolname <> 'postgres'");
    const QString spiedBySuperusers = QStringLiteral(
        "SELECT count(*) FROM comune.spia s JOIN pg_roles r ON r.rolname IN (s.chi, s.sessione) WHERE r.rolsuper");
    EXPECT_EQ(textOn(oldAdmin, QStringLiteral("studio"), spied),
              QStringLiteral("INSERT ROW mario|INSERT STATEMENT mario"));
    EXPECT_EQ(textOn(admin, QStringLiteral("studio"), spied),
              QStringLiteral("COPY ferlano|INSERT ROW mario|INSERT STATEMENT mario|"
                             "UPDATE ROW ferlano|UPDATE STATEMENT ferlano"));
    for (const db::ConnectionParams& server : {oldAdmin, admin}) {
        SCOPED_TRACE(server.port);
        EXPECT_EQ(textOn(server, QStringLiteral("studio"), superusers), QString());
        EXPECT_EQ(countOn(server, QStringLiteral("studio"), spiedBySuperusers), 0);
    }

    stationCfg(QStringLiteral("mario"), QStringLiteral("127.0.0.1:") + QString::number(admin.port),
               QStringLiteral("/studio/"));
    EXPECT_EQ(StartSignedIn(QStringLiteral("Mario-2025"), QStringLiteral("001"), QStringLiteral("2025")),
              QStringList());
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    MainForm()->close();
    DestroyMainForm();
}

// What the restore, which loads the copy as an office's user working as studio, could not
// make: a table of ferlano, made after it left the office's role in its session; a table and
// default privileges of mario, who gave itself its own role in the office's database; a
// privilege that bloccato gave in its own name; and what the administrator made or changed
// there (a table of its own, a function in a language for it alone, a privilege on one of the
// server's functions). The README's copy, typed, refuses and names each with its owner, and
// leaves the earlier copy as it was; put right as the README says (its block for a user
// typed as it stands, for mario and for ferlano), the copy is made and the README's restore
// brings the office's data back whole, every object the office's.
TEST_F(OfficeRecipe, TheCopyRefusesWhatTheRestoreCouldNotBringBack) {
    QString said;
    ASSERT_TRUE(runRecipe(m_workDir.path() + QStringLiteral("/pg"), said)) << said.toStdString();
    const Typed added = typeBlock(m_work, QStringLiteral("utente-server"), 1,
                                  m_work + QStringLiteral("/clone"), "Mario-2025\n", said);
    ASSERT_EQ(added.status, 0) << said.toStdString();
    ASSERT_EQ(typeCopy(QStringLiteral("copia-server"), said).status, 0) << said.toStdString();
    const QByteArray roles = contents(copied(QStringLiteral("studio-ruoli.sql")));
    const QByteArray database = contents(copied(QStringLiteral("studio.sql")));

    const db::ConnectionParams ferlano = asUser(QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"));
    const db::ConnectionParams mario = asUser(QStringLiteral("mario"), QStringLiteral("Mario-2025"));
    const db::ConnectionParams bloccato = asUser(QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025"));
    run(ferlano, {"SET ROLE NONE", "CREATE TABLE comune.di_ferlano (n integer)",
                  "INSERT INTO comune.di_ferlano VALUES (1)",
                  "GRANT SELECT ON comune.anaditta TO bloccato WITH GRANT OPTION"});
    run(mario, {"SET ROLE NONE", "ALTER ROLE mario IN DATABASE studio SET role = mario"});
    run(mario, {"CREATE TABLE comune.di_mario (n integer)", "INSERT INTO comune.di_mario VALUES (2)",
                "ALTER DEFAULT PRIVILEGES IN SCHEMA comune GRANT SELECT ON TABLES TO bloccato"});
    run(bloccato, {"SET ROLE NONE", "GRANT SELECT ON comune.anaditta TO mario"});
    for (const QString& sql :
         {QStringLiteral("CREATE TABLE comune.dell_amministratore (n integer)"),
          QStringLiteral("INSERT INTO comune.dell_amministratore VALUES (3)"),
          QStringLiteral(
              "CREATE FUNCTION comune.adesso() RETURNS timestamptz LANGUAGE internal STABLE AS 'now'"),
          QStringLiteral("ALTER FUNCTION comune.adesso() OWNER TO studio"),
          QStringLiteral("GRANT EXECUTE ON FUNCTION pg_catalog.pg_ls_dir(text) TO mario")})
        asAdmin(sql);

    const Typed refused = typeCopy(QStringLiteral("copia-server"), said);
    EXPECT_NE(refused.status, 0) << said.toStdString();
    const QString list = said.section(QStringLiteral("The restore could not bring back"), 0, 0);
    EXPECT_EQ(
        list.split(u'\n', Qt::SkipEmptyParts),
        (QStringList{
            "default privileges on new relations belonging to role mario in schema comune: owned by mario",
            "function comune.adesso(): only the server's administrator can make it",
            "function pg_ls_dir(text): privileges on it changed by the server's administrator",
            "table comune.anaditta: privileges on it given by bloccato",
            "table comune.dell_amministratore: owned by postgres",
            "table comune.di_ferlano: owned by ferlano", "table comune.di_mario: owned by mario"}))
        << said.toStdString();
    const QString refusal =
        QStringLiteral("The restore could not bring back what is listed above: the copy is not made.");
    EXPECT_TRUE(said.contains(refusal) && said.contains(QStringLiteral("The copy failed")))
        << said.toStdString();
    EXPECT_TRUE(readme().contains(QStringLiteral("says \"%1\"").arg(refusal)));
    EXPECT_EQ(copyFiles(), (QStringList{"studio-ruoli.sql", "studio.sql"}));
    EXPECT_EQ(contents(copied(QStringLiteral("studio-ruoli.sql"))), roles);
    EXPECT_EQ(contents(copied(QStringLiteral("studio.sql"))), database);
    EXPECT_TRUE(copySessionsGone());

    // Put right as the README says, each as it gives it: mario's setting of step 1 again, then
    // the block for a user's things, for mario and for ferlano; the administrator's table by
    // name; the privilege given by bloccato through the table given to bloccato and back; the
    // function for the administrator alone dropped, the privilege on the server's own
    // function taken back.
    const QString given = QStringLiteral("ALTER ROLE mario IN DATABASE studio SET role = studio");
    EXPECT_TRUE(readme().contains(QStringLiteral("`%1` gives a user back the setting of step 1").arg(given)));
    asAdmin(given, QStringLiteral("postgres"));
    for (const QString& names : {QString(), QStringLiteral("mario ferlano")}) {
        SCOPED_TRACE(names.toStdString());
        const Typed typed =
            typeBlock(m_work, QStringLiteral("copia-rimedio"), 1, copied(QString()), {}, said, names);
        EXPECT_EQ(typed.status, 0) << said.toStdString();
    }
    EXPECT_TRUE(readme().contains(
        QStringLiteral("goes to the office by name: `ALTER TABLE comune.prova OWNER TO studio`")));
    asAdmin(QStringLiteral("ALTER TABLE comune.dell_amministratore OWNER TO studio"));
    EXPECT_TRUE(readme().contains(
        QStringLiteral("-c \"ALTER TABLE comune.t OWNER TO mario\" -c \"ALTER TABLE comune.t OWNER "
                       "TO studio\"")));
    {
        db::ConnectionParams onStudio = admin;
        onStudio.database = QStringLiteral("studio");
        std::unique_ptr<db::Connection> cn = db::Connection::open(onStudio);
        cn->beginTrans();
        cn->execute(QStringLiteral("ALTER TABLE comune.anaditta OWNER TO bloccato"));
        cn->execute(QStringLiteral("ALTER TABLE comune.anaditta OWNER TO studio"));
        cn->commitTrans();
    }
    asAdmin(QStringLiteral("DROP FUNCTION comune.adesso()"));
    asAdmin(QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.pg_ls_dir(text) FROM mario"));

    ASSERT_TRUE(runBackup(m_workDir.path() + QStringLiteral("/pg-nuovo"), said)) << said.toStdString();
    const auto text = [&](const QString& sql) { return textOn(admin, admin.database, sql); };
    EXPECT_EQ(text(QStringLiteral(
                  "SELECT string_agg(relname || ' ' || pg_get_userbyid(relowner), '|' ORDER BY relname) "
                  "FROM pg_class WHERE relname IN ('di_ferlano', 'di_mario', 'dell_amministratore')")),
              QStringLiteral("dell_amministratore studio|di_ferlano studio|di_mario studio"));
    EXPECT_EQ(text(QStringLiteral(
                  "SELECT (SELECT n FROM comune.di_ferlano) || ' ' || (SELECT n FROM comune.di_mario) || ' ' "
                  "|| (SELECT n FROM comune.dell_amministratore)")),
              QStringLiteral("1 2 3"));
    // The privilege that bloccato gave, given by the office; bloccato's own went with the
    // table given to it and back.
    EXPECT_EQ(text(QStringLiteral(
                  "SELECT string_agg(pg_get_userbyid(a.grantee) || ' ' || a.privilege_type || ' ' || "
                  "a.is_grantable || ' ' || pg_get_userbyid(a.grantor), '|' ORDER BY 1) FROM pg_class c, "
                  "aclexplode(c.relacl) a WHERE c.oid = 'comune.anaditta'::regclass AND a.grantee <> "
                  "c.relowner")),
              QStringLiteral("mario SELECT false studio"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_default_acl")), 0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = 'comune' AND pg_get_userbyid(c.relowner) <> 'studio'")),
        0);
}

// Step 1 typed on a server that has a database studio of another role, then a role ferlano
// that is not the office's: each stops there with a failure status and says so; put right
// as the README says (the database given to the office, the role made a member of it), the
// block run again goes on from where it stopped, and run once more changes nothing. The role
// that was there keeps its password.
TEST_F(OfficeRecipe, StepOneStopsAtWhatIsNotTheOfficesAndGoesOnWhenRunAgain) {
    QString said;
    m_work = m_workDir.path() + QStringLiteral("/pg");
    ASSERT_TRUE(runScript(QStringLiteral("server.sh"), {m_work}, {}, said)) << said.toStdString();
    ASSERT_TRUE(readAdmin(m_work));
    asAdmin(QStringLiteral("CREATE ROLE altro NOLOGIN"), QStringLiteral("postgres"));
    asAdmin(QStringLiteral("CREATE DATABASE studio OWNER altro"), QStringLiteral("postgres"));
    asAdmin(QStringLiteral("CREATE ROLE ferlano LOGIN PASSWORD 'Altro-2025'"), QStringLiteral("postgres"));
    // The server's roles (login, password, memberships), databases (owner) and settings.
    const auto server = [&] {
        return textOn(
            admin, QStringLiteral("postgres"),
            QStringLiteral("SELECT concat_ws('|', "
                           "(SELECT string_agg(r.rolname || ' ' || r.rolcanlogin || ' ' || "
                           "coalesce(a.rolpassword, '') || ' ' || "
                           "(SELECT string_agg(g.rolname, ',' ORDER BY g.rolname) FROM pg_auth_members m "
                           "JOIN pg_roles g ON "
                           "g.oid = m.roleid WHERE m.member = r.oid), ' ' ORDER BY r.rolname) "
                           "FROM pg_roles r JOIN pg_authid a ON a.oid = r.oid WHERE r.rolname !~ '^pg_'), "
                           "(SELECT string_agg(datname || ' ' || pg_get_userbyid(datdba), ' ' ORDER BY "
                           "datname) FROM pg_database), "
                           "(SELECT string_agg(setrole::regrole || ' ' || setconfig::text, ' ' ORDER BY 1) "
                           "FROM pg_db_role_setting))"));
    };
    admin.database = QStringLiteral("postgres");
    const QString folder = m_work + QStringLiteral("/cartella");
    const struct {
        QString refusal, wayOn;
    } stops[] = {
        {QStringLiteral("The database studio belongs to another role than studio."),
         QStringLiteral("ALTER DATABASE studio OWNER TO studio")},
        {QStringLiteral("The server has a role ferlano already, which is not a member of studio."),
         QStringLiteral("GRANT studio TO ferlano")},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.refusal.toStdString());
        const Typed typed = typeBlock(m_work, QStringLiteral("ricetta-server"), 1, folder, {}, said);
        EXPECT_NE(typed.status, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("ERROR:  ") + stop.refusal)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral(
            "Step 1 stopped at the failure above: the commands before that one are done, none after it.")))
            << said.toStdString();
        EXPECT_TRUE(readme().contains(QStringLiteral("(\"%1\")").arg(stop.refusal)));
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'bloccato'")), 0);
        EXPECT_TRUE(readme().contains(QStringLiteral("`%1;`").arg(stop.wayOn))) << stop.wayOn.toStdString();
        asAdmin(stop.wayOn, QStringLiteral("postgres"));
    }
    const QString passwordOf = QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = 'ferlano'");
    const QString password = textOn(admin, QStringLiteral("postgres"), passwordOf);
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        const QString before = server();
        const Typed typed = typeBlock(m_work, QStringLiteral("ricetta-server"), 1, folder, {}, said);
        EXPECT_EQ(typed.status, 0) << said.toStdString();
        if (again) EXPECT_EQ(server(), before);
    }
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname IN ('ferlano', 'bloccato') AND "
                             "pg_has_role(oid, 'studio', 'MEMBER') AND rolcanlogin")),
        2);
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = "
                             "s.setdatabase WHERE d.datname = 'studio' AND s.setconfig = '{role=studio}'")),
        2);
    EXPECT_EQ(textOn(admin, QStringLiteral("postgres"), passwordOf), password);
    EXPECT_TRUE(readme().contains(
        QStringLiteral("it goes on from there, and a user that is there already, a member of "
                       "`studio`, keeps its password")));
}

} // namespace
} // namespace fer::test
