// The sample archives loaded onto a server with ferlano_sample --server, as an office
// would: an office's archives are never dropped unless asked for, and a server that wants
// a password gets it asked.
#include "generator/Sample.h"
#include "platform/db/Connection.h"
#include "support/OwnServer.h"
#include "support/Stations.h"
#include "support/TestDb.h"
#include "types/AppError.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using fer::test::Backend;

namespace {

struct LoaderRun {
    int code = -1;
    QString said; // standard error and output
};

LoaderRun loader(const fer::db::ConnectionParams& p, const QStringList& more = {},
                 const QByteArray& input = {}) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(FER_SAMPLE_TOOL),
               QStringList{QStringLiteral("--server"),
                           QStringLiteral("%1 %2 %3 %4").arg(p.host).arg(p.port).arg(p.user, p.database)} +
                   more);
    tool.write(input);
    tool.closeWriteChannel();
    LoaderRun r;
    if (!tool.waitForFinished(fer::test::kStationWaitMs)) return r;
    r.code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    r.said = QString::fromUtf8(tool.readAll());
    return r;
}

int count(fer::db::Connection& c, const QString& sql) {
    return c.openRecordset(sql).value(0).toInt();
}

// Gives the database of `c` to a role of the office (NOLOGIN, as an office makes it) and
// returns the role's name.
QString toOfficeRole(fer::db::Connection& c) {
    const QString role = QStringLiteral("studio_%1").arg(QCoreApplication::applicationPid());
    if (count(c, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(role)) == 0)
        c.execute(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
    c.execute(
        QStringLiteral("ALTER DATABASE %1 OWNER TO %2")
            .arg(c.openRecordset(QStringLiteral("SELECT current_database()")).value(0).toString(), role));
    return role;
}

} // namespace

TEST(SampleOnAServer, ExistingSchemasAreReplacedOnlyWhenAskedFor) {
    FER_ARCHIVES(a, Backend::PostgreSQL); // the database holds schemas comune and ditt001
    toOfficeRole(a.comune());
    a.comune().execute(
        QStringLiteral("INSERT INTO utenti (nome, ditta, livello, porta) VALUES ('UFFICIO', '', 0, '')"));
    fer::db::ConnectionParams p = a.commonParams();

    const LoaderRun refused = loader(p);
    EXPECT_EQ(refused.code, 1) << refused.said.toStdString();
    EXPECT_EQ(refused.said,
              QStringLiteral("Il database %1 contiene già gli schemi comune, ditt001: non li sostituisco, "
                             "per non cancellare gli archivi che contengono.\nPer sostituirli con gli "
                             "archivi di esempio (i loro dati vanno persi) aggiungere l'opzione "
                             "--sostituisci.\n")
                  .arg(p.database));
    EXPECT_EQ(count(a.comune(), QStringLiteral("SELECT count(*) FROM utenti WHERE nome = 'UFFICIO'")), 1);
    EXPECT_EQ(count(a.comune(), QStringLiteral("SELECT count(*) FROM information_schema.schemata "
                                               "WHERE schema_name LIKE 'ditt%'")),
              1);
    // Through the library as well, in one transaction: nothing written.
    EXPECT_THROW(fer::sample::writeServerArchives(p, fer::sample::Existing::Refuse), fer::AppError);
    EXPECT_EQ(count(a.comune(), QStringLiteral("SELECT count(*) FROM utenti WHERE nome = 'UFFICIO'")), 1);

    const LoaderRun replaced = loader(p, {QStringLiteral("--sostituisci")});
    EXPECT_EQ(replaced.code, 0) << replaced.said.toStdString();
    EXPECT_TRUE(replaced.said.startsWith(
        QStringLiteral("Sostituisco nel database %1 gli schemi comune, ditt001: i dati "
                       "che contenevano vanno persi.\n")
            .arg(p.database)))
        << replaced.said.toStdString();
    EXPECT_EQ(count(a.comune(), QStringLiteral("SELECT count(*) FROM utenti WHERE nome = 'UFFICIO'")), 0);
    EXPECT_EQ(count(a.comune(), QStringLiteral("SELECT count(*) FROM anaditta")), 5);
}

TEST(SampleOnAServer, AnEmptyDatabaseIsLoadedWithoutTheOption) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    fer::db::ConnectionParams p = a.commonParams();
    a.comune().execute(QStringLiteral("DROP SCHEMA comune CASCADE"));
    a.comune().execute(QStringLiteral("DROP SCHEMA ditt001 CASCADE"));
    toOfficeRole(a.comune());
    const LoaderRun run = loader(p);
    EXPECT_EQ(run.code, 0) << run.said.toStdString();
    p.searchPath = QStringLiteral("comune");
    EXPECT_EQ(count(*fer::db::Connection::open(p), QStringLiteral("SELECT count(*) FROM anaditta")), 5);
}

// The loader ended while it writes the large company, after the sample's tables: the
// database is as it was, so the next load goes on without --sostituisci. The server holds
// the loader at the large company's first table (an event trigger that waits); there it is
// killed, and its session ends as the server ends the session of a program that is gone.
TEST(SampleOnAServer, ALoaderKilledInTheLargeCompanyLeavesNothing) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    toOfficeRole(a.comune());
    fer::db::ConnectionParams p = a.commonParams();
    a.comune().execute(QStringLiteral("DROP SCHEMA comune CASCADE"));
    a.comune().execute(QStringLiteral("DROP SCHEMA ditt001 CASCADE"));
    a.comune().execute(QStringLiteral("CREATE FUNCTION public.attendi() RETURNS event_trigger LANGUAGE "
                                      "plpgsql AS $$ BEGIN IF EXISTS (SELECT 1 FROM "
                                      "pg_event_trigger_ddl_commands() WHERE schema_name = 'ditt900') THEN "
                                      "PERFORM pg_sleep(120); END IF; END $$"));
    a.comune().execute(
        QStringLiteral("CREATE EVENT TRIGGER attendi ON ddl_command_end EXECUTE FUNCTION public.attendi()"));
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(FER_SAMPLE_TOOL),
               {QStringLiteral("--server"),
                QStringLiteral("%1 %2 %3 %4").arg(p.host).arg(p.port).arg(p.user, p.database),
                QStringLiteral("--conti"), QStringLiteral("500")});
    tool.closeWriteChannel();
    // Held at the large company.
    ASSERT_TRUE(fer::test::waitWhileRunning(
        {&tool},
        [&] {
            return count(a.comune(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                    "current_database() AND wait_event = 'PgSleep'")) == 1;
        },
        "the loader held at the large company"));
    tool.kill();
    ASSERT_TRUE(tool.waitForFinished(fer::test::kStationWaitMs));
    a.comune().execute(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                       "current_database() AND wait_event = 'PgSleep'"));
    a.comune().execute(QStringLiteral("DROP EVENT TRIGGER attendi"));
    ASSERT_TRUE(fer::test::waitWhileRunning(
        {},
        [&] {
            return count(a.comune(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                    "current_database() AND pid <> pg_backend_pid() "
                                                    "AND state <> 'idle'")) == 0;
        },
        "the killed loader's session ended"));
    EXPECT_EQ(count(a.comune(),
                    QStringLiteral("SELECT count(*) FROM information_schema.schemata WHERE schema_name = "
                                   "'comune' OR schema_name LIKE 'ditt%'")),
              0);
    const LoaderRun again = loader(p);
    EXPECT_EQ(again.code, 0) << again.said.toStdString();
    p.searchPath = QStringLiteral("comune");
    EXPECT_EQ(count(*fer::db::Connection::open(p), QStringLiteral("SELECT count(*) FROM anaditta")), 5);
}

// A server with password logins: the loader asks for the password (here on its standard
// input, not a terminal) and says in Italian when it is wrong.
TEST(SampleOnAServer, AServerWithPasswordsGetsItAsked) {
    FER_OWN_SERVER(server);
    fer::test::OnOwnServer onIt(server);
    fer::db::ConnectionParams p = *fer::test::pgServer();
    {
        auto admin = fer::db::Connection::open(p);
        toOfficeRole(*admin);
        admin->execute(QStringLiteral("ALTER ROLE %1 PASSWORD 'segreta'").arg(p.user));
        QFile hba(server.dataFolder() + QStringLiteral("/pg_hba.conf"));
        ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hba.write("local all all scram-sha-256\n");
        hba.close();
        admin->execute(QStringLiteral("SELECT pg_reload_conf()"));
    }
    const QString prompt =
        QStringLiteral("Password dell'utente %1 sul server %2: ").arg(p.user, fer::db::serverAddress(p));

    const LoaderRun wrong = loader(p, {}, "sbagliata\nsbagliata\nsbagliata\n");
    EXPECT_EQ(wrong.code, 1);
    EXPECT_EQ(wrong.said.count(prompt), 3) << wrong.said.toStdString();
    EXPECT_TRUE(wrong.said.contains(QStringLiteral("La password dell'utente «%1» non è valida").arg(p.user)))
        << wrong.said.toStdString();

    const LoaderRun right = loader(p, {}, "segreta\n");
    EXPECT_EQ(right.code, 0) << right.said.toStdString();
    EXPECT_EQ(right.said.count(prompt), 1) << right.said.toStdString();
    p.password = QStringLiteral("segreta");
    p.searchPath = QStringLiteral("comune");
    EXPECT_EQ(count(*fer::db::Connection::open(p), QStringLiteral("SELECT count(*) FROM anaditta")), 5);
}

// Whoever loads them (here the server's administrator), the archives belong to the owner of
// the database, the office's role, so that its members can use them; a role that cannot
// act for the owner, and a database of the administrator's, are refused with the role to use.
TEST(SampleOnAServer, TheArchivesGoToTheOfficesRole) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    fer::db::ConnectionParams p = a.commonParams();
    const QString database = p.database;
    a.comune().execute(QStringLiteral("DROP SCHEMA comune CASCADE"));
    a.comune().execute(QStringLiteral("DROP SCHEMA ditt001 CASCADE"));
    auto schemas = [&] {
        return count(a.comune(),
                     QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'comune' OR "
                                    "nspname LIKE 'ditt%'"));
    };

    // The database of the administrator: refused, nothing written.
    const LoaderRun administrator = loader(p);
    EXPECT_EQ(administrator.code, 1);
    EXPECT_TRUE(administrator.said.startsWith(
        QStringLiteral(
            "Il database %1 appartiene all'amministratore del server (%2): gli archivi sarebbero suoi")
            .arg(database, p.user)))
        << administrator.said.toStdString();
    EXPECT_TRUE(
        administrator.said.contains(QStringLiteral("ALTER DATABASE %1 OWNER TO studio;").arg(database)));
    EXPECT_EQ(schemas(), 0);

    const QString office = toOfficeRole(a.comune());
    // A role that is not a member of the office's role: refused, naming it.
    const QString stranger = QStringLiteral("estraneo_%1").arg(QCoreApplication::applicationPid());
    a.comune().execute(QStringLiteral("CREATE ROLE %1 LOGIN").arg(stranger));
    fer::db::ConnectionParams other = p;
    other.user = stranger;
    const LoaderRun refused = loader(other);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.said,
              QStringLiteral("L'utente %1 non può creare gli archivi per conto di %2, proprietario del "
                             "database %3.\nEseguire il caricamento come un utente membro di %2 "
                             "(GRANT %2 TO %1) o come amministratore del server.\n")
                  .arg(stranger, office, database));
    EXPECT_EQ(schemas(), 0);

    // The administrator loads: everything is the office's.
    const LoaderRun loaded = loader(p);
    EXPECT_EQ(loaded.code, 0) << loaded.said.toStdString();
    EXPECT_TRUE(loaded.said.endsWith(QStringLiteral(", del ruolo %1.\n").arg(office)))
        << loaded.said.toStdString();
    EXPECT_EQ(schemas(), 6);
    EXPECT_EQ(count(a.comune(),
                    QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                   "c.relnamespace WHERE (n.nspname = 'comune' OR n.nspname LIKE 'ditt%') "
                                   "AND (c.relowner <> '%1'::regrole OR n.nspowner <> '%1'::regrole)")
                        .arg(office)),
              0);
    // Through the library too, for a role that is a member: the objects are the office's.
    a.comune().execute(QStringLiteral("GRANT %1 TO %2").arg(office, stranger));
    fer::sample::writeServerArchives(other, fer::sample::Existing::Replace);
    EXPECT_EQ(
        count(a.comune(), QStringLiteral("SELECT count(*) FROM pg_namespace WHERE (nspname = 'comune' OR "
                                         "nspname LIKE 'ditt%') AND nspowner <> '%1'::regrole")
                              .arg(office)),
        0);
}
