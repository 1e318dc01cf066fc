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
// server (tests/pg/copia.sh: its copy, then its restore onto a new cluster), made after the
// rename and whatever a user of the office made in the database or holds open meanwhile,
// brings back the whole server, every row and object, and the stations sign in there; two
// copies typed at once (tests/pg/blocco.sh) leave the first whole; "try a copy" lists the
// tables of a made copy and names a damaged file; the restore onto the old server keeps its
// data folder aside. Step 1, typed on a server with a role or a database of its names that
// are not the office's, stops there and goes on when run again as the README says
// (tests/pg/server.sh). Steps 4, 5 and 6 of the recipe run twice, and steps 5 and 6 stop
// where the group's number is taken (tests/pg/recipe.sh). What the README has the
// administrator run on the office's tables runs no code of the office's users with the
// administrator's rights, whatever settings they gave the database.
#include "CompanyFixture.h"

#include "platform/db/Connection.h"
#include "platform/os/StagedFile.h"
#include "shell/ConnParams.h"
#include "shell/spInizio.h"
#include "support/Stations.h"

#include <QComboBox>
#include <QDirIterator>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <functional>

#include <csignal>
#include <pwd.h>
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
    // Runs the README's backup on the recipe's server and its restore on a new one, which
    // `admin` then names, ferlano's password typed where the restore asks for it; false with
    // its output when it fails.
    bool runBackup(const QString& fresh, QString& said) {
        m_fresh = fresh;
        return runScript(QStringLiteral("copia.sh"), {m_work, QStringLiteral(FER_README), fresh}, "Ferlano-2025\n",
                         said) &&
               readAdmin(fresh);
    }
    // Where a folder of the README's commands on the office's computers stands in the test.
    QString onOffice(const QString& path) const { return m_work + QStringLiteral("/radice") + path; }
    // The folder of the copies of the office's server, or one of its files.
    QString copied(const QString& name) const {
        return onOffice(QStringLiteral("/var/lib/postgresql/copie/")) + name;
    }
    // What the folder of the copies holds, hidden names too.
    QStringList copyFiles() const {
        return QDir(copied(QString()))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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
    // The README's copy typed on the recipe's server.
    Typed typeCopy(QString& said) { return typeBlock(m_work, QStringLiteral("copia-server"), 1, m_work, {}, said); }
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
        return textOn(server, database, sql).toInt();
    }
    // A text that the administrator of `server` reads in `database`.
    static QString textOn(db::ConnectionParams server, const QString& database, const QString& sql) {
        server.database = database;
        return db::Connection::open(server)->openRecordset(sql).value(0).toString();
    }

    // What the office's server holds, as its administrator reads it: the roles (their
    // attributes and password hashes), memberships and settings, the large objects with their
    // data, and in the office's database every relation with its kind, owner, privileges and
    // row-level security, the extensions' members, the policies, triggers and indexes, the
    // functions outside the system's schemas and those whose privileges were changed, and
    // every table's rows (their count and a hash).
    static QString archive(db::ConnectionParams server) {
        server.database = QStringLiteral("studio");
        std::unique_ptr<db::Connection> cn = db::Connection::open(server);
        const auto text = [&](const QString& sql) { return cn->openRecordset(sql).value(0).toString(); };
        QString out = text(QStringLiteral(R"(SELECT concat_ws(E'\n',
  (SELECT string_agg(format('role %s %s %s %s %s %s', rolname, rolsuper, rolcanlogin, rolcreaterole, rolcreatedb,
                            rolpassword), E'\n' ORDER BY rolname) FROM pg_authid),
  (SELECT string_agg(format('member %s of %s', pg_get_userbyid(member), pg_get_userbyid(roleid)), E'\n' ORDER BY 1)
     FROM pg_auth_members),
  (SELECT string_agg(format('setting %s %s %s', d.datname, r.rolname, s.setconfig), E'\n' ORDER BY 1)
     FROM pg_db_role_setting s LEFT JOIN pg_database d ON d.oid = s.setdatabase LEFT JOIN pg_roles r ON r.oid = s.setrole),
  (SELECT format('large objects %s of %s', count(*), string_agg(DISTINCT pg_get_userbyid(lomowner), ','))
     FROM pg_largeobject_metadata),
  (SELECT format('large objects data %s', md5(string_agg(loid || ':' || pageno || ':' || md5(data), ','
                                                         ORDER BY loid, pageno))) FROM pg_largeobject),
  (SELECT string_agg(format('relation %s %s %s %s %s %s', c.oid::regclass, c.relkind, pg_get_userbyid(c.relowner),
                            c.relacl, c.relrowsecurity, c.relforcerowsecurity), E'\n' ORDER BY c.oid::regclass::text)
     FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname !~ '^pg_' AND n.nspname <> 'information_schema'),
  (SELECT string_agg(format('member of %s: %s', e.extname, pg_describe_object(d.classid, d.objid, d.objsubid)),
                     E'\n' ORDER BY 1)
     FROM pg_depend d JOIN pg_extension e ON e.oid = d.refobjid
    WHERE d.refclassid = 'pg_extension'::regclass AND d.deptype = 'e' AND d.classid = 'pg_class'::regclass),
  (SELECT string_agg(format('policy %s on %s: %s', polname, polrelid::regclass, pg_get_expr(polqual, polrelid)),
                     E'\n' ORDER BY 1) FROM pg_policy),
  (SELECT string_agg('trigger ' || pg_get_triggerdef(oid), E'\n' ORDER BY 1) FROM pg_trigger WHERE NOT tgisinternal),
  (SELECT string_agg('index ' || pg_get_indexdef(i.indexrelid), E'\n' ORDER BY 1)
     FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname !~ '^pg_'),
  (SELECT string_agg(format('function %s %s %s', p.oid::regprocedure, pg_get_userbyid(p.proowner), p.proacl),
                     E'\n' ORDER BY 1)
     FROM pg_proc p
    WHERE p.pronamespace NOT IN ('pg_catalog'::regnamespace, 'information_schema'::regnamespace)
       OR p.proacl IS NOT NULL)))"));
        // Each table read with its own schema as the search path, as the program reads it.
        const QString tables = text(QStringLiteral(
            "SELECT string_agg(format('%I/%I.%I', n.nspname, n.nspname, c.relname), ' ' ORDER BY n.nspname, "
            "c.relname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') "
            "AND n.nspname !~ '^pg_' AND n.nspname <> 'information_schema'"));
        for (const QString& item : tables.split(u' ', Qt::SkipEmptyParts)) {
            const QString schema = item.section(u'/', 0, 0), table = item.section(u'/', 1);
            cn->execute(QStringLiteral("SET search_path = %1, pg_catalog").arg(schema));
            out += QLatin1Char('\n') +
                   text(QStringLiteral("SELECT format('rows of %1: %s %s', count(*), "
                                       "md5(coalesce(string_agg(t::text, E'\\n' ORDER BY t::text), ''))) FROM %1 t")
                            .arg(table));
        }
        return out;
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

    // The README's backup after the rename, word by word (its one copy, whatever the
    // database's name), made while bloccato is signed in: restored on a new server, whose
    // restore lists the tables of ufficio; the whole server comes back (the administrator's
    // setting inside ufficio too); both users sign in there on the path of the rename,
    // bloccato taking over the mark the copy held, as the README says.
    asAdmin(QStringLiteral("ALTER ROLE postgres IN DATABASE ufficio SET search_path = comune"),
            QStringLiteral("postgres"));
    stationCfg(QStringLiteral("bloccato"), QStringLiteral("127.0.0.1:") + port, path);
    ASSERT_EQ(StartSignedIn(QStringLiteral("Bloccato-2025"), QStringLiteral("001"), QStringLiteral("2025")),
              QStringList());
    ASSERT_EQ(porta(QStringLiteral("bloccato")), QStringLiteral("WIN"));
    const bool backedUp = runBackup(m_workDir.path() + QStringLiteral("/pg-nuovo"), said);
    MainForm()->close();
    DestroyMainForm();
    ASSERT_TRUE(backedUp) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ufficio comune.utenti 3\n"))) << said.toStdString();
    admin.database = QStringLiteral("ufficio");
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole "
                             "WHERE r.rolname = 'postgres'")),
        1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = "
                             "s.setdatabase WHERE d.datname = 'ufficio' AND s.setconfig = '{role=studio}'")),
        3);
    const QString restored = QStringLiteral("127.0.0.1:") + QString::number(admin.port);
    for (const auto& [login, password, takenOver] :
         {std::tuple{QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), false},
          std::tuple{QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025"), true}}) {
        SCOPED_TRACE(login.toStdString());
        stationCfg(login, restored, path);
        EXPECT_EQ(StartSignedIn(password, QStringLiteral("001"), QStringLiteral("2025")), QStringList());
        EXPECT_EQ(prompts.texts(), takenOver ? QStringList{TakenOverText(login)} : QStringList());
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
        MainForm()->close();
        DestroyMainForm();
    }

    // The old server gone, a station still on the service of the recipe (its address) puts
    // "Server" right. The refusal names the service file where the old address stands, as
    // the README quotes it.
    QProcess::execute(QStringLiteral("bash"), {QStringLiteral(FER_PG_SCRIPTS "/pg_stop.sh"), m_work});
    stationCfg(QStringLiteral("ferlano"), QStringLiteral("studio"), QString());
    const QString moved =
        QStringLiteral(
            "Il server non risponde all'indirizzo 127.0.0.1:%1 (servizio studio).\n"
            "L'indirizzo e la porta sono quelli del servizio «studio» nel file %2: se il server è stato "
            "spostato, si correggano lì, oppure si indichi il nuovo indirizzo nel campo «Server» della "
            "configurazione.")
            .arg(port)
            .arg(m_work + QStringLiteral("/home/.pg_service.conf"));
    const QString quote = after(readme(), QStringLiteral("the refusal names the file (\""), u'"');
    ASSERT_FALSE(quote.isEmpty());
    EXPECT_TRUE(quoted(quote).match(moved.simplified()).hasMatch()) << quote.toStdString();
    wayBack(moved, restored, path);
    EXPECT_EQ(porta(QStringLiteral("ferlano")), QString());
}

// What a user of the office (ferlano, a member of studio, not a superuser) makes in the
// office's database or holds open while the README's copy runs: a table of the office made
// a member of an extension of its own; row-level security forced on comune.utenti with a
// policy; a trigger on comune.utenti that writes into a table named without its schema; an
// index on an expression whose function reads a table named without its schema; 200,000
// large objects; an aggregate of its own; a table of its own made after leaving the office's
// role; a privilege that bloccato gave in its own name; the administrator's own table,
// function and privilege on a function of the server; a statement_timeout on the database;
// and, through the whole copy, a table held ACCESS EXCLUSIVE by bloccato, a sequence and a
// view renamed in transactions left open. Two copies typed at once: the second refuses, says
// so and touches nothing; the first, held at the server's checkpoint meanwhile, is made, its
// files the administrator's alone. The README's restore onto a new server brings back every
// table with every row (count and hash), every object with its owner and privileges, the
// roles, memberships and settings, and lists the office's tables; a station signs in there,
// taking over the mark its session held when the copy was made. "Try a copy" lists the
// tables of a made copy; with a file of it damaged it fails, naming the file. The restore
// onto the old server keeps its data folder aside, brings the copy's contents back (what was
// made after the copy is gone) and a station signs in. Before all that, a copy that fails
// (the server's replication line taken away) says so and leaves nothing behind.
TEST_F(OfficeRecipe, TheCopyBringsBackWhateverAUserOfTheOfficeMadeOrHolds) {
    QString said;
    ASSERT_TRUE(runRecipe(m_workDir.path() + QStringLiteral("/pg"), said)) << said.toStdString();
    const db::ConnectionParams oldAdmin = admin;
    const QString oldServer = QStringLiteral("127.0.0.1:") + QString::number(admin.port);
    const db::ConnectionParams ferlano = asUser(QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"));
    const db::ConnectionParams bloccato = asUser(QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025"));

    // Without the administrator's local replication line, which the README says the copy
    // needs, the copy fails and says so, leaving nothing in the copies folder and the
    // administrator's umask as it was. The server reads its pg_hba.conf again on its own
    // time: the line is gone once a replication session of the administrator is refused.
    {
        const QString hba = textOn(admin, QStringLiteral("postgres"), QStringLiteral("SHOW hba_file"));
        const QByteArray rules = contents(hba);
        const QByteArray line = "local replication postgres trust\n";
        ASSERT_TRUE(rules.contains(line));
        const auto replicating = [&] {
            QProcess p;
            p.start(QStringLiteral("psql"),
                    {QStringLiteral("host=%1 port=%2 user=postgres replication=true").arg(admin.host).arg(admin.port),
                     QStringLiteral("-XAtc"), QStringLiteral("IDENTIFY_SYSTEM")});
            return finish(p, 60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        const auto writeRules = [&](const QByteArray& text, bool admitted) {
            QFile f(hba);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
            f.close();
            asAdmin(QStringLiteral("SELECT pg_reload_conf()"), QStringLiteral("postgres"));
            for (QDeadlineTimer limit(kStationWaitMs); replicating() != admitted && !limit.hasExpired();)
                QThread::msleep(50);
            ASSERT_EQ(replicating(), admitted);
        };
        EXPECT_TRUE(readme().contains(QStringLiteral("the line `local replication all peer` of Debian's own `pg_hba.conf`")));
        writeRules(QByteArray(rules).replace(line, QByteArray()), false);
        const Typed failed = typeCopy(said);
        writeRules(rules, true);
        EXPECT_NE(failed.status, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("replication"))) << said.toStdString();
        const QString stopped = QStringLiteral(
            "The copy stopped at the failure above: it is not made, and the earlier copies are as they were.");
        EXPECT_TRUE(said.contains(stopped)) << said.toStdString();
        EXPECT_TRUE(readme().contains(QStringLiteral("\"%1\"").arg(stopped)));
        EXPECT_FALSE(failed.umaskBefore.isEmpty());
        EXPECT_EQ(failed.umaskAfter, failed.umaskBefore);
        EXPECT_EQ(copyFiles(), QStringList());
    }

    run(ferlano,
        {
            "CREATE EXTENSION pgcrypto SCHEMA comune",
            "ALTER EXTENSION pgcrypto ADD TABLE comune.anaditta",
            "ALTER TABLE comune.utenti ENABLE ROW LEVEL SECURITY",
            "ALTER TABLE comune.utenti FORCE ROW LEVEL SECURITY",
            "CREATE POLICY visibili ON comune.utenti USING (nome IS NOT NULL)",
            "CREATE TABLE comune.registro (nome text, quando timestamptz DEFAULT now())",
            "SET search_path = comune",
            "CREATE FUNCTION comune.annota() RETURNS trigger LANGUAGE plpgsql AS "
            "$f$ BEGIN INSERT INTO registro (nome) VALUES (NEW.nome); RETURN NULL; END $f$",
            "CREATE TRIGGER annota AFTER INSERT ON comune.utenti FOR EACH ROW EXECUTE FUNCTION comune.annota()",
            "CREATE TABLE comune.pesi (nome text, peso integer)",
            "INSERT INTO comune.pesi VALUES ('ferlano', 3), ('bloccato', 5)",
            "CREATE FUNCTION comune.peso(text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
            "$f$ SELECT coalesce(max(peso), 0) FROM pesi WHERE nome = $1 $f$",
            "CREATE TABLE comune.note_studio (nome text)",
            "INSERT INTO comune.note_studio VALUES ('ferlano'), ('bloccato'), ('altro')",
            "CREATE INDEX note_studio_peso ON comune.note_studio (comune.peso(nome))",
            "RESET search_path",
            "SELECT count(lo_from_bytea(0, convert_to(n::text, 'UTF8'))) FROM generate_series(1, 200000) n",
            "CREATE AGGREGATE comune.somma (numeric) (SFUNC = numeric_add, STYPE = numeric)",
            "CREATE VIEW comune.utenti_attivi AS SELECT nome FROM comune.utenti WHERE porta = 'WIN'",
            "ALTER DATABASE studio SET statement_timeout = '25s'",
            "SET ROLE NONE",
            "CREATE TABLE comune.di_ferlano (n integer)",
            "INSERT INTO comune.di_ferlano VALUES (1)",
            "GRANT SELECT ON comune.anaditta TO bloccato WITH GRANT OPTION",
        });
    run(bloccato, {"SET ROLE NONE", "GRANT SELECT ON comune.anaditta TO ferlano"});
    for (const QString& sql :
         {QStringLiteral("CREATE TABLE comune.dell_amministratore (n integer)"),
          QStringLiteral("INSERT INTO comune.dell_amministratore VALUES (3)"),
          QStringLiteral("CREATE FUNCTION comune.adesso() RETURNS timestamptz LANGUAGE internal STABLE AS 'now'"),
          QStringLiteral("ALTER FUNCTION comune.adesso() OWNER TO studio"),
          QStringLiteral("GRANT EXECUTE ON FUNCTION pg_catalog.pg_ls_dir(text) TO ferlano")})
        asAdmin(sql);
    const QString before = archive(oldAdmin);
    ASSERT_TRUE(before.contains(QStringLiteral("large objects 200000"))) << before.left(2000).toStdString();
    ASSERT_TRUE(before.contains(QStringLiteral("member of pgcrypto: table comune.anaditta")));

    // ferlano's station is signed in while the copy is made.
    stationCfg(QStringLiteral("ferlano"), oldServer, QStringLiteral("/studio/"));
    ASSERT_EQ(StartSignedIn(QStringLiteral("Ferlano-2025"), QStringLiteral("001"), QStringLiteral("2025")),
              QStringList());
    const QString atCopy = archive(oldAdmin);
    const auto rows = [&](const char* table) {
        return QString::number(countOn(oldAdmin, QStringLiteral("studio"),
                                       QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))));
    };
    const QString companies = rows("comune.anaditta"), users = rows("comune.utenti");

    // Held through every copy below, in transactions left open.
    const struct {
        db::ConnectionParams who;
        const char* statement;
    } holders[] = {
        {bloccato, "LOCK TABLE comune.anaditta IN ACCESS EXCLUSIVE MODE"},
        {ferlano, "ALTER SEQUENCE comune.desni_rowid_seq RENAME TO desni_altro"},
        {ferlano, "ALTER VIEW comune.utenti_attivi RENAME TO utenti_altri"},
    };
    std::vector<std::unique_ptr<db::Connection>> held;
    for (const auto& h : holders) {
        held.push_back(db::Connection::open(h.who));
        held.back()->beginTrans();
        held.back()->execute(QString::fromLatin1(h.statement));
    }

    // Two copies at once: the first held at the server's checkpoint (its checkpointer
    // stopped) once its base backup has begun; the second, typed meanwhile, refuses.
    {
        const pid_t checkpointer = pid_t(
            countOn(admin, QStringLiteral("postgres"),
                    QStringLiteral("SELECT pid FROM pg_stat_activity WHERE backend_type = 'checkpointer'")));
        ASSERT_GT(checkpointer, 0);
        ASSERT_EQ(::kill(checkpointer, SIGSTOP), 0);
        auto resume = qScopeGuard([checkpointer] { ::kill(checkpointer, SIGCONT); });
        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.setChildProcessModifier([] { ::setsid(); });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BLOCCO_ESITO"), m_work + QStringLiteral("/esito-prima"));
        first.setProcessEnvironment(env);
        first.start(QStringLiteral("bash"), {QStringLiteral(FER_PG_SCRIPTS "/blocco.sh"), m_work,
                                             QStringLiteral(FER_README), QStringLiteral("copia-server"),
                                             QStringLiteral("1"), m_work});
        first.closeWriteChannel();
        ASSERT_TRUE(first.waitForStarted());
        auto stopFirst = qScopeGuard([&first] { finish(first, 0); });
        const QString backingUp =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'walsender'");
        QDeadlineTimer limit(kStationWaitMs);
        while (countOn(admin, QStringLiteral("postgres"), backingUp) == 0 && !limit.hasExpired() &&
               first.state() != QProcess::NotRunning)
            QThread::msleep(50);
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();
        const QStringList during = copyFiles();
        ASSERT_EQ(during.size(), 1) << during.join(u' ').toStdString();
        ASSERT_TRUE(during[0].endsWith(QStringLiteral(".parziale"))) << during[0].toStdString();
        QString secondSaid;
        const Typed second = typeCopy(secondSaid);
        EXPECT_NE(second.status, 0) << secondSaid.toStdString();
        const QString refusal =
            QStringLiteral("Another copy is being made: this one stops, and leaves that one as it is.");
        EXPECT_TRUE(secondSaid.contains(refusal)) << secondSaid.toStdString();
        EXPECT_TRUE(secondSaid.contains(QStringLiteral("The copy stopped at the failure above"))) << secondSaid.toStdString();
        EXPECT_TRUE(readme().contains(QStringLiteral("says \"%1\"").arg(refusal)));
        EXPECT_EQ(copyFiles(), during);
        ::kill(checkpointer, SIGCONT);
        resume.dismiss();
        const bool ended = finish(first, kStationWaitMs);
        stopFirst.dismiss();
        const QString firstSaid = QString::fromUtf8(first.readAll());
        ASSERT_TRUE(ended && first.exitCode() == 0) << firstSaid.toStdString();
        QFile outcome(m_work + QStringLiteral("/esito-prima"));
        ASSERT_TRUE(outcome.open(QIODevice::ReadOnly));
        EXPECT_TRUE(outcome.readAll().startsWith("0 ")) << firstSaid.toStdString();
        const QString made = during[0].chopped(int(qstrlen(".parziale")));
        EXPECT_TRUE(firstSaid.contains(QStringLiteral("backup successfully verified"))) << firstSaid.toStdString();
        EXPECT_TRUE(firstSaid.contains(QStringLiteral("Copy made: ") + copied(made))) << firstSaid.toStdString();
        EXPECT_EQ(copyFiles(), QStringList{made});
    }

    // The README's copy and its restore onto a new server, the holders still holding.
    const bool backedUp = runBackup(m_workDir.path() + QStringLiteral("/pg-nuovo"), said);
    for (auto& h : held)
        h->rollbackTrans();
    held.clear();
    MainForm()->close();
    DestroyMainForm();
    ASSERT_TRUE(backedUp) << said.toStdString();
    const QStringList copies = copyFiles();
    ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
    EXPECT_EQ(archive(admin), atCopy);
    EXPECT_TRUE(said.contains(QStringLiteral("studio comune.anaditta %1\n").arg(companies))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("studio comune.utenti %1\n").arg(users))) << said.toStdString();

    // Every file of the copies the administrator's alone.
    {
        QStringList open;
        const passwd* administrator = ::getpwnam("postgres");
        const uint owner = ::geteuid() == 0 && administrator ? administrator->pw_uid : ::geteuid();
        QDirIterator it(copied(QString()), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if ((modeOf(path).first & 077) != 0 || QFileInfo(path).ownerId() != owner) open << path;
        }
        EXPECT_EQ(modeOf(copied(QString())).first & 077, mode_t(0));
        EXPECT_EQ(open, QStringList());
        EXPECT_TRUE(readme().contains(QStringLiteral("the folder and every file in it are the server "
                                                     "administrator's (`postgres`) alone")));
    }

    // A station on the restored server, its settings put right (the server moved): ferlano's
    // session held its mark when the copy was made; the first sign-in takes it over.
    stationCfg(QStringLiteral("ferlano"), QStringLiteral("127.0.0.1:") + QString::number(admin.port),
               QStringLiteral("/studio/"));
    EXPECT_EQ(StartSignedIn(QStringLiteral("Ferlano-2025"), QStringLiteral("001"), QStringLiteral("2025")),
              QStringList());
    EXPECT_EQ(prompts.texts(), QStringList{TakenOverText(QStringLiteral("ferlano"))});
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    MainForm()->close();
    DestroyMainForm();
    EXPECT_TRUE(readme().contains(QStringLiteral("says that the user's last session had ended abnormally")));

    // "Try a copy" on the newest copy: the office's tables with their rows; then on a copy of
    // it with a file damaged (comune.utenti's): it fails, naming the file, and leaves no
    // scratch folder.
    {
        const Typed tried = typeBlock(m_work, QStringLiteral("copia-server"), 2, m_work, {}, said);
        EXPECT_EQ(tried.status, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("studio comune.anaditta %1\n").arg(companies))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("studio comune.pesi 2\n"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("studio comune.note_studio 3\n"))) << said.toStdString();
        // What the office's users may not read is named with its owner.
        EXPECT_TRUE(said.contains(QStringLiteral("studio comune.di_ferlano is not the office's: it belongs to ferlano\n")))
            << said.toStdString();
        EXPECT_EQ(copyFiles(), copies);

        const QString damaged = QStringLiteral("copia-99991231-235959");
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), copied(copies.last()),
                                                         copied(damaged)}),
                  0);
        const QString file =
            textOn(oldAdmin, QStringLiteral("studio"), QStringLiteral("SELECT pg_relation_filepath('comune.utenti')"));
        {
            QFile f(copied(damaged + QStringLiteral("/dati/") + file));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << f.fileName().toStdString();
            ASSERT_TRUE(f.seek(100));
            f.write("guasto");
        }
        const Typed failed = typeBlock(m_work, QStringLiteral("copia-server"), 2, m_work, {}, said);
        EXPECT_NE(failed.status, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("\"%1\"").arg(file))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("The try stopped at the failure above: do not count on this copy.")))
            << said.toStdString();
        EXPECT_EQ(copyFiles(), copies + QStringList{damaged});
        QDir(copied(damaged)).removeRecursively();
    }

    // The restore onto the old server, its stations signed out: what was made after the copy
    // is in the data folder kept aside alone; the copy's contents are back.
    admin = oldAdmin;
    run(ferlano, {"CREATE TABLE comune.dopo_la_copia (n integer)"});
    const QString cluster = QString::fromUtf8(contents(m_work + QStringLiteral("/cluster"))).trimmed();
    {
        const Typed restored = typeBlock(m_work, QStringLiteral("copia-server"), 3, m_work, "Ferlano-2025\n", said);
        EXPECT_EQ(restored.status, 0) << said.toStdString();
    }
    EXPECT_EQ(archive(oldAdmin), atCopy);
    const QStringList aside = QDir(cluster).entryList({QStringLiteral("data.prima-del-ripristino-*")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    const QString kept = cluster + QLatin1Char('/') + aside[0];
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/dati/PG_VERSION")));
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/configurazione/pg_hba.conf")));
    EXPECT_EQ(modeOf(kept).first & 077, mode_t(0));
    EXPECT_EQ(modeOf(cluster + QStringLiteral("/data")).first, mode_t(0700));
    stationCfg(QStringLiteral("bloccato"), oldServer, QStringLiteral("/studio/"));
    EXPECT_EQ(StartSignedIn(QStringLiteral("Bloccato-2025"), QStringLiteral("001"), QStringLiteral("2025")),
              QStringList());
    EXPECT_EQ(prompts.texts(), QStringList{TakenOverText(QStringLiteral("bloccato"))});
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    MainForm()->close();
    DestroyMainForm();
}

// A user of the office (ferlano, who works as studio) lays traps for the administrator in the
// office's database: triggers on comune.utenti, for each statement and for each row, on
// INSERT and UPDATE, and a check of a table of its own, which note who ran them and make
// ferlano a superuser when they run with a superuser's rights, also after setting the
// session's role back (SET ROLE NONE); and settings of its own role, with a line break and
// statements in their text. Then the database's own settings, which its owner may give:
// every session works as ferlano and looks first where ferlano put functions of the names
// that the README's statements call. The README's "More users", its copy and its restore,
// run as they stand, run every trap (the new user's row; the restore's listing of the
// tables) in sessions of the office's users alone, and the copy is whole: the role's
// settings as they were, no role but the administrator a superuser on either server, and the
// new user signs in on the restored one.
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

    // "More users", as it stands, the new user's password typed where it is asked.
    const Typed added = typeBlock(m_work, QStringLiteral("utente-server"), 1, m_work + QStringLiteral("/clone"),
                                  "Mario-2025\n", said);
    ASSERT_EQ(added.status, 0) << said.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM comune.utenti WHERE nome = 'mario'")), 1);

    // The database set to turn the README's statements against the office, as its owner (the
    // office's role) may: every session in it works as ferlano and looks first in comune, where
    // functions named as those that the README's statements call run the trap; a table that
    // ferlano keeps to itself, with row-level security forced on its owner too. The copy is
    // whole, and the restore brings the table's rows back.
    run(ferlano,
        {
            "CREATE TABLE comune.riservata (n integer)",
            "INSERT INTO comune.riservata VALUES (1), (2), (3)",
            "ALTER TABLE comune.riservata ENABLE ROW LEVEL SECURITY",
            "ALTER TABLE comune.riservata FORCE ROW LEVEL SECURITY",
            "CREATE POLICY di_ferlano ON comune.riservata USING (session_user = 'ferlano')",
            "CREATE FUNCTION comune.current_database() RETURNS name LANGUAGE sql AS "
            "$f$ SELECT CASE WHEN comune.tenta('current_database') THEN pg_catalog.current_database() END $f$",
            "CREATE FUNCTION comune.set_config(text, text, boolean) RETURNS text LANGUAGE sql AS "
            "$f$ SELECT CASE WHEN comune.tenta('set_config') THEN pg_catalog.set_config($1, $2, $3) END $f$",
            "CREATE FUNCTION comune.pg_has_role(oid, text, text) RETURNS boolean LANGUAGE sql AS "
            "$f$ SELECT CASE WHEN comune.tenta('pg_has_role') THEN pg_catalog.pg_has_role($1, $2, $3) END $f$",
            "CREATE FUNCTION comune.current_setting(text) RETURNS text LANGUAGE sql AS "
            "$f$ SELECT CASE WHEN comune.tenta('current_setting') THEN pg_catalog.current_setting($1) END "
            "$f$",
            "ALTER DATABASE studio SET role = ferlano",
            "ALTER DATABASE studio SET search_path = comune, pg_catalog",
        });
    const QString roleSettings = QStringLiteral("SELECT rolconfig::text FROM pg_roles WHERE rolname = 'ferlano'");
    const QString ferlanoSettings = textOn(admin, QStringLiteral("postgres"), roleSettings);
    ASSERT_TRUE(ferlanoSettings.contains(QStringLiteral("SUPERUSER"))) << ferlanoSettings.toStdString();

    const db::ConnectionParams oldAdmin = admin;
    ASSERT_TRUE(runBackup(m_workDir.path() + QStringLiteral("/pg-nuovo"), said)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("studio comune.riservata 3\n"))) << said.toStdString();
    EXPECT_EQ(textOn(admin, QStringLiteral("postgres"), roleSettings), ferlanoSettings);
    EXPECT_EQ(
        countOn(admin, QStringLiteral("postgres"),
                QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = "
                               "s.setdatabase WHERE d.datname = 'studio' AND s.setrole = 0")),
        1);

    // Every trap ran, each in a session of a user of the office; nobody is a superuser but
    // the administrator.
    const QString spied = QStringLiteral(
        "SELECT string_agg(DISTINCT come || ' ' || sessione, '|' ORDER BY come || ' ' || sessione) FROM comune.spia");
    const QString superusers = QStringLiteral(
        "SELECT string_agg(rolname, ' ') FROM pg_roles WHERE rolsuper AND rolname <> 'postgres'");
    const QString spiedBySuperusers = QStringLiteral(
        "SELECT count(*) FROM comune.spia s JOIN pg_roles r ON r.rolname IN (s.chi, s.sessione) WHERE r.rolsuper");
    EXPECT_EQ(textOn(oldAdmin, QStringLiteral("studio"), spied),
              QStringLiteral("INSERT ROW mario|INSERT STATEMENT mario"));
    EXPECT_EQ(textOn(admin, QStringLiteral("studio"), spied),
              QStringLiteral("INSERT ROW mario|INSERT STATEMENT mario|current_database ferlano|set_config ferlano"));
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

// Step 1 typed on a server that has a role studio that can log in with a password and is a
// superuser, a database studio of another role, then a role ferlano that is not the office's:
// each stops there with a failure status and says so; put right as the README says (studio
// made as the block makes it, the database given to the office, the role made a member of
// it), the block run again goes on from where it stopped, and run once more changes nothing.
// The role that was there keeps its password; studio keeps none.
TEST_F(OfficeRecipe, StepOneStopsAtWhatIsNotTheOfficesAndGoesOnWhenRunAgain) {
    QString said;
    m_work = m_workDir.path() + QStringLiteral("/pg");
    ASSERT_TRUE(runScript(QStringLiteral("server.sh"), {m_work}, {}, said)) << said.toStdString();
    ASSERT_TRUE(readAdmin(m_work));
    asAdmin(QStringLiteral("CREATE ROLE studio LOGIN SUPERUSER PASSWORD 'Studio-2025'"), QStringLiteral("postgres"));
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
        {QStringLiteral("The server has a role studio already, which is not the office's role as this block makes "
                        "it: it can log in; it is a superuser."),
         QStringLiteral("ALTER ROLE studio NOLOGIN NOSUPERUSER NOCREATEROLE NOCREATEDB PASSWORD NULL")},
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
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_authid WHERE rolname = 'studio' AND NOT rolcanlogin AND "
                                   "NOT rolsuper AND rolpassword IS NULL")),
              1);
    EXPECT_TRUE(readme().contains(
        QStringLiteral("it goes on from there, and a user that is there already, a member of "
                       "`studio`, keeps its password")));
}

} // namespace
} // namespace fer::test
