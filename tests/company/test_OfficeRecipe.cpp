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
// leaves no copy and no umask behind, also when a lock holds it; a restore typed where the
// database is refuses and changes nothing. Steps 4, 5 and 6 of the recipe run twice, and
// steps 5 and 6 stop where the group's number is taken (tests/pg/recipe.sh). What the
// README has the administrator run on the office's tables runs no code of the office's
// users with the administrator's rights.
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
    static Typed typeBlock(const QString& server, const QString& marker, int n, const QString& folder,
                           const QByteArray& input, QString& said) {
        Typed out;
        if (!runScript(QStringLiteral("blocco.sh"),
                       {server, QStringLiteral(FER_README), marker, QString::number(n), folder}, input, said))
            return out;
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
        server.database = database;
        return db::Connection::open(server)->openRecordset(sql).value(0).toInt();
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
// does not have; a lock that another session holds on the roles' catalog, or on a table of
// the office, for longer than the copy waits), ends with a failure, leaves no file that looks
// like a copy, the earlier copy as it was and the shell's umask as it was. The restore typed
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

    // The copy typed again while another session holds a lock on what a dump reads, the
    // roles' memberships (pg_dumpall) or a table of the office (pg_dump): the dump gives up
    // within the README's bound, the copy fails and says so, and the copy just made stays as
    // it was. The lock is held until the copy has ended, whatever its time.
    EXPECT_TRUE(readme().contains(QStringLiteral("a dump waits at most 30 seconds for a lock")));
    const struct {
        QString database, lock, dump;
    } locks[] = {
        {QStringLiteral("postgres"), QStringLiteral("pg_catalog.pg_auth_members"), QStringLiteral("pg_dumpall:")},
        {QStringLiteral("studio"), QStringLiteral("comune.utenti"), QStringLiteral("pg_dump:")},
    };
    for (const auto& l : locks) {
        SCOPED_TRACE(l.lock.toStdString());
        const QByteArray database = contents(copied(QStringLiteral("studio.sql")));
        db::ConnectionParams onOld = oldAdmin;
        onOld.database = l.database;
        std::unique_ptr<db::Connection> holder = db::Connection::open(onOld);
        holder->beginTrans();
        holder->execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(l.lock));
        const Typed typed = typeCopy(QStringLiteral("copia-server"), said);
        holder->rollbackTrans();
        EXPECT_NE(typed.status, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(l.dump) && said.contains(QStringLiteral("timeout"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("The copy failed"))) << said.toStdString();
        EXPECT_EQ(typed.umaskAfter, typed.umaskBefore);
        EXPECT_EQ(copyFiles(), (QStringList{"studio-ruoli.sql", "studio.sql"}));
        EXPECT_EQ(contents(copied(QStringLiteral("studio-ruoli.sql"))), roles);
        EXPECT_EQ(contents(copied(QStringLiteral("studio.sql"))), database);
    }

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

// A user of the office (ferlano, who works as studio) lays traps for the administrator in the
// office's database: triggers on comune.utenti, for each statement and for each row, on
// INSERT and UPDATE, and a check of a table of its own, which note who ran them and make
// ferlano a superuser when they run with a superuser's rights, also after setting the
// session's role back (SET ROLE NONE); and settings of its own role, with a line break, that
// would break the roles' copy apart and make ferlano a superuser where it is restored. The
// copy refuses those settings until the administrator clears them, as the README says. The
// README's "More users" and its backup, run as they stand, run every trap (the new user's
// row; the restore's load and its clearing of the sign-in marks) in sessions of the office's
// users alone: no role but the administrator is a superuser on either server, and the new
// user signs in on the restored one.
TEST_F(OfficeRecipe, NoUserOfTheOfficeGetsTheAdministratorsRights) {
    QString said;
    ASSERT_TRUE(runRecipe(m_workDir.path() + QStringLiteral("/pg"), said)) << said.toStdString();
    db::ConnectionParams ferlano = admin;
    ferlano.host = QStringLiteral("127.0.0.1");
    ferlano.user = QStringLiteral("ferlano");
    ferlano.password = QStringLiteral("Ferlano-2025");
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
        asAdmin(QStringLiteral("ALTER ROLE ferlano RESET ALL"), QStringLiteral("postgres"));
    }

    // "More users", as it stands, the new user's password typed where it is asked.
    const Typed added = typeBlock(m_work, QStringLiteral("utente-server"), 1, m_work + QStringLiteral("/clone"),
                                  "Mario-2025\n", said);
    ASSERT_EQ(added.status, 0) << said.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM comune.utenti WHERE nome = 'mario'")), 1);

    const db::ConnectionParams oldAdmin = admin;
    ASSERT_TRUE(runBackup(m_workDir.path() + QStringLiteral("/pg-nuovo"), said)) << said.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM comune.utenti WHERE porta <> ''")), 0);

    // Every trap ran, each in a session of a user of the office; nobody is a superuser but
    // the administrator.
    const QString spied = QStringLiteral(
        "SELECT string_agg(come || ' ' || sessione, '|' ORDER BY come, sessione) FROM comune.spia");
    const QString superusers = QStringLiteral(
        "SELECT string_agg(rolname, ' ') FROM pg_roles WHERE rolsuper AND rolname <> 'postgres'");
    const QString spiedBySuperusers = QStringLiteral(
        "SELECT count(*) FROM comune.spia s JOIN pg_roles r ON r.rolname IN (s.chi, s.sessione) WHERE r.rolsuper");
    const auto textOn = [](db::ConnectionParams server, const QString& sql) {
        server.database = QStringLiteral("studio");
        return db::Connection::open(server)->openRecordset(sql).value(0).toString();
    };
    EXPECT_EQ(textOn(oldAdmin, spied), QStringLiteral("INSERT ROW mario|INSERT STATEMENT mario"));
    EXPECT_EQ(textOn(admin, spied), QStringLiteral("COPY ferlano|INSERT ROW mario|INSERT STATEMENT mario|"
                                                   "UPDATE ROW ferlano|UPDATE STATEMENT ferlano"));
    for (const db::ConnectionParams& server : {oldAdmin, admin}) {
        SCOPED_TRACE(server.port);
        EXPECT_EQ(textOn(server, superusers), QString());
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

} // namespace
} // namespace fer::test
