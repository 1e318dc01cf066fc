#include "shell/spInizio.h"

#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/db/Connection.h"
#include "shell/CfgFile.h"
#include "shell/ConnParams.h"
#include "shell/DevSettings.h"
#include "shell/WindowFactories.h"
#include "shell/frmConf.h"
#include "shell/frmLogin.h"
#include "shell/frmMain.h"
#include "shell/frmSplash.h"

#include <QCoreApplication>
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

bool serverMode() { return g_Modo == QLatin1String("1"); }

void dropCommon() {
    if (g_cnComu) {
        g_cnComu->close();
        g_cnComu.reset();
    }
}

// A step of the road up to the lock: a failure of the sign-in in server mode sends the
// road back to the sign-in; any other failure goes to ErrHndl (Retry repeats the step,
// Ignore goes on with the next one, Abort ends the program).
enum class Outcome { Done, Ignored, SignInAgain };

Outcome trapped(const std::function<void()>& fn) {
    for (;;) {
        try {
            fn();
            return Outcome::Done;
        } catch (const ProgramEnded&) {
            throw;
        } catch (const AppError& e) {
            if (serverMode() && IsLoginFailure(e)) {
                MsgBox(LoginFailureText(e), MsgButtons::OKOnly, MsgIcon::Information,
                       QStringLiteral("Accesso a ") + productName() + QLatin1Char('.'));
                return Outcome::SignInAgain;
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
    MsgBox(text, MsgButtons::OKOnly, icon, msgTitle(QStringLiteral("Accesso a Ferlano.")));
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

bool IsLoginFailure(const AppError& e) { return e.number() == ErrDatabase; }

QString LoginFailureText(const AppError& e) {
    if (e.description().contains(QLatin1String("password"))) return QStringLiteral("Password errata!");
    return QStringLiteral("Errore di accesso al database!\n\nContattare l'assistenza Velmar e citare il seguente "
                          "errore:\n\n") +
           e.description();
}

LockResult TakeLock(db::Connection& cn, const QString& login, QString* porta) {
    const QString take = QStringLiteral(
        "UPDATE utenti SET porta = 'WIN' WHERE nome = ? AND (porta IS NULL OR TRIM(porta) = '')");
    const QString read = QStringLiteral("SELECT porta FROM utenti WHERE nome = ?");
    QString found;
    // One statement takes the lock or leaves the row alone; only when it changed nothing is
    // the row read, to say why. A lock freed in between is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        cn.execute(take, {login});
        if (cn.rowsAffected() > 0) {
            if (porta) porta->clear();
            return LockResult::Taken;
        }
        db::Recordset rs = cn.openRecordset(read, {login});
        if (rs.recordCount() == 0) return LockResult::NoUser;
        rs.moveFirst();
        const Value v = rs.value(0);
        found = v.isNull() ? QString() : v.toString();
        if (!found.trimmed().isEmpty()) break;
    }
    if (porta) *porta = found;
    return LockResult::Busy;
}

void ReleaseLock(db::Connection& cn, const QString& login) {
    cn.execute(QStringLiteral("UPDATE utenti SET porta = '' WHERE nome = ? AND porta = 'WIN'"), {login});
}

void FreeUserOf(const QString& login) {
    ReleaseLock(connByFlag(QStringLiteral("C")), login.trimmed());
    if (login.trimmed() == g_lockLogin) {
        g_lockLogin.clear();
        setEndProgramCleanup(nullptr);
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
    frmMain* main = CreateMainForm();
    trapped([&] { main->setTopMenusEnabled(false); });

    std::unique_ptr<frmLogin> login;
    bool firstSignIn = true;
    for (;;) {
        // 3. The sign-in (server mode), then the connection string.
        if (serverMode() && (!devComputer || !firstSignIn)) {
            if (!login) login = std::make_unique<frmLogin>(main);
            login->Ok = false;
            login->exec();
            if (!login->Ok) EndProgram();
        }
        firstSignIn = false;
        trapped([&] { main->item(QStringLiteral("mnuFilePthL"))->setEnabled(!serverMode()); });

        // 4. The common database.
        if (trapped([&] {
                dropCommon();
                g_cnComu = OpenCommon(g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password);
            }) == Outcome::SignInAgain)
            continue;

        // 5. The per-login lock (server mode).
        if (serverMode()) {
            const Outcome o = trapped([&] {
                g_Porta.clear();
                // The development computer first frees its login: a lock left behind never refuses it.
                if (devComputer) FreeUser();
                QString porta;
                switch (TakeLock(connByFlag(QStringLiteral("C")), g_Login.trimmed(), &porta)) {
                case LockResult::Taken:
                    g_lockLogin = g_Login.trimmed();
                    // Should the program end at once from now on, the lock goes with it.
                    setEndProgramCleanup([] {
                        if (!g_lockLogin.isEmpty() && g_cnComu && g_cnComu->isOpen())
                            ReleaseLock(*g_cnComu, g_lockLogin);
                    });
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
            if (o == Outcome::SignInAgain) continue;
        }
        break;
    }

    // 6. Whether the common connection accepts transactions; a failure says no, silently.
    g_fTranComu = ProbeTransactions(g_cnComu.get());

    Routine r(module, routine);
    // 7. No company year yet; the work date is today.
    r.step([] {
        g_cDit.clear();
        g_Annc.clear();
        g_dOggi = DateValue(QDate::currentDate());
    });
    // 8. The splash window, for a moment.
    r.step([] {
        frmSplash splash;
        splash.show();
        splash.repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // 9. The work date in panel 8.
    r.step([main] { main->setPanelText(8, italianDate(g_dOggi.date())); });
    // 10. The main window.
    r.step([main] { main->show(); });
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
    if (configured) {
        QStringList lines;
        if (r.step([&] { lines = ReadCfgLines(path); })) {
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
        bool ok = false;
        {
            frmConf dlg;
            dlg.exec();
            ok = dlg.Ok;
        }
        if (!ok) EndProgram();
    }
    r.step([] { CreateMainForm(); });
    OpenDBCo();
}

} // namespace fer
