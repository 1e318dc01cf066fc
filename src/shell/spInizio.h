#pragma once
// The program's start: the configuration, the main window and the start-up road (sign-in
// in server mode, the common database, the per-login lock, the work date, the splash, the
// company-year choice), and the release of the lock.
#include "types/AppError.h"

#include <QString>
#include <functional>
#include <memory>

namespace fer {
namespace db { class Connection; }
class MainWindowLink;

// The sign-in dialog of one run of the start-up road: loaded once with g_Login and
// g_Password, shown modally at each sign-in point, hidden (not unloaded) after use.
class SignInDialog {
public:
    virtual ~SignInDialog() = default;
    // Shows it; true when confirmed (g_Login and g_Password then hold what was typed).
    virtual bool exec() = 0;
};

// The windows of the start-up road, as the shell's windows provide them.
struct StartUpWindows {
    std::function<bool()> configure;                     // the configuration dialog: confirmed?
    std::function<std::unique_ptr<SignInDialog>()> signIn;
    std::function<MainWindowLink*()> mainWindow;          // the one main window, created once
    std::function<void()> splash;                        // the splash window, for a moment
};
void SetStartUpWindows(StartUpWindows windows);

// The computer's name (read at each run of the start-up road) and the `porta` of the
// login's row as the sign-in read it ("" when Null).
extern QString g_NomeComp;
extern QString g_Porta;

// The program's entry: configuration (or the configuration dialog), main window, start-up road.
void Main();

// The start-up road. Returns once a company year is open; every other way out ends the
// program. Failures of its last steps (work date to company choice) are reported under
// `module` and `routine`: "spInizio" "Main" at start-up, the command when the main
// window's configuration runs it.
void OpenDBCo(const QString& module = QStringLiteral("spInizio"), const QString& routine = QStringLiteral("Main"));

// Releases the per-login lock of g_Login (trimmed), or of another login.
void FreeUser();
void FreeUserOf(const QString& login);
// The program ends now (the desktop session's end, Abort): releases the lock that this
// program holds, asking nothing and never opening a lost connection again (the server
// released the advisory lock with the session; the mark left is then found stale).
void ReleaseLockAtEnd();

QString ComputerName();
QString TrimNul(const QString& text);

// The per-login lock in table utenti, taken in one conditional statement: 'WIN' is written
// into `porta` only where it is blank or Null, and the rows it changed tell the outcome.
// On the server the mark has a liveness: the session that signed in holds an advisory lock
// of the login, which the server releases when the session ends however the program
// ended. A 'WIN' whose login no session holds was left behind: the sign-in takes it over
// (TakenOver). A login that a live session holds, or that another program of the suite
// marked, is Busy.
enum class LockResult { Taken, TakenOver, NoUser, Busy };
LockResult TakeLock(db::Connection& cn, const QString& login, QString* porta = nullptr);
// Clears this program's lock ('WIN') of the login; another program's value stays. On the
// server it also lets go of the login's advisory lock, which `cn` holds when `held`.
void ReleaseLock(db::Connection& cn, const QString& login, bool held = false);
// Server mode: the common archives (schema comune, table utenti) are in the database and the
// login may use them; else AppError with an Italian sentence saying what is missing and
// how an office puts it right (the database's archives not loaded, the login not a
// member of the role they belong to).
void CheckCommonArchives(db::Connection& cn, const QString& login);
// Takes the login's advisory lock on the session of `cn` (server mode): false when another
// live session holds it.
bool HoldLogin(db::Connection& cn, const QString& login);

// The messages of the sign-in.
QString AlreadyActiveText(const QString& login, const QString& porta);
QString TakenOverText(const QString& login);
// A refused connection (the provider's general failure) in server mode: "Password errata!"
// when its description names the password, else the access-error text, which the sign-in
// follows with the question that opens the configuration.
bool IsLoginFailure(const AppError& e);
QString LoginFailureText(const AppError& e);
QString PasswordFailureText();
QString ConfigureQuestion();

} // namespace fer
