#include "shell/spInizio.h"

#include "chart/spComTas.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/db/Connection.h"
#include "shell/CfgFile.h"
#include "shell/ConnParams.h"
#include "shell/DevSettings.h"
#include "shell/WindowFactories.h"
#include "shell/spComDit.h"
#include "types/Product.h"

#include <QAction>
#include <QDate>
#include <QFileInfo>
#include <QSysInfo>

namespace fer {

QString g_NomeComp;
QString g_Porta;

namespace {

const QString kModule = QStringLiteral("spInizio");

// The login whose lock this program holds ("" when none).
QString g_lockLogin;

// The advisory locks of the logins: this class and a key made of the login.
constexpr qint64 kLoginLockClass = 0x46524C4E;
const QString kLoginLockKey = QStringLiteral("%1, hashtext(?)").arg(kLoginLockClass);

StartUpWindows& windows() {
    static StartUpWindows w;
    return w;
}

bool serverMode() { return g_Modo == QLatin1String("1"); }

MainWindowLink& mainWindow() {
    MainWindowLink* m = windows().mainWindow ? windows().mainWindow() : nullptr;
    if (!m) throw AppError(ErrObjectNotSet, QStringLiteral("Finestra principale non disponibile"), productName());
    return *m;
}

// On a common connection opened again after its link broke: the login's lock comes back
// with the new session. A login that another station signed in meanwhile ends this run,
// as a refused sign-in does.
void lockAgain(db::Connection& cn) {
    if (g_lockLogin.isEmpty()) return;
    if (!HoldLogin(cn, g_lockLogin)) {
        const QString login = g_lockLogin;
        g_lockLogin.clear();
        setEndProgramCleanup(nullptr);
        MsgBox(QStringLiteral("La connessione al server si è interrotta e intanto l'Utente ") + login +
                   QStringLiteral(" ha eseguito l'accesso da un'altra postazione.\r\nIl programma termina."),
               MsgButtons::OKOnly, MsgIcon::Information, msgTitle(signInCaption() + QLatin1Char('.')));
        EndProgram();
    }
    // The login's mark, no change of the gesture whose statement reopened the link.
    const db::Connection::OwnRecords own(cn);
    cn.execute(QStringLiteral("UPDATE utenti SET porta = 'WIN' WHERE nome = ? AND "
                              "(porta IS NULL OR TRIM(porta) = '' OR porta = 'WIN')"),
               {g_lockLogin});
}

void dropCommon() {
    if (g_cnComu) {
        g_cnComu->close();
        g_cnComu.reset();
    }
}

// A step of the road up to the lock: a failure of the sign-in in server mode sends the
// road back to the sign-in, or, when the server refused the settings rather than the
// password and the user asks for it, to the configuration first; any other failure goes to
// ErrHndl (Retry repeats the step, Ignore goes on with the next one, Abort ends the
// program).
enum class Outcome { Done, Ignored, SignInAgain, Configure };

Outcome trapped(const std::function<void()>& fn) {
    for (;;) {
        try {
            fn();
            return Outcome::Done;
        } catch (const ProgramEnded&) {
            throw;
        } catch (const db::WaitEnded& e) {
            // A wait for the server given up, or past its bound: the settings may be right, the
            // server did not answer. Said as it is, then the sign-in again.
            MsgBox(e.description(), MsgButtons::OKOnly, MsgIcon::Information,
                   signInCaption() + QLatin1Char('.'));
            return Outcome::SignInAgain;
        } catch (const AppError& e) {
            if (serverMode() && IsLoginFailure(e)) {
                const QString title = signInCaption() + QLatin1Char('.');
                const QString text = LoginFailureText(e);
                if (text == PasswordFailureText()) {
                    MsgBox(text, MsgButtons::OKOnly, MsgIcon::Information, title);
                    return Outcome::SignInAgain;
                }
                // Settings that stopped working (a database renamed, an access rule changed)
                // are put right from here: the sign-in alone offers only login and password.
                return MsgBox(text + QStringLiteral("\n\n") + ConfigureQuestion(), MsgButtons::YesNo,
                              MsgIcon::Question, title) == AnsYes
                           ? Outcome::Configure
                           : Outcome::SignInAgain;
            }
            setCurrentError(e);
        } catch (const std::exception& e) {
            setCurrentError(ErrInternal, QString::fromLocal8Bit(e.what()), productName());
        }
        switch (ErrHndl(kModule, QStringLiteral("OpenDBCo"), QString())) {
        case AnsRetry:
            continue;
        case AnsIgnore:
            return Outcome::Ignored;
        default:
            EndProgram();
        }
    }
}

void refuseSignIn(const QString& text, MsgIcon icon) {
    dropCommon();
    MsgBox(text, MsgButtons::OKOnly, icon, msgTitle(signInCaption() + QLatin1Char('.')));
    EndProgram();
}

} // namespace

QString TrimNul(const QString& text) {
    const int nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString ComputerName() { return TrimNul(QSysInfo::machineHostName()); }

QString AlreadyActiveText(const QString& login, const QString& porta) {
    return QStringLiteral("L'Utente ") + login + QStringLiteral("\r\nè già attivo\r\nsulla porta ") + porta;
}

QString TakenOverText(const QString& login) {
    return QStringLiteral("L'Utente ") + login +
           QStringLiteral(" risultava attivo sulla porta WIN, ma nessuna sessione del programma lo sta usando: "
                          "l'ultima si era chiusa in modo anomalo.\r\nL'accesso prosegue e la porta WIN è ripresa "
                          "da questa sessione.");
}

void SetStartUpWindows(StartUpWindows w) { windows() = std::move(w); }

bool IsLoginFailure(const AppError& e) { return e.number() == ErrDatabase; }

QString PasswordFailureText() { return QStringLiteral("Password errata!"); }

QString ConfigureQuestion() { return QStringLiteral("Vuoi modificare la configurazione?"); }

QString LoginFailureText(const AppError& e) {
    if (e.description().contains(QLatin1String("password"))) return PasswordFailureText();
    return QStringLiteral("Errore di accesso al database!\n\nContattare l'assistenza Velmar e citare il seguente "
                          "errore:\n\n") +
           e.description();
}

void CheckCommonArchives(db::Connection& cn, const QString& login) {
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT current_database(), n.oid IS NOT NULL, pg_get_userbyid(n.nspowner), "
                       "coalesce(has_schema_privilege(n.oid, 'USAGE'), false), c.oid IS NOT NULL, "
                       "coalesce(has_table_privilege(c.oid, 'SELECT, UPDATE'), false) "
                       "FROM (SELECT 1) AS uno LEFT JOIN pg_namespace n ON n.nspname = 'comune' "
                       "LEFT JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = 'utenti'"));
    const QString database = rs.value(0).toString(), owner = rs.value(2).toString();
    QString why;
    if (!rs.value(1).toBool())
        why = QStringLiteral(
                  "Il database %1 non contiene gli archivi di Ferlano (schema comune): caricarli sul "
                  "server, o correggere il \"Percorso Archivi Server\" in Imposta > Configurazione.")
                  .arg(database);
    else if (!rs.value(3).toBool() || (rs.value(4).toBool() && !rs.value(5).toBool()))
        why = QStringLiteral(
                  "L'utente %1 non può usare gli archivi del database %2, che appartengono al ruolo %3: "
                  "l'amministratore del server lo renda membro di quel ruolo (GRANT %3 TO %1).")
                  .arg(login, database, owner);
    else if (!rs.value(4).toBool())
        why = QStringLiteral("Il database %1 non contiene la tabella degli utenti (comune.utenti).")
                  .arg(database);
    if (!why.isEmpty()) throw AppError(ErrDatabase, why, productName());
}

bool HoldLogin(db::Connection& cn, const QString& login) {
    db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kLoginLockKey), {login});
    return rs.recordCount() > 0 && rs.value(0).toBool();
}

LockResult TakeLock(db::Connection& cn, const QString& login, QString* porta) {
    const db::Connection::OwnRecords own(cn); // the login's mark, no change of the user's
    const bool server = cn.mode() == db::ArchiveMode::Server;
    const QString take = QStringLiteral(
        "UPDATE utenti SET porta = 'WIN' WHERE nome = ? AND (porta IS NULL OR TRIM(porta) = '')");
    const QString read = QStringLiteral("SELECT porta FROM utenti WHERE nome = ?");
    auto readPorta = [&](bool& found) {
        db::Recordset rs = cn.openRecordset(read, {login});
        found = rs.recordCount() > 0;
        if (!found) return QString();
        rs.moveFirst();
        const Value v = rs.value(0);
        return v.isNull() ? QString() : v.toString();
    };
    auto outcome = [&](LockResult r, const QString& value) {
        if (porta) *porta = value;
        if (server && (r == LockResult::NoUser || r == LockResult::Busy))
            cn.execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kLoginLockKey), {login});
        return r;
    };

    // Another live session of the program holds the login: it is active, whatever the mark.
    if (server && !HoldLogin(cn, login)) {
        bool found = false;
        const QString value = readPorta(found);
        if (porta) *porta = value.trimmed().isEmpty() ? QStringLiteral("WIN") : value;
        return found ? LockResult::Busy : LockResult::NoUser;
    }
    QString found;
    // One statement takes the lock or leaves the row alone; only when it changed nothing is
    // the row read, to say why. A lock freed in between is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        cn.execute(take, {login});
        if (cn.rowsAffected() > 0) return outcome(LockResult::Taken, QString());
        bool exists = false;
        found = readPorta(exists);
        if (!exists) return outcome(LockResult::NoUser, QString());
        if (!found.trimmed().isEmpty()) break;
    }
    // This program's mark with no live session behind it: left by a run that ended abnormally.
    if (server && found.trimmed() == QLatin1String("WIN")) return outcome(LockResult::TakenOver, found);
    return outcome(LockResult::Busy, found);
}

void ReleaseLock(db::Connection& cn, const QString& login, bool held) {
    const db::Connection::OwnRecords own(cn);
    // Both statements may run twice: on a link found broken they run on the reopened
    // connection, which has taken the login's lock again first (lockAgain).
    cn.executeRepeatable(QStringLiteral("UPDATE utenti SET porta = '' WHERE nome = ? AND porta = 'WIN'"),
                         {login});
    if (held && cn.mode() == db::ArchiveMode::Server)
        cn.executeRepeatable(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kLoginLockKey), {login});
}

void FreeUserOf(const QString& login) {
    const bool held = !g_lockLogin.isEmpty() && login.trimmed() == g_lockLogin;
    ReleaseLock(connByFlag(QStringLiteral("C")), login.trimmed(), held);
    if (held) {
        g_lockLogin.clear();
        setEndProgramCleanup(nullptr);
        if (g_cnComu) g_cnComu->setOnReopen(nullptr);
    }
}

void ReleaseLockAtEnd() {
    const QString login = g_lockLogin;
    if (login.isEmpty() || !g_cnComu || !g_cnComu->isOpen() || g_cnComu->isLost()) return;
    try {
        ReleaseLock(*g_cnComu, login, true);
        g_lockLogin.clear();
    } catch (...) {
        // the program ends all the same; the mark left is found stale by the next sign-in
    }
}

void FreeUser() { FreeUserOf(g_Login); }

void OpenDBCo(const QString& module, const QString& routine) {
    bool devComputer = false;

    // 1. The computer's name; on the development computer its login and password (the
    // keyring is asked only there).
    trapped([&] {
        g_NomeComp = ComputerName();
        devComputer = IsDevComputer(g_NomeComp);
        if (devComputer) {
            const DevSettings dev = LoadDevSettings();
            g_Login = dev.login;
            g_Password = dev.password;
        }
    });
    // 2. The eight top menus stay disabled until a company year is open.
    MainWindowLink* main = nullptr;
    trapped([&] {
        main = &mainWindow();
        main->setTopMenusEnabled(false);
    });

    std::unique_ptr<SignInDialog> login;
    bool firstSignIn = true;
    // After a refused sign-in: the configuration dialog, then the sign-in again with what it
    // stored (cancelled, the sign-in again as it was).
    const auto reconfigure = [&] {
        if (windows().configure && windows().configure()) login.reset();
    };
    for (;;) {
        // 3. The sign-in (server mode), then the connection string.
        if (serverMode() && (!devComputer || !firstSignIn)) {
            if (!login && windows().signIn) login = windows().signIn();
            if (!login || !login->exec()) EndProgram();
        }
        firstSignIn = false;
        // From the sign-in on the user waits for the program: the hourglass over its windows.
        const BusyPointer busy;
        trapped([&] {
            if (QAction* a = main ? main->menuItem(QStringLiteral("mnuFilePthL")) : nullptr) a->setEnabled(!serverMode());
        });

        // 4. The common database.
        Outcome o = trapped([&] {
            dropCommon();
            g_cnComu = OpenCommon(g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password);
        });
        if (o == Outcome::Configure) reconfigure();
        if (o == Outcome::SignInAgain || o == Outcome::Configure) continue;

        // 5. The per-login lock (server mode).
        if (serverMode()) {
            o = trapped([&] {
                g_Porta.clear();
                // The development computer first frees its login: a lock left behind never refuses it.
                CheckCommonArchives(*g_cnComu, g_Login.trimmed());
                if (devComputer) FreeUser();
                QString porta;
                const LockResult taken = TakeLock(connByFlag(QStringLiteral("C")), g_Login.trimmed(), &porta);
                switch (taken) {
                case LockResult::Taken:
                case LockResult::TakenOver:
                    g_lockLogin = g_Login.trimmed();
                    // Should the program end at once from now on, the lock goes with it.
                    setEndProgramCleanup([] { ReleaseLockAtEnd(); });
                    // A common connection opened again after its link broke takes the lock again.
                    g_cnComu->setOnReopen(&lockAgain);
                    if (taken == LockResult::TakenOver)
                        MsgBox(TakenOverText(g_Login), MsgButtons::OKOnly, MsgIcon::Information,
                               msgTitle(signInCaption() + QLatin1Char('.')));
                    break;
                case LockResult::NoUser:
                    refuseSignIn(QStringLiteral("Nome utente non valido!"), MsgIcon::Exclamation);
                    break;
                case LockResult::Busy:
                    g_Porta = porta;
                    refuseSignIn(AlreadyActiveText(g_Login, g_Porta), MsgIcon::Information);
                    break;
                }
            });
            if (o == Outcome::Configure) reconfigure();
            if (o == Outcome::SignInAgain || o == Outcome::Configure) continue;
        }
        break;
    }

    // 6. Whether the common connection accepts transactions; a failure says no, silently.
    g_fTranComu = ProbeTransactions(g_cnComu.get());

    Routine r(module, routine);
    // A stored taxonomy release takes the rows of the folder's tasson.agg it lacks; the link
    // files of an update that ended before writing them follow its release.
    r.step([] { CompleteLinkFiles(*g_cnComu); });
    // 7. No company year yet (the chooser offers the one that was open, when the road
    // runs again); the work date is today.
    r.step([] {
        OfferYear(g_cDit, g_Annc);
        g_cDit.clear();
        g_Annc.clear();
        g_dOggi = DateValue(QDate::currentDate());
    });
    // 8. The splash window, for a moment.
    r.step([] {
        if (windows().splash) windows().splash();
    });
    // 9. The work date in panel 8.
    r.step([] { mainWindow().setPanelText(8, italianDate(g_dOggi.date())); });
    // 10. The main window.
    r.step([] { mainWindow().showWindow(); });
    // 11. A company year must be chosen.
    r.step([] {
        for (;;) {
            SeleDitt();
            if (!g_Annc.isEmpty()) return;
            if (MsgBox(QStringLiteral("E' necessario selezionare un Esercizio"), MsgButtons::OKCancel, MsgIcon::Critical,
                       msgTitle(QStringLiteral("Selezione Esercizio."))) == AnsCancel) {
                guarded(kModule, QStringLiteral("OpenDBCo"), [] { FreeUser(); });
                EndProgram();
            }
        }
    });
}

void Main() {
    Routine r(kModule, QStringLiteral("Main"));
    const QString path = CfgPath();
    bool configured = QFileInfo::exists(path);
    // No file there (moved away for a moment, a link to a share not mounted yet): its
    // temporaries go, the keyring keeps every password.
    if (!configured) ClearCfgLeftovers(path, std::nullopt);
    if (configured) {
        QStringList lines;
        const bool read = r.step([&] { lines = ReadCfgLines(path); });
        // What a save of the file stopped half-way left goes; the keyring keeps the password
        // that the file names.
        ClearCfgLeftovers(path, read ? std::optional<QStringList>(lines) : std::nullopt);
        if (read) {
            if (lines.size() < 8) {
                // An incomplete file: the configuration dialog completes it.
                MsgBox(QStringLiteral("Il file di configurazione ") + path + QStringLiteral(" è incompleto (") +
                           QString::number(lines.size()) +
                           QStringLiteral(" righe su 8): completare la configurazione."),
                       MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(QStringLiteral("Configurazione.")));
                configured = false;
            } else {
                ApplyCfg(CfgFromLines(lines, CfgValues{}, path));
                r.step([] { EnsureFolder(g_PthDocu); });
            }
        }
    }
    if (!configured) {
        if (!windows().configure || !windows().configure()) EndProgram();
    }
    r.step([] { mainWindow(); });
    OpenDBCo();
}

} // namespace fer
