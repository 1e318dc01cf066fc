// The link to the PostgreSQL server breaks (the server ends the session, or stops and
// starts again): the next statement opens the connection again with its settings; what
// could not be done is said in Italian, the driver's text only as a detail.
#include "platform/db/Connection.h"
#include "platform/db/ConnectionLost.h"
#include "platform/db/LockWait.h"
#include "platform/db/Transaction.h"
#include "support/OwnServer.h"
#include "support/Stations.h"
#include "support/StoppedSession.h"
#include "support/TestDb.h"
#include "types/AppError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <functional>
#include <optional>

using namespace fer;
using namespace fer::db;
using fer::test::Backend;

namespace {

const QString kLost = QStringLiteral("La connessione al server si è interrotta: ");

int sessionOf(Connection& c) {
    return c.openRecordset(QStringLiteral("SELECT pg_backend_pid()")).value(0).toInt();
}

// Ends a connection's session as the server's administrator (or a restart) does.
void terminate(fer::test::Archives& a, Connection& victim) {
    a.comune().execute(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {sessionOf(victim)});
}

int years(Connection& c, int year) {
    return c.openRecordset(QStringLiteral("SELECT count(*) FROM parditta WHERE anno = ?"), {year})
        .value(0)
        .toInt();
}

// The description of the failure that `fn` raises ("" when none).
template <class F> QString failure(F&& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.description();
    }
    return QString();
}

} // namespace

TEST(Reconnect, AReadRunsOnANewSessionWithTheSameSettings) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta(); // search path "ditt001, comune"
    c.setCommandTimeout(500);
    int reopened = 0;
    c.setOnReopen([&](Connection& cn) {
        ++reopened;
        cn.execute(QStringLiteral("SET application_name = 'ferlano-prova'"));
    });
    c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2025)"));
    const int before = sessionOf(c);
    terminate(a, c);

    EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT anno FROM parditta")).value(0).toInt(), 2025);
    EXPECT_NE(sessionOf(c), before);
    EXPECT_EQ(reopened, 1);
    EXPECT_FALSE(c.isLost());
    EXPECT_EQ(c.openRecordset(QStringLiteral("SHOW statement_timeout")).value(0).toString(),
              QStringLiteral("500s"));
    EXPECT_EQ(c.openRecordset(QStringLiteral("SHOW standard_conforming_strings")).value(0).toString(),
              QStringLiteral("on"));
    EXPECT_EQ(c.openRecordset(QStringLiteral("SHOW application_name")).value(0).toString(),
              QStringLiteral("ferlano-prova"));
}

// A write that met the broken link may or may not have reached the server before it broke:
// it is reported as such (whether it was stored is not known), never sent twice behind the
// caller's back.
TEST(Reconnect, AWriteIsReportedAndTheNextOneWorks) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    const quint64 losses = Connection::lossFailures();
    terminate(a, c);
    const QString insert = QStringLiteral("INSERT INTO parditta (anno) VALUES (2024)");
    try {
        c.execute(insert);
        ADD_FAILURE() << "no failure";
    } catch (const ConnectionLost& e) {
        EXPECT_TRUE(e.description().startsWith(
            kLost + QStringLiteral("la connessione è stata riaperta. Non si può sapere se le modifiche in corso "
                                   "sono state registrate")))
            << e.what();
        EXPECT_TRUE(e.loss().outcomeUnknown);
        EXPECT_TRUE(e.description().contains(QStringLiteral("\nDettaglio: "))) << e.what();
        EXPECT_EQ(e.sql(), insert);
        EXPECT_EQ(e.number(), ErrDatabase);
    }
    EXPECT_GT(Connection::lossFailures(), losses);
    EXPECT_FALSE(c.isLost());
    EXPECT_EQ(years(c, 2024), 0);
    c.execute(insert);
    EXPECT_EQ(years(c, 2024), 1);
}

// A transaction goes with its session: nothing of it is written, and no statement runs
// outside it until the caller has ended it.
TEST(Reconnect, ATransactionLostWithTheLinkWritesNothing) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2023)"));
    terminate(a, c);
    EXPECT_TRUE(failure([&] {
                    c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2022)"));
                }).contains(QStringLiteral("le modifiche in corso non sono state registrate")));
    EXPECT_TRUE(c.inTransaction());
    EXPECT_TRUE(failure([&] {
                    c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2021)"));
                }).startsWith(kLost));
    c.rollbackTrans();
    EXPECT_FALSE(c.inTransaction());
    for (int year : {2021, 2022, 2023})
        EXPECT_EQ(years(c, year), 0) << year;

    // The same through the unit of work that the writers use; a commit that finds the link
    // broken fails too.
    EXPECT_THROW(inTransaction(c,
                               [&] {
                                   c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2020)"));
                                   terminate(a, c);
                                   c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2019)"));
                               }),
                 AppError);
    EXPECT_FALSE(c.inTransaction());
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2018)"));
    terminate(a, c);
    EXPECT_TRUE(failure([&] { c.commitTrans(); }).startsWith(kLost));
    EXPECT_FALSE(c.inTransaction());
    for (int year : {2018, 2019, 2020})
        EXPECT_EQ(years(c, year), 0) << year;

    // A unit that sends its reads with its BEGIN and its writes with its COMMIT: begun on a
    // new session when the link broke before it; writing nothing when it broke before the
    // commit.
    terminate(a, c);
    inTransaction(
        c, {{QStringLiteral("SELECT count(*) FROM parditta WHERE anno > ?"), {2000}}},
        [&](std::vector<Recordset>& rs) {
            EXPECT_EQ(rs.at(0).value(0).toInt(), 0);
            return QList<Statement>{{QStringLiteral("INSERT INTO parditta (anno) VALUES (?)"), {2017}}};
        });
    EXPECT_EQ(years(c, 2017), 1);
    EXPECT_TRUE(
        failure([&] {
            inTransaction(c, {}, [&](std::vector<Recordset>&) {
                c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2016)"));
                terminate(a, c);
                return QList<Statement>{{QStringLiteral("INSERT INTO parditta (anno) VALUES (?)"), {2015}}};
            });
        }).contains(QStringLiteral("le modifiche in corso non sono state registrate")));
    EXPECT_FALSE(c.inTransaction());
    for (int year : {2015, 2016})
        EXPECT_EQ(years(c, year), 0) << year;
}

// The shown wait of a statement: `then` runs at its first look, and the statement goes on
// waiting.
class AtTheFirstLook : public WaitShown {
public:
    explicit AtTheFirstLook(std::function<void()> then) : m_then(std::move(then)) {}
    bool goOn() override {
        if (m_then) std::exchange(m_then, nullptr)();
        QThread::msleep(20);
        return true;
    }

private:
    std::function<void()> m_then;
};

// A COMMIT whose answer goes with the link, while the server holds it (it waits for a standby
// that never answers, the transaction committed on the server itself): the session is ended
// by the server's administrator, or the server shuts down. The archive is asked what became
// of the unit: stored, the COMMIT is done; when the server cannot be asked, the user reads
// that it cannot be known yet, never that nothing was stored.
TEST(Reconnect, ACommitWhoseAnswerWentWithTheLinkIsToldAsTheArchiveHoldsIt) {
    FER_OWN_SERVER(server);
    fer::test::OnOwnServer onIt(server);
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    auto look = a.openCompanyAgain();
    look->execute(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = 'nessuno'"));
    look->execute(QStringLiteral("SELECT pg_reload_conf()"));
    // Reloaded once a new session sees it.
    for (int i = 0; i < 3000; ++i) {
        if (a.openCompanyAgain()->openRecordset(QStringLiteral("SHOW synchronous_standby_names")).value(0).toString() ==
            QStringLiteral("nessuno"))
            break;
        QThread::msleep(20);
    }
    for (const bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "the server shuts down" : "the session is ended");
        const int year = shutDown ? 2013 : 2014;
        c.beginTrans();
        c.execute(QStringLiteral("SET LOCAL synchronous_commit = on")); // this unit's COMMIT waits
        c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (?)"), {year});
        const int pid = sessionOf(c);
        const WaitHandler old = setWaitHandler([&](const QString&) -> std::unique_ptr<WaitShown> {
            return std::make_unique<AtTheFirstLook>([&] {
                if (shutDown) EXPECT_TRUE(server.stop());
                else look->execute(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
            });
        });
        const auto handler = qScopeGuard([&] { setWaitHandler(old); });
        std::optional<ConnectionLost> lost;
        try {
            c.commitTrans();
        } catch (const ConnectionLost& e) {
            lost = e;
        }
        EXPECT_FALSE(c.inTransaction());
        if (shutDown) {
            ASSERT_TRUE(lost);
            EXPECT_TRUE(lost->loss().outcomeUnknown);
            EXPECT_FALSE(lost->loss().changesLost);
            EXPECT_TRUE(lost->description().contains(
                QStringLiteral("Non si può sapere se le modifiche in corso sono state registrate")))
                << lost->description().toStdString();
            ASSERT_TRUE(server.start());
        } else {
            EXPECT_FALSE(lost) << lost->description().toStdString();
        }
        EXPECT_EQ(years(*look, year), 1);
    }
}

// The user gives up the shown wait of a statement at its fifth look.
class GivenUpAtTheFifthLook : public WaitShown {
public:
    explicit GivenUpAtTheFifthLook(int& looks) : m_looks(looks) {}
    bool goOn() override { return ++m_looks < 5; }

private:
    int& m_looks;
};

// The link is opened again while the server takes new links and does not answer them (its
// main process stopped): the reopening is a wait as a statement's, shown and run beside the
// program, and "Annulla" ends it at once with the lost-connection failure; once the server
// answers, the next statement works.
TEST(Reconnect, AReopeningThatGetsNoAnswerIsAWaitTheUserCanGiveUp) {
    FER_OWN_SERVER(server);
    fer::test::OnOwnServer onIt(server);
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    QFile pidFile(server.dataFolder() + QStringLiteral("/postmaster.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const int postmaster = pidFile.readLine().trimmed().toInt();
    terminate(a, c); // the link goes: the next statement opens it again
    fer::test::StoppedSession stop(postmaster);
    ASSERT_TRUE(stop.stopped()) << stop.why().toStdString();
    int looks = 0;
    const WaitHandler old = setWaitHandler(
        [&](const QString&) -> std::unique_ptr<WaitShown> { return std::make_unique<GivenUpAtTheFifthLook>(looks); });
    const auto handler = qScopeGuard([&] { setWaitHandler(old); });
    const QString why = failure([&] { c.openRecordset(QStringLiteral("SELECT count(*) FROM parditta")); });
    EXPECT_EQ(looks, 5);
    EXPECT_TRUE(why.startsWith(kLost + QStringLiteral("il server non risponde all'indirizzo "))) << why.toStdString();
    EXPECT_TRUE(c.isLost());
    stop.goOn();
    EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT count(*) FROM parditta")).value(0).toInt(), 0);
    EXPECT_FALSE(c.isLost());
}

// The server stops under an open connection and starts again.
TEST(Reconnect, WhileTheServerIsDownEveryStatementSaysSoAndOnceItIsBackTheNextOneWorks) {
    FER_OWN_SERVER(server);
    fer::test::OnOwnServer onIt(server);
    FER_ARCHIVES(a, Backend::PostgreSQL);
    Connection& c = a.ditta();
    c.execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2025)"));
    ASSERT_TRUE(server.stop());

    const QString address = serverAddress(a.companyParams());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString why = failure([&] { c.openRecordset(QStringLiteral("SELECT anno FROM parditta")); });
        EXPECT_TRUE(
            why.startsWith(kLost + QStringLiteral("il server non risponde all'indirizzo ") + address + '.'))
            << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("\nDettaglio: "))) << why.toStdString();
        EXPECT_TRUE(c.isLost());
        EXPECT_TRUE(c.isOpen()); // for the program it stays open: it comes back by itself
    }

    ASSERT_TRUE(server.start());
    EXPECT_EQ(c.openRecordset(QStringLiteral("SELECT anno FROM parditta")).value(0).toInt(), 2025);
    EXPECT_FALSE(c.isLost());
}

// A refused connection says in Italian what was refused; the driver's text follows as a detail,
// untranslated: also on a desktop in Italian, where libpq and the system translate their
// messages (the program in a process of its own, started in that language).
TEST(ServerRefusal, SaysWhatTheServerRefused) {
    const auto server = fer::test::pgServer();
    FER_LEAVE_WITHOUT_PG(server);
    struct Case {
        std::function<void(ConnectionParams&)> change;
        QString said;
        QString driver; // a piece of the driver's text
    };
    const QString at = serverAddress(*server);
    const Case cases[] = {
        {[](ConnectionParams& p) { p.port += 1; },
         QStringLiteral("Il server non risponde all'indirizzo %1:%2.")
             .arg(server->host)
             .arg(server->port + 1),
         QStringLiteral("No such file or directory")},
        {[](ConnectionParams& p) { p.user = QStringLiteral("nessuno_tale"); },
         QStringLiteral("L'utente «nessuno_tale» non esiste sul server %1.").arg(at),
         QStringLiteral("does not exist")},
        {[](ConnectionParams& p) { p.database = QStringLiteral("nessun_archivio"); },
         QStringLiteral("Il database «nessun_archivio» non esiste sul server %1.").arg(at),
         QStringLiteral("does not exist")},
    };
    for (const Case& c : cases) {
        ConnectionParams p = *server;
        c.change(p);
        const QString why = failure([&] { Connection::open(p); });
        const QStringList lines = why.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << why.toStdString();
        EXPECT_EQ(lines[0], c.said);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Dettaglio: ")) && lines[1].contains(c.driver))
            << why.toStdString();
    }
    if (qEnvironmentVariableIsSet("FER_TEST_DESKTOP_IN_ITALIAN")) return;
    const auto italian = fer::test::startStation(QStringLiteral("ServerRefusal.SaysWhatTheServerRefused"),
                                                 {{QStringLiteral("FER_TEST_DESKTOP_IN_ITALIAN"), QStringLiteral("1")},
                                                  {QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")},
                                                  {QStringLiteral("LANGUAGE"), QStringLiteral("it")}});
    fer::test::finishStation(*italian);
}

// The refusals a test server that trusts its users cannot give, from the driver's texts.
TEST(ServerRefusal, PasswordsAndServicesAreNamed) {
    ConnectionParams p;
    p.mode = ArchiveMode::Server;
    p.host = QStringLiteral("srv-studio");
    p.port = 5433;
    p.user = QStringLiteral("mario");
    const struct {
        const char* driver;
        QString said;
    } cases[] = {
        {"connection to server at \"srv-studio\" (10.0.0.5), port 5433 failed: FATAL:  password "
         "authentication failed "
         "for user \"mario\"",
         QStringLiteral("La password dell'utente «mario» non è valida sul server srv-studio:5433.")},
        {"connection to server at \"srv-studio\" (10.0.0.5), port 5433 failed: fe_sendauth: no password "
         "supplied",
         QStringLiteral("Il server srv-studio:5433 chiede la password dell'utente «mario».")},
        {"connection to server at \"srv-studio\" (10.0.0.5), port 5433 failed: Connection refused\n\tIs the "
         "server "
         "running on that host and accepting TCP/IP connections?",
         QStringLiteral("Il server non risponde all'indirizzo srv-studio:5433.")},
        {"could not translate host name \"srv-studio\" to address: Name or service not known",
         QStringLiteral("Il nome del server «srv-studio» è sconosciuto.")},
        // The access rules of the server: the user, the database and the computer refused.
        {"connection to server at \"srv-studio\" (10.0.0.5), port 5433 failed: FATAL:  no pg_hba.conf entry "
         "for host \"10.0.0.7\", user \"mario\", database \"ferlano\", no encryption",
         QStringLiteral("Il server srv-studio:5433 non accetta l'utente «mario» sul database «ferlano» dal "
                        "computer con indirizzo 10.0.0.7.")},
        {"connection to server on socket \"/run/postgresql/.s.PGSQL.5433\" failed: FATAL:  pg_hba.conf rejects "
         "connection for host \"[local]\", user \"mario\", database \"studio\", no encryption",
         QStringLiteral("Il server srv-studio:5433 non accetta l'utente «mario» sul database «studio» da questo "
                        "computer (connessione locale).")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openFailureText(p, QString::fromUtf8(c.driver)).section(QLatin1Char('\n'), 0, 0), c.said)
            << c.driver;

    p.service = QStringLiteral("studio");
    // The database of a service: the server names it.
    EXPECT_EQ(openFailureText(p, QStringLiteral("connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  "
                                                "database \"studio\" does not exist"))
                  .section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Il database «studio» non esiste sul server 127.0.0.1:5432 (servizio studio)."));
    EXPECT_EQ(openFailureText(p, QStringLiteral("definition of service \"studio\" not found")),
              QStringLiteral("Il servizio «studio» non è definito nel file dei servizi di PostgreSQL.\n"
                             "Dettaglio: definition of service \"studio\" not found"));

    // A server that no longer stands where its service says: the service file that says it is named.
    p.host.clear();
    p.port = 0;
    p.serviceFile = QStringLiteral("/home/mario/.pg_service.conf");
    const QString file = QStringLiteral(
        "L'indirizzo e la porta sono quelli del servizio «studio» nel file /home/mario/.pg_service.conf: se "
        "il server "
        "è stato spostato, si correggano lì, oppure si indichi il nuovo indirizzo nel campo «Server» della "
        "configurazione.");
    const struct {
        const char* driver;
        QString said;
    } moved[] = {
        {"connection to server at \"10.0.0.5\", port 5432 failed: Connection refused\n\tIs the server "
         "running on "
         "that host and accepting TCP/IP connections?",
         QStringLiteral("Il server non risponde all'indirizzo 10.0.0.5:5432 (servizio studio).")},
        {"could not translate host name \"srv-vecchio\" to address: Name or service not known",
         QStringLiteral("Il nome del server «srv-vecchio» è sconosciuto.")},
    };
    for (const auto& c : moved) {
        const QString driver = QString::fromUtf8(c.driver);
        EXPECT_EQ(openFailureText(p, driver),
                  c.said + u'\n' + file + QStringLiteral("\nDettaglio: ") + driver.simplified());
    }
}

// What a refused opening blames, from libpq's own texts: a server that does not answer (nothing
// listens at the address, the system finds no way there, libpq's connection time-out, a link
// ended before the server said anything, a name server that does not answer) is no fault of
// the settings; nor is a server that takes no connection now. What the server refuses (the
// password, the login, the database, the access rules) and what libpq refuses before trying
// (a name that is not known, a service not defined, a file of the settings missing) is.
TEST(ServerRefusal, ASilentServerIsNoFaultOfTheSettings) {
    const struct {
        const char* driver;
        OpenRefusal why;
    } cases[] = {
        {"connection to server at \"127.0.0.1\", port 43617 failed: timeout expired", OpenRefusal::NoAnswer},
        {"connection to server at \"10.0.0.5\", port 5432 failed: Connection refused\n\tIs the server running on "
         "that host and accepting TCP/IP connections?",
         OpenRefusal::NoAnswer},
        {"connection to server on socket \"/run/postgresql/.s.PGSQL.5433\" failed: No such file or directory\n\tIs "
         "the server running locally and accepting connections on that socket?",
         OpenRefusal::NoAnswer},
        {"connection to server at \"10.0.0.5\", port 5432 failed: No route to host", OpenRefusal::NoAnswer},
        {"connection to server at \"10.0.0.5\", port 5432 failed: Network is unreachable", OpenRefusal::NoAnswer},
        {"connection to server at \"10.0.0.5\", port 5432 failed: Connection timed out", OpenRefusal::NoAnswer},
        {"connection to server at \"10.0.0.5\", port 5432 failed: server closed the connection unexpectedly\n\tThis "
         "probably means the server terminated abnormally\n\tbefore or while processing the request.",
         OpenRefusal::NoAnswer},
        {"could not translate host name \"srv-studio\" to address: Temporary failure in name resolution",
         OpenRefusal::NoAnswer},
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  the database system is starting up",
         OpenRefusal::NotNow},
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  sorry, too many clients already",
         OpenRefusal::NotNow},
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  password authentication failed for user "
         "\"mario\"",
         OpenRefusal::Settings},
        {"connection to server at \"10.0.0.5\", port 5432 failed: fe_sendauth: no password supplied",
         OpenRefusal::Settings},
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  role \"mario\" does not exist",
         OpenRefusal::Settings},
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  database \"studio\" does not exist",
         OpenRefusal::Settings},
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  no pg_hba.conf entry for host "
         "\"10.0.0.7\", user \"mario\", database \"studio\", no encryption",
         OpenRefusal::Settings},
        {"could not translate host name \"srv-studio\" to address: Name or service not known", OpenRefusal::Settings},
        {"definition of service \"studio\" not found", OpenRefusal::Settings},
        {"connection to server at \"10.0.0.5\", port 5432 failed: could not open certificate file "
         "\"/home/mario/cert.pem\": No such file or directory",
         OpenRefusal::Settings},
        {"connection to server at \"10.0.0.5\", port 5432 failed: server does not support SSL, but SSL was required",
         OpenRefusal::Settings},
    };
    for (const auto& c : cases) EXPECT_EQ(openRefusal(QString::fromUtf8(c.driver)), c.why) << c.driver;
}

// Refused by the access rules, the program cannot see pg_hba.conf nor the user's roles: a
// member of the line's role on a database no line names (a renamed one) reads every cause
// and what mends it, the database's as well as the user's; a line of method reject is said
// as such.
TEST(ServerRefusal, AccessRulesNameEveryCauseAndWhatMendsIt) {
    ConnectionParams p;
    p.mode = ArchiveMode::Server;
    p.service = QStringLiteral("studio");
    p.user = QStringLiteral("ferlano");
    const struct {
        const char* driver;
        QString said;
    } cases[] = {
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  no pg_hba.conf entry for host "
         "\"10.0.0.7\", user \"ferlano\", database \"ufficio\", no encryption",
         QStringLiteral(
             "Il server 10.0.0.5:5432 (servizio studio) non accetta l'utente «ferlano» sul database «ufficio» dal "
             "computer con indirizzo 10.0.0.7.\n"
             "Il server accetta un utente solo con una riga di pg_hba.conf che nomini insieme l'utente (o un ruolo "
             "di cui è membro, +ruolo), il database e l'indirizzo del computer, e nessuna riga li nomina tutti e "
             "tre: che cosa manca si legge in pg_hba.conf, sul server.\n"
             "Se manca l'utente, l'amministratore del server lo renda membro del ruolo della riga (GRANT ruolo TO "
             "ferlano) o lo aggiunga alla riga.\n"
             "Se manca il database e gli archivi stanno in un database di altro nome (per esempio rinominato), si "
             "indichi quel database; se no, l'amministratore aggiunga il database alla riga.\n"
             "Se manca l'indirizzo, l'amministratore aggiunga alla riga la rete di questo computer (per una "
             "connessione locale serve una riga local).\n"
             "Dopo ogni modifica di pg_hba.conf l'amministratore ricarichi il server.")},
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  pg_hba.conf rejects connection for host "
         "\"10.0.0.7\", user \"ferlano\", database \"studio\", no encryption",
         QStringLiteral(
             "Il server 10.0.0.5:5432 (servizio studio) non accetta l'utente «ferlano» sul database «studio» dal "
             "computer con indirizzo 10.0.0.7.\n"
             "La prima riga di pg_hba.conf che vale per quell'utente (o un ruolo di cui è membro), quel database e "
             "quell'indirizzo rifiuta la connessione (metodo reject): l'amministratore del server la tolga o la "
             "corregga, poi ricarichi il server.")},
    };
    for (const auto& c : cases) {
        const QString driver = QString::fromUtf8(c.driver);
        EXPECT_EQ(openFailureText(p, driver).toStdString(),
                  (c.said + QStringLiteral("\nDettaglio: ") + driver.simplified()).toStdString());
    }
}
