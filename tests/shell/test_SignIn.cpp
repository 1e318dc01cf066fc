// Server mode against the test run's PostgreSQL server: the sign-in, the per-login lock in
// utenti taken in one conditional statement, its release.
#include "ShellFixture.h"

#include "platform/os/SessionEnd.h"
#include "shell/spComDit.h"
#include "shell/spInizio.h"
#include "support/GapWatch.h"
#include "support/SessionProxy.h"
#include "support/StoppedSession.h"
#include "support/Stations.h"
#include "support/TestDb.h"
#include "support/WaitWindowProbe.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QElapsedTimer>
#include <QTest>
#include <csignal>
#include <barrier>
#include <iostream>
#include <optional>
#include <thread>

namespace fer::test {
namespace {

class SignInTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        archives = std::make_unique<Archives>(Backend::PostgreSQL);
    }
    void TearDown() override {
        ShellTest::TearDown();
        archives.reset();
    }
    bool ready() { return archives->ready(); }
    QString login() const { return archives->commonParams().user; }

    // Ferlano.CFG for server mode on the test server; the database is the test's own.
    void serverCfg() {
        const db::ConnectionParams p = archives->commonParams();
        writeCfg({"1", "", QStringLiteral("/") + p.database + QStringLiteral("/"),
                  QDir(home()).filePath(QStringLiteral("documenti")), "Studio", "Pavia", login(), "",
                  p.host + QStringLiteral(":") + QString::number(p.port)});
    }
    void addUser(const QVariant& porta) {
        archives->comune().execute(QStringLiteral("INSERT INTO utenti (nome, ditta, livello, porta) VALUES (?, '', 0, ?)"),
                                   {login(), porta});
    }
    QVariant porta() {
        db::Recordset rs = archives->comune().openRecordset(QStringLiteral("SELECT porta FROM utenti WHERE nome = ?"),
                                                            {login()});
        if (rs.recordCount() == 0) return QStringLiteral("<nessuna riga>");
        rs.moveFirst();
        return rs.value(0);
    }
    // The sign-in dialog confirmed with a password typed (the test server trusts its users).
    void signIn(ModalDriver& driver) {
        driver.then([](QDialog* d) {
            type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("x"));
            click(d, QStringLiteral("cmdOK"));
        });
    }
    void chooseYear() {
        ShellRoutines::setSeleDitt([] {
            g_cDit = QStringLiteral("001");
            g_Annc = QStringLiteral("2025");
        });
    }
    // A run signed in (the login's row with `porta`) and its year chosen.
    void startRun(ModalDriver& driver, const QVariant& porta) {
        addUser(porta);
        serverCfg();
        chooseYear();
        signIn(driver);
        Main();
    }
    // The next run signs in through `proxy` (SessionProxy.h), the login free again.
    void throughProxy(const SessionProxy& proxy) {
        archives->comune().execute(QStringLiteral("UPDATE utenti SET porta = NULL"));
        serverCfg();
        QStringList lines = cfgLines();
        lines[8] = proxy.server();
        writeCfg(lines);
    }
    // Whether some session of the test's database holds the login's advisory lock.
    bool loginHeldOnServer() {
        db::Recordset rs = archives->comune().openRecordset(
            QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
                           "database = (SELECT oid FROM pg_database WHERE datname = current_database())"));
        return rs.value(0).toInt() > 0;
    }
    // Ends the server session of a connection as the server's administrator would.
    void terminate(db::Connection& victim) {
        const int pid = victim.openRecordset(QStringLiteral("SELECT pg_backend_pid()")).value(0).toInt();
        archives->comune().execute(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
    }
    std::unique_ptr<Archives> archives;
};

#define REQUIRE_SERVER()                                                                           \
    if (!ready()) {                                                                                \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << archives->skipReason().toStdString();       \
        GTEST_SKIP() << archives->skipReason().toStdString();                                      \
    }

TEST_F(SignInTest, ALoginWithoutARowIsRefused) {
    REQUIRE_SERVER();
    serverCfg();
    ModalDriver driver;
    signIn(driver);
    EXPECT_THROW(Main(), ProgramEnded);
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmLogin")});
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Nome utente non valido!"));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Accesso a Ferlano."));
    EXPECT_FALSE(g_cnComu);
    EXPECT_EQ(porta().toString(), QStringLiteral("<nessuna riga>"));
}

// Active elsewhere: signed in by a live session of the program, or marked by another
// program of the suite. The refusal leaves the row as it was.
TEST_F(SignInTest, ALoginActiveElsewhereIsRefusedAndItsRowStaysAsItWas) {
    REQUIRE_SERVER();
    addUser(QVariant());
    serverCfg();
    auto other = archives->openCommonAgain();
    ASSERT_EQ(TakeLock(*other, login()), LockResult::Taken);
    for (const QString& held : {QStringLiteral("WIN"), QStringLiteral("TT1")}) {
        SCOPED_TRACE(held.toStdString());
        if (held != QLatin1String("WIN")) {
            other.reset();
            archives->comune().execute(QStringLiteral("UPDATE utenti SET porta = ?"), {held});
        }
        prompts.clear();
        ModalDriver driver;
        signIn(driver);
        EXPECT_THROW(Main(), ProgramEnded);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.texts()[0],
                  QStringLiteral("L'Utente ") + login() + QStringLiteral("\r\nè già attivo\r\nsulla porta ") + held);
        EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Information);
        EXPECT_EQ(porta().toString(), held);
        EXPECT_FALSE(g_cnComu);
        DestroyMainForm();
    }
}

// The message of a login taken over, as the user reads it.
QString takenOver(const QString& login) {
    return QStringLiteral("L'Utente ") + login +
           QStringLiteral(
               " risultava attivo sulla porta WIN, ma nessuna sessione del programma lo sta usando: "
               "l'ultima si era chiusa in modo anomalo.\r\nL'accesso prosegue e la porta WIN è ripresa "
               "da questa sessione.");
}

// 'WIN' with no live session behind it was left by a run that ended abnormally.
TEST_F(SignInTest, AMarkWithNoLiveSessionIsTakenOverAndSaidSo) {
    REQUIRE_SERVER();
    ModalDriver driver;
    startRun(driver, QStringLiteral("WIN"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], takenOver(login()));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Accesso a Ferlano."));
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    EXPECT_EQ(porta().toString(), QStringLiteral("WIN"));
    // Now a live session holds it: another station is refused.
    auto other = archives->openCommonAgain();
    QString seen;
    EXPECT_EQ(TakeLock(*other, login(), &seen), LockResult::Busy);
    EXPECT_EQ(seen, QStringLiteral("WIN"));
    // Closing the main window lets go of the mark and of the session's hold.
    MainForm()->close();
    EXPECT_EQ(porta().toString(), QString());
    EXPECT_EQ(TakeLock(*other, login()), LockResult::Taken);
}

// A program signed in and then killed (SIGKILL: nothing of it runs any more): while it
// lives its login is refused; once it is gone the next sign-in takes its mark over.
TEST_F(SignInTest, AKilledProgramsLoginIsTakenOverByTheNextSignIn) {
    REQUIRE_SERVER();
    addUser(QVariant());
    serverCfg();
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FERLANO_HOME"), home());
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral(FER_SIGNIN_HOLDER), QStringList{});
    ASSERT_TRUE(waitForLine(holder, QStringLiteral("ATTIVO"))) << holder.readAllStandardError().toStdString();
    EXPECT_EQ(holder.readAllStandardOutput(), QByteArray("ATTIVO\n"));
    EXPECT_EQ(porta().toString(), QStringLiteral("WIN"));

    {
        ModalDriver driver;
        signIn(driver);
        EXPECT_THROW(Main(), ProgramEnded);
        EXPECT_EQ(prompts.texts(),
                  QStringList{QStringLiteral("L'Utente ") + login() + QStringLiteral("\r\nè già attivo\r\nsulla porta WIN")});
        DestroyMainForm();
        resetRunTime();
    }

    ::kill(pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(kStationWaitMs));
    EXPECT_EQ(porta().toString(), QStringLiteral("WIN")); // nothing of it ran to clear it
    // The server ends the killed program's session as soon as it sees the link closed.
    ASSERT_TRUE(waitWhileRunning({}, [this] { return !loginHeldOnServer(); }, "the killed program's session ended"));

    prompts.clear();
    ModalDriver driver;
    serverCfg();
    chooseYear();
    signIn(driver);
    Main();
    EXPECT_EQ(prompts.texts(), QStringList{takenOver(login())});
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    EXPECT_EQ(porta().toString(), QStringLiteral("WIN"));
    EXPECT_TRUE(loginHeldOnServer());
}

// The server ended the common connection's session (a restart, an administrator): the
// next statement opens it again and the login's lock comes back with it.
TEST_F(SignInTest, TheLockComesBackWithTheReopenedCommonConnection) {
    REQUIRE_SERVER();
    ModalDriver driver;
    startRun(driver, QVariant());
    terminate(*g_cnComu);
    EXPECT_FALSE(loginHeldOnServer());
    EXPECT_EQ(g_cnComu->openRecordset(QStringLiteral("SELECT nome FROM utenti")).value(0).toString().trimmed(), login());
    EXPECT_FALSE(g_cnComu->isLost());
    EXPECT_TRUE(loginHeldOnServer());
    auto other = archives->openCommonAgain();
    EXPECT_EQ(TakeLock(*other, login()), LockResult::Busy);
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();

    // Meanwhile another station signed in with the login: this run cannot go on with it.
    terminate(*g_cnComu);
    ASSERT_EQ(TakeLock(*other, login()), LockResult::TakenOver);
    EXPECT_THROW(g_cnComu->openRecordset(QStringLiteral("SELECT 1")), ProgramEnded);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("da un'altra postazione")));
    EXPECT_EQ(porta().toString(), QStringLiteral("WIN"));
}

TEST_F(SignInTest, TheLockIsTakenForTheRunAndClearedWhenTheMainWindowCloses) {
    REQUIRE_SERVER();
    for (const QVariant& free : {QVariant(), QVariant(QStringLiteral("")), QVariant(QStringLiteral("  "))}) {
        archives->comune().execute(QStringLiteral("DELETE FROM utenti"));
        addUser(free);
        serverCfg();
        chooseYear();
        ModalDriver driver;
        signIn(driver);
        Main();
        EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(porta().toString(), QStringLiteral("WIN"));
        EXPECT_EQ(g_Porta, QString());
        EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuFilePthL"))->isEnabled());
        EXPECT_TRUE(g_fTranComu);
        MainForm()->close();
        EXPECT_EQ(porta().toString(), QString());
        DestroyMainForm();
    }
}

// A logout (SIGTERM or SIGHUP) ends the program as closing it does: the lock is released.
TEST_F(SignInTest, TheEndOfTheDesktopSessionReleasesTheLock) {
    REQUIRE_SERVER();
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        archives->comune().execute(QStringLiteral("DELETE FROM utenti"));
        ModalDriver driver;
        startRun(driver, QVariant());
        ASSERT_EQ(porta().toString(), QStringLiteral("WIN"));
        bool ended = false;
        ASSERT_TRUE(os::onSessionEnd([&] {
            MainForm()->EndSession();
            ended = true;
        }));
        ASSERT_EQ(::raise(sig), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
        EXPECT_EQ(porta().toString(), QString());
        EXPECT_FALSE(MainForm()->isVisible());
        EXPECT_FALSE(g_cnComu);
        EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
        os::onSessionEnd({});
        DestroyMainForm();
    }
}

// The desktop session ends (SIGTERM) while a message box is open, here the failure of the
// sign-in on a database without its tables: the program ends as closing it does.
TEST_F(SignInTest, TheSessionsEndEndsTheProgramWhateverBoxIsOpen) {
    REQUIRE_SERVER();
    serverCfg();
    archives->comune().execute(QStringLiteral("DROP SCHEMA comune CASCADE"));
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FERLANO_HOME"), home());
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral(FER_SIGNIN_HOLDER), QStringList{QStringLiteral("--finestre")});
    ASSERT_TRUE(waitForLine(holder, QStringLiteral("FINESTRA"))) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readAllStandardOutput(), QByteArray("FINESTRA Accesso a Ferlano.\n"))
        << holder.readAllStandardError().toStdString();
    ::kill(pid_t(holder.processId()), SIGTERM);
    EXPECT_TRUE(holder.waitForFinished(kStationWaitMs));
    EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_EQ(holder.readAllStandardOutput(), QByteArray());
}

TEST_F(SignInTest, ReconfigurationSignsInAgain) {
    REQUIRE_SERVER();
    ModalDriver driver;
    startRun(driver, QVariant());
    db::Connection* first = g_cnComu.get();

    // Cancelled: the connections and the lock stay as they were.
    driver.then([](QDialog* d) { click(d, QStringLiteral("cmdAnnu")); });
    MainForm()->item(QStringLiteral("mnuFileConf"))->trigger();
    EXPECT_EQ(g_cnComu.get(), first);
    EXPECT_EQ(porta().toString(), QStringLiteral("WIN"));

    // Confirmed: the old lock is released, the sign-in and the lock come again.
    driver.then([](QDialog* d) {
        type(d, QStringLiteral("txtFlds(6)"), QStringLiteral("x"));
        type(d, QStringLiteral("txtFlds(7)"), QStringLiteral("x"));
        click(d, QStringLiteral("cmdConf"));
    });
    signIn(driver);
    MainForm()->item(QStringLiteral("mnuFileConf"))->trigger();
    EXPECT_EQ(driver.shown, (QStringList{"frmLogin", "frmConf", "frmConf", "frmLogin"}));
    EXPECT_TRUE(driver.unexpected.isEmpty());
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(g_cnComu && g_cnComu->isOpen());
    EXPECT_EQ(porta().toString(), QStringLiteral("WIN"));
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
}

// At a server-mode start nothing of the program is shown yet: the sign-in is the active
// window, with the cursor in the first empty field (the password when the login is given).
TEST_F(SignInTest, TheSignInOpensWithTheCursorWhereTheTypingGoes) {
    REQUIRE_SERVER();
    addUser(QVariant());
    const struct {
        QString login;
        QString focused;
    } cases[] = {{login(), QStringLiteral("txtFlds(1)")}, {QString(), QStringLiteral("txtFlds(0)")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused.toStdString());
        serverCfg();
        QStringList cfg = cfgLines();
        cfg[6] = c.login;
        writeCfg(cfg);
        resetRunTime();
        QString focused;
        bool active = false;
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            QTest::qWaitFor([&] { return d->isActiveWindow() && QApplication::focusWidget(); }, 2000);
            active = d->isActiveWindow();
            if (QWidget* f = QApplication::focusWidget()) focused = f->objectName();
            click(d, QStringLiteral("cmdCancel"));
        });
        EXPECT_THROW(Main(), ProgramEnded);
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmLogin")});
        EXPECT_TRUE(active);
        EXPECT_EQ(focused, c.focused);
        DestroyMainForm();
    }
}

TEST_F(SignInTest, CancellingTheSignInEndsWithNothingChanged) {
    REQUIRE_SERVER();
    addUser(QVariant());
    serverCfg();
    ModalDriver driver;
    driver.then([](QDialog* d) { click(d, QStringLiteral("cmdCancel")); });
    EXPECT_THROW(Main(), ProgramEnded);
    EXPECT_TRUE(porta().isNull());
}

TEST_F(SignInTest, NoYearChosenReleasesTheLockAndEnds) {
    REQUIRE_SERVER();
    addUser(QVariant());
    serverCfg();
    ShellRoutines::setSeleDitt([] {});
    ModalDriver driver;
    signIn(driver);
    EXPECT_THROW(Main(), ProgramEnded);
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("E' necessario selezionare un Esercizio"));
    EXPECT_EQ(porta().toString(), QString());
}

TEST_F(SignInTest, EndingAtOnceAfterTheSignInStillReleasesTheLock) {
    REQUIRE_SERVER();
    addUser(QVariant());
    serverCfg();
    // A failure in the company choice, answered Abort.
    ShellRoutines::setSeleDitt([] { throw AppError(3021, QStringLiteral("guasto")); });
    prompts.answer(AnsAbort);
    ModalDriver driver;
    signIn(driver);
    EXPECT_THROW(Main(), ProgramEnded);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("alla routine: Main")));
    EXPECT_EQ(porta().toString(), QString());
}

// Settings the server refuses (a database that is not there): the sign-in's message asks
// whether to change the configuration. No: the sign-in again, whose Annulla ends the
// program. Sì: "Configurazione" on the station's settings; confirmed with the path put
// right, the sign-in again and the year; cancelled, the sign-in again as it was.
TEST_F(SignInTest, AWrongServerOffersTheConfiguration) {
    REQUIRE_SERVER();
    addUser(QVariant());
    serverCfg();
    QStringList lines = cfgLines();
    const QString right = lines[2];
    lines[2] = QStringLiteral("/nessun_database/");
    writeCfg(lines);
    const auto asked = [&](int i) {
        ASSERT_LT(i, prompts.requests().size());
        const PromptRequest& r = prompts.requests()[i];
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Errore di accesso al database!\n\nContattare"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QStringLiteral("«nessun_database»"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.endsWith(QStringLiteral("\n\nVuoi modificare la configurazione?"))) << r.text.toStdString();
        EXPECT_EQ(r.title, QStringLiteral("Accesso a Ferlano."));
        EXPECT_EQ(r.icon, MsgIcon::Question);
        EXPECT_EQ(r.buttons, MsgButtons::YesNo);
    };
    {
        ModalDriver driver;
        signIn(driver);
        driver.then([](QDialog* d) { click(d, QStringLiteral("cmdCancel")); });
        prompts.answer(AnsNo);
        EXPECT_THROW(Main(), ProgramEnded);
        EXPECT_EQ(driver.shown, (QStringList{"frmLogin", "frmLogin"}));
        EXPECT_EQ(prompts.requests().size(), 1);
        asked(0);
        EXPECT_EQ(cfgLines(), lines);
        DestroyMainForm();
    }

    prompts.clear();
    chooseYear();
    ModalDriver driver;
    signIn(driver);
    driver.then(onlyFor(QStringLiteral("frmConf"), [](QDialog* d) { click(d, QStringLiteral("cmdAnnu")); }));
    signIn(driver);
    driver.then(onlyFor(QStringLiteral("frmConf"), [&](QDialog* d) {
        auto* path = d->findChild<QLineEdit*>(QStringLiteral("txtFlds(1)"));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->text(), QStringLiteral("/nessun_database/"));
        path->clear();
        type(d, QStringLiteral("txtFlds(1)"), right);
        confirmConf(d, QStringLiteral("x"));
    }));
    signIn(driver);
    prompts.answer(AnsYes).answer(AnsYes);
    Main();
    EXPECT_EQ(driver.shown, (QStringList{"frmLogin", "frmConf", "frmLogin", "frmConf", "frmLogin"}));
    EXPECT_TRUE(driver.unexpected.isEmpty()) << driver.unexpected.join(u' ').toStdString();
    EXPECT_EQ(prompts.requests().size(), 2);
    asked(0);
    asked(1);
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    EXPECT_EQ(g_PthServ, right);
    EXPECT_EQ(cfgLines().value(2), right);
    EXPECT_EQ(porta().toString(), QStringLiteral("WIN"));
}

TEST_F(SignInTest, TwoSignInsOfOneLoginAtOnceExactlyOneWins) {
    REQUIRE_SERVER();
    addUser(QVariant());
    for (int round = 0; round < 5; ++round) {
        archives->comune().execute(QStringLiteral("UPDATE utenti SET porta = NULL"));
        std::barrier sync(2);
        LockResult results[2];
        QString seen[2];
        std::mutex opening;
        auto attempt = [&](int i) {
            std::unique_ptr<db::Connection> cn;
            {
                std::lock_guard<std::mutex> g(opening);
                cn = archives->openCommonAgain();
            }
            sync.arrive_and_wait();
            results[i] = TakeLock(*cn, login(), &seen[i]);
            // Both sessions live until both have tried.
            sync.arrive_and_wait();
            cn.reset();
        };
        std::thread t0(attempt, 0), t1(attempt, 1);
        t0.join();
        t1.join();
        const int taken = (results[0] == LockResult::Taken) + (results[1] == LockResult::Taken);
        EXPECT_EQ(taken, 1);
        const int loser = results[0] == LockResult::Taken ? 1 : 0;
        EXPECT_EQ(results[loser], LockResult::Busy);
        EXPECT_EQ(seen[loser], QStringLiteral("WIN"));
    }
}

// Openings on a server that takes the link and then keeps the program waiting: silent once
// the start-up and the authentication are done, or the session's process stopped at its
// first statement (the driver's own). Through the sign-in and through the company's years
// as the chooser lists them: the wait window shows, says that nothing in the archives
// changes, the program keeps painting, "Annulla" ends the opening within a few seconds and
// one box says in the program's words that the server did not answer.
struct WaitingOpening {
    const char* what;
    SessionProxy::Hold hold;
    bool company; // the company's years (else the sign-in)
};
const WaitingOpening kWaitingOpenings[] = {
    {"sign-in, silent server", SessionProxy::Hold::Silent, false},
    {"sign-in, session stopped", SessionProxy::Hold::StoppedAtFirstStatement, false},
    {"company's years, silent server", SessionProxy::Hold::Silent, true},
    {"company's years, session stopped", SessionProxy::Hold::StoppedAtFirstStatement, true},
};

TEST_F(SignInTest, AnOpeningThatWaitsEndsOnAnnullaWithOneBox) {
    REQUIRE_SERVER();
    addUser(QVariant());
    for (const WaitingOpening& c : kWaitingOpenings) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        SessionProxy proxy(archives->commonParams());
        ASSERT_GT(proxy.port(), 0);
        throughProxy(proxy);
        if (!c.company) proxy.hold(c.hold);
        QStringList years{QStringLiteral("non letti")};
        ShellRoutines::setSeleDitt([&] {
            proxy.hold(c.hold);
            years = ChooserYears(QStringLiteral("001"));
        });
        QElapsedTimer clock;
        clock.start();
        qint64 givenUpAt = -1, toldAt = -1;
        QString help;
        prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
            if (toldAt < 0) toldAt = clock.elapsed();
            PromptReply a;
            a.answer = r.buttons == MsgButtons::OKCancel ? AnsCancel : AnsOK;
            return a;
        };
        std::optional<GapWatch> gaps;
        WaitWindowProbe probe([&](LockWaitWindow* w) {
            givenUpAt = clock.elapsed();
            help = w->lblHelp()->text();
            WaitWindowProbe::giveUp(w);
        });
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("x"));
            gaps.emplace();
            click(d, QStringLiteral("cmdOK"));
        });
        driver.then([](QDialog* d) { click(d, QStringLiteral("cmdCancel")); });
        EXPECT_THROW(Main(), ProgramEnded);
        const qint64 gap = gaps ? gaps->stop() : -1;
        DestroyMainForm();
        ShellRoutines::setSeleDitt({});
        std::cout << "[" << c.what << "] Annulla at " << givenUpAt << " ms, told at " << toldAt
                  << " ms, largest gap " << gap << " ms; boxes: "
                  << prompts.texts().join(QStringLiteral(" / ")).toStdString() << std::endl;
        EXPECT_EQ(proxy.held(), 1);
        ASSERT_TRUE(probe.answered) << "no wait window while the opening waited";
        EXPECT_TRUE(help.contains(QStringLiteral("non cambia nulla"))) << help.toStdString();
        EXPECT_LT(toldAt - givenUpAt, 5000) << "the opening went on after Annulla";
        EXPECT_LT(gap, 3000);
        // The opening's one box; the company's choice then ends as a choice without a year does.
        ASSERT_EQ(prompts.requests().size(), c.company ? 2 : 1) << prompts.texts().join(QStringLiteral(" / ")).toStdString();
        const PromptRequest& told = prompts.requests()[0];
        EXPECT_EQ(told.text, QStringLiteral("Il server non risponde all'indirizzo %1: la connessione è stata annullata.")
                                 .arg(proxy.server()));
        EXPECT_EQ(told.icon, MsgIcon::Information);
        if (c.company) {
            EXPECT_TRUE(years.isEmpty()) << years.join(u' ').toStdString();
        }
    }
}

// The desktop session ends (SIGTERM) while an opening waits for such a server: the program
// ends within a few seconds, whatever the opening awaits.
TEST_F(SignInTest, TheSessionsEndEndsAnOpeningThatWaits) {
    REQUIRE_SERVER();
    addUser(QVariant());
    for (const WaitingOpening& c : kWaitingOpenings) {
        SCOPED_TRACE(c.what);
        SessionProxy proxy(archives->commonParams());
        ASSERT_GT(proxy.port(), 0);
        throughProxy(proxy);
        if (!c.company) proxy.hold(c.hold);
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FERLANO_HOME"), home());
        holder.setProcessEnvironment(env);
        QStringList args{QStringLiteral("--attesa")};
        if (c.company) args << QStringLiteral("--ditta");
        holder.start(QStringLiteral(FER_SIGNIN_HOLDER), args);
        if (c.company) {
            ASSERT_TRUE(waitForLine(holder, QStringLiteral("SCELTA"))) << holder.readAllStandardError().toStdString();
            proxy.hold(c.hold);
            holder.write("\n");
        }
        ASSERT_TRUE(waitForLine(holder, QStringLiteral("ATTESA"))) << holder.readAllStandardError().toStdString();
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(holder.processId()), SIGTERM);
        const bool ended = holder.waitForFinished(kStationWaitMs);
        const qint64 after = clock.elapsed();
        std::cout << "[" << c.what << "] ended " << after << " ms after SIGTERM" << std::endl;
        EXPECT_TRUE(ended);
        EXPECT_LT(after, 5000);
        EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proxy.held(), 1);
    }
}

// The company's year chosen after its years were listed: the opening reads again through the
// connection the chooser left open, whose server process stops. "Annulla" ends the read, and
// the one box says that it was given up, not that the company's archive is unreadable.
TEST_F(SignInTest, ACompanysOpeningGivenUpIsNoUnreadableArchive) {
    REQUIRE_SERVER();
    addUser(QVariant());
    serverCfg();
    archives->comune().execute(
        QStringLiteral("INSERT INTO anaditta (codice, anno, codice_studio) VALUES ('001', 2025, 'S1')"));
    archives->ditta().execute(QStringLiteral("INSERT INTO parditta (anno) VALUES (2025)"));
    std::optional<StoppedSession> stop;
    bool opened = true;
    ShellRoutines::setSeleDitt([&] {
        ASSERT_FALSE(ChooserYears(QStringLiteral("001")).isEmpty());
        stop.emplace(sessionPid(*g_cnDitt));
        ASSERT_TRUE(stop->stopped()) << stop->why().toStdString();
        QString name;
        opened = OpenDitt(QStringLiteral("001"), name, QStringLiteral("2025"));
        stop->goOn();
    });
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply a;
        a.answer = r.buttons == MsgButtons::OKCancel ? AnsCancel : AnsOK;
        return a;
    };
    WaitWindowProbe probe([](LockWaitWindow* w) { WaitWindowProbe::giveUp(w); });
    ModalDriver driver;
    signIn(driver);
    EXPECT_THROW(Main(), ProgramEnded);
    DestroyMainForm();
    ShellRoutines::setSeleDitt({});
    EXPECT_TRUE(probe.answered) << "no wait window while the opening read";
    EXPECT_FALSE(opened);
    // The opening's one box, then the choice without a year.
    ASSERT_EQ(prompts.requests().size(), 2) << prompts.texts().join(QStringLiteral(" / ")).toStdString();
    const QString told = prompts.texts()[0];
    EXPECT_FALSE(told.contains(QStringLiteral("non è leggibile"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("annullata"))) << told.toStdString();
}

TEST(LoginFailureTest, PasswordWordDecidesTheMessage) {
    const AppError lower(ErrDatabase, QStringLiteral("FATAL: password authentication failed for user \"mario\""));
    const AppError upper(ErrDatabase, QStringLiteral("Password scaduta"));
    EXPECT_TRUE(IsLoginFailure(lower));
    EXPECT_EQ(LoginFailureText(lower), QStringLiteral("Password errata!"));
    EXPECT_EQ(LoginFailureText(upper), QStringLiteral("Errore di accesso al database!\n\nContattare l'assistenza "
                                                      "Velmar e citare il seguente errore:\n\nPassword scaduta"));
    EXPECT_FALSE(IsLoginFailure(AppError(3021, QStringLiteral("x"))));
}

} // namespace
} // namespace fer::test
